#include "ui/media/previewwidget.h"

#include <QDragEnterEvent>
#include <QFile>
#include <QFontMetrics>
#include <QHash>
#include <QImageReader>
#include <QLineF>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTransform>
#include <QUrl>

#include <functional>

#include "app/files/binaryfilereader.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/imageoperations.h"
#include "imaging/core/serialworker.h"
#include "ui/base/mediaactions.h"
#include "ui/base/paths.h"
#include "ui/base/prompter.h"
#include "ui/base/theme.h"
#include "ui/media/thumbnailcreatingthread.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/notificationvocabulary.h"
#include "ui/widgets/thumbnailpreview.h"

namespace mtr::ui::common {
namespace {

// Records the lists follow: select a photo, step to the previous or the next.
constexpr int kSelectPhotoField = 1522;
constexpr int kPreviousPhotoField = 1519;
constexpr int kNextPhotoField = 1520;

// At most this many photos are drawn; the count tells how many are selected.
constexpr int kMaxShown = 4;
// A press must move further than this before it counts as a swipe.
constexpr double kSwipeDistance = 10.0;
// Half the space between two photos of the grid.
constexpr int kGutter = 2;

const QColor kBackground(26, 26, 26);
const QColor kOutline(77, 77, 77);
const QColor kBoxFill(50, 50, 50);

// A layer's cached thumbnail, read only from the thumbnail cache and only
// from a regular file: the name comes from the project file. Null when there
// is none yet; the worker's picture follows.
QImage readThumbnail(const QString& stored) {
  const QString path = cachedThumbnailPath(stored);
  if (path.isEmpty()) return {};
  QFile file;
  if (!app::openRegularFile(file, path)) return {};
  QImageReader reader(&file, "png");
  const QImage thumbnail = reader.read();
  if (!thumbnail.isNull()) markThumbnailUsed(path);
  return thumbnail;
}

// The picture scaled to fit the area with its aspect kept, drawn through the
// application's image transform and centred on whole pixels. It is scaled to
// the screen's device pixels, which a dense screen has more of than pixels.
void drawFitted(QPainter& painter, const QImage& image, const QRect& area) {
  if (image.isNull() || area.isEmpty()) return;
  const QSize fitted = image.size().scaled(area.size(), Qt::KeepAspectRatio);
  if (fitted.isEmpty()) return;
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
  const QSize pixels = (QSizeF(fitted) * ratio).toSize();
  if (pixels.isEmpty()) return;
  const QImage source = image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
  QImage scaled(pixels, QImage::Format_ARGB32);
  scaled.fill(Qt::transparent);
  const QTransform scale =
      QTransform::fromScale(double(pixels.width()) / image.width(), double(pixels.height()) / image.height());
  if (!app::transformQImageInto(source, scaled, scale, true)) return;
  scaled.setDevicePixelRatio(ratio);
  painter.drawImage(area.x() + (area.width() - fitted.width()) / 2, area.y() + (area.height() - fitted.height()) / 2,
                    scaled);
}

// A text in a filled, outlined box: `place` puts the box, the text's
// size plus `padding` its size.
void drawTextBox(QPainter& painter, const QString& text, const QFont& font, const QSize& padding,
                 const std::function<QPoint(const QSize&)>& place) {
  const QFontMetrics metrics(font);
  const QSize size(metrics.horizontalAdvance(text) + padding.width(), metrics.height() + padding.height());
  const QRect box(place(size), size);
  painter.setPen(kOutline);
  painter.setBrush(kBoxFill);
  painter.drawRect(box.adjusted(0, 0, -1, -1));
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(box, Qt::AlignCenter, text);
}

}  // namespace

struct PreviewWidget::PreviewWidgetImpl {
  struct Entry {
    QImage loaded;
    QSize size;
    QImage display;
  };
  // A photo's file whose header the worker checks, or checked and found no
  // picture; by photo.
  struct Check {
    QString path;
    bool answered = false;
  };

  std::weak_ptr<MattoraModel> model;
  int dataType = DataTypeForegroundLayer;
  QPointF pressPosition;
  bool pressed = false;
  int swipe = NoSwipe;
  QImage offlinePicture;
  QImage dropPicture;
  int requested = 0;
  QList<QUuid> shown;
  QHash<QUuid, Entry> entries;
  QHash<QUuid, Check> checks;
  // Reads the headers of the photos shown that no one has checked yet. Last,
  // so that it is the first to go: it waits for a check under way, whose
  // answer is then dropped with the widget.
  orv::image::SerialWorker checker;

  std::shared_ptr<app::ImageLayer> layer(const QUuid& id) const {
    const auto m = model.lock();
    const auto project = m ? m->project() : nullptr;
    if (!project) return {};
    const auto layers = project->layerManager();
    if (dataType == DataTypeForegroundLayer) return layers->foregroundLayer(id);
    return layers->imageLayer(id);
  }

  bool usingHotFolder() const {
    const auto m = model.lock();
    const auto project = m ? m->project() : nullptr;
    return project && project->layerManager()->foregroundLayerList()->isUsingHotFolder();
  }

  void post(const QUuid& id, int field) const {
    if (const auto m = model.lock()) {
      m->notify(Notification(DataType(dataType), id, DataField(field), QVariant(), NotificationModel::kFinal));
    }
  }

  void postStep(int field) const {
    const auto m = model.lock();
    if (m && m->document()) post(m->document()->id(), field);
  }

  // What a shown photo draws, by its file's state: its picture while the
  // file is usable, the offline sign while it is missing (without a size),
  // nothing otherwise. Only whether the file is there is asked of the disk:
  // a paint reads no file. A file whose header nobody has checked yet draws
  // nothing until the worker has read it (askCheck).
  const QImage* picture(PreviewWidget* widget, const QUuid& id, QSize& size) {
    size = QSize();
    const auto l = layer(id);
    if (!l) return nullptr;
    switch (l->checkPresence()) {
      case 0: break;
      case 2: return &offlinePicture;
      default: return nullptr;
    }
    if (!l->isImageChecked()) {
      askCheck(widget, id, l->path());
      return nullptr;
    }
    const auto entry = entries.constFind(id);
    if (entry == entries.constEnd()) return nullptr;
    size = entry->size;
    return &entry->display;
  }

  // Has the worker read the header of the photo's file, once for a path:
  // the answer marks the photo checked when its file is a picture within the
  // limit, and the preview paints again.
  void askCheck(PreviewWidget* widget, const QUuid& id, const QString& path) {
    const auto known = checks.constFind(id);
    if (known != checks.constEnd() && known->path == path) return;
    checks.insert(id, Check{path, false});
    checker.run([widget, id, path] {
      const int result = app::ImageLayer::checkImageFile(path);
      // A signal rather than a queued lambda built on the worker, which the
      // thread checker cannot see ordered through Qt.
      emit widget->SignalFileChecked(id, path, result);
    });
  }

  void answerCheck(PreviewWidget* widget, const QUuid& id, const QString& path, int result) {
    const auto check = checks.find(id);
    // Asked again since, for another file.
    if (check == checks.end() || check->path != path) return;
    if (result == 0) {
      checks.erase(check);
      const auto l = layer(id);
      if (l && l->path() == path) l->setImageChecked();
    } else {
      // No picture: nothing is drawn, and the file is not read again until
      // the photo has a new picture (setImage) or another file.
      check->answered = true;
    }
    widget->update();
  }
};

PreviewWidget::PreviewWidget(std::shared_ptr<MattoraModel> model, int dataType, bool acceptDrops, QWidget* parent)
    : QWidget(parent), d(std::make_unique<PreviewWidgetImpl>()) {
  d->model = model;
  d->dataType = dataType;
  d->offlinePicture = imageFromFile(QStringLiteral(":/Images/OfflinePreview.png"));
  d->dropPicture = imageFromFile(QStringLiteral(":/Images/DragAndDrop.png"));
  connect(
      this, &PreviewWidget::SignalFileChecked, this,
      [this](const QUuid& id, const QString& path, int result) { d->answerCheck(this, id, path, result); },
      Qt::QueuedConnection);
  setAcceptDrops(acceptDrops);
}

PreviewWidget::~PreviewWidget() = default;

void PreviewWidget::setImage(const app::ColorProfileManager& manager, const QUuid& id, const QImage& image) {
  // A file found no picture may be one now (rewritten in place).
  if (const auto check = d->checks.constFind(id); check != d->checks.constEnd() && check->answered) {
    d->checks.erase(check);
  }
  const auto entry = d->entries.find(id);
  if (entry != d->entries.end()) {
    entry->loaded = image;
    entry->display = displayCopy(manager, image);
    if (const auto layer = d->layer(id)) entry->size = layer->size();
  }
  update();
}

void PreviewWidget::showNoPicture(const QUuid& id) {
  const auto entry = d->entries.find(id);
  if (entry == d->entries.end()) return;
  entry->loaded = QImage();
  entry->display = QImage();
  entry->size = QSize();
  update();
}

bool PreviewWidget::holdsImage(const QUuid& id) const { return d->entries.contains(id); }

int PreviewWidget::removeImage(const QUuid& id) {
  d->checks.remove(id);
  const int removed = d->entries.remove(id) ? 1 : 0;
  update();
  return removed;
}

void PreviewWidget::showImages(const app::ColorProfileManager& manager, const QList<QUuid>& ids) {
  for (auto it = d->entries.begin(); it != d->entries.end();) {
    it = ids.contains(it.key()) ? std::next(it) : d->entries.erase(it);
  }
  for (auto it = d->checks.begin(); it != d->checks.end();) {
    it = ids.contains(it.key()) ? std::next(it) : d->checks.erase(it);
  }
  d->requested = int(ids.size());
  d->shown.clear();
  for (const QUuid& id : ids) {
    if (d->shown.size() == kMaxShown) break;
    d->shown.append(id);
    if (d->entries.contains(id)) continue;
    const auto layer = d->layer(id);
    if (!layer) continue;
    PreviewWidgetImpl::Entry entry;
    entry.loaded = readThumbnail(layer->thumbnailFilename());
    entry.size = layer->size();
    entry.display = displayCopy(manager, entry.loaded);
    d->entries.insert(id, entry);
  }
  update();
}

void PreviewWidget::applyColorManagement(const app::ColorProfileManager& manager) {
  for (auto& entry : d->entries) entry.display = displayCopy(manager, entry.loaded);
  update();
}

const QList<QUuid>& PreviewWidget::shownIds() const { return d->shown; }
int PreviewWidget::requestedCount() const { return d->requested; }
int PreviewWidget::swipeDirection() const { return d->swipe; }

void PreviewWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kBackground);
  painter.setPen(kOutline);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  const int w = width() - 2;
  const int h = height() - 2;
  const QRect inner(1, 1, w, h);
  QSize size;

  if (d->shown.isEmpty()) {
    drawFitted(painter, d->dropPicture, inner);
    return;
  }
  if (d->shown.size() == 1) {
    if (const QImage* picture = d->picture(this, d->shown.first(), size)) drawFitted(painter, *picture, inner);
    if (size.width() > 0 && size.height() > 0) {
      drawTextBox(painter, tr("%1 x %2 pixels").arg(size.width()).arg(size.height()), Theme::demiBoldFont(12),
                  QSize(8, 2), [this](const QSize& box) {
                    return QPoint(width() - 10 - box.width(), height() - 10 - box.height());
                  });
    }
    return;
  }
  // Two side by side; three with one centred above two; four in a square.
  const int cellWidth = w / 2;
  const int cellHeight = d->shown.size() == 2 ? h : h / 2;
  QList<QPoint> corners;
  switch (d->shown.size()) {
    case 2:
      corners = {{1, 1}, {w / 2 + 1, 1}};
      break;
    case 3:
      corners = {{w / 4 + 1, 1}, {1, h / 2 + 1}, {w / 2 + 1, h / 2 + 1}};
      break;
    default:
      corners = {{1, 1}, {w / 2 + 1, 1}, {1, h / 2 + 1}, {w / 2 + 1, h / 2 + 1}};
      break;
  }
  for (int i = 0; i < d->shown.size(); ++i) {
    // A narrow gutter, so that two photos of one backdrop do not run into one.
    const QRect cell = QRect(corners[i], QSize(cellWidth, cellHeight)).adjusted(kGutter, kGutter, -kGutter, -kGutter);
    if (const QImage* picture = d->picture(this, d->shown[i], size)) drawFitted(painter, *picture, cell);
  }
  drawTextBox(painter, QString::number(d->requested), Theme::demiBoldFont(20), QSize(18, 4),
              [this](const QSize& box) { return QPoint((width() - box.width()) / 2, (height() - box.height()) / 2); });
}

void PreviewWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    d->pressed = true;
    d->pressPosition = event->position();
  }
  QWidget::mousePressEvent(event);
}

void PreviewWidget::mouseMoveEvent(QMouseEvent* event) {
  if (d->pressed && d->swipe == NoSwipe && QLineF(event->position(), d->pressPosition).length() > kSwipeDistance) {
    // The line back to the press: a move to the left points right (0 degrees).
    // Only moves near the axes decide; a diagonal one waits until it turns.
    const double angle = QLineF(event->position(), d->pressPosition).angle();
    if (angle > 75 && angle < 105) {
      d->swipe = SwipeDown;
    } else if (angle > 165 && angle < 195) {
      d->swipe = SwipeRight;
    } else if (angle > 255 && angle < 285) {
      d->swipe = SwipeUp;
    } else if (angle < 15 || angle > 345) {
      d->swipe = SwipeLeft;
    }
  }
  QWidget::mouseMoveEvent(event);
}

void PreviewWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (d->pressed) {
    if (d->swipe == SwipeLeft || d->swipe == SwipeUp) {
      d->postStep(kNextPhotoField);
    } else if (d->swipe == SwipeRight || d->swipe == SwipeDown) {
      d->postStep(kPreviousPhotoField);
    }
    d->swipe = NoSwipe;
    d->pressed = false;
  }
  QWidget::mouseReleaseEvent(event);
}

void PreviewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit SignalMouseDoubleClicked();
  QWidget::mouseDoubleClickEvent(event);
}

void PreviewWidget::dragEnterEvent(QDragEnterEvent* event) {
  // The hot folder alone fills the foreground list while it is on.
  if (d->dataType == DataTypeForegroundLayer && d->usingHotFolder()) {
    event->ignore();
    return;
  }
  dragMoveEvent(event);
}

void PreviewWidget::dragMoveEvent(QDragMoveEvent* event) {
  if (!event->mimeData()->hasUrls()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void PreviewWidget::dragLeaveEvent(QDragLeaveEvent* event) { event->accept(); }

void PreviewWidget::dropEvent(QDropEvent* event) {
  const QMimeData* data = event->mimeData();
  if (!data->hasUrls()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  QStringList paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths.append(url.toLocalFile());
  }
  QStringList refused;
  setOrChangeOverrideCursorShape(Qt::BusyCursor);
  const QUuid first = importImageFiles(d->model.lock(), d->dataType, paths, &refused);
  if (!first.isNull()) d->post(first, kSelectPhotoField);
  restoreOverrideCursor();
  event->accept();
  if (!refused.isEmpty()) prompter().warning(this, refusedPhotoMessage(refused.first()));
}

}  // namespace mtr::ui::common

/*
 * Shows one picture fitted into a 4:3 frame, with a spinner in its place while loading, and takes
 * a single dropped file. The state selects the picture, updateTargetRect() works out where it
 * goes, and paintEvent() only uses that stored rectangle, so each change of state, picture or size
 * must recompute it. The running timer is itself the loading flag. The loaded image is kept beside
 * the colour-converted one; setImage() resets both, so applyColorManagement() has to follow it for
 * a converted display.
 */
#include "ui/widgets/thumbnailpreview.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

#include "app/color/colorprofilemanager.h"
#include "ui/base/theme.h"
#include "app/color/colortransform.h"

namespace mtr::ui::common {

namespace {

constexpr int kAnimationIntervalMs = 50;
constexpr double kSpinnerPi = 3.14159265;
constexpr double kHalfPi = 1.570796325;
// At 0.1 per tick the phase passes pi on the 32nd tick, so with 50 ms ticks one round takes about
// 1.6 seconds.
constexpr double kPhaseStep = 0.1;
// The veil over a disabled preview, and the frame around it.
const QColor kDisabledVeil(50, 50, 50, 200);
const QColor kOutline(77, 77, 77);

}  // namespace

struct ThumbnailPreview::ThumbnailPreviewImpl {
  QTimer* timer = nullptr;
  double phase = 0.0;
  int state = EmptyState;
  QLabel* caption = nullptr;
  QImage offlinePicture;
  QImage dropPicture;
  // Kept unconverted, so that each colour conversion starts from the source pixels.
  QImage loadedImage;
  QImage displayImage;
  QRect target;
};

ThumbnailPreview::ThumbnailPreview(QWidget* parent) : QFrame(parent), d(new ThumbnailPreviewImpl) {
  d->offlinePicture = imageFromFile(QStringLiteral(":/Images/OfflinePreviewClick.png"));
  d->dropPicture = imageFromFile(QStringLiteral(":/Images/DragAndDrop.png"));

  QPalette shades = palette();
  // Two palette roles serve as backgrounds: Shadow at rest and Midlight while an acceptable drag
  // is over the frame. The drag handlers switch between them.
  shades.setColor(QPalette::All, QPalette::Shadow, QColor(26, 26, 26));
  shades.setColor(QPalette::All, QPalette::Midlight, QColor(38, 38, 38));
  setPalette(shades);
  setBackgroundRole(QPalette::Shadow);
  setAutoFillBackground(true);
  setAcceptDrops(true);

  d->caption = new QLabel(this);
  d->caption->setObjectName(QStringLiteral("DimensionsText"));
  d->caption->setStyleSheet(QStringLiteral(
      "#DimensionsText{\t\t\tbackground-image: url(:/DragDropWindow/ThumbnailInfoBackground.png);"
      "\t\t\tbackground-repeat: repeat-xy;\t\t\tpadding: 2px;}"));
  d->caption->hide();
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->addWidget(d->caption, 0, Qt::AlignRight | Qt::AlignBottom);

  d->timer = new QTimer(this);
  d->timer->setInterval(kAnimationIntervalMs);
  connect(d->timer, &QTimer::timeout, this, &ThumbnailPreview::SlotUpdateAnimation);
  updateTargetRect();
}

ThumbnailPreview::~ThumbnailPreview() { delete d; }

// Ends any loading. Offline wins over a given image, a null image gives the empty state, and any
// other call gives ImageState whatever state was passed. The size feeds only the caption and is
// not compared with the image.
void ThumbnailPreview::setImage(int state, const QImage& image, const QSize& size) {
  d->timer->stop();
  if (image.isNull() || state == OfflineState) {
    d->caption->hide();
    d->state = state == OfflineState ? OfflineState : EmptyState;
    d->loadedImage = QImage();
    d->displayImage = QImage();
    setCursor(state == OfflineState ? Qt::PointingHandCursor : Qt::ArrowCursor);
  } else {
    if (size.width() > 0 && size.height() > 0) {
      d->caption->setText(tr("%1 x %2").arg(size.width()).arg(size.height()));
      d->caption->show();
    } else {
      d->caption->hide();
    }
    d->state = ImageState;
    d->loadedImage = image;
    d->displayImage = image;
    setCursor(Qt::ArrowCursor);
  }
  updateTargetRect();
  update();
}

// The state and picture are left alone, so stopping without a new image brings the earlier picture
// back.
void ThumbnailPreview::setLoading(bool loading) {
  if (loading) {
    d->caption->hide();
    d->timer->start();
  } else {
    d->timer->stop();
    // The caption belongs to a shown image only.
    if (d->state == ImageState && !d->caption->text().isEmpty()) d->caption->show();
  }
  update();
}

// With colour management off, or for a null image, the input is returned as it is. Otherwise the
// conversion works in place on a separate copy, so the caller's pixels stay unchanged.
QImage displayCopy(const app::ColorProfileManager& manager, const QImage& image) {
  if (!manager.isEnabled() || image.isNull()) return image;
  // The conversion works on 32-bit pixels in blue, green, red, alpha order only.
  QImage copy = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32
                    ? image.copy()
                    : image.convertToFormat(QImage::Format_ARGB32);
  app::transformQImage(manager.defaultProfile(), copy, manager.monitorProfile(), manager.renderIntent());
  return copy;
}

// Starting from the loaded image lets this run again after a profile change without converting
// twice. The size stays the same, so the target rectangle still fits.
void ThumbnailPreview::applyColorManagement(const app::ColorProfileManager& manager) {
  d->displayImage = displayCopy(manager, d->loadedImage);
  update();
}

int ThumbnailPreview::state() const { return d->state; }
bool ThumbnailPreview::isLoading() const { return d->timer->isActive(); }
QString ThumbnailPreview::caption() const { return d->caption->text(); }
// Tests the caption's own hidden flag, so the answer does not depend on whether the preview itself
// is on screen.
bool ThumbnailPreview::isCaptionShown() const { return !d->caption->isHidden(); }
double ThumbnailPreview::animationPhase() const { return d->phase; }

// Accepts exactly one local URL that is not a folder. Existence is not checked: a missing path
// passes, because isDir() is false for it.
bool ThumbnailPreview::acceptsDragData(const QMimeData* data) {
  if (!data || !data->hasUrls()) return false;
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls.first().isLocalFile()) return false;
  const QString path = urls.first().toLocalFile();
  return !path.isEmpty() && !QFileInfo(path).isDir();
}

void ThumbnailPreview::SlotUpdateAnimation() {
  d->phase += kPhaseStep;
  if (d->phase > kSpinnerPi) d->phase = 0.0;
  update();
}

const QImage& ThumbnailPreview::currentPicture() const {
  switch (d->state) {
    case ImageState:
      return d->displayImage;
    case OfflineState:
      return d->offlinePicture;
    default:
      return d->dropPicture;
  }
}

// The smaller of the two ratios wins, and small pictures are enlarged as well. A picture of 800 x
// 400 in a 400 x 300 frame has ratios 0.5 and 0.75, so it becomes 400 x 200 at (0, 50).
void ThumbnailPreview::updateTargetRect() {
  const QImage& picture = currentPicture();
  if (picture.isNull()) {
    d->target = QRect();
    return;
  }
  // Fitted on both sides: a picture a little less wide than the frame would
  // otherwise overhang it at the top and bottom.
  const double scale = qMin(double(width()) / picture.width(), double(height()) / picture.height());
  const int w = int(picture.width() * scale);
  const int h = int(picture.height() * scale);
  d->target = QRect(int((width() - w) / 2.0), int((height() - h) / 2.0), w, h);
}

void ThumbnailPreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!isLoading()) {
    const QImage& picture = currentPicture();
    if (!picture.isNull() && d->target.isValid()) {
      painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
      painter.drawImage(d->target, picture);
    }
    // The veil goes over the picture but under the outline, which keeps its full colour on a
    // disabled preview.
    if (!isEnabled()) painter.fillRect(rect(), kDisabledVeil);
    painter.setPen(kOutline);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    return;
  }
  painter.setPen(kOutline);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.translate(width() / 2.0, height() / 2.0);
  // Twelve dots round a circle, each fading in and out a little after the
  // one before it, so that the brightest dot runs round.
  for (int n = 11; n >= 0; --n) {
    // The dots are spread evenly over a range of pi, and values beyond it wrap to the start. At
    // phase 0, dot 6 sits at pi/2, the brightest point; as the phase grows, that point moves to
    // lower numbers, which are drawn further clockwise.
    double phase = n / 12.0 * kSpinnerPi + d->phase;
    if (phase > kSpinnerPi) phase -= kSpinnerPi;
    // Runs from -1 at phase 0 to 1 at pi/2. QPainter limits opacity to 0 to 1, so dots with a
    // negative value are invisible; at 1 a dot is opaque with a radius of 2.5.
    const double e = std::sin(2 * phase - kHalfPi);
    painter.setOpacity(e);
    const double r = 2 * e + 0.5;
    painter.drawEllipse(QRectF(14 - r, 14 - r, 2 * r, 2 * r));
    // Each dot is drawn at the same offset from the centre; twelve turns of 30 degrees complete
    // the circle.
    painter.rotate(30);
  }
}

void ThumbnailPreview::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // The preview keeps a 4:3 landscape frame whatever its width.
  const int h = int(width() * 0.75);
  // Setting the height causes another resize event, and the comparison ends the recursion: at
  // width 400 the second pass finds 300 already set.
  if (h != height()) setFixedHeight(h);
  updateTargetRect();
}

void ThumbnailPreview::dragEnterEvent(QDragEnterEvent* event) {
  if (!acceptsDragData(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  setBackgroundRole(QPalette::Midlight);
}

// No check of the data is needed here, since Qt sends moves only after the enter event was
// accepted.
void ThumbnailPreview::dragMoveEvent(QDragMoveEvent* event) {
  setBackgroundRole(QPalette::Midlight);
  event->accept();
}

void ThumbnailPreview::dragLeaveEvent(QDragLeaveEvent* event) {
  setBackgroundRole(QPalette::Shadow);
  event->accept();
}

void ThumbnailPreview::dropEvent(QDropEvent* event) {
  if (!acceptsDragData(event->mimeData())) {
    event->ignore();
    return;
  }
  // Copy is forced whatever the source proposed, so a source offering a move is not told to remove
  // its file.
  event->setDropAction(Qt::CopyAction);
  // The data belongs to the drag, so a receiver has to read what it needs before its slot returns.
  emit SignalDragDropDataAdded(event->mimeData());
  setBackgroundRole(QPalette::Shadow);
  event->accept();
}

void ThumbnailPreview::mousePressEvent(QMouseEvent* event) {
  // Sent in every state, also while loading; a listener that cares has to ask state().
  if (event->button() == Qt::LeftButton) emit SignalMousePressDetected();
  QFrame::mousePressEvent(event);
}

}  // namespace mtr::ui::common

/*
 * Notices when photo files behind a project's layers change or vanish, and repairs layers whose
 * files have moved. The tracker's record() fills a table of layer ids and file fingerprints, and a
 * later compare() checks the disk against it, so a layer that was never recorded is not reported.
 * Relinking starts from one file the user picks, and the relinker applies the same folder move to
 * other missing layers. Both routes mark a layer as changed and drop its remembered image check;
 * relinking also notifies the model. The rest are small helpers for layer names, status badges,
 * table rows and the fit setting.
 */
#include "ui/base/fileidentity.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmapCache>
#include <QSignalBlocker>
#include <QTableWidget>

#include "app/files/imagefiles.h"
#include "app/items/fittransformitem.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/paths.h"
#include "ui/base/prompter.h"
#include "ui/base/theme.h"
#include "ui/model/mattoramodel.h"

namespace mtr::ui::common {

namespace {

using app::ImageLayer;
using LayerPtr = std::shared_ptr<ImageLayer>;

QString tr(const char* text) { return QCoreApplication::translate("mtr::ui::common", text); }

// Background, overlay and plain layers, then the foreground photos, each in
// list order.
QList<LayerPtr> allLayers(const app::Project& project) {
  QList<LayerPtr> layers;
  const auto manager = project.layerManager();
  // A project without a layer manager counts as one without layers, so callers loop over nothing
  // instead of testing for it.
  if (!manager) return layers;
  if (const auto images = manager->imageLayerList()) layers += images->layers();
  if (const auto foregrounds = manager->foregroundLayerList()) {
    for (const auto& foreground : foregrounds->layers()) layers << foreground;
  }
  return layers;
}

// The layer's file changed under it: views reload it, and the image check
// is made again instead of trusting the one made for the old file.
void markChanged(ImageLayer& layer) {
  layer.setFileChanged(true);
  layer.clearImageChecked();
}

// The model must not be null; relinkImageLayer tests it once before the first post. Each relinked
// layer gets its own notification, typed by its layer kind.
void postRelinked(const std::shared_ptr<MattoraModel>& model, const LayerPtr& layer) {
  model->notify(Notification(DataType(dataTypeForLayerType(layer->type())), layer->id(), DataFieldImageRelinked,
                             QVariant::fromValue(layer), NotificationModel::kFinal));
}

}  // namespace

// The fingerprint is an MD5 over absolute path, modification time in milliseconds and size; the
// content is not read. Saving a file again with the same pixels therefore still gives a new
// identity. An empty result means an empty path or a missing file, which compare() relies on to
// tell gone from changed.
QByteArray fileIdentity(const QString& path) {
  if (path.isEmpty()) return {};
  const QFileInfo info(path);
  if (!info.exists()) return {};
  const QString text = info.absoluteFilePath() +
                       QString::number(info.lastModified().toMSecsSinceEpoch()) + QString::number(info.size());
  return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex();
}

// Returns 0 for a usable image, 2 for a file that is not found and 4 for one that is too large;
// relinkImageLayer reports other values as unreadable.
int layerImageState(const ImageLayer& layer) {
  // The check pings the file's header through the image library, which must
  // be up; a passed check is remembered by the layer.
  app::initializeMagick();
  return layer.validateImage();
}

void FileStateTracker::record(const app::Project& project) {
  QHash<QUuid, QByteArray> identities;
  for (const LayerPtr& layer : allLayers(project)) {
    if (layer->path().isEmpty() || layerImageState(*layer) != 0) continue;
    // A known layer keeps its old identity, so a change made since the last compare() is still
    // found. If a photo recorded as A is overwritten and record() runs again, A stays and the next
    // compare() flags it.
    const auto known = m_identities.constFind(layer->id());
    if (known != m_identities.constEnd()) {
      identities.insert(layer->id(), known.value());
      continue;
    }
    const QByteArray identity = fileIdentity(layer->path());
    if (!identity.isEmpty()) identities.insert(layer->id(), identity);
  }
  // The swap also forgets layers that have left the project or whose file is not usable now.
  m_identities.swap(identities);
}

// Returns how many layers were flagged in this call, counting two layers on one file as two.
int FileStateTracker::compare(const app::Project& project) {
  int flagged = 0;
  // Identities are computed once per path: several layers on one file (a
  // photo used twice) cost one look at the disk.
  QHash<QString, QByteArray> current;
  for (const LayerPtr& layer : allLayers(project)) {
    const auto entry = m_identities.find(layer->id());
    if (entry == m_identities.end()) continue;
    auto seen = current.constFind(layer->path());
    if (seen == current.constEnd()) seen = current.insert(layer->path(), fileIdentity(layer->path()));
    const QByteArray& identity = seen.value();
    if (identity.isEmpty()) {
      // Gone: flagged now and forgotten, so it is flagged only once.
      m_identities.erase(entry);
    } else if (identity != entry.value()) {
      // Storing the new identity makes this change count once; a second compare() without further
      // edits skips the layer.
      entry.value() = identity;
    } else {
      continue;
    }
    markChanged(*layer);
    ++flagged;
  }
  return flagged;
}

void FileStateTracker::clear() { m_identities.clear(); }

// Strips equal trailing parts from both paths until they differ. From "/a/old/x/p.jpg" to
// "/b/new/x/p.jpg", "/p.jpg" and "/x" go, leaving the roots "/a/old" and "/b/new"; a missing
// "/a/old/y/q.jpg" is then looked for at "/b/new/y/q.jpg".
ImageLayerRelinker::ImageLayerRelinker(std::shared_ptr<app::Project> project, const QString& oldPath,
                                       const QString& newPath)
    : m_project(std::move(project)) {
  // Folders are compared whole, at "/": a root matched inside a longer name
  // ("/a/shoot" in "/a/shoot2") would send layers to the wrong files.
  QString oldRoot = QDir::fromNativeSeparators(oldPath);
  QString newRoot = QDir::fromNativeSeparators(newPath);
  bool stepped = false;
  for (;;) {
    const int oldCut = oldRoot.lastIndexOf(QLatin1Char('/'));
    const int newCut = newRoot.lastIndexOf(QLatin1Char('/'));
    if (oldCut < 0 || newCut < 0) break;
    if (QStringView(oldRoot).mid(oldCut) != QStringView(newRoot).mid(newCut)) break;
    oldRoot.truncate(oldCut);
    newRoot.truncate(newCut);
    stepped = true;
  }
  m_oldRoot = oldRoot;
  m_newRoot = newRoot;
  // If even the file names differ, the pair says nothing about a folder move, and no other layer
  // is touched.
  if (!stepped || !m_project) return;

  for (const LayerPtr& layer : allLayers(*m_project)) {
    // Only layers whose file is not found are moved; one that still loads keeps its path even
    // under the old root.
    if (layerImageState(*layer) != 2) continue;
    const QString path = QDir::fromNativeSeparators(layer->path());
    if (path.isEmpty()) continue;
    if (!(path.startsWith(m_oldRoot + QLatin1Char('/')) || path == m_oldRoot)) continue;
    const QString moved = m_newRoot + path.mid(m_oldRoot.size());
    // Tested before the layer is altered, so a layer without a counterpart under the new root
    // stays as it was.
    if (!QFileInfo::exists(moved)) continue;
    layer->setPath(QDir::toNativeSeparators(moved));
    markChanged(*layer);
    m_relinked << layer;
  }
}

// Returns true only if the chosen file passes the image check. Cancelling the dialog leaves the
// layer untouched, and without a model the other layers are not searched.
bool relinkImageLayer(const LayerPtr& layer, const std::shared_ptr<MattoraModel>& model, QWidget* parent) {
  if (!layer) return false;
  const QString oldPath = layer->path();
  if (oldPath.isEmpty()) return false;
  const QString start = existingFolderOrDesktop(QFileInfo(oldPath).absolutePath());
  const QString chosen = prompter().openFileName(
      parent, tr("Choose a file to relink '%1'").arg(QFileInfo(oldPath).fileName()), start, imageFileFilter());
  if (chosen.isEmpty()) return false;

  // The check reads the path from the layer, so the new path has to be set first and is put back
  // below if the check fails.
  layer->setPath(QDir::toNativeSeparators(chosen));
  markChanged(*layer);
  const int state = layerImageState(*layer);
  if (state == 0) {
    if (model) {
      postRelinked(model, layer);
      ImageLayerRelinker relinker(model->project(), oldPath, layer->path());
      for (const auto& weak : relinker.relinked()) {
        // The relinker's list does not keep layers alive, so one that has gone meanwhile is
        // skipped.
        if (const LayerPtr moved = weak.lock()) postRelinked(model, moved);
      }
    }
    return true;
  }
  QString message;
  switch (state) {
    case 2:
      message = tr("This file could not be found");
      break;
    case 4:
      message = tr("This file exceeds the maximum dimensions allowed");
      break;
    default:
      message = tr("This file could not be read");
      break;
  }
  prompter().warning(parent, message);
  layer->setPath(QDir::toNativeSeparators(oldPath));
  // The last check was made for the rejected file and must not stand for the restored path.
  layer->clearImageChecked();
  return false;
}

QString layerTypeName(int layerType) {
  switch (layerType) {
    case app::kBackgroundLayer:
      return tr("Background");
    case app::kForegroundLayer:
      return tr("Foreground");
    case app::kOverlayLayer:
      return tr("Overlay");
    case app::kPlainImageLayer:
      return tr("Layer");
    default:
      return tr("Unknown");
  }
}

QString dataTypeName(int dataType) {
  switch (dataType) {
    case DataTypeForegroundLayer:
      return tr("Foreground");
    case DataTypeBackgroundLayer:
      return tr("Background");
    case DataTypeOverlayLayer:
      return tr("Overlay");
    default:
      return tr("Unknown");
  }
}

QPixmap statusBadgePixmap(int kind, const QString& text) {
  const QString shown = text.toUpper();
  // A list of a thousand photos shows a few badges a thousand times: each
  // is drawn once and shared.
  // Drawn with as many device pixels as the densest screen has, so that its
  // text stays sharp there.
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  // Whatever alters the picture must be part of the key, or a badge drawn for another kind, text
  // or screen density would be returned.
  const QString key = QStringLiteral("mattora-badge-%1-%2-%3").arg(kind).arg(shown).arg(ratio);
  QPixmap cached;
  if (QPixmapCache::find(key, &cached)) return cached;
  const QFont font = Theme::demiBoldFont(10);
  const int width = QFontMetrics(font).boundingRect(shown).width() + 8;
  // The size is in device pixels, while the drawing below uses logical ones: a text 30 wide gives
  // a width of 38, and at ratio 2 a pixmap of 76 x 36.
  QPixmap pixmap(QSize(width, 18) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  // (2, 2) to (width - 2, 14) inclusive.
  const QRect badge(2, 2, width - 3, 13);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::white(180));
  painter.drawRoundedRect(badge, 3, 3, Qt::AbsoluteSize);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QColor(26, 26, 26));
  painter.setFont(font);
  painter.drawText(badge, Qt::AlignCenter, shown);
  if (kind != StatusBadgeNormal) {
    const QPixmap icon =
        pictureFromFile(kind == StatusBadgeFileNotFound ? QStringLiteral(":/Icons/mini_exclamation.png")
                                                        : QStringLiteral(":/Icons/mini_error.png"));
    painter.drawPixmap(0, 9, icon);
  }
  // Painting has to end before the pixmap is shared with the cache.
  painter.end();
  QPixmapCache::insert(key, pixmap);
  return pixmap;
}

// Swaps the row's items with those of the neighbour above or below; at the table's edge nothing
// happens. Signals are blocked so that listeners don't take the swap for edits. Only items move:
// cell widgets and the selection stay where they are.
void moveTableRow(QTableWidget* table, int row, bool up) {
  if (!table) return;
  const int other = up ? row - 1 : row + 1;
  if (row < 0 || other < 0 || row >= table->rowCount() || other >= table->rowCount()) return;
  const QSignalBlocker blocker(table);
  for (int column = 0; column < table->columnCount(); ++column) {
    // Both items are taken out first, because the table owns its items and setItem deletes one
    // still in the cell.
    QTableWidgetItem* mine = table->takeItem(row, column);
    QTableWidgetItem* theirs = table->takeItem(other, column);
    table->setItem(row, column, theirs);
    table->setItem(other, column, mine);
  }
}

// True only for an explicit fit of none; missing settings, a missing item or an item of another
// type give false.
bool isFitToNone(const std::shared_ptr<app::ImageLayerSettings>& settings) {
  if (!settings) return false;
  app::TransformItemPtr item;
  if (settings->transformList().item(1, item) != 0 || !item) return false;
  const auto fit = std::dynamic_pointer_cast<app::FitTransformItem>(item);
  return fit && fit->fit() == app::FitTransformItem::kFitNone;
}

}  // namespace mtr::ui::common

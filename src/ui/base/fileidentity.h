#pragma once

// Noticing and repairing image files that changed, moved or vanished outside
// the application, and small helpers that the panels and the import list
// share about layers.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QUuid>

#include <memory>

#include "ui/model/notificationvocabulary.h"

class QTableWidget;
class QWidget;

namespace mtr::app {
class ImageLayer;
class ImageLayerSettings;
class Project;
}  // namespace mtr::app

namespace mtr::ui::common {

class MattoraModel;

// MD5 (32 lower-case hex digits) of the file's absolute path, its
// modification time in milliseconds since the epoch and its size; empty for
// an empty path or one that names no existing file. Reads metadata only.
// Milliseconds, so that a file rewritten within the same second as the
// recorded one is still seen to change.
QByteArray fileIdentity(const QString& path);

// Whether a layer's image can be used: 0 usable, 1 no path, 2 file missing,
// 3 unreadable, 4 too large.
int layerImageState(const app::ImageLayer& layer);

// Identities of every layer's image file, recorded when the application
// loses the focus and compared when it gets it back.
class FileStateTracker {
public:
  // Rebuilds the table: a usable layer keeps its earlier identity, or gets
  // one now; layers gone from the project, and unusable ones, drop out.
  void record(const app::Project& project);
  // Flags each recorded layer whose file changed or vanished (a vanished one
  // leaves the table, so it is flagged once); returns how many it flagged.
  int compare(const app::Project& project);
  void clear();
  int size() const { return m_identities.size(); }
  QByteArray identity(const QUuid& layerId) const { return m_identities.value(layerId); }

private:
  QHash<QUuid, QByteArray> m_identities;
};

// Moves every missing layer along when one layer was relinked: the common
// trailing folders of the old and the new path are cut off, and a missing
// path that starts with the old root, as whole folders, is tried under the
// new root.
class ImageLayerRelinker {
public:
  ImageLayerRelinker(std::shared_ptr<app::Project> project, const QString& oldPath, const QString& newPath);

  const QString& oldRoot() const { return m_oldRoot; }
  const QString& newRoot() const { return m_newRoot; }
  // The layers it moved (each flagged as changed on disk).
  QList<std::weak_ptr<app::ImageLayer>> relinked() const { return m_relinked; }

private:
  std::shared_ptr<app::Project> m_project;
  QString m_oldRoot;
  QString m_newRoot;
  QList<std::weak_ptr<app::ImageLayer>> m_relinked;
};

// Lets the user point a layer whose file is missing at another file; the
// other missing layers follow. True when the layer now has a usable file.
bool relinkImageLayer(const std::shared_ptr<app::ImageLayer>& layer, const std::shared_ptr<MattoraModel>& model,
                      QWidget* parent);

// "Background", "Foreground", "Overlay", "Layer", else "Unknown".
QString layerTypeName(int layerType);
// "Foreground" (1102), "Background" (1103), "Overlay" (1104), else "Unknown".
QString dataTypeName(int dataType);

// Kinds of statusBadgePixmap.
enum StatusBadgeKind : int {
  StatusBadgeNormal = 1000,
  StatusBadgeFileNotFound = 1001,
  StatusBadgeCannotLoad = 1002,
  StatusBadgeTooLarge = 1003,
};
// The text in upper case on a rounded white badge, with the warning icon of
// the kind at its lower left.
QPixmap statusBadgePixmap(int kind, const QString& text);

// Swaps a row with the one above (up) or below, with the table's signals
// blocked. The neighbour row must exist.
void moveTableRow(QTableWidget* table, int row, bool up);

// True when the settings' fit item says "fit to none" (3).
bool isFitToNone(const std::shared_ptr<app::ImageLayerSettings>& settings);

}  // namespace mtr::ui::common

#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>

namespace mtr::app {
class ForegroundImageLayerList;
}

namespace mtr::ui::common {

class MattoraModel;

// How the foreground photos differ from the hot folder's listing: while the
// hot folder is on, the photos mirror the folder.
struct HotFolderChanges {
  // Photos whose files are no longer in the folder, in the list's order.
  QList<QUuid> gone;
  // Files of the folder that no photo has yet, in the listing's order.
  QStringList added;

  // `files` as listSupportedImageFiles gives them: absolute, with native
  // separators. Paths are compared exactly.
  static HotFolderChanges compare(const app::ForegroundImageLayerList& photos, const QStringList& files);

  // What the foreground list does whenever the folder changes: lists it,
  // removes the photos whose files left it (each removal announced as
  // removeImageLayer does) and returns the files to hand to the hot-folder
  // worker. An empty or missing folder removes every photo. The pictures the
  // listing could not take are appended to `leftOut` with their reasons.
  static QStringList apply(const std::shared_ptr<MattoraModel>& model, const QString& folder,
                           QStringList* leftOut = nullptr);
};

}  // namespace mtr::ui::common

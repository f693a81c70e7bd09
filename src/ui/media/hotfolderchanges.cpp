#include "ui/media/hotfolderchanges.h"

#include <QDir>
#include <QSet>

#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/mediaactions.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/notificationvocabulary.h"

namespace mtr::ui::common {

HotFolderChanges HotFolderChanges::compare(const app::ForegroundImageLayerList& photos, const QStringList& files) {
  HotFolderChanges changes;
  // Sets on both sides: a folder of a few thousand photos is compared on
  // every change of its listing.
  const QSet<QString> listed(files.begin(), files.end());
  QSet<QString> held;
  for (const auto& [id, photo] : photos) {
    const QString path = QDir::toNativeSeparators(photo->path());
    held.insert(path);
    if (!listed.contains(path)) changes.gone.append(id);
  }
  for (const QString& file : files) {
    if (!held.contains(file)) changes.added.append(file);
  }
  return changes;
}

QStringList HotFolderChanges::apply(const std::shared_ptr<MattoraModel>& model, const QString& folder,
                                    QStringList* leftOut) {
  const auto project = model ? model->project() : nullptr;
  if (!project) return {};
  QStringList files;
  listSupportedImageFiles(folder, files, leftOut);
  const HotFolderChanges changes = compare(*project->layerManager()->foregroundLayerList(), files);
  for (const QUuid& id : changes.gone) removeImageLayer(model, id, DataTypeForegroundLayer);
  return changes.added;
}

}  // namespace mtr::ui::common

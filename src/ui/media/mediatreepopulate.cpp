// The rows of an opened project: its photos announced to the lists, the
// current ones and a first slice at once, the rest a slice at a time, so
// that a project of thousands of photos holds neither the start-up nor the
// window it opens in.

#include "ui/media/mediatreewidget.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>

#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "ui/base/mediaactions.h"
#include "ui/base/prompter.h"
#include "ui/media/mediatreewidgetimpl.h"
#include "ui/media/mediavocabulary.h"
#include "ui/media/treewidgetitem.h"
#include "ui/model/mtrdocument.h"

namespace mtr::ui::common {

using namespace media;

namespace {

// The rows laid in by populate itself, as the window is built: a project of
// a few dozen photos is listed whole at once. The next slice takes this many
// too, as the first one's cost (made while the window was built, the caches
// cold) says little of theirs; the slices after it as many as fit their
// time.
constexpr int kFirstPopulateSlice = 64;
// How long a later slice may take, and how many rows it lays in at most:
// the rows' layout and paint come after the slice, outside the time it
// measures. Most rows of a project go in below those on screen, and the
// window's paint after each slice costs about the same whatever its size:
// a few large slices hold the window less in all than many small ones.
constexpr qint64 kPopulateSliceMs = 25;
constexpr int kMostPopulatedPerSlice = 512;
// A pause between slices of a list on screen, as between slices of the hot
// folder's removals: the repaint after each is composed off the GUI thread,
// and the window answers before the next slice rather than after all of
// them.
constexpr int kPopulatePauseMs = 20;
std::optional<int> populateOverride;

}  // namespace

void MediaTreeWidget::setPopulateSliceOverride(std::optional<int> rows) { populateOverride = rows; }

bool MediaTreeWidget::isPopulating() const { return !d->populating.isEmpty(); }

void MediaTreeWidget::populate() {
  const auto model = ModelObserverAdaptor::model();
  const auto layers = layerManagerOf(model);
  d->populating.clear();
  d->populateNext.stop();
  if (!layers) return;
  const QUuid foreground = layers->currentForegroundId();
  QUuid background = layers->imageLayerList()->globalBackgroundId();
  const auto current = layers->foregroundLayer(foreground);
  if (current && current->isUnique()) background = current->uniqueBackgroundId();

  // The current photo and background go first: the canvas shows them once
  // their thumbnails are there, and the worker serves the rows in the order
  // they were laid in. The other backgrounds follow, a project's few, then
  // the other photos.
  QList<PopulatingLayer> backgrounds;
  QList<PopulatingLayer> photos;
  if (current) d->populating.append({DataTypeForegroundLayer, foreground});
  for (const app::ImageLayerPtr& layer : layers->imageLayerList()->layers()) {
    if (dataTypeForLayerType(layer->type()) != DataTypeBackgroundLayer) continue;
    (layer->id() == background ? d->populating : backgrounds).append({DataTypeBackgroundLayer, layer->id()});
  }
  for (const app::ForegroundImageLayerPtr& layer : layers->foregroundLayerList()->layers()) {
    if (layer->id() != foreground) photos.append({DataTypeForegroundLayer, layer->id()});
  }
  d->populating.append(backgrounds);
  d->populating.append(photos);
  d->rowsPerPopulateSlice = populateOverride.value_or(kFirstPopulateSlice);
  populateSlice();
  // The first slice's cost says little of the next ones'.
  d->rowsPerPopulateSlice = populateOverride.value_or(kFirstPopulateSlice);
  if (!foreground.isNull()) post(DataTypeForegroundLayer, foreground, DataFieldCurrentLayer);
  if (!background.isNull()) post(DataTypeBackgroundLayer, background, DataFieldCurrentLayer);

  const auto list = layers->foregroundLayerList();
  // What the worker waited on, and the photos still to go, belonged to the
  // project before; the folder is compared afresh below.
  if (d->dataType == DataTypeForegroundLayer && isImportList()) {
    forgetHotFolderFiles();
    d->hotFolderLeaving.clear();
  }
  if (list->isUsingHotFolder() && d->dataType == DataTypeForegroundLayer && isImportList()) {
    const QString folder = list->hotFolderDirectory();
    if (QFileInfo(folder).isDir()) {
      SlotCheckHotFolderDirectory(folder);
    } else {
      list->setHotFolderDirectory(QString());
      postDocument(DataTypeForegroundLayer, DataFieldHotFolderDirectory, QString());
      SlotCheckHotFolderDirectory(QString());
      prompter().warning(
          this, tr("A folder does not exist at the following location, so the hot folder is not enabled.\n\n%1")
                    .arg(folder),
          QMessageBox::Ok);
    }
    if (!list->hotFolderDirectory().isEmpty()) watchHotFolder(list->hotFolderDirectory());
  }
  postNeighbourIds();
}

// The next slice of the opened project's layers, announced to every list as
// one group of insertions per kind; a layer the document no longer holds
// (a hot-folder photo whose file went meanwhile) is passed over by the lists.
void MediaTreeWidget::populateSlice() {
  const auto model = ModelObserverAdaptor::model();
  const auto layers = layerManagerOf(model);
  if (!layers) {
    d->populating.clear();
    return;
  }
  QElapsedTimer slice;
  slice.start();
  NotificationGroup foregrounds;
  foregrounds.type = DataTypeForegroundLayer;
  NotificationGroup backgrounds;
  backgrounds.type = DataTypeBackgroundLayer;
  QList<QUuid>& foregroundIds = foregrounds.ids[GroupInserted];
  QList<QUuid>& backgroundIds = backgrounds.ids[GroupInserted];
  const int taken = int(std::min<qsizetype>(std::max(1, d->rowsPerPopulateSlice), d->populating.size()));
  for (int i = 0; i < taken; ++i) {
    const PopulatingLayer next = d->populating.takeFirst();
    // A hot-folder photo whose file went while the project was closed waits
    // to leave a slice of removals at a time: on a busy machine those may
    // come after its turn here, and it would be laid in only to go again.
    if (next.type == DataTypeForegroundLayer && d->hotFolderLeaving.contains(next.id)) continue;
    (next.type == DataTypeForegroundLayer ? foregroundIds : backgroundIds).append(next.id);
  }
  foregrounds.id = backgrounds.id = documentId();
  if (!foregroundIds.isEmpty()) model->notifyGroup(foregrounds);
  if (!backgroundIds.isEmpty()) model->notifyGroup(backgrounds);
  // A photo handed over by the plug-in host that cannot be used ends the
  // program, as it is listed.
  const auto project = d->project();
  if (project && project->openMode() == app::ProjectModePlugin && d->toolset == kToolsetImport &&
      d->dataType == DataTypeForegroundLayer) {
    for (const QUuid& id : std::as_const(foregroundIds)) {
      if (const auto layer = layers->foregroundLayer(id)) checkPluginHandOver(layer);
    }
  }
  if (d->populating.isEmpty()) {
    // The rows laid in above the current photo's since it was selected
    // moved it down, out of sight.
    if (TreeWidgetItem* item = itemForId(d->currentRow)) scrollItemIntoView(item);
    return;
  }
  // A list out of sight has no repaint to wait for.
  d->populateNext.setInterval(isVisible() ? kPopulatePauseMs : 0);
  // What one row cost, in every list, sets how many the next slice takes.
  if (!populateOverride) {
    const qint64 perRowUs = std::max<qint64>(1, slice.nsecsElapsed() / 1000 / taken);
    d->rowsPerPopulateSlice = int(std::clamp<qint64>(kPopulateSliceMs * 1000 / perRowUs, 1, kMostPopulatedPerSlice));
  }
  d->populateNext.start();
}

}  // namespace mtr::ui::common

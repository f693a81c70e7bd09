#pragma once

// The list's private record, shared by the files that define the list's
// jobs (rows, ordering, selection, hot folder, hand-over, thumbnails).

#include <QFileSystemWatcher>
#include <QHash>
#include <QPersistentModelIndex>
#include <QSet>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <cstdint>
#include <memory>

#include "app/files/filestamp.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "imaging/core/serialworker.h"
#include "ui/media/hotfolderao.h"
#include "ui/media/hotfolderchanges.h"
#include "ui/media/hotfolderwrites.h"
#include "ui/media/mediatreewidget.h"

namespace mtr::ui::common {

class ThumbnailCreatingThread;

// Which folder is at a path: its device and inode, so that another folder
// made at the path is told from the one that was there.
struct HotFolderPlace {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool exists = false;
  // The system could not say (a parent that may not be searched, a network
  // share that does not answer): neither there nor gone.
  bool unknown = false;

  // The folder at `path` as it is now, links followed; none when there is no
  // folder there.
  static HotFolderPlace of(const QString& path);
  bool operator==(const HotFolderPlace& other) const {
    return exists == other.exists && unknown == other.unknown && device == other.device && inode == other.inode;
  }
  bool operator!=(const HotFolderPlace& other) const { return !(*this == other); }
};

// A layer of an opened project still to be listed, and its kind.
struct PopulatingLayer {
  DataType type = DataTypeForegroundLayer;
  QUuid id;
};

struct MediaTreeWidget::MediaTreeWidgetImpl {
  std::shared_ptr<MattoraModel> model;
  DataType dataType = DataTypeForegroundLayer;
  int toolset = kToolsetImport;
  // The row a press started on; it goes with its row when a command run
  // between press and release refills the list.
  QPersistentModelIndex pressedIndex;
  bool released = true;
  bool selectionPosting = true;
  Qt::KeyboardModifiers keyboardModifiers;
  app::TreeViewType viewType = app::kIconView;
  app::ArrangedBySorting arrangedBy = app::kArrangedByName;
  QString searchText;
  std::shared_ptr<QFileSystemWatcher> watcher;
  // The watched hot folder and the folder that was at its path when last
  // looked at. A watch follows the folder, not its path: one deleted or
  // renamed away is no longer seen, nor another made at its path. The
  // folder's parent is watched for that, and while no folder is at the path
  // it is looked for again every so often (the parent may be gone too). The
  // same look lists the folder while it cannot be read or watched.
  QString watchedFolder;
  HotFolderPlace watchedPlace;
  // The watch of written files saw the watched folder go: whatever is at
  // the path now is another folder, even with the same inode number.
  bool watchedFolderLeft = false;
  std::shared_ptr<QFileSystemWatcher> parentWatcher;
  std::unique_ptr<QTimer> hotFolderReturn;
  bool hotFolderMissing = false;
  // The folder could not be listed when last tried; its photos stay.
  bool hotFolderUnreadable = false;
  HotFolderState hotFolderState = HotFolderState::Watched;
  // Beside the folder's watch: photos written over under their own names.
  std::unique_ptr<HotFolderWrites> writes;
  QHash<QUuid, TreeWidgetItem*> items;
  QHash<QUuid, ImageLayerTreeWidget*> rows;
  // The rows placed on screen at the last layout, with their parts.
  QSet<ImageLayerTreeWidget*> shownRows;
  // Those of them whose thumbnails were last asked to go first.
  QSet<QUuid> preferredThumbnails;
  // Hot-folder photos whose thumbnails failed because their files could not
  // be reached then (the folder gone for a moment): asked for again once
  // the files are there, every `unreachedLook` tick.
  QSet<QUuid> unreachedThumbnails;
  QTimer unreachedLook;
  // The rows drawn as selected and the one drawn as current: a change of
  // either redraws the rows it concerns, not every row of the list.
  QSet<QUuid> outlinedRows;
  QUuid currentRow;
  // The selection last posted (1526), and whether one was: the view tells
  // of a selection change also when rows added or taken away only moved the
  // selected ones.
  QList<QUuid> postedSelection;
  bool selectionPosted = false;
  // A Qt child of the list: its destructor waits for the photo in hand.
  ThumbnailCreatingThread* thumbnailThread = nullptr;
  // Released in the list's destructor body, while the list still exists:
  // its worker's callback emits a signal of the list.
  std::shared_ptr<HotFolderAO> hotFolder;
  // The hot folder's files already named to the user as left out, so that
  // every later change of the folder does not repeat them.
  QSet<QString> hotFolderReported;
  // Files the worker found ready, not yet imported, oldest first; imported a
  // slice at a time, so that a thousand photos arriving at once do not hold
  // the window for the whole import.
  QStringList hotFolderArrivals;
  QTimer hotFolderImport;
  // How many arrivals the next slice takes: as many as fitted the slice's
  // time at the cost per arrival of the last slices. The first few are
  // taken before that cost is known.
  int arrivalsPerSlice = 16;
  // Photos whose files left the hot folder, still in the document, oldest
  // first; removed a slice at a time like the arrivals, so that a folder of
  // thousands of photos deleted does not hold the window for all of them.
  HotFolderLeaving hotFolderLeaving;
  QTimer hotFolderRemoval;
  // Inside a slice of removals: a box the removal shows runs the event loop,
  // which must not start the next slice inside this one.
  bool removingLeavers = false;
  // The files of the hot folder's photos as they were read: a file replaced
  // under a photo's name is read again, one whose metadata alone changed is
  // not.
  HotFolderChanges::Stamps hotFolderStamps;
  // A folder just chosen is listed on a worker: thousands of files, whose
  // names and kinds may not be in the system's caches yet. Each look at the
  // folder counts a round; a listing that comes back after a later look, or
  // after the folder was let go, is dropped.
  orv::image::SerialWorker hotFolderLister;
  quint64 hotFolderListingRound = 0;
  bool hotFolderListing = false;
  // The column's width follows the rows once per turn of the event loop:
  // measuring it lays out every row, which for each added row would cost
  // time growing with the list.
  QTimer columnFit;
  // A list out of sight fits its column when it is shown: its rows would
  // be laid out and built only to be measured.
  bool columnFitOnShow = false;
  // The neighbours of the current photo, posted once per turn of the event
  // loop while photos arrive: finding them lays out the whole list.
  QTimer neighbourPost;
  // Row size hints of the view type shown, by the file's suffix and the
  // row's caption.
  QHash<QString, QSize> rowHints;
  // Inside updateEditorGeometries: the layout it may run calls it again.
  bool placingRows = false;
  // Between a row's removal and the view's word that it is done.
  bool rowsLeaving = false;
  // The opened project's layers not yet listed, in the order they go, and
  // how many the next slice lists.
  QList<PopulatingLayer> populating;
  QTimer populateNext;
  int rowsPerPopulateSlice = 1;
  // The full-size images of newly current photos, one request at a time so
  // that they are answered in the order asked.
  QThreadPool decodePool;
  int pendingDecodes = 0;
  // The photo and the backdrop whose decoded pictures were last handed to
  // the canvas: what a switch whose file no longer decodes goes back to.
  // Not the one current when the switch was asked, which in quick stepping
  // is a photo passed over and never shown.
  QUuid shownForeground;
  QUuid shownBackground;
  // Rows whose files were found to hold no picture (a failed decode or
  // thumbnail), with the file as it was before it was read: one written
  // since is judged again, as it is now.
  QHash<QUuid, app::FileStamp> brokenFiles;
  // The files of the thumbnails asked for, as they were when asked.
  QHash<QUuid, app::FileStamp> askedFiles;
  // A message box that a photo cannot be shown is up: its event loop runs,
  // and a decode ending meanwhile must not stack a second box on it.
  bool tellingCannotShow = false;

  std::shared_ptr<app::Project> project() const { return model ? model->project() : nullptr; }
  std::shared_ptr<app::LayerManager> layers() const {
    const auto p = project();
    return p ? p->layerManager() : nullptr;
  }
};

// The layers of the model a list is registered with, which may be another
// than the one it was made with.
inline std::shared_ptr<app::LayerManager> layerManagerOf(const std::shared_ptr<MattoraModel>& model) {
  const auto project = model ? model->project() : nullptr;
  return project ? project->layerManager() : nullptr;
}

}  // namespace mtr::ui::common

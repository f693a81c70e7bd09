// How a hot-folder photo arrives: the folder watched, its changes compared
// with the document, the files the worker found finished imported a slice at
// a time, and a photo whose file was replaced read again.

#include "ui/media/mediatreewidget.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScrollBar>
#include <QSet>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "app/files/filestamp.h"
#include "app/files/storedpaths.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "ui/base/mediaactions.h"
#include "ui/base/prompter.h"
#include "ui/base/theme.h"
#include "ui/media/mediatreewidgetimpl.h"
#include "ui/media/mediavocabulary.h"
#include "ui/media/treewidgetitem.h"

namespace mtr::ui::common {

using namespace media;

namespace {

// How long the list imports or removes hot-folder photos in one go before it
// lets the window paint and answer again.
constexpr qint64 kHotFolderSliceMs = 25;
// Removals take less: the paint after each slice lays out the list and, when
// the current photo went, draws the canvas anew, and the window answers only
// once both are done.
constexpr qint64 kHotFolderRemovalSliceMs = 15;
// The removals done with the change that found the photos gone: a photo or
// two go at once, a folder of them a slice at a time, so that the change and
// the slice after it do not hold the window together.
constexpr qint64 kHotFolderChangeRemovalMs = 2;
std::optional<qint64> sliceOverride;
qint64 sliceMs() { return sliceOverride.value_or(kHotFolderSliceMs); }
qint64 removalSliceMs() { return sliceOverride.value_or(kHotFolderRemovalSliceMs); }
qint64 changeRemovalMs() { return sliceOverride.value_or(kHotFolderChangeRemovalMs); }
// The most photos one slice imports: the rows' layout and paint come after
// the slice, outside the time it measures, and grow with the rows laid in.
constexpr int kMostArrivalsPerSlice = 64;

// How often a hot folder that is gone is looked for again when no watch of
// its parent tells that it is back (the parent is gone too, or the folder
// came back on a card mounted over it), and a folder that cannot be read or
// watched is listed.
constexpr int kHotFolderReturnLookMs = 1000;

// Whether the folder can be listed now; a folder that cannot is kept as it
// is until it can.
bool hotFolderOpens(const QString& folder) {
  DIR* stream = ::opendir(QFile::encodeName(folder).constData());
  if (!stream) return false;
  ::closedir(stream);
  return true;
}

QString parentOf(const QString& folder) { return QFileInfo(QDir::cleanPath(folder)).absolutePath(); }

}  // namespace

// Hot folder ------------------------------------------------------------------------

QFileSystemWatcher* MediaTreeWidget::hotFolderWatcher() const { return d->watcher.get(); }

bool MediaTreeWidget::isHotFolderMissing() const { return d->hotFolderMissing; }

HotFolderState MediaTreeWidget::hotFolderState() const { return d->hotFolderState; }

bool MediaTreeWidget::isReadingHotFolderPhotos() const {
  for (const app::FileVersion& version : std::as_const(d->hotFolderStamps)) {
    if (!version.digest && version.stamp.exists()) return true;
  }
  return false;
}

bool MediaTreeWidget::hotFolderFileChanging(const QString& path) const {
  const auto known = d->hotFolderStamps.constFind(QDir::toNativeSeparators(path));
  return known != d->hotFolderStamps.constEnd() && known->stamp != app::FileStamp::of(path);
}

void MediaTreeWidget::setHotFolderSliceOverride(std::optional<qint64> ms) { sliceOverride = ms; }

qsizetype MediaTreeWidget::hotFolderPhotosLeaving() const { return d->hotFolderLeaving.size(); }

HotFolderPlace HotFolderPlace::of(const QString& path) {
  struct stat info {};
  if (path.isEmpty()) return {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
    HotFolderPlace place;
    place.unknown = errno != ENOENT && errno != ENOTDIR;
    return place;
  }
  if (!S_ISDIR(info.st_mode)) return {};
  return {std::uint64_t(info.st_dev), std::uint64_t(info.st_ino), true, false};
}

void MediaTreeWidget::watchHotFolder(const QString& folder) {
  dropHotFolderWatch();
  d->watcher = std::make_shared<QFileSystemWatcher>();
  d->watchedFolder = folder;
  d->watchedPlace = HotFolderPlace::of(folder);
  if (d->watchedPlace.exists) addHotFolderWatch(*d->watcher, folder);
  connect(d->watcher.get(), &QFileSystemWatcher::directoryChanged, this, [this](const QString& path) {
    if (!followHotFolderPlace()) SlotCheckHotFolderDirectory(path);
  });
  // The parent sees the folder go and another come at its path.
  d->parentWatcher = std::make_shared<QFileSystemWatcher>();
  const QString parent = parentOf(folder);
  if (QFileInfo(parent).isDir()) addHotFolderWatch(*d->parentWatcher, parent);
  connect(d->parentWatcher.get(), &QFileSystemWatcher::directoryChanged, this, [this] { followHotFolderPlace(); });
  d->hotFolderReturn = std::make_unique<QTimer>();
  d->hotFolderReturn->setInterval(kHotFolderReturnLookMs);
  connect(d->hotFolderReturn.get(), &QTimer::timeout, this, &MediaTreeWidget::lookAtHotFolderAgain);
  // The folder was compared before or is compared right after; whether that
  // listing failed is told here again, as the watch is new.
  d->hotFolderUnreadable = d->watchedPlace.unknown || (d->watchedPlace.exists && !hotFolderOpens(folder));
  watchHotFolderWrites();
  updateHotFolderState();
}

// A photo written over in place changes no name: the worker waits for its
// new file to be finished, and the arrival reads it again. A file whose
// writer closed it, or that was renamed in whole, is finished: the worker
// hands it over as soon as it reads complete.
void MediaTreeWidget::watchHotFolderWrites() {
  d->writes.reset();
  if (!d->watchedPlace.exists) return;
  d->writes = std::make_unique<HotFolderWrites>(d->watchedFolder);
  connect(d->writes.get(), &HotFolderWrites::SignalFileWritten, this, [this](const QString& path) {
    const auto layers = d->layers();
    if (!layers) return;
    if (!isHotFolderImageSuffix(QFileInfo(path).suffix().toLower())) return;
    if (layers->foregroundLayerList()->containsPath(path)) queueHotFolderFiles({path});
    d->hotFolder->finished({path});
  });
  connect(
      d->writes.get(), &HotFolderWrites::SignalFolderLeft, this,
      [this, writes = QPointer<HotFolderWrites>(d->writes.get())] {
        if (!writes || writes != d->writes.get()) return;
        d->watchedFolderLeft = true;
        if (!followHotFolderPlace()) SlotCheckHotFolderDirectory(d->watchedFolder);
      },
      Qt::QueuedConnection);
}

void MediaTreeWidget::dropHotFolderWatch() {
  d->writes.reset();
  d->hotFolderReturn.reset();
  if (d->parentWatcher) {
    d->parentWatcher->disconnect(this);
    d->parentWatcher.reset();
  }
  d->hotFolderUnreadable = false;
  d->watchedFolderLeft = false;
  if (d->watcher) {
    d->watcher->disconnect(this);
    d->watcher.reset();
    d->watchedFolder.clear();
    d->watchedPlace = HotFolderPlace();
  }
  updateHotFolderState();
}

// The folder at the hot folder's path went (deleted, renamed away, its card
// taken out) or another is there now. A folder gone empties the list, as
// its files are gone with it; a folder there again is watched and its
// photos arrive as new ones. A folder the system cannot look at just now is
// neither: the list stays as it is. True when the folder's listing was
// compared, or is not to be.
bool MediaTreeWidget::followHotFolderPlace() {
  if (!d->watcher) return false;
  const QString folder = d->watchedFolder;
  const HotFolderPlace now = HotFolderPlace::of(folder);
  if (now.unknown) {
    d->hotFolderUnreadable = true;
    updateHotFolderState();
    return true;
  }
  const bool left = std::exchange(d->watchedFolderLeft, false);
  if (now == d->watchedPlace && !left) {
    // A folder deleted and made again before the watch was told of it: the
    // word that the old folder's watch ended may come after the new folder
    // was watched, and end that watch with it.
    if (now.exists && !d->watcher->directories().contains(folder)) {
      addHotFolderWatch(*d->watcher, folder);
      updateHotFolderState();
    }
    return false;
  }
  const bool known = !d->watchedPlace.unknown;
  d->watchedPlace = now;
  // Whatever the worker waits on lay in the folder that went; a folder that
  // only could not be looked at when the watch began is the one still there.
  // The files the photos were read from are kept: a file of the new folder
  // under a photo's name is another file, whose picture is read again.
  if (known) {
    d->hotFolder->clear();
    d->hotFolderArrivals.clear();
  }
  if (d->watcher->directories().contains(folder)) d->watcher->removePath(folder);
  if (now.exists) addHotFolderWatch(*d->watcher, folder);
  watchHotFolderWrites();
  SlotCheckHotFolderDirectory(folder);
  updateHotFolderState();
  return true;
}

// Every second while the hot folder is gone, cannot be read or has no watch:
// a folder back at its path is watched, watches given back by other
// programs are taken up, and the folder is listed and compared.
void MediaTreeWidget::lookAtHotFolderAgain() {
  if (!d->watcher) return;
  const QString folder = d->watchedFolder;
  const QString parent = parentOf(folder);
  // A parent that was gone as well is watched once it is back.
  if (!d->parentWatcher->directories().contains(parent) && QFileInfo(parent).isDir()) {
    addHotFolderWatch(*d->parentWatcher, parent);
  }
  if (followHotFolderPlace()) return;
  if (!d->watchedPlace.exists) return;
  if (!d->watcher->directories().contains(folder)) addHotFolderWatch(*d->watcher, folder);
  if (!d->writes || !d->writes->isWatching()) watchHotFolderWrites();
  SlotCheckHotFolderDirectory(folder);
  updateHotFolderState();
}

// What the Import page says of the hot folder, and whether it is looked at
// every second.
void MediaTreeWidget::updateHotFolderState() {
  HotFolderState state = HotFolderState::Watched;
  if (d->watcher) {
    const HotFolderPlace& place = d->watchedPlace;
    const bool unwatched = place.exists && (!d->watcher->directories().contains(d->watchedFolder) || !d->writes ||
                                            !d->writes->isWatching());
    if (d->hotFolderUnreadable) {
      state = HotFolderState::Unreadable;
    } else if (!place.exists) {
      state = HotFolderState::Gone;
    } else if (unwatched) {
      state = HotFolderState::Listed;
    }
    if (d->hotFolderReturn) {
      if (state == HotFolderState::Watched) {
        d->hotFolderReturn->stop();
      } else if (!d->hotFolderReturn->isActive()) {
        d->hotFolderReturn->start();
      }
    }
  }
  setHotFolderMissing(state == HotFolderState::Gone);
  if (state == d->hotFolderState) return;
  if (state == HotFolderState::Listed) qWarning() << "No watch of the hot folder to be had; it is listed every second";
  d->hotFolderState = state;
  emit SignalHotFolderState(state);
}

void MediaTreeWidget::setHotFolderMissing(bool missing) {
  if (missing == d->hotFolderMissing) return;
  d->hotFolderMissing = missing;
  emit SignalHotFolderMissing(missing);
}

bool MediaTreeWidget::isListingHotFolder() const { return d->hotFolderListing; }

void MediaTreeWidget::SlotCheckHotFolderDirectory(const QString& path) {
  // A listing made on the worker before this one is older.
  ++d->hotFolderListingRound;
  d->hotFolderListing = false;
  applyHotFolderListing(path, HotFolderChanges::list(path));
}

// The folder chosen lists on a worker; the window compares it once it is
// listed, unless the folder was looked at again or let go meanwhile.
void MediaTreeWidget::checkHotFolderDirectoryOffThread(const QString& path) {
  const quint64 round = ++d->hotFolderListingRound;
  d->hotFolderListing = true;
  // The list outlives the worker's task: its worker waits for the task as
  // the list goes, and a call queued to a list that has gone is dropped.
  d->hotFolderLister.run([this, path, round] {
    // A signal rather than a queued lambda, as for the files read.
    emit SignalHotFolderListed(path, round, HotFolderChanges::list(path));
  });
}

void MediaTreeWidget::applyHotFolderListing(const QString& path, const HotFolderChanges::Listing& listing) {
  QStringList leftOut;
  bool unreadable = false;
  QStringList toRead;
  const QStringList fresh = HotFolderChanges::apply(d->model, listing, &leftOut, &d->hotFolderStamps, &unreadable,
                                                    &toRead, &d->hotFolderLeaving);
  // A photo or two gone leave with the change; with slices already under
  // way, the change waits its turn behind them.
  if (!d->hotFolderLeaving.isEmpty() && !d->removingLeavers && !d->hotFolderRemoval.isActive()) {
    removeHotFolderLeaversFor(changeRemovalMs());
  }
  if (!fresh.isEmpty()) queueHotFolderFiles(fresh);
  d->hotFolder->read(toRead);
  reportHotFolderLeftOut(leftOut);
  if (d->watcher && QDir::cleanPath(path) == QDir::cleanPath(d->watchedFolder) &&
      unreadable != d->hotFolderUnreadable) {
    if (unreadable) qWarning() << "The hot folder" << path << "cannot be read; its photos are kept";
    d->hotFolderUnreadable = unreadable;
    updateHotFolderState();
  }
}

// A picture the hot folder cannot take would otherwise just never appear;
// each is named once, with its reason.
void MediaTreeWidget::reportHotFolderLeftOut(const QStringList& leftOut) {
  QStringList unheard;
  for (const QString& line : leftOut) {
    if (d->hotFolderReported.contains(line)) continue;
    d->hotFolderReported.insert(line);
    unheard.append(line);
  }
  if (unheard.isEmpty()) return;
  prompter().warning(this,
                     tr("These pictures in the hot folder are left out:\n\n%1\n\nRename them to add them.")
                         .arg(unheard.join(QLatin1Char('\n'))),
                     QMessageBox::Ok);
}

void MediaTreeWidget::takeHotFolderListing(const QString& path, quint64 round,
                                           const HotFolderChanges::Listing& listing) {
  // A listing asked for before the last choice is of no use.
  if (round != d->hotFolderListingRound) return;
  d->hotFolderListing = false;
  applyHotFolderListing(path, listing);
}

void MediaTreeWidget::hotFolderFileReady(const QString& path) { emit SignalCanAddFilesFromHotFolder({path}); }

void MediaTreeWidget::hotFolderFileRead(const QString& path, const app::FileVersion& version) {
  // A signal rather than a queued lambda: a lambda built here and read on the
  // list's thread is an ordering through Qt the thread checker cannot see.
  emit SignalHotFolderFileRead(path, version);
}

void MediaTreeWidget::SlotAddFilesFromHotFolder(const QStringList& newFilesToLoad) {
  d->hotFolderArrivals.append(newFilesToLoad);
  if (!d->hotFolderImport.isActive()) d->hotFolderImport.start();
}

// Imports the files that arrived, in their order, a slice at a time; the
// rest wait for the next turn of the event loop. The photos of a slice join
// the document one by one and are announced together, so that the lists lay
// in their rows at once; a slice takes as many as the last slices' cost per
// photo fits in its time. Each file is imported as if it had arrived alone:
// the first photo of an empty list is selected.
void MediaTreeWidget::importHotFolderArrivals() {
  const auto layers = d->layers();
  const auto list = layers ? layers->foregroundLayerList() : nullptr;
  // Only while the hot folder is on, and only files that lie in it: the
  // worker may have found a file ready just as the hot folder was switched
  // off or moved.
  const QString folder = list && list->isUsingHotFolder() ? list->hotFolderDirectory() : QString();
  if (folder.isEmpty()) {
    d->hotFolderArrivals.clear();
    return;
  }
  const QString inFolder = QDir(folder).absolutePath();
  QElapsedTimer slice;
  slice.start();
  QStringList leftOut;
  QStringList paths;
  QHash<QString, app::FileVersion> versions;
  int taken = 0;
  // One file at least, whatever the slice's time, as for removals.
  while (!d->hotFolderArrivals.isEmpty() &&
         (taken == 0 || (taken < d->arrivalsPerSlice && slice.elapsed() < sliceMs()))) {
    const QString path = d->hotFolderArrivals.takeFirst();
    ++taken;
    // A file that left the folder while it waited is no photo of it.
    const QFileInfo file(path);
    if (!file.exists() || file.absolutePath() != inFolder) continue;
    // Its bytes are read on the worker, after it is taken.
    const app::FileVersion read{app::FileStamp::of(path), std::nullopt};
    // A file named again after its photo was found gone is a new photo: the
    // old one goes first, as it would have had its slice come.
    if (list->containsPath(path) && !removeLeaversOfPath(path)) {
      followHotFolderArrival(path, read);
      continue;
    }
    paths.append(path);
    versions.insert(path, read);
  }
  const bool wasEmpty = list->isEmpty();
  QStringList refused;
  const QList<QUuid> made = importImageFilesTogether(d->model, DataTypeForegroundLayer, paths, &refused);
  if (wasEmpty && !made.isEmpty()) selectItem(made.first());
  for (const QUuid& id : made) {
    if (const auto photo = list->layer(id)) {
      const QString imported = QDir::toNativeSeparators(photo->path());
      keepHotFolderVersion(imported, versions.value(imported));
    }
  }
  for (const QString& file : refused)
    leftOut.append(tr("%1: its name holds a character that a project file cannot store")
                       .arg(app::storableText(QFileInfo(file).fileName())));
  // What one arrival cost, rows and all, sets how many the next slice takes.
  const qint64 spentUs = slice.nsecsElapsed() / 1000;
  if (taken > 0) {
    const qint64 perArrivalUs = std::max<qint64>(1, spentUs / taken);
    const int fits = int(std::clamp<qint64>(sliceMs() * 1000 / perArrivalUs, 1, kMostArrivalsPerSlice));
    d->arrivalsPerSlice = std::max(1, (d->arrivalsPerSlice + fits) / 2);
  }
  if (!d->hotFolderArrivals.isEmpty()) d->hotFolderImport.start();
  reportHotFolderLeftOut(leftOut);
}

// A photo's file named again by the comparison or the watch of written
// files, now written and read (`now`): the photo's file was replaced or
// rewritten, or only its metadata changed, which is no new picture to
// read or export.
void MediaTreeWidget::followHotFolderArrival(const QString& path, const app::FileVersion& now) {
  const auto known = d->hotFolderStamps.constFind(path);
  if (known == d->hotFolderStamps.constEnd()) {
    keepHotFolderVersion(path, now);
    return;
  }
  switch (known.value().compare(now)) {
  case app::FileVersion::Sameness::Same: keepHotFolderVersion(path, now); break;
  // Only its status-change time moved: its bytes tell, or, when what it
  // held was never read, are taken for what it held (FileVersion::compare).
  case app::FileVersion::Sameness::Unknown: d->hotFolder->read({path}); break;
  case app::FileVersion::Sameness::Other:
    keepHotFolderVersion(path, now);
    rereadHotFolderPhoto(path);
    break;
  }
}

// A photo's file read whole as the list asked (`now`): its digest learned,
// or the change of its status-change time told to be one of its metadata
// or of its bytes. A photo whose file had not been read yet (a project just
// opened) learns its digest from this read whatever its status-change time
// did meanwhile: a backup's snapshot taken while the project's photos are
// still being read is no new picture.
void MediaTreeWidget::followHotFolderRead(const QString& path, const app::FileVersion& now) {
  const auto layers = d->layers();
  const auto known = d->hotFolderStamps.constFind(path);
  if (!layers || known == d->hotFolderStamps.constEnd()) return;
  if (!layers->foregroundLayerList()->containsPath(path)) return;
  // Not read whole: a file that changed meanwhile is heard changing; one
  // that cannot be read (its permissions taken away) is asked about again
  // when it changes.
  if (!now.digest) return;
  if (known.value().compare(now) == app::FileVersion::Sameness::Same) {
    keepHotFolderVersion(path, now);
  } else if (known.value().digest && known.value().stamp.sameWriting(now.stamp)) {
    // The same length and times, other bytes: rewritten in place by a
    // writer that put its times back, and so done with it.
    keepHotFolderVersion(path, now);
    rereadHotFolderPhoto(path);
  } else {
    // Written since it was asked about: followed as any other change, once
    // its writer is done.
    queueHotFolderFiles({path});
  }
}

// Keeps `version` as the photo's file as read, and has the worker learn
// its digest when the version came without one. A version of the same stamp
// keeps the digest already learned.
void MediaTreeWidget::keepHotFolderVersion(const QString& path, const app::FileVersion& version) {
  app::FileVersion& kept = d->hotFolderStamps[path];
  if (!version.digest && kept.stamp == version.stamp && kept.digest) return;
  kept = version;
  if (!version.digest && version.stamp.exists()) d->hotFolder->read({path});
}

// Removes the photos whose files left the hot folder, oldest first, for one
// slice of time; the rest go on later turns of the event loop. Each photo
// leaves the document and both lists in the same slice, and the current
// photo is settled once, first. The rows on screen go last, and those above
// them leave without moving them: otherwise the rows taking their places
// would be built and laid out slice after slice, and the list would roll by.
void MediaTreeWidget::removeHotFolderLeavers() { removeHotFolderLeaversFor(removalSliceMs()); }

void MediaTreeWidget::removeHotFolderLeaversFor(qint64 ms) {
  if (d->removingLeavers) return;
  d->removingLeavers = true;
  QElapsedTimer slice;
  slice.start();
  settleCurrentBeforeRemoval();
  TreeWidgetItem* anchor = nullptr;
  int anchorRow = -1;
  int rowHeight = 0;
  if (isVisible()) {
    const auto layers = d->layers();
    const QUuid current = layers ? layers->currentForegroundId() : QUuid();
    const QRect area = viewport()->rect();
    QSet<QUuid> onScreen;
    for (QTreeWidgetItem* item = itemAt(area.topLeft()); item; item = itemBelow(item)) {
      const QRect rect = visualItemRect(item);
      if (rect.top() > area.bottom()) break;
      if (!anchor) {
        anchor = static_cast<TreeWidgetItem*>(item);
        anchorRow = indexOfTopLevelItem(item);
        rowHeight = rect.height();
      }
      // A current photo with none to make way for goes first all the same.
      const QUuid id = static_cast<TreeWidgetItem*>(item)->id();
      if (id != current) onScreen.insert(id);
    }
    d->hotFolderLeaving.moveToBack(onScreen);
  }
  const QUuid anchorId = anchor ? anchor->id() : QUuid();
  // One photo at least, whatever the slice's time: the window may be slow
  // enough that none would ever go.
  bool first = true;
  while (!d->hotFolderLeaving.isEmpty() && (first || slice.elapsed() < ms)) {
    first = false;
    const QUuid id = d->hotFolderLeaving.takeFirst();
    // Gone already with every photo (the hot folder switched off, another
    // project opened).
    if (layerOf(id)) removeImageLayer(d->model, id, DataTypeForegroundLayer);
  }
  d->removingLeavers = false;
  // The rows that went above the screen take the view with them, by whole
  // rows; a search hides rows that take no room, and is left as it is.
  if (TreeWidgetItem* still = anchorId.isNull() ? nullptr : d->items.value(anchorId);
      still && d->searchText.isEmpty()) {
    const int above = anchorRow - indexOfTopLevelItem(still);
    QScrollBar* bar = verticalScrollBar();
    if (above > 0) bar->setValue(std::max(0, bar->value() - above * rowHeight));
  }
  if (!d->hotFolderLeaving.isEmpty()) {
    // The column is fitted once the last photo has gone: measuring it takes
    // the rows that took the place of those removed, every slice.
    d->columnFit.stop();
    d->hotFolderRemoval.start();
  }
}

// The current photo, when its file left the folder, makes way before the
// slice: for the nearest photo that stays (below, else above), chosen once
// for the slice rather than on each removal, so that the canvas does not
// take up photos about to go; with none, it goes first in the slice and the
// canvas is left without a photo at once.
void MediaTreeWidget::settleCurrentBeforeRemoval() {
  const auto layers = d->layers();
  if (!layers || !isImportList()) return;
  const QUuid current = layers->currentForegroundId();
  if (current.isNull() || !d->hotFolderLeaving.contains(current)) return;
  QUuid next = nextValidId(current);
  if (next.isNull()) next = previousValidId(current);
  if (!next.isNull()) {
    makeCurrent(next);
    if (layers->currentForegroundId() == next) return;
  }
  d->hotFolderLeaving.moveToFront(current);
}

// Removes at once the photos of `path` that are waiting to be removed;
// false when the path has a photo that stays.
bool MediaTreeWidget::removeLeaversOfPath(const QString& path) {
  const auto layers = d->layers();
  if (!layers || d->hotFolderLeaving.isEmpty()) return false;
  const QList<QUuid> ids = layers->foregroundLayerList()->idsWithPath(path);
  for (const QUuid& id : ids) {
    if (!d->hotFolderLeaving.contains(id)) return false;
  }
  for (const QUuid& id : ids) {
    d->hotFolderLeaving.remove(id);
    removeImageLayer(d->model, id, DataTypeForegroundLayer);
  }
  return !ids.isEmpty();
}

// Lets go of every file of the hot folder not yet imported: those the
// worker waits on or holds, and those it found ready.
void MediaTreeWidget::forgetHotFolderFiles() {
  ++d->hotFolderListingRound;
  d->hotFolderListing = false;
  d->hotFolder->clear();
  d->hotFolderArrivals.clear();
  d->hotFolderStamps.clear();
}

// Another file under a photo's name: its row, its thumbnail and, when it is
// the current photo, the canvas read it again, as after an edit outside;
// the photo is no longer exported.
void MediaTreeWidget::rereadHotFolderPhoto(const QString& path) {
  const auto layers = d->layers();
  if (!layers || !d->model) return;
  const auto list = layers->foregroundLayerList();
  for (const QUuid& id : list->idsWithPath(path)) {
    const app::ForegroundImageLayerPtr layer = list->layer(id);
    if (!layer) continue;
    layer->setChangedOnDisk(true);
    layer->clearImageChecked();
    // The picture written out was the one before: the new one is still to
    // export, and the automatic export takes it up with its thumbnail.
    if (layer->isExported()) {
      layer->setExported(false);
      d->model->notify(Notification(DataTypeForegroundLayer, layer->id(), DataFieldExported, QVariant(false),
                                    NotificationModel::kFinal));
    }
    d->model->notify(Notification(DataTypeForegroundLayer, layer->id(), DataFieldImageEditedOutside, QVariant(),
                                  NotificationModel::kFinal));
  }
}

void MediaTreeWidget::setHotFolderSuspended(bool suspend) {
  const auto layers = d->layers();
  if (!layers || !layers->foregroundLayerList()->isUsingHotFolder()) return;
  if (suspend) {
    dropHotFolderWatch();
    return;
  }
  const QString folder = layers->foregroundLayerList()->hotFolderDirectory();
  SlotCheckHotFolderDirectory(folder);
  watchHotFolder(folder);
}

// Hands new files of the hot folder to the worker that waits until their
// writer has finished; it calls hotFolderFileReady for each.
void MediaTreeWidget::queueHotFolderFiles(const QStringList& files) { d->hotFolder->push(files); }

}  // namespace mtr::ui::common

#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>

#include "app/files/fileversion.h"

namespace mtr::app {
class ForegroundImageLayerList;
}

namespace mtr::ui::common {

class MattoraModel;

// How the hot folder is followed, as the Import page tells it.
enum class HotFolderState {
  // Watched: the system tells of every change.
  Watched,
  // No watch to be had (the per-user limit used up by other programs): the
  // folder is listed every second instead.
  Listed,
  // The folder is there but cannot be listed just now; its photos stay, and
  // it is listed again every second until it reads.
  Unreadable,
  // No folder at its path; one made there is watched.
  Gone,
};

// Photos whose files left the hot folder and that wait to be removed,
// oldest first: a folder of thousands of photos deleted is taken out of the
// document a slice at a time.
class HotFolderLeaving {
public:
  bool isEmpty() const { return m_order.isEmpty(); }
  qsizetype size() const { return m_order.size(); }
  bool contains(const QUuid& id) const { return m_ids.contains(id); }
  const QSet<QUuid>& ids() const { return m_ids; }
  // At the back, those not waiting already.
  void append(const QList<QUuid>& ids);
  QUuid takeFirst();
  // To the front, for the next slice to take first.
  void moveToFront(const QUuid& id);
  // To the back, in their order, for the slices to take last.
  void moveToBack(const QSet<QUuid>& ids);
  void remove(const QUuid& id);
  void clear();

private:
  QList<QUuid> m_order;
  QSet<QUuid> m_ids;
};

// How the foreground photos differ from the hot folder's listing: while the
// hot folder is on, the photos mirror the folder.
struct HotFolderChanges {
  // Photos whose files are no longer in the folder, in the list's order.
  QList<QUuid> gone;
  // Files of the folder that no photo has yet, in the listing's order.
  QStringList added;
  // Files of photos still in the folder that are no longer the files read
  // (another size or modification time, or another file renamed over the
  // name), in the list's order: they are to be read again once written.
  QStringList changed;
  // Files of photos still in the folder whose contents only a read can
  // tell, in the list's order: those whose status-change time alone moved
  // (a hard link made, permissions changed, times set again; or a rewrite
  // at the same length with its times put back), and those of photos not
  // read yet, whose digest is still to be learned.
  QStringList toRead;

  // The files of the hot folder's photos as they were read, by path.
  using Stamps = QHash<QString, app::FileVersion>;

  // The folder's listing as listSupportedImageFiles makes it: whether the
  // folder could be read, its files, and the pictures it leaves out with
  // their reasons.
  struct Listing {
    bool read = false;
    QStringList files;
    QStringList leftOut;
  };
  // Lists the folder. Any thread: it touches nothing but the disk.
  static Listing list(const QString& folder);

  // `files` as listSupportedImageFiles gives them: absolute, with native
  // separators. Paths are compared exactly. With `stamps`, the files of the
  // photos still in the folder are compared with them too: a photo without
  // a stamp gets its file's as it is now, with no digest, and the stamps of
  // photos gone are dropped. Photos in `leaving` are gone already: they are
  // not named again, and a file listed under one's path is a new one.
  static HotFolderChanges compare(const app::ForegroundImageLayerList& photos, const QStringList& files,
                                  Stamps* stamps = nullptr, const HotFolderLeaving* leaving = nullptr);

  // What the foreground list does whenever the folder changes: lists it,
  // removes the photos whose files left it (each removal announced as
  // removeImageLayer does) and returns the files to hand to the hot-folder
  // worker, new ones and, with `stamps`, changed ones; those to read whole
  // are set in `toRead`. An empty or missing folder removes every photo. The
  // pictures the listing could not take are appended to `leftOut` with
  // their reasons. A folder that is there but cannot be read (its
  // permissions flipped for a moment, a network share's hiccup) is no empty
  // folder: nothing is removed or returned, and `unreadable`, when given, is
  // set; else it is cleared. With `leaving`, the photos gone are appended to
  // it instead, for the caller to remove a slice at a time, and those
  // already in it count as gone (compare).
  static QStringList apply(const std::shared_ptr<MattoraModel>& model, const QString& folder,
                           QStringList* leftOut = nullptr, Stamps* stamps = nullptr, bool* unreadable = nullptr,
                           QStringList* toRead = nullptr, HotFolderLeaving* leaving = nullptr);
  // The same with the folder listed already (list), on another thread as
  // the case may be.
  static QStringList apply(const std::shared_ptr<MattoraModel>& model, const Listing& listing,
                           QStringList* leftOut = nullptr, Stamps* stamps = nullptr, bool* unreadable = nullptr,
                           QStringList* toRead = nullptr, HotFolderLeaving* leaving = nullptr);
};

}  // namespace mtr::ui::common

#pragma once

// The files the hot folder's worker waits on, each on its own schedule; kept
// apart from the worker's thread so that the schedule runs on any clock.

#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <list>
#include <optional>

#include "app/files/filestamp.h"

namespace mtr::ui::common {

// How the hot folder's worker waits on files; tests shorten it.
struct HotFolderTiming {
  // How long a file must stay untouched (size, modification and status-change
  // times) before it counts as written, and how often a file that is still
  // being written is looked at.
  std::chrono::milliseconds settle{1000};
  std::chrono::milliseconds retry{250};
  // How long a file that reads but is not complete (a JPEG without its end
  // marker, a PNG without its end chunk) may stay so, unchanged, before it is
  // handed over all the same: some writers end files their own way.
  std::chrono::milliseconds incompleteLimit{60000};
  // A file held back (it does not read, or is not complete) is looked at
  // again after the retry interval, then after twice as long each time it has
  // not changed, up to this; a change of the folder brings the next look
  // forward. Thousands of empty files in the folder then cost next to
  // nothing, and a writer that resumes is still noticed within this.
  std::chrono::milliseconds longestLook{4000};
};

// Every file waits on its own writes: one that keeps changing (a large copy
// over a slow link, a tether's live view rewritten twice a second) is looked
// at again and again while the files beside it settle, read and pass it.
// A file is handed over once it has stayed untouched for the settle time,
// or at once when its writer is known to be done with it, reads as a
// picture and is complete; one that does not read, or is not
// complete, is held and looked at again, and goes back to settling when it
// changes. Single-threaded; the clock is the caller's.
class HotFolderWaits {
public:
  using Clock = std::chrono::steady_clock;

  // What the waits know of the disk: the worker's looks at the files, a
  // test's made-up ones.
  class Probe {
  public:
    enum Reading { Ready, Unreadable, Incomplete };
    virtual ~Probe() = default;
    // The file as it is now; an empty stamp when it is gone or no regular
    // file.
    virtual app::FileStamp look(const QString& path) = 0;
    // How long ago, by the wall clock, the file was last touched
    // (modification or status change); a time in the future counts as now.
    virtual std::chrono::milliseconds untouchedFor(const app::FileStamp& stamp) = 0;
    // Whether a file that has settled reads as a picture and is complete.
    virtual Reading read(const QString& path) = 0;
  };

  // What one round of looks found: the files to hand over and those let go
  // because they are gone, each in the order the files were added.
  struct Outcome {
    QStringList ready;
    QStringList gone;
  };

  HotFolderWaits(const HotFolderTiming& timing, Probe& probe);

  // A file to wait on, looked at in the next round. One already waited on
  // is treated as a change of the folder that concerns it alone.
  void add(const QString& path, Clock::time_point now);
  // The folder changed: every held file is looked at in the next round that
  // comes at least the retry interval after its last look.
  void folderChanged(Clock::time_point now);
  // The file's writer is done with it: it was closed after writing, or
  // renamed into the folder whole. It is looked at in the next round and
  // handed over at once when it reads as a complete picture, with no quiet
  // time waited; otherwise it waits as any other file. Told of a file not
  // yet added (the system may tell of the writer before the folder's
  // listing names the file), it counts for the file added soon after.
  void finished(const QString& path, Clock::time_point now);
  // Looks at every file whose look is due by `now`, in the order they were
  // added. `interrupted` is asked before each look and ends the round early.
  Outcome step(Clock::time_point now, const std::function<bool()>& interrupted = {});
  // When the next look is due; none while nothing is waited on.
  std::optional<Clock::time_point> nextLook() const;

  void clear();
  bool contains(const QString& path) const { return m_index.contains(path); }
  int size() const { return int(m_index.size()); }

private:
  struct Entry {
    QString path;
    bool held = false;
    bool incomplete = false;
    bool seen = false;
    bool finished = false;  // its writer is done with it: no quiet time
    app::FileStamp state;  // as last seen
    Clock::time_point quietSince;
    Clock::time_point due;
    Clock::time_point lastLook;
    Clock::time_point heldSince;
    Clock::duration backOff{};
  };
  using Entries = std::list<Entry>;

  // Brings a held file's next look forward, but not closer than the retry
  // interval to its last one.
  void nudge(Entry& entry, Clock::time_point now) const;
  // One look; true when the entry is done with (handed over or gone).
  bool lookAt(Entry& entry, Clock::time_point now, Outcome& outcome);
  void hold(Entry& entry, bool incomplete, Clock::time_point now) const;

  HotFolderTiming m_timing;
  Probe& m_probe;
  Entries m_entries;  // in the order added
  QHash<QString, Entries::iterator> m_index;
  // Files finished before they were added, and when; forgotten after a
  // while, as are those never added (another program's files).
  QHash<QString, Clock::time_point> m_finishedEarly;
  int m_finishedEarlyLimit = 64;
};

}  // namespace mtr::ui::common

#pragma once

// The hot folder's worker, used only by the media list that watches the
// folder; kept apart from the list so that the list's own source stays
// about rows.

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/files/fileversion.h"
#include "ui/media/hotfolderwaits.h"

namespace mtr::ui::common {

// An active object with a thread of its own: it takes lists of new files in
// the hot folder, waits for each until the program writing it has finished,
// checks that it reads as a picture and hands it to `fileReady` on its own
// thread; the list turns that into a queued signal. So the GUI thread never
// waits for a file that is still being copied, and each file waits on its
// own (HotFolderWaits): one that keeps changing holds up no other. Besides,
// it reads whole the files the list asks about (read()) whenever no look is
// due, off the way of the files it hands over.
class HotFolderAO {
public:
  using FileReady = std::function<void(const QString&)>;
  // A file asked about with read(), and its version.
  using FileRead = std::function<void(const QString&, const app::FileVersion&)>;
  using Timing = HotFolderTiming;

  static constexpr std::chrono::milliseconds kSettleTime = HotFolderTiming{}.settle;
  static constexpr std::chrono::milliseconds kRetryInterval = HotFolderTiming{}.retry;
  static constexpr std::chrono::milliseconds kIncompleteLimit = HotFolderTiming{}.incompleteLimit;

  // The waits of workers made from now on with the first constructor; for
  // tests of the lists that own a worker. An empty one returns to the real
  // waits.
  static void setTimingOverride(const std::optional<Timing>& timing);
  // Called on a worker with each file it is about to read whole (read()),
  // before the read; for tests that hold those reads, as a project of
  // thousands of camera files holds them for tens of seconds, while they
  // change the files. An empty one reads at once.
  static void setReadGate(std::function<void(const QString&)> gate);

  // Starts the worker.
  explicit HotFolderAO(FileReady fileReady, FileRead fileRead = {});
  HotFolderAO(FileReady fileReady, Timing timing, FileRead fileRead = {});
  // Stops the worker, also while it waits for a file, and joins it.
  ~HotFolderAO();
  HotFolderAO(const HotFolderAO&) = delete;
  HotFolderAO& operator=(const HotFolderAO&) = delete;

  // GUI thread. Queues the files; one already waited on is not queued
  // twice, but its naming again tells that the folder changed, which brings
  // the next look at the held files forward.
  void push(const QStringList& files);
  // GUI thread. The writers of these files are done with them (closed after
  // writing, or renamed in whole): each is handed over as soon as it reads
  // as a complete picture, without the quiet time (HotFolderWaits::finished).
  // Files not pushed, before or soon after, are never handed over.
  void finished(const QStringList& files);
  // GUI thread. Reads each file whole, with no wait for its writer, and
  // hands its version to `fileRead`: the digest of a photo's file, to tell a
  // change of its metadata from a new picture. These reads come after any
  // look at a waited file that is due, one file at a time, so that a new
  // photo waits for one read at most. A file asked about again before it
  // was read is read once.
  void read(const QStringList& files);
  // GUI thread. Forgets every file queued, waited on, held or to be read, as
  // when the hot folder is switched off or moved: none of them is handed
  // over once this returns, not even one that was being read.
  void clear();
  // Closes the queue: the worker ends after the file in hand, or at once
  // while it waits; queued files are dropped.
  void stop();

private:
  struct HotFolderAOImpl;
  std::unique_ptr<HotFolderAOImpl> d;
};

}  // namespace mtr::ui::common

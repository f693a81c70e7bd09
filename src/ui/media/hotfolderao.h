#pragma once

// The hot folder's worker, used only by the media list that watches the
// folder; kept apart from the list so that the list's own source stays
// about rows.

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace mtr::ui::common {

// An active object with a thread of its own: it takes lists of new files in
// the hot folder, waits for each until the program writing it has finished,
// checks that it reads as a picture and hands it to `fileReady` on its own
// thread; the list turns that into a queued signal. So the GUI thread never
// waits for a file that is still being copied.
class HotFolderAO {
public:
  using FileReady = std::function<void(const QString&)>;

  // How long a file must stay untouched (size, modification and status-change
  // times) before it counts as written, and how often it is looked at.
  static constexpr std::chrono::milliseconds kSettleTime{1000};
  static constexpr std::chrono::milliseconds kRetryInterval{250};
  // How long a file that reads but is not complete (a JPEG without its end
  // marker, a PNG without its end chunk) may stay so, unchanged, before it is
  // handed over all the same: some writers end files their own way.
  static constexpr std::chrono::milliseconds kIncompleteLimit{60000};

  // The worker's waits; tests shorten them.
  struct Timing {
    std::chrono::milliseconds settle = kSettleTime;
    std::chrono::milliseconds retry = kRetryInterval;
    std::chrono::milliseconds incompleteLimit = kIncompleteLimit;
  };

  // Starts the worker.
  explicit HotFolderAO(FileReady fileReady);
  HotFolderAO(FileReady fileReady, Timing timing);
  // Stops the worker, also while it waits for a file, and joins it.
  ~HotFolderAO();
  HotFolderAO(const HotFolderAO&) = delete;
  HotFolderAO& operator=(const HotFolderAO&) = delete;

  // GUI thread. Queues the files; one already waiting is not queued twice.
  void push(const QStringList& files);
  // Closes the queue: the worker ends after the file in hand, or at once
  // while it waits; queued files are dropped.
  void stop();

private:
  struct HotFolderAOImpl;
  std::unique_ptr<HotFolderAOImpl> d;
};

}  // namespace mtr::ui::common

#pragma once

// Changes of a file's metadata that its stamp must see.

#include <QFile>
#include <QString>

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace mtr::app::test {

// Returns once a change made to the file at `path` gets a status-change time
// of its own. The file system takes its times from a clock that moves only
// every few milliseconds: a change within the tick of the file's last one
// (a chmod right after the write) would leave its times as they were.
// False when the clock does not get there within a few seconds (the file's
// time lies ahead of it).
inline bool untilFileTimesMove(const QString& path) {
  struct stat status {};
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) return false;
  const auto nanoseconds = [](const timespec& t) { return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
  const std::int64_t changed = nanoseconds(status.st_ctim);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (nanoseconds(now) > changed) return true;
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace mtr::app::test

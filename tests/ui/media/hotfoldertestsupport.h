#pragma once

// Hot folders that cannot be watched or read, as an unlucky system has them.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "ui/media/hotfolderwrites.h"

namespace mtr::ui::common::test {

// No file can be opened while it lives, as in a process that has used up its
// file descriptors: the limit is set to the lowest free one.
class NoFreeFileDescriptors {
public:
  NoFreeFileDescriptors() {
    if (::getrlimit(RLIMIT_NOFILE, &m_saved) != 0) return;
    const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (lowest < 0) return;
    ::close(lowest);
    rlimit tight = m_saved;
    tight.rlim_cur = rlim_t(lowest);
    m_set = ::setrlimit(RLIMIT_NOFILE, &tight) == 0;
  }
  ~NoFreeFileDescriptors() {
    if (m_set) ::setrlimit(RLIMIT_NOFILE, &m_saved);
  }
  NoFreeFileDescriptors(const NoFreeFileDescriptors&) = delete;
  NoFreeFileDescriptors& operator=(const NoFreeFileDescriptors&) = delete;
  // Whether opening a file fails now.
  bool holds() const {
    if (!m_set) return false;
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    return fd < 0;
  }

private:
  rlimit m_saved{};
  bool m_set = false;
};

// The system refuses every hot-folder watch while it lives, as when the
// per-user limit of watches is used up by other programs.
struct WatchesRefused {
  WatchesRefused() { mtr::ui::common::refuseHotFolderWatches(true); }
  ~WatchesRefused() { mtr::ui::common::refuseHotFolderWatches(false); }
};

}  // namespace mtr::ui::common::test

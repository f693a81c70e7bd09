/*
 * Turns the kernel's metadata for a path or an open descriptor into a FileStamp, without reading
 * the contents. Both entry points go through stampAt, which asks statx first and falls back to
 * stat or fstat; the two stampOf overloads fill the same fields from either answer. A failed call
 * ends in the default stamp, whose size of -1 makes exists() false.
 */
#include "app/files/filestamp.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>

namespace mtr::app {

namespace {

constexpr std::int64_t kNsPerSecond = 1000000000;

// Widened before multiplying, so the product is 64-bit: 2 s and 5 ns give 2000000005.
std::int64_t nanoseconds(const timespec& time) { return std::int64_t(time.tv_sec) * kNsPerSecond + time.tv_nsec; }

std::int64_t nanoseconds(const struct statx_timestamp& time) {
  return std::int64_t(time.tv_sec) * kNsPerSecond + time.tv_nsec;
}

FileStamp stampOf(const struct stat& status) {
  FileStamp stamp;
  // A directory, pipe or device keeps size -1 and so counts as no file.
  if (!S_ISREG(status.st_mode)) return stamp;
  stamp.device = std::uint64_t(status.st_dev);
  stamp.inode = std::uint64_t(status.st_ino);
  stamp.size = std::int64_t(status.st_size);
  stamp.modifiedNs = nanoseconds(status.st_mtim);
  stamp.statusChangedNs = nanoseconds(status.st_ctim);
  return stamp;
}

FileStamp stampOf(const struct statx& status) {
  FileStamp stamp;
  if (!S_ISREG(status.stx_mode)) return stamp;
  // Packed into one number as st_dev is, so stamps from statx and stat agree on the device.
  stamp.device = std::uint64_t(makedev(status.stx_dev_major, status.stx_dev_minor));
  stamp.inode = std::uint64_t(status.stx_ino);
  stamp.size = std::int64_t(status.stx_size);
  stamp.modifiedNs = nanoseconds(status.stx_mtime);
  stamp.statusChangedNs = nanoseconds(status.stx_ctime);
  // A birth of 0 would read as "not known": a file made at the epoch's
  // very start is told by the rest alone.
  if (status.stx_mask & STATX_BTIME) stamp.bornNs = nanoseconds(status.stx_btime);
  return stamp;
}

// statx where the kernel has it (with the birth time where the file system
// records one), stat elsewhere.
FileStamp stampAt(int directory, const char* path, int flags) {
  struct statx status {};
  constexpr unsigned kWanted = STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_BTIME;
  if (::statx(directory, path, flags, kWanted, &status) == 0) {
    // The birth time is left out: lacking it only leaves bornNs at 0, while lacking another field
    // sends the call on to stat.
    constexpr unsigned kNeeded = STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME;
    if ((status.stx_mask & kNeeded) == kNeeded) return stampOf(status);
  } else if (errno != ENOSYS && errno != EINVAL && errno != EPERM) {
    return FileStamp();
  }
  struct stat plain {};
  // With AT_EMPTY_PATH, `directory` is the file's own descriptor and `path` is empty.
  const int result = (flags & AT_EMPTY_PATH) ? ::fstat(directory, &plain) : ::stat(path, &plain);
  return result == 0 ? stampOf(plain) : FileStamp();
}

}  // namespace

FileStamp FileStamp::of(const QString& path) {
  if (path.isEmpty()) return FileStamp();
  return stampAt(AT_FDCWD, QFile::encodeName(path).constData(), 0);
}

FileStamp FileStamp::ofOpenFile(int fd) {
  if (fd < 0) return FileStamp();
  return stampAt(fd, "", AT_EMPTY_PATH);
}

}  // namespace mtr::app

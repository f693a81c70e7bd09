#include "app/files/filestamp.h"

#include <QFile>

#include <sys/stat.h>

namespace mtr::app {

namespace {

constexpr std::int64_t kNsPerSecond = 1000000000;

std::int64_t nanoseconds(const timespec& time) { return std::int64_t(time.tv_sec) * kNsPerSecond + time.tv_nsec; }

FileStamp stampOf(const struct stat& status) {
  FileStamp stamp;
  if (!S_ISREG(status.st_mode)) return stamp;
  stamp.device = std::uint64_t(status.st_dev);
  stamp.inode = std::uint64_t(status.st_ino);
  stamp.size = std::int64_t(status.st_size);
  stamp.modifiedNs = nanoseconds(status.st_mtim);
  stamp.statusChangedNs = nanoseconds(status.st_ctim);
  return stamp;
}

}  // namespace

FileStamp FileStamp::of(const QString& path) {
  struct stat status {};
  if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0) return FileStamp();
  return stampOf(status);
}

FileStamp FileStamp::ofOpenFile(int fd) {
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0) return FileStamp();
  return stampOf(status);
}

}  // namespace mtr::app

#include "app/files/binaryfilereader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace mtr::app {

bool isRegularFile(const QString& path) {
  struct stat status {};
  return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool openRegularFile(QFile& file, const QString& path, QIODevice::OpenMode mode, bool followLink) {
  if (path.isEmpty()) {
    return false;
  }
  if (path.startsWith(QLatin1Char(':'))) {
    file.setFileName(path);
    return file.open(mode);
  }
  // Without O_NONBLOCK the open itself waits for a writer when the path is a
  // named pipe; the type is checked on the descriptor, not the name, so the
  // file cannot be swapped between the check and the open.
  const int fd = ::open(QFile::encodeName(path).constData(),
                        O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (followLink ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    return false;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) {
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return false;
  }
  return true;
}

BinaryFileReader::BinaryFileReader(const QString& path) : path_(path) {
  good_ = openRegularFile(file_, path);
}

BinaryFileReader::~BinaryFileReader() = default;

bool BinaryFileReader::good() const { return good_; }

const QString& BinaryFileReader::path() const { return path_; }

qint64 BinaryFileReader::size() const { return good_ ? file_.size() : 0; }

qint64 BinaryFileReader::peek(char* data, qint64 length) {
  if (!good_ || length <= 0) {
    return 0;
  }
  return std::max<qint64>(file_.peek(data, length), 0);
}

qint64 BinaryFileReader::readAll(char*& buffer, qint64 maxSize) {
  if (!good_) {
    return 0;
  }
  const qint64 size = file_.size();
  if (size <= 0 || size > maxSize) {
    return 0;
  }
  if (static_cast<quint64>(size) > static_cast<quint64>(PTRDIFF_MAX)) {
    throw std::bad_alloc();
  }
  std::unique_ptr<char[]> bytes(new char[static_cast<std::size_t>(size)]);
  if (!readWhole(bytes.get(), size)) {
    return 0;
  }
  delete[] buffer;
  buffer = bytes.release();
  return size;
}

namespace {

// Files of at least this many bytes are read in slices at once, each on a
// thread of its own beside the reader's: a camera photo's tens of megabytes
// come from the page cache several times as fast, and the photo's decode
// waits for the last of them.
constexpr qint64 kSlicedReadBytes = qint64(8) << 20;
constexpr int kReadSlices = 4;

// Bytes [from, to) of the file at their own offsets; false when the file
// ends before `to` or cannot be read.
bool readSlice(int fd, char* into, qint64 from, qint64 to) {
  while (from < to) {
    const ssize_t n = ::pread(fd, into + from, std::size_t(to - from), off_t(from));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    from += n;
  }
  return true;
}

}  // namespace

bool BinaryFileReader::readWhole(char* into, qint64 length) {
  if (!good_ || length <= 0) {
    return false;
  }
  const int fd = file_.handle();
  if (length >= kSlicedReadBytes && fd >= 0 && file_.pos() == 0) {
    const qint64 slice = (length + kReadSlices - 1) / kReadSlices;
    std::array<bool, kReadSlices> read{};
    const auto readOne = [&](int k) {
      read[std::size_t(k)] = readSlice(fd, into, k * slice, std::min(length, (k + 1) * slice));
    };
    std::vector<std::thread> threads;
    threads.reserve(kReadSlices - 1);
    for (int k = 1; k < kReadSlices; ++k) {
      try {
        threads.emplace_back(readOne, k);
      } catch (const std::system_error&) {
        readOne(k);  // no thread to be had: read here
      }
    }
    readOne(0);
    for (std::thread& thread : threads) thread.join();
    good_ = std::all_of(read.begin(), read.end(), [](bool whole) { return whole; }) && file_.seek(length);
    return good_;
  }
  qint64 done = 0;
  while (done < length) {
    const qint64 n = file_.read(into + done, length - done);
    if (n <= 0) {
      break;
    }
    done += n;
  }
  if (done != length) {
    good_ = false;
    return false;
  }
  return true;
}

}  // namespace mtr::app

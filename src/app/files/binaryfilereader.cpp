#include "app/files/binaryfilereader.h"

#include <cstdint>

#include <memory>
#include <new>

namespace mtr::app {

BinaryFileReader::BinaryFileReader(const QString& path) : path_(path), file_(path) {
  // QFile refuses to open a folder, so a folder is simply not good.
  good_ = file_.open(QIODevice::ReadOnly);
}

BinaryFileReader::~BinaryFileReader() = default;

bool BinaryFileReader::good() const { return good_; }

const QString& BinaryFileReader::path() const { return path_; }

qint64 BinaryFileReader::readAll(char*& buffer) {
  if (!good_) {
    return 0;
  }
  const qint64 size = file_.size();
  if (size <= 0) {
    return 0;
  }
  if (static_cast<quint64>(size) > static_cast<quint64>(PTRDIFF_MAX)) {
    throw std::bad_alloc();
  }
  std::unique_ptr<char[]> bytes(new char[static_cast<std::size_t>(size)]);
  qint64 done = 0;
  while (done < size) {
    const qint64 n = file_.read(bytes.get() + done, size - done);
    if (n <= 0) {
      break;
    }
    done += n;
  }
  if (done != size) {
    good_ = false;
    return 0;
  }
  delete[] buffer;
  buffer = bytes.release();
  return size;
}

}  // namespace mtr::app

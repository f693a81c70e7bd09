#include "app/files/binaryfilewriter.h"

#include <algorithm>

namespace mtr::app {

BinaryFileWriter::BinaryFileWriter(const QString& path) : file_(path) {
  good_ = !path.isEmpty() && file_.open(QIODevice::WriteOnly);
}

BinaryFileWriter::~BinaryFileWriter() {
  if (file_.isOpen()) {
    file_.cancelWriting();
  }
}

bool BinaryFileWriter::good() const { return good_; }

bool BinaryFileWriter::write(const void* data, std::size_t length) {
  if (!good_) {
    return false;
  }
  const char* bytes = static_cast<const char*>(data);
  while (length > 0) {
    // QIODevice counts in signed 64 bits; keep each call well inside that.
    const qint64 chunk = static_cast<qint64>(std::min<std::size_t>(length, std::size_t(1) << 30));
    const qint64 n = file_.write(bytes, chunk);
    if (n <= 0) {
      good_ = false;
      file_.cancelWriting();
      return false;
    }
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

bool BinaryFileWriter::commit() {
  if (!good_) {
    if (file_.isOpen()) {
      file_.cancelWriting();
      file_.commit();  // closes and removes the temporary file
    }
    return false;
  }
  good_ = false;
  return file_.commit();
}

}  // namespace mtr::app

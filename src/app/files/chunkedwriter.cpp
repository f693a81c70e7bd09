#include "app/files/chunkedwriter.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <new>

#include "app/files/heapretention.h"

namespace mtr::app::exportcoders {

ChunkedWriter::ChunkedWriter(QIODevice& device, const HeadSplice* splice)
    : device_(device), buffer_(kChunk), splice_(splice) {}

void ChunkedWriter::write(const void* data, std::size_t length) {
  const auto* bytes = static_cast<const char*>(data);
  while (length > 0) {
    const std::size_t n = std::min(length, kChunk - used_);
    std::memcpy(buffer_.data() + used_, bytes, n);
    used_ += n;
    bytes += n;
    length -= n;
    if (used_ == kChunk) flush();
  }
}

bool ChunkedWriter::flush() {
  try {
    return flushChunk();
  } catch (const std::bad_alloc&) {
    good_ = false;
    outOfMemory_ = true;
    used_ = 0;
    return false;
  }
}

bool ChunkedWriter::flushChunk() {
  if (!good_) {
    used_ = 0;
    return false;
  }
  if (splice_ != nullptr) {
    // The first chunk holds a JPEG's segments up to its scan, a PNG's
    // chunks up to its image data (a profile and the tables are far
    // smaller): they are replaced before anything reaches the device.
    const HeadSplice& splice = *splice_;
    splice_ = nullptr;
    const QByteArray prefix = QByteArray::fromRawData(buffer_.data(), qsizetype(used_));
    QByteArray head;
    qsizetype tailStart = 0;
    if (splice(prefix, head, tailStart) && tailStart >= 0 && tailStart <= qsizetype(used_)) {
      good_ = device_.write(head) == head.size();
      const qint64 tail = qint64(used_) - tailStart;
      if (good_ && tail > 0) good_ = device_.write(buffer_.data() + tailStart, tail) == tail;
      used_ = 0;
      return good_;
    }
    // Refused: the file is kept whole in memory for the caller instead,
    // and nothing reaches the device.
    refused_ = true;
  }
  if (refused_) {
    // The whole file follows: tens of megabytes for a camera photo.
    if (refusedBytes_.capacity() == 0) reserveWholeFile(refusedBytes_, qint64(kChunk) * 2);
    refusedBytes_.append(buffer_.data(), qsizetype(used_));
    used_ = 0;
    return good_;
  }
  if (used_ > 0) good_ = device_.write(buffer_.data(), qint64(used_)) == qint64(used_);
  used_ = 0;
  return good_;
}

}  // namespace mtr::app::exportcoders

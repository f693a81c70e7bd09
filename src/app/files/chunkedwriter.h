#pragma once

#include <QByteArray>

#include <cstddef>
#include <vector>

#include "app/files/exportencoder.h"

class QIODevice;

namespace mtr::app::exportcoders {

// Collects an encoder's small writes into large ones: a file is written
// unbuffered, and a library's every few kilobytes would each be a call.
// The first failed write is remembered and the rest are dropped. Nothing
// is thrown from write and flush, which the libraries call back through
// their own frames: memory running out in the device, the splice or the
// refused file's copy is a failed write, remembered as such.
class ChunkedWriter {
public:
  // Throws std::bad_alloc without memory for its buffer.
  explicit ChunkedWriter(QIODevice& device, const HeadSplice* splice = nullptr);

  void write(const void* data, std::size_t length);
  bool flush();

  bool good() const { return good_; }
  bool outOfMemory() const { return outOfMemory_; }
  bool refused() const { return refused_; }
  QByteArray takeRefused() { return std::move(refusedBytes_); }

private:
  static constexpr std::size_t kChunk = std::size_t(1) << 20;
  QIODevice& device_;
  std::vector<char> buffer_;
  bool flushChunk();

  std::size_t used_ = 0;
  bool good_ = true;
  bool outOfMemory_ = false;
  const HeadSplice* splice_ = nullptr;
  bool refused_ = false;
  QByteArray refusedBytes_;
};

}  // namespace mtr::app::exportcoders

#include "app/files/photoprefetch.h"

#include <QFileInfo>

#include <exception>
#include <utility>

#include "app/files/imagefiles.h"

namespace mtr::app {

PhotoPrefetch::~PhotoPrefetch() { release(); }

PhotoPrefetch& PhotoPrefetch::instance() {
  static PhotoPrefetch prefetch;
  return prefetch;
}

void PhotoPrefetch::start(const QString& path, bool colourManaged) {
  release();
  if (path.isEmpty()) return;
  // Taken before the decode starts: a file replaced while it runs no longer
  // matches, whichever version the decode read.
  const FileStamp stamp = FileStamp::of(path);
  if (!stamp.exists()) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_path = QFileInfo(path).absoluteFilePath();
  m_stamp = stamp;
  m_colourManaged = colourManaged;
  m_decode = std::async(std::launch::async, [file = m_path, colourManaged] {
    Decoded decoded;
    try {
      decoded.result = loadPhoto(file, decoded.image, colourManaged);
      decoded.done = true;
    } catch (const std::exception&) {
      // Memory ran out, say: the request decodes the file itself and meets
      // its own error there.
      decoded.image = Magick::Image();
    }
    return decoded;
  });
}

bool PhotoPrefetch::take(const QString& path, bool colourManaged, Magick::Image& image, int& result) {
  std::future<Decoded> decode;
  FileStamp started;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_decode.valid() || path.isEmpty()) return false;
    if (QFileInfo(path).absoluteFilePath() != m_path || colourManaged != m_colourManaged) return false;
    decode = std::move(m_decode);
    m_path.clear();
    started = std::exchange(m_stamp, FileStamp());
  }
  // Out of the lock: the wait for the decode holds up nobody else.
  Decoded decoded = decode.get();
  // Written to or replaced since the decode began: its pixels may not be
  // the file's.
  if (!decoded.done || FileStamp::of(path) != started) return false;
  image = decoded.image;
  result = decoded.result;
  return true;
}

void PhotoPrefetch::release() {
  std::future<Decoded> decode;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    decode = std::move(m_decode);
    m_path.clear();
    m_stamp = FileStamp();
  }
  if (decode.valid()) decode.wait();
}

bool PhotoPrefetch::isHolding() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_decode.valid();
}

}  // namespace mtr::app

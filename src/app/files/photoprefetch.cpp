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

void PhotoPrefetch::start(const QString& path) {
  release();
  const DecodedLayerCache::Key key = DecodedLayerCache::keyFor(path, QByteArray());
  if (key.path.isEmpty()) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_key = key;
  m_decode = std::async(std::launch::async, [file = key.path] {
    Decoded decoded;
    try {
      decoded.result = loadPhoto(file, decoded.image);
      decoded.done = true;
    } catch (const std::exception&) {
      // Memory ran out, say: the request decodes the file itself and meets
      // its own error there.
      decoded.image = Magick::Image();
    }
    return decoded;
  });
}

bool PhotoPrefetch::take(const QString& path, Magick::Image& image, int& result) {
  std::future<Decoded> decode;
  DecodedLayerCache::Key started;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_decode.valid() || path.isEmpty()) return false;
    if (QFileInfo(path).absoluteFilePath() != m_key.path) return false;
    decode = std::move(m_decode);
    started = std::exchange(m_key, DecodedLayerCache::Key());
  }
  // Out of the lock: the wait for the decode holds up nobody else.
  Decoded decoded = decode.get();
  // Written to since the decode began: its pixels may not be the file's.
  if (!decoded.done || !(DecodedLayerCache::keyFor(path, QByteArray()) == started)) return false;
  image = decoded.image;
  result = decoded.result;
  return true;
}

void PhotoPrefetch::release() {
  std::future<Decoded> decode;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    decode = std::move(m_decode);
    m_key = DecodedLayerCache::Key();
  }
  if (decode.valid()) decode.wait();
}

bool PhotoPrefetch::isHolding() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_decode.valid();
}

}  // namespace mtr::app

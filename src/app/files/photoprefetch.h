#pragma once

#include <QString>

#include <Magick++.h>

#include <future>
#include <mutex>

#include "app/files/filestamp.h"

namespace mtr::app {

// One photo decoded ahead of its first use. The program starts on a photo
// by building its window for about half a second; the photo's decode runs
// meanwhile instead of after it, and the first request for that photo takes
// what was decoded rather than decoding the file again.
class PhotoPrefetch {
public:
  PhotoPrefetch() = default;
  ~PhotoPrefetch();
  PhotoPrefetch(const PhotoPrefetch&) = delete;
  PhotoPrefetch& operator=(const PhotoPrefetch&) = delete;

  // The one the program uses.
  static PhotoPrefetch& instance();

  // Starts decoding `path` (as loadPhoto does, `colourManaged` or not) on a
  // thread of its own, dropping any earlier prefetch.
  void start(const QString& path, bool colourManaged);
  // Hands over the prefetched decode of `path`, waiting for it to end, when
  // one was started for the file as it still is: the same file (device and
  // inode, not another renamed over its name) with the same size and
  // modification time to the nanosecond, decoded as `colourManaged` asks;
  // the prefetch is then gone. False, and nothing held is touched, for any
  // other path or way of decoding; a prefetch of a file changed or replaced
  // since it started is dropped.
  bool take(const QString& path, bool colourManaged, Magick::Image& image, int& result);
  // Drops what is held, waiting for a decode under way to end.
  void release();
  bool isHolding() const;

private:
  struct Decoded {
    bool done = false;
    int result = 0;
    Magick::Image image;
  };
  mutable std::mutex m_mutex;
  QString m_path;  // absolute
  bool m_colourManaged = false;
  FileStamp m_stamp;
  std::future<Decoded> m_decode;
};

}  // namespace mtr::app

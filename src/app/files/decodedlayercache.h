#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <Magick++.h>

#include <cstdint>
#include <list>
#include <mutex>

#include "app/files/layersource.h"

namespace mtr::app {

// Bytes of memory the system can still give (MemAvailable), -1 when unknown.
std::int64_t systemAvailableMemory();
// Bytes this process holds resident (statm), -1 when unknown.
std::int64_t processResidentMemory();

// What loading a layer's photo made: the render pipeline's source, and the
// thumbnail, resolution and upright size the layer records.
struct DecodedLayer {
  LayerSource source;
  Magick::Image thumbnail;
  double dpiX = 0;
  double dpiY = 0;
  QSize size;
};

// Decoded layers by file (path, size and modification time) and by how they
// were made (colour conversion, pixel format, preview level), so that
// rebuilding a list of layers whose files did not change costs no decode.
// The sources share their pixels with the render pipeline that loaded them:
// while a layer stays loaded its entry costs nothing more. Bounded by a
// budget of bytes, oldest use dropped first, and by the memory the system
// still has: an entry is not kept, and older ones are dropped, while less
// than `reserve` bytes would stay available. Thread-safe.
class DecodedLayerCache {
public:
  struct Key {
    QString path;
    std::int64_t fileSize = -1;
    std::int64_t modified = 0;
    // The file itself and its status-change time: a file renamed over the
    // name, or rewritten at the same length with its modification time put
    // back, is another file.
    std::uint64_t inode = 0;
    std::int64_t statusChangedNs = 0;
    QByteArray variant;
    bool operator==(const Key& other) const {
      return path == other.path && fileSize == other.fileSize && modified == other.modified &&
             inode == other.inode && statusChangedNs == other.statusChangedNs && variant == other.variant;
    }
  };

  DecodedLayerCache(std::int64_t budget, std::int64_t reserve);

  // The one the program uses: 1 GiB, keeping 512 MiB of the system's memory
  // free.
  static DecodedLayerCache& instance();

  // The key of the file as it is now, with the caller's `variant`; its path
  // is empty when the file does not exist.
  static Key keyFor(const QString& path, const QByteArray& variant);

  // The entry made under exactly this key; false when there is none. Drops
  // the oldest entries first while the system is short of memory.
  bool find(const Key& key, DecodedLayer& out);
  // Keeps `layer` under `key` (replacing an entry of the same path and
  // variant), dropping the oldest entries to stay within the budget and the
  // system's memory; an entry larger than the budget is not kept (and costs
  // the others nothing), nor one the system has no room for even after every
  // other entry went.
  void insert(const Key& key, const DecodedLayer& layer);
  // Drops every entry.
  void release();
  std::int64_t bytes() const;
  int count() const;

  // Bytes of memory the system can still give (MemAvailable), -1 when
  // unknown. Replaceable in tests.
  virtual std::int64_t availableMemory() const;
  virtual ~DecodedLayerCache() = default;

private:
  struct Entry {
    Key key;
    DecodedLayer layer;
    std::int64_t bytes = 0;
  };
  // Drops oldest entries until `incoming` more bytes fit; false when they
  // cannot. Called with the lock held.
  bool makeRoom(std::int64_t incoming);

  const std::int64_t m_budget;
  const std::int64_t m_reserve;
  mutable std::mutex m_mutex;
  std::list<Entry> m_entries;  // most recently used first
  std::int64_t m_bytes = 0;
};

}  // namespace mtr::app

/*
 * Keeps decoded layers in a list ordered by last use, so that an unchanged file need not be
 * decoded again. A caller takes a key from keyFor, tries find, and after a miss decodes and hands
 * the result to insert. Both go through makeRoom, which weighs the running byte total against the
 * budget and the kernel's figure for available memory. One mutex guards the list and the total,
 * which must change together.
 */
#include "app/files/decodedlayercache.h"
#include "app/files/filestamp.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace mtr::app {
namespace {

std::int64_t sourceBytes(const DecodedLayer& layer) {
  std::int64_t total = 0;
  for (const orv::image::OvImage8Ptr& image : layer.source.imagesByLevel) {
    // Widened before multiplying, so that a large picture cannot overflow int: 6000 x 4000 counts
    // as 96,000,000 bytes.
    if (image) total += std::int64_t(image->width()) * image->height() * 4;
  }
  return total + std::int64_t(layer.thumbnail.columns()) * layer.thumbnail.rows() * 8;
}

}  // namespace

DecodedLayerCache::DecodedLayerCache(std::int64_t budget, std::int64_t reserve)
    : m_budget(budget), m_reserve(reserve) {}

DecodedLayerCache& DecodedLayerCache::instance() {
  static DecodedLayerCache cache(std::int64_t(1) << 30, std::int64_t(512) << 20);
  return cache;
}

DecodedLayerCache::Key DecodedLayerCache::keyFor(const QString& path, const QByteArray& variant) {
  Key key;
  const QFileInfo info(path);
  // The path stays empty here, which find and insert both take as no key.
  if (!info.isFile()) return key;
  key.path = info.absoluteFilePath();
  key.fileSize = info.size();
  key.modified = info.lastModified().toMSecsSinceEpoch();
  const FileStamp stamp = FileStamp::of(key.path);
  key.inode = stamp.inode;
  key.statusChangedNs = stamp.statusChangedNs;
  key.variant = variant;
  return key;
}

bool DecodedLayerCache::find(const Key& key, DecodedLayer& out) {
  if (key.path.isEmpty()) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  // Memory the system runs short of goes back first.
  makeRoom(0);
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
    if (it->key == key) {
      // Moves the node to the front without copying the layer; the list's order is what makeRoom
      // drops by.
      m_entries.splice(m_entries.begin(), m_entries, it);
      out = m_entries.front().layer;
      return true;
    }
  }
  return false;
}

bool DecodedLayerCache::makeRoom(std::int64_t incoming) {
  const auto tooFull = [&] {
    if (m_bytes + incoming > m_budget) return true;
    const std::int64_t available = availableMemory();
    // An unknown amount (-1) leaves the budget as the only limit.
    return available >= 0 && available - incoming < m_reserve;
  };
  // Memory is read anew for each entry dropped, as one whose pixels are still shared elsewhere
  // frees little.
  while (!m_entries.empty() && tooFull()) {
    m_bytes -= m_entries.back().bytes;
    m_entries.pop_back();
  }
  return !tooFull();
}

void DecodedLayerCache::insert(const Key& key, const DecodedLayer& layer) {
  if (key.path.isEmpty()) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  // The old entry goes even when the new one is then not kept.
  for (auto it = m_entries.begin(); it != m_entries.end();) {
    if (it->key.path == key.path && it->key.variant == key.variant) {
      m_bytes -= it->bytes;
      it = m_entries.erase(it);
    } else {
      ++it;
    }
  }
  const std::int64_t size = sourceBytes(layer);
  // Size is checked first, since makeRoom would empty the whole list for a layer that can never
  // fit.
  if (size > m_budget || !makeRoom(size)) return;
  m_entries.push_front(Entry{key, layer, size});
  m_bytes += size;
}

void DecodedLayerCache::release() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_entries.clear();
  m_bytes = 0;
}

std::int64_t DecodedLayerCache::bytes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_bytes;
}

int DecodedLayerCache::count() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return int(m_entries.size());
}

std::int64_t DecodedLayerCache::availableMemory() const { return systemAvailableMemory(); }

std::int64_t processResidentMemory() {
  QFile file(QStringLiteral("/proc/self/statm"));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return -1;
  bool ok = false;
  // The second field counts pages: 1200 pages of 4096 bytes give 4,915,200. A missing field fails
  // the conversion and gives -1.
  const qint64 pages = file.readLine().split(' ').value(1).toLongLong(&ok);
  const long pageSize = sysconf(_SC_PAGESIZE);
  return ok && pageSize > 0 ? pages * pageSize : -1;
}

std::int64_t systemAvailableMemory() {
  QFile file(QStringLiteral("/proc/meminfo"));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return -1;
  while (!file.atEnd()) {
    const QByteArray line = file.readLine();
    if (line.startsWith("MemAvailable:")) {
      bool ok = false;
      // Skips the 13 characters of the label; the number is in KiB, so 8000000 becomes
      // 8,192,000,000 bytes.
      const qint64 kib = line.mid(13).trimmed().split(' ').value(0).toLongLong(&ok);
      return ok ? kib * 1024 : -1;
    }
  }
  return -1;
}

}  // namespace mtr::app

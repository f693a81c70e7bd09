#include "app/files/recentphotosources.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <iterator>
#include <vector>

#include "app/files/decodedlayercache.h"
#include "app/files/heapretention.h"
#include "imaging/core/ovimage8.h"

namespace mtr::app {

namespace {

// An entry that goes takes the mattes parked beside its source with it.
void letGo(const KeptPhotoSource& kept) {
  if (kept.source.mattes) kept.source.mattes->setKept(false);
}

// The photo decodes look entries up on a thread of their own while the
// window's render pipeline copies and drops the same sources: what goes in
// and what comes out carries a profile of its own (ownedCopy).
KeptPhotoSource ownedCopy(const KeptPhotoSource& kept) {
  KeptPhotoSource copy;
  copy.source = app::ownedCopy(kept.source);
  copy.detectedBackdrop = kept.detectedBackdrop;
  copy.detectedKeyColor = kept.detectedKeyColor;
  return copy;
}

}  // namespace

RecentPhotoSources::RecentPhotoSources(int capacity, std::int64_t reserve, std::int64_t budget)
    : m_capacity(capacity), m_reserve(reserve), m_budget(budget) {}

RecentPhotoSources::~RecentPhotoSources() { release(); }

void RecentPhotoSources::setScreenAllowance(std::int64_t bytes) {
  m_screenAllowance.store(std::max<std::int64_t>(0, bytes), std::memory_order_relaxed);
}

RecentPhotoSources& RecentPhotoSources::instance() {
  static RecentPhotoSources sources(2, std::int64_t(512) << 20, std::int64_t(768) << 20);
  return sources;
}

RecentPhotoSources::Stamp RecentPhotoSources::stampOf(const QString& path) {
  Stamp stamp;
  if (path.isEmpty()) return stamp;
  const QString absolute = QFileInfo(path).absoluteFilePath();
  stamp.file = FileStamp::of(absolute);
  if (stamp.file.exists()) stamp.path = absolute;
  return stamp;
}

bool RecentPhotoSources::giveBackMemory() {
  const auto isShort = [&] {
    const std::int64_t available = availableMemory();
    return available >= 0 && available < m_reserve;
  };
  if (!isShort()) return true;
  // Pixels let go wait in the pool that lends them out again; while memory is
  // short they must reach the system, or every entry dropped frees nothing
  // this check can see and the next one goes too.
  orv::image::releaseKeptPixelMemory();
  while (!m_entries.empty() && isShort()) {
    letGo(m_entries.back().kept);
    m_entries.pop_back();
    orv::image::releaseKeptPixelMemory();
  }
  return !isShort();
}

bool RecentPhotoSources::find(const Stamp& stamp, const QByteArray& variant, KeptPhotoSource& out) {
  if (stamp.isNull() || variant.isEmpty()) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  giveBackMemory();
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
    if (it->stamp == stamp && it->variant == variant) {
      m_entries.splice(m_entries.begin(), m_entries, it);
      out = ownedCopy(m_entries.front().kept);
      return true;
    }
  }
  return false;
}

void RecentPhotoSources::keep(const Stamp& stamp, const QByteArray& variant, const KeptPhotoSource& kept) {
  if (stamp.isNull() || variant.isEmpty() || kept.isEmpty() || m_capacity <= 0) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_entries.remove_if([&](const Entry& entry) {
    if (entry.stamp.path != stamp.path) return false;
    letGo(entry.kept);
    return true;
  });
  while (int(m_entries.size()) >= m_capacity) {
    letGo(m_entries.back().kept);
    m_entries.pop_back();
  }
  if (!giveBackMemory()) return;
  m_entries.push_front(Entry{stamp, variant, ownedCopy(kept)});
  if (kept.source.mattes) kept.source.mattes->setKept(true);
}

void RecentPhotoSources::makeRoomForOne() {
  std::list<Entry> dropped;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    while (!m_entries.empty() && int(m_entries.size()) >= m_capacity) {
      dropped.splice(dropped.begin(), m_entries, std::prev(m_entries.end()));
    }
  }
  for (const Entry& entry : dropped) letGo(entry.kept);
  // The pixels are freed out of the lock, before the process is measured.
  dropped.clear();
  if (m_budget <= 0) return;
  // The next photo is taken to be as large as the one shown now. Its decode
  // takes the pixel memory kept for reuse first and adds only what that
  // lacks.
  std::int64_t next = 0;
  // The key of the photo just left is parked whole a moment ago and packed
  // to its alpha behind the window once the canvas has drawn the photo this
  // decode is for (a camera photo's is a hundred megabytes, its packing
  // tens of milliseconds): it counts here as packed. Counted whole, it
  // dropped the very photo a switch back looks for; packed here, before
  // the decode, it kept the new photo off the screen for as long.
  std::int64_t packable = 0;
  const std::int64_t budget = m_budget + m_screenAllowance.load(std::memory_order_relaxed);
  const auto resident = [&] {
    const std::int64_t bytes = residentMemory();
    return bytes < 0 ? bytes : std::max<std::int64_t>(0, bytes - packable);
  };
  const auto fits = [&] {
    const std::int64_t held = resident();
    return held < 0 || held + std::max<std::int64_t>(0, next - pooledMemory()) <= budget;
  };
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_entries.empty()) return;
    for (const auto& image : m_entries.front().kept.source.imagesByLevel) {
      if (image) next += std::int64_t(image->byteSize());
    }
    for (const Entry& entry : m_entries) {
      if (entry.kept.source.mattes) packable += entry.kept.source.mattes->packableBytes();
    }
    if (fits()) return;
  }
  // The heap may still hold the last decode's scratch, given back once the
  // window's renders go idle: it goes back here first, off the window's
  // thread and out of the lock.
  trimFreeHeap();
  // Nor does the pixel pool need more than the decode takes from it: what
  // it keeps beyond that (the buffers of the renders and keys before)
  // stays resident only to spare later buffers their first touch. Left
  // there, it dropped the photo after every run of switches faster than
  // the pool goes idle, and the switch back then decoded and keyed it
  // again.
  const std::int64_t spare = pooledMemory() - next;
  const std::int64_t held = resident();
  if (spare > 0 && held > budget) releasePooledMemory(std::min(spare, held - budget));
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_entries.empty() || fits()) return;
    dropped.splice(dropped.begin(), m_entries, m_entries.begin(), m_entries.end());
  }
  for (const Entry& entry : dropped) letGo(entry.kept);
}

void RecentPhotoSources::release() {
  std::list<Entry> dropped;
  std::list<Picture> pictures;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    dropped.swap(m_entries);
    pictures.swap(m_pictures);
  }
  for (const Entry& entry : dropped) letGo(entry.kept);
  // The pixels are freed out of the lock.
}

int RecentPhotoSources::count() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return int(m_entries.size());
}

void RecentPhotoSources::keepPicture(const Stamp& stamp, const QByteArray& key, const QImage& picture) {
  if (stamp.isNull() || key.isEmpty() || picture.isNull() || m_capacity <= 0) return;
  std::list<Picture> dropped;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_pictures.begin(); it != m_pictures.end();) {
      const auto next = std::next(it);
      if (it->stamp.path == stamp.path) dropped.splice(dropped.end(), m_pictures, it);
      it = next;
    }
    while (int(m_pictures.size()) >= m_capacity) dropped.splice(dropped.end(), m_pictures, std::prev(m_pictures.end()));
    m_pictures.push_front(Picture{stamp, key, picture});
  }
  // The pictures are freed out of the lock.
}

bool RecentPhotoSources::findPicture(const Stamp& stamp, const QByteArray& key, QImage& out) const {
  if (stamp.isNull() || key.isEmpty()) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const Picture& kept : m_pictures) {
    if (kept.stamp == stamp && kept.key == key) {
      out = kept.picture;
      return true;
    }
  }
  return false;
}

void RecentPhotoSources::releasePictures() {
  std::list<Picture> dropped;
  std::lock_guard<std::mutex> lock(m_mutex);
  dropped.swap(m_pictures);
}

int RecentPhotoSources::pictureCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return int(m_pictures.size());
}

std::int64_t RecentPhotoSources::availableMemory() const { return systemAvailableMemory(); }

std::int64_t RecentPhotoSources::residentMemory() const { return processResidentMemory(); }

std::int64_t RecentPhotoSources::pooledMemory() const { return orv::image::keptPixelMemoryBytes(); }

void RecentPhotoSources::releasePooledMemory(std::int64_t bytes) { orv::image::releaseKeptPixelMemoryBytes(bytes); }

}  // namespace mtr::app

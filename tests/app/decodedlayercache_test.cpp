#include "app/files/decodedlayercache.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "filetimestestsupport.h"

#include "imaging/core/ovimage8.h"

namespace mtr::app {
namespace {

// A cache whose view of the system's free memory the test sets.
class TestedLayerCache : public DecodedLayerCache {
public:
  using DecodedLayerCache::DecodedLayerCache;
  std::int64_t available = -1;
  std::int64_t availableMemory() const override { return available; }
};

// A decoded layer of `side` x `side` pixels (4 bytes each) filled with `value`.
DecodedLayer layerOf(int side, unsigned char value) {
  DecodedLayer layer;
  auto image = std::make_shared<orv::image::OvImage8>(side, side, 0, false);
  std::fill(image->data(), image->data() + std::size_t(side) * side * 4, value);
  layer.source.imagesByLevel.insert(0, image);
  layer.size = QSize(side, side);
  return layer;
}

DecodedLayerCache::Key keyOf(const char* path, std::int64_t modified = 1) {
  DecodedLayerCache::Key key;
  key.path = QString::fromLatin1(path);
  key.fileSize = 10;
  key.modified = modified;
  key.variant = "1:3";
  return key;
}

unsigned char firstByte(const DecodedLayer& layer) { return layer.source.imagesByLevel.value(0)->data()[0]; }

// 100 x 100 pixels are 40000 bytes: a budget of 100000 holds two.
TEST(DecodedLayerCacheTest, KeepsTheMostRecentlyUsedWithinItsBudget) {
  TestedLayerCache cache(100000, 0);
  cache.insert(keyOf("/a.jpg"), layerOf(100, 1));
  cache.insert(keyOf("/b.jpg"), layerOf(100, 2));
  DecodedLayer found;
  ASSERT_TRUE(cache.find(keyOf("/a.jpg"), found));  // a is now the most recent
  EXPECT_EQ(firstByte(found), 1);
  cache.insert(keyOf("/c.jpg"), layerOf(100, 3));
  EXPECT_EQ(cache.count(), 2);
  EXPECT_EQ(cache.bytes(), 80000);
  EXPECT_FALSE(cache.find(keyOf("/b.jpg"), found));
  EXPECT_TRUE(cache.find(keyOf("/a.jpg"), found));
  EXPECT_TRUE(cache.find(keyOf("/c.jpg"), found));
  // Larger than the whole budget: not kept, and nothing else is dropped for it.
  cache.insert(keyOf("/d.jpg"), layerOf(200, 4));
  EXPECT_FALSE(cache.find(keyOf("/d.jpg"), found));
  EXPECT_EQ(cache.count(), 2);
  cache.release();
  EXPECT_EQ(cache.count(), 0);
  EXPECT_EQ(cache.bytes(), 0);
}

// A file rewritten (another time or size) or a layer made another way is not
// served from the old entry, and its new entry replaces the old one.
TEST(DecodedLayerCacheTest, OnlyTheExactFileAndVariantMatch) {
  TestedLayerCache cache(1000000, 0);
  cache.insert(keyOf("/a.jpg", 1), layerOf(10, 1));
  DecodedLayer found;
  EXPECT_FALSE(cache.find(keyOf("/a.jpg", 2), found));
  DecodedLayerCache::Key bigger = keyOf("/a.jpg", 1);
  bigger.fileSize = 11;
  EXPECT_FALSE(cache.find(bigger, found));
  DecodedLayerCache::Key managed = keyOf("/a.jpg", 1);
  managed.variant = "1:3 managed";
  EXPECT_FALSE(cache.find(managed, found));
  cache.insert(keyOf("/a.jpg", 2), layerOf(10, 2));
  EXPECT_EQ(cache.count(), 1);
  ASSERT_TRUE(cache.find(keyOf("/a.jpg", 2), found));
  EXPECT_EQ(firstByte(found), 2);
  // No file, no entry.
  cache.insert(DecodedLayerCache::Key(), layerOf(10, 3));
  EXPECT_FALSE(cache.find(DecodedLayerCache::Key(), found));
}

TEST(DecodedLayerCacheTest, GivesMemoryBackWhenTheSystemRunsShort) {
  TestedLayerCache cache(1000000, 50000);
  cache.available = 1000000;
  cache.insert(keyOf("/a.jpg"), layerOf(100, 1));
  cache.insert(keyOf("/b.jpg"), layerOf(100, 2));
  EXPECT_EQ(cache.count(), 2);
  // Memory short on a lookup: the entries go, and the lookup finds nothing.
  cache.available = 40000;
  DecodedLayer found;
  EXPECT_FALSE(cache.find(keyOf("/b.jpg"), found));
  EXPECT_EQ(cache.count(), 0);
  EXPECT_EQ(cache.bytes(), 0);
  // Nor is a new entry kept while the system cannot spare it.
  cache.insert(keyOf("/c.jpg"), layerOf(100, 3));
  EXPECT_EQ(cache.count(), 0);
  cache.available = 1000000;
  cache.insert(keyOf("/c.jpg"), layerOf(100, 3));
  EXPECT_TRUE(cache.find(keyOf("/c.jpg"), found));
}

TEST(DecodedLayerCacheTest, KeyFollowsTheFileOnDisk) {
  QTemporaryDir dir;
  const QString path = dir.filePath("photo.jpg");
  EXPECT_TRUE(DecodedLayerCache::keyFor(path, "v").path.isEmpty());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("12345");
  file.close();
  const DecodedLayerCache::Key first = DecodedLayerCache::keyFor(path, "v");
  EXPECT_EQ(first.fileSize, 5);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(first.modified + 5000), QFileDevice::FileModificationTime));
  file.close();
  const DecodedLayerCache::Key touched = DecodedLayerCache::keyFor(path, "v");
  EXPECT_FALSE(touched == first);
  EXPECT_EQ(touched.modified, first.modified + 5000);
  // Rewritten at the same length, its modification time put back: another
  // picture all the same.
  ASSERT_TRUE(test::untilFileTimesMove(path));
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  file.write("54321");
  file.flush();
  ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(touched.modified), QFileDevice::FileModificationTime));
  file.close();
  const DecodedLayerCache::Key rewritten = DecodedLayerCache::keyFor(path, "v");
  EXPECT_EQ(rewritten.fileSize, touched.fileSize);
  EXPECT_EQ(rewritten.modified, touched.modified);
  EXPECT_FALSE(rewritten == touched);
  EXPECT_TRUE(DecodedLayerCache::keyFor(dir.path(), "v").path.isEmpty());
}

}  // namespace
}  // namespace mtr::app

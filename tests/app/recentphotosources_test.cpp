#include "app/files/recentphotosources.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/core/ovimage8.h"

namespace mtr::app {
namespace {

// Sources whose view of the system's free memory the test sets.
class TestedSources : public RecentPhotoSources {
public:
  using RecentPhotoSources::RecentPhotoSources;
  std::int64_t available = -1;
  std::int64_t availableMemory() const override { return available; }
};

KeptPhotoSource keptOf(unsigned char value) {
  KeptPhotoSource kept;
  auto image = std::make_shared<orv::image::OvImage8>(4, 4, 0, false);
  std::fill(image->data(), image->data() + 4 * 4 * 4, value);
  kept.source.imagesByLevel.insert(0, image);
  kept.detectedBackdrop = 2;
  kept.detectedKeyColor = {10, 20, value};
  return kept;
}

RecentPhotoSources::Stamp stampOf(const char* path) {
  RecentPhotoSources::Stamp stamp;
  stamp.path = QString::fromLatin1(path);
  stamp.file.device = 1;
  stamp.file.inode = 2;
  stamp.file.size = 3;
  stamp.file.modifiedNs = 4'000'000'005;
  stamp.file.statusChangedNs = 6'000'000'007;
  return stamp;
}

unsigned char valueOf(const KeptPhotoSource& kept) { return kept.source.imagesByLevel.value(0)->data()[0]; }

TEST(RecentPhotoSourcesTest, OnlyTheVeryFileAndVariantItWasBuiltFromFindIt) {
  TestedSources sources(2, 0);
  const KeptPhotoSource made = keptOf(7);
  sources.keep(stampOf("/a.jpg"), "1:3", made);
  KeptPhotoSource found;
  ASSERT_TRUE(sources.find(stampOf("/a.jpg"), "1:3", found));
  // The very pixels the build made, and what it detected in them.
  EXPECT_EQ(found.source.imagesByLevel.value(0), made.source.imagesByLevel.value(0));
  EXPECT_EQ(found.detectedBackdrop, 2);
  EXPECT_EQ(found.detectedKeyColor.blue, 7);

  using Stamp = RecentPhotoSources::Stamp;
  const struct {
    const char* what;
    std::function<void(Stamp&)> change;
  } others[] = {
      {"another path", [](Stamp& s) { s.path = "/b.jpg"; }},
      {"another device", [](Stamp& s) { ++s.file.device; }},
      {"another file put in its place", [](Stamp& s) { ++s.file.inode; }},
      {"another size", [](Stamp& s) { ++s.file.size; }},
      {"written a second later", [](Stamp& s) { s.file.modifiedNs += 1'000'000'000; }},
      {"written a nanosecond later", [](Stamp& s) { ++s.file.modifiedNs; }},
      {"written again, its size and time put back", [](Stamp& s) { ++s.file.statusChangedNs; }},
  };
  for (const auto& other : others) {
    Stamp stamp = stampOf("/a.jpg");
    other.change(stamp);
    EXPECT_FALSE(sources.find(stamp, "1:3", found)) << other.what;
  }
  EXPECT_FALSE(sources.find(stampOf("/a.jpg"), "1:2", found)) << "made for another preview level";
  EXPECT_FALSE(sources.find(stampOf("/a.jpg"), QByteArray(), found)) << "no variant: no reuse";

  // Nothing is kept that could not be found or used.
  sources.release();
  sources.keep(RecentPhotoSources::Stamp(), "1:3", made);
  sources.keep(stampOf("/a.jpg"), QByteArray(), made);
  sources.keep(stampOf("/a.jpg"), "1:3", KeptPhotoSource());
  EXPECT_EQ(sources.count(), 0);
}

TEST(RecentPhotoSourcesTest, KeepsTheLastTwoPhotosWhileMemoryAllows) {
  TestedSources sources(2, 1000);
  KeptPhotoSource found;
  sources.keep(stampOf("/a.jpg"), "v", keptOf(1));
  sources.keep(stampOf("/b.jpg"), "v", keptOf(2));
  ASSERT_TRUE(sources.find(stampOf("/a.jpg"), "v", found));  // a is the most recent again
  sources.keep(stampOf("/c.jpg"), "v", keptOf(3));
  EXPECT_EQ(sources.count(), 2);
  EXPECT_FALSE(sources.find(stampOf("/b.jpg"), "v", found));
  ASSERT_TRUE(sources.find(stampOf("/a.jpg"), "v", found));
  EXPECT_EQ(valueOf(found), 1);

  // The same file built again (another level, say) replaces its entry.
  sources.keep(stampOf("/a.jpg"), "w", keptOf(4));
  EXPECT_EQ(sources.count(), 2);
  EXPECT_FALSE(sources.find(stampOf("/a.jpg"), "v", found));
  ASSERT_TRUE(sources.find(stampOf("/c.jpg"), "v", found));

  // Short of memory: what is held goes back and nothing more is kept.
  sources.available = 999;
  EXPECT_FALSE(sources.find(stampOf("/c.jpg"), "v", found));
  EXPECT_EQ(sources.count(), 0);
  sources.keep(stampOf("/d.jpg"), "v", keptOf(5));
  EXPECT_EQ(sources.count(), 0);

  sources.available = 1000;
  sources.keep(stampOf("/d.jpg"), "v", keptOf(5));
  EXPECT_EQ(sources.count(), 1);
  sources.release();
  EXPECT_EQ(sources.count(), 0);
}

// Before a photo that was not found is decoded, the entries its keep would
// drop go, pixels and all; the photo shown now stays for a switch back.
TEST(RecentPhotoSourcesTest, RoomForAPhotoAboutToBeDecodedTakesOnlyTheOldest) {
  struct Case {
    int capacity;
    int kept;
    int left;
  } const cases[] = {{2, 2, 1}, {2, 1, 1}, {3, 3, 2}, {1, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << ", kept " << c.kept);
    TestedSources sources(c.capacity, 1000);
    const char* paths[] = {"/a.jpg", "/b.jpg", "/c.jpg"};
    std::vector<std::weak_ptr<orv::image::OvImage8>> pixels;
    for (int i = 0; i < c.kept; ++i) {
      const KeptPhotoSource kept = keptOf(static_cast<unsigned char>(i + 1));
      pixels.push_back(kept.source.imagesByLevel.value(0));
      sources.keep(stampOf(paths[i]), "v", kept);
    }
    sources.makeRoomForOne();
    EXPECT_EQ(sources.count(), c.left);
    // The newest `left` entries stay; the older ones and their pixels are gone.
    for (int i = 0; i < c.kept; ++i) {
      const bool stays = i >= c.kept - c.left;
      EXPECT_EQ(pixels[i].expired(), !stays) << paths[i];
      KeptPhotoSource found;
      EXPECT_EQ(sources.find(stampOf(paths[i]), "v", found), stays) << paths[i];
    }
  }
}

// The process as large as the pixels still alive, plus `base`.
class BudgetedSources : public RecentPhotoSources {
public:
  using RecentPhotoSources::RecentPhotoSources;
  std::int64_t base = 0;
  std::vector<std::weak_ptr<orv::image::OvImage8>> pixels;
  std::int64_t residentMemory() const override {
    std::int64_t held = base;
    for (const auto& p : pixels) held += p.expired() ? 0 : 64;
    return held;
  }
  std::int64_t pooledMemory() const override { return 0; }
};

// With 24-megapixel photos over a background as large, the photo shown
// before stood beside the next decode and took the window past its goal.
TEST(RecentPhotoSourcesTest, NoPhotoIsKeptBesideTheNextDecodeWhenTheProcessWouldPassItsBudget) {
  struct Case {
    std::int64_t base;
    int left;
  } const cases[] = {{1000 - 128, 1}, {1000 - 127, 0}, {0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "others " << c.base);
    BudgetedSources sources(2, 0, 1000);
    sources.base = c.base;
    const char* paths[] = {"/a.jpg", "/b.jpg"};
    for (int i = 0; i < 2; ++i) {
      const KeptPhotoSource kept = keptOf(static_cast<unsigned char>(i + 1));
      sources.pixels.push_back(kept.source.imagesByLevel.value(0));
      sources.keep(stampOf(paths[i]), "v", kept);
    }
    // The oldest goes first and is no longer counted: the newest, 64 bytes,
    // stays when it and a photo as large fit.
    sources.makeRoomForOne();
    EXPECT_EQ(sources.count(), c.left);
    EXPECT_TRUE(sources.pixels[0].expired());
    EXPECT_EQ(sources.pixels[1].expired(), c.left == 0);
  }
}

// The key of the photo just left is parked whole and packed to its alpha
// behind the window once the canvas has drawn the next photo: counted
// whole before that photo's decode, it dropped the very photo a switch back
// looks for, which was then decoded and keyed again or not depending on how
// far the canvas had got. It counts as packed and is left whole for the
// canvas to pack (packed there, it held the decode back); a photo that does
// not fit even then still goes.
TEST(RecentPhotoSourcesTest, TheKeyParkedBesideThePhotoJustLeftCountsPackedAgainstTheBudget) {
  struct Case {
    std::int64_t base;
    int left;
  } const cases[] = {{1000 - 128, 1}, {1000 - 127, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "others " << c.base);
    BudgetedSources sources(2, 0, 1000);
    sources.base = c.base;
    KeptPhotoSource kept;
    auto source = std::make_shared<orv::image::OvImage8>(4, 4, orv::image::kFormatBGRA, false);
    std::fill(source->data(), source->data() + 4 * 4 * 4, 90);
    kept.source.imagesByLevel.insert(0, source);
    sources.pixels.push_back(source);
    sources.keep(stampOf("/a.jpg"), "v", kept);
    // Keyed: the photo's colours, an alpha of its own.
    auto keyed = std::make_shared<orv::image::OvImage8>(4, 4, orv::image::kFormatBGRA, false);
    std::copy(source->data(), source->data() + 4 * 4 * 4, keyed->data());
    for (int i = 0; i < 16; ++i) keyed->data()[4 * i + 3] = static_cast<unsigned char>(i < 6 ? 0 : 255);
    const std::vector<unsigned char> keyedBytes(keyed->data(), keyed->data() + 4 * 4 * 4);
    sources.pixels.push_back(keyed);
    kept.source.mattes->park(0, KeptMattes::Matte{source, "chain", keyed, nullptr, {}});
    keyed.reset();

    sources.makeRoomForOne();
    EXPECT_EQ(sources.count(), c.left);
    if (c.left == 0) continue;
    EXPECT_EQ(kept.source.mattes->packedCount(), 0);
    EXPECT_FALSE(sources.pixels[1].expired());
    // The switch back finds the photo with its key.
    KeptPhotoSource found;
    ASSERT_TRUE(sources.find(stampOf("/a.jpg"), "v", found));
    KeptMattes::Matte back;
    ASSERT_TRUE(found.source.mattes->take(0, source, back));
    ASSERT_TRUE(back.keyed);
    EXPECT_EQ(std::vector<unsigned char>(back.keyed->data(), back.keyed->data() + 4 * 4 * 4), keyedBytes);
  }
}

// The pixel pool as a number: resident with the process, given back on request.
class PoolBudgetedSources : public BudgetedSources {
public:
  using BudgetedSources::BudgetedSources;
  std::int64_t pool = 0;
  std::int64_t residentMemory() const override { return BudgetedSources::residentMemory() + pool; }
  std::int64_t pooledMemory() const override { return pool; }
  void releasePooledMemory(std::int64_t bytes) override { pool -= std::min(bytes, pool); }
};

// After a run of quick switches the pool keeps the buffers of the renders
// and keys before, far more than the next decode takes from it: counted as
// the process's own, it dropped the photo a switch back looks for. What it
// keeps beyond the decode goes back first, no more than the budget needs;
// a photo that does not fit even then still goes.
TEST(RecentPhotoSourcesTest, ThePoolsSpareMappingsGoBackBeforeThePhotoJustLeft) {
  struct Case {
    std::int64_t base;
    std::int64_t pool;
    int left;
    std::int64_t poolAfter;
  } const cases[] = {
      {700, 300, 1, 236},  // 64 of the 236 the decode will not take: fits
      {880, 100, 0, 64},   // all 36 it will not take are not enough
      {800, 50, 1, 50},    // within the budget: the pool is left alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "others " << c.base << ", pool " << c.pool);
    PoolBudgetedSources sources(2, 0, 1000);
    sources.base = c.base;
    sources.pool = c.pool;
    const KeptPhotoSource kept = keptOf(1);
    sources.pixels.push_back(kept.source.imagesByLevel.value(0));
    sources.keep(stampOf("/a.jpg"), "v", kept);
    sources.makeRoomForOne();
    EXPECT_EQ(sources.count(), c.left);
    EXPECT_EQ(sources.pool, c.poolAfter);
  }
}

QImage pictureOf(QRgb colour) {
  QImage picture(8, 4, QImage::Format_ARGB32);
  picture.fill(colour);
  return picture;
}

// The canvas's picture of a photo shown before is found only for the file
// and what it was drawn from, one per photo, the last two; the budget that
// drops the photos' sources before a decode leaves the pictures, which are
// what shows such a photo at once when the canvas goes back to it.
TEST(RecentPhotoSourcesTest, APictureOfAPhotoShownBeforeOutlivesItsSourceForItsFileAndKeyAlone) {
  BudgetedSources sources(2, 0, 1000);
  sources.base = 1000;  // every source goes before the next decode
  {
    const KeptPhotoSource kept = keptOf(1);
    sources.pixels.push_back(kept.source.imagesByLevel.value(0));
    sources.keep(stampOf("/a.jpg"), "v", kept);
  }
  sources.keepPicture(stampOf("/a.jpg"), "drawn", pictureOf(qRgb(1, 2, 3)));
  sources.makeRoomForOne();
  ASSERT_EQ(sources.count(), 0);
  EXPECT_TRUE(sources.pixels[0].expired());

  QImage found;
  ASSERT_TRUE(sources.findPicture(stampOf("/a.jpg"), "drawn", found));
  EXPECT_EQ(found, pictureOf(qRgb(1, 2, 3)));
  EXPECT_FALSE(sources.findPicture(stampOf("/a.jpg"), "drawn otherwise", found));
  RecentPhotoSources::Stamp rewritten = stampOf("/a.jpg");
  rewritten.file.statusChangedNs += 1;
  EXPECT_FALSE(sources.findPicture(rewritten, "drawn", found));
  EXPECT_FALSE(sources.findPicture(RecentPhotoSources::Stamp(), "drawn", found));

  // A later picture of the same file replaces it; a third photo's takes the
  // place of the oldest.
  sources.keepPicture(stampOf("/a.jpg"), "drawn again", pictureOf(qRgb(4, 5, 6)));
  EXPECT_FALSE(sources.findPicture(stampOf("/a.jpg"), "drawn", found));
  sources.keepPicture(stampOf("/b.jpg"), "drawn", pictureOf(qRgb(7, 8, 9)));
  EXPECT_EQ(sources.pictureCount(), 2);
  sources.keepPicture(stampOf("/c.jpg"), "drawn", pictureOf(qRgb(10, 11, 12)));
  EXPECT_EQ(sources.pictureCount(), 2);
  EXPECT_FALSE(sources.findPicture(stampOf("/a.jpg"), "drawn again", found));
  ASSERT_TRUE(sources.findPicture(stampOf("/b.jpg"), "drawn", found));
  EXPECT_EQ(found, pictureOf(qRgb(7, 8, 9)));

  // Nothing is kept without a file, a key or a picture.
  sources.keepPicture(RecentPhotoSources::Stamp(), "drawn", pictureOf(qRgb(1, 1, 1)));
  sources.keepPicture(stampOf("/d.jpg"), QByteArray(), pictureOf(qRgb(1, 1, 1)));
  sources.keepPicture(stampOf("/d.jpg"), "drawn", QImage());
  EXPECT_TRUE(sources.findPicture(stampOf("/b.jpg"), "drawn", found));

  sources.release();
  EXPECT_EQ(sources.pictureCount(), 0);
  EXPECT_FALSE(sources.findPicture(stampOf("/c.jpg"), "drawn", found));
}

// Pixel memory waiting in the pool for reuse is not free to the system.
class PooledSources : public RecentPhotoSources {
public:
  using RecentPhotoSources::RecentPhotoSources;
  std::int64_t free = 0;
  std::int64_t availableMemory() const override { return free - orv::image::keptPixelMemoryBytes(); }
};

// Short of memory, what the pixel pool keeps goes back before any photo: a
// dropped photo's pixels would only land in that pool, so entries would go
// one after another while the system saw nothing freed.
TEST(RecentPhotoSourcesTest, PixelMemoryKeptForReuseGoesBackBeforeAnyPhoto) {
  orv::image::releaseKeptPixelMemory();
  constexpr std::int64_t kReserve = std::int64_t(64) << 20;
  PooledSources sources(2, kReserve);
  sources.free = kReserve;
  sources.keep(stampOf("/a.jpg"), "v", keptOf(1));
  sources.keep(stampOf("/b.jpg"), "v", keptOf(2));
  { orv::image::OvImage8 picture(2048, 1024, 0, false); }
  ASSERT_GT(orv::image::keptPixelMemoryBytes(), 0);
  KeptPhotoSource found;
  EXPECT_TRUE(sources.find(stampOf("/a.jpg"), "v", found));
  EXPECT_EQ(sources.count(), 2);
  EXPECT_EQ(orv::image::keptPixelMemoryBytes(), 0);
}

// The keys parked beside a kept source go with its entry, whichever way it
// goes; a source that is not kept parks nothing.
TEST(RecentPhotoSourcesTest, ParkedMattesLiveOnlyAsLongAsTheirEntry) {
  TestedSources sources(2, 1000);
  sources.available = 1000;
  const auto park = [](const KeptPhotoSource& kept) {
    const orv::image::OvImage8Ptr source = kept.source.imagesByLevel.value(0);
    kept.source.mattes->park(
        0, KeptMattes::Matte{source, "chain", std::make_shared<orv::image::OvImage8>(4, 4, 0, true), nullptr, {}});
    return kept.source.mattes->count();
  };
  const KeptPhotoSource loose = keptOf(9);
  EXPECT_EQ(park(loose), 0);

  const KeptPhotoSource a = keptOf(1), b = keptOf(2), c = keptOf(3), d = keptOf(4);
  sources.keep(stampOf("/a.jpg"), "v", a);
  sources.keep(stampOf("/b.jpg"), "v", b);
  EXPECT_EQ(park(a), 1);
  EXPECT_EQ(park(b), 1);
  // Pushed out by a third photo.
  sources.keep(stampOf("/c.jpg"), "v", c);
  EXPECT_EQ(a.source.mattes->count(), 0);
  EXPECT_EQ(park(a), 0);
  // Replaced by another build of the same file.
  sources.keep(stampOf("/b.jpg"), "w", d);
  EXPECT_EQ(b.source.mattes->count(), 0);
  // Given back for memory, and dropped with the rest.
  EXPECT_EQ(park(c), 1);
  EXPECT_EQ(park(d), 1);
  sources.available = 999;
  KeptPhotoSource found;
  EXPECT_FALSE(sources.find(stampOf("/c.jpg"), "v", found));
  EXPECT_EQ(c.source.mattes->count(), 0);
  EXPECT_EQ(d.source.mattes->count(), 0);
  sources.available = 1000;
  sources.keep(stampOf("/a.jpg"), "v", a);
  EXPECT_EQ(park(a), 1);
  sources.release();
  EXPECT_EQ(a.source.mattes->count(), 0);
}

// A parked key is handed back once, and only against the very source image
// it was keyed from.
TEST(RecentPhotoSourcesTest, AParkedMatteIsTakenOnceAndOnlyForItsSource) {
  KeptMattes mattes;
  mattes.setKept(true);
  const auto source = std::make_shared<orv::image::OvImage8>(4, 4, 0, true);
  const auto equal = std::make_shared<orv::image::OvImage8>(4, 4, 0, true);
  const auto keyed = std::make_shared<orv::image::OvImage8>(4, 4, 0, true);
  mattes.park(3, KeptMattes::Matte{source, "chain", keyed, nullptr, {}});
  KeptMattes::Matte out;
  // Equal pixels are not the same source; another level is not this one.
  EXPECT_FALSE(mattes.take(3, equal, out));
  EXPECT_FALSE(mattes.take(0, source, out));
  ASSERT_TRUE(mattes.take(3, source, out));
  EXPECT_EQ(out.keyed, keyed);
  EXPECT_EQ(out.chain, "chain");
  EXPECT_FALSE(mattes.take(3, source, out));
}

// A key that only set alpha is parked as that alpha alone: the keyed
// picture goes, and the one handed back (by take, or made ready by unpack)
// is the very same, byte for byte, whatever the alpha holds (long runs,
// soft edges, noise) and however the rows fall into bands. A key that
// changed a colour is kept whole.
TEST(RecentPhotoSourcesTest, AKeyOfAlphaAloneIsParkedAsItsAlphaAndComesBackTheSame) {
  using orv::image::OvImage8;
  const auto picture = [](int w, int h, const std::function<unsigned char(int, int)>& alpha) {
    auto source = std::make_shared<OvImage8>(w, h, orv::image::kFormatBGRA, false);
    auto keyed = std::make_shared<OvImage8>(w, h, orv::image::kFormatBGRA, false);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        unsigned char* s = source->data() + 4 * (std::size_t(y) * w + x);
        unsigned char* k = keyed->data() + 4 * (std::size_t(y) * w + x);
        s[0] = k[0] = static_cast<unsigned char>(x * 7 + y);
        s[1] = k[1] = static_cast<unsigned char>(x ^ y);
        s[2] = k[2] = static_cast<unsigned char>(y * 3);
        s[3] = 255;
        k[3] = alpha(x, y);
      }
    }
    return std::make_pair(source, keyed);
  };
  const struct {
    const char* what;
    int width;
    int height;
    std::function<unsigned char(int, int)> alpha;
  } cases[] = {
      {"a subject on a cleared backdrop", 301, 203,
       [](int x, int y) -> unsigned char { return x > 100 && x < 200 && y > 50 ? 255 : 0; }},
      {"soft edges", 97, 131, [](int x, int) { return static_cast<unsigned char>(std::min(255, std::max(0, (x - 40) * 9))); }},
      {"noise", 64, 67, [](int x, int y) { return static_cast<unsigned char>((x * 2654435761u + y * 40503u) >> 13); }},
      {"one value throughout", 1000, 70, [](int, int) -> unsigned char { return 255; }},
      {"runs of two", 50, 3, [](int x, int) { return static_cast<unsigned char>(x / 2 % 2 ? 255 : 0); }},
      {"one pixel", 1, 1, [](int, int) -> unsigned char { return 7; }},
  };
  for (const auto& c : cases) {
    KeptMattes mattes;
    mattes.setKept(true);
    auto [source, keyed] = picture(c.width, c.height, c.alpha);
    const std::vector<unsigned char> bytes(keyed->data(), keyed->data() + keyed->byteSize());
    const auto drawn = std::make_shared<OvImage8>(2, 2, orv::image::kFormatBGRA, true);
    const std::weak_ptr<OvImage8> parked = keyed;
    mattes.park(0, KeptMattes::Matte{source, "chain", std::move(keyed), drawn, "drawn by"});
    mattes.pack();
    EXPECT_EQ(mattes.packedCount(), 1) << c.what;
    EXPECT_TRUE(parked.expired()) << c.what << ": the keyed picture is still held";
    if (c.width > 2) {
      mattes.unpack();
      EXPECT_EQ(mattes.packedCount(), 0) << c.what;
      mattes.pack();
    }
    KeptMattes::Matte out;
    ASSERT_TRUE(mattes.take(0, source, out)) << c.what;
    ASSERT_TRUE(out.keyed) << c.what;
    EXPECT_EQ(std::vector<unsigned char>(out.keyed->data(), out.keyed->data() + out.keyed->byteSize()), bytes)
        << c.what;
    EXPECT_EQ(out.chain, "chain");
    EXPECT_EQ(out.drawn, drawn);
    EXPECT_EQ(out.drawnBy, "drawn by");
    EXPECT_EQ(mattes.count(), 0);
  }

  // One colour changed by the key, in a row's body or in its last pixels
  // (a row is a band here): nothing to pack, the picture stays.
  const struct {
    int width;
    int x;
    int y;
    int channel;
  } changed[] = {{40, 23, 17, 1}, {39, 38, 5, 2}, {39, 0, 0, 0}, {39, 37, 29, 0}};
  for (const auto& c : changed) {
    SCOPED_TRACE(testing::Message() << c.width << " wide, " << c.x << "," << c.y << " channel " << c.channel);
    KeptMattes mattes;
    mattes.setKept(true);
    auto [source, keyed] = picture(c.width, 30, [](int x, int) { return static_cast<unsigned char>(x); });
    keyed->data()[4 * (c.y * c.width + c.x) + c.channel] ^= 1;
    const orv::image::OvImage8Ptr same = keyed;
    mattes.park(2, KeptMattes::Matte{source, "chain", keyed, nullptr, {}});
    mattes.pack();
    EXPECT_EQ(mattes.packedCount(), 0);
    KeptMattes::Matte out;
    ASSERT_TRUE(mattes.take(2, source, out));
    EXPECT_EQ(out.keyed, same);
  }
}

TEST(RecentPhotoSourcesTest, StampFollowsTheFileOnDisk) {
  QTemporaryDir dir;
  const QString path = dir.filePath("photo.jpg");
  EXPECT_TRUE(RecentPhotoSources::stampOf(path).isNull());
  EXPECT_TRUE(RecentPhotoSources::stampOf(dir.path()).isNull());
  const auto write = [](const QString& file, const QByteArray& bytes) {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
  };
  const auto setModified = [&](const QString& file, long nanoseconds) {
    const struct timespec times[2] = {{1700000000, 0}, {1700000000, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
  };
  write(path, "12345");
  setModified(path, 100);
  const RecentPhotoSources::Stamp first = RecentPhotoSources::stampOf(path);
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first.file.size, 5);
  EXPECT_EQ(first.file.modifiedNs, 1700000000LL * 1000000000 + 100);
  EXPECT_EQ(RecentPhotoSources::stampOf(path), first);

  // Rewritten in place to the same size within the same second.
  write(path, "54321");
  setModified(path, 200);
  EXPECT_NE(RecentPhotoSources::stampOf(path), first);

  // Another file renamed over it, with the very size and time of the first.
  const QString other = dir.filePath("other.jpg");
  write(other, "12345");
  setModified(other, 100);
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_TRUE(QFile::rename(other, path));
  const RecentPhotoSources::Stamp replaced = RecentPhotoSources::stampOf(path);
  EXPECT_EQ(replaced.file.size, first.file.size);
  EXPECT_EQ(replaced.file.modifiedNs, first.file.modifiedNs);
  EXPECT_NE(replaced, first);
}

}  // namespace
}  // namespace mtr::app

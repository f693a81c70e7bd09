#include "app/files/layersource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/color/iccprofile.h"
#include "app/files/imagefiles.h"
#include "app/project/imagelayer.h"
#include "imagefiletestsupport.h"
#include "imaging/core/thread.h"
#include "imaging/keyers/autochromakeycolorselector.h"

namespace mtr::app {
namespace {

using orv::image::OvImage8;
using test::Bgra;

std::vector<unsigned char> sourceBytesOf(const OvImage8& image) {
  return std::vector<unsigned char>(image.data(), image.data() + image.byteSize());
}

// A sourcePhoto with a gradient and some transparency, so that a swapped channel or
// a lost alpha shows.
Magick::Image sourcePhoto(int w, int h) {
  return test::makeImage(w, h, [](int x, int y) {
    return Bgra{static_cast<unsigned char>(x * 4), static_cast<unsigned char>(y * 6),
                static_cast<unsigned char>(200 - x), static_cast<unsigned char>(x < 3 ? 90 : 255)};
  });
}

TEST(LayerSourceTest, FullImageAndLevelCopy) {
  const Magick::Image picture = sourcePhoto(60, 40);
  const auto layer = std::make_shared<ImageLayer>(kBackgroundLayer, "Background", "/photos/b.png");
  const LayerSource source = buildLayerSource(layer, picture, orv::image::kFormatBGRA, 1, true);

  ASSERT_EQ(source.imagesByLevel.size(), 2);
  const OvImage8& full = *source.imagesByLevel.value(0);
  ASSERT_EQ(full.width(), 60);
  ASSERT_EQ(full.height(), 40);
  EXPECT_EQ(sourceBytesOf(full), test::bgraOf(picture));

  const OvImage8& half = *source.imagesByLevel.value(1);
  EXPECT_EQ(half.width(), 30);
  EXPECT_EQ(half.height(), 20);
  Magick::Image scaled(picture);
  scaled.scale(Magick::Geometry(30, 20));
  EXPECT_EQ(sourceBytesOf(half), test::bgraOf(scaled));

  // Level 2 scales by 0.33, not a third: 60 x 0.33 = 19.8 -> 19.
  const LayerSource third = buildLayerSource(layer, picture, orv::image::kFormatBGRA, 2, true);
  EXPECT_EQ(third.imagesByLevel.value(2)->width(), 19);
  // Every level's copy is what Magick++'s own scale makes of the photo, also
  // where the sizes are odd and its geometry keeps the aspect.
  for (const auto& [w, h] : {std::pair{61, 43}, std::pair{7, 97}, std::pair{250, 3}}) {
    const Magick::Image odd = sourcePhoto(w, h);
    for (int level : {1, 2, 3}) {
      const LayerSource built = buildLayerSource(layer, odd, orv::image::kFormatBGRA, level, true);
      const OvImage8& copy = *built.imagesByLevel.value(level);
      Magick::Image expected(odd);
      expected.scale(Magick::Geometry(unsigned(copy.width()), unsigned(copy.height())));
      EXPECT_EQ(sourceBytesOf(copy), test::bgraOf(expected)) << w << " x " << h << " at level " << level;
    }
  }

  // At level 0 the full image takes the copy's place; without a copy only
  // the full image is made.
  const LayerSource atFull = buildLayerSource(layer, picture, orv::image::kFormatBGRA, 0, true);
  ASSERT_EQ(atFull.imagesByLevel.size(), 1);
  EXPECT_EQ(sourceBytesOf(*atFull.imagesByLevel.value(0)), sourceBytesOf(full));
  EXPECT_EQ(buildLayerSource(layer, picture, orv::image::kFormatBGRA, 3, false).imagesByLevel.keys(), QList<int>{0});

  // A sourcePhoto a pixel wide still gets a level copy.
  const LayerSource thin = buildLayerSource(layer, sourcePhoto(1, 9), orv::image::kFormatBGRA, 3, true);
  EXPECT_EQ(thin.imagesByLevel.value(3)->width(), 1);
}

TEST(LayerSourceTest, ProfileIsTheEmbeddedOneElseSrgb) {
  const auto layer = std::make_shared<ImageLayer>(kPlainImageLayer, "Plain", "/photos/p.png");
  Magick::Image picture = sourcePhoto(4, 4);
  const Magick::Blob srgb = sRgbProfileBlob();
  ASSERT_GT(srgb.length(), 0u);
  const LayerSource plain = buildLayerSource(layer, picture, orv::image::kFormatBGRA, 0, false);
  ASSERT_EQ(plain.iccProfile.length(), srgb.length());
  EXPECT_EQ(std::memcmp(plain.iccProfile.data(), srgb.data(), srgb.length()), 0);

  // Any embedded bytes travel as they are; checking them is the colour
  // manager's business.
  const std::string bytes = "embedded profile bytes";
  picture.profile("ICM", Magick::Blob(bytes.data(), bytes.size()));
  const LayerSource embedded = buildLayerSource(layer, picture, orv::image::kFormatBGRA, 0, false);
  EXPECT_EQ(std::string(static_cast<const char*>(embedded.iccProfile.data()), embedded.iccProfile.length()), bytes);
}

TEST(LayerSourceTest, ForegroundGetsBackdropAndKeyColourAtEveryWorkerCount) {
  const struct {
    Bgra colour;
    int backdrop;
  } screens[] = {{{40, 200, 30, 255}, 1}, {{210, 60, 20, 255}, 2}};
  for (const auto& screen : screens) {
    // The backdrop with a grey subject in the middle.
    const Magick::Image picture = test::makeImage(48, 32, [&](int x, int y) {
      return x > 16 && x < 32 && y > 8 && y < 24 ? Bgra{128, 128, 128, 255} : screen.colour;
    });
    RgbTriple first{};
    // The last run cannot start a single worker thread: every slice then
    // runs on the calling thread and the answer stays the same.
    for (int workers : {1, 2, 3, 8, -8}) {
      orv::image::setWorkerCountOverride(workers < 0 ? -workers : workers);
      orv::image::failThreadStartsAfter(workers < 0 ? 0 : -1);
      const auto layer = std::make_shared<ImageLayer>(kForegroundLayer, "Photo", "/photos/f.jpg");
      layer->setDetectedBackdrop(0);
      buildLayerSource(layer, picture, orv::image::kFormatBGRA, 1, true);
      EXPECT_EQ(layer->detectedBackdrop(), screen.backdrop) << workers;
      const RgbTriple key = layer->detectedKeyColor();
      if (workers == 1) {
        first = key;
        // The key colour is the backdrop's own hue.
        EXPECT_GT(screen.backdrop == 1 ? key.green : key.blue, key.red);
      } else {
        EXPECT_EQ(std::make_tuple(key.red, key.green, key.blue), std::make_tuple(first.red, first.green, first.blue))
            << workers;
      }
    }
    orv::image::failThreadStartsAfter(-1);
    orv::image::setWorkerCountOverride(0);
  }
}

TEST(LayerSourceTest, OtherLayersKeepTheirDetectionFields) {
  const auto layer = std::make_shared<ImageLayer>(kBackgroundLayer, "Background", "/photos/b.png");
  layer->setDetectedBackdrop(2);
  layer->setDetectedKeyColor(1, 2, 3);
  buildLayerSource(layer, test::solid(8, 8, {0, 255, 0, 255}), orv::image::kFormatBGRA, 1, true);
  EXPECT_EQ(layer->detectedBackdrop(), 2);
  EXPECT_EQ(layer->detectedKeyColor().red, 1);
  EXPECT_EQ(layer->detectedKeyColor().blue, 3);
}

TEST(LayerSourceTest, InvalidPhotoThrows) {
  const auto layer = std::make_shared<ImageLayer>(kForegroundLayer, "Photo", "/photos/f.jpg");
  initializeMagick();
  Magick::Image empty;
  empty.isValid(false);
  try {
    buildLayerSource(layer, empty, orv::image::kFormatBGRA, 1, true);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Cannot load image");
  }
}

// The full-resolution image is exactly what GraphicsMagick's own export
// gives, whatever 16-bit values a colour conversion left: with matte, without,
// and without matte but with opacity in the pixels.
TEST(LayerSourceTest, FullImageIsGraphicsMagicksExport) {
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    constexpr int kWidth = 67;
    constexpr int kHeight = 45;
    Magick::Image photo(Magick::Geometry(kWidth, kHeight), Magick::Color(0, 0, 0, 0));
    photo.modifyImage();
    photo.matte(true);
    Magick::PixelPacket* pixels = photo.setPixels(0, 0, kWidth, kHeight);
    unsigned seed = 12345;
    const auto next = [&] { return Magick::Quantum((seed = seed * 1103515245u + 12345u) >> 16); };
    for (int i = 0; i < kWidth * kHeight; ++i) {
      pixels[i].red = next();
      pixels[i].green = next();
      pixels[i].blue = next();
      pixels[i].opacity = next();
    }
    photo.syncPixels();
    if (kind == 1) photo.matte(false);
    if (kind == 2) photo.image()->matte = MagickFalse;  // the opacity stays in the pixels
    // With a level copy the export reads the photo while the copy is made.
    for (const bool withCopy : {false, true}) {
      const LayerSource source = buildLayerSource(nullptr, photo, 0, withCopy ? 1 : 0, withCopy);
      const auto full = source.imagesByLevel.value(0);
      ASSERT_TRUE(full);
      const std::vector<unsigned char> expected = test::bgraOf(photo);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), full->data())) << withCopy;
      if (!withCopy) continue;
      const auto copy = source.imagesByLevel.value(1);
      ASSERT_TRUE(copy);
      Magick::Image scaled(photo);
      scaled.scale(Magick::Geometry(unsigned(copy->width()), unsigned(copy->height())));
      const std::vector<unsigned char> expectedCopy = test::bgraOf(scaled);
      EXPECT_TRUE(std::equal(expectedCopy.begin(), expectedCopy.end(), copy->data()));
    }
  }
}

// A photo's pixels handed in beside it (as loadPhoto makes them) give the
// very source the photo alone gives: the full image and the level copy,
// whether the copy is made of whole blocks from the pixels or by
// GraphicsMagick from the photo (sides not divisible, level 2's 0.33), and
// pixels that do not fit the photo are left aside.
TEST(LayerSourceTest, PixelsHandedInGiveTheSameSource) {
  const struct {
    int width, height;
  } sizes[] = {{64, 48}, {62, 42}, {61, 43}, {8, 4}, {2, 2}, {1, 9}};
  unsigned seed = 99;
  for (const auto& size : sizes) {
    // Random opaque samples, also the extremes, so that every rounding of a
    // block's mean shows.
    Magick::Image photo = test::makeImage(size.width, size.height, [&](int x, int) {
      const auto next = [&] { return static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 16); };
      if (x % 5 == 4) return Bgra{255, 0, 255, 255};
      return Bgra{next(), next(), next(), 255};
    });
    photo.matte(false);
    const std::vector<unsigned char> exported = test::bgraOf(photo);
    for (int level : {0, 1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << size.width << " x " << size.height << " at level " << level);
      const LayerSource expected = buildLayerSource(nullptr, photo, orv::image::kFormatBGRA, level, true);
      PhotoPixels pixels;
      pixels.image = std::make_shared<OvImage8>(size.width, size.height, orv::image::kFormatBGRA, false);
      std::copy(exported.begin(), exported.end(), pixels.image->data());
      const auto expectSameImages = [&](const LayerSource& built) {
        ASSERT_EQ(built.imagesByLevel.keys(), expected.imagesByLevel.keys());
        for (int key : expected.imagesByLevel.keys()) {
          const OvImage8& want = *expected.imagesByLevel.value(key);
          const OvImage8& got = *built.imagesByLevel.value(key);
          ASSERT_EQ(got.width(), want.width()) << key;
          ASSERT_EQ(got.height(), want.height()) << key;
          EXPECT_EQ(sourceBytesOf(got), sourceBytesOf(want)) << key;
        }
        EXPECT_EQ(built.imagesByLevel.value(0), pixels.image);
      };
      expectSameImages(buildLayerSource(nullptr, photo, orv::image::kFormatBGRA, level, true, &pixels));
      // A photo decoded to its pixels alone: no picture to read the copy
      // from unless it is made of them.
      SCOPED_TRACE("pixels alone");
      expectSameImages(buildLayerSource(nullptr, pixels, Magick::Blob(), orv::image::kFormatBGRA, level, true));
    }
    // Pixels of another size or format are not the photo's export.
    for (const auto& other : {std::make_shared<OvImage8>(size.width + 1, size.height, orv::image::kFormatBGRA, true),
                              std::make_shared<OvImage8>(size.width, size.height, 0, true)}) {
      PhotoPixels pixels;
      pixels.image = other;
      const LayerSource built = buildLayerSource(nullptr, photo, orv::image::kFormatBGRA, 1, true, &pixels);
      EXPECT_NE(built.imagesByLevel.value(0), other);
      EXPECT_EQ(sourceBytesOf(*built.imagesByLevel.value(0)), exported);
    }
  }
}

// A foreground takes the colours its decode detected when the source is
// made of the decode's pixels, and detects them in the source otherwise.
TEST(LayerSourceTest, ForegroundTakesTheDecodesDetectionWithItsPixels) {
  const Magick::Image photo = test::solid(8, 6, Bgra{40, 200, 30, 255});
  const std::vector<unsigned char> exported = test::bgraOf(photo);
  PhotoPixels pixels;
  pixels.image = std::make_shared<OvImage8>(8, 6, orv::image::kFormatBGRA, false);
  std::copy(exported.begin(), exported.end(), pixels.image->data());
  pixels.detected = true;
  pixels.backdrop = orv::image::AutoChromaKeyColorSelector::kBlueBackdrop;
  pixels.keyColor[0] = 1;
  pixels.keyColor[1] = 2;
  pixels.keyColor[2] = 3;
  const struct {
    const char* name;
    bool detected;
    int width;
    bool taken;
  } cases[] = {{"taken", true, 8, true}, {"not detected", false, 8, false}, {"another size", true, 9, false}};
  const auto own = std::make_shared<ImageLayer>(kForegroundLayer, "Own", "/photos/own.jpg");
  buildLayerSource(own, photo, orv::image::kFormatBGRA, 1, true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PhotoPixels handed = pixels;
    handed.detected = c.detected;
    if (c.width != 8) handed.image = std::make_shared<OvImage8>(c.width, 6, orv::image::kFormatBGRA, true);
    const auto layer = std::make_shared<ImageLayer>(kForegroundLayer, "Photo", "/photos/a.jpg");
    buildLayerSource(layer, photo, orv::image::kFormatBGRA, 1, true, &handed);
    const auto expected = c.taken ? std::vector<int>{1, 2, 3} : std::vector<int>{own->detectedKeyColor().red,
                                                                                 own->detectedKeyColor().green,
                                                                                 own->detectedKeyColor().blue};
    EXPECT_EQ((std::vector<int>{layer->detectedKeyColor().red, layer->detectedKeyColor().green,
                                layer->detectedKeyColor().blue}),
              expected);
    EXPECT_EQ(layer->detectedBackdrop(), c.taken ? pixels.backdrop : own->detectedBackdrop());
  }
}

}  // namespace
}  // namespace mtr::app

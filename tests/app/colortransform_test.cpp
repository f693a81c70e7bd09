/*
 * These tests compare the application's colour conversions, which may be split over several
 * threads, with the result of one plain Little CMS call and require the same bytes. Pixels come
 * from a seeded noise generator, so a test can rebuild its input and prove that a shared original
 * was not written to. The same conversion is repeated with different worker counts and with
 * threads that fail to start, and neither may change the result. Other cases cover conversions
 * that must leave the pixels alone and images whose colours live in a palette.
 */
#include "app/color/colortransform.h"

#include <QColor>
#include <QImage>

#include <Magick++.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "app/color/iccprofile.h"
#include "colortestsupport.h"
#include "imaging/core/thread.h"

namespace mtr::app {
namespace {

using namespace test;

// The same conversion by Little CMS alone, in one call on this thread.
std::vector<unsigned char> referenceTransform(const Magick::Blob& from, const Magick::Blob& to, int intent,
                                              cmsUInt32Number format, const void* pixels, std::size_t count,
                                              std::size_t bytesPerPixel) {
  // The pixels are copied first and converted in place, using one format for input and output.
  // Little CMS leaves the extra channel alone unless told to copy it, so alpha keeps the value
  // from the copy. The caller must pass a bytesPerPixel that fits the format: 4 for TYPE_BGRA_8, 8
  // for TYPE_BGRA_16.
  const IccProfile source = IccProfile::fromBlob(from);
  const IccProfile target = IccProfile::fromBlob(to);
  cmsHTRANSFORM transform = cmsCreateTransform(source.get(), format, target.get(), format, intent, 0);
  EXPECT_NE(transform, nullptr);
  std::vector<unsigned char> out(count * bytesPerPixel);
  std::memcpy(out.data(), pixels, out.size());
  cmsDoTransform(transform, out.data(), out.data(), static_cast<cmsUInt32Number>(count));
  cmsDeleteTransform(transform);
  return out;
}

// The fixed seed makes two calls with the same size and format return equal bytes. The fill covers
// the padding at the end of rows too: 130 pixels of 3 bytes take 390 bytes, which Qt rounds up to
// 392. Whole buffers can therefore be compared without reading unset bytes.
QImage noiseQImage(int width, int height, QImage::Format format = QImage::Format_ARGB32) {
  QImage image(width, height, format);
  const std::vector<unsigned char> noise = noiseBytes(image.sizeInBytes(), 7);
  std::memcpy(image.bits(), noise.data(), noise.size());
  return image;
}

// Uses constBits(), because bits() would detach a shared image and so disturb what the tests
// observe.
QByteArray imageBytesOf(const QImage& image) {
  return QByteArray(reinterpret_cast<const char*>(image.constBits()), static_cast<int>(image.sizeInBytes()));
}

TEST(ColorTransformSlices, OneSliceMorePerFull16384Pixels) {
  struct Case {
    int processors;
    unsigned count;
    std::vector<std::pair<int, int>> slices;
  };
  // The slice count is count / 16384 + 1, limited by the processors but at least one. For 100000
  // pixels that is 6 + 1 = 7 slices of 14285, and the last one takes the remainder and ends at
  // 100000. Zero processors still give one slice, while zero pixels give none.
  const std::vector<Case> cases = {
      {8, 1, {{0, 1}}},
      {8, 16383, {{0, 16383}}},
      {2, 16384, {{0, 8192}, {8192, 16384}}},
      {1, 100000, {{0, 100000}}},
      {0, 100000, {{0, 100000}}},
      {8, 100000,
       {{0, 14285}, {14285, 28570}, {28570, 42855}, {42855, 57140}, {57140, 71425}, {71425, 85710}, {85710, 100000}}},
      {3, 100000, {{0, 33333}, {33333, 66666}, {66666, 100000}}},
      {8, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " pixels, " << c.processors << " processors");
    // Slices may run at the same time, so the lock covers both the list and the thread id. The
    // reads after the call take no lock, which is sound only because all slices have finished when
    // it returns.
    std::mutex mutex;
    std::vector<std::pair<int, int>> seen;
    std::thread::id firstSliceThread;
    ThreadedDataProcessing(static_cast<int>(c.count), c.processors, c.count, [&](int begin, int end) {
      std::lock_guard<std::mutex> lock(mutex);
      seen.emplace_back(begin, end);
      if (begin == 0) {
        firstSliceThread = std::this_thread::get_id();
      }
    });
    // Threads reach the lock in no fixed order, so the slices are sorted before the comparison.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, c.slices);
    // With zero pixels the callback doesn't run, and there is no thread id to compare.
    if (!seen.empty()) {
      EXPECT_EQ(firstSliceThread, std::this_thread::get_id()) << "slice 0 runs on the caller";
    }
  }
}

class ColorTransform : public ::testing::Test {
protected:
  void SetUp() override { initMagick(); }

  // Both profiles are made with the fixture object, before SetUp() runs, so members added here
  // must not depend on initMagick().
  const Magick::Blob srgb = sRgbBlob();
  const Magick::Blob wide = rgbDisplayBlob(L"Wide");
};

TEST_F(ColorTransform, QImageMatchesLittleCmsAtEveryWorkerCountAndKeepsAlpha) {
  // 60,000 pixels: four slices on four or more workers.
  const QImage original = noiseQImage(300, 200);
  for (int intent : {INTENT_PERCEPTUAL, INTENT_ABSOLUTE_COLORIMETRIC}) {
    const std::vector<unsigned char> expected =
        referenceTransform(srgb, wide, intent, TYPE_BGRA_8, original.constBits(), 60000, 4);
    // With 1, 2 and 3 workers the image splits into that many slices; with 8 it stays at four,
    // since 60000 / 16384 + 1 = 4.
    for (int workers : {1, 2, 3, 8}) {
      SCOPED_TRACE(testing::Message() << "intent " << intent << ", " << workers << " workers");
      // The guard sets the worker count back at the end of each pass, even when an ASSERT leaves
      // the test early.
      WorkerCountGuard guard(workers);
      // Copying a QImage shares its pixels until one side writes, so the conversion has to detach
      // this copy first. The check against fresh noise below would show a write that reached the
      // original.
      QImage image = original;
      transformQImage(srgb, image, wide, intent);
      ASSERT_EQ(imageBytesOf(image), QByteArray(reinterpret_cast<const char*>(expected.data()), 240000));
      // Shows that the conversion has an effect on this input, so the match above can't come from
      // pixels that merely stayed the same.
      EXPECT_NE(imageBytesOf(image), imageBytesOf(original));
      EXPECT_EQ(imageBytesOf(original), imageBytesOf(noiseQImage(300, 200))) << "a shared copy must not change";
      // Alpha is the fourth byte of each pixel in this layout, so byte 7, for example, belongs to
      // pixel 1.
      for (int i = 3; i < 240000; i += 4) {
        ASSERT_EQ(image.constBits()[i], original.constBits()[i]) << "alpha of pixel " << i / 4;
      }
    }
  }
}

TEST_F(ColorTransform, SlicesWhoseThreadCannotStartRunOnTheCaller) {
  const QImage original = noiseQImage(300, 200);
  const std::vector<unsigned char> expected =
      referenceTransform(srgb, wide, INTENT_PERCEPTUAL, TYPE_BGRA_8, original.constBits(), 60000, 4);
  WorkerCountGuard guard(8);
  // The four slices need three extra threads, as slice 0 runs on the caller. With 0, 1 or 2
  // threads allowed, 3, 2 or 1 further slices are left for the caller to run.
  for (int allowed : {0, 1, 2}) {
    SCOPED_TRACE(testing::Message() << allowed << " threads start");
    QImage image = original;
    orv::image::failThreadStartsAfter(allowed);
    transformQImage(srgb, image, wide, INTENT_PERCEPTUAL);
    // The failure switch outlives the call, so it is turned off before anything else can start a
    // thread.
    orv::image::failThreadStartsAfter(-1);
    EXPECT_EQ(imageBytesOf(image), QByteArray(reinterpret_cast<const char*>(expected.data()), 240000));
  }
}

TEST_F(ColorTransform, ImpossibleOrNeedlessConversionsLeaveThePixels) {
  Magick::Blob garbage;
  garbage.update("not a profile", 13);
  // The descriptions part only after 127 characters, where the cut falls, and the primaries
  // differ. The two therefore count as the same profile although their content is not equal.
  const Magick::Blob longFirst = rgbDisplayBlob(std::wstring(127, L'd') + L"first");
  const Magick::Blob longSecond = rgbDisplayBlob(std::wstring(127, L'd') + L"second", false);
  struct Case {
    const char* name;
    Magick::Blob from, to;
    QImage::Format format;
  };
  const std::vector<Case> cases = {
      {"no source profile", Magick::Blob(), wide, QImage::Format_ARGB32},
      {"no target profile", srgb, Magick::Blob(), QImage::Format_ARGB32},
      {"source not a profile", garbage, wide, QImage::Format_ARGB32},
      {"sRGB to sRGB", srgb, sRgbBlob(), QImage::Format_RGB32},
      {"same description, other content", wide, rgbDisplayBlob(L"Wide", false), QImage::Format_ARGB32},
      {"descriptions alike up to the cut", longFirst, longSecond, QImage::Format_ARGB32},
      {"no transform into CMYK", srgb, cmykPrinterBlob(), QImage::Format_ARGB32},
      // Other layouts would be misread as blue, green, red, alpha (or read
      // past their rows).
      {"3 bytes a pixel", srgb, wide, QImage::Format_RGB888},
      {"red first in memory", srgb, wide, QImage::Format_RGBA8888},
      {"8 bits a pixel", srgb, wide, QImage::Format_Grayscale8},
  };
  WorkerCountGuard guard(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 130 by 129 is 16770 pixels, just over 16384, so a conversion that wrongly went ahead would
    // also run in two slices.
    const QImage original = noiseQImage(130, 129, c.format);
    QImage image = original;
    transformQImage(c.from, image, c.to, INTENT_PERCEPTUAL);
    EXPECT_EQ(imageBytesOf(image), imageBytesOf(original));
    // A QColor has no memory layout. In the cases refused only for their pixel format the profiles
    // are valid, so the colour would be converted there.
    if (c.format == QImage::Format_ARGB32 || c.format == QImage::Format_RGB32) {
      QColor color(10, 20, 30, 40);
      transformQColor(c.from, color, c.to, INTENT_PERCEPTUAL);
      // Alpha has to stay at 40 as well, whereas a conversion that succeeds returns an opaque
      // colour.
      EXPECT_EQ(color, QColor(10, 20, 30, 40));
    }
  }
  // A null image has no pixels to convert and must come back null.
  QImage empty;
  transformQImage(srgb, empty, wide, INTENT_PERCEPTUAL);
  EXPECT_TRUE(empty.isNull());
}

TEST_F(ColorTransform, ColourComesBackConvertedAndOpaque) {
  // The alphas 7, 255 and 0 must all end as 255. The last colour is stored as HSV, and QColor's
  // comparison takes the colour model into account, so the result has to come back as RGB.
  for (const QColor& original : {QColor(200, 40, 90, 7), QColor(0, 255, 0, 255), QColor::fromHsv(120, 80, 200, 0)}) {
    SCOPED_TRACE(original.name(QColor::HexArgb).toStdString());
    const unsigned char pixel[4] = {static_cast<unsigned char>(original.blue()),
                                    static_cast<unsigned char>(original.green()),
                                    static_cast<unsigned char>(original.red()), 255};
    const std::vector<unsigned char> expected =
        referenceTransform(wide, srgb, INTENT_RELATIVE_COLORIMETRIC, TYPE_BGRA_8, pixel, 1, 4);
    QColor color = original;
    transformQColor(wide, color, srgb, INTENT_RELATIVE_COLORIMETRIC);
    // The reference bytes are in blue, green, red order, so red is read from index 2 and blue from
    // index 0.
    EXPECT_EQ(color, QColor(expected[2], expected[1], expected[0], 255));
  }
}

// A 16-bit GraphicsMagick image of noise with alpha.
Magick::Image noiseMagickImage(int width, int height, const Magick::Blob& profile) {
  // Each pixel takes four bytes, one for each channel, so 200 by 100 pixels use 80,000 bytes of
  // noise.
  const std::vector<unsigned char> noise = noiseBytes(std::size_t(width) * height * 4, 11);
  Magick::Image image;
  image.read(width, height, "BGRA", Magick::CharPixel, noise.data());
  if (profile.length() > 0) {
    image.profile("ICM", profile);
  }
  return image;
}

// Returns a copy, because the pointer from getConstPixels() is good only until the image's pixels
// are next accessed.
std::vector<unsigned char> pixelCache(const Magick::Image& image) {
  const Magick::PixelPacket* pixels = image.getConstPixels(0, 0, image.columns(), image.rows());
  const std::size_t bytes = std::size_t(image.columns()) * image.rows() * sizeof(Magick::PixelPacket);
  return std::vector<unsigned char>(reinterpret_cast<const unsigned char*>(pixels),
                                    reinterpret_cast<const unsigned char*>(pixels) + bytes);
}

TEST_F(ColorTransform, MagickImageConvertsFromItsOwnProfileInItsOwnDepth) {
  const Magick::Image original = noiseMagickImage(200, 100, wide);
  const std::vector<unsigned char> before = pixelCache(original);
  // The pixel cache holds blue, green, red, opacity in 16 bits each.
  const std::vector<unsigned char> expected =
      referenceTransform(wide, srgb, INTENT_PERCEPTUAL, TYPE_BGRA_16, before.data(), 20000, 8);
  for (int workers : {1, 2, 8}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    WorkerCountGuard guard(workers);
    // Magick::Image shares its pixels between copies too, so the conversion must separate this one
    // before it writes.
    Magick::Image image = original;
    EXPECT_TRUE(transformMagickImage(image, srgb, INTENT_PERCEPTUAL));
    EXPECT_EQ(pixelCache(image), expected);
    EXPECT_EQ(pixelCache(original), before) << "a shared copy must not change";
  }

  // Without an embedded profile the photo is sRGB: nothing to do, and the
  // answer says so, for callers that keep pixels made from the decode.
  Magick::Image plain = noiseMagickImage(200, 100, Magick::Blob());
  const std::vector<unsigned char> plainBefore = pixelCache(plain);
  EXPECT_FALSE(transformMagickImage(plain, srgb, INTENT_PERCEPTUAL));
  EXPECT_EQ(pixelCache(plain), plainBefore);

  // CMYK pixels are not red, green and blue.
  Magick::Image cmyk = noiseMagickImage(20, 10, Magick::Blob());
  cmyk.colorSpace(Magick::CMYKColorspace);
  // Taken after the change of colour space, so the comparison sees only what the transform does.
  // The target is Wide and not sRGB, so the refusal can't be put down to equal profiles.
  const std::vector<unsigned char> cmykBefore = pixelCache(cmyk);
  EXPECT_FALSE(transformMagickImage(cmyk, wide, INTENT_PERCEPTUAL));
  EXPECT_EQ(pixelCache(cmyk), cmykBefore);
}

// A palette image keeps its colours in a colour map, and its pixels refer to that map. A
// conversion that changed only the pixel values could look right in memory and still be written
// with the old colours, so the test encodes the image and reads it back.
TEST_F(ColorTransform, PaletteImageIsWrittenWithItsConvertedColours) {
  Magick::Image image(Magick::Geometry(64, 64), Magick::Color("#4080c0"));
  image.quantizeColors(16);
  image.quantize();
  // Fatal, because the rest of the test means nothing unless quantizing really produced a palette
  // image.
  ASSERT_EQ(image.classType(), Magick::PseudoClass);
  image.profile("ICM", wide);
  transformMagickImage(image, srgb, INTENT_PERCEPTUAL);
  const Magick::Color converted = image.pixelColor(10, 10);
  EXPECT_NE(converted, Magick::Color("#4080c0"));

  Magick::Blob encoded;
  image.magick("PNG");
  image.write(&encoded);
  Magick::Image decoded(encoded);
  const Magick::Color written = decoded.pixelColor(10, 10);
  // Allows a difference of one 8-bit step on the 16-bit scale, 65535 / 255 = 257, because a PNG
  // palette stores 8 bits per channel. Taking the smaller value from the larger keeps the unsigned
  // subtraction from wrapping.
  const auto near = [](unsigned a, unsigned b) { return (a > b ? a - b : b - a) <= 257; };
  EXPECT_TRUE(near(written.redQuantum(), converted.redQuantum()) &&
              near(written.greenQuantum(), converted.greenQuantum()) &&
              near(written.blueQuantum(), converted.blueQuantum()))
      << std::string(written) << " written for " << std::string(converted);
}

}  // namespace
}  // namespace mtr::app

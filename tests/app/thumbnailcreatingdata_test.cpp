/*
 * Checks how a photo file becomes a thumbnail: the fit into its box, the recorded size and
 * resolution, conversion to sRGB and the codes for files that cannot be used. Each test writes
 * generated pictures into a temporary directory, sets the path and options on a
 * ThumbnailCreatingData and runs loadImage, which also hands out the full photo, or loadThumbnail,
 * which works from a reduced decode. The outcome is then read from the same object, the result
 * code first, since the other fields describe the photo only after a success. The later tests hold
 * the reduced decode against the full one.
 */
#include "app/files/thumbnailcreatingdata.h"

#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <cstdlib>

#include "app/color/iccprofile.h"
#include "imagefiletestsupport.h"

namespace mtr::app {
namespace {

using test::Bgra;

class ThumbnailTest : public ::testing::Test {
protected:
  QString written(const QString& name, const QByteArray& bytes) const {
    const QString path = dir_.filePath(name);
    EXPECT_TRUE(test::writeFile(path, bytes));
    return path;
  }
  // gtest builds a new fixture for every test, so each test starts with an empty directory, which
  // is deleted with the fixture.
  QTemporaryDir dir_;
};

TEST_F(ThumbnailTest, ThumbnailFitsIn400AndRecordsThePhoto) {
  // The factor is the smaller of 400 / width and 400 / height. For 100 x 50 that is 4, giving 400
  // x 200; for 1000 x 3000 it is 0.133, giving 133 x 400. Orientation 6 turns the stored 100 x 50
  // into 50 x 100 before the fit, so the thumbnail is 200 x 400.
  const struct {
    int width, height, orientation;
    QSize thumbnail, size;
  } cases[] = {
      {100, 50, 1, {400, 200}, {100, 50}},  // small photos are enlarged
      {1000, 3000, 1, {133, 400}, {1000, 3000}},
      {100, 50, 6, {200, 400}, {50, 100}},  // the size is the upright one
  };
  for (const auto& c : cases) {
    ThumbnailCreatingData data;
    data.path = written("photo.png", test::withOrientation(
                                         test::encode(test::solid(c.width, c.height, {0, 128, 255, 255}), "PNG"),
                                         c.orientation));
    // Set so that the success below can be seen to clear it; a failure leaves it set.
    data.refresh = true;
    Magick::Image photo;
    data.loadImage(photo);
    ASSERT_EQ(data.result, kIoSuccess);
    EXPECT_FALSE(data.refresh);
    EXPECT_EQ(QSize(int(data.thumbnail.columns()), int(data.thumbnail.rows())), c.thumbnail);
    EXPECT_EQ(data.size, c.size);
    EXPECT_EQ(QSize(int(photo.columns()), int(photo.rows())), c.size);
    // No resolution in the file: the screen's.
    EXPECT_EQ(data.dpiX, kScreenDotsPerInch);
    EXPECT_EQ(data.dpiY, kScreenDotsPerInch);
  }
}

TEST_F(ThumbnailTest, ResolutionOfThePhoto) {
  Magick::Image image = test::solid(10, 10, {0, 0, 0, 255});
  image.resolutionUnits(Magick::PixelsPerInchResolution);
  // Two different values, so that swapped axes would show. PNG stores whole pixels per metre: 300
  // per inch becomes 11811, which is 299.9994 per inch, so the way back has to round rather than
  // truncate.
  image.density(Magick::Geometry(300, 150));
  ThumbnailCreatingData data;
  data.path = written("dense.png", test::encode(image, "PNG"));
  Magick::Image photo;
  data.loadImage(photo);
  ASSERT_EQ(data.result, kIoSuccess);
  EXPECT_EQ(data.dpiX, 300);
  EXPECT_EQ(data.dpiY, 150);
}

TEST_F(ThumbnailTest, FailuresLeaveTheThumbnailAlone) {
  ThumbnailCreatingData data;
  data.refresh = true;
  Magick::Image photo;
  data.path = dir_.filePath("missing.jpg");
  data.loadImage(photo);
  EXPECT_EQ(data.result, kIoFileMissing);
  EXPECT_TRUE(data.refresh);
  data.path = written("text.jpg", "no picture");
  data.loadImage(photo);
  EXPECT_EQ(data.result, kIoUnreadable);
  // Only a header, for 81 million pixels and with no pixel data. Getting "too large" rather than
  // "unreadable" means the size is judged before the pixels are read.
  data.path = written("huge.pbm", "P4\n9000 9000\n");
  data.loadImage(photo);
  EXPECT_EQ(data.result, kIoTooLarge);
  // The same object went through all three failures, and none of them recorded a size.
  EXPECT_FALSE(data.size.isValid());
}

// A wide-gamut RGB display profile: the same grey axis as sRGB, other primaries.
Magick::Blob wideGamutProfile() {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries = {{0.7347, 0.2653, 1}, {0.1152, 0.8264, 1}, {0.1566, 0.0177, 1}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  // One curve serves all three channels, so equal red, green and blue stay neutral. The profile
  // keeps its own copy, which is why the curve can be freed, once, right after the profile is
  // made.
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  IccProfile profile(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(gamma);
  cmsMLU* text = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(text, "en", "US", "Wide test gamut");
  // The tag is copied into the profile too, so the text is freed here while the profile lives on
  // until it is serialised.
  cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, text);
  cmsMLUfree(text);
  return profileToBlob(profile.get());
}

TEST_F(ThumbnailTest, ColourManagedThumbnailIsConvertedToSrgb) {
  // A coloured pixel is needed: a grey would hardly change between profiles that differ only in
  // their primaries.
  const Bgra colour{60, 160, 90, 255};
  Magick::Image image = test::solid(16, 16, colour);
  const QString plain = written("plain.png", test::encode(image, "PNG"));
  const Magick::Blob wide = wideGamutProfile();
  ASSERT_GT(wide.length(), 0u);
  // Must come after plain.png is encoded, because the profile is attached to the same image
  // object.
  image.profile("ICM", wide);
  const QString tagged = written("wide.png", test::encode(image, "PNG"));

  const auto firstPixel = [](const QString& path, bool managed) {
    ThumbnailCreatingData data;
    data.path = path;
    data.colorManaged = managed;
    Magick::Image photo;
    data.loadImage(photo);
    EXPECT_EQ(data.result, kIoSuccess);
    const std::vector<unsigned char> pixels = test::bgraOf(data.thumbnail);
    // The picture is one solid colour, so its first pixel stands for all of them.
    return std::vector<unsigned char>(pixels.begin(), pixels.begin() + 4);
  };
  const std::vector<unsigned char> stored{colour.b, colour.g, colour.r, colour.a};
  // Without a profile the photo is taken as sRGB already.
  EXPECT_EQ(firstPixel(plain, true), stored);
  // With colour management off the embedded profile is ignored and the stored bytes come through
  // unchanged.
  EXPECT_EQ(firstPixel(tagged, false), stored);
  const std::vector<unsigned char> converted = firstPixel(tagged, true);
  EXPECT_NE(converted, stored);
  EXPECT_EQ(converted[3], 255);
}

// A photo-like picture: smooth light, a few hard-edged shapes and sensor
// noise.
Magick::Image cameraLikePhoto(int w, int h) {
  // Needs a width of at least 12 and a height of at least 8, or the cell sizes w / 12 and h / 8
  // become zero divisors.
  return test::makeImage(w, h, [&](int x, int y) {
    // Unsigned arithmetic wraps, so this is a repeatable hash of the position. Its top four bits
    // give 0 to 15, shifted to -8 to 7; the clamp below catches sums such as 255 + 7.
    const int noise = int((unsigned(x) * 2654435761u ^ unsigned(y) * 40503u) >> 28) - 8;
    const auto level = [&](int v) { return static_cast<unsigned char>(std::clamp(v + noise, 0, 255)); };
    const int dx = x - w / 2;
    const int dy = y - h / 3;
    if (dx * dx + dy * dy < (h / 4) * (h / 4)) return Bgra{level(70), level(110), level(200), 255};
    if ((x / (w / 12) + y / (h / 8)) % 5 == 0) return Bgra{level(30), level(190), level(40), 255};
    return Bgra{level(x * 200 / w + 20), level(y * 180 / h + 30), level(255 - x * 160 / w), 255};
  });
}

// Mean absolute difference of one channel (0 B, 1 G, 2 R) of two pictures of
// the same size.
double meanDifference(const Magick::Image& a, const Magick::Image& b, int channel) {
  const std::vector<unsigned char> x = test::bgraOf(a);
  const std::vector<unsigned char> y = test::bgraOf(b);
  double total = 0;
  // Starting at the channel and stepping by 4 visits one byte per pixel. Two pixels that differ by
  // 1 and 3 give 4 / 2 = 2.
  for (std::size_t i = std::size_t(channel); i < x.size(); i += 4) total += std::abs(int(x[i]) - int(y[i]));
  return total / double(x.size() / 4);
}

// The reduced decode behind the thumbnail worker, at a box small enough for
// small test photos to reach every reduction: a picture scaled into the box
// from it is within one level a channel, on average, of the same picture
// scaled from the full decode, and it knows the photo's full upright size.
TEST_F(ThumbnailTest, ReducedDecodeScalesLikeTheFullDecode) {
  constexpr int kBox = 100;
  // Twice the box is 200 x 200, and the smallest decode that covers it is taken. A quarter of 1700
  // x 800 is 425 x 200, which just covers it. 820 x 410 turns into 410 x 820, whose half is 205 x
  // 410, while a quarter would be only 102 wide. Half of 390 x 300 is 195 x 150, already too
  // small.
  const struct {
    int width, height, orientation;
    int reducedWidth;  // of the decode, upright
  } cases[] = {
      {1700, 800, 1, 425},  // a quarter: 212 x 100 would not cover twice the box
      {820, 410, 6, 205},   // a half, turned
      {390, 300, 1, 390},   // no reduction covers twice the box
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    const QString path = written(QStringLiteral("camera%1.jpg").arg(c.width),
                                 test::withOrientation(test::encode(cameraLikePhoto(c.width, c.height), "JPEG"),
                                                       c.orientation));
    Magick::Image full;
    ASSERT_EQ(loadPhoto(path, full), kIoSuccess);
    Magick::Image reduced;
    QSize fullSize;
    ASSERT_EQ(loadPhotoReduced(path, kBox, kBox, reduced, fullSize), kIoSuccess);
    EXPECT_EQ(fullSize, QSize(int(full.columns()), int(full.rows())));
    EXPECT_EQ(int(reduced.columns()), c.reducedWidth);
    // The geometry keeps the proportions, so 1700 x 800 becomes 100 x 47 rather than a square.
    const Magick::Geometry box(kBox, kBox);
    Magick::Image fromFull(full);
    fromFull.scale(box);
    Magick::Image fromReduced(reduced);
    fromReduced.scale(box);
    // An ASSERT, because meanDifference indexes both pictures by the length of the first.
    ASSERT_EQ(fromReduced.columns(), fromFull.columns());
    ASSERT_EQ(fromReduced.rows(), fromFull.rows());
    for (int channel = 0; channel < 3; ++channel) {
      EXPECT_LE(meanDifference(fromFull, fromReduced, channel), 1.0) << "channel " << channel;
    }
  }
}

// The worker's thumbnail records what the full decode's would.
TEST_F(ThumbnailTest, ThumbnailFromTheReducedDecodeRecordsThePhoto) {
  Magick::Image picture = cameraLikePhoto(500, 420);
  picture.density(Magick::Geometry(240, 240));
  picture.resolutionUnits(Magick::PixelsPerInchResolution);
  // Orientation 6 makes the stored 500 x 420 an upright 420 x 500. The resolution is the same on
  // both axes, so the turn cannot affect it.
  const QString path = written("camera.jpg", test::withOrientation(test::encode(picture, "JPEG"), 6));
  ThumbnailCreatingData full;
  full.path = path;
  Magick::Image photo;
  full.loadImage(photo);
  ThumbnailCreatingData reduced;
  reduced.path = path;
  reduced.refresh = true;
  reduced.loadThumbnail();
  ASSERT_EQ(full.result, kIoSuccess);
  ASSERT_EQ(reduced.result, kIoSuccess);
  EXPECT_FALSE(reduced.refresh);
  EXPECT_EQ(reduced.size, QSize(420, 500));
  EXPECT_EQ(reduced.dpiX, 240);
  EXPECT_EQ(reduced.dpiY, 240);
  ASSERT_EQ(reduced.thumbnail.columns(), full.thumbnail.columns());
  ASSERT_EQ(reduced.thumbnail.rows(), full.thumbnail.rows());
  for (int channel = 0; channel < 3; ++channel) {
    EXPECT_LE(meanDifference(full.thumbnail, reduced.thumbnail, channel), 1.0) << "channel " << channel;
  }
}

TEST_F(ThumbnailTest, TravelsInAVariant) {
  ThumbnailCreatingData data;
  data.path = "/photos/a.jpg";
  data.id = QUuid::createUuid();
  data.result = kIoSuccess;
  data.size = QSize(3, 4);
  // QVariant::value gives a default-constructed object when the type does not match, so values
  // that differ from the defaults prove that the data itself came back.
  const QVariant variant = QVariant::fromValue(data);
  const auto back = variant.value<ThumbnailCreatingData>();
  EXPECT_EQ(back.path, data.path);
  EXPECT_EQ(back.id, data.id);
  EXPECT_EQ(back.size, data.size);
}

}  // namespace
}  // namespace mtr::app

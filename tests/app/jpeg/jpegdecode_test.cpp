#include "app/jpeg/jpegdecoder.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <cstdio>
#include <jpeglib.h>
#include <lcms2.h>

#include "app/files/imagefiles.h"
#include "app/files/layersource.h"
#include "app/files/thumbnailcreatingdata.h"
#include "app/color/iccprofile.h"
#include "../colortestsupport.h"
#include "../imagefiletestsupport.h"
#include "../imagefilestest.h"
#include "imaging/keyers/autochromakeycolorselector.h"
#include "jpegtestsupport.h"

namespace mtr::app {
namespace {

using test::Bgra;

// The decode's detection results are what the whole-image detection finds
// in its pixels.
void expectDetectionOf(const PhotoPixels& pixels) {
  int backdrop = 0;
  orv::image::AutoChromaKeyColorSelector::detectBackdrop(*pixels.image, 3, &backdrop);
  orv::image::uchar rgb[3] = {};
  orv::image::AutoChromaKeyColorSelector::selectKeyColor(*pixels.image, 3, rgb);
  EXPECT_EQ(pixels.backdrop, backdrop);
  EXPECT_EQ(std::vector<int>(pixels.keyColor, pixels.keyColor + 3), std::vector<int>(rgb, rgb + 3));
}

// libjpeg-turbo called directly must give GraphicsMagick's pixels to the
// last byte, and the attributes the rest of the program reads (size,
// resolution, profile, format), for every kind of JPEG a camera or an editor
// writes; CMYK files come as R, G, B from both, by the same conversion, and
// without the profile (an RGB one here) that no longer fits them.
TEST_F(ImageFilesTest, DirectJpegDecodeEqualsMagicksDecode) {
  const struct {
    const char* name;
    const char* sampling;  // empty: grey
    bool progressive;
    Magick::ColorspaceType colourSpace;
    int quality;
    int orientation;
  } cases[] = {
      {"420 baseline", "2x2", false, Magick::RGBColorspace, 90, 1},
      {"420 progressive", "2x2", true, Magick::RGBColorspace, 75, 1},
      {"444 baseline", "1x1", false, Magick::RGBColorspace, 90, 1},
      {"444 progressive", "1x1", true, Magick::RGBColorspace, 100, 1},
      {"422 baseline", "2x1", false, Magick::RGBColorspace, 85, 1},
      {"grey baseline", "", false, Magick::GRAYColorspace, 90, 1},
      {"grey progressive", "", true, Magick::GRAYColorspace, 90, 6},
      {"cmyk", "1x1", false, Magick::CMYKColorspace, 90, 1},
      {"cmyk progressive", "2x2", true, Magick::CMYKColorspace, 90, 3},
      {"420 turned 2", "2x2", false, Magick::RGBColorspace, 90, 2},
      {"420 turned 3", "2x2", true, Magick::RGBColorspace, 90, 3},
      {"420 turned 4", "2x2", false, Magick::RGBColorspace, 90, 4},
      {"420 turned 5", "2x2", true, Magick::RGBColorspace, 90, 5},
      {"420 turned 6", "2x2", false, Magick::RGBColorspace, 90, 6},
      {"444 turned 7", "1x1", false, Magick::RGBColorspace, 90, 7},
      {"420 turned 8", "2x2", true, Magick::RGBColorspace, 90, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Magick::Image picture = imagefiletest::detailedPhoto(97, 61);
    picture.density(Magick::Geometry(300, 240));
    picture.resolutionUnits(Magick::PixelsPerInchResolution);
    picture.iccColorProfile(sRgbProfileBlob());
    if (c.colourSpace == Magick::GRAYColorspace) {
      picture.type(Magick::GrayscaleType);
    } else if (c.colourSpace == Magick::CMYKColorspace) {
      picture.colorSpace(Magick::CMYKColorspace);
    }
    // Magick++ has no setter; the writer reads the option from the image's info.
    if (*c.sampling != '\0') MagickLib::CloneString(&picture.imageInfo()->sampling_factor, c.sampling);
    if (c.progressive) picture.interlaceType(Magick::LineInterlace);
    picture.magick("JPEG");
    picture.quality(c.quality);
    Magick::Blob blob;
    picture.write(&blob);
    QByteArray bytes(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
    if (c.orientation != 1) bytes = test::withOrientation(bytes, c.orientation);
    const QString path = written(QStringLiteral("%1.jpg").arg(QString::fromLatin1(c.name)), bytes);

    // The case reaches the direct decoder.
    DecodedJpeg decoded;
    EXPECT_TRUE(decodeJpeg(bytes.constData(), std::size_t(bytes.size()), 1, kMaxImagePixels, decoded));
    Magick::Image reference;
    Magick::Image direct;
    ASSERT_EQ(loadPhotoWithMagick(path, reference), kIoSuccess);
    ASSERT_EQ(loadPhoto(path, direct), kIoSuccess);
    if (*c.sampling != '\0' && c.colourSpace != Magick::CMYKColorspace) {
      // The file is of the kind the case names.
      EXPECT_EQ(reference.attribute("JPEG-Sampling-factors").substr(0, 3), std::string(c.sampling));
    }
    ASSERT_EQ(direct.columns(), reference.columns());
    ASSERT_EQ(direct.rows(), reference.rows());
    EXPECT_EQ(direct.columns(), c.orientation >= 5 ? 61u : 97u);
    EXPECT_TRUE(test::bgraOf(direct) == test::bgraOf(reference));
    EXPECT_EQ(direct.xResolution(), reference.xResolution());
    EXPECT_EQ(direct.yResolution(), reference.yResolution());
    EXPECT_EQ(direct.resolutionUnits(), reference.resolutionUnits());
    EXPECT_EQ(direct.magick(), reference.magick());
    EXPECT_EQ(direct.colorSpace(), reference.colorSpace());
    EXPECT_EQ(direct.orientation(), reference.orientation());
    const Magick::Blob directProfile = direct.iccColorProfile();
    const Magick::Blob referenceProfile = reference.iccColorProfile();
    ASSERT_EQ(directProfile.length(), referenceProfile.length());
    EXPECT_EQ(directProfile.length() > 0u, c.colourSpace != Magick::CMYKColorspace);
    // A photo without a profile has no bytes to compare (memcmp takes no
    // null pointer, even for none).
    if (directProfile.length() > 0) {
      EXPECT_EQ(std::memcmp(directProfile.data(), referenceProfile.data(), directProfile.length()), 0);
    }
    // With its pixels as the render takes them: the same picture, and beside
    // it its export, upright, from the decoder's rows, with the key colour
    // detection's results for them when asked for.
    for (const bool detect : {false, true}) {
      Magick::Image withPixels;
      PhotoPixels pixels;
      ASSERT_EQ(loadPhoto(path, withPixels, false, pixels, detect), kIoSuccess);
      EXPECT_TRUE(test::bgraOf(withPixels) == test::bgraOf(reference));
      EXPECT_EQ(withPixels.orientation(), reference.orientation());
      EXPECT_EQ(withPixels.iccColorProfile().length(), referenceProfile.length());
      ASSERT_TRUE(pixels.image);
      ASSERT_EQ(pixels.image->width(), int(reference.columns()));
      ASSERT_EQ(pixels.image->height(), int(reference.rows()));
      EXPECT_EQ(pixels.image->format(), orv::image::kFormatBGRA);
      const std::vector<unsigned char> exported = test::bgraOf(reference);
      EXPECT_TRUE(std::equal(exported.begin(), exported.end(), pixels.image->data()));
      ASSERT_EQ(pixels.detected, detect);
      if (!detect) continue;
      expectDetectionOf(pixels);
    }
  }
}

// A JPEG decoded in one band and through BandedRows taking `taken` bands:
// whether each decoded, where the second's bands start, and the first row
// where their pixels differ (-1 for none).
struct BandedDecode {
  bool whole = false;
  bool banded = false;
  std::vector<int> starts;
  int firstDifferent = -1;
};

BandedDecode decodedBothWays(const QByteArray& bytes, int taken) {
  BandedDecode result;
  DecodedJpeg whole;
  jpegtest::BandedRows banded(taken);
  result.whole = decodeJpeg(bytes.constData(), std::size_t(bytes.size()), 1, kMaxImagePixels, whole);
  result.banded = decodeJpegRows(bytes.constData(), std::size_t(bytes.size()), 1, kMaxImagePixels, banded);
  result.starts = banded.starts;
  if (!result.whole || !result.banded) return result;
  if (banded.width != whole.width || banded.height != whole.height) {
    result.firstDifferent = 0;
    return result;
  }
  for (int y = 0; y < whole.height && result.firstDifferent < 0; ++y) {
    for (int x = 0; x < whole.width; ++x) {
      const unsigned char* p = &whole.pixels[(std::size_t(y) * whole.width + x) * whole.channels];
      const unsigned char* q = &banded.pixels[(std::size_t(y) * whole.width + x) * 4];
      const unsigned char g = whole.channels == 1 ? p[0] : p[1];
      const unsigned char b = whole.channels == 1 ? p[0] : p[2];
      if (q[0] != b || q[1] != g || q[2] != p[0] || q[3] != 255) {
        result.firstDifferent = y;
        break;
      }
    }
  }
  return result;
}

// A large picture decodes in two or three bands at once, each later one on
// a decompressor that reads past the data of those above, or in six, each
// later one entered at its rows: the rows must be those of the decode in
// one band to the last byte, at the seams between the bands too (where
// smooth chroma upsampling takes rows of both), for every chroma
// subsampling, size and kind of file, and damage must fail both; the
// canvas's picture, its 16-bit copy and the key colour detection follow
// the rows of every band. Eight processors, so that the decode takes every
// band the sink takes.
TEST_F(ImageFilesTest, LargeJpegDecodedInBandsEqualsTheDecodeInOne) {
  const test::WorkerCountGuard processors(8);
  const struct {
    const char* name;
    int width;
    int height;
    int hSampling;  // of the luma; 0 for grey
    int vSampling;
    bool restarts;
    bool progressive;
    int orientation;
    bool profile;
    bool split;  // expected of the decode
    bool damaged;  // damaged copies checked too
  } cases[] = {
      {"420 odd size", 2003, 2011, 2, 2, false, false, 1, false, true, true},
      {"420 restarts, profile, turned", 2003, 2011, 2, 2, true, false, 6, true, true, true},
      {"420 whole blocks", 2048, 2048, 2, 2, false, false, 1, false, true, false},
      {"422", 2011, 2003, 2, 1, false, false, 3, false, true, false},
      {"440", 1999, 2027, 1, 2, true, false, 1, false, true, false},
      {"444", 2005, 2001, 1, 1, true, false, 8, true, true, false},
      {"grey", 2017, 1993, 0, 0, false, false, 1, false, true, false},
      {"420 progressive", 2003, 2011, 2, 2, false, true, 1, false, false, false},
      {"420 small", 1003, 1001, 2, 2, false, false, 1, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int components = c.hSampling == 0 ? 1 : 3;
    std::vector<unsigned char> input(std::size_t(c.width) * c.height * components);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        unsigned char* p = &input[(std::size_t(y) * c.width + x) * components];
        const bool edge = (x / 7 + y / 5) % 6 == 0;
        for (int k = 0; k < components; ++k) {
          p[k] = edge ? static_cast<unsigned char>(k == 1 ? 255 : (x + 1) * (y + k) * 13)
                      : static_cast<unsigned char>(x * (3 + k) + y * (1 + 2 * k) + ((x ^ y) & 31));
        }
      }
    }
    const QByteArray profile(static_cast<const char*>(sRgbProfileBlob().data()),
                             qsizetype(sRgbProfileBlob().length()));
    QByteArray bytes = test::libjpegCompressed(
        c.width, c.height, components, components == 1 ? JCS_GRAYSCALE : JCS_RGB, input,
        [&](jpeg_compress_struct& info) {
          jpeg_set_quality(&info, 92, TRUE);
          if (c.hSampling != 0) {
            info.comp_info[0].h_samp_factor = c.hSampling;
            info.comp_info[0].v_samp_factor = c.vSampling;
          }
          if (c.restarts) info.restart_in_rows = 1;
          if (c.progressive) jpeg_simple_progression(&info);
        },
        [&](jpeg_compress_struct& info) {
          if (c.profile) {
            jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(profile.constData()),
                                   unsigned(profile.size()));
          }
        });
    if (c.orientation != 1) bytes = test::withOrientation(bytes, c.orientation);

    for (const int taken : {2, 3, 6}) {
      SCOPED_TRACE(testing::Message() << "bands taken: " << taken);
      const BandedDecode decoded = decodedBothWays(bytes, taken);
      ASSERT_TRUE(decoded.whole);
      ASSERT_TRUE(decoded.banded);
      const std::string starts = testing::PrintToString(decoded.starts);
      EXPECT_EQ(decoded.starts.size(), c.split ? std::size_t(taken - 1) : 0u) << "bands from " << starts;
      EXPECT_TRUE(std::is_sorted(decoded.starts.begin(), decoded.starts.end())) << starts;
      for (int start : decoded.starts) EXPECT_TRUE(start > 0 && start < c.height) << starts;
      EXPECT_EQ(decoded.firstDifferent, -1) << "bands from " << starts;
      // Damage anywhere fails the decode in bands as it fails the one in
      // one (the file then goes to the checks for a cut and GraphicsMagick).
      if (c.damaged) {
        for (const test::JpegDamage damage :
             {test::JpegDamage::kCutHalfway, test::JpegDamage::kCutBeforeTheEnd, test::JpegDamage::kLostInTheMiddle,
              test::JpegDamage::kNoEndMarker, test::JpegDamage::kCorruptSegment}) {
          SCOPED_TRACE(int(damage));
          const BandedDecode broken = decodedBothWays(test::damagedJpeg(bytes, damage), taken);
          EXPECT_FALSE(broken.whole);
          EXPECT_FALSE(broken.banded);
        }
      }
    }

    const QString path = written(QStringLiteral("%1.jpg").arg(QString::fromLatin1(c.name)), bytes);
    Magick::Image reference;
    ASSERT_EQ(loadPhotoWithMagick(path, reference), kIoSuccess);
    const std::vector<unsigned char> exported = test::bgraOf(reference);
    Magick::Image withPixels;
    PhotoPixels pixels;
    ASSERT_EQ(loadPhoto(path, withPixels, false, pixels, true), kIoSuccess);
    EXPECT_TRUE(test::bgraOf(withPixels) == exported);
    ASSERT_TRUE(pixels.image);
    ASSERT_EQ(std::size_t(pixels.image->width()) * std::size_t(pixels.image->height()) * 4, exported.size());
    EXPECT_TRUE(std::equal(exported.begin(), exported.end(), pixels.image->data()));
    ASSERT_TRUE(pixels.detected);
    expectDetectionOf(pixels);
  }
}

// The window's decode makes the preview level's copy of whole blocks on the
// thread that counts its rows, band by band as they come: the very copy the
// source's build would make of the pixels, turned upright with them, and
// taken by that build. None where a side is not whole blocks, for a scaled
// level, or without the count.
TEST_F(ImageFilesTest, TheWindowsDecodeMakesTheLevelCopyOfItsRows) {
  const test::WorkerCountGuard processors(8);
  const struct {
    const char* name;
    int width;
    int height;
    int orientation;
    int level;
    bool detect;
    bool made;
  } cases[] = {
      {"quarter", 2048, 2048, 1, 3, true, true},
      {"half, turned", 2400, 1800, 6, 1, true, true},
      {"quarter, mirrored", 2048, 2052, 2, 3, true, true},
      {"quarter of an odd side", 2048, 2050, 1, 3, true, false},
      {"third", 2400, 1800, 1, 2, true, false},
      {"without the count", 2048, 2048, 1, 3, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> input(std::size_t(c.width) * c.height * 3);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<unsigned char>((i * 7919) >> 5);
    QByteArray bytes = test::libjpegCompressed(
        c.width, c.height, 3, JCS_RGB, input, [](jpeg_compress_struct& info) { jpeg_set_quality(&info, 90, TRUE); },
        [](jpeg_compress_struct&) {});
    if (c.orientation != 1) bytes = test::withOrientation(bytes, c.orientation);
    const QString path = written(QStringLiteral("%1.jpg").arg(QString::fromLatin1(c.name)), bytes);
    DecodedPhoto photo;
    ASSERT_EQ(loadPhotoOrItsPixels(path, false, c.detect, [](const Magick::Blob&) { return true; }, photo, false,
                                   levelBlockFactor(c.level)),
              kIoSuccess);
    ASSERT_TRUE(photo.pixels.image);
    ASSERT_EQ(bool(photo.pixels.levelCopy), c.made);
    PhotoPixels plain = photo.pixels;
    plain.levelCopy.reset();
    const LayerSource expected = buildLayerSource(nullptr, plain, photo.embeddedProfile, orv::image::kFormatBGRA,
                                                  c.level, true);
    const LayerSource built = buildLayerSource(nullptr, photo.pixels, photo.embeddedProfile,
                                               orv::image::kFormatBGRA, c.level, true);
    const orv::image::OvImage8Ptr want = expected.imagesByLevel.value(c.level);
    const orv::image::OvImage8Ptr got = built.imagesByLevel.value(c.level);
    ASSERT_TRUE(want && got);
    ASSERT_EQ(got->width(), want->width());
    ASSERT_EQ(got->height(), want->height());
    EXPECT_TRUE(std::equal(want->data(), want->data() + want->byteSize(), got->data()));
    if (c.made) {
      EXPECT_EQ(got, photo.pixels.levelCopy);
    }
  }
}

// How many bands a large picture decodes in, on the processors the program
// may use and by what the file allows; the rows are the decode in one's
// whatever the bands. On two processors a second band comes only where the
// codes are dense (the photo's fine detail), not where they are sparse (the
// checkerboard's single coefficients). Entered bands take a row of no
// account written with the file's tables, also where tables made for a
// picture lack the code of an end of block and of a DC difference of 0 (a
// checkerboard of fine squares over light and dark columns of blocks), and
// where every component shares one table set. A file that cannot be entered
// (restart intervals that end within rows) decodes in the three bands read
// from the scan's start where there are processors to spare for them, in
// fewer where there are not, never in six each reading from the start.
TEST_F(ImageFilesTest, JpegBandsFollowTheProcessorsAndTheTables) {
  constexpr int kWidth = 2048;
  constexpr int kHeight = 2064;
  enum Kind { kPhoto, kRgb, kCheckerboard, kRestartsWithinRows };
  const struct {
    const char* name;
    Kind kind;
    int processors;
    std::size_t starts;  // of bands after the first
  } cases[] = {
      {"420 photo, 8 processors", kPhoto, 8, 5},
      {"420 photo, 3 processors", kPhoto, 3, 1},
      {"420 photo, 2 processors", kPhoto, 2, 1},
      {"420 photo, 1 processor", kPhoto, 1, 0},
      {"RGB, 8 processors", kRgb, 8, 5},
      {"checkerboard, 8 processors", kCheckerboard, 8, 5},
      {"checkerboard, 3 processors", kCheckerboard, 3, 1},
      {"checkerboard, 2 processors", kCheckerboard, 2, 0},
      {"restarts within rows, 8 processors", kRestartsWithinRows, 8, 2},
      {"restarts within rows, 3 processors", kRestartsWithinRows, 3, 1},
      {"restarts within rows, 2 processors", kRestartsWithinRows, 2, 0},
  };
  QByteArray files[4];
  for (const Kind kind : {kPhoto, kRgb, kCheckerboard, kRestartsWithinRows}) {
    std::vector<unsigned char> input(std::size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        unsigned char* p = &input[(std::size_t(y) * kWidth + x) * 3];
        for (int k = 0; k < 3; ++k) {
          p[k] = kind == kCheckerboard ? static_cast<unsigned char>(((x / 8) % 2 == 0 ? 70 : 150) + ((x ^ y) & 1) * 60)
                                       : static_cast<unsigned char>(x * (3 + k) + y * (1 + 2 * k) + ((x * y) & 31));
        }
      }
    }
    files[kind] = test::libjpegCompressed(kWidth, kHeight, 3, JCS_RGB, input, [&](jpeg_compress_struct& info) {
      jpeg_set_quality(&info, 92, TRUE);
      if (kind == kRgb) jpeg_set_colorspace(&info, JCS_RGB);
      if (kind == kCheckerboard) info.optimize_coding = TRUE;
      if (kind == kRestartsWithinRows) info.restart_interval = 7;
    });
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test::WorkerCountGuard processors(c.processors);
    const BandedDecode decoded = decodedBothWays(files[c.kind], 6);
    ASSERT_TRUE(decoded.whole);
    ASSERT_TRUE(decoded.banded);
    EXPECT_EQ(decoded.starts.size(), c.starts) << testing::PrintToString(decoded.starts);
    EXPECT_EQ(decoded.firstDifferent, -1);
  }
}

// Pixels come only with a picture the direct decode made: none for one
// GraphicsMagick decoded (another format, a damaged JPEG), whose picture is
// loadPhoto's as ever.
TEST_F(ImageFilesTest, PixelsComeOnlyFromTheDirectJpegDecode) {
  Magick::Image deep = imagefiletest::detailedPhoto(40, 30);
  deep.depth(16);
  const QByteArray jpeg = test::encode(imagefiletest::detailedPhoto(40, 30), "JPEG");
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"deep.png", test::encode(deep, "PNG")},
      {"plain.png", test::encode(imagefiletest::detailedPhoto(40, 30), "PNG")},
      {"corrupt.jpg", test::damagedJpeg(jpeg, test::JpegDamage::kNoEndMarker)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = written(QString::fromLatin1(c.name), c.bytes);
    Magick::Image plain;
    Magick::Image withPixels;
    PhotoPixels pixels;
    pixels.image = std::make_shared<orv::image::OvImage8>(1, 1, orv::image::kFormatBGRA, true);
    pixels.detected = true;
    const int result = loadPhoto(path, plain);
    ASSERT_EQ(loadPhoto(path, withPixels, false, pixels, true), result);
    EXPECT_FALSE(pixels.image);
    EXPECT_FALSE(pixels.detected);
    if (result == kIoSuccess) {
      EXPECT_TRUE(test::bgraOf(withPixels) == test::bgraOf(plain));
    }
  }
  PhotoPixels pixels;
  Magick::Image missing;
  EXPECT_EQ(loadPhoto(file(QStringLiteral("missing.jpg")), missing, false, pixels, true), kIoFileMissing);
  EXPECT_FALSE(pixels.image);
}

// The 16-bit samples of a picture's pixel cache, opacity included.
std::vector<Magick::Quantum> pixelCacheOf(const Magick::Image& image) {
  const Magick::PixelPacket* packets = image.getConstPixels(0, 0, image.columns(), image.rows());
  std::vector<Magick::Quantum> samples;
  for (std::size_t i = 0; packets && i < std::size_t(image.columns()) * image.rows(); ++i) {
    samples.insert(samples.end(), {packets[i].red, packets[i].green, packets[i].blue, packets[i].opacity});
  }
  return samples;
}

// The output's and the canvas's decode: a JPEG whose colours stay as they are (RGB or grey,
// turned or not, progressive, with a profile or without) comes as its 8-bit
// pixels alone, equal to the export of loadPhoto's picture, with that
// picture's size, resolution and profile and the key colour detection of
// those pixels; the decision is asked with the profile that picture
// carries. Every other file (a CMYK or damaged JPEG, a PNG), and any JPEG
// whose colours are to be converted, is loadPhoto's picture.
TEST_F(ImageFilesTest, TheOutputsDecodeMakesOnlyPixelsOfAPhotoWhoseColoursStay) {
  const Magick::Blob wide = test::rgbDisplayBlob(L"Wide test RGB");
  const auto jpeg = [](const Magick::Blob& profile, Magick::ColorspaceType space, bool progressive) {
    Magick::Image picture = imagefiletest::detailedPhoto(57, 41);
    picture.density(Magick::Geometry(300, 240));
    picture.resolutionUnits(Magick::PixelsPerInchResolution);
    if (profile.length() != 0) picture.iccColorProfile(profile);
    if (space == Magick::GRAYColorspace) picture.type(Magick::GrayscaleType);
    if (space == Magick::CMYKColorspace) picture.colorSpace(Magick::CMYKColorspace);
    if (progressive) picture.interlaceType(Magick::LineInterlace);
    return test::encode(picture, "JPEG");
  };
  const QByteArray plain = jpeg(Magick::Blob(), Magick::RGBColorspace, false);
  Magick::Image centimetres = imagefiletest::detailedPhoto(30, 20);
  centimetres.density(Magick::Geometry(118, 47));
  centimetres.resolutionUnits(Magick::PixelsPerCentimeterResolution);
  const struct {
    const char* name;
    QByteArray bytes;
    bool pixelsOnly;  // when the colours stay
  } cases[] = {
      {"plain.jpg", plain, true},
      {"turned 6.jpg", test::withOrientation(plain, 6), true},
      {"turned 3.jpg", test::withOrientation(plain, 3), true},
      {"srgb.jpg", jpeg(sRgbProfileBlob(), Magick::RGBColorspace, false), true},
      {"wide.jpg", test::withOrientation(jpeg(wide, Magick::RGBColorspace, false), 8), true},
      {"progressive.jpg", jpeg(Magick::Blob(), Magick::RGBColorspace, true), true},
      {"grey.jpg", jpeg(sRgbProfileBlob(), Magick::GRAYColorspace, false), true},
      {"centimetres.jpg", test::encode(centimetres, "JPEG"), true},
      {"cmyk.jpg", jpeg(Magick::Blob(), Magick::CMYKColorspace, false), false},
      {"damaged.jpg", test::damagedJpeg(plain, test::JpegDamage::kNoEndMarker), false},
      {"photo.png", test::encode(imagefiletest::detailedPhoto(57, 41), "PNG"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = written(QString::fromLatin1(c.name), c.bytes);
    Magick::Image reference;
    ASSERT_EQ(loadPhoto(path, reference, true), kIoSuccess);
    const std::vector<unsigned char> exported = test::bgraOf(reference);
    const Magick::Blob referenceProfile = reference.iccColorProfile();
    const auto sameProfile = [&](const Magick::Blob& blob) {
      return blob.length() == referenceProfile.length() &&
             (blob.length() == 0 || std::memcmp(blob.data(), referenceProfile.data(), blob.length()) == 0);
    };
    for (const bool stay : {true, false}) {
      SCOPED_TRACE(stay ? "colours stay" : "colours converted");
      int asked = 0;
      bool askedWithItsProfile = true;
      DecodedPhoto photo;
      const auto keepsColours = [&](const Magick::Blob& profile) {
        ++asked;
        askedWithItsProfile = askedWithItsProfile && sameProfile(profile);
        return stay;
      };
      ASSERT_EQ(loadPhotoOrItsPixels(path, true, true, keepsColours, photo), kIoSuccess);
      EXPECT_TRUE(askedWithItsProfile);
      const bool pixelsOnly = stay && c.pixelsOnly;
      ASSERT_EQ(!photo.image.isValid(), pixelsOnly);
      {
        // With the pixels beside the picture, those loadPhoto makes.
        SCOPED_TRACE("pixels beside");
        DecodedPhoto beside;
        const int askedBefore = asked;
        ASSERT_EQ(loadPhotoOrItsPixels(path, true, true, keepsColours, beside, true), kIoSuccess);
        asked = askedBefore;
        Magick::Image picture;
        PhotoPixels expected;
        ASSERT_EQ(loadPhoto(path, picture, true, expected, true), kIoSuccess);
        EXPECT_EQ(beside.image.isValid(), !pixelsOnly);
        ASSERT_EQ(bool(beside.pixels.image), bool(expected.image));
        if (expected.image) {
          EXPECT_TRUE(std::equal(exported.begin(), exported.end(), beside.pixels.image->data()));
          EXPECT_EQ(beside.pixels.detected, expected.detected);
          EXPECT_EQ(beside.pixels.backdrop, expected.backdrop);
        }
      }
      EXPECT_EQ(photo.size, QSize(int(reference.columns()), int(reference.rows())));
      EXPECT_EQ(photo.dpiX, dpiFromResolution(reference.xResolution(), reference));
      EXPECT_EQ(photo.dpiY, dpiFromResolution(reference.yResolution(), reference));
      EXPECT_TRUE(sameProfile(photo.embeddedProfile));
      if (!pixelsOnly) {
        EXPECT_FALSE(photo.pixels.image);
        EXPECT_TRUE(test::bgraOf(photo.image) == exported);
        EXPECT_EQ(photo.image.iccColorProfile().length(), referenceProfile.length());
        continue;
      }
      EXPECT_EQ(asked, 1);
      const orv::image::OvImage8Ptr& pixels = photo.pixels.image;
      ASSERT_TRUE(pixels);
      ASSERT_EQ(pixels->width(), int(reference.columns()));
      ASSERT_EQ(pixels->height(), int(reference.rows()));
      EXPECT_EQ(pixels->format(), orv::image::kFormatBGRA);
      EXPECT_TRUE(std::equal(exported.begin(), exported.end(), pixels->data()));
      ASSERT_TRUE(photo.pixels.detected);
      expectDetectionOf(photo.pixels);
      // The picture made of the pixels when one is needed after all (to be
      // converted or scaled) is the decode's own.
      const Magick::Image made = pictureOfPixels(*pixels, photo.embeddedProfile);
      EXPECT_TRUE(pixelCacheOf(made) == pixelCacheOf(reference));
      EXPECT_TRUE(sameProfile(made.iccColorProfile()));
      EXPECT_FALSE(made.matte());
    }
  }
  DecodedPhoto missing;
  EXPECT_EQ(loadPhotoOrItsPixels(file(QStringLiteral("missing.jpg")), true, true,
                               [](const Magick::Blob&) { return true; }, missing),
            kIoFileMissing);
  EXPECT_FALSE(missing.image.isValid());
  EXPECT_FALSE(missing.pixels.image);
}

// A progressive JPEG of `scans` scans (after the DC one, the AC band of each
// colour component split evenly), written with libjpeg's own encoder.
QByteArray jpegWithScans(int scans) {
  constexpr int kSide = 24;
  std::vector<unsigned char> rgb(kSide * kSide * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 37);
  const int perComponent = (scans - 1) / 3;
  std::vector<jpeg_scan_info> script(1 + 3 * perComponent);
  script[0] = {3, {0, 1, 2, 0}, 0, 0, 0, 0};
  for (int c = 0; c < 3; ++c) {
    for (int band = 0; band < perComponent; ++band) {
      const int from = 1 + band * 63 / perComponent;
      const int to = (band + 1) * 63 / perComponent;
      script[1 + c * perComponent + band] = {1, {c, 0, 0, 0}, from, to, 0, 0};
    }
  }
  return test::libjpegCompressed(kSide, kSide, 3, JCS_RGB, rgb, [&](jpeg_compress_struct& info) {
    info.scan_info = script.data();
    info.num_scans = int(script.size());
  });
}

// Scans are passes over the whole picture: the direct decode stops where
// GraphicsMagick's reader does, and leaves the file to it.
TEST_F(ImageFilesTest, DirectJpegDecodeRefusesFilesOfTooManyScans) {
  for (const int scans : {64, 190}) {
    SCOPED_TRACE(scans);
    const QByteArray bytes = jpegWithScans(scans);
    DecodedJpeg decoded;
    EXPECT_EQ(decodeJpeg(bytes.constData(), std::size_t(bytes.size()), 1, kMaxImagePixels, decoded), scans <= 100);
    const QString path = written(QStringLiteral("scans%1.jpg").arg(scans), bytes);
    Magick::Image reference;
    Magick::Image direct;
    const int expected = loadPhotoWithMagick(path, reference);
    ASSERT_EQ(loadPhoto(path, direct), expected);
    if (expected == kIoSuccess) {
      EXPECT_TRUE(test::bgraOf(direct) == test::bgraOf(reference));
    }
  }
}

// A CMYK or YCCK photo looks like its RGB twin wherever it is read: the
// canvas's and the export's decode, GraphicsMagick's (which a damaged file
// goes to), the thumbnails' reduced decode and the thumbnail itself. Its
// stored values follow the Adobe marker's rule, or go through its own
// profile while colour management is on; the profile it carries then is
// sRGB's, and none without colour management.
TEST_F(ImageFilesTest, ACmykJpegLooksLikeItsRgbTwin) {
  const Magick::Image twin = imagefiletest::smoothColours(96, 64);
  const QByteArray profile = imagefiletest::exchangingCmykProfile();
  ASSERT_FALSE(profile.isEmpty());
  const Magick::Image throughProfile = imagefiletest::exchangedRedAndBlue(twin);
  // Profiles that cannot convert CMYK leave the plain rule in force.
  QByteArray rgbProfile(static_cast<const char*>(sRgbProfileBlob().data()), qsizetype(sRgbProfileBlob().length()));
  QByteArray brokenProfile = profile.left(200) + QByteArray(300, 'x');
  enum Embedded { kNone, kCmyk, kRgb, kBroken };
  const QByteArray* embeddedBytes[] = {nullptr, &profile, &rgbProfile, &brokenProfile};
  const struct {
    const char* name;
    bool adobe;
    bool ycck;
    bool endMarker;  // without it the file goes to GraphicsMagick
    Embedded embedded;
  } cases[] = {
      {"inverted, Adobe marker", true, false, true, kNone},
      {"ink amounts, no marker", false, false, true, kNone},
      {"YCCK", true, true, true, kNone},
      {"inverted, no end marker", true, false, false, kNone},
      {"ink amounts, no end marker", false, false, false, kNone},
      {"inverted, own profile", true, false, true, kCmyk},
      {"ink amounts, own profile", false, false, true, kCmyk},
      {"YCCK, own profile, no end marker", true, true, false, kCmyk},
      {"inverted, an RGB profile", true, false, true, kRgb},
      {"inverted, a broken profile", true, false, true, kBroken},
  };
  const auto expectLike = [](const Magick::Image& image, const Magick::Image& expected, const char* read) {
    SCOPED_TRACE(read);
    ASSERT_EQ(image.columns(), expected.columns());
    ASSERT_EQ(image.rows(), expected.rows());
    const imagefiletest::Difference d = imagefiletest::differenceOf(test::bgraOf(image), test::bgraOf(expected));
    EXPECT_LT(d.mean, 2.0);
    EXPECT_LE(d.largest, 16);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray* embedded = embeddedBytes[c.embedded];
    QByteArray bytes = test::cmykJpeg(twin, c.adobe, c.ycck, embedded ? *embedded : QByteArray());
    if (!c.endMarker) bytes = test::damagedJpeg(bytes, test::JpegDamage::kNoEndMarker);
    const QString path = written(QStringLiteral("cmyk.jpg"), bytes);
    for (const bool managed : {false, true}) {
      SCOPED_TRACE(managed ? "colour managed" : "not colour managed");
      const bool viaProfile = managed && c.embedded == kCmyk;
      const Magick::Image& expected = viaProfile ? throughProfile : twin;
      Magick::Image image;
      ASSERT_EQ(loadPhoto(path, image, managed), kIoSuccess);
      expectLike(image, expected, "loadPhoto");
      EXPECT_EQ(image.colorSpace(), Magick::RGBColorspace);
      const Magick::Blob carried = image.iccColorProfile();
      const Magick::Blob srgb = sRgbProfileBlob();
      // sRGB's is made afresh with its date each time: known by its name.
      EXPECT_EQ(carried.length(), viaProfile ? srgb.length() : 0u);
      if (viaProfile && carried.length() > 0) {
        EXPECT_EQ(profileDescription(IccProfile::fromBlob(carried).get()),
                  profileDescription(IccProfile::sRgb().get()));
      }
      Magick::Image magick;
      ASSERT_EQ(loadPhotoWithMagick(path, magick, managed), kIoSuccess);
      expectLike(magick, expected, "loadPhotoWithMagick");
      Magick::Image reduced;
      QSize fullSize;
      ASSERT_EQ(loadPhotoReduced(path, 20, 10, reduced, fullSize, managed), kIoSuccess);
      Magick::Image expectedReduced(expected);
      expectedReduced.scale(Magick::Geometry(reduced.columns(), reduced.rows()));
      expectLike(reduced, expectedReduced, "loadPhotoReduced");
      ThumbnailCreatingData thumbnail(path, QUuid(), managed, QString(), false);
      thumbnail.loadThumbnail();
      ASSERT_EQ(thumbnail.result, kIoSuccess);
      Magick::Image expectedThumbnail = makeThumbnail(expected);
      expectLike(thumbnail.thumbnail, expectedThumbnail, "thumbnail");
    }
  }
}

}  // namespace
}  // namespace mtr::app

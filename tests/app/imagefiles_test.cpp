#include "app/files/imagefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <vector>

#include <cstdio>
#include <jpeglib.h>
#include <lcms2.h>
#include <tiffio.h>

#include "app/files/binaryfilereader.h"
#include "app/files/binaryfilewriter.h"
#include "app/jpeg/jpegdecoder.h"
#include "app/files/layersource.h"
#include "app/files/thumbnailcreatingdata.h"
#include "app/color/iccprofile.h"
#include "colortestsupport.h"
#include "imagefiletestsupport.h"
#include "imaging/keyers/autochromakeycolorselector.h"

namespace mtr::app {
namespace {

using test::Bgra;

class ImageFilesTest : public ::testing::Test {
protected:
  QString file(const QString& name) const { return dir_.filePath(name); }
  QString written(const QString& name, const QByteArray& bytes) const {
    const QString path = file(name);
    EXPECT_TRUE(test::writeFile(path, bytes));
    return path;
  }
  // Entries of the folder, to see that nothing half-written stays behind.
  QStringList entries() const { return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

  QTemporaryDir dir_;
};

// The upright test picture: four quadrants of distinct colours, wider than
// high, so that every turn and mirror shows.
constexpr int kUprightWidth = 64;
constexpr int kUprightHeight = 32;
const Bgra kQuadrants[2][2] = {{{0, 0, 255, 255}, {0, 255, 0, 255}}, {{255, 0, 0, 255}, {255, 255, 255, 255}}};

Bgra upright(int x, int y) { return kQuadrants[y >= kUprightHeight / 2][x >= kUprightWidth / 2]; }

// The picture as a camera stores it for each orientation: stored pixel
// (x, y) of a w x h frame is shown at the position the EXIF definition gives.
Magick::Image storedFor(int orientation) {
  const bool turned = orientation >= 5;
  const int w = turned ? kUprightHeight : kUprightWidth;
  const int h = turned ? kUprightWidth : kUprightHeight;
  return test::makeImage(w, h, [&](int x, int y) {
    switch (orientation) {
      case 2: return upright(w - 1 - x, y);
      case 3: return upright(w - 1 - x, h - 1 - y);
      case 4: return upright(x, h - 1 - y);
      case 5: return upright(y, x);
      case 6: return upright(h - 1 - y, x);
      case 7: return upright(h - 1 - y, w - 1 - x);
      case 8: return upright(y, w - 1 - x);
      default: return upright(x, y);
    }
  });
}

// Colour at the centre of each quadrant, within JPEG's error.
void expectUpright(const Magick::Image& image, int orientation) {
  ASSERT_EQ(image.columns(), unsigned(kUprightWidth)) << "orientation " << orientation;
  ASSERT_EQ(image.rows(), unsigned(kUprightHeight)) << "orientation " << orientation;
  const std::vector<unsigned char> pixels = test::bgraOf(image);
  for (int qy = 0; qy < 2; ++qy) {
    for (int qx = 0; qx < 2; ++qx) {
      const int x = kUprightWidth / 4 + qx * kUprightWidth / 2;
      const int y = kUprightHeight / 4 + qy * kUprightHeight / 2;
      const unsigned char* p = &pixels[(std::size_t(y) * kUprightWidth + x) * 4];
      const Bgra want = kQuadrants[qy][qx];
      EXPECT_NEAR(p[0], want.b, 24) << "orientation " << orientation << " quadrant " << qx << "," << qy;
      EXPECT_NEAR(p[1], want.g, 24) << "orientation " << orientation << " quadrant " << qx << "," << qy;
      EXPECT_NEAR(p[2], want.r, 24) << "orientation " << orientation << " quadrant " << qx << "," << qy;
      EXPECT_EQ(p[3], 255);
    }
  }
}

TEST_F(ImageFilesTest, EveryExifOrientationLoadsUpright) {
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const QString path = written(QStringLiteral("o%1.jpg").arg(orientation),
                                 test::withOrientation(test::encode(storedFor(orientation), "JPEG"), orientation));
    EXPECT_EQ(exifOrientation(path), orientation);
    Magick::Image image;
    ASSERT_EQ(loadPhoto(path, image), kIoSuccess) << orientation;
    expectUpright(image, orientation);

    // Written out again, the picture says it is upright, so that neither a
    // viewer nor a second load turns it once more.
    const QString again = file(QStringLiteral("again%1.jpg").arg(orientation));
    ASSERT_EQ(writeImageFile(again, image), kIoSuccess);
    EXPECT_LE(exifOrientation(again), 1);
    Magick::Image reloaded;
    ASSERT_EQ(loadPhoto(again, reloaded), kIoSuccess);
    expectUpright(reloaded, orientation);
  }
}

TEST_F(ImageFilesTest, OrientationTagMustBeAnUnsignedShortFrom1To8) {
  const QByteArray jpeg = test::encode(storedFor(1), "JPEG");
  EXPECT_EQ(exifOrientation(written("none.jpg", jpeg)), 0);
  EXPECT_EQ(exifOrientation(written("nine.jpg", test::withOrientation(jpeg, 9))), 0);
  EXPECT_EQ(exifOrientation(written("zero.jpg", test::withOrientation(jpeg, 0))), 0);
  const QByteArray asLong = test::withMetadata(jpeg, [](Exiv2::Image& image) {
    image.exifData()["Exif.Image.Orientation"] = std::uint32_t(6);
  });
  EXPECT_EQ(exifOrientation(written("long.jpg", asLong)), 0);
  EXPECT_EQ(exifOrientation(written("plain.png", test::encode(storedFor(1), "PNG"))), 0);
  EXPECT_EQ(exifOrientation(file("missing.jpg")), 0);
  EXPECT_EQ(exifOrientation(written("text.jpg", "not a picture")), 0);
}

TEST_F(ImageFilesTest, MissingEmptyAndUndecodableFiles) {
  Magick::Image image;
  EXPECT_EQ(loadPhoto(file("missing.jpg"), image), kIoFileMissing);
  EXPECT_EQ(readImageFile(file("missing.jpg"), image), kIoFileMissing);
  EXPECT_EQ(loadPhoto(written("empty.jpg", QByteArray()), image), kIoUnreadable);
  EXPECT_EQ(readImageFile(file("empty.jpg"), image), kIoUnreadable);
  EXPECT_EQ(loadPhoto(written("text.jpg", "just some words\n"), image), kIoUnreadable);
  EXPECT_EQ(readImageFile(file("text.jpg"), image), kIoUnreadable);
  // A folder exists but is no file.
  ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.jpg"));
  EXPECT_EQ(loadPhoto(file("folder.jpg"), image), kIoUnreadable);
  EXPECT_EQ(readImageFile(file("folder.jpg"), image), kIoUnreadable);
  // A JPEG cut in half.
  const QByteArray jpeg = test::encode(storedFor(1), "JPEG");
  EXPECT_EQ(loadPhoto(written("cut.jpg", jpeg.left(jpeg.size() / 2)), image), kIoUnreadable);
}

// Files whose readers would run other programs or open further files named
// inside them are no photos, whatever their name says.
TEST_F(ImageFilesTest, ScriptAndDocumentFormatsAreRefused) {
  const QByteArray documents[] = {
      "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 10 10\nshowpage\n",
      "%PDF-1.4\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF\n",
      "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">"
      "<image href=\"/etc/hostname\" width=\"4\" height=\"4\"/></svg>",
      "id=MagickCache\ncolumns=4 rows=4\n\f\n:\x1a",
      // MPEG video: decoded by an external program, whose refusal aborted the process.
      QByteArray("\0\0\1\xb3\0\0\0\0\n\n", 10),
  };
  int n = 0;
  for (const QByteArray& bytes : documents) {
    const QString path = written(QStringLiteral("doc%1.png").arg(n++), bytes);
    Magick::Image image;
    EXPECT_EQ(loadPhoto(path, image), kIoUnreadable) << bytes.left(12).constData();
    EXPECT_EQ(readImageFile(path, image), kIoUnreadable) << bytes.left(12).constData();
  }
}

// A name is only ever a name: "[1]" would pick a frame, "%d" a numbered
// series and "gif:" a format if GraphicsMagick saw it.
TEST_F(ImageFilesTest, NamesAreNeverReadAsInstructions) {
  const QByteArray png = test::encode(test::solid(6, 4, {10, 20, 30, 255}), "PNG");
  for (const QString& name : {QStringLiteral("frame[1].png"), QStringLiteral("series%d.png"),
                              QStringLiteral("gif:photo.png"), QStringLiteral("Ærøskøbing é.png")}) {
    const QString path = written(name, png);
    Magick::Image pinged;
    ASSERT_EQ(readImageFile(path, pinged), kIoSuccess) << name.toStdString();
    EXPECT_EQ(pinged.columns(), 6u);
    EXPECT_EQ(pinged.rows(), 4u);
    Magick::Image loaded;
    ASSERT_EQ(loadPhoto(path, loaded), kIoSuccess) << name.toStdString();
    EXPECT_EQ(loaded.columns(), 6u);
    EXPECT_EQ(writeImageFile(file("copy of " + name), loaded), kIoSuccess) << name.toStdString();
    EXPECT_EQ(test::readFile(file("copy of " + name)).left(4), QByteArray("\x89PNG"));
  }
}

// A bitmap header announcing width x height, with `dataBytes` bytes of data.
QByteArray pbm(int width, int height, qsizetype dataBytes) {
  return QByteArray("P4\n") + QByteArray::number(width) + ' ' + QByteArray::number(height) + '\n' +
         QByteArray(dataBytes, '\0');
}

TEST_F(ImageFilesTest, SizeLimitIsCheckedBeforeDecoding) {
  Magick::Image image;
  // A few bytes that announce 3.6 gigapixels: refused from the header alone.
  const QString bomb = written("bomb.pbm", pbm(60000, 60000, 16));
  EXPECT_EQ(loadPhoto(bomb, image), kIoTooLarge);
  Magick::Image pinged;
  ASSERT_EQ(readImageFile(bomb, pinged), kIoSuccess);
  EXPECT_EQ(pinged.columns(), 60000u);

  const QString over = written("over.pbm", pbm(8501, 8500, 16));
  EXPECT_EQ(loadPhoto(over, image), kIoTooLarge);
  EXPECT_EQ(readImageFile(over, pinged), kIoSuccess);

  const QString limit = written("limit.pbm", pbm(8500, 8500, qsizetype(8500 / 8 + 1) * 8500));
  EXPECT_EQ(readImageFile(limit, pinged), kIoSuccess);
  ASSERT_EQ(loadPhoto(limit, image), kIoSuccess);
  EXPECT_EQ(image.columns(), 8500u);
  EXPECT_EQ(image.rows(), 8500u);
}

// Bytes this process has read through read() so far.
qint64 bytesReadByProcess() {
  QFile io(QStringLiteral("/proc/self/io"));
  if (!io.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : io.readAll().split('\n')) {
    if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
  }
  return -1;
}

// Checking a photo costs its header, whatever the photo's size and wherever
// its format keeps the header (a TIFF directory is written after the pixels).
TEST_F(ImageFilesTest, ReadImageFileReadsTheHeaderNotThePhoto) {
  if (bytesReadByProcess() < 0) GTEST_SKIP() << "no /proc/self/io";
  // Noise keeps every format from compressing the photo small.
  const Magick::Image noise = test::makeImage(1600, 1200, [](int x, int y) {
    const unsigned h = unsigned(x) * 2654435761u ^ unsigned(y) * 40503u;
    return test::Bgra{uchar(h >> 3), uchar(h >> 11), uchar(h >> 19), 255};
  });
  for (const char* format : {"JPEG", "TIFF", "PNG", "BMP"}) {
    const QByteArray bytes = test::encode(noise, format);
    ASSERT_GT(bytes.size(), 2 * 1024 * 1024) << format;
    const QString path = written(QStringLiteral("photo.") + QString::fromLatin1(format).toLower(), bytes);
    Magick::Image pinged;
    const qint64 before = bytesReadByProcess();
    ASSERT_EQ(readImageFile(path, pinged), kIoSuccess) << format;
    EXPECT_LT(bytesReadByProcess() - before, 256 * 1024) << format << " of " << bytes.size() << " bytes";
    EXPECT_EQ(pinged.columns(), 1600u) << format;
    EXPECT_EQ(pinged.rows(), 1200u) << format;
  }
  // A header announcing a picture, followed by a terabyte (a sparse file): no
  // photo is that large, so it is refused from its size without a read.
  QFile huge(written("huge.pbm", QByteArray("P4\n6000 4000\n")));
  if (huge.resize(qint64(1) << 40)) {
    Magick::Image pinged;
    const qint64 before = bytesReadByProcess();
    EXPECT_EQ(readImageFile(huge.fileName(), pinged), kIoUnreadable);
    EXPECT_LT(bytesReadByProcess() - before, 256 * 1024);
  }
}

// A camera-like picture for the decoder comparison: gradients, fine detail
// and hard colour edges, of odd size so that the last chroma block is partial.
Magick::Image detailedPhoto(int w, int h) {
  return test::makeImage(w, h, [](int x, int y) {
    const auto byte = [](int v) { return static_cast<unsigned char>(v & 255); };
    if ((x / 7 + y / 5) % 6 == 0) return Bgra{byte(x * 13), 255, byte(y * 29), 255};
    return Bgra{byte(x * 3 + y), byte((x ^ y) * 5), byte(x * y / 7), 255};
  });
}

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
    Magick::Image picture = detailedPhoto(97, 61);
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

// Takes B, G, R, A rows in up to `taken` bands as the canvas's sink does,
// into one buffer, and notes where the decode's bands start.
class BandedRows : public JpegRowSink {
public:
  explicit BandedRows(int taken) : taken(taken) {}
  bool begin(int w, int h, int c) override {
    width = w;
    height = h;
    channels = c;
    pixels.assign(std::size_t(w) * std::size_t(h) * 4, 0);
    return true;
  }
  bool takesBgra() const override { return true; }
  int bandsTaken() const override { return taken; }
  void bands(const std::vector<int>& rows) override { starts = rows; }
  unsigned char* rowTarget(int y) override { return pixels.data() + std::size_t(y) * std::size_t(width) * 4; }
  bool rows(const unsigned char* rows, int first, int count) override {
    if (channels != 1) return true;
    unsigned char* q = rowTarget(first);
    for (std::size_t i = 0; i < std::size_t(width) * std::size_t(count); ++i, q += 4) {
      q[0] = q[1] = q[2] = rows[i];
      q[3] = 255;
    }
    return true;
  }
  int width = 0;
  int height = 0;
  int channels = 0;
  int taken = 1;
  std::vector<int> starts;
  std::vector<unsigned char> pixels;
};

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
  BandedRows banded(taken);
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
  Magick::Image deep = detailedPhoto(40, 30);
  deep.depth(16);
  const QByteArray jpeg = test::encode(detailedPhoto(40, 30), "JPEG");
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"deep.png", test::encode(deep, "PNG")},
      {"plain.png", test::encode(detailedPhoto(40, 30), "PNG")},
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
    Magick::Image picture = detailedPhoto(57, 41);
    picture.density(Magick::Geometry(300, 240));
    picture.resolutionUnits(Magick::PixelsPerInchResolution);
    if (profile.length() != 0) picture.iccColorProfile(profile);
    if (space == Magick::GRAYColorspace) picture.type(Magick::GrayscaleType);
    if (space == Magick::CMYKColorspace) picture.colorSpace(Magick::CMYKColorspace);
    if (progressive) picture.interlaceType(Magick::LineInterlace);
    return test::encode(picture, "JPEG");
  };
  const QByteArray plain = jpeg(Magick::Blob(), Magick::RGBColorspace, false);
  Magick::Image centimetres = detailedPhoto(30, 20);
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
      {"photo.png", test::encode(detailedPhoto(57, 41), "PNG"), false},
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
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = kSide;
  info.image_height = kSide;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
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
  info.scan_info = script.data();
  info.num_scans = int(script.size());
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = &rgb[info.next_scanline * kSide * 3];
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
  std::free(out);
  return bytes;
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

// The file's pixels as libjpeg decodes them with its defaults, as B, G, R, A;
// empty when it warns or fails.
std::vector<unsigned char> libjpegDecoded(const QByteArray& bytes) {
  struct Errors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool warned = false;
  } errors;
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = [](j_common_ptr i) { std::longjmp(reinterpret_cast<Errors*>(i->err)->jump, 1); };
  errors.manager.emit_message = [](j_common_ptr i, int level) {
    if (level < 0) reinterpret_cast<Errors*>(i->err)->warned = true;
  };
  jpeg_create_decompress(&info);
  std::vector<unsigned char> rgb;
  std::vector<unsigned char> bgra;
  if (setjmp(errors.jump) == 0) {
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    rgb.resize(std::size_t(info.output_width) * info.output_height * 3);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = &rgb[std::size_t(info.output_scanline) * info.output_width * 3];
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    if (!errors.warned) {
      for (std::size_t i = 0; i < rgb.size(); i += 3) bgra.insert(bgra.end(), {rgb[i + 2], rgb[i + 1], rgb[i], 255});
    }
  }
  jpeg_destroy_decompress(&info);
  return bgra;
}

// GraphicsMagick decodes a JPEG cut off inside its picture with a mere
// warning, whole in size and grey from the cut down; such a file is
// unreadable on every decode, whether or not an end marker follows the cut,
// in whichever scan of a progressive file the data stops, and however it
// is coded. One that lacks only its end marker (cameras and transfers write
// those) is the whole picture and loads as such, and so does a progressive
// file cut between two scans and ended there: a shorter script, as valid
// as the whole one. Bytes lost up to a marker inside the picture cut it
// too, unless that marker is a restart marker: libjpeg takes the picture up
// again there, and the photo loads with only that interval spoilt; so it
// does with a whole interval and its marker gone, but another marker where
// an interval should begin is a cut. A file of one scan per component that
// stops before the last component's scan has a component never sent.
TEST_F(ImageFilesTest, AJpegCutOffInsideItsPictureIsUnreadable) {
  using test::JpegDamage;
  constexpr int kNotMade = -1;  // the damage needs a segment the file has not
  const struct {
    const char* name;
    JpegDamage damage;
    int expected;
    int withRestarts;  // expected of a file with restart markers
    bool whole;        // the picture loads unchanged
  } damages[] = {
      {"whole", JpegDamage::kNone, kIoSuccess, kIoSuccess, true},
      {"cut halfway", JpegDamage::kCutHalfway, kIoUnreadable, kIoUnreadable, false},
      {"cut just before the end", JpegDamage::kCutBeforeTheEnd, kIoUnreadable, kIoUnreadable, false},
      {"cut halfway, end marker", JpegDamage::kCutHalfwayEndMarked, kIoUnreadable, kIoUnreadable, false},
      {"cut just before the end, end marker", JpegDamage::kCutBeforeTheEndEndMarked, kIoUnreadable,
       kIoUnreadable, false},
      {"bytes lost in the middle", JpegDamage::kLostInTheMiddle, kIoUnreadable, kIoSuccess, false},
      {"cut between two scans, end marker", JpegDamage::kCutBetweenScans, kIoUnreadable, kIoUnreadable, false},
      {"cut before the last scan, end marker", JpegDamage::kCutBeforeTheLastScan, kIoUnreadable, kIoUnreadable,
       false},
      {"cut where an interval begins, end marker", JpegDamage::kCutWhereAnIntervalBegins, kNotMade,
       kIoUnreadable, false},
      {"an interval lost whole", JpegDamage::kIntervalLostWhole, kNotMade, kIoSuccess, false},
      {"no end marker", JpegDamage::kNoEndMarker, kIoSuccess, kIoSuccess, true},
      {"corrupt segment", JpegDamage::kCorruptSegment, kIoUnreadable, kIoUnreadable, false},
  };
  // GraphicsMagick's encoder (the direct decode; CMYK went to
  // GraphicsMagick's decode before it was converted there too) and
  // libjpeg's.
  const struct {
    const char* name;
    bool cmyk;
    bool byLibjpeg;
    test::LibjpegWriting writing;
  } kinds[] = {{"baseline", false, false, test::libjpegWriting(false)},
               {"progressive", false, false, test::libjpegWriting(true)},
               {"cmyk", true, false, test::libjpegWriting(false)},
               {"baseline with restarts", false, true, test::libjpegWriting(false, true)},
               {"progressive with restarts", false, true, test::libjpegWriting(true, true)},
               {"arithmetic baseline", false, true, test::libjpegWriting(false, false, true)},
               {"arithmetic progressive", false, true, test::libjpegWriting(true, false, true)},
               {"arithmetic baseline with restarts", false, true, test::libjpegWriting(false, true, true)},
               {"arithmetic progressive with restarts", false, true, test::libjpegWriting(true, true, true)},
               {"one scan per component", false, true, test::libjpegWriting(false, false, false, true)}};
  for (const auto& kind : kinds) {
    Magick::Image picture = test::photoLike(160, 120);
    QByteArray jpeg;
    if (kind.byLibjpeg) {
      jpeg = test::libjpegEncoded(picture, kind.writing);
    } else {
      if (kind.cmyk) picture.colorSpace(Magick::CMYKColorspace);
      if (kind.writing.progressive) picture.interlaceType(Magick::LineInterlace);
      jpeg = test::encode(picture, "JPEG");
    }
    Magick::Image whole;
    ASSERT_EQ(loadPhoto(written(QStringLiteral("%1.jpg").arg(kind.name), jpeg), whole), kIoSuccess);
    for (const auto& damage : damages) {
      SCOPED_TRACE(std::string(kind.name) + ", " + damage.name);
      int expected = kind.writing.restarts ? damage.withRestarts : damage.expected;
      // Arithmetic-coded files have no Huffman tables, and a cut of a
      // scan's last bytes of arithmetic code cannot be told from its end,
      // whose last zero bytes an encoder leaves out.
      if (expected == kNotMade ||
          (kind.writing.arithmetic &&
           (damage.damage == JpegDamage::kCorruptSegment || damage.damage == JpegDamage::kCutBeforeTheEnd ||
            damage.damage == JpegDamage::kCutBeforeTheEndEndMarked))) {
        continue;
      }
      if (kind.writing.progressive &&
          (damage.damage == JpegDamage::kCutBetweenScans || damage.damage == JpegDamage::kCutBeforeTheLastScan)) {
        expected = kIoSuccess;
      }
      const QString path =
          written(QStringLiteral("%1 %2.jpg").arg(kind.name, damage.name), test::damagedJpeg(jpeg, damage.damage));
      Magick::Image image;
      EXPECT_EQ(loadPhoto(path, image), expected);
      if (expected == kIoSuccess) {
        EXPECT_EQ(image.columns(), whole.columns());
        EXPECT_EQ(image.rows(), whole.rows());
        EXPECT_EQ(test::bgraOf(image) == test::bgraOf(whole), damage.whole);
      }
      Magick::Image reference;
      EXPECT_EQ(loadPhotoWithMagick(path, reference), expected);
      // The thumbnails' decode, which libjpeg scales down (here by 4).
      Magick::Image reduced;
      QSize fullSize;
      EXPECT_EQ(loadPhotoReduced(path, 10, 10, reduced, fullSize), expected);
    }
  }
}

// Where each scan's data lies in the file (from the end of its header to
// the first marker but a restart marker), and whether the scan refines DC
// values.
struct ScanData {
  int begin;
  int end;
  bool refinesDc;
};
std::vector<ScanData> scanDataOf(const QByteArray& jpeg) {
  const auto byte = [&](int at) { return static_cast<unsigned char>(jpeg[at]); };
  std::vector<ScanData> scans;
  int at = 2;
  while (at + 4 <= jpeg.size() && byte(at) == 0xFF && byte(at + 1) != 0xD9) {
    const int length = byte(at + 2) << 8 | byte(at + 3);
    if (byte(at + 1) != 0xDA) {
      at += 2 + length;
      continue;
    }
    const int selection = at + 5 + 2 * byte(at + 4);  // Ss, Se, then Ah and Al
    ScanData scan{at + 2 + length, at + 2 + length, byte(selection) == 0 && (byte(selection + 2) >> 4) != 0};
    while (scan.end + 1 < jpeg.size() &&
           !(byte(scan.end) == 0xFF && byte(scan.end + 1) != 0 && (byte(scan.end + 1) & 0xF8) != 0xD0)) {
      ++scan.end;
    }
    scans.push_back(scan);
    at = scan.end;
  }
  return scans;
}

// An arithmetic-coded scan stops early by design (its last zero bytes are
// left out), but one cut inside its data is told from a whole one by the
// zero bytes its decoder takes past the cut: in the middle of the picture,
// inside its last two rows of MCUs, in any scan of a progressive file, with
// restart markers, with or without an end marker after the cut. Not here
// (see the decoder's limits): the last bytes of a scan, a scan cut before
// its first byte of data (a progressive file reads it as a scan that adds
// nothing, as if cut between two scans), and a scan that refines DC values,
// which takes a bit a block whatever the picture, so that its rest costs a
// cut as much as a whole scan.
TEST_F(ImageFilesTest, AnArithmeticJpegCutInsideAScanIsUnreadable) {
  constexpr int kLastBytes = 32;
  // Through each scan's data, denser in its last rows.
  constexpr double kPoints[] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95, 0.97, 0.99};
  test::LibjpegWriting greyWithRestarts = test::libjpegWriting(true, true, true);
  greyWithRestarts.grey = true;
  const struct {
    const char* name;
    Magick::Image picture;
    test::LibjpegWriting writing;
  } kinds[] = {{"sequential", test::photoLike(640, 480), test::libjpegWriting(false, false, true)},
               {"progressive", test::photoLike(160, 120), test::libjpegWriting(true, false, true)},
               {"grey progressive with restarts", test::photoLike(160, 120), greyWithRestarts}};
  for (const auto& kind : kinds) {
    const QByteArray jpeg = test::libjpegEncoded(kind.picture, kind.writing);
    const std::vector<ScanData> scans = scanDataOf(jpeg);
    ASSERT_EQ(scans.size(), kind.writing.progressive ? (kind.writing.grey ? 6u : 10u) : 1u);
    for (std::size_t s = 0; s < scans.size(); ++s) {
      if (scans[s].refinesDc) continue;
      for (const double point : kPoints) {
        const int at = scans[s].begin + int((scans[s].end - kLastBytes - scans[s].begin) * point);
        for (const bool endMarker : {false, true}) {
          SCOPED_TRACE(std::string(kind.name) + ", scan " + std::to_string(s + 1) + ", cut at " +
                       std::to_string(at) + (endMarker ? ", end marker" : ""));
          const QByteArray cut = jpeg.left(at) + (endMarker ? QByteArray("\xFF\xD9", 2) : QByteArray());
          EXPECT_TRUE(jpegScanDataCut(cut.constData(), std::size_t(cut.size())));
          DecodedJpeg decoded;
          EXPECT_FALSE(decodeJpeg(cut.constData(), std::size_t(cut.size()), 1, kMaxImagePixels, decoded));
        }
      }
    }
  }
  // A photo cut inside its last two rows of MCUs, as every reader of photos
  // reads it.
  const QByteArray jpeg = test::libjpegEncoded(test::photoLike(640, 480), test::libjpegWriting(false, false, true));
  for (const bool endMarker : {false, true}) {
    SCOPED_TRACE(endMarker);
    const QByteArray cut = jpeg.left(jpeg.size() * 95 / 100) + (endMarker ? QByteArray("\xFF\xD9", 2) : QByteArray());
    const QString path = written(QStringLiteral("cut.jpg"), cut);
    Magick::Image image;
    EXPECT_EQ(loadPhoto(path, image), kIoUnreadable);
    EXPECT_EQ(loadPhotoWithMagick(path, image), kIoUnreadable);
    QSize fullSize;
    EXPECT_EQ(loadPhotoReduced(path, 10, 10, image, fullSize), kIoUnreadable);
  }
}

// Smooth colours over the whole range, dark and light: JPEG keeps them
// within a level or two in any colour space.
Magick::Image smoothColours(int w, int h) {
  return test::makeImage(w, h, [=](int x, int y) {
    return Bgra{uchar((x + y) * 255 / (w + h - 2)), uchar(y * 255 / (h - 1)), uchar(x * 255 / (w - 1)), 255};
  });
}

// The JPEG's scans, coefficients as they are, written again arithmetic-coded
// in libjpeg's usual progression, as jpegtran -arithmetic -progressive
// writes them.
QByteArray arithmeticProgressiveCopy(const QByteArray& jpeg) {
  jpeg_decompress_struct in;
  jpeg_error_mgr inErrors;
  in.err = jpeg_std_error(&inErrors);
  jpeg_create_decompress(&in);
  jpeg_mem_src(&in, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&in, TRUE);
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&in);
  jpeg_compress_struct out;
  jpeg_error_mgr outErrors;
  out.err = jpeg_std_error(&outErrors);
  jpeg_create_compress(&out);
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&out, &bytes, &size);
  jpeg_copy_critical_parameters(&in, &out);
  out.arith_code = TRUE;
  jpeg_simple_progression(&out);
  jpeg_write_coefficients(&out, coefficients);
  jpeg_finish_compress(&out);
  jpeg_destroy_compress(&out);
  jpeg_finish_decompress(&in);
  jpeg_destroy_decompress(&in);
  QByteArray copy(reinterpret_cast<const char*>(bytes), qsizetype(size));
  std::free(bytes);
  return copy;
}

// Files whose data stops early by design are whole pictures: libjpeg
// decodes them without a word, and so does the program, to the same pixels.
// Scan scripts that leave coefficients short of their full precision, as
// scan optimisers and hand-made scripts write them; arithmetic-coded scans
// whose last bytes, all zero, were left out: steady content (a gradient, an
// even area) and decisions of even odds that come out zero (signs, the
// refinements of DC values) code to nothing but zero bits, so that rows of
// blocks, with coefficients not zero, may lie past the end of a scan's data.
TEST_F(ImageFilesTest, AJpegWhoseDataStopsEarlyByDesignLoadsAsLibjpegDecodesIt) {
  const struct {
    const char* name;
    std::vector<jpeg_scan_info> script;
  } scripts[] = {
      {"successive approximation never finished",
       {{3, {0, 1, 2}, 0, 0, 0, 1}, {1, {0}, 1, 63, 0, 1}, {1, {1}, 1, 63, 0, 1}, {1, {2}, 1, 63, 0, 1}}},
      {"last bits of the bands never refined",
       {{3, {0, 1, 2}, 0, 0, 0, 1},
        {1, {0}, 1, 5, 0, 2},
        {1, {2}, 1, 63, 0, 1},
        {1, {1}, 1, 63, 0, 1},
        {1, {0}, 6, 63, 0, 2},
        {1, {0}, 1, 63, 2, 1}}},
      {"coefficients 36 to 63 never sent",
       {{3, {0, 1, 2}, 0, 0, 0, 0}, {1, {0}, 1, 35, 0, 0}, {1, {1}, 1, 35, 0, 0}, {1, {2}, 1, 35, 0, 0}}},
      {"chroma AC never sent", {{3, {0, 1, 2}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 0}}},
  };
  const Magick::Image busy = test::photoLike(160, 120);
  const Magick::Image even = test::solid(160, 120, {90, 30, 200, 255});
  const Magick::Image evenBelow = test::makeImage(160, 120, [](int x, int y) {
    if (y >= 64) return Bgra{250, 250, 250, 255};
    return Bgra{uchar(x * 7 + (x ^ y) * 3), uchar(y * 5), uchar((x * 31) ^ (y * 17)), 255};
  });
  const auto gradient = [](int w, int h, bool vertical) {
    return test::makeImage(w, h, [=](int x, int y) {
      const auto v = uchar(vertical ? y * 255 / std::max(1, h - 1) : x * 255 / std::max(1, w - 1));
      return Bgra{v, v, v, 255};
    });
  };
  const Magick::Image noise = test::makeImage(640, 480, [](int x, int y) {
    std::uint32_t h = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return Bgra{uchar(h), uchar(h >> 8), uchar(h >> 16), 255};
  });
  struct Case {
    std::string name;
    QByteArray bytes;
  };
  std::vector<Case> cases;
  for (const bool arithmetic : {false, true}) {
    for (const auto& s : scripts) {
      test::LibjpegWriting writing;
      writing.arithmetic = arithmetic;
      writing.script = s.script;
      cases.push_back({std::string(s.name) + (arithmetic ? ", arithmetic" : ""), test::libjpegEncoded(busy, writing)});
    }
  }
  const struct {
    const char* name;
    Magick::Image picture;
  } pictures[] = {{"one colour", even},
                  {"even lower half", evenBelow},
                  {"vertical gradient 1 x 33", gradient(1, 33, true)},
                  {"vertical gradient", gradient(640, 480, true)},
                  {"horizontal gradient", gradient(640, 480, false)},
                  {"colour gradient", smoothColours(640, 480)},
                  {"narrow vertical gradient", gradient(17, 300, true)},
                  {"narrow horizontal gradient", gradient(300, 17, false)},
                  {"noise", noise},
                  {"odd size", test::photoLike(61, 47)}};
  test::LibjpegWriting greyProgressive = test::libjpegWriting(true, false, true);
  greyProgressive.grey = true;
  const struct {
    const char* name;
    test::LibjpegWriting writing;
  } writings[] = {{"arithmetic", test::libjpegWriting(false, false, true)},
                  {"arithmetic progressive", test::libjpegWriting(true, false, true)},
                  {"arithmetic progressive with restarts", test::libjpegWriting(true, true, true)},
                  {"arithmetic grey progressive", greyProgressive}};
  for (const auto& picture : pictures) {
    for (const auto& writing : writings) {
      cases.push_back(
          {std::string(picture.name) + ", " + writing.name, test::libjpegEncoded(picture.picture, writing.writing)});
    }
  }
  cases.push_back({"an ordinary photo made arithmetic progressive",
                   arithmeticProgressiveCopy(test::encode(test::photoLike(640, 480), "JPEG"))});
  cases.push_back({"an ordinary gradient made arithmetic progressive",
                   arithmeticProgressiveCopy(test::encode(smoothColours(640, 480), "JPEG"))});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray& bytes = c.bytes;
    const std::vector<unsigned char> expected = libjpegDecoded(bytes);

    ASSERT_FALSE(expected.empty());
    EXPECT_FALSE(jpegScanDataCut(bytes.constData(), std::size_t(bytes.size())));
    const QString path = written(QStringLiteral("early.jpg"), bytes);
    Magick::Image image;
    ASSERT_EQ(loadPhoto(path, image), kIoSuccess);
    EXPECT_TRUE(test::bgraOf(image) == expected);
    EXPECT_EQ(loadPhotoWithMagick(path, image), kIoSuccess);
    QSize fullSize;
    EXPECT_EQ(loadPhotoReduced(path, 10, 10, image, fullSize), kIoSuccess);
  }
}

// A CMYK printer profile that takes ink to colour by the plain rule, but
// with red and blue exchanged: a decode through it is told from one by the
// rule at a glance.
QByteArray exchangingCmykProfile() {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_16, lab, TYPE_Lab_16, INTENT_RELATIVE_COLORIMETRIC, 0);
  cmsCloseProfile(srgb);
  cmsCloseProfile(lab);
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(profile, 4.3);
  cmsSetDeviceClass(profile, cmsSigOutputClass);
  cmsSetColorSpace(profile, cmsSigCmykData);
  cmsSetPCS(profile, cmsSigLabData);
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
  cmsStage* table = cmsStageAllocCLut16bit(nullptr, 17, 4, 3, nullptr);
  cmsStageSampleCLut16bit(
      table,
      [](const cmsUInt16Number in[], cmsUInt16Number out[], void* transform) -> cmsInt32Number {
        const auto plain = [&](int i) {
          return cmsUInt16Number((65535.0 - in[i]) * (65535.0 - in[3]) / 65535.0 + 0.5);
        };
        const cmsUInt16Number exchanged[3] = {plain(2), plain(1), plain(0)};
        cmsDoTransform(static_cast<cmsHTRANSFORM>(transform), exchanged, out, 1);
        return TRUE;
      },
      toLab, 0);
  // Curves around the table, identities here, as the tag's layout has them.
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  cmsPipelineInsertStage(pipeline, cmsAT_END, table);
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsPipelineFree(pipeline);
  cmsDeleteTransform(toLab);
  cmsUInt32Number size = 0;
  QByteArray bytes;
  if (cmsSaveProfileToMem(profile, nullptr, &size)) {
    bytes.resize(qsizetype(size));
    cmsSaveProfileToMem(profile, bytes.data(), &size);
  }
  cmsCloseProfile(profile);
  return bytes;
}

// The mean and the largest difference of two B, G, R, A pictures of one size.
struct Difference {
  double mean = 1e9;
  int largest = 255;
};
Difference differenceOf(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  Difference d;
  if (a.size() != b.size() || a.empty()) return d;
  double sum = 0;
  d.largest = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const int step = std::abs(int(a[i]) - int(b[i]));
    sum += step;
    d.largest = std::max(d.largest, step);
  }
  d.mean = sum / double(a.size());
  return d;
}

Magick::Image exchangedRedAndBlue(const Magick::Image& picture) {
  std::vector<unsigned char> bgra = test::bgraOf(picture);
  for (std::size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
  return Magick::Image(picture.columns(), picture.rows(), "BGRA", Magick::CharPixel, bgra.data());
}

// A CMYK or YCCK photo looks like its RGB twin wherever it is read: the
// canvas's and the export's decode, GraphicsMagick's (which a damaged file
// goes to), the thumbnails' reduced decode and the thumbnail itself. Its
// stored values follow the Adobe marker's rule, or go through its own
// profile while colour management is on; the profile it carries then is
// sRGB's, and none without colour management.
TEST_F(ImageFilesTest, ACmykJpegLooksLikeItsRgbTwin) {
  const Magick::Image twin = smoothColours(96, 64);
  const QByteArray profile = exchangingCmykProfile();
  ASSERT_FALSE(profile.isEmpty());
  const Magick::Image throughProfile = exchangedRedAndBlue(twin);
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
    const Difference d = differenceOf(test::bgraOf(image), test::bgraOf(expected));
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

// Every read of a photo that the canvas, the thumbnails and the outputs
// make, each compared with `expected`: the picture comes as R, G, B of
// `expected`'s colours and alpha, and carries sRGB's profile when
// `viaProfile`, else none. No channel of a pixel is off by more than
// `largest`.
void expectEveryReadLooksLike(const QString& path, bool managed, const Magick::Image& expected, bool viaProfile,
                              int largest = 16) {
  const auto expectLike = [&](const Magick::Image& image, const Magick::Image& want, const char* read) {
    SCOPED_TRACE(read);
    ASSERT_EQ(image.columns(), want.columns());
    ASSERT_EQ(image.rows(), want.rows());
    const std::vector<unsigned char> got = test::bgraOf(image);
    const std::vector<unsigned char> wanted = test::bgraOf(want);
    const Difference d = differenceOf(got, wanted);
    EXPECT_LT(d.mean, 2.0);
    EXPECT_LE(d.largest, largest);
    // Where the picture is opaque the read is too, to the last pixel: no
    // ink may pass for transparency.
    std::size_t seeThrough = 0;
    for (std::size_t i = 3; i < got.size(); i += 4) seeThrough += wanted[i] == 255 && got[i] != 255;
    EXPECT_EQ(seeThrough, 0u);
  };
  Magick::Image image;
  ASSERT_EQ(loadPhoto(path, image, managed), kIoSuccess);
  expectLike(image, expected, "loadPhoto");
  EXPECT_EQ(image.colorSpace(), Magick::RGBColorspace);
  const Magick::Blob carried = image.iccColorProfile();
  EXPECT_EQ(carried.length(), viaProfile ? sRgbProfileBlob().length() : 0u);
  if (viaProfile && carried.length() > 0) {
    EXPECT_EQ(profileDescription(IccProfile::fromBlob(carried).get()), profileDescription(IccProfile::sRgb().get()));
  }
  Magick::Image magick;
  ASSERT_EQ(loadPhotoWithMagick(path, magick, managed), kIoSuccess);
  expectLike(magick, expected, "loadPhotoWithMagick");
  for (const bool beside : {false, true}) {
    DecodedPhoto photo;
    ASSERT_EQ(loadPhotoOrItsPixels(path, managed, true, [](const Magick::Blob&) { return true; }, photo, beside),
              kIoSuccess);
    ASSERT_TRUE(photo.image.isValid());
    expectLike(photo.image, expected, beside ? "the canvas's decode" : "the output's decode");
    EXPECT_EQ(photo.embeddedProfile.length(), carried.length());
  }
  Magick::Image reduced;
  QSize fullSize;
  ASSERT_EQ(loadPhotoReduced(path, 20, 10, reduced, fullSize, managed), kIoSuccess);
  expectLike(reduced, expected, "loadPhotoReduced");
  EXPECT_EQ(fullSize, QSize(int(expected.columns()), int(expected.rows())));
  ThumbnailCreatingData thumbnail(path, QUuid(), managed, QString(), false);
  thumbnail.loadThumbnail();
  ASSERT_EQ(thumbnail.result, kIoSuccess);
  expectLike(thumbnail.thumbnail, makeThumbnail(expected), "thumbnail");
}

// A CMYK TIFF, whoever wrote it and however it lays out its samples, looks
// like its RGB twin wherever it is read. Its samples are ink amounts
// (unlike an Adobe-marked JPEG's, not inverted), turned into colours by the
// plain rule, or through its own CMYK profile while colour management is
// on (which a profile of another model cannot stand in for). A BigTIFF is
// read as any other.
TEST_F(ImageFilesTest, ACmykTiffLooksLikeItsRgbTwin) {
  const Magick::Image twin = smoothColours(96, 64);
  const QByteArray profile = exchangingCmykProfile();
  ASSERT_FALSE(profile.isEmpty());
  const QByteArray rgbProfile(static_cast<const char*>(sRgbProfileBlob().data()),
                              qsizetype(sRgbProfileBlob().length()));
  const auto writing = [](bool magick, int bits, bool planar, int compression, const QByteArray& embedded = {}) {
    test::CmykTiffWriting how;
    how.magick = magick;
    how.bits = bits;
    how.planar = planar;
    how.compression = compression;
    how.profile = embedded;
    return how;
  };
  test::CmykTiffWriting bigTiff = writing(false, 8, false, COMPRESSION_ADOBE_DEFLATE);
  bigTiff.bigTiff = true;
  test::CmykTiffWriting namedInks = writing(false, 16, false, COMPRESSION_LZW);
  namedInks.inkSet = INKSET_CMYK;
  const struct {
    const char* name;
    test::CmykTiffWriting how;
  } cases[] = {
      {"libtiff, 8 bits", writing(false, 8, false, COMPRESSION_NONE)},
      {"libtiff, 16 bits, LZW", writing(false, 16, false, COMPRESSION_LZW)},
      {"libtiff, 8 bits, planar, Deflate", writing(false, 8, true, COMPRESSION_ADOBE_DEFLATE)},
      {"libtiff, 16 bits, planar, own profile", writing(false, 16, true, COMPRESSION_NONE, profile)},
      {"libtiff, 8 bits, LZW, own profile", writing(false, 8, false, COMPRESSION_LZW, profile)},
      {"libtiff, an RGB profile", writing(false, 8, false, COMPRESSION_NONE, rgbProfile)},
      {"libtiff, InkSet CMYK", namedInks},
      {"libtiff, BigTIFF", bigTiff},
      {"GraphicsMagick, 8 bits", writing(true, 8, false, COMPRESSION_NONE)},
      {"GraphicsMagick, 16 bits, LZW", writing(true, 16, false, COMPRESSION_LZW)},
      {"GraphicsMagick, 8 bits, planar, Deflate, own profile", writing(true, 8, true, COMPRESSION_ADOBE_DEFLATE, profile)},
      {"GraphicsMagick, 16 bits, planar", writing(true, 16, true, COMPRESSION_NONE)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = written(QStringLiteral("cmyk.tif"), test::cmykTiff(twin, c.how));
    Magick::Image header;
    EXPECT_EQ(readImageFile(path, header), kIoSuccess);
    EXPECT_EQ(header.columns(), twin.columns());
    EXPECT_EQ(header.rows(), twin.rows());
    for (const bool managed : {false, true}) {
      SCOPED_TRACE(managed ? "colour managed" : "not colour managed");
      const bool viaProfile = managed && c.how.profile == profile;
      expectEveryReadLooksLike(path, managed, viaProfile ? exchangedRedAndBlue(twin) : twin, viaProfile);
    }
  }
}

// An alpha a CMYK TIFF stores beside its inks is its transparency, as an
// RGBA twin's is; where the inks are stored multiplied by it (associated
// alpha) they are divided by it first.
TEST_F(ImageFilesTest, ACmykTiffKeepsTheAlphaStoredBesideItsInks) {
  const Magick::Image smooth = smoothColours(48, 32);
  const std::vector<unsigned char> colours = test::bgraOf(smooth);
  const Magick::Image twin = test::makeImage(48, 32, [&](int x, int y) {
    const unsigned char* p = &colours[(std::size_t(y) * 48 + x) * 4];
    // Bands of opaque, partly and half transparent columns: stored
    // multiplied, fainter inks would lose too much to compare.
    const unsigned char alpha = x < 16 ? 255 : x < 32 ? 192 : 128;
    return Bgra{p[0], p[1], p[2], alpha};
  });
  for (const int kind : {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_ASSOCALPHA}) {
    SCOPED_TRACE(kind == EXTRASAMPLE_ASSOCALPHA ? "associated" : "unassociated");
    for (const int bits : {8, 16}) {
      SCOPED_TRACE(bits);
      test::CmykTiffWriting how;
      how.bits = bits;
      how.alpha = kind;
      const QString path = written(QStringLiteral("cmyka.tif"), test::cmykTiff(twin, how));
      expectEveryReadLooksLike(path, false, twin, false);
    }
  }
}

// A TIFF separated into inks that are not cyan, magenta, yellow and black
// (InkSet "not CMYK") has no colours anything here could show:
// GraphicsMagick would take its first four inks for CMYK. It is no
// compatible photo, from its header on. (A fifth sample of a CMYK file that
// its ExtraSamples leave out is read by libtiff, and GraphicsMagick, as an
// extra sample, not as an ink.)
TEST_F(ImageFilesTest, ATiffOfOtherInksIsRefused) {
  const Magick::Image picture = smoothColours(32, 24);
  const struct {
    const char* name;
    int inkSet;
    int inks;
  } cases[] = {
      {"four inks, not CMYK", INKSET_MULTIINK, 4},
      {"five inks, not CMYK", INKSET_MULTIINK, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::CmykTiffWriting how;
    how.inkSet = c.inkSet;
    how.inks = c.inks;
    const QString path = written(QStringLiteral("inks.tif"), test::cmykTiff(picture, how));
    Magick::Image image;
    EXPECT_EQ(readImageFile(path, image), kIoUnreadable);
    EXPECT_EQ(loadPhoto(path, image, true), kIoUnreadable);
    DecodedPhoto photo;
    EXPECT_EQ(loadPhotoOrItsPixels(path, false, false, [](const Magick::Blob&) { return true; }, photo),
              kIoUnreadable);
    ThumbnailCreatingData thumbnail(path, QUuid(), false, QString(), false);
    thumbnail.loadThumbnail();
    EXPECT_EQ(thumbnail.result, kIoUnreadable);
  }
}

// A TIFF of 64-bit offsets, as libtiff writes it when asked, is a photo
// like any TIFF: its header reads and it decodes to its pixels.
TEST_F(ImageFilesTest, ABigTiffLoads) {
  const Magick::Image picture = detailedPhoto(40, 30);
  std::vector<unsigned char> rgb(std::size_t(40) * 30 * 3);
  Magick::Image(picture).write(0, 0, 40, 30, "RGB", Magick::CharPixel, rgb.data());
  const QString path = file(QStringLiteral("big.tif"));
  TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w8");
  ASSERT_NE(tiff, nullptr);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 40);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 30);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  for (int y = 0; y < 30; ++y) ASSERT_EQ(TIFFWriteScanline(tiff, &rgb[std::size_t(y) * 40 * 3], y, 0), 1);
  TIFFClose(tiff);
  ASSERT_TRUE(test::readFile(path).startsWith(QByteArray("II\x2B\x00", 4)));

  Magick::Image header;
  ASSERT_EQ(readImageFile(path, header), kIoSuccess);
  EXPECT_EQ(header.columns(), 40u);
  EXPECT_EQ(header.rows(), 30u);
  Magick::Image image;
  ASSERT_EQ(loadPhoto(path, image), kIoSuccess);
  EXPECT_TRUE(test::bgraOf(image) == test::bgraOf(picture));
  ThumbnailCreatingData thumbnail(path, QUuid(), true, QString(), false);
  thumbnail.loadThumbnail();
  EXPECT_EQ(thumbnail.result, kIoSuccess);
}

// A CIELab TIFF's samples are lightness and two signed chroma values, not
// red, green and blue: it looks like its RGB twin, at 8 and 16 bits.
TEST_F(ImageFilesTest, ACieLabTiffLooksLikeItsRgbTwin) {
  const Magick::Image twin = smoothColours(64, 48);
  const std::vector<unsigned char> bgra = test::bgraOf(twin);
  const std::size_t count = bgra.size() / 4;
  std::vector<unsigned char> rgb(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = bgra[i * 4 + 2 - c];
  }
  std::vector<cmsCIELab> lab(count);
  {
    const IccProfile srgb = IccProfile::sRgb();
    const IccProfile labProfile(cmsCreateLab4Profile(nullptr));
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb.get(), TYPE_RGB_8, labProfile.get(), TYPE_Lab_DBL,
                                             INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(toLab, nullptr);
    cmsDoTransform(toLab, rgb.data(), lab.data(), cmsUInt32Number(count));
    cmsDeleteTransform(toLab);
  }
  for (const int bits : {8, 16}) {
    SCOPED_TRACE(bits);
    const QString path = file(QStringLiteral("lab.tif"));
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 64);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 48);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CIELAB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // L over the whole range for 0 to 100; a and b signed, in units at 8
    // bits and 256ths of a unit at 16.
    const double lightness = bits == 8 ? 255.0 : 65535.0;
    const double chroma = bits == 8 ? 1.0 : 256.0;
    const int top = bits == 8 ? 127 : 32767;
    std::vector<unsigned char> row(std::size_t(64) * 3 * (bits / 8));
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) {
        const cmsCIELab& p = lab[std::size_t(y) * 64 + x];
        const long values[3] = {std::lround(p.L * lightness / 100.0),
                                std::clamp(std::lround(p.a * chroma), -long(top) - 1, long(top)),
                                std::clamp(std::lround(p.b * chroma), -long(top) - 1, long(top))};
        for (int c = 0; c < 3; ++c) {
          const std::size_t at = std::size_t(x) * 3 + c;
          if (bits == 8) {
            row[at] = static_cast<unsigned char>(static_cast<signed char>(values[c]));
          } else {
            const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(values[c]));
            std::memcpy(&row[at * 2], &v, 2);
          }
        }
      }
      ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
    }
    TIFFClose(tiff);
    // Whole units of a and b move a dark, strongly coloured pixel's
    // weakest channel, where sRGB's curve is steepest, by up to 18 levels.
    for (const bool managed : {false, true}) {
      SCOPED_TRACE(managed ? "colour managed" : "not colour managed");
      expectEveryReadLooksLike(path, managed, twin, managed, bits == 8 ? 20 : 16);
    }
  }
}

TEST_F(ImageFilesTest, ReadImageFileGivesAttributesWithoutOrientation) {
  const QString path = written("turned.jpg", test::withOrientation(test::encode(storedFor(6), "JPEG"), 6));
  Magick::Image image;
  ASSERT_EQ(readImageFile(path, image), kIoSuccess);
  EXPECT_EQ(image.columns(), unsigned(kUprightHeight));
  EXPECT_EQ(image.rows(), unsigned(kUprightWidth));
  EXPECT_EQ(image.magick(), "JPEG");
}

// A 32-bit BMP (BITMAPV4 header with an alpha mask) whose alpha bytes are all 0.
QByteArray bmp32ZeroAlpha(int width, int height) {
  QByteArray header(14 + 108, '\0');
  const auto put32 = [&](int at, quint32 v) {
    for (int i = 0; i < 4; ++i) header[at + i] = char((v >> (8 * i)) & 0xff);
  };
  const int imageBytes = width * height * 4;
  header[0] = 'B';
  header[1] = 'M';
  put32(2, quint32(header.size() + imageBytes));
  put32(10, quint32(header.size()));
  put32(14, 108);
  put32(18, quint32(width));
  put32(22, quint32(height));
  header[26] = 1;   // planes
  header[28] = 32;  // bits per pixel
  put32(30, 3);     // BI_BITFIELDS
  put32(34, quint32(imageBytes));
  put32(54, 0x00ff0000);  // red
  put32(58, 0x0000ff00);  // green
  put32(62, 0x000000ff);  // blue
  put32(66, 0xff000000);  // alpha
  put32(70, 0x73524742);  // 'sRGB'
  QByteArray pixels;
  for (int i = 0; i < width * height; ++i) pixels.append("\x40\x80\xc0\x00", 4);
  return header + pixels;
}

TEST_F(ImageFilesTest, ZeroAlphaBmpLoadsOpaque) {
  Magick::Image image;
  ASSERT_EQ(loadPhoto(written("zero.bmp", bmp32ZeroAlpha(5, 3)), image), kIoSuccess);
  ASSERT_EQ(image.columns(), 5u);
  const std::vector<unsigned char> pixels = test::bgraOf(image);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    EXPECT_EQ(pixels[i], 0x40);
    EXPECT_EQ(pixels[i + 1], 0x80);
    EXPECT_EQ(pixels[i + 2], 0xc0);
    EXPECT_EQ(pixels[i + 3], 255);
  }
  // Other formats keep their alpha.
  ASSERT_EQ(loadPhoto(written("clear.png", test::encode(test::solid(2, 2, {1, 2, 3, 0}), "PNG")), image),
            kIoSuccess);
  EXPECT_EQ(test::bgraOf(image)[3], 0);
}

TEST_F(ImageFilesTest, DpiFromResolution) {
  Magick::Image image = test::solid(2, 2, {0, 0, 0, 255});
  struct Case {
    Magick::ResolutionType unit;
    double resolution;
    int dpi;
  } const cases[] = {
      {Magick::PixelsPerInchResolution, 72, 72},      {Magick::PixelsPerInchResolution, 299.9, 299},
      {Magick::PixelsPerCentimeterResolution, 28.35, 72}, {Magick::PixelsPerCentimeterResolution, 118.11, 300},
      {Magick::UndefinedResolution, 72, 0},           {Magick::PixelsPerInchResolution, 0, 0},
      {Magick::PixelsPerInchResolution, -72, 0},      {Magick::PixelsPerInchResolution, 1e300, INT_MAX},
      {Magick::PixelsPerInchResolution, std::nan(""), 0},
  };
  for (const Case& c : cases) {
    image.resolutionUnits(c.unit);
    EXPECT_EQ(dpiFromResolution(c.resolution, image), c.dpi) << c.unit << " " << c.resolution;
  }
}

TEST_F(ImageFilesTest, MagickToQImageKeepsChannelsAndAlpha) {
  const Magick::Image image = test::makeImage(3, 2, [](int x, int y) {
    return Bgra{static_cast<unsigned char>(10 * x), static_cast<unsigned char>(100 + y), 200,
                static_cast<unsigned char>(x == 1 ? 128 : 255)};
  });
  const QImage converted = magickToQImage(image);
  ASSERT_EQ(converted.format(), QImage::Format_ARGB32);
  ASSERT_EQ(converted.size(), QSize(3, 2));
  EXPECT_EQ(converted.pixel(2, 1), qRgba(200, 101, 20, 255));
  EXPECT_EQ(qAlpha(converted.pixel(1, 0)), 128);
  EXPECT_TRUE(magickToQImage(Magick::Image()).isNull());
}

TEST_F(ImageFilesTest, BinaryFileReaderReadsWholeFilesOnly) {
  const QByteArray bytes("\x00\x01\x02 binary\xff", 11);
  char* buffer = nullptr;
  {
    BinaryFileReader reader(written("data.bin", bytes));
    ASSERT_TRUE(reader.good());
    ASSERT_EQ(reader.readAll(buffer, kMaxPhotoFileBytes), 11);
    EXPECT_EQ(QByteArray(buffer, 11), bytes);
  }
  char* const kept = buffer;
  EXPECT_EQ(BinaryFileReader(file("missing.bin")).readAll(buffer, kMaxPhotoFileBytes), 0);
  EXPECT_EQ(BinaryFileReader(written("empty.bin", QByteArray())).readAll(buffer, kMaxPhotoFileBytes), 0);
  EXPECT_EQ(BinaryFileReader(dir_.path()).readAll(buffer, kMaxPhotoFileBytes), 0);
  EXPECT_EQ(buffer, kept);  // left alone on every failure
  delete[] buffer;

  // A file cut short after its size was taken does not pass for a complete
  // one of that size, whether read at once or, large, in slices.
  BinaryFileReader reader(written("cut.bin", bytes));
  const qint64 size = reader.size();
  ASSERT_EQ(size, 11);
  ASSERT_TRUE(QFile(file("cut.bin")).resize(5));
  char into[11];
  EXPECT_FALSE(reader.readWhole(into, size));
  EXPECT_FALSE(reader.good());

  QByteArray large(24 * 1024 * 1024 + 3, Qt::Uninitialized);
  for (qsizetype i = 0; i < large.size(); ++i) large[i] = char((i * 7919) >> 3);
  std::vector<char> whole(std::size_t(large.size()));
  BinaryFileReader largeReader(written("large.bin", large));
  ASSERT_TRUE(largeReader.readWhole(whole.data(), large.size()));
  EXPECT_TRUE(std::equal(whole.begin(), whole.end(), large.constBegin()));
  BinaryFileReader cutReader(written("largecut.bin", large));
  ASSERT_TRUE(QFile(file("largecut.bin")).resize(large.size() - 1));
  EXPECT_FALSE(cutReader.readWhole(whole.data(), large.size()));
  EXPECT_FALSE(cutReader.good());
}

TEST_F(ImageFilesTest, WriteReplacesTheTargetOnlyWhenComplete) {
  Magick::Image image = test::solid(8, 8, {0, 0, 255, 255});
  const QString path = file("out.png");
  ASSERT_EQ(writeImageFile(path, image), kIoSuccess);
  Magick::Image back;
  ASSERT_EQ(loadPhoto(path, back), kIoSuccess);
  EXPECT_EQ(back.columns(), 8u);
  EXPECT_EQ(entries(), QStringList{"out.png"});

  // A folder that does not exist, and a target that is a folder.
  EXPECT_EQ(writeImageFile(file("no/such/folder/out.png"), image), kIoWriteFailed);
  EXPECT_FALSE(QFileInfo::exists(file("no")));
  ASSERT_TRUE(QDir(dir_.path()).mkdir("taken.png"));
  EXPECT_EQ(writeImageFile(file("taken.png"), image), kIoWriteFailed);
  EXPECT_TRUE(QFileInfo(file("taken.png")).isDir());
  // A format nobody knows.
  EXPECT_EQ(writeImageFile(file("out.nosuchformat"), image), kIoWriteFailed);
  EXPECT_EQ(writeImageFile(file("nosuffix"), image), kIoWriteFailed);
  QStringList left = entries();
  left.sort();
  EXPECT_EQ(left, (QStringList{"out.png", "taken.png"}));
}

// A disk that fills up in the middle of a write (the file-size limit of the
// process stands in for it): the old file stays whole and nothing else is left.
TEST_F(ImageFilesTest, WriteThatRunsOutOfSpaceKeepsTheOldFile) {
  const QString path = file("kept.tif");
  Magick::Image small = test::solid(4, 4, {1, 2, 3, 255});
  ASSERT_EQ(writeImageFile(path, small), kIoSuccess);
  const QByteArray before = test::readFile(path);

  Magick::Image large = test::makeImage(256, 256, [](int x, int y) {
    return Bgra{static_cast<unsigned char>(x * 7 + y), static_cast<unsigned char>(y * 13), static_cast<unsigned char>(x ^ y), 255};
  });
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = 16 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  const int result = writeImageFile(path, large);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_EQ(result, kIoWriteFailed);
  EXPECT_EQ(test::readFile(path), before);
  EXPECT_EQ(entries(), QStringList{"kept.tif"});
}

TEST_F(ImageFilesTest, UncommittedWriterLeavesNoFile) {
  {
    BinaryFileWriter writer(file("never.bin"));
    ASSERT_TRUE(writer.good());
    ASSERT_TRUE(writer.write("abc", 3));
  }
  EXPECT_TRUE(entries().isEmpty());
  BinaryFileWriter writer(file("done.bin"));
  ASSERT_TRUE(writer.write("abc", 3));
  ASSERT_TRUE(writer.commit());
  EXPECT_EQ(test::readFile(file("done.bin")), QByteArray("abc"));
  EXPECT_FALSE(writer.write("d", 1));  // a committed writer takes no more
}

// A writer for a folder others may write into: a link at the target name,
// there before the writer opened or planted while it wrote, is replaced by
// the file; what it points to is never opened. The user's own writes still
// go through a link.
TEST_F(ImageFilesTest, AWriterThatReplacesLinksNeverWritesThroughOne) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir("elsewhere"));
  struct Case {
    const char* name;
    BinaryFileWriter::LinkAtTarget link;
    bool plantedBefore;  // else planted between the last write and commit
    bool throughDevice;
  } const cases[] = {
      {"replace, planted before", BinaryFileWriter::ReplaceLink, true, false},
      {"replace, planted while writing", BinaryFileWriter::ReplaceLink, false, false},
      {"replace, planted while writing to the device", BinaryFileWriter::ReplaceLink, false, true},
      {"follow, planted before", BinaryFileWriter::FollowLink, true, false},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString outside = written(QStringLiteral("elsewhere/kept%1").arg(++number), "outside");
    const QString target = file(QStringLiteral("target%1").arg(number));
    if (c.plantedBefore) {
      ASSERT_TRUE(QFile::link(outside, target));
    }
    BinaryFileWriter writer(target, c.link);
    ASSERT_TRUE(writer.good());
    if (c.throughDevice) {
      // Written, then patched after a seek back, as a TIFF's header is.
      QIODevice& device = writer.device();
      ASSERT_EQ(device.write("pxcture"), 7);
      ASSERT_TRUE(device.seek(1));
      ASSERT_EQ(device.write("i"), 1);
    } else {
      ASSERT_TRUE(writer.write("picture", 7));
    }
    if (!c.plantedBefore) {
      ASSERT_TRUE(QFile::link(outside, target));
    }
    ASSERT_TRUE(writer.commit());
    if (c.link == BinaryFileWriter::FollowLink) {
      EXPECT_TRUE(QFileInfo(target).isSymLink());
      EXPECT_EQ(test::readFile(outside), QByteArray("picture"));
    } else {
      EXPECT_FALSE(QFileInfo(target).isSymLink());
      EXPECT_EQ(test::readFile(target), QByteArray("picture"));
      EXPECT_EQ(test::readFile(outside), QByteArray("outside"));
    }
  }
}

}  // namespace
}  // namespace mtr::app

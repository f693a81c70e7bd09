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
#include "imagefilestest.h"
#include "imaging/keyers/autochromakeycolorselector.h"

namespace mtr::app {
namespace {

using test::Bgra;

// Colour at the centre of each quadrant, within JPEG's error.
void expectUpright(const Magick::Image& image, int orientation) {
  ASSERT_EQ(image.columns(), unsigned(imagefiletest::kUprightWidth)) << "orientation " << orientation;
  ASSERT_EQ(image.rows(), unsigned(imagefiletest::kUprightHeight)) << "orientation " << orientation;
  const std::vector<unsigned char> pixels = test::bgraOf(image);
  for (int qy = 0; qy < 2; ++qy) {
    for (int qx = 0; qx < 2; ++qx) {
      const int x = imagefiletest::kUprightWidth / 4 + qx * imagefiletest::kUprightWidth / 2;
      const int y = imagefiletest::kUprightHeight / 4 + qy * imagefiletest::kUprightHeight / 2;
      const unsigned char* p = &pixels[(std::size_t(y) * imagefiletest::kUprightWidth + x) * 4];
      const Bgra want = imagefiletest::kQuadrants[qy][qx];
      EXPECT_NEAR(p[0], want.b, 24) << "orientation " << orientation << " quadrant " << qx << "," << qy;
      EXPECT_NEAR(p[1], want.g, 24) << "orientation " << orientation << " quadrant " << qx << "," << qy;
      EXPECT_NEAR(p[2], want.r, 24) << "orientation " << orientation << " quadrant " << qx << "," << qy;
      EXPECT_EQ(p[3], 255);
    }
  }
}

TEST_F(ImageFilesTest, EveryExifOrientationLoadsUpright) {
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const QString path =
        written(QStringLiteral("o%1.jpg").arg(orientation),
                test::withOrientation(test::encode(imagefiletest::storedFor(orientation), "JPEG"), orientation));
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
  const QByteArray jpeg = test::encode(imagefiletest::storedFor(1), "JPEG");
  EXPECT_EQ(exifOrientation(written("none.jpg", jpeg)), 0);
  EXPECT_EQ(exifOrientation(written("nine.jpg", test::withOrientation(jpeg, 9))), 0);
  EXPECT_EQ(exifOrientation(written("zero.jpg", test::withOrientation(jpeg, 0))), 0);
  const QByteArray asLong = test::withMetadata(jpeg, [](Exiv2::Image& image) {
    image.exifData()["Exif.Image.Orientation"] = std::uint32_t(6);
  });
  EXPECT_EQ(exifOrientation(written("long.jpg", asLong)), 0);
  EXPECT_EQ(exifOrientation(written("plain.png", test::encode(imagefiletest::storedFor(1), "PNG"))), 0);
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
  const QByteArray jpeg = test::encode(imagefiletest::storedFor(1), "JPEG");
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
    const imagefiletest::Difference d = imagefiletest::differenceOf(got, wanted);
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
  const Magick::Image twin = imagefiletest::smoothColours(96, 64);
  const QByteArray profile = imagefiletest::exchangingCmykProfile();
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
      expectEveryReadLooksLike(path, managed, viaProfile ? imagefiletest::exchangedRedAndBlue(twin) : twin, viaProfile);
    }
  }
}

// An alpha a CMYK TIFF stores beside its inks is its transparency, as an
// RGBA twin's is; where the inks are stored multiplied by it (associated
// alpha) they are divided by it first.
TEST_F(ImageFilesTest, ACmykTiffKeepsTheAlphaStoredBesideItsInks) {
  const Magick::Image smooth = imagefiletest::smoothColours(48, 32);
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
  const Magick::Image picture = imagefiletest::smoothColours(32, 24);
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
  const Magick::Image picture = imagefiletest::detailedPhoto(40, 30);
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
  const Magick::Image twin = imagefiletest::smoothColours(64, 48);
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
  const QString path =
      written("turned.jpg", test::withOrientation(test::encode(imagefiletest::storedFor(6), "JPEG"), 6));
  Magick::Image image;
  ASSERT_EQ(readImageFile(path, image), kIoSuccess);
  EXPECT_EQ(image.columns(), unsigned(imagefiletest::kUprightHeight));
  EXPECT_EQ(image.rows(), unsigned(imagefiletest::kUprightWidth));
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

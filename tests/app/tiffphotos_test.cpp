#include "app/files/imagefiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <vector>

#include "app/files/thumbnailcreatingdata.h"
#include "imagefiletestsupport.h"

namespace mtr::app {
namespace {

using test::Bgra;

class TiffPhotosTest : public ::testing::Test {
protected:
  QString written(const QString& name, const QByteArray& bytes) const {
    const QString path = dir_.filePath(name);
    EXPECT_TRUE(test::writeFile(path, bytes));
    return path;
  }

  QTemporaryDir dir_;
};

// Upright: higher than wide, four quadrants of distinct colours, so that a
// photo left unturned, turned the wrong way or mirrored shows.
constexpr int kUprightWidth = 32;
constexpr int kUprightHeight = 48;

Magick::Image uprightPicture() {
  return test::makeImage(kUprightWidth, kUprightHeight, [](int x, int y) {
    const bool right = x >= kUprightWidth / 2;
    const bool low = y >= kUprightHeight / 2;
    return low ? (right ? Bgra{255, 255, 255, 255} : Bgra{255, 0, 0, 255})
               : (right ? Bgra{0, 255, 0, 255} : Bgra{0, 0, 255, 255});
  });
}

// The upright picture as a camera held a quarter turn stores it, to be
// shown after a turn clockwise (Orientation 6).
Magick::Image storedTurned() {
  const Magick::Image upright = uprightPicture();
  const std::vector<unsigned char> pixels = test::bgraOf(upright);
  return test::makeImage(kUprightHeight, kUprightWidth, [&](int x, int y) {
    // The stored row y is the upright column from the right, its column x
    // the upright row from the top.
    const unsigned char* p = &pixels[(std::size_t(x) * kUprightWidth + std::size_t(kUprightWidth - 1 - y)) * 4];
    return Bgra{p[0], p[1], p[2], p[3]};
  });
}

QSize sizeOf(const Magick::Image& image) { return QSize(int(image.columns()), int(image.rows())); }

// The tag's 14 first bytes in a little-endian directory of either kind
// (tag, type SHORT, count 1): `value` follows.
QByteArray orientationEntry(bool bigTiff, int value) {
  QByteArray entry("\x12\x01\x03\x00\x01\x00\x00\x00", 8);
  if (bigTiff) entry.append(QByteArray(4, '\0'));
  entry.append(char(value)).append('\0');
  return entry;
}

// A TIFF with Orientation 6 is the picture turned upright on every road a
// photo takes: its load for the canvas, the output's decode that exports
// and prints it, the thumbnail jobs and the size the thumbnail list
// gives from the header, whether its offsets are of 32 or 64 bits
// (BigTIFF), its data in strips or tiles.
TEST_F(TiffPhotosTest, ATiffTurnsAsItsOrientationSaysOnEveryRead) {
  const Magick::Image upright = uprightPicture();
  const std::vector<unsigned char> uprightPixels = test::bgraOf(upright);
  const QSize uprightSize(kUprightWidth, kUprightHeight);
  const QSize thumbnailSize = sizeOf(makeThumbnail(upright));
  const auto writing = [](bool bigTiff, bool tiled, bool bigEndian = false) {
    test::RgbTiffWriting how;
    how.bigTiff = bigTiff;
    how.tiled = tiled;
    how.bigEndian = bigEndian;
    how.compression = tiled ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_LZW;
    how.orientation = 6;
    return how;
  };
  const struct {
    const char* name;
    test::RgbTiffWriting how;
  } cases[] = {
      {"classic striped LZW.tif", writing(false, false)},
      {"classic striped LZW.tiff", writing(false, false)},
      {"classic tiled Deflate.tif", writing(false, true)},
      {"classic tiled Deflate.tiff", writing(false, true)},
      {"BigTIFF striped LZW.tif", writing(true, false)},
      {"BigTIFF striped LZW.tiff", writing(true, false)},
      {"BigTIFF tiled Deflate.tif", writing(true, true)},
      {"BigTIFF tiled Deflate.tiff", writing(true, true)},
      {"BigTIFF big-endian striped LZW.tif", writing(true, false, true)},
      {"classic big-endian tiled Deflate.tif", writing(false, true, true)},
  };
  const Magick::Image stored = storedTurned();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = written(QString::fromUtf8(c.name), test::rgbTiff(stored, c.how));
    const auto expectUpright = [&](const Magick::Image& image, const char* read) {
      SCOPED_TRACE(read);
      ASSERT_EQ(sizeOf(image), uprightSize);
      EXPECT_TRUE(test::bgraOf(image) == uprightPixels);
    };
    EXPECT_EQ(exifOrientation(path), 6);
    Magick::Image image;
    ASSERT_EQ(loadPhoto(path, image), kIoSuccess);
    expectUpright(image, "loadPhoto");
    Magick::Image magick;
    ASSERT_EQ(loadPhotoWithMagick(path, magick), kIoSuccess);
    expectUpright(magick, "loadPhotoWithMagick");
    for (const bool beside : {false, true}) {
      DecodedPhoto photo;
      ASSERT_EQ(loadPhotoOrItsPixels(path, false, true, [](const Magick::Blob&) { return true; }, photo, beside),
                kIoSuccess);
      EXPECT_EQ(photo.size, uprightSize);
      expectUpright(photo.image, beside ? "the canvas's decode" : "the output's decode");
    }
    Magick::Image reduced;
    QSize fullSize;
    ASSERT_EQ(loadPhotoReduced(path, 20, 20, reduced, fullSize), kIoSuccess);
    EXPECT_EQ(fullSize, uprightSize);
    expectUpright(reduced, "loadPhotoReduced");
    ThumbnailCreatingData full(path, QUuid(), false, QString(), false);
    Magick::Image decoded;
    full.loadImage(decoded);
    ASSERT_EQ(full.result, kIoSuccess);
    EXPECT_EQ(full.size, uprightSize);
    EXPECT_EQ(sizeOf(full.thumbnail), thumbnailSize);
    expectUpright(decoded, "the thumbnail job's photo");
    ThumbnailCreatingData thumbnail(path, QUuid(), false, QString(), false);
    thumbnail.loadThumbnail();
    ASSERT_EQ(thumbnail.result, kIoSuccess);
    EXPECT_EQ(thumbnail.size, uprightSize);
    EXPECT_EQ(sizeOf(thumbnail.thumbnail), thumbnailSize);
  }
}

// A TIFF's Orientation counts by the rule every photo's does, whichever
// library reads it: an unsigned short of 1 to 8, else none. A classic TIFF
// and its BigTIFF twin agree.
TEST_F(TiffPhotosTest, ATiffsOrientationIsAnUnsignedShortFrom1To8WhateverItsOffsets) {
  const Magick::Image stored = storedTurned();
  const struct {
    const char* name;
    char type;  // as written into the tag's entry
    int value;
    int expected;
  } cases[] = {
      {"SHORT 6", 3, 6, 6},
      {"SHORT 3", 3, 3, 3},
      {"SHORT 8", 3, 8, 8},
      {"LONG 6", 4, 6, 0},
      {"SHORT 9", 3, 9, 0},
      {"SHORT 0", 3, 0, 0},
  };
  for (const bool bigTiff : {false, true}) {
    SCOPED_TRACE(bigTiff ? "BigTIFF" : "classic");
    test::RgbTiffWriting how;
    how.bigTiff = bigTiff;
    how.orientation = 6;
    const QByteArray tagged = test::rgbTiff(stored, how);
    const qsizetype entry = tagged.indexOf(orientationEntry(bigTiff, 6));
    ASSERT_GT(entry, 0);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      QByteArray bytes = tagged;
      bytes[entry + 2] = c.type;
      bytes[entry + (bigTiff ? 12 : 8)] = char(c.value);
      const QString path = written(QStringLiteral("tagged.tif"), bytes);
      EXPECT_EQ(exifOrientation(path), c.expected);
      EXPECT_EQ(exifOrientation(bytes.constData(), std::size_t(bytes.size())), c.expected);
    }
  }
  test::RgbTiffWriting untagged;
  untagged.bigTiff = true;
  EXPECT_EQ(exifOrientation(written(QStringLiteral("untagged.tif"), test::rgbTiff(stored, untagged))), 0);
}

// Lab of the ICC kind (unsigned chroma) and of the ITU kind (ranges of its
// own) cannot be decoded: every reader refuses such a TIFF alike, its
// header read too, so that no list offers a photo that will not load. A
// CIELab TIFF beside them is read by every reader.
TEST_F(TiffPhotosTest, EveryReaderGivesOneAnswerForEachKindOfLab) {
  const Magick::Image picture = test::makeImage(24, 16, [](int x, int y) {
    return Bgra{static_cast<unsigned char>(x * 10), static_cast<unsigned char>(y * 15), 128, 255};
  });
  const struct {
    const char* name;
    int photometric;
    int expected;
  } kinds[] = {
      {"ICC Lab", PHOTOMETRIC_ICCLAB, kIoUnreadable},
      {"ITU Lab", PHOTOMETRIC_ITULAB, kIoUnreadable},
      {"CIELab", PHOTOMETRIC_CIELAB, kIoSuccess},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    for (const bool bigTiff : {false, true}) {
      SCOPED_TRACE(bigTiff ? "BigTIFF" : "classic");
      for (const int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        test::RgbTiffWriting how;
        how.bigTiff = bigTiff;
        how.photometric = kind.photometric;
        how.bits = bits;
        const QString path = written(QStringLiteral("lab.tif"), test::rgbTiff(picture, how));
        Magick::Image image;
        EXPECT_EQ(readImageFile(path, image), kind.expected) << "the header read";
        EXPECT_EQ(loadPhoto(path, image, true), kind.expected) << "loadPhoto";
        EXPECT_EQ(loadPhotoWithMagick(path, image, false), kind.expected) << "loadPhotoWithMagick";
        for (const bool beside : {false, true}) {
          DecodedPhoto photo;
          EXPECT_EQ(loadPhotoOrItsPixels(path, true, true, [](const Magick::Blob&) { return true; }, photo, beside),
                    kind.expected)
              << (beside ? "the canvas's decode" : "the output's decode");
        }
        QSize fullSize;
        EXPECT_EQ(loadPhotoReduced(path, 20, 20, image, fullSize, true), kind.expected) << "loadPhotoReduced";
        ThumbnailCreatingData full(path, QUuid(), true, QString(), false);
        full.loadImage(image);
        EXPECT_EQ(full.result, kind.expected) << "the thumbnail job of the whole photo";
        ThumbnailCreatingData thumbnail(path, QUuid(), true, QString(), false);
        thumbnail.loadThumbnail();
        EXPECT_EQ(thumbnail.result, kind.expected) << "the thumbnail job";
      }
    }
  }
}

}  // namespace
}  // namespace mtr::app

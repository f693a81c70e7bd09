/*
 * Photos with known metadata and freshly encoded pictures are put together by the metadata copy,
 * and the result is read back with Exiv2, with loadPhoto or with libtiff. The copy made whole in
 * memory, copyExifToExport followed by exportedBytes, is the yardstick: the ways that build only a
 * PNG's head or change a TIFF in its own file must arrive at the same bytes. Photos go through a
 * temporary directory because the copy takes them by path. The libtiff test also keeps
 * process-wide state, a tag extender installed once and a list of complaints emptied before each
 * read.
 */
#include "app/files/exifwriter.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/files/exportencoder.h"
#include "app/files/tiffstripsexif.h"
#include "colortestsupport.h"
#include "imagefiletestsupport.h"

namespace mtr::app {
namespace {

using test::Bgra;

// The length matters to the TIFF text tag test: 14 characters, an even number, set against a name
// of 13.
const QString kSoftware = QStringLiteral("Mattora Studio");

// A camera JPEG: turned (orientation 6), with camera and GPS tags, an EXIF
// thumbnail, XMP and IPTC.
QByteArray cameraPhoto(const std::string& format = "JPEG") {
  // A real JPEG, so that the photo starts out with a thumbnail and its absence from the export
  // means something.
  const QByteArray thumbnail = test::encode(test::solid(16, 12, {0, 0, 0, 255}), "JPEG");
  return test::withMetadata(test::encode(test::solid(64, 32, {20, 140, 60, 255}), format), [&](Exiv2::Image& image) {
    Exiv2::ExifData& exif = image.exifData();
    exif["Exif.Image.Make"] = "Camera Maker";
    exif["Exif.Image.Model"] = "Model X";
    exif["Exif.Photo.DateTimeOriginal"] = "2021:06:05 14:03:02";
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    // Stored unsigned and with the value 6. The export must hold a signed 1, which shows that the
    // tag was set anew and not carried over.
    exif["Exif.Image.Orientation"] = std::uint16_t(6);
    // The width before turning. There is no matching ImageLength, so an export that has one got it
    // from the copy.
    exif["Exif.Image.ImageWidth"] = std::uint16_t(64);
    Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumbnail.constData()),
                                            long(thumbnail.size()));
    image.xmpData()["Xmp.dc.title"] = "Portrait";
    image.iptcData()["Iptc.Application2.Caption"] = "At the studio";
  });
}

class ExifWriterTest : public ::testing::Test {
protected:
  // Gives back the path for direct use in a call. The check is an EXPECT because gtest's ASSERT
  // macros return without a value and so cannot stand in a function that returns one. A name may
  // be used again, and several tests rewrite one file for each case.
  QString written(const QString& name, const QByteArray& bytes) const {
    const QString path = dir_.filePath(name);
    EXPECT_TRUE(test::writeFile(path, bytes));
    return path;
  }
  // Each test gets its own fixture and with it an empty directory, which is removed together with
  // its files when the test ends.
  QTemporaryDir dir_;
};

TEST_F(ExifWriterTest, MetadataReachesTheExportedPicture) {
  const QString photo = written("camera.jpg", cameraPhoto());
  // The exported picture is upright: 32 x 64.
  const Magick::Image picture = test::solid(32, 64, {1, 2, 3, 255});
  for (const std::string format : {"JPEG", "PNG", "TIFF"}) {
    const QByteArray encoded = test::encode(picture, format);
    std::unique_ptr<Exiv2::Image> out;
    ASSERT_EQ(copyExifToExport(photo, test::toBlob(encoded), Magick::Geometry(32, 64), kSoftware, out), kExifWritten)
        << format;
    // Stops here if there is no image, since the next line dereferences it.
    ASSERT_TRUE(out && out->good());
    const QByteArray file = exportedBytes(*out);
    ASSERT_GT(file.size(), 0) << format;

    const std::unique_ptr<Exiv2::Image> back = test::openExiv2(file);
    const Exiv2::ExifData& exif = back->exifData();
    const auto tag = [&](const char* key) { return exif.findKey(Exiv2::ExifKey(key)); };
    // findKey gives end() for a missing tag, which must not be dereferenced, so presence is
    // settled before the type and value are read.
    ASSERT_NE(tag("Exif.Image.Orientation"), exif.end()) << format;
    EXPECT_EQ(tag("Exif.Image.Orientation")->typeId(), Exiv2::signedShort);
    // The pixels are upright already. If the photo's 6 stayed, a viewer would turn the picture a
    // second time.
    EXPECT_EQ(tag("Exif.Image.Orientation")->toLong(), 1);
    EXPECT_EQ(tag("Exif.Image.ProcessingSoftware")->toString(), kSoftware.toStdString());
    EXPECT_EQ(tag("Exif.Image.Make")->toString(), "Camera Maker") << format;
    EXPECT_EQ(tag("Exif.Photo.DateTimeOriginal")->toString(), "2021:06:05 14:03:02");
    EXPECT_EQ(tag("Exif.Photo.ExposureTime")->toString(), "1/250");
    EXPECT_EQ(tag("Exif.GPSInfo.GPSLatitudeRef")->toString(), "N");
    if (format != "TIFF") {
      // A TIFF's own size tags describe its pixels; elsewhere the EXIF copy does.
      EXPECT_EQ(tag("Exif.Image.ImageWidth")->typeId(), Exiv2::signedLong) << format;
      // 32 replaces the photo's 64, and the length in the next line is added although the photo
      // had none.
      EXPECT_EQ(tag("Exif.Image.ImageWidth")->toLong(), 32);
      EXPECT_EQ(tag("Exif.Image.ImageLength")->toLong(), 64);
    }
    // The camera's thumbnail shows the photo before it was keyed and turned, so no trace of it may
    // remain.
    EXPECT_EQ(Exiv2::ExifThumbC(exif).copy().size_, 0) << format;
    // A title is kept in XMP as a set of language alternatives. Text set without a language is
    // filed under x-default, and Exiv2 shows that when it prints the value.
    EXPECT_EQ(back->xmpData()["Xmp.dc.title"].toString(), "lang=\"x-default\" Portrait") << format;
    EXPECT_EQ(back->iptcData()["Iptc.Application2.Caption"].toString(), "At the studio") << format;

    // The picture comes back exactly as encoded: not turned by a viewer.
    const QString exported = written(QString::fromStdString("exported." + format), file);
    Magick::Image loaded;
    ASSERT_EQ(loadPhoto(exported, loaded), kIoSuccess);
    // With the orientation left at 6, a reader that turns pictures by that tag would report 64 x
    // 32 here.
    EXPECT_EQ(loaded.columns(), 32u);
    EXPECT_EQ(loaded.rows(), 64u);
  }
}

// The colour profile the export embeds stays in the picture when the photo's
// metadata is copied into it: a picture without it would be shown in the
// wrong colours wherever it is not sRGB. Through the whole file and, for a
// JPEG, through its head alone.
TEST_F(ExifWriterTest, TheEmbeddedColourProfileSurvivesTheMetadataCopy) {
  const QString photo = written("camera.jpg", cameraPhoto());
  const Magick::Blob profile = test::sRgbBlob();
  Magick::Image picture = test::solid(32, 64, {1, 2, 3, 255});
  picture.iccColorProfile(profile);
  const auto profileOf = [](const QByteArray& file) {
    const std::unique_ptr<Exiv2::Image> back = test::openExiv2(file);
    // Without a profile the result is an empty array, which cannot equal the expected bytes, so a
    // lost profile fails the comparison instead of reading through an empty buffer.
    return back->iccProfileDefined()
               ? QByteArray(reinterpret_cast<const char*>(back->iccProfile()->pData_), back->iccProfile()->size_)
               : QByteArray();
  };
  const QByteArray expected(static_cast<const char*>(profile.data()), qsizetype(profile.length()));
  for (const std::string format : {"JPEG", "PNG", "TIFF"}) {
    SCOPED_TRACE(format);
    const QByteArray encoded = test::encode(picture, format);
    // Makes sure that the encoder embedded the profile in the first place, so a difference further
    // down is the copy's doing.
    ASSERT_EQ(profileOf(encoded), expected);
    QByteArray head;
    qsizetype tailStart = 0;
    ASSERT_EQ(copyExifToExportInParts(photo, encoded, QSize(32, 64), kSoftware, head, tailStart), kExifWritten);
    // The finished file is the new head followed by the encoded picture's own bytes from tailStart
    // on; what lies before that offset is replaced by the head.
    const QByteArray file = head + encoded.mid(tailStart);
    EXPECT_EQ(profileOf(file), expected);
    // Needed beside the profile check, because a head passed through unchanged would keep the
    // profile too.
    EXPECT_EQ(test::openExiv2(file)->exifData()["Exif.Image.Make"].toString(), "Camera Maker");
  }
}

// A JPEG photo's metadata is read from its head, up to its start of scan,
// however far segments Exiv2 does not read push it into the file: past the
// first read, past several.
TEST_F(ExifWriterTest, AJpegPhotosMetadataIsFoundBehindSegmentsOfAnySize) {
  const QByteArray camera = cameraPhoto();
  // The filler segments go in right behind these two bytes, the start-of-image marker, which has
  // to stay first in the file.
  ASSERT_TRUE(camera.startsWith("\xFF\xD8"));
  // With 24 segments the camera's own metadata begins 1,440,048 bytes further into the file, with
  // none it stays where it was.
  for (const int segments : {0, 1, 3, 24}) {
    SCOPED_TRACE(segments);
    // Application segments of no meaning to Exiv2, 60 kB each, before the
    // camera's own.
    QByteArray photoBytes = camera.left(2);
    for (int i = 0; i < segments; ++i) {
      // A segment's length field counts its own two bytes but not the marker. 60000 therefore
      // leaves 59998 bytes of filler, and the whole segment takes 60002.
      const int length = 60000;
      photoBytes += "\xFF\xEF";
      // The length is stored high byte first: 60000 is 234 x 256 + 96. The filler is made of plain
      // letters, so no 0xFF inside it can look like a marker.
      photoBytes += char(length >> 8);
      photoBytes += char(length & 0xFF);
      photoBytes += QByteArray(length - 2, char('a' + i % 26));
    }
    photoBytes += camera.mid(2);
    const QString photo = written(QStringLiteral("segments%1.jpg").arg(segments), photoBytes);
    std::unique_ptr<Exiv2::Image> out;
    ASSERT_EQ(copyExifToExport(photo, test::toBlob(test::encode(test::solid(32, 64, {}), "JPEG")),
                               Magick::Geometry(32, 64), kSoftware, out),
              kExifWritten);
    const std::unique_ptr<Exiv2::Image> back = test::openExiv2(exportedBytes(*out));
    EXPECT_EQ(back->exifData()["Exif.Image.Make"].toString(), "Camera Maker");
    EXPECT_EQ(back->exifData()["Exif.Photo.ExposureTime"].toString(), "1/250");
    EXPECT_EQ(back->xmpData()["Xmp.dc.title"].toString(), "lang=\"x-default\" Portrait");
    EXPECT_EQ(back->iptcData()["Iptc.Application2.Caption"].toString(), "At the studio");
  }
}

// A PNG's metadata copied through its chunks before the image data alone
// gives the bytes of the file copied whole: with and without a profile of
// its own (which Exiv2 writes anew) and with a text chunk Exiv2 replaces,
// from a photo with metadata and from one without, for the whole file and
// for a prefix cut inside its image data. A prefix that ends before the
// image data needs the whole file.
TEST_F(ExifWriterTest, APngsHeadAloneGivesTheFileTheWholeCopyGives) {
  const QString camera = written("camera.jpg", cameraPhoto());
  const QString bare = written("bare.jpg", test::encode(test::solid(16, 8, {9, 9, 9, 255}), "JPEG"));
  // A flat picture compresses to very little, and the prefix cut 100 bytes into the image data
  // could then already be the whole file. Noise keeps the image data long enough for a real cut.
  const auto grainy = [](int width, int height) {
    Magick::Image picture = test::solid(width, height, {30, 160, 40, 255});
    picture.addNoise(Magick::GaussianNoise);
    return picture;
  };
  struct Case {
    const QString* photo;
    bool profile;
    bool comment;
    int width;
    int height;
  };
  const Case cases[] = {
      {&camera, false, false, 32, 64},   {&camera, true, false, 32, 64}, {&camera, true, true, 700, 500},
      {&bare, false, false, 32, 64},     {&bare, true, true, 700, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.photo == &camera ? "camera" : "bare") << " profile " << c.profile
                                    << " comment " << c.comment << " " << c.width << "x" << c.height);
    Magick::Image picture = grainy(c.width, c.height);
    if (c.profile) picture.iccColorProfile(test::sRgbBlob());
    if (c.comment) picture.comment("made elsewhere");
    const QByteArray encoded = test::encode(picture, "PNG");
    std::unique_ptr<Exiv2::Image> out;
    ASSERT_EQ(copyExifToExport(*c.photo, encoded.constData(), std::size_t(encoded.size()), QSize(c.width, c.height),
                               kSoftware, out),
              kExifWritten);
    const QByteArray whole = exportedBytes(*out);
    // A PNG chunk starts with a four-byte length, and its name comes after that. The chunk
    // therefore begins four bytes before the name.
    const qsizetype imageData = encoded.indexOf("IDAT") - 4;
    // The file's signature alone takes 8 bytes. The check also catches a name that was not found,
    // which would give -1 - 4 = -5.
    ASSERT_GT(imageData, 8);
    // First the complete file, then a prefix that reaches 100 bytes past the start of the image
    // data's chunk. Both must give the same head.
    for (const qsizetype length : {encoded.size(), imageData + 100}) {
      QByteArray head;
      qsizetype tailStart = 0;
      ASSERT_EQ(copyExifToPngHead(*c.photo, encoded.left(length), QSize(c.width, c.height), kSoftware, head,
                                  tailStart),
                kExifWritten);
      // An offset into the encoded picture, not into the new file, whose head may well have
      // another length.
      EXPECT_EQ(tailStart, imageData);
      // The tail is taken from the full picture even when the head was made from a prefix.
      // Comparing inside EXPECT_TRUE keeps a failure from printing both files.
      EXPECT_TRUE(head + encoded.mid(tailStart) == whole);
    }
    QByteArray head;
    qsizetype tailStart = 0;
    // This prefix ends behind the chunk's length and before its name, so nothing in it shows that
    // the image data has been reached.
    EXPECT_EQ(copyExifToPngHead(*c.photo, encoded.left(imageData + 4), QSize(c.width, c.height), kSoftware, head,
                                tailStart),
              kExifNeedsWholeFile);
  }
}

TEST_F(ExifWriterTest, PngPhotoToJpegPicture) {
  // The same tags inside a PNG, so reading the photo is not tied to JPEG segments, and the kind of
  // the photo and that of the picture need not match.
  const QString photo = written("camera.png", cameraPhoto("PNG"));
  std::unique_ptr<Exiv2::Image> out;
  ASSERT_EQ(copyExifToExport(photo, test::toBlob(test::encode(test::solid(8, 8, {}), "JPEG")), Magick::Geometry(8, 8),
                             kSoftware, out),
            kExifWritten);
  const std::unique_ptr<Exiv2::Image> back = test::openExiv2(exportedBytes(*out));
  EXPECT_EQ(back->exifData()["Exif.Image.Model"].toString(), "Model X");
  EXPECT_EQ(back->exifData()["Exif.Image.Orientation"].toLong(), 1);
}

TEST_F(ExifWriterTest, PhotoWithXmpOnlyGetsNoExifTags) {
  const QString photo = written("xmp.jpg", test::withMetadata(test::encode(test::solid(8, 8, {}), "JPEG"),
                                                               [](Exiv2::Image& image) {
                                                                 image.xmpData()["Xmp.dc.creator"] = "Ana";
                                                               }));
  std::unique_ptr<Exiv2::Image> out;
  ASSERT_EQ(copyExifToExport(photo, test::toBlob(test::encode(test::solid(8, 8, {}), "PNG")), Magick::Geometry(8, 8),
                             kSoftware, out),
            kExifWritten);
  const std::unique_ptr<Exiv2::Image> back = test::openExiv2(exportedBytes(*out));
  // The orientation and software tags that the copy sets for a camera photo must stay away too: a
  // photo without EXIF does not gain any.
  EXPECT_TRUE(back->exifData().empty());
  EXPECT_NE(back->xmpData().findKey(Exiv2::XmpKey("Xmp.dc.creator")), back->xmpData().end());
}

TEST_F(ExifWriterTest, UnreadablePhotoOrPicture) {
  const Magick::Blob picture = test::toBlob(test::encode(test::solid(8, 8, {}), "JPEG"));
  const QString photo = written("camera.jpg", cameraPhoto());
  // The results tell apart who is at fault. A photo that is missing or empty is unreadable; bytes
  // that form no picture, in the photo or in the encoded picture, make the copy fail; an encoded
  // picture of no bytes at all has its own code.
  struct Case {
    QString photoPath;
    Magick::Blob encoded;
    int result;
  } const cases[] = {
      {dir_.filePath("moved.jpg"), picture, kExifPhotoUnreadable},
      {written("empty.jpg", QByteArray()), picture, kExifPhotoUnreadable},
      {written("words.jpg", "no picture at all"), picture, kExifFailed},
      {photo, test::toBlob("neither a picture"), kExifFailed},
      {photo, Magick::Blob(), kExifNoPicture},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Exiv2::Image> out;
    EXPECT_EQ(copyExifToExport(c.photoPath, c.encoded, Magick::Geometry(8, 8), kSoftware, out), c.result)
        << c.photoPath.toStdString();
  }
}

TEST_F(ExifWriterTest, ExifThatFitsOnlyWithTagsLeftOutIsNotWrittenAsIfWhole) {
  struct Source {
    const char* name;
    QByteArray photo;
    bool full;  // its EXIF with the export's tags no longer fits 64 KiB
  };
  const Source sources[] = {
      {"full camera JPEG", test::withFullExif(cameraPhoto()), true},
      {"camera JPEG with a long comment", test::withUserComment(cameraPhoto(), 30000), false},
      {"TIFF photo with a long comment", test::withUserComment(cameraPhoto("TIFF"), 30000), false},
      {"TIFF photo with a comment too long for a JPEG", test::withUserComment(cameraPhoto("TIFF"), 65454), true},
  };
  struct Target {
    const char* format;
    // A JPEG keeps its EXIF in a segment whose length field has 16 bits, and a PNG is expected to
    // keep to the same limit. In a TIFF the tags live in the file's own directories, so even the
    // longest comment goes in.
    bool heldIn64KiB;
  } const targets[] = {{"JPEG", true}, {"PNG", true}, {"TIFF", false}};
  for (const Source& source : sources) {
    // No extension, and the same name for JPEG and TIFF photos: the kind has to be recognised from
    // the content.
    const QString photo = written("source", source.photo);
    const std::string comment = test::userComment(test::openExiv2(source.photo)->exifData());
    // Guards the premise: with a short comment the limit would never be reached and the failing
    // cases would lose their cause.
    ASSERT_GT(comment.size(), 29000u) << source.name;
    for (const Target& target : targets) {
      SCOPED_TRACE(std::string(source.name) + " to " + target.format);
      // Both conditions are needed. The overfull camera JPEG still goes into a TIFF, and a
      // 30000-character comment still goes into a JPEG.
      const bool dropped = source.full && target.heldIn64KiB;
      std::unique_ptr<Exiv2::Image> out;
      const int result = copyExifToExport(photo, test::toBlob(test::encode(test::solid(8, 8, {}), target.format)),
                                          Magick::Geometry(8, 8), kSoftware, out);
      EXPECT_EQ(result, dropped ? kExifFailed : kExifWritten);
      // After a failed copy there is nothing to read back.
      if (result != kExifWritten) continue;
      const std::unique_ptr<Exiv2::Image> back = test::openExiv2(exportedBytes(*out));
      EXPECT_EQ(test::userComment(back->exifData()), comment);
      EXPECT_EQ(back->exifData()["Exif.Image.Make"].toString(), "Camera Maker");
    }
  }
}

// A TIFF given the photo's metadata in its file ends as the same TIFF given
// it whole in memory. The program's encoder's files and any of one
// directory of strips have their strips moved behind the metadata laid out
// for a stand-in (odd strips, as LZW leaves them, padded as Exiv2 pads
// them; either byte order); the others go through Exiv2 from the file, and
// the stand-in leaves them as they were.
TEST_F(ExifWriterTest, ATiffGivenTheMetadataInItsFileIsTheTiffGivenItInMemory) {
  const auto programs = [](int w, int h, bool lzw) {
    QImage picture(w, h, QImage::Format_ARGB32);
    // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same picture in every
    // run.
    std::uint32_t seed = 99;
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
      for (int x = 0; x < w; ++x) {
        seed = seed * 1664525u + 1013904223u;
        // Red is noise from the top byte of the seed, blue is noise in every third column and 40
        // elsewhere, green and alpha are ramps: at x = 3, y = 2 green is 5 and alpha 21. The
        // mixture leaves LZW strips of uneven length.
        row[x] = qRgba(int(seed >> 24), (x + y) & 255, x % 3 == 0 ? int(seed >> 16) & 255 : 40, (x * 7) & 255);
      }
    }
    ExportEncoding encoding;
    encoding.format = 2;
    encoding.tiffLzw = lzw;
    QByteArray encoded;
    QSize size;
    EXPECT_EQ(encodeExportDirect(picture, encoding, encoded, size), kExportEncoded);
    return encoded;
  };
  const Magick::Image grain = test::photoLike(45, 31);
  // Two directories in one TIFF, 45 and 9 pixels wide, which is one directory too many for moving
  // strips.
  const auto twoPictures = [] {
    test::MemoryTiff file;
    TIFF* tiff = file.open("w");
    EXPECT_NE(tiff, nullptr);
    if (tiff == nullptr) return QByteArray();
    for (const std::uint32_t width : {45u, 9u}) {
      TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
      TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(31));
      TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(8));
      TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(1));
      TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
      // 31 rows at 4 to a strip make 8 strips, the last one with 3 rows.
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(4));
      std::vector<unsigned char> row(width);
      for (std::uint32_t y = 0; y < 31; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) row[x] = static_cast<unsigned char>(x * 5 + y);
        EXPECT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
      }
      // Finishes one picture's directory and starts an empty one, which is why the fields are set
      // again in each round.
      TIFFWriteDirectory(tiff);
    }
    // The bytes are taken only after closing, since libtiff may hold back data until then.
    TIFFClose(tiff);
    return file.bytes;
  };
  struct Case {
    const char* name;
    QByteArray tiff;
    bool aroundStrips;  // the strips moved, not the file through Exiv2
  } const cases[] = {
      {"the program's, one strip", programs(40, 30, false), true},
      {"the program's, many strips", programs(1400, 100, false), true},
      {"the program's LZW", programs(333, 90, true), true},
      {"libtiff's LZW, big-endian", test::rgbTiff(grain, {false, true, false, COMPRESSION_LZW}), true},
      {"GraphicsMagick's", test::encode(grain, "TIFF"), true},
      {"tiled", test::rgbTiff(grain, {false, false, true}), false},
      {"of two pictures", twoPictures(), false},
  };
  // One photo with little metadata and one whose comment alone has 30000 characters, so the strips
  // are moved by a small and by a large distance.
  const QString photos[] = {written("camera.jpg", cameraPhoto()),
                            written("long.tiff", test::withUserComment(cameraPhoto("TIFF"), 30000))};
  for (const QString& photo : photos) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " from " + photo.toStdString());
      // Handed to both copies whatever the TIFF really measures. Only their agreement is under
      // test, and a TIFF's own size tags describe its pixels.
      const QSize size(45, 31);
      std::unique_ptr<Exiv2::Image> out;
      ASSERT_EQ(copyExifToExport(photo, c.tiff.constData(), std::size_t(c.tiff.size()), size, kSoftware, out),
                kExifWritten);
      const QByteArray whole = exportedBytes(*out);
      // Written anew for each case, because the copy changes the file in place.
      const QString path = written("exported.tiff", c.tiff);
      const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      // No value means that this TIFF is not one for moving strips. That is an answer of its own,
      // apart from the codes of a copy that was tried.
      const std::optional<int> around = copyExifAroundTiffStrips(photo, fd, size, kSoftware);
      EXPECT_EQ(around.has_value(), c.aroundStrips);
      if (around) {
        EXPECT_EQ(*around, kExifWritten);
      } else {
        // The file has to be untouched at this point, because the copy through Exiv2 in the next
        // line starts from it.
        EXPECT_TRUE(test::readFile(path) == c.tiff);
        EXPECT_EQ(copyExifToFile(photo, fd, size, kSoftware), kExifWritten);
      }
      ::close(fd);
      // Which of the two ways was taken must not show in the bytes.
      EXPECT_TRUE(test::readFile(path) == whole);
    }
  }
}

// libtiff names EXIF's processing-software tag nowhere; taught it, a reader
// gives it by name like any other text tag.
constexpr ttag_t kProcessingSoftwareTag = 11;

// The extender that was installed before ours. libtiff has room for one, so ours has to call it.
TIFFExtendProc previousTiffExtender = nullptr;

// libtiff calls this for each file it opens, before it reads the tags. The counts of -1 allow text
// of any length, and the final 0 says that no count is passed, so TIFFGetField hands out a plain
// pointer as tiffText expects.
void addProcessingSoftwareTag(TIFF* tiff) {
  static const TIFFFieldInfo kField[] = {{kProcessingSoftwareTag, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0,
                                          const_cast<char*>("ProcessingSoftware")}};
  TIFFMergeFieldInfo(tiff, kField, 1);
  if (previousTiffExtender != nullptr) previousTiffExtender(tiff);
}

// What libtiff says while it reads a file: every warning and error.
std::vector<std::string> tiffComplaints;

int collectTiffComplaint(TIFF*, void*, const char* module, const char* format, va_list arguments) {
  char text[512];
  // A message longer than the buffer is cut at 511 characters and still ends in a NUL.
  std::vsnprintf(text, sizeof text, format, arguments);
  tiffComplaints.push_back(std::string(module != nullptr ? module : "") + ": " + text);
  // A result other than 0 tells libtiff that the message has been dealt with, so its global
  // handlers do not print it as well.
  return 1;
}

std::string tiffText(TIFF* tiff, ttag_t tag) {
  const char* value = nullptr;
  // The pointer belongs to the open TIFF, so the text is copied before the file is closed. A
  // missing tag gives a marker that shows up readably in a failed comparison.
  return TIFFGetField(tiff, tag, &value) == 1 && value != nullptr ? std::string(value) : std::string("<none>");
}

TEST_F(ExifWriterTest, TiffTextTagsEndInNulAndReadBackAsSet) {
  // Runs once per process, even if the test is repeated. A second installation would get our own
  // function back as the previous one, and it would then call itself without end.
  static const bool extended = [] {
    previousTiffExtender = TIFFSetTagExtender(addProcessingSoftwareTag);
    return true;
  }();
  (void)extended;
  const QString photo = written("camera.jpg", cameraPhoto());
  QImage picture(24, 16, QImage::Format_ARGB32);
  picture.fill(qRgba(10, 200, 30, 255));
  struct Case {
    const char* name;
    bool magick;  // GraphicsMagick's encoder instead of the direct one
    // Counting the closing NUL, the two names take 15 and 14 bytes, so both an odd and an even
    // stored length occur.
    QString software;
  } const cases[] = {
      {"direct, even length", false, kSoftware},
      {"direct, odd length", false, QStringLiteral("Mattora 6 Pro")},
      {"GraphicsMagick", true, QStringLiteral("Mattora 6 Pro")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportEncoding encoding;
    encoding.format = 2;
    QByteArray encoded;
    QSize size;
    ASSERT_EQ(c.magick ? encodeExportWithMagick(picture, encoding, encoded, size)
                       : encodeExportDirect(picture, encoding, encoded, size),
              kExportEncoded);
    std::unique_ptr<Exiv2::Image> out;
    ASSERT_EQ(copyExifToExport(photo, encoded.constData(), std::size_t(encoded.size()), size, c.software, out),
              kExifWritten);
    const QString path = written(QStringLiteral("tags.tiff"), exportedBytes(*out));

    // Emptied before opening, because opening already reads the first directory and can complain
    // about it.
    tiffComplaints.clear();
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // The handlers are set in the open options and not on the open file, so that they hear what is
    // said during the opening itself. The options can go as soon as the file is open.
    TIFFOpenOptionsSetErrorHandlerExtR(options, collectTiffComplaint, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, collectTiffComplaint, nullptr);
    TIFF* tiff = TIFFOpenExt(QFile::encodeName(path).constData(), "r", options);
    TIFFOpenOptionsFree(options);
    ASSERT_NE(tiff, nullptr);
    EXPECT_EQ(tiffText(tiff, kProcessingSoftwareTag), c.software.toStdString());
    EXPECT_EQ(tiffText(tiff, TIFFTAG_MAKE), "Camera Maker");
    EXPECT_EQ(tiffText(tiff, TIFFTAG_MODEL), "Model X");
    // TIFFGetField takes variable arguments and writes through the pointer unchecked, so the
    // variable must have the tag's exact width: 16 bits for the orientation, 32 for the image
    // width.
    std::uint16_t orientation = 0;
    EXPECT_EQ(TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation), 1);
    EXPECT_EQ(orientation, 1);
    std::uint32_t width = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    EXPECT_EQ(width, 24u);
    TIFFClose(tiff);
    // Not even a warning is allowed. libtiff warns about a text tag whose bytes do not end in a
    // NUL, which the comparisons of the text alone would not reveal.
    EXPECT_EQ(tiffComplaints, std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace mtr::app

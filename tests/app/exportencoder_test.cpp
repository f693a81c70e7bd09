#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "app/files/exifwriter.h"
#include "app/files/exportencoder.h"
#include "app/jpeg/jpegbandcoder.h"
#include "app/jpeg/jpegcoefficients.h"
#include "colortestsupport.h"
#include "imagefiletestsupport.h"
#include "../sanitizedbuild.h"
#include "imaging/core/ovimage8.h"
#include "imaging/core/thread.h"

namespace mtr::app::test {
// While not 0, every allocation through operator new of at least this many
// bytes fails, on any thread.
std::atomic<std::size_t> failNewFrom{0};
// While not negative, this many more compressors start, on any thread, and
// the next one runs out of memory; every later one starts again.
std::atomic<int> jpegStartsBeforeRunningOut{-1};
}  // namespace mtr::app::test

// The sanitizers bring an operator new of their own, which this must not
// replace.
#ifndef MATTORA_TEST_SANITIZED
void* operator new(std::size_t size) {
  const std::size_t from = mtr::app::test::failNewFrom.load(std::memory_order_relaxed);
  if (from != 0 && size >= from) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#endif

// libjpeg's own, put in the way of every caller in this executable: once
// its buffers are allocated, a compressor chosen by count ends as libjpeg
// ends one whose allocation failed, whichever thread started it.
extern "C" void jpeg_start_compress(j_compress_ptr info, boolean writeAllTables) {
  using Start = void (*)(j_compress_ptr, boolean);
  static const auto start = reinterpret_cast<Start>(dlsym(RTLD_NEXT, "jpeg_start_compress"));
  start(info, writeAllTables);
  std::atomic<int>& left = mtr::app::test::jpegStartsBeforeRunningOut;
  int before = left.load();
  while (before >= 0 && !left.compare_exchange_weak(before, before - 1)) {
  }
  if (before == 0) {
    info->err->msg_code = JERR_OUT_OF_MEMORY;
    info->err->msg_parm.i[0] = 0;
    info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
  }
}

namespace mtr::app {
namespace {

// An opaque picture (a JPEG's is flattened before it is encoded) with
// gradients, noise and hard edges; grey ones have equal red, green and blue.
QImage exportPicture(int width, int height, bool grey) {
  QImage image(width, height, QImage::Format_ARGB32);
  const std::vector<unsigned char> noise = test::noiseBytes(std::size_t(width) * height, 7u);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const int n = noise[std::size_t(y) * width + x] & 31;
      const int r = (x * 255 / std::max(1, width - 1) + n) & 255;
      const int g = (y * 255 / std::max(1, height - 1)) ^ ((x / 5) & 1 ? 0x40 : 0);
      const int b = (x + y) % 7 == 0 ? 255 : n * 8;
      row[x] = grey ? qRgb(r, r, r) : qRgb(r, g, b);
    }
  }
  return image;
}

QByteArray exportProfileBytes(const Magick::Blob& blob) { return test::blobBytes(blob); }

// The photo whose metadata an export copies: a camera's EXIF, XMP and IPTC.
QByteArray exportSourcePhoto() {
  const QByteArray plain = test::encode(test::solid(16, 12, {40, 80, 120, 255}), "JPEG");
  return test::withMetadata(plain, [](Exiv2::Image& image) {
    image.exifData()["Exif.Image.Make"] = std::string("Mattora Test");
    image.exifData()["Exif.Photo.FNumber"] = Exiv2::URational(8, 1);
    image.xmpData()["Xmp.dc.title"] = std::string("Studio");
    image.iptcData()["Iptc.Application2.City"] = std::string("Basel");
  });
}

struct EncodedExport {
  int result = kExportEncodeFailed;
  QByteArray bytes;
  QSize size;
};

EncodedExport encodedDirectly(const QImage& image, const ExportEncoding& encoding) {
  EncodedExport e;
  e.result = encodeExportDirect(image, encoding, e.bytes, e.size);
  return e;
}

EncodedExport encodedByMagick(const QImage& image, const ExportEncoding& encoding) {
  EncodedExport e;
  e.result = encodeExportWithMagick(image, encoding, e.bytes, e.size);
  return e;
}

// The file an export writes: the encoded picture with the photo's metadata,
// whole through Exiv2 as before, or with only a JPEG's head through it.
QByteArray withPhotoMetadataInParts(const QString& photo, const EncodedExport& encoded) {
  QByteArray head;
  qsizetype tailStart = 0;
  EXPECT_EQ(copyExifToExportInParts(photo, encoded.bytes, encoded.size, QStringLiteral("Mattora"), head, tailStart),
            kExifWritten);
  EXPECT_LT(tailStart, encoded.bytes.size() / 2) << "a JPEG's scan passes by Exiv2";
  return head + encoded.bytes.mid(tailStart);
}

QByteArray withPhotoMetadata(const QString& photo, const EncodedExport& encoded) {
  std::unique_ptr<Exiv2::Image> out;
  const int copied =
      copyExifToExport(photo, encoded.bytes.constData(), std::size_t(encoded.bytes.size()), encoded.size,
                       QStringLiteral("Mattora"), out);
  EXPECT_EQ(copied, kExifWritten);
  return out ? exportedBytes(*out) : QByteArray();
}

TEST(ExportEncoder, JpegFilesAreByteIdenticalToGraphicsMagicks) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString photo = dir.filePath(QStringLiteral("camera.jpg"));
  ASSERT_TRUE(test::writeFile(photo, exportSourcePhoto()));
  const QByteArray rgbProfile = exportProfileBytes(test::sRgbBlob());
  const QByteArray greyProfile = exportProfileBytes(test::greyDisplayBlob());
  struct Case {
    int width;
    int height;
    bool grey;
    int quality;
    int dpiX;  // -1: no resolution embedded
    int dpiY;
    const QByteArray* profile;
    bool metadata;
  };
  const Case cases[] = {
      {64, 48, false, 100, -1, -1, nullptr, false},
      {64, 48, false, 100, 0, 0, nullptr, false},
      {613, 411, false, 100, 300, 300, &rgbProfile, true},
      // Coefficient arrays of several huge pages, given back as they are written.
      {1600, 1200, false, 100, 300, 300, nullptr, true},
      {64, 48, false, 100, 300, 300, nullptr, true},
      {37, 23, false, 100, 200, 150, &rgbProfile, true},
      {17, 9, false, 95, 72, 72, nullptr, false},
      {33, 31, false, 90, 96, 96, &rgbProfile, false},
      {33, 31, false, 89, 96, 96, nullptr, true},
      {50, 17, false, 75, 1, 65535, nullptr, false},
      {8, 16, false, 50, 300, 300, nullptr, false},
      {101, 3, false, 1, 300, 300, nullptr, false},
      {1, 1, false, 100, 300, 300, nullptr, false},
      {45, 29, true, 100, 300, 300, &greyProfile, true},
      {45, 29, true, 80, -1, -1, nullptr, false},
      {45, 29, true, 100, 240, 240, &rgbProfile, false},
      // GraphicsMagick's own: its default quality and a resolution past 16 bits.
      {24, 16, false, 0, 300, 300, nullptr, false},
      {24, 16, false, 100, 70000, 300, nullptr, false},
      {24, 16, false, 100, 0, 300, nullptr, false},
      {24, 16, false, 100, 300, 0, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.grey ? " grey" : " colour") << " q"
                                    << c.quality << " " << c.dpiX << "/" << c.dpiY << " profile "
                                    << (c.profile ? c.profile->size() : 0) << " metadata " << c.metadata);
    const QImage image = exportPicture(c.width, c.height, c.grey);
    ExportEncoding encoding;
    encoding.format = 4;
    encoding.quality = c.quality;
    encoding.embedResolution = c.dpiX >= 0;
    encoding.dpiX = c.dpiX;
    encoding.dpiY = c.dpiY;
    if (c.profile) encoding.iccProfile = *c.profile;
    const EncodedExport before = encodedByMagick(image, encoding);
    ASSERT_EQ(before.result, kExportEncoded);
    EncodedExport after = encodedDirectly(image, encoding);
    if (after.result == kExportNeedsMagick) after = encodedByMagick(image, encoding);
    ASSERT_EQ(after.result, kExportEncoded);
    EXPECT_EQ(after.size, before.size);
    qsizetype differs = 0;
    while (differs < std::min(after.bytes.size(), before.bytes.size()) && after.bytes[differs] == before.bytes[differs]) {
      ++differs;
    }
    EXPECT_TRUE(after.bytes == before.bytes) << after.bytes.size() << " bytes against " << before.bytes.size()
                                             << ", first difference at byte " << differs << ": "
                                             << after.bytes.mid(differs, 8).toHex().constData() << " against "
                                             << before.bytes.mid(differs, 8).toHex().constData();
    if (c.metadata) {
      const QByteArray file = withPhotoMetadataInParts(photo, after);
      EXPECT_TRUE(file == withPhotoMetadata(photo, before));
      EXPECT_EQ(test::openExiv2(file)->exifData()["Exif.Image.Make"].toString(), "Mattora Test");
    }
  }
}

// The coefficient arrays are aligned as libjpeg aligns its own for its SIMD
// code, whether they come from a mapping (a camera photo's) or from the heap
// (a small picture's), and the same memory serves again.
TEST(ExportEncoder, CoefficientMemoryIsAlignedAtEverySize) {
  for (const std::size_t bytes : {std::size_t(1), std::size_t(1000), std::size_t(3) << 20, std::size_t(4) << 20,
                                  std::size_t(20) << 20}) {
    SCOPED_TRACE(bytes);
    exportcoders::WorkMemory memory;
    for (int round = 0; round < 2; ++round) {
      auto* data = static_cast<unsigned char*>(memory.allocate(bytes));
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % 64, 0u);
      EXPECT_EQ(std::count(data, data + bytes, 0), std::ptrdiff_t(bytes));
      std::fill(data, data + bytes, static_cast<unsigned char>(0xAB));
    }
  }
}

// The direct encoder cuts the picture into bands of MCU rows, one for each
// worker, and codes their coefficients in one pass: however many workers
// there are, and wherever the bands' seams fall in 4:2:0 and 4:4:4 rows, the
// file is the one a single compressor writes.
TEST(ExportEncoder, JpegBandsWriteTheBytesOfOneCompressorForAnyWorkerCount) {
  struct Case {
    int width;
    int height;
    int quality;
  };
  const Case cases[] = {{203, 517, 75}, {97, 130, 100}, {16, 17, 50}, {613, 48, 89}, {31, 300, 90}};
  for (const int workers : {1, 2, 3, 7, 64}) {
    orv::image::setWorkerCountOverride(workers);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << workers << " workers, " << c.width << "x" << c.height << " q" << c.quality);
      const QImage image = exportPicture(c.width, c.height, false);
      ExportEncoding encoding;
      encoding.format = 4;
      encoding.quality = c.quality;
      const EncodedExport before = encodedByMagick(image, encoding);
      const EncodedExport after = encodedDirectly(image, encoding);
      ASSERT_EQ(after.result, kExportEncoded);
      EXPECT_TRUE(after.bytes == before.bytes);
    }
  }
  orv::image::setWorkerCountOverride(0);
}

// Pictures that drive the band coder to its limits: full grain at the
// highest quality (the longest codes, the largest coefficients, many 0xFF
// bytes to stuff), blocks of black beside white (DC differences of the
// largest category), single-pixel checks (AC coefficients of the largest
// category), a flat grey (only ends of block) and a grey with a rare dot
// (runs of more than sixteen zeros).
QImage extremePicture(int width, int height, int kind) {
  QImage image(width, height, QImage::Format_ARGB32);
  const std::vector<unsigned char> noise = test::noiseBytes(std::size_t(width) * height * 3, 11u);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const unsigned char* n = noise.data() + (std::size_t(y) * width + x) * 3;
      switch (kind) {
        case 0: row[x] = qRgb(n[0], n[1], n[2]); break;
        case 1: row[x] = ((x / 8 + y / 8) & 1) != 0 ? qRgb(255, 255, 255) : qRgb(0, 0, 0); break;
        case 2: row[x] = ((x + y) & 1) != 0 ? qRgb(255, 0, 255) : qRgb(0, 255, 0); break;
        case 3: row[x] = qRgb(128, 128, 128); break;
        default: row[x] = (x * 7 + y * 3) % 61 == 0 ? qRgb(250, 10, 120) : qRgb(90, 90, 90); break;
      }
    }
  }
  return image;
}

// The banded encoder's file against libjpeg's single compressor (as
// GraphicsMagick runs it) for every worker count: pictures whose sides are
// no multiple of a block or an MCU, rows that split unevenly among the
// bands or leave some band a single MCU row, bands whose bits are long
// enough to be shifted and stuffed on the workers and bands of a few bits,
// in 4:4:4 and 4:2:0; with the counting and coding loops made for this
// processor and with those made for any x86-64 one.
TEST(ExportEncoder, BandedJpegMatchesTheSingleCompressorAtTheCodersLimits) {
  struct Size {
    int width;
    int height;
  };
  const Size sizes[] = {{1001, 603}, {257, 131}, {9, 250}, {640, 17}, {3, 3}};
  const char* kinds[] = {"grain", "blocks", "checks", "flat", "dots"};
  for (const Size& size : sizes) {
    for (int kind = 0; kind < 5; ++kind) {
      const QImage image = extremePicture(size.width, size.height, kind);
      for (const int quality : {100, 75}) {
        ExportEncoding encoding;
        encoding.format = 4;
        encoding.quality = quality;
        const EncodedExport single = encodedByMagick(image, encoding);
        ASSERT_EQ(single.result, kExportEncoded);
        for (const bool baseline : {false, true}) {
          exportcoders::setBaselineCoderOverride(baseline);
          for (const int workers : {1, 2, 3, 5, 8, 64}) {
            SCOPED_TRACE(testing::Message() << kinds[kind] << " " << size.width << "x" << size.height << " q"
                                            << quality << ", " << workers << " workers"
                                            << (baseline ? ", baseline loops" : ""));
            orv::image::setWorkerCountOverride(workers);
            const EncodedExport banded = encodedDirectly(image, encoding);
            ASSERT_EQ(banded.result, kExportEncoded);
            EXPECT_TRUE(banded.bytes == single.bytes)
                << banded.bytes.size() << " bytes against " << single.bytes.size();
          }
        }
      }
    }
  }
  exportcoders::setBaselineCoderOverride(false);
  orv::image::setWorkerCountOverride(0);
}

// Memory running out on the band coder's workers fails the JPEG with
// kExportOutOfMemory, so that the export says there is not enough memory
// rather than that the file could not be written: nothing escapes the
// workers or the encoder, and the next encode is whole again. Either where
// each band's bits take a vector of their own (operator new), or inside one
// band's own compressor (libjpeg's error), whichever thread runs the band.
TEST(ExportEncoder, AJpegWhoseBandsRunOutOfMemoryFailsForWantOfMemoryAndTheNextIsWhole) {
  struct Case {
    const char* where;
    QSize size;
    bool failsOperatorNew;
    std::function<void(bool)> failing;
  };
  const Case cases[] = {
      // Each of the four bands reserves 2.2 MB for its bits; the writer's
      // chunk is 1 MB, and the coefficients are mapped, not allocated.
      {"the bands' bits", QSize(2000, 1500), true,
       [](bool on) { test::failNewFrom = on ? std::size_t(2) << 20 : 0; }},
      // The whole picture's compressor is never started (it writes the
      // bands' coefficients); of the four bands' the second to start fails.
      {"a band's compressor", QSize(640, 480), false,
       [](bool on) { test::jpegStartsBeforeRunningOut = on ? 1 : -1; }},
  };
  orv::image::setWorkerCountOverride(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
#ifdef MATTORA_TEST_SANITIZED
    // The sanitizers' operator new cannot be made to fail.
    if (c.failsOperatorNew) continue;
#endif
    const QImage image = exportPicture(c.size.width(), c.size.height(), false);
    ExportEncoding encoding;
    encoding.format = 4;
    const EncodedExport whole = encodedDirectly(image, encoding);
    ASSERT_EQ(whole.result, kExportEncoded);
    QFile sink(QStringLiteral("/dev/null"));
    ASSERT_TRUE(sink.open(QIODevice::WriteOnly));
    QSize size;
    c.failing(true);
    const int result = encodeExportDirect(image, encoding, sink, size);
    c.failing(false);
    EXPECT_EQ(result, kExportOutOfMemory);
    EXPECT_TRUE(encodedDirectly(image, encoding).bytes == whole.bytes);
  }
  orv::image::setWorkerCountOverride(0);
}

// A JPEG streamed with its head spliced: an accepted splice puts the new
// head in place of the old and the rest follows unchanged; a refused one
// writes nothing to the device and hands back the whole file, even after
// the caller let go of the picture.
TEST(ExportEncoder, AHeadSpliceReplacesTheHeadOrHandsBackTheWholeFile) {
  const QImage original = exportPicture(1200, 900, false);
  ExportEncoding encoding;
  encoding.format = 4;
  const EncodedExport plain = encodedDirectly(original, encoding);
  ASSERT_EQ(plain.result, kExportEncoded);
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept);
    QImage picture = original.copy();
    QByteArray written;
    QBuffer device(&written);
    device.open(QIODevice::WriteOnly);
    qsizetype seen = 0;
    const HeadSplice splice = [&](const QByteArray& prefix, QByteArray& head, qsizetype& tailStart) {
      seen = prefix.size();
      head = QByteArrayLiteral("HEAD");
      tailStart = 2;
      return accept;
    };
    QByteArray whole;
    const int result = encodeExportWithHead(picture, encoding, device, splice, [&] { picture = QImage(); }, &whole);
    EXPECT_GT(seen, 1000);
    if (accept) {
      EXPECT_EQ(result, kExportEncoded);
      EXPECT_TRUE(written == QByteArrayLiteral("HEAD") + plain.bytes.mid(2));
      EXPECT_TRUE(whole.isEmpty());
    } else {
      EXPECT_EQ(result, kExportHeadRefused);
      EXPECT_TRUE(written.isEmpty());
      EXPECT_TRUE(whole == plain.bytes);
    }
  }
}

// The caller may let go of the picture once the encoder says it has read
// it: the file is the same, and the word comes once. The word that the
// encoder's own work memory has gone comes once after it; a JPEG's
// coefficients (larger than the picture) have gone back to the pool by then.
TEST(ExportEncoder, APictureLetGoOnceReadGivesTheSameFile) {
  const QImage original = exportPicture(1600, 1200, false);
  for (const int format : {2, 3, 4}) {
    SCOPED_TRACE(format);
    ExportEncoding encoding;
    encoding.format = format;
    encoding.pngLevel = 1;
    encoding.tiffLzw = true;
    const EncodedExport kept = encodedDirectly(original, encoding);
    ASSERT_EQ(kept.result, kExportEncoded);
    QImage picture = original.copy();
    std::vector<std::string> calls;
    std::int64_t keptWhenRead = 0;
    std::int64_t keptWhenReleased = 0;
    orv::image::releaseKeptPixelMemory();
    EncodedExport released;
    released.result = encodeExportDirect(
        picture, encoding, released.bytes, released.size,
        [&] {
          calls.push_back("read");
          keptWhenRead = orv::image::keptPixelMemoryBytes();
          picture = QImage();
        },
        [&] {
          calls.push_back("released");
          keptWhenReleased = orv::image::keptPixelMemoryBytes();
        });
    ASSERT_EQ(released.result, kExportEncoded);
    EXPECT_EQ(calls, (std::vector<std::string>{"read", "released"}));
    EXPECT_TRUE(picture.isNull());
    EXPECT_TRUE(released.bytes == kept.bytes);
    EXPECT_EQ(released.size, kept.size);
    // Two bytes a sample, a sample and a half a pixel at the least
    // (subsampled): a mapping of the pool's.
    if (format == 4) {
      EXPECT_GE(keptWhenReleased - keptWhenRead, std::int64_t(1600 * 1200 * 2));
    }
  }
}

// A decoded export: its pixels as B, G, R, A, resolution, colour profile,
// and the metadata Exiv2 reads, less the tags that say where the strips of a
// TIFF lie (an encoder's own layout).
struct DecodedExport {
  std::vector<unsigned char> pixels;
  QSize size;
  double xResolution = 0;
  double yResolution = 0;
  int units = 0;
  QByteArray profile;
  std::vector<std::string> metadata;
};

DecodedExport decodedExport(const QByteArray& file) {
  DecodedExport d;
  Magick::Image image;
  image.read(test::toBlob(file));
  d.pixels = test::bgraOf(image);
  d.size = QSize(int(image.columns()), int(image.rows()));
  d.xResolution = image.xResolution();
  d.yResolution = image.yResolution();
  d.units = int(image.resolutionUnits());
  try {
    d.profile = test::blobBytes(image.profile("ICM"));
  } catch (const Magick::Exception&) {
    // none embedded
  }
  const std::unique_ptr<Exiv2::Image> tags = test::openExiv2(file);
  for (const Exiv2::Exifdatum& tag : tags->exifData()) {
    const std::string key = tag.key();
    if (key == "Exif.Image.StripOffsets" || key == "Exif.Image.StripByteCounts" ||
        key == "Exif.Image.RowsPerStrip" || key == "Exif.Image.ExifTag") {
      continue;
    }
    d.metadata.push_back(key + "=" + tag.toString());
  }
  for (const Exiv2::Xmpdatum& tag : tags->xmpData()) d.metadata.push_back(tag.key() + "=" + tag.toString());
  for (const Exiv2::Iptcdatum& tag : tags->iptcData()) d.metadata.push_back(tag.key() + "=" + tag.toString());
  return d;
}

// A picture with every kind of alpha, for the formats that keep it.
QImage translucentPicture(int width, int height) {
  QImage image = exportPicture(width, height, false);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) row[x] = (row[x] & 0x00ffffffu) | QRgb((x * 37 + y * 11) & 255) << 24;
  }
  return image;
}

TEST(ExportEncoder, PngAndTiffDecodeToGraphicsMagicksPixelsProfileAndMetadata) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString photo = dir.filePath(QStringLiteral("camera.jpg"));
  ASSERT_TRUE(test::writeFile(photo, exportSourcePhoto()));
  const QByteArray rgbProfile = exportProfileBytes(test::sRgbBlob());
  struct Case {
    int format;
    int level;  // PNG zlib level; TIFF 1 LZW
    int width;
    int height;
    bool translucent;
    int dpiX;  // -1: no resolution embedded
    int dpiY;
    bool profile;
    bool metadata;
  };
  const Case cases[] = {
      {3, 0, 64, 48, true, -1, -1, false, false},   {3, 9, 37, 23, true, 200, 150, true, true},
      {3, 0, 20, 10, true, 0, 0, false, false},     {2, 1, 20, 10, true, 0, 0, false, false},
      {3, 6, 17, 9, false, 300, 300, false, true},  {3, 1, 1, 1, true, 72, 72, true, false},
      {2, 0, 64, 48, true, -1, -1, false, false},     {2, 1, 37, 23, true, 200, 150, true, true},
      {2, 1, 250, 131, false, 300, 300, false, true}, {2, 0, 1, 1, true, 96, 96, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " level " << c.level << " " << c.width << "x"
                                    << c.height << " translucent " << c.translucent << " " << c.dpiX << "/"
                                    << c.dpiY << " profile " << c.profile << " metadata " << c.metadata);
    const QImage image = c.translucent ? translucentPicture(c.width, c.height)
                                       : exportPicture(c.width, c.height, false);
    ExportEncoding encoding;
    encoding.format = c.format;
    encoding.pngLevel = c.level;
    encoding.tiffLzw = c.format == 2 && c.level == 1;
    encoding.embedResolution = c.dpiX >= 0;
    encoding.dpiX = c.dpiX;
    encoding.dpiY = c.dpiY;
    if (c.profile) encoding.iccProfile = rgbProfile;
    const EncodedExport before = encodedByMagick(image, encoding);
    const EncodedExport after = encodedDirectly(image, encoding);
    ASSERT_EQ(before.result, kExportEncoded);
    ASSERT_EQ(after.result, kExportEncoded);
    EXPECT_EQ(after.size, before.size);
    const QByteArray oldFile = c.metadata ? withPhotoMetadata(photo, before) : before.bytes;
    const QByteArray newFile = c.metadata ? withPhotoMetadata(photo, after) : after.bytes;
    const DecodedExport expected = decodedExport(oldFile);
    const DecodedExport actual = decodedExport(newFile);
    EXPECT_EQ(actual.size, expected.size);
    EXPECT_TRUE(actual.pixels == expected.pixels);
    EXPECT_DOUBLE_EQ(actual.xResolution, expected.xResolution);
    EXPECT_DOUBLE_EQ(actual.yResolution, expected.yResolution);
    EXPECT_EQ(actual.units, expected.units);
    EXPECT_TRUE(actual.profile == expected.profile);
    EXPECT_EQ(actual.metadata, expected.metadata);
    if (c.metadata) {
      EXPECT_NE(std::find(actual.metadata.begin(), actual.metadata.end(), "Exif.Image.Make=Mattora Test"),
                actual.metadata.end());
    }
  }
}

TEST(ExportEncoder, ScalingAndOddSettingsAreLeftToGraphicsMagick) {
  const QImage image = exportPicture(40, 30, false);
  ExportEncoding encoding;
  encoding.format = 4;
  encoding.maxSide = 20;
  EXPECT_EQ(encodedDirectly(image, encoding).result, kExportNeedsMagick);
  encoding.maxSide = 40;
  EXPECT_EQ(encodedDirectly(image, encoding).result, kExportEncoded);
  // A photo without a resolution gives 0, which GraphicsMagick writes as 1.
  encoding.embedResolution = true;
  EXPECT_EQ(encodedDirectly(image, encoding).result, kExportEncoded);
  encoding.quality = 0;
  EXPECT_EQ(encodedDirectly(image, encoding).result, kExportNeedsMagick);
  EXPECT_EQ(encodedDirectly(QImage(), encoding).result, kExportEncodeFailed);
}

}  // namespace
}  // namespace mtr::app

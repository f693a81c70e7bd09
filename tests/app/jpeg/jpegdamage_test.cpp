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
                  {"colour gradient", imagefiletest::smoothColours(640, 480)},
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
                   arithmeticProgressiveCopy(test::encode(imagefiletest::smoothColours(640, 480), "JPEG"))});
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

}  // namespace
}  // namespace mtr::app

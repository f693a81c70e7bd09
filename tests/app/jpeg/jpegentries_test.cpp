#include "app/jpeg/jpegentries.h"

#include "app/jpeg/jpegblockreader.h"

#include <gtest/gtest.h>

#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../imagefiletestsupport.h"
#include "jpegtestsupport.h"

namespace mtr::app {
namespace {

using jpegtest::decoded;
using jpegtest::Decoded;
using jpegtest::grainy;

// Whether `codes` takes the scan of the JPEG in `bytes` (1 or 0) once
// libjpeg has read its header; -1 when the header cannot be read.
int takeScan(const std::vector<unsigned char>& bytes, JpegScanCodes& codes) {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  int taken = -1;
  if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK) taken = codes.read(info, bytes.data(), bytes.size()) ? 1 : 0;
  jpeg_destroy_decompress(&info);
  return taken;
}

// A smooth ramp from mid-grey down to near white, with darker spots.
std::vector<unsigned char> ramp(int width, int height) {
  std::vector<unsigned char> pixels(std::size_t(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool spot = (x / 16) % 9 == 4 && (y / 16) % 7 == 3;
      for (int c = 0; c < 3; ++c) {
        const int v = 128 + 122 * y / height - (spot ? 30 + 10 * c : 0);
        pixels[(std::size_t(y) * width + x) * 3 + c] = static_cast<unsigned char>(v);
      }
    }
  }
  return pixels;
}

// Squares of one pixel (each block's one coefficient the last in zigzag
// order) over columns of blocks dark and light in turn: tables made for it
// have no end of block and no code for a DC difference of 0.
std::vector<unsigned char> checkerboard(int width, int height) {
  std::vector<unsigned char> pixels(std::size_t(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto v = static_cast<unsigned char>(((x / 8) % 2 == 0 ? 70 : 150) + ((x ^ y) & 1) * 60);
      for (int c = 0; c < 3; ++c) pixels[(std::size_t(y) * width + x) * 3 + c] = v;
    }
  }
  return pixels;
}

// Which Huffman tables a colour file's components are coded with.
enum class Tables {
  kUsual,  // the luma's set and the chroma's
  kAllOnFirst,  // every component on table 0
  kAllOnSecond,  // every component on table 1
  kRgb,  // stored as R, G, B, every component on table 0
};

// Each row of MCUs of a scan is entered where a reading from its start is,
// whether the codes are read in one part or in several that have to meet
// (and do, each the one before it, also where every block of an MCU is
// coded with the same tables and a part may settle on the blocks of another
// place in the MCU than the first); and a band's own JPEG made from the
// entry (a row of MCUs of no account, then the data from the entry on)
// decodes the rows after it to the pixels of the whole picture's decode,
// wherever the entry's bit sits in its byte and whatever its DC values, also
// with tables that lack the end of a block and a DC difference of 0.
TEST(JpegEntriesTest, EveryRowEnteredDecodesAsTheWholePicture) {
  const struct {
    const char* name;
    int hSampling;  // of the luma; 0 for grey
    int vSampling;
    bool optimized;  // Huffman tables made for the picture: codes may be missing
    bool followed;  // by another picture, as a camera's preview follows its photo
    bool ramp = false;
    int restartMcus = 0;  // restart markers every so many MCUs; -1 every row
    Tables tables = Tables::kUsual;
    bool checker = false;
  } cases[] = {
      {"420", 2, 2, false, false},
      {"444 optimised tables", 1, 1, true, false},
      {"422", 2, 1, false, false},
      {"grey", 0, 0, false, false},
      {"420 and a picture after it", 2, 2, false, true},
      // Small DC differences but at the spots: the table lacks the sizes of
      // the DC values further down.
      {"ramp optimised tables", 1, 1, true, false, true},
      // Entered after the marker before the row, the markers' numbers going
      // on from there.
      {"420 restarts every row", 2, 2, false, false, false, -1},
      {"444 restarts every 3 MCUs", 1, 1, true, false, false, 3},
      {"RGB", 1, 1, false, false, false, 0, Tables::kRgb},
      {"444 all on table 0", 1, 1, false, false, false, 0, Tables::kAllOnFirst},
      {"444 all on table 1, optimised tables", 1, 1, true, false, false, 0, Tables::kAllOnSecond},
      {"420 all on table 0", 2, 2, false, false, false, 0, Tables::kAllOnFirst},
      {"420 checkerboard, no end of block nor DC difference of 0", 2, 2, true, false, false, 0, Tables::kUsual, true},
      {"444 checkerboard, no end of block nor DC difference of 0", 1, 1, true, false, false, 0, Tables::kUsual, true},
  };
  constexpr int kWidth = 1601;
  constexpr int kHeight = 1203;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int components = c.hSampling == 0 ? 1 : 3;
    const std::vector<unsigned char> pixels = c.checker ? checkerboard(kWidth, kHeight)
                                              : c.ramp    ? ramp(kWidth, kHeight)
                                                          : grainy(kWidth, kHeight, components);
    const J_COLOR_SPACE space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    const QByteArray file =
        test::libjpegCompressed(kWidth, kHeight, components, space, pixels, [&](jpeg_compress_struct& info) {
          jpeg_set_quality(&info, 95, TRUE);
          info.optimize_coding = c.optimized ? TRUE : FALSE;
          if (c.hSampling != 0) {
            info.comp_info[0].h_samp_factor = c.hSampling;
            info.comp_info[0].v_samp_factor = c.vSampling;
          }
          if (c.restartMcus < 0) info.restart_in_rows = 1;
          if (c.restartMcus > 0) info.restart_interval = unsigned(c.restartMcus);
          if (c.tables == Tables::kRgb) jpeg_set_colorspace(&info, JCS_RGB);
          if (c.tables == Tables::kAllOnFirst || c.tables == Tables::kAllOnSecond) {
            for (int k = 0; k < info.num_components; ++k) {
              info.comp_info[k].dc_tbl_no = info.comp_info[k].ac_tbl_no = c.tables == Tables::kAllOnFirst ? 0 : 1;
            }
          }
        });
    std::vector<unsigned char> bytes(file.begin(), file.end());
    if (c.followed) bytes.insert(bytes.end(), file.begin(), file.end());
    const Decoded whole = decoded(bytes);
    ASSERT_TRUE(whole.ok);
    // The program's block reader takes every scan without restart
    // intervals and reads libjpeg's coefficients.
    const Decoded read = decoded(bytes, true, true);
    EXPECT_EQ(read.taken, c.restartMcus == 0);
    EXPECT_TRUE(read.ok);
    EXPECT_TRUE(read.pixels == whole.pixels);

    JpegScanCodes codes;
    ASSERT_EQ(takeScan(bytes, codes), 1);
    EXPECT_TRUE(codes.rowsCanBeMade());
    const int rowsOfMcu = codes.rowsOfMcu();
    const int mcuRows = (kHeight + rowsOfMcu - 1) / rowsOfMcu;

    std::vector<int> rows;
    for (int r = 1; r < mcuRows; ++r) rows.push_back(r);
    std::vector<JpegRowEntry> inOne;
    ASSERT_TRUE(codes.entries(rows, 1, inOne));
    ASSERT_EQ(inOne.size(), rows.size());
    for (const int parts : {3, 8}) {
      SCOPED_TRACE(testing::Message() << parts << " parts");
      std::vector<JpegRowEntry> inParts;
      std::pair<int, int> chained{0, 0};
      // Parts short enough for each picture to be read in as many.
      ASSERT_TRUE(codes.entries(rows, parts, inParts, 16 * 1024, &chained));
      ASSERT_EQ(inParts.size(), rows.size());
      // Parts past the picture's data (in a file that holds another after
      // it) are not the picture's. Codes that repeat MCU after MCU bit for
      // bit (the checkerboard's) may be read by a part right but out of
      // step for ever: the entries are read on from the last part met.
      if (c.restartMcus == 0 && !c.followed && !c.checker) {
        EXPECT_GE(chained.first, 2);
        EXPECT_EQ(chained.second, chained.first) << "parts met in a chain from the first";
      }
      for (std::size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(inParts[k].byte, inOne[k].byte) << "row " << rows[k];
        EXPECT_EQ(inParts[k].bit, inOne[k].bit) << "row " << rows[k];
        EXPECT_EQ(std::memcmp(inParts[k].dc, inOne[k].dc, sizeof inOne[k].dc), 0) << "row " << rows[k];
      }
    }

    if (c.restartMcus != 0) {
      // After the marker that ends the intervals above the row, numbered as
      // their count goes (the decode in bands checks the pixels).
      for (std::size_t k = 0; k < rows.size(); ++k) {
        const JpegRowEntry& entry = inOne[k];
        ASSERT_GE(entry.byte, 2u);
        EXPECT_EQ(entry.bit, 0);
        EXPECT_EQ(bytes[entry.byte - 2], 0xFF);
        EXPECT_EQ(bytes[entry.byte - 1], JPEG_RST0 + (entry.restarts - 1) % 8) << "row " << rows[k];
        const long mcusPerRow = c.restartMcus > 0 ? (kWidth + 7) / 8 : 1;
        EXPECT_EQ(entry.restarts * (c.restartMcus > 0 ? c.restartMcus : 1), rows[k] * mcusPerRow);
      }
      continue;
    }
    int bits = 0;  // the places in a byte met
    for (std::size_t k = 0; k < rows.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "entered at row " << rows[k]);
      // The entry's row, the one checked, and the one below it.
      const int top = rows[k] * rowsOfMcu;
      const int checked = top + rowsOfMcu;
      if (checked >= kHeight) break;
      const int bottom = std::min(kHeight, checked + 2 * rowsOfMcu);
      std::vector<unsigned char> own;
      std::size_t resume = 0;
      // Where the table lacks the size of a DC value, differences of the
      // sizes it has add up to it.
      ASSERT_TRUE(codes.prefix(inOne[k], bottom - top, own, resume));
      bits |= 1 << inOne[k].bit;
      own.insert(own.end(), bytes.begin() + std::ptrdiff_t(resume), bytes.end());
      const Decoded band = decoded(own);
      if (bottom == kHeight) {
        ASSERT_TRUE(band.ok);
      }
      ASSERT_EQ(band.width, kWidth);
      ASSERT_EQ(band.height, codes.madeUpRows() + bottom - top);
      const std::size_t stride = std::size_t(kWidth) * std::size_t(whole.channels);
      const int compared = std::min(rowsOfMcu, kHeight - checked);
      EXPECT_EQ(std::memcmp(band.pixels.data() + stride * std::size_t(codes.madeUpRows() + rowsOfMcu),
                            whole.pixels.data() + stride * std::size_t(checked), stride * std::size_t(compared)),
                0);
    }
    if (!c.optimized) {
      EXPECT_EQ(bits, 0xFF) << "every place of the entry's bit in its byte";
    }
  }
}

// Damaged copies of a photo read by the program's block reader as by
// libjpeg's own reading of the codes: where the program's reading warns of
// nothing, libjpeg's does not either and the pixels are the same, and where
// libjpeg's warns, so does the program's (the window then leaves the file
// to GraphicsMagick). A code no table has, which libjpeg's faster path
// takes without a warning and its slower path warns of, is left to
// libjpeg's own reading: the reader gives the file back.
TEST(JpegEntriesTest, TheBlockReaderWarnsOfDamageAsLibjpegDoes) {
  const QByteArray file = test::libjpegCompressed(
      640, 480, 3, JCS_RGB, grainy(640, 480, 3), [](jpeg_compress_struct& info) { jpeg_set_quality(&info, 95, TRUE); });
  const std::vector<unsigned char> bytes(file.begin(), file.end());
  std::size_t scan = 2;  // the scan's data: after the start-of-scan segment
  while (scan + 3 < bytes.size() && !(bytes[scan] == 0xFF && bytes[scan + 1] == 0xDA)) ++scan;
  scan += 2 + std::size_t(bytes[scan + 2] << 8 | bytes[scan + 3]);
  ASSERT_LT(scan + 4096, bytes.size());
  const std::size_t end = bytes.size() - 2;  // the end marker's
  const auto at = [&](double share) { return scan + std::size_t(double(end - scan) * share); };
  const auto replaced = [&](std::size_t where, std::vector<unsigned char> with) {
    std::vector<unsigned char> copy = bytes;
    std::copy(with.begin(), with.end(), copy.begin() + std::ptrdiff_t(where));
    return copy;
  };
  const auto inserted = [&](std::size_t where, std::vector<unsigned char> with) {
    std::vector<unsigned char> copy = bytes;
    copy.insert(copy.begin() + std::ptrdiff_t(where), with.begin(), with.end());
    return copy;
  };
  const auto cut = [&](std::size_t where, bool endMarker) {
    std::vector<unsigned char> copy(bytes.begin(), bytes.begin() + std::ptrdiff_t(where));
    if (endMarker) copy.insert(copy.end(), {0xFF, 0xD9});
    return copy;
  };
  // Sixteen bits and more of ones: a code no table has.
  const std::vector<unsigned char> noCode = {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00};
  // Damage in the middle puts the codes after it out of step, which ends
  // the scan too early or too late: there the rows down to a little past
  // it are compared, which libjpeg reads without a warning.
  const struct {
    const char* name;
    std::vector<unsigned char> bytes;
    int rows;  // 0: the whole picture, and the markers after it
    bool quiet;  // libjpeg reads them without a warning
  } cases[] = {
      {"whole", bytes, 0, true},
      {"a code no table has, in the middle", replaced(at(0.5), noCode), 300, true},
      {"a code no table has, near the end", replaced(end - 40, noCode), 0, false},
      {"cut at a third", cut(at(0.33), false), 0, false},
      {"cut at two thirds, an end marker after", cut(at(0.66), true), 0, false},
      {"no end marker", cut(end, false), 0, false},
      {"bytes before the end marker", inserted(end, {0x12, 0x34, 0x56}), 0, false},
      {"a marker in the middle", replaced(at(0.4), {0xFF, 0xD9}), 0, false},
      {"a byte changed", replaced(at(0.25), {0x5A}), 200, true},
      {"a byte changed, to the end", replaced(at(0.25), {0x5A}), 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded libjpeg = decoded(c.bytes, false, true, c.rows);
    const Decoded own = decoded(c.bytes, true, true, c.rows);
    ASSERT_TRUE(own.taken);
    if (std::string(c.name).find("no table") != std::string::npos) {
      EXPECT_TRUE(own.givenBack);
    }
    EXPECT_EQ(own.failed, libjpeg.failed);
    if (own.ok) {
      EXPECT_TRUE(libjpeg.ok);
      EXPECT_TRUE(own.pixels == libjpeg.pixels);
    }
    if (!libjpeg.ok) {
      EXPECT_FALSE(own.ok);
    }
    EXPECT_EQ(libjpeg.ok, c.quiet);
    if (c.quiet) {
      EXPECT_TRUE(own.ok) << "read without a warning, as libjpeg reads it";
    }
  }
}

// What cannot be entered so is refused before any reading: restart
// intervals that do not end with rows, and several scans.
TEST(JpegEntriesTest, RestartsWithinRowsAndProgressiveFilesAreRefused) {
  for (const bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "restarts every 7 of 40 MCUs a row");
    const QByteArray file =
        test::libjpegCompressed(320, 240, 3, JCS_RGB, grainy(320, 240, 3), [&](jpeg_compress_struct& info) {
          info.comp_info[0].h_samp_factor = 1;
          info.comp_info[0].v_samp_factor = 1;
          if (progressive) {
            jpeg_simple_progression(&info);
          } else {
            info.restart_interval = 7;
          }
        });
    JpegScanCodes codes;
    EXPECT_EQ(takeScan(std::vector<unsigned char>(file.begin(), file.end()), codes), 0);
  }
}

// A Huffman table whose codes run out (as many codes of a length as the
// length has, or more) is refused as libjpeg refuses it, before any code is
// placed: a hostile file's header is read before libjpeg checks its
// tables, and a code past the last of its length would be placed past the
// lookup table.
TEST(JpegEntriesTest, AHuffmanTableWhoseCodesRunOutIsRefused) {
  const QByteArray file =
      test::libjpegCompressed(320, 240, 3, JCS_RGB, grainy(320, 240, 3), [](jpeg_compress_struct&) {});
  const struct {
    int length;
    int count;  // of codes that long: all of them, the one of all ones too, or more
  } cases[] = {{1, 2}, {1, 3}, {2, 5}, {3, 9}};
  for (const auto [length, count] : cases) {
    SCOPED_TRACE(testing::Message() << count << " codes of " << length << " bits");
    std::vector<unsigned char> bytes(file.begin(), file.end());
    // The first table (the luma's DC one, of 12 symbols) gets those codes,
    // and its other symbols codes of twice the length.
    std::size_t table = 2;
    while (table + 1 < bytes.size() && !(bytes[table] == 0xFF && bytes[table + 1] == 0xC4)) ++table;
    ASSERT_LT(table + 21, bytes.size());
    const std::size_t counts = table + 5;
    for (int l = 1; l <= 16; ++l) bytes[counts + std::size_t(l) - 1] = 0;
    bytes[counts + std::size_t(length) - 1] = static_cast<unsigned char>(count);
    bytes[counts + std::size_t(2 * length) - 1] = static_cast<unsigned char>(12 - count);
    JpegScanCodes codes;
    EXPECT_EQ(takeScan(bytes, codes), 0);
  }
}

}  // namespace
}  // namespace mtr::app

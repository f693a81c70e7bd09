#include "app/jpeg/jpegdecoder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "../colortestsupport.h"
#include "../imagefiletestsupport.h"
#include "app/files/imagefiles.h"
#include "jpegtestsupport.h"

namespace mtr::app {
namespace {

using jpegtest::decoded;
using jpegtest::Decoded;

// A camera's photo at high quality, 4:2:0 with the usual two table sets.
std::vector<unsigned char> cameraLike(int width, int height) {
  const QByteArray file = test::libjpegCompressed(width, height, 3, JCS_RGB, jpegtest::grainy(width, height, 3),
                                                  [](jpeg_compress_struct& info) { jpeg_set_quality(&info, 95, TRUE); });
  return std::vector<unsigned char>(file.begin(), file.end());
}

// Edits of a JPEG's scan data, each at the first stuffed zero (0xFF 0x00)
// at or after a share of the data.
class ScanEdits {
public:
  explicit ScanEdits(const std::vector<unsigned char>& bytes)
      : m_bytes(bytes), m_scan(jpegtest::scanDataStart(bytes)), m_end(bytes.size() - 2) {}

  std::size_t end() const { return m_end; }
  // The 0xFF of the first stuffed zero at or after `share` of the data.
  std::size_t stuffedAt(double share) const {
    std::size_t at = m_scan + std::size_t(double(m_end - m_scan) * share);
    while (at + 1 < m_end && !(m_bytes[at] == 0xFF && m_bytes[at + 1] == 0)) ++at;
    return at;
  }
  std::vector<unsigned char> inserted(std::size_t where, std::vector<unsigned char> with) const {
    std::vector<unsigned char> copy = m_bytes;
    copy.insert(copy.begin() + std::ptrdiff_t(where), with.begin(), with.end());
    return copy;
  }
  std::vector<unsigned char> replaced(std::size_t where, std::vector<unsigned char> with) const {
    std::vector<unsigned char> copy = m_bytes;
    std::copy(with.begin(), with.end(), copy.begin() + std::ptrdiff_t(where));
    return copy;
  }
  // A fill byte 0xFF before the stuffed zero: the same data byte 0xFF to
  // libjpeg's slower path, a marker to its faster one.
  std::vector<unsigned char> filled(double share) const { return inserted(stuffedAt(share), {0xFF}); }
  // That, and 32 bits of ones after it: a code no table has.
  std::vector<unsigned char> filledThenNoCode(double share) const {
    return inserted(stuffedAt(share), {0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00});
  }
  std::vector<unsigned char> zerosBeforeTheEnd(int count) const {
    return inserted(m_end, std::vector<unsigned char>(std::size_t(count), 0));
  }
  std::vector<unsigned char> cut(std::size_t where) const {
    std::vector<unsigned char> copy(m_bytes.begin(), m_bytes.begin() + std::ptrdiff_t(where));
    copy.insert(copy.end(), {0xFF, 0xD9});
    return copy;
  }

private:
  const std::vector<unsigned char>& m_bytes;
  std::size_t m_scan;
  std::size_t m_end;
};

// libjpeg-turbo's own decode of the file, whole, and the markers after it.
Decoded libjpegAlone(const std::vector<unsigned char>& bytes, unsigned denominator = 1) {
  return decoded(bytes, false, true, 0, denominator);
}

// The window's decode of a damaged photo fails exactly where libjpeg alone
// (no hook, the same settings) warns, and where it is quiet gives its
// pixels, also where the program's reader of the codes cannot tell how
// libjpeg reads them: a fill byte before a stuffed zero (libjpeg's faster
// path takes it for a marker, decodes the rest of that MCU from zeros and
// hands it to its slower path over the blocks it wrote), the same with a
// code no table has after it (which the slower path warns of), and zero
// bytes between the last code and the end marker (which libjpeg's
// read-ahead may swallow). A marker and a cut near the end, and eight zero
// bytes before the end marker, warn on both sides. Also at a quarter of the
// size, as a preview decodes. The program's block
// reader, on its own, reads as libjpeg reads or gives the file back.
TEST(JpegParityTest, ADamagedPhotoDecodesAsLibjpegAloneDecodesIt) {
  const std::vector<unsigned char> photo = cameraLike(320, 240);
  const ScanEdits edits(photo);
  const struct {
    const char* name;
    std::vector<unsigned char> bytes;
    bool libjpegWarns;
  } cases[] = {
      {"whole", photo, false},
      // Places where libjpeg's faster path meets the fill byte in the MCU
      // that reads past it, in a luma block (the chroma tables read zeros
      // as an end of block, which leaves nothing behind).
      {"a fill byte before a stuffed zero at 6 %", edits.filled(0.06), false},
      {"a fill byte before a stuffed zero at 36 %", edits.filled(0.36), false},
      {"a fill byte before a stuffed zero at a half", edits.filled(0.5), false},
      {"a fill byte before a stuffed zero at 74 %", edits.filled(0.74), false},
      // Places where the codes after the damage read on without a warning.
      {"a fill byte and a code no table has at an eighth", edits.filledThenNoCode(0.125), true},
      {"a fill byte and a code no table has at 15 %", edits.filledThenNoCode(0.15), true},
      {"a fill byte and a code no table has at a quarter", edits.filledThenNoCode(0.25), true},
      {"one zero byte before the end marker", edits.zerosBeforeTheEnd(1), false},
      {"three zero bytes before the end marker", edits.zerosBeforeTheEnd(3), false},
      {"five zero bytes before the end marker", edits.zerosBeforeTheEnd(5), false},
      {"eight zero bytes before the end marker", edits.zerosBeforeTheEnd(8), true},
      {"a marker near the end", edits.replaced(edits.end() - 300, {0xFF, 0xD9}), true},
      {"cut near the end", edits.cut(edits.end() - 200), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded libjpeg = libjpegAlone(c.bytes);
    ASSERT_FALSE(libjpeg.failed);
    ASSERT_EQ(!libjpeg.ok, c.libjpegWarns);

    DecodedJpeg window;
    const bool shown = decodeJpeg(c.bytes.data(), c.bytes.size(), 1, kMaxImagePixels, window);
    EXPECT_EQ(shown, libjpeg.ok) << "the window's decode fails where libjpeg warns, and only there";
    if (shown && libjpeg.ok) {
      EXPECT_TRUE(window.pixels == libjpeg.pixels) << "libjpeg's pixels";
    }
    // A preview's decode, which libjpeg scales as it decodes.
    const Decoded quarter = libjpegAlone(c.bytes, 4);
    DecodedJpeg preview;
    EXPECT_EQ(decodeJpeg(c.bytes.data(), c.bytes.size(), 4, kMaxImagePixels, preview), quarter.ok);
    if (quarter.ok) {
      EXPECT_TRUE(preview.pixels == quarter.pixels && preview.width == quarter.width);
    }

    const Decoded own = decoded(c.bytes, true, true);
    ASSERT_TRUE(own.taken);
    EXPECT_EQ(own.ok, libjpeg.ok);
    if (own.ok && libjpeg.ok) {
      EXPECT_TRUE(own.pixels == libjpeg.pixels);
    }
  }
}

// The same through the decode in bands of a large photo: six entered at
// their rows, as the window takes them, and two read from the scan's start,
// as behind the window; the damage above the first band's end, in the
// middle, and in the last band, and zero bytes before the end marker. Eight
// processors, so that the decode takes every band the sink takes.
TEST(JpegParityTest, ADamagedPhotoDecodesAsLibjpegAloneInBands) {
  const test::WorkerCountGuard processors(8);
  const std::vector<unsigned char> photo = cameraLike(2400, 1800);
  const ScanEdits edits(photo);
  const struct {
    const char* name;
    std::vector<unsigned char> bytes;
    bool libjpegWarns;
  } cases[] = {
      {"whole", photo, false},
      {"a fill byte before a stuffed zero at a tenth", edits.filled(0.1), false},
      {"a fill byte before a stuffed zero at a half", edits.filled(0.5), false},
      {"a fill byte before a stuffed zero in the last band", edits.filled(0.95), false},
      {"a fill byte and a code no table has at a half", edits.filledThenNoCode(0.5), true},
      {"three zero bytes before the end marker", edits.zerosBeforeTheEnd(3), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded libjpeg = libjpegAlone(c.bytes);
    ASSERT_EQ(!libjpeg.ok, c.libjpegWarns);
    for (const int taken : {6, 2}) {
      SCOPED_TRACE(testing::Message() << taken << " bands taken");
      jpegtest::BandedRows banded(taken);
      const bool shown = decodeJpegRows(c.bytes.data(), c.bytes.size(), 1, kMaxImagePixels, banded);
      EXPECT_FALSE(banded.starts.empty()) << "decoded in bands";
      EXPECT_EQ(shown, libjpeg.ok);
      if (shown && libjpeg.ok) {
        EXPECT_EQ(jpegtest::firstRowDifferent(banded.pixels, libjpeg.pixels, libjpeg.width, libjpeg.height,
                                              libjpeg.channels),
                  -1);
      }
    }
  }
}

}  // namespace
}  // namespace mtr::app

#pragma once

#include <cstddef>
#include <vector>

namespace mtr::app {

// A JPEG's pixels as libjpeg-turbo gives them: rows of 8-bit grey or R, G, B
// with no padding, top row first, in the file's stored orientation.
struct DecodedJpeg {
  int width = 0;
  int height = 0;
  int channels = 0;  // 1 or 3
  std::vector<unsigned char> pixels;
};

// Decodes the JPEG in memory with libjpeg-turbo, with the settings
// GraphicsMagick's reader leaves at the library's defaults (the accurate
// integer DCT, smooth chroma upsampling), so the pixels are the ones it
// decodes; at `scaleDenominator` 2, 4 or 8 libjpeg scales while it decodes
// (for previews only). CMYK and YCCK files come as R, G, B (CmykToRgb):
// through their embedded CMYK profile, to sRGB, when `cmykThroughProfile`
// and there is one, else by the rule of their Adobe marker. False, with
// `out` unspecified, for whatever the caller must leave to GraphicsMagick:
// anything libjpeg reports as damaged, even as a mere warning, a file whose
// data is cut (jpegScanDataCut), progressive files of more than 100 scans
// (GraphicsMagick's limit), and pictures larger than `maxPixels`. A
// progressive file whose scans leave coefficients short of their full
// precision is a whole picture: encoders write such scripts on purpose.
bool decodeJpeg(const void* data, std::size_t size, int scaleDenominator, long long maxPixels, DecodedJpeg& out,
                bool cmykThroughProfile = false);

// Receives a decode row by row, so that the pixels can go straight to where
// they are used. begin comes first, once; rows then hands `count` rows of
// `width` x `channels` bytes each, from `first` on, top to bottom. Either
// returns false to stop the decode (decodeJpegRows then returns false).
class JpegRowSink {
public:
  virtual ~JpegRowSink() = default;
  virtual bool begin(int width, int height, int channels) = 0;
  virtual bool rows(const unsigned char* pixels, int first, int count) = 0;
  // Before begin, for a CMYK or YCCK file: its rows come as R, G, B, made
  // through its embedded profile (sRGB then) or by the plain rule.
  virtual void convertedFromCmyk(bool /*throughProfile*/) {}
  // Whether a colour file's rows (Y, Cb, Cr or R, G, B) come as B, G, R, A
  // (4 channels, alpha 255), written by libjpeg straight to rowTarget, the
  // same colours as the R, G, B rows otherwise handed over. Grey and CMYK
  // files come as before.
  virtual bool takesBgra() const { return false; }
  // Where row y of `width` x 4 bytes goes when the rows come as B, G, R, A;
  // rows then hands that memory back. Null stops the decode.
  virtual unsigned char* rowTarget(int /*y*/) { return nullptr; }
  // How many bands at once a large picture's rows may come in, each from a
  // decode on a thread of its own. bands(starts) comes after begin with the
  // first row of each band after the first, in increasing order; rows then
  // hands each band's rows top to bottom, and rowTarget and rows are called
  // from every band's thread at the same time.
  virtual int bandsTaken() const { return 1; }
  virtual void bands(const std::vector<int>& /*starts*/) {}
};

// decodeJpeg into a sink instead of one buffer of the whole picture. A sink
// that throws leaves libjpeg cleaned up and the exception passing on.
bool decodeJpegRows(const void* data, std::size_t size, int scaleDenominator, long long maxPixels, JpegRowSink& sink,
                    bool cmykThroughProfile = false);

// Whether a scan of the JPEG stops before its last block: the file was cut
// off inside the picture (an interrupted copy or download, an end marker
// appended or not, or bytes lost from the middle), and every block after the
// cut would decode as flat grey. libjpeg says so when a block wants data and
// meets a marker instead (the end of the data counts as an end marker), or
// when another kind of marker stands where a restart interval should begin.
// A restart marker met early is no cut: only that interval lost data, and
// libjpeg takes up the picture again at the marker. Arithmetic-coded data
// may end early by design (an encoder leaves out the zero bytes it would
// end with): such a scan is cut when its decoder takes more zero bytes past
// the end of its data than the rest of a whole scan could (a cut of its
// last few bytes cannot be told). A file of several scans in which a
// component never appears is cut too (its scans of one component each
// stopped early). A file that stops between two scans otherwise, or lacks
// only its end-of-image marker after complete scan data, cannot be told
// from a shorter valid one and is not cut. Every scan is checked, each up
// to its own last block, and every block is decoded, for any colour space,
// but no more pixels are made than an eighth of the picture one row at a
// time; false for a file libjpeg cannot read at all (its decoders say so
// themselves) and for one of more scans than GraphicsMagick reads.
bool jpegScanDataCut(const void* data, std::size_t size);

// Whether the JPEG has an Adobe marker, which says that its CMYK values are
// stored inverted; false when its header cannot be read.
bool jpegCmykInverted(const void* data, std::size_t size);

// The stored size of the JPEG without decoding it, scaled by
// `scaleDenominator` as decodeJpeg would; false when the header is unreadable.
bool jpegScaledSize(const void* data, std::size_t size, int scaleDenominator, int& width, int& height);

}  // namespace mtr::app

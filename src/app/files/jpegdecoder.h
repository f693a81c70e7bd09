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
// (for previews only). False, with `out` unspecified, for whatever the
// caller must leave to GraphicsMagick: CMYK and YCCK files (whose inversion
// it handles its own way), anything libjpeg reports as damaged, even as a
// mere warning, progressive files of more than 100 scans (GraphicsMagick's
// limit) or whose scans stop before every coefficient has its full
// precision, and pictures larger than `maxPixels`.
bool decodeJpeg(const void* data, std::size_t size, int scaleDenominator, long long maxPixels, DecodedJpeg& out);

// Receives a decode row by row, so that the pixels can go straight to where
// they are used. begin comes first, once; rows then hands `count` rows of
// `width` x `channels` bytes each, from `first` on, top to bottom. Either
// returns false to stop the decode (decodeJpegRows then returns false).
class JpegRowSink {
public:
  virtual ~JpegRowSink() = default;
  virtual bool begin(int width, int height, int channels) = 0;
  virtual bool rows(const unsigned char* pixels, int first, int count) = 0;
};

// decodeJpeg into a sink instead of one buffer of the whole picture. A sink
// that throws leaves libjpeg cleaned up and the exception passing on.
bool decodeJpegRows(const void* data, std::size_t size, int scaleDenominator, long long maxPixels, JpegRowSink& sink);

// Whether a scan of the JPEG stops before its last block: the file was cut
// off inside the picture (an interrupted copy or download, an end marker
// appended or not, or bytes lost from the middle), and every block after the
// cut would decode as flat grey. libjpeg says so when a block wants data and
// meets a marker instead (the end of the data counts as an end marker), or
// when another kind of marker stands where a restart interval should begin.
// A restart marker met early is no cut: only that interval lost data, and
// libjpeg takes up the picture again at the marker. A progressive file that
// stops between two scans is cut too: its scans leave coefficients short of
// their full precision. A file that lacks only its end-of-image marker after
// complete scan data is not cut. Every scan is checked, each up to its own
// last block, and every block is decoded, for any colour space, but no more
// pixels are made than an eighth of the picture one row at a time; false for
// a file libjpeg cannot read at all (its decoders say so themselves) and for
// one of more scans than GraphicsMagick reads.
bool jpegScanDataCut(const void* data, std::size_t size);

// The stored size of the JPEG without decoding it, scaled by
// `scaleDenominator` as decodeJpeg would; false when the header is unreadable.
bool jpegScaledSize(const void* data, std::size_t size, int scaleDenominator, int& width, int& height);

}  // namespace mtr::app

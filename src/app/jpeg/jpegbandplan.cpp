#include "app/jpeg/jpegbandplan.h"

#include <algorithm>

namespace mtr::app {
namespace {

// Where the bands after the first start, as shares of the rows, for two and
// for three bands read from the scan's start. Each band's decompressor
// still reads the data of the rows above its own (each block's codes follow
// from the ones before) but makes no pixels of them; in a camera's photo of
// fine grain at high quality that reading is some two thirds of the cost of
// a row, and the bands take about as long at these shares. The first band,
// which reads least, makes the most rows.
constexpr double kTwoBandStarts[] = {0.75};
constexpr double kThreeBandStarts[] = {0.70, 0.93};

// Bands read from the scan's start read the rows above theirs once more
// each: they gain only with a processor for each band and one to spare
// (for the sink's threads beside the decode); with fewer the picture
// decodes in fewer bands, down to one.
int bandsReadFromStart(int taken, int processors) {
  return std::min({taken, 3, std::max(1, processors - 1)});
}

// A band entered where its rows begin (see JpegScanCodes) reads nothing
// above them, but starts only once the scan's codes have been read through
// in parts, while the first band decodes from the start. Reading a row's
// codes alone cost about this share of decoding it when libjpeg read the
// codes of the decode itself; with the program's faster reader there (see
// jpegblockreader.h) it is nearer a half, but plans made at either share
// decode a camera's photo as fast on two processors and on eight.
constexpr double kCodesShareOfDecode = 0.35;
constexpr int kMostEnteredBands = 8;

// Coded bytes a pixel from which a picture's codes, not its pixels, take
// most of its decode: a camera's photo of fine grain at high quality has
// about one, a graphic a fifth.
constexpr double kDenseCodes = 0.5;

// How many entered bands a decode taking `taken` comes in on `processors`:
// finding the entries reads every code once more, and the sink's threads
// follow each band's rows, so that bands gain only with processors to spare
// beside them. On two processors a second band shares them with the sink's
// count of the key colour, which costs the same for every pixel: it gains
// where the codes are dense, decoding them taking far longer than the count
// and the reading of those above the second band together (a grainy
// photo's decode a fifth sooner), and loses where they are sparse, one band
// keeping pace with the count there.
int enteredBands(int taken, int processors, double codedBytesPerPixel) {
  int bands = processors >= 4 ? processors - 2 : processors - 1;
  if (processors == 2 && codedBytesPerPixel >= kDenseCodes) bands = 2;
  return std::min({taken, kMostEnteredBands, std::max(1, bands)});
}


// The share of the rows the first of `bands` entered bands takes, so that
// it ends about when the others, which start once the codes above the last
// of them have been read in `parts` parts, end.
double firstEnteredShare(int bands, int parts) {
  double first = 1.0 / bands;
  for (int i = 0; i < 16; ++i) {
    const double later = (1 - first) / (bands - 1);
    const double entering = kCodesShareOfDecode * (1 - later) / parts;
    first = std::clamp(entering + later, 1.0 / bands, 0.9);
  }
  return first;
}

}  // namespace

// One part for each processor beside the first band's and one more for the
// sink's threads, at least one (read beside the first band), at most 8.
int jpegEntryParts(int processors) { return std::clamp(processors - 2, 1, 8); }

std::vector<int> jpegBandStarts(int height, int rowsOfBlocks, int taken, bool entered, int processors,
                                double codedBytesPerPixel) {
  std::vector<int> starts;
  if (rowsOfBlocks <= 0) return starts;
  const auto add = [&](double share) {
    const int start = static_cast<int>(height * share / rowsOfBlocks + 0.5) * rowsOfBlocks;
    if (start > (starts.empty() ? 0 : starts.back()) && start < height) starts.push_back(start);
  };
  if (entered) {
    const int bands = enteredBands(taken, processors, codedBytesPerPixel);
    if (bands < 2) return starts;
    const double first = firstEnteredShare(bands, jpegEntryParts(processors));
    for (int k = 1; k < bands; ++k) add(first + (1 - first) * (k - 1) / (bands - 1));
  } else {
    const int bands = bandsReadFromStart(taken, processors);
    if (bands >= 3) {
      for (double share : kThreeBandStarts) add(share);
    } else if (bands == 2) {
      for (double share : kTwoBandStarts) add(share);
    }
  }
  return starts;
}

}  // namespace mtr::app

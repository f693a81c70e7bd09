#pragma once

// Where the decode of a large JPEG splits into bands decoded at once, each
// on a thread of its own: by what the file allows (bands entered at their
// rows, or each reading the scan from its start) and by the processors the
// program may use, so that no picture decodes slower in bands than in one.

#include <vector>

namespace mtr::app {

// The first row of each band after the first (none: the picture decodes in
// one) for a picture `height` rows high, split on boundaries of
// `rowsOfBlocks` (libjpeg's rows of blocks), for a sink that takes up to
// `taken` bands, on `processors` processors; with `entered`, each band but
// the first is entered where its rows begin (see JpegScanCodes), else each
// reads the scan from its start. `codedBytesPerPixel`: the scan's data for
// each pixel of the picture.
std::vector<int> jpegBandStarts(int height, int rowsOfBlocks, int taken, bool entered, int processors,
                                double codedBytesPerPixel);

// How many parts the scan's codes are read in at once to enter the bands.
int jpegEntryParts(int processors);

}  // namespace mtr::app

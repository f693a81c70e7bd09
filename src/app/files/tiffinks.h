#pragma once

#include <QIODevice>

#include <cstddef>

namespace mtr::app {

// The inks a TIFF's first picture is separated into, as its directory says.
// GraphicsMagick takes every separated picture of four or more samples for
// cyan, magenta, yellow and black, whatever inks the file names; only a
// picture of exactly those four can be turned into colours. Its header read
// also passes pictures of kinds its decoder then refuses (Lab of the ICC
// and ITU encodings, masks, raw sensor data, kinds it does not know), which
// therefore are no photo from their header on.
enum class TiffInks {
  kNone,        // not separated: RGB, grey, palette, CIELab and the like
  kCmyk,        // cyan, magenta, yellow and black, in that order
  kOther,       // other inks (InkSet "not CMYK"), or another number of them
  kNoPhoto,     // stored as a kind of picture the decoder does not read
  kUnreadable,  // no directory libtiff can read
};

// Reads the first directory alone (no pixels) from the device's start; the
// device is left wherever libtiff last sought.
TiffInks tiffInks(QIODevice& device);
// The same for a whole file in memory.
TiffInks tiffInks(const void* data, std::size_t size);

}  // namespace mtr::app

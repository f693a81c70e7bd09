#pragma once

#include <QIODevice>

#include <cstddef>

namespace mtr::app {

// The inks a TIFF's first picture is separated into, as its directory says.
// GraphicsMagick takes every separated picture of four or more samples for
// cyan, magenta, yellow and black, whatever inks the file names; only a
// picture of exactly those four can be turned into colours.
enum class TiffInks {
  kNone,        // not separated: RGB, grey, palette, Lab and the like
  kCmyk,        // cyan, magenta, yellow and black, in that order
  kOther,       // other inks (InkSet "not CMYK"), or another number of them
  kUnreadable,  // no directory libtiff can read
};

// Reads the first directory alone (no pixels) from the device's start; the
// device is left wherever libtiff last sought.
TiffInks tiffInks(QIODevice& device);
// The same for a whole file in memory.
TiffInks tiffInks(const void* data, std::size_t size);

}  // namespace mtr::app

#pragma once

#include <QIODevice>

#include <cstddef>

namespace mtr::app {

// The Orientation tag of a TIFF's first directory, classic or of 64-bit
// offsets (BigTIFF), by the rule the EXIF orientation follows everywhere:
// 1..8 when the tag is an unsigned short whose first value lies there, else
// 0 (also for no TIFF, or a directory that cannot be read). The metadata
// library reads nothing from a BigTIFF, whose photos would otherwise never
// turn. Reads the header and the directory's entries alone, from the
// device's start; the device is left wherever the walk last read.
int tiffOrientation(QIODevice& device);
// The same for a whole file in memory.
int tiffOrientation(const void* data, std::size_t size);

}  // namespace mtr::app

#pragma once

#include <QSize>
#include <QString>

#include <optional>

namespace mtr::app {

// Gives the TIFF the encoder wrote into the file open for reading and
// writing at `descriptor` the photo's metadata, without the picture passing
// through memory: Exiv2 lays the metadata out for a stand-in of the file
// whose strips are a byte or two each, and the file's strips are moved to
// where the laid-out file puts them, a few at a time, behind the head that
// Exiv2 wrote. The file ends byte for byte as copyExifToExport makes it
// whole in memory: Exiv2 puts a TIFF's strips after everything else, each
// on an even offset, and nothing before them depends on their bytes; the
// stand-in's file is checked to be laid out so.
//
// No value when the file is not laid out as the encoder lays it out (one
// directory of strips, none empty, each after the one before) or Exiv2
// laid the stand-in out otherwise: the file is then as it was. Otherwise
// copyExifToFile's codes: 1007 once the file has begun to be rewritten.
std::optional<int> copyExifAroundTiffStrips(const QString& photoPath, int descriptor, const QSize& size,
                                            const QString& software);

}  // namespace mtr::app

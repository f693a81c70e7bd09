#pragma once

// A JPEG with optimised Huffman tables, made in bands of MCU rows on the
// workers: the same bytes as libjpeg's single compressor writes.

#include <QImage>

#include <functional>

#include "app/files/exportencoder.h"
#include "app/jpeg/jpegcoefficients.h"
#include "app/jpeg/jpegcompressor.h"

namespace mtr::app::exportcoders {

// The banded encode: kExportEncoded, or the failure with `message`
// (kExportOutOfMemory when memory ran out, on the workers too). `dest` and
// `coefficients` are as for a single compressor; the picture's coefficients
// are kept in `planes`, and given back once the scan is coded, before
// `workReleased` is called; `rowsRead` as for encodeExportDirect.
int writeJpegInBands(const QImage& image, const ExportEncoding& encoding, JpegDestination& dest,
                      JpegCoefficients& coefficients, CoefficientPlanes& planes, char* message,
                      const std::function<void()>& rowsRead, const std::function<void()>& workReleased);

// true: the bands are counted and coded with the loops made for any x86-64
// processor even where the processor's own wider ones would be chosen, so
// that a test holds both to the same bytes; false to choose again.
void setBaselineCoderOverride(bool baseline);

}  // namespace mtr::app::exportcoders

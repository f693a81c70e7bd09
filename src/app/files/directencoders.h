#pragma once

// What the direct encoders (libjpeg-turbo, libpng, libtiff) share with the
// choice between them and GraphicsMagick in exportencoder.cpp. Each returns
// an ExportEncodeResult.

#include <QByteArray>
#include <QImage>

#include <functional>

#include "app/files/exportencoder.h"

class QIODevice;

namespace mtr::app::exportcoders {

// A resolution GraphicsMagick writes: both values positive, or both 0 (a
// photo that recorded none), which it leaves out of a PNG or TIFF. Other
// pairs it completes its own way.
bool plainResolution(const ExportEncoding& encoding);
bool resolutionWritten(const ExportEncoding& encoding);

// `splice`, when given, replaces the file's head before anything reaches
// `device` (encodeExportWithHead); `rowsRead` and `workReleased` as for
// encodeExportDirect.
int encodeJpeg(const QImage& image, const ExportEncoding& encoding, QIODevice& device,
               const std::function<void()>& rowsRead, const std::function<void()>& workReleased,
               const HeadSplice* splice = nullptr, QByteArray* refusedFile = nullptr);
int encodePng(const QImage& image, const ExportEncoding& encoding, QIODevice& device,
              const HeadSplice* splice = nullptr, QByteArray* refusedFile = nullptr);
int encodeTiff(const QImage& image, const ExportEncoding& encoding, QIODevice& device);

}  // namespace mtr::app::exportcoders

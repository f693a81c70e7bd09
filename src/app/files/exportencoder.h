#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <functional>

class QIODevice;

namespace mtr::app {

// How an exported picture is encoded.
struct ExportEncoding {
  int format = 3;  // ExportFormat: 2 TIFF, 3 PNG, 4 JPEG
  int quality = 100;
  int pngLevel = 0;
  bool tiffLzw = false;
  // Dots per inch written into the file; none when off.
  bool embedResolution = false;
  int dpiX = 0;
  int dpiY = 0;
  // An ICC profile to embed; none when empty.
  QByteArray iccProfile;
  // The longer side is scaled down to this many pixels when it is longer;
  // 0 keeps the size.
  int maxSide = 0;
};

enum ExportEncodeResult : int {
  kExportEncoded = 0,
  // The direct encoders do not write this picture or setting as
  // GraphicsMagick does: encode it with encodeExportWithMagick.
  kExportNeedsMagick = 1,
  kExportEncodeFailed = 2,
  // The head splice refused the head: nothing was written.
  kExportHeadRefused = 3,
  // Memory ran out while the file was made; what reached the device is to
  // be thrown away, as on any failure.
  kExportOutOfMemory = 4,
};

// Given a file's first bytes (a JPEG's segments up to the scan and the
// start of the scan's data, a PNG's chunks up to the start of its image
// data), true with what to write in place of prefix[0, tailStart) (the
// metadata copy); false refuses.
using HeadSplice = std::function<bool(const QByteArray& prefix, QByteArray& head, qsizetype& tailStart)>;

// The picture is 32-bit ARGB (memory order B, G, R, A; a JPEG's already
// flattened). `out` receives the file's bytes and `size` the picture's size
// in the file. No exception leaves these calls: memory running out anywhere
// in them, on their workers too, gives kExportOutOfMemory.
//
// GraphicsMagick's encoders, through a 16-bit copy of the whole picture.
int encodeExportWithMagick(const QImage& image, const ExportEncoding& encoding, QByteArray& out, QSize& size);

// libjpeg-turbo, libpng and libtiff straight from the picture's rows, in the
// settings GraphicsMagick gives them: a JPEG comes out byte for byte as
// encodeExportWithMagick writes it, a PNG or TIFF with the same pixels,
// resolution and profile. kExportNeedsMagick for what they do not cover
// (scaling, resolutions a JPEG cannot hold).
//
// `rowsRead`, when given, is called once the encoder will read `image` no
// more (a JPEG's before its optimised tables and its output are made, a PNG
// or TIFF at the end); the caller may then let go of the picture while the
// file is still being made. `workReleased`, when given, is called after it
// once the encoder holds no more than the file it still writes: a JPEG's
// coefficients with optimised tables, half as large again as the picture,
// have gone by then. Neither is called on kExportNeedsMagick.
int encodeExportDirect(const QImage& image, const ExportEncoding& encoding, QByteArray& out, QSize& size,
                       const std::function<void()>& rowsRead = {}, const std::function<void()>& workReleased = {});
// The same written straight into an open device (a file being saved, which
// needs no buffer of the whole file); it seeks for a TIFF. On any result but
// kExportEncoded the device may hold part of a file.
int encodeExportDirect(const QImage& image, const ExportEncoding& encoding, QIODevice& device, QSize& size,
                       const std::function<void()>& rowsRead = {}, const std::function<void()>& workReleased = {});
// A JPEG or PNG as encodeExportDirect writes it into `device`, its head
// replaced by `splice` before anything is written: the file with the
// photo's metadata streamed, no buffer of the whole file. kExportHeadRefused
// when the splice refuses: the device then holds nothing and `refusedFile`
// the whole file as encodeExportDirect makes it. kExportNeedsMagick,
// `rowsRead` and `workReleased` as above.
int encodeExportWithHead(const QImage& image, const ExportEncoding& encoding, QIODevice& device,
                         const HeadSplice& splice, const std::function<void()>& rowsRead = {},
                         QByteArray* refusedFile = nullptr, const std::function<void()>& workReleased = {});

}  // namespace mtr::app

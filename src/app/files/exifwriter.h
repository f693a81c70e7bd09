#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <Magick++.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/image.hpp>
#pragma GCC diagnostic pop

#include <memory>

namespace mtr::app {

class BinaryFileReader;

// The bytes of the photo that hold its metadata, put in `bytes`: a JPEG's
// segments up to its start of scan, past which Exiv2 reads nothing, and any
// other file whole (BinaryFileReader::readAll). Their count; 0 when the file
// cannot be read.
qint64 readPhotoMetadata(BinaryFileReader& reader, std::unique_ptr<char[]>& bytes);

// Results of copyExifToExport, in the numbering of the image-file routines.
enum ExifExportResult : int {
  kExifWritten = 1000,
  kExifPhotoUnreadable = 1002,
  kExifNoPicture = 1003,
  kExifFailed = 1004,
  // copyExifToJpegHead, copyExifToPngHead: the copy needs the whole file,
  // not just its head.
  kExifNeedsWholeFile = 1005,
  // Memory ran out while the metadata was copied: the export fails rather
  // than write the picture without it.
  kExifOutOfMemory = 1006,
  // copyExifToFile: the copy failed while the file was being written anew,
  // which now holds neither the picture as it was nor the picture with the
  // metadata.
  kExifFileSpoilt = 1007,
};

// Gives an exported picture the EXIF, XMP and IPTC metadata of the photo it
// was made from. `encoded` is the picture already encoded in memory (PNG,
// JPEG or TIFF) and `size` its size in pixels; `software` is the
// application's display name.
//
// 1000: `out` holds the picture opened by Exiv2, whose in-memory I/O holds the
// complete file with the metadata (exportedBytes). 1002: the photo cannot be
// read, is empty, or Exiv2 gave no image for it. 1003: Exiv2 gave no image
// for the picture. 1004: an Exiv2 error or any other exception, or a JPEG or
// PNG that could hold the photo's EXIF only by leaving tags out (its 64 KiB
// block was full). 1006: memory ran out. On any code but 1000 and 1006 the
// caller writes the encoded picture unchanged.
int copyExifToExport(const QString& photoPath, const Magick::Blob& encoded, const Magick::Geometry& size,
                     const QString& software, std::unique_ptr<Exiv2::Image>& out);
// The same for a picture encoded into `length` bytes at `encoded`.
int copyExifToExport(const QString& photoPath, const char* encoded, std::size_t encodedLength, const QSize& size,
                     const QString& software, std::unique_ptr<Exiv2::Image>& out);

// The same copy into the encoded picture's file itself (a TIFF, whose
// metadata Exiv2 lays out through the whole file), open for reading and
// writing at `descriptor`: Exiv2 reads the picture from the file and writes
// the file anew, holding the new file in memory once, where the picture
// made whole in memory was held by the caller, in Exiv2's copy of it and in
// the new file. The file's bytes end as copyExifToExport's whole file. Its
// codes, with 1007 when the file was left neither old nor new (the export
// fails), and 1005 when the file cannot be opened anew by its descriptor;
// on any other code but 1000 the file is as it was.
int copyExifToFile(const QString& photoPath, int descriptor, const QSize& size, const QString& software);

// The whole contents of the picture's I/O object: the file to write.
QByteArray exportedBytes(Exiv2::Image& picture);

// The same copy giving the file in two parts to write one after the other:
// `head`, and the rest of `encoded` from byte `tailStart` on. For a JPEG
// only the segments up to the scan pass through Exiv2, which copies a JPEG's
// scan unchanged, so the head holds them with the metadata; the result is
// the file copyExifToExport makes; a PNG's chunks before its image data
// likewise. Its codes. Any other picture goes the whole way through Exiv2
// (tailStart is then the size of `encoded`).
// The JPEG part of that: `prefix` is a JPEG's first bytes, its segments up
// to and with the scan header at least. 1000 with the head to write in place
// of prefix[0, tailStart); 1005 when the bytes hold no scan header or Exiv2
// would not leave the head whole (the copy then needs the whole file); the
// other codes of copyExifToExport, the picture then written unchanged.
int copyExifToJpegHead(const QString& photoPath, const QByteArray& prefix, const QSize& size,
                       const QString& software, QByteArray& head, qsizetype& tailStart);
// The same for a PNG: `prefix` holds its chunks up to the first of its image
// data at least. Exiv2 copies the image data and the end unchanged, so only
// the chunks before pass through it: 1000 with the head to write in place of
// prefix[0, tailStart); 1005 when the bytes hold no image data chunk.
int copyExifToPngHead(const QString& photoPath, const QByteArray& prefix, const QSize& size,
                      const QString& software, QByteArray& head, qsizetype& tailStart);
// copyExifToPngHead for a PNG's bytes, copyExifToJpegHead for any others.
int copyExifToHead(const QString& photoPath, const QByteArray& prefix, const QSize& size, const QString& software,
                   QByteArray& head, qsizetype& tailStart);
int copyExifToExportInParts(const QString& photoPath, const QByteArray& encoded, const QSize& size,
                            const QString& software, QByteArray& head, qsizetype& tailStart);

}  // namespace mtr::app

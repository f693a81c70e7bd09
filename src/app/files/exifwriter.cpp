#include "app/files/exifwriter.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <QDebug>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "app/files/binaryfilereader.h"
#include "app/files/imagefiles.h"
#include "app/files/tiffstripsexif.h"

namespace mtr::app {
namespace {

// Opened from memory; Exiv2 copies the bytes into its own I/O object.
std::unique_ptr<Exiv2::Image> openFromMemory(const void* data, std::size_t size) {
  if (data == nullptr || size == 0 || size > std::size_t(LONG_MAX)) {
    return nullptr;
  }
  auto image = Exiv2::ImageFactory::open(static_cast<const Exiv2::byte*>(data), long(size));
  return std::unique_ptr<Exiv2::Image>(image.release());
}

// The picture is written upright and at its own size, whatever the camera
// recorded. Orientation goes out as a signed short, as the application has
// always written it; readers that insist on the unsigned type ignore it and
// show the picture as stored, which is upright.
void adaptExif(Exiv2::ExifData& exif, const QSize& size, const QString& software) {
  Exiv2::ValueType<std::int16_t> orientation(1, Exiv2::signedShort);
  exif["Exif.Image.Orientation"].setValue(&orientation);
  // An ASCII tag ends in NUL: AsciiValue's read adds it, its constructor
  // does not, and a TIFF reader would cut the last character off to put it
  // there.
  Exiv2::AsciiValue name;
  name.read(software.toStdString());
  exif["Exif.Image.ProcessingSoftware"].setValue(&name);
  Exiv2::ValueType<std::int32_t> width(static_cast<std::int32_t>(size.width()), Exiv2::signedLong);
  exif["Exif.Image.ImageWidth"].setValue(&width);
  Exiv2::ValueType<std::int32_t> height(static_cast<std::int32_t>(size.height()), Exiv2::signedLong);
  exif["Exif.Image.ImageLength"].setValue(&height);
}

// Beyond this many bytes a tag may be one that Exiv2 leaves out of a JPEG's
// or PNG's EXIF when the whole does not fit the 64 KiB these hold (it drops
// unknown tags above 4 KB and known ones above 40 KB, and large previews).
constexpr long kSmallTagBytes = 4096;

// Only JPEG and PNG hold their EXIF in a block of at most 64 KiB; a TIFF's
// tags have the file to themselves.
bool exifHeldIn64KiB(const Exiv2::Image& picture) {
  const std::string type = picture.mimeType();
  return type == "image/jpeg" || type == "image/png";
}

std::map<std::string, int> keyCounts(const Exiv2::ExifData& exif) {
  std::map<std::string, int> counts;
  for (const Exiv2::Exifdatum& datum : exif) ++counts[datum.key()];
  return counts;
}

// Whether the picture, as written, holds every tag of `given` that such a
// picture can hold. Exiv2 leaves some tags out of any JPEG or PNG, whatever
// their size (the strip layout of a TIFF photo, sub-images); which ones is
// found by encoding the tags with every large value shrunk to one element,
// which fits whole. A tag that this keeps and the picture lacks was dropped
// to make the block fit.
bool exifWrittenWhole(const Exiv2::ExifData& given, Exiv2::Image& picture) {
  Exiv2::ExifData shrunk;
  for (const Exiv2::Exifdatum& datum : given) {
    if (datum.size() <= kSmallTagBytes) {
      shrunk.add(datum);
      continue;
    }
    const auto small = Exiv2::Value::create(datum.typeId());
    small->read("0");
    shrunk.add(Exiv2::ExifKey(datum.key()), small.get());
  }
  Exiv2::Blob encoded;
  Exiv2::ExifParser::encode(encoded, Exiv2::littleEndian, shrunk);
  Exiv2::ExifData holdable;
  if (!encoded.empty()) Exiv2::ExifParser::decode(holdable, encoded.data(), std::uint32_t(encoded.size()));

  // Read back from the bytes just written.
  picture.readMetadata();
  const std::map<std::string, int> written = keyCounts(picture.exifData());
  for (const auto& [key, count] : keyCounts(holdable)) {
    const auto found = written.find(key);
    if (found == written.end() || found->second < count) {
      qDebug("EXIF tag %s left out of the exported picture to fit", key.c_str());
      return false;
    }
  }
  return true;
}

// Where a JPEG's start-of-scan segment lies: its marker and its end; both 0
// when the bytes are no JPEG whose segments lead to one.
struct ScanHeader {
  qsizetype marker = 0;
  qsizetype end = 0;
};

ScanHeader findScanHeader(const QByteArray& jpeg) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.constData());
  const qsizetype size = jpeg.size();
  if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return {};
  constexpr unsigned char kStartOfScan = 0xDA;
  qsizetype at = 2;
  while (at + 4 <= size && bytes[at] == 0xFF) {
    const unsigned char marker = bytes[at + 1];
    const qsizetype length = (qsizetype(bytes[at + 2]) << 8) | bytes[at + 3];
    if (length < 2) return {};
    if (marker == kStartOfScan) return at + 2 + length <= size ? ScanHeader{at, at + 2 + length} : ScanHeader{};
    at += 2 + length;
  }
  return {};
}

}  // namespace

// A camera photo's head is tens of kilobytes of its tens of megabytes, and
// each photo of a batch passed its whole file (and Exiv2 its copy of it)
// through the heap of the thread that writes.
qint64 readPhotoMetadata(BinaryFileReader& reader, std::unique_ptr<char[]>& bytes) {
  const qint64 size = reader.size();
  if (size > 0 && size <= kMaxPhotoFileBytes) {
    for (qint64 want = qint64(64) << 10;; want *= 4) {
      want = std::min(want, size);
      std::unique_ptr<char[]> head(new char[std::size_t(want)]);
      if (reader.peek(head.get(), want) != want) break;
      const ScanHeader scan = findScanHeader(QByteArray::fromRawData(head.get(), qsizetype(want)));
      if (scan.end > 0) {
        bytes = std::move(head);
        return scan.end;
      }
      if (want == size || head[0] != char(0xFF) || head[1] != char(0xD8)) break;
    }
  }
  char* raw = nullptr;
  const qint64 length = reader.readAll(raw, kMaxPhotoFileBytes);
  bytes.reset(raw);
  return length;
}

int copyExifToJpegHead(const QString& photoPath, const QByteArray& prefix, const QSize& size,
                       const QString& software, QByteArray& head, qsizetype& tailStart) {
  head.clear();
  tailStart = 0;
  const ScanHeader scanHeader = findScanHeader(prefix);
  if (scanHeader.end <= 0) return kExifNeedsWholeFile;
  // What Exiv2 gets: the segments up to and with the scan's header, whose
  // bytes from the scan's marker on it copies unchanged. The entropy-coded
  // data after them is the same in the file it would write whole.
  const qsizetype headLength = scanHeader.end;
  tailStart = headLength;
  std::unique_ptr<Exiv2::Image> out;
  const int copied = copyExifToExport(photoPath, prefix.constData(), std::size_t(headLength), size, software, out);
  if (copied != kExifWritten || !out || !out->good()) return copied == kExifWritten ? kExifFailed : copied;
  head = exportedBytes(*out);
  // The copied scan header must close the head; were it otherwise, the
  // whole file goes through Exiv2.
  const qsizetype marker = scanHeader.marker;
  if (!head.endsWith(QByteArrayView(prefix.constData() + marker, headLength - marker))) {
    head.clear();
    return kExifNeedsWholeFile;
  }
  return head.isEmpty() ? kExifFailed : kExifWritten;
}

namespace {

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
constexpr qsizetype kPngSignatureLength = 8;
// A PNG's last chunk: no data, its type and its CRC.
constexpr char kPngEnd[] = "\0\0\0\0IEND\xae\x42\x60\x82";
constexpr qsizetype kPngEndLength = 12;

// Where a PNG's first image data chunk begins: 0 when the bytes are no PNG
// whose chunks lead to one.
qsizetype findPngImageData(const QByteArray& png) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(png.constData());
  const qsizetype size = png.size();
  if (size < kPngSignatureLength || std::memcmp(bytes, kPngSignature, std::size_t(kPngSignatureLength)) != 0) return 0;
  qsizetype at = kPngSignatureLength;
  while (at + 8 <= size) {
    const quint32 length = (quint32(bytes[at]) << 24) | (quint32(bytes[at + 1]) << 16) |
                           (quint32(bytes[at + 2]) << 8) | quint32(bytes[at + 3]);
    if (length > 0x7FFFFFFFu) return 0;
    if (std::memcmp(bytes + at + 4, "IDAT", 4) == 0) return at;
    if (std::memcmp(bytes + at + 4, "IEND", 4) == 0) return 0;
    at += 12 + qsizetype(length);
  }
  return 0;
}

}  // namespace

int copyExifToPngHead(const QString& photoPath, const QByteArray& prefix, const QSize& size,
                      const QString& software, QByteArray& head, qsizetype& tailStart) {
  head.clear();
  tailStart = 0;
  const qsizetype imageData = findPngImageData(prefix);
  if (imageData <= 0) return kExifNeedsWholeFile;
  // What Exiv2 gets: the chunks before the image data, closed by the last
  // chunk. Exiv2 writes its metadata after the header, leaves out the text
  // and profile chunks it replaces, and copies every other chunk unchanged
  // up to the last: the image data and the end that follow are the same in
  // the file it would write whole.
  QByteArray shortened;
  shortened.reserve(imageData + kPngEndLength);
  shortened.append(prefix.constData(), imageData);
  shortened.append(kPngEnd, kPngEndLength);
  std::unique_ptr<Exiv2::Image> out;
  const int copied = copyExifToExport(photoPath, shortened.constData(), std::size_t(shortened.size()), size,
                                      software, out);
  if (copied != kExifWritten || !out || !out->good()) return copied == kExifWritten ? kExifFailed : copied;
  head = exportedBytes(*out);
  // The end given must close the head, and no image data come before it;
  // were it otherwise, the whole file goes through Exiv2.
  if (head.size() <= kPngEndLength || !head.endsWith(QByteArrayView(kPngEnd, kPngEndLength)) ||
      findPngImageData(head) != 0) {
    head.clear();
    return kExifNeedsWholeFile;
  }
  head.chop(kPngEndLength);
  tailStart = imageData;
  return kExifWritten;
}

int copyExifToHead(const QString& photoPath, const QByteArray& prefix, const QSize& size, const QString& software,
                   QByteArray& head, qsizetype& tailStart) {
  if (prefix.startsWith(QByteArrayView(kPngSignature, kPngSignatureLength))) {
    return copyExifToPngHead(photoPath, prefix, size, software, head, tailStart);
  }
  return copyExifToJpegHead(photoPath, prefix, size, software, head, tailStart);
}

int copyExifToExportInParts(const QString& photoPath, const QByteArray& encoded, const QSize& size,
                            const QString& software, QByteArray& head, qsizetype& tailStart) {
  const int inHead = copyExifToHead(photoPath, encoded, size, software, head, tailStart);
  if (inHead != kExifNeedsWholeFile) return inHead;
  // Any other picture, or a head Exiv2 would not leave whole, goes the whole
  // way through it.
  tailStart = encoded.size();
  std::unique_ptr<Exiv2::Image> out;
  const int whole = copyExifToExport(photoPath, encoded.constData(), std::size_t(encoded.size()), size, software, out);
  if (whole != kExifWritten || !out || !out->good()) {
    head.clear();
    const bool jpegHead = findScanHeader(encoded).end > 0;
    if (whole == kExifOutOfMemory) return whole;
    return whole == kExifWritten || jpegHead ? kExifFailed : whole;
  }
  head = exportedBytes(*out);
  return head.isEmpty() ? kExifFailed : kExifWritten;
}

int copyExifToExport(const QString& photoPath, const Magick::Blob& encoded, const Magick::Geometry& size,
                     const QString& software, std::unique_ptr<Exiv2::Image>& out) {
  return copyExifToExport(photoPath, static_cast<const char*>(encoded.data()), encoded.length(),
                          QSize(int(size.width()), int(size.height())), software, out);
}

namespace {

// What became of a file Exiv2 rewrites: whether it began to write the file
// anew (a failure after that leaves neither the old file nor the new one
// whole), and whether mapping the file failed for want of address space,
// which Exiv2 reports as any failed call.
struct RewriteState {
  bool rewriting = false;
  bool outOfMemory = false;
};

class RewrittenFileIo : public Exiv2::FileIo {
public:
  RewrittenFileIo(const std::string& path, RewriteState& state) : Exiv2::FileIo(path), state_(state) {}
  void transfer(Exiv2::BasicIo& source) override {
    state_.rewriting = true;
    Exiv2::FileIo::transfer(source);
  }
  Exiv2::byte* mmap(bool writable) override {
    try {
      return Exiv2::FileIo::mmap(writable);
    } catch (const Exiv2::AnyError&) {
      if (errno == ENOMEM) state_.outOfMemory = true;
      throw;
    }
  }

private:
  RewriteState& state_;
};

// copyExifToExport with the picture opened by `openPicture`.
template <class OpenPicture>
int copyExifInto(const QString& photoPath, const QSize& size, const QString& software, OpenPicture openPicture,
                 std::unique_ptr<Exiv2::Image>& out) {
  initializeMagick();
  try {
    BinaryFileReader reader(photoPath);
    std::unique_ptr<char[]> bytes;
    const qint64 length = readPhotoMetadata(reader, bytes);
    if (bytes == nullptr || length <= 0) {
      return kExifPhotoUnreadable;
    }
    const std::unique_ptr<Exiv2::Image> photo = openFromMemory(bytes.get(), static_cast<std::size_t>(length));
    if (!photo) {
      return kExifPhotoUnreadable;
    }
    photo->readMetadata();

    out = openPicture();
    if (!out) {
      return kExifNoPicture;
    }
    // Exiv2 writes back only the metadata it holds, and a picture whose
    // metadata was never read holds no colour profile: the profile the
    // encoder embedded would go. The picture's own are read for it (a PNG's
    // profile also needs its name from there); everything else the photo's
    // copy replaces, as it did when nothing was read.
    out->readMetadata();
    out->clearExifData();
    out->clearXmpData();
    out->clearIptcData();
    out->clearComment();

    Exiv2::ExifData exif = photo->exifData();
    if (!exif.empty()) {
      Exiv2::ExifThumb(exif).erase();
      adaptExif(exif, size, software);
      out->setExifData(exif);
    }
    if (!photo->xmpData().empty()) {
      out->setXmpData(photo->xmpData());
    }
    if (photo->iptcData().count() > 0) {
      out->setIptcData(photo->iptcData());
    }
    out->writeMetadata();
    // A picture that lost part of the photo's EXIF to fit does not carry
    // the metadata: it is written without, and reported so.
    if (!exif.empty() && exifHeldIn64KiB(*out) && !exifWrittenWhole(exif, *out)) return kExifFailed;
    return kExifWritten;
  } catch (const Exiv2::AnyError& e) {
    return e.code() == Exiv2::kerMallocFailed ? kExifOutOfMemory : kExifFailed;
  } catch (const std::bad_alloc&) {
    return kExifOutOfMemory;
  } catch (const std::exception&) {
    return kExifFailed;
  }
}

}  // namespace

int copyExifToExport(const QString& photoPath, const char* encoded, std::size_t encodedLength, const QSize& size,
                     const QString& software, std::unique_ptr<Exiv2::Image>& out) {
  return copyExifInto(
      photoPath, size, software, [&] { return openFromMemory(encoded, encodedLength); }, out);
}

int copyExifToFile(const QString& photoPath, int descriptor, const QSize& size, const QString& software) {
  // The encoder's TIFF, its strips moved behind the metadata Exiv2 lays
  // out for a stand-in of the file: the picture is never held in memory.
  if (const std::optional<int> around = copyExifAroundTiffStrips(photoPath, descriptor, size, software)) return *around;
  // The file by its open descriptor, not by its name: what has the name by
  // then may be another file.
  const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
  if (descriptor < 0 || ::access(path.c_str(), R_OK | W_OK) != 0) return kExifNeedsWholeFile;
  RewriteState state;
  std::unique_ptr<Exiv2::Image> out;
  const int copied = copyExifInto(
      photoPath, size, software,
      [&]() -> std::unique_ptr<Exiv2::Image> {
        Exiv2::BasicIo::AutoPtr io(new RewrittenFileIo(path, state));
        return std::unique_ptr<Exiv2::Image>(Exiv2::ImageFactory::open(io).release());
      },
      out);
  // Exiv2's own file closed before the caller goes on with the file.
  const bool good = out && out->good();
  out.reset();
  if (copied == kExifWritten) return good ? kExifWritten : kExifFileSpoilt;
  if (state.rewriting) return kExifFileSpoilt;
  return state.outOfMemory ? kExifOutOfMemory : copied;
}

QByteArray exportedBytes(Exiv2::Image& picture) {
  Exiv2::BasicIo& io = picture.io();
  const long size = io.size();
  if (size <= 0 || io.open() != 0) {
    return {};
  }
  QByteArray bytes;
  bytes.resize(size);
  io.seek(0, Exiv2::BasicIo::beg);
  const long read = io.read(reinterpret_cast<Exiv2::byte*>(bytes.data()), size);
  io.close();
  if (read != size) {
    return {};
  }
  return bytes;
}

}  // namespace mtr::app

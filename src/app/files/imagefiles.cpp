#include "app/files/imagefiles.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <algorithm>
#include <limits>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "app/color/iccprofile.h"
#include "app/files/binaryfilereader.h"
#include "app/files/binaryfilewriter.h"
#include "app/files/exifwriter.h"
#include "app/jpeg/jpegdecoder.h"
#include "app/jpeg/jpegpictures.h"
#include "app/files/photocolours.h"
#include "app/files/tiffinks.h"
#include "app/files/tifforientation.h"
#include "imaging/core/chaindata.h"
#include "imaging/core/ovimage8.h"
#include "imaging/core/thread.h"

namespace mtr::app {
namespace {

// Every picture of the pipeline passes through an OvImage8, whose memory is
// capped; GraphicsMagick may not make anything larger either. The photo limit
// itself is checked exactly, before decoding, from the pinged size.
constexpr std::int64_t kMaxMagickPixels = orv::image::OvImage8::kMaxByteSize / 4;
// Ceilings for GraphicsMagick's heap and memory-mapped pixel caches: room for
// a few photos at the size limit (8 bytes a pixel in a 16-bit build) being
// decoded, turned and scaled at once, never the whole machine.
constexpr std::int64_t kMaxMagickMemory = std::int64_t(4) << 30;
constexpr std::int64_t kMaxMagickMap = std::int64_t(8) << 30;

// Enough of a file's start for every magic number GraphicsMagick knows (the
// deepest sits at byte 2048).
constexpr std::size_t kMagicBytes = 4096;

// The photo formats the application reads. GraphicsMagick recognises many
// more by their first bytes, among them decoders that run other programs
// (Ghostscript, the MPEG decoder), follow names written inside the data to
// further files or URLs, or parse exotic containers; a file that claims to be
// one of those is refused before any decoder sees it.
// The plain portable any-maps stay readable too: simple in-process decoders.
// A TIFF of 64-bit offsets (BigTIFF: large scans and stitched panoramas,
// and whatever a program writes so at any size) is "BIGTIFF" to
// GraphicsMagick's magic test, and read by its TIFF decoder.
constexpr const char* kPhotoFormats[] = {"BMP",   "BMP2",  "BMP3", "JPEG", "JPG",     "PNG",  "PNG8", "PNG24",
                                         "PNG32", "PNG48", "PNG64", "TIFF", "TIF",    "BIGTIFF", "PTIF", "PBM",
                                         "PGM",   "PPM",   "PNM",   "PAM"};

// GraphicsMagick asks before it runs a program or fetches a URL; the
// application never wants either.
MagickPassFail refuseExternalAccess(const MagickLib::ConfirmAccessMode mode, const char* path,
                                               MagickLib::ExceptionInfo* exception) {
  switch (mode) {
    case MagickLib::FileReadConfirmAccessMode:
    case MagickLib::FileWriteConfirmAccessMode:
      return MagickPass;
    default:
      MagickLib::ThrowException(exception, MagickLib::DelegateError, "External access refused", path);
      return MagickFail;
  }
}

void lowerLimit(MagickLib::ResourceType type, std::int64_t limit) {
  const MagickLib::magick_int64_t current = MagickLib::GetMagickResourceLimit(type);
  if (current <= 0 || current > limit) {
    MagickLib::SetMagickResourceLimit(type, limit);
  }
}

bool isPhotoFormat(const std::string& format) {
  return std::any_of(std::begin(kPhotoFormats), std::end(kPhotoFormats),
                     [&](const char* photo) { return format == photo; });
}

// The format GraphicsMagick would pick for these bytes, or an empty string
// when it knows none or it is not a photo format the application reads.
std::string photoFormat(const char* data, std::size_t size) {
  char format[MaxTextExtent] = {};
  MagickLib::ExceptionInfo exception;
  MagickLib::GetExceptionInfo(&exception);
  const MagickPassFail found =
      MagickLib::GetMagickFileFormat(reinterpret_cast<const unsigned char*>(data), std::min(size, kMagicBytes),
                                     format, sizeof format, &exception);
  MagickLib::DestroyExceptionInfo(&exception);
  if (found != MagickPass) {
    return {};
  }
  const std::string name(format);
  return isPhotoFormat(name) ? name : std::string();
}

// A fresh image that reads exactly `format` (the name was screened; the bytes
// cannot switch it) and only the first frame of a multi-frame file.
Magick::Image readerFor(const std::string& format) {
  Magick::Image image;
  image.magick(format);
  image.subImage(0);
  image.subRange(1);
  return image;
}

// A whole photo file's bytes in memory. They come from pixel memory: a
// camera photo's file is tens of megabytes, read once for each decode on
// whichever thread decodes, and from the heap each read left a free block
// of its size behind in that thread's heap, where only that thread could use
// it again. Pixel memory goes back to one pool that every thread draws on,
// which keeps them for the next photo's read while what it keeps stays
// within what its buffers have needed at once: a fresh mapping would cost
// the next read a page fault and a cleared page for every page it fills.
class PhotoFileBytes {
public:
  PhotoFileBytes() = default;
  PhotoFileBytes(PhotoFileBytes&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  PhotoFileBytes& operator=(PhotoFileBytes&&) = delete;
  PhotoFileBytes(const PhotoFileBytes&) = delete;
  PhotoFileBytes& operator=(const PhotoFileBytes&) = delete;
  ~PhotoFileBytes() { orv::image::releasePixelMemory(data_, size_); }

  const unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }

private:
  friend PhotoFileBytes readPhotoFile(const QString& path, std::string& format);
  unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};

// The whole photo file, or no bytes when it cannot be read, is empty, too
// large for a photo or not of a photo format; `format` is then empty.
// The type comes from the first bytes and the size from the file system, so a
// small picture padded to gigabytes is refused before it is read.
PhotoFileBytes readPhotoFile(const QString& path, std::string& format) {
  format.clear();
  PhotoFileBytes file;
  BinaryFileReader reader(path);
  char head[kMagicBytes];
  const qint64 headSize = reader.peek(head, qint64(sizeof head));
  const qint64 size = reader.size();
  if (headSize <= 0 || size <= 0 || size > kMaxPhotoFileBytes) {
    return file;
  }
  std::string found = photoFormat(head, std::size_t(headSize));
  if (found.empty()) {
    return file;
  }
  file.data_ = orv::image::allocatePixelMemory(std::size_t(size), false);
  file.size_ = std::size_t(size);
  if (!reader.readWhole(reinterpret_cast<char*>(file.data_), size)) {
    return PhotoFileBytes();
  }
  format = std::move(found);
  return file;
}

// GraphicsMagick's ping and read of bytes in memory, done as Image::ping and
// Image::read do them from a Blob, which can hold only bytes from the heap.
void pingBytes(Magick::Image& image, const void* data, std::size_t length) {
  MagickLib::ExceptionInfo exception;
  MagickLib::GetExceptionInfo(&exception);
  MagickLib::Image* header = MagickLib::PingBlob(image.imageInfo(), data, length, &exception);
  image.replaceImage(header);
  Magick::throwException(exception, image.quiet());
}

void readBytes(Magick::Image& image, const void* data, std::size_t length) {
  MagickLib::ExceptionInfo exception;
  MagickLib::GetExceptionInfo(&exception);
  image.subRange(1);  // as Image::read does: one frame
  MagickLib::Image* picture = MagickLib::BlobToImage(image.imageInfo(), data, length, &exception);
  image.replaceImage(picture);
  Magick::throwException(exception, image.quiet());
  if (picture != nullptr) Magick::throwException(picture->exception, image.quiet());
}

std::uint32_t bigEndian32(const unsigned char* bytes) {
  return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
         std::uint32_t(bytes[3]);
}

// Walks a PNG's chunks up to its end chunk. The PNG decoder allocates (and
// touches) the length a chunk declares before it finds that the data is not
// there, and its resource limits do not cover that buffer: a file of a few
// bytes can make every read and ping cost gigabytes. A chunk that runs past
// the end of the file is refused here; bytes after the end chunk, or a file
// cut off between chunks, are left to the decoder.
bool pngChunksFit(const unsigned char* data, std::size_t size) {
  constexpr std::size_t kSignature = 8;
  constexpr std::size_t kHead = 8;  // length and type
  constexpr std::size_t kCrc = 4;
  constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;
  if (size < kSignature) {
    return true;
  }
  std::size_t at = kSignature;
  while (size - at >= kHead) {
    const std::uint32_t length = bigEndian32(data + at);
    const std::size_t left = size - at - kHead;
    if (length > kMaxChunkLength || length > left || left - length < kCrc) {
      return false;
    }
    if (std::memcmp(data + at + 4, "IEND", 4) == 0) {
      return true;
    }
    at += kHead + length + kCrc;
  }
  return true;
}

// The same walk over an open file, reading only each chunk's head: a header
// read must not pull a whole photo into memory to vet it.
bool pngChunksFit(QFile& file) {
  constexpr qint64 kSignature = 8;
  constexpr qint64 kHead = 8;
  constexpr qint64 kCrc = 4;
  constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;
  const qint64 size = file.size();
  qint64 at = kSignature;
  unsigned char head[kHead];
  while (size - at >= kHead) {
    if (!file.seek(at) || file.read(reinterpret_cast<char*>(head), kHead) != kHead) {
      return false;
    }
    const std::uint32_t length = bigEndian32(head);
    const qint64 left = size - at - kHead;
    if (length > kMaxChunkLength || qint64(length) > left || left - qint64(length) < kCrc) {
      return false;
    }
    if (std::memcmp(head + 4, "IEND", 4) == 0) {
      return true;
    }
    at += kHead + qint64(length) + kCrc;
  }
  return true;
}

bool isPngFormat(const std::string& format) { return format.compare(0, 3, "PNG") == 0; }

bool isTiffFormat(const std::string& format) {
  return format == "TIFF" || format == "TIF" || format == "BIGTIFF" || format == "PTIF";
}

// Whether a TIFF is no photo whose colours anything here can show, though
// GraphicsMagick's header read takes it. It takes a TIFF of any four or more
// inks (InkSet "not CMYK": spot colours, hexachrome) for C, M, Y and K;
// shown so, it would be in false colours, exported and keyed so. And it
// pings a picture its decoder then refuses (Lab of the ICC or ITU kind) as
// RGB: every reader refuses such a file alike, the header read too.
// `inks` reads the TIFF's first directory.
template <class Inks>
bool ofUnknownColours(const QString& path, const std::string& format, const Magick::Image& pinged, Inks inks) {
  if (!isTiffFormat(format)) return false;
  const TiffInks found = inks();
  if (found == TiffInks::kNoPhoto) {
    qDebug() << path << "is stored as a kind of picture that cannot be decoded";
    return true;
  }
  if (pinged.colorSpace() == Magick::CMYKColorspace && found != TiffInks::kCmyk) {
    qDebug() << path << "is separated into inks other than cyan, magenta, yellow and black";
    return true;
  }
  return false;
}

std::uint64_t pixelCount(const Magick::Image& image) {
  return std::uint64_t(image.columns()) * std::uint64_t(image.rows());
}

// Runs a GraphicsMagick read, for which a warning is no failure: a JPEG
// that lacks only its end marker, or whose data is corrupt in places,
// decodes whole with a warning. The warning is logged and the picture kept,
// so a ping and a decode of the same file agree. (A JPEG cut off inside its
// picture warns too, with every row after the cut grey; decodePhoto turns
// it away before this read.)
template <class Read>
void readWarned(const QString& path, Read read) {
  try {
    read();
  } catch (const Magick::Warning& warning) {
    qDebug() << "Reading" << path << "warned:" << warning.what();
  }
}

// What both reads share: the file's bytes, read always from memory
// (GraphicsMagick reads "[0]", "%d" and a "fmt:" prefix inside a file name as
// instructions), their photo format and the picture's header alone (size,
// format; no pixels), handed to `use(bytes, format, pinged)` inside the same
// guard. kIoFileMissing, kIoUnreadable (empty, of no photo format, or any
// exception), else what `use` returns.
template <class Use>
int withPingedFile(const QString& path, Use use) {
  initializeMagick();
  if (!QFileInfo::exists(path)) {
    return kIoFileMissing;
  }
  try {
    std::string format;
    const PhotoFileBytes bytes = readPhotoFile(path, format);
    if (bytes.size() == 0 || format.empty()) {
      return kIoUnreadable;
    }
    if (isPngFormat(format) && !pngChunksFit(bytes.data(), bytes.size())) {
      qDebug() << "A chunk of" << path << "runs past the end of the file";
      return kIoUnreadable;
    }
    Magick::Image pinged = readerFor(format);
    readWarned(path, [&] { pingBytes(pinged, bytes.data(), bytes.size()); });
    if (ofUnknownColours(path, format, pinged, [&] { return tiffInks(bytes.data(), bytes.size()); })) {
      return kIoUnreadable;
    }
    return use(bytes, format, pinged);
  } catch (const std::exception&) {
    return kIoUnreadable;
  }
}

bool isJpegFormat(const std::string& format) { return format == "JPEG" || format == "JPG"; }

// The oriented, size-checked decode the photo loads share, of a file read
// and pinged by withPingedFile; `decode` returns the image in its stored
// orientation, or an invalid image to leave the file to GraphicsMagick.
template <class Decode>
int decodePinged(const QString& path, const PhotoFileBytes& bytes, const std::string& format,
                 const Magick::Image& pinged, Magick::Image& image, bool direct, bool colourManaged, Decode decode,
                 int* orientationApplied) {
  // The size comes from the header first: a small file may announce a
  // picture whose pixels alone would exhaust memory.
  if (pixelCount(pinged) > std::uint64_t(kMaxImagePixels)) {
    return kIoTooLarge;
  }
  Magick::Image decoded;
  if (isJpegFormat(format)) {
    if (direct) decoded = decode(bytes, pinged);
    // The direct decode takes only files that decode without a warning
    // and whose data is not cut. Of the others, one whose data ends
    // inside the picture would come from GraphicsMagick whole in size, the
    // rows after the cut grey (or, arithmetic-coded, drifting into one
    // colour): such a photo is not there, whichever of its parts are.
    if (!decoded.isValid() && jpegScanDataCut(bytes.data(), bytes.size())) {
      qDebug() << "The data of" << path << "ends inside the picture";
      return kIoUnreadable;
    }
  }
  if (!decoded.isValid()) {
    decoded = readerFor(format);
    readWarned(path, [&] { readBytes(decoded, bytes.data(), bytes.size()); });
  }
  if (!decoded.isValid() || pixelCount(decoded) == 0) {
    return kIoUnreadable;
  }
  if (pixelCount(decoded) > std::uint64_t(kMaxImagePixels)) {
    return kIoTooLarge;
  }
  // Whatever the file, the picture is R, G, B from here on.
  if (decoded.colorSpace() == Magick::CMYKColorspace) {
    const bool holdsInk = !isJpegFormat(format) || jpegCmykInverted(bytes.data(), bytes.size());
    magickCmykToRgb(decoded, holdsInk, colourManaged);
  } else if (decoded.colorSpace() == Magick::LABColorspace) {
    magickLabToRgb(decoded, colourManaged);
  }
  if (QString::fromStdString(decoded.magick()).compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0) {
    // 32-bit BMP files mostly carry a fourth byte of 0 that was never
    // meant as alpha; such a photo would load fully transparent.
    decoded.opacity(OpaqueOpacity);
  }
  const int orientation = exifOrientation(bytes.data(), bytes.size());
  applyExifOrientation(decoded, orientation);
  if (orientationApplied != nullptr) *orientationApplied = orientation;
  image = decoded;
  return kIoSuccess;
}

template <class Decode>
int decodePhoto(const QString& path, Magick::Image& image, bool direct, bool colourManaged, Decode decode,
                int* orientationApplied = nullptr) {
  return withPingedFile(path, [&](const PhotoFileBytes& bytes, const std::string& format, const Magick::Image& pinged) {
    return decodePinged(path, bytes, format, pinged, image, direct, colourManaged, decode, orientationApplied);
  });
}

// The pixels a direct decode made beside `image` (stored, not yet upright)
// as loadPhoto hands them on: only of a picture the direct decode made, as
// it came out (one left to GraphicsMagick made none), turned as the picture
// was.
void takeStoredPixels(int result, const Magick::Image& image, PhotoPixels& stored, int orientation,
                      PhotoPixels& pixels) {
  if (result != kIoSuccess || !stored.image || image.classType() != Magick::DirectClass ||
      image.colorSpace() != Magick::RGBColorspace || image.matte()) {
    return;
  }
  // Turning the pixels changes no count of the detection.
  stored.image = uprightPixels(stored.image, orientation);
  if (unsigned(stored.image->width()) == image.columns() && unsigned(stored.image->height()) == image.rows()) {
    pixels = stored;
  }
}

}  // namespace

void initializeMagick() {
  static std::once_flag once;
  std::call_once(once, [] {
    // No signal handlers of GraphicsMagick's own: the application and its
    // tools decide what a crash does, and a handler that aborts hides it.
    MagickLib::ExceptionInfo exception;
    MagickLib::GetExceptionInfo(&exception);
    MagickLib::InitializeMagickEx(nullptr, MAGICK_OPT_NO_SIGNAL_HANDER, &exception);
    MagickLib::DestroyExceptionInfo(&exception);
    lowerLimit(MagickLib::PixelsResource, kMaxMagickPixels);
    lowerLimit(MagickLib::MemoryResource, kMaxMagickMemory);
    lowerLimit(MagickLib::MapResource, kMaxMagickMap);
    MagickLib::MagickSetConfirmAccessHandler(refuseExternalAccess);
    Exiv2::XmpParser::initialize();
  });
}

int loadPhoto(const QString& path, Magick::Image& image, bool colourManaged) {
  return decodePhoto(path, image, true, colourManaged, [&](const PhotoFileBytes& bytes, const Magick::Image& pinged) {
    return directJpeg(bytes.data(), bytes.size(), pinged, 1, colourManaged);
  });
}

int loadPhoto(const QString& path, Magick::Image& image, bool colourManaged, PhotoPixels& pixels, bool detect) {
  pixels = PhotoPixels();
  PhotoPixels stored;
  int orientation = 0;
  const int result = decodePhoto(
      path, image, true, colourManaged,
      [&](const PhotoFileBytes& bytes, const Magick::Image& pinged) {
        return directJpegWithPixels(bytes.data(), bytes.size(), pinged, colourManaged, detect, stored);
      },
      &orientation);
  takeStoredPixels(result, image, stored, orientation, pixels);
  return result;
}

int loadPhotoOrItsPixels(const QString& path, bool colourManaged, bool detect,
                         const std::function<bool(const Magick::Blob&)>& keepsColours, DecodedPhoto& photo,
                         bool pixelsBeside, int levelFactor) {
  photo = DecodedPhoto();
  return withPingedFile(path, [&](const PhotoFileBytes& bytes, const std::string& format, const Magick::Image& pinged) {
    if (pixelCount(pinged) > std::uint64_t(kMaxImagePixels)) {
      return int(kIoTooLarge);
    }
    // An RGB or grey JPEG's decoded picture carries the header's profile;
    // a CMYK one's would carry one of the conversion's making.
    const Magick::Blob embedded = embeddedImageProfile(pinged);
    PhotoPixels stored;
    if (isJpegFormat(format) && pinged.colorSpace() != Magick::CMYKColorspace && keepsColours(embedded) &&
        directJpegPixelsOnly(bytes.data(), bytes.size(), detect, stored, levelFactor)) {
      // What the picture's export would be, upright, and what the picture
      // would say of itself: turning it keeps its resolution. A level copy
      // of whole blocks turns with it, block for block.
      const int orientation = exifOrientation(bytes.data(), bytes.size());
      photo.pixels = stored;
      photo.pixels.image = uprightPixels(stored.image, orientation);
      if (stored.levelCopy) photo.pixels.levelCopy = uprightPixels(stored.levelCopy, orientation);
      photo.size = QSize(photo.pixels.image->width(), photo.pixels.image->height());
      photo.dpiX = dpiFromResolution(pinged.xResolution(), pinged);
      photo.dpiY = dpiFromResolution(pinged.yResolution(), pinged);
      photo.embeddedProfile = embedded;
      return int(kIoSuccess);
    }
    // A decode of the pixels alone that gave up may have left some.
    stored = PhotoPixels();
    int orientation = 0;
    const int result = decodePinged(
        path, bytes, format, pinged, photo.image, true, colourManaged,
        [&](const PhotoFileBytes& data, const Magick::Image& header) {
          return pixelsBeside ? directJpegWithPixels(data.data(), data.size(), header, colourManaged, detect, stored)
                              : directJpeg(data.data(), data.size(), header, 1, colourManaged);
        },
        &orientation);
    if (pixelsBeside) takeStoredPixels(result, photo.image, stored, orientation, photo.pixels);
    if (result == kIoSuccess) {
      photo.size = QSize(int(photo.image.columns()), int(photo.image.rows()));
      photo.dpiX = dpiFromResolution(photo.image.xResolution(), photo.image);
      photo.dpiY = dpiFromResolution(photo.image.yResolution(), photo.image);
      photo.embeddedProfile = embeddedImageProfile(photo.image);
    }
    return result;
  });
}

int loadPhotoWithMagick(const QString& path, Magick::Image& image, bool colourManaged) {
  return decodePhoto(path, image, false, colourManaged,
                     [](const PhotoFileBytes&, const Magick::Image&) { return Magick::Image(); });
}

int loadPhotoReduced(const QString& path, int width, int height, Magick::Image& image, QSize& fullSize,
                     bool colourManaged) {
  fullSize = QSize();
  const int result = decodePhoto(path, image, true, colourManaged, [&](const PhotoFileBytes& bytes,
                                                                       const Magick::Image& pinged) {
    // The largest libjpeg reduction that keeps both sides, stored or turned
    // a quarter, at least twice as large as asked: scaled down by less, the
    // box filter after it would average visibly fewer pixels than it does
    // from the full photo.
    const int longSide = 2 * std::max(width, height);
    int denominator = 1;
    for (int candidate : {8, 4, 2}) {
      int w = 0;
      int h = 0;
      if (jpegScaledSize(bytes.data(), bytes.size(), candidate, w, h) && std::min(w, h) >= longSide) {
        denominator = candidate;
        break;
      }
    }
    const int turned = exifOrientation(bytes.data(), bytes.size());
    fullSize = QSize(int(pinged.columns()), int(pinged.rows()));
    if (turned >= 5) fullSize.transpose();
    return directJpeg(bytes.data(), bytes.size(), pinged, denominator, colourManaged);
  });
  if (result == kIoSuccess && fullSize.isEmpty()) fullSize = QSize(int(image.columns()), int(image.rows()));
  return result;
}

int readImageFile(const QString& path, Magick::Image& image) {
  initializeMagick();
  if (!QFileInfo::exists(path)) {
    return kIoFileMissing;
  }
  static const bool descriptorNames = QFileInfo::exists(QStringLiteral("/proc/self/fd"));
  if (!descriptorNames) {
    // Without /proc (a bare chroot) the header is pinged from the whole file.
    return withPingedFile(path, [&](const PhotoFileBytes&, const std::string&, const Magick::Image& pinged) {
      image = pinged;
      return kIoSuccess;
    });
  }
  try {
    // Only a regular file, opened without waiting (a named pipe in a photo's
    // place would block the render for ever), of a photo's size at most.
    // Unbuffered: the chunk walk below reads a few bytes a chunk, not pages.
    QFile file;
    if (!openRegularFile(file, path, QIODevice::ReadOnly | QIODevice::Unbuffered) ||
        file.size() > kMaxPhotoFileBytes) {
      return kIoUnreadable;
    }
    const QByteArray start = file.read(qint64(kMagicBytes));
    const std::string format = photoFormat(start.constData(), std::size_t(start.size()));
    if (format.empty()) {
      return kIoUnreadable;
    }
    if (isPngFormat(format) && !pngChunksFit(file)) {
      qDebug() << "A chunk of" << path << "runs past the end of the file";
      return kIoUnreadable;
    }
    // GraphicsMagick reads the header through a name of the descriptor just
    // opened, seeking to what it needs (a TIFF directory may sit at the end)
    // instead of the whole file. That name holds nothing it would take as
    // an instruction, and the screened format leads it, so the bytes cannot
    // pick another decoder either.
    Magick::Image pinged = readerFor(format);
    readWarned(path, [&] { pinged.ping(format + ":/proc/self/fd/" + std::to_string(file.handle())); });
    if (ofUnknownColours(path, format, pinged, [&] { return tiffInks(file); })) {
      return kIoUnreadable;
    }
    image = pinged;
    return kIoSuccess;
  } catch (const std::exception&) {
    return kIoUnreadable;
  }
}

int writeImageFile(const QString& path, Magick::Image& image, BinaryFileWriter::TargetName name) {
  initializeMagick();
  try {
    Magick::Blob blob;
    image.magick(QFileInfo(path).suffix().toStdString());
    image.write(&blob);
    BinaryFileWriter writer(path, BinaryFileWriter::FollowLink, name);
    if (!writer.good() || !writer.write(blob.data(), blob.length()) || !writer.commit()) {
      qDebug() << "Cannot write" << path << ":" << writer.errorString();
      return kIoWriteFailed;
    }
    return kIoSuccess;
  } catch (const std::exception&) {
    return kIoWriteFailed;
  }
}

QImage magickToQImage(const Magick::Image& image) {
  initializeMagick();
  try {
    const int width = orv::image::clampToInt(image.columns(), 0, INT_MAX);
    const int height = orv::image::clampToInt(image.rows(), 0, INT_MAX);
    QImage result(width, height, QImage::Format_ARGB32);
    if (result.isNull()) {
      return {};
    }
    // ARGB32 rows are whole 32-bit words, so the export's packed rows match.
    Magick::Image source(image);
    source.write(0, 0, image.columns(), image.rows(), "BGRA", Magick::CharPixel, result.bits());
    return result;
  } catch (const std::exception&) {
    return {};
  }
}

QPixmap magickToQPixmap(const Magick::Image& image) {
  const QImage converted = magickToQImage(image);
  if (converted.isNull()) {
    return {};
  }
  return QPixmap::fromImage(converted);
}

namespace {

int orientationThroughExiv2(const void* data, std::size_t size) {
  try {
    auto file =
        Exiv2::ImageFactory::open(static_cast<const Exiv2::byte*>(data), static_cast<long>(size));
    if (file.get() == nullptr) {
      return 0;
    }
    file->readMetadata();
    const Exiv2::ExifData& exif = file->exifData();
    const auto tag = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (tag == exif.end() || tag->typeId() != Exiv2::unsignedShort || tag->count() < 1) {
      return 0;
    }
    const long value = tag->toLong(0);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 0;
  } catch (const Exiv2::AnyError&) {
    return 0;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

int exifOrientation(const void* data, std::size_t size) {
  initializeMagick();
  if (data == nullptr || size == 0 || size > std::size_t(LONG_MAX)) {
    return 0;
  }
  const int orientation = orientationThroughExiv2(data, size);
  // Exiv2 reads nothing from a TIFF of 64-bit offsets (nor from a TIFF it
  // finds damaged elsewhere): the tag is read from the first directory
  // itself, by the same rule.
  return orientation != 0 ? orientation : tiffOrientation(data, size);
}

int exifOrientation(const QString& path) {
  try {
    // A photo's file only, and of a JPEG only its head: the tag lies before
    // the picture's data, which a thumbnail's check would otherwise read
    // whole just before its decode reads it again.
    BinaryFileReader reader(path);
    char head[kMagicBytes];
    const qint64 headSize = reader.peek(head, qint64(sizeof head));
    const std::string format = headSize > 0 ? photoFormat(head, std::size_t(headSize)) : std::string();
    if (format.empty() || reader.size() > kMaxPhotoFileBytes) {
      return 0;
    }
    if (format == "BIGTIFF") {
      // Exiv2 reads none of it: the directory alone, not the whole file.
      QFile file;
      return openRegularFile(file, path) ? tiffOrientation(file) : 0;
    }
    std::unique_ptr<char[]> bytes;
    const qint64 length = readPhotoMetadata(reader, bytes);
    return length > 0 ? exifOrientation(bytes.get(), std::size_t(length)) : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

void applyExifOrientation(Magick::Image& image, int orientation) {
  // Each value names how the stored picture is turned or mirrored; the
  // inverse brings it upright. 5 and 7 mirror across a diagonal: a quarter
  // turn followed by a mirror.
  switch (orientation) {
    case 2:
      image.flop();
      break;
    case 3:
      image.rotate(180);
      break;
    case 4:
      image.flip();
      break;
    case 5:
      image.rotate(90);
      image.flop();
      break;
    case 6:
      image.rotate(90);
      break;
    case 7:
      image.rotate(90);
      image.flip();
      break;
    case 8:
      image.rotate(-90);
      break;
    default:
      return;
  }
  // Also rewrites the tag in the EXIF profile the image carries, so that
  // a picture written from it is not turned a second time by its viewer.
  image.orientation(Magick::TopLeftOrientation);
}

int dpiFromResolution(double resolution, const Magick::Image& image) {
  if (!(resolution > 0) || std::abs(resolution) <= 1e-12) {
    return 0;
  }
  switch (image.resolutionUnits()) {
    case Magick::PixelsPerInchResolution:
      return orv::image::clampToInt(resolution, 0, INT_MAX);
    case Magick::PixelsPerCentimeterResolution: {
      // Whole hundredths of a centimetre first, then inches, rounded.
      constexpr double kHundredthsPerInch = 39.3700787;
      const double hundredths = std::trunc(resolution * 100.0);
      return orv::image::clampToInt(hundredths / kHundredthsPerInch + 0.5, 0, INT_MAX);
    }
    default:
      return 0;
  }
}

}  // namespace mtr::app

#pragma once

// Pictures, metadata and files made in code for the image-file tests.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <Magick++.h>
#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

#include "app/files/imagefiles.h"

namespace mtr::app::test {

// GraphicsMagick is started before any test builds an image, as the
// application does before its first window.
class MagickEnvironment : public ::testing::Environment {
public:
  void SetUp() override { initializeMagick(); }
};
inline ::testing::Environment* const kMagickEnvironment = ::testing::AddGlobalTestEnvironment(new MagickEnvironment);

struct Bgra {
  unsigned char b, g, r, a;
};

// An image of w x h pixels whose colour at (x, y) is pixel(x, y).
inline Magick::Image makeImage(int w, int h, const std::function<Bgra(int, int)>& pixel) {
  initializeMagick();
  std::vector<unsigned char> bytes(std::size_t(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Bgra p = pixel(x, y);
      unsigned char* q = &bytes[(std::size_t(y) * w + x) * 4];
      q[0] = p.b;
      q[1] = p.g;
      q[2] = p.r;
      q[3] = p.a;
    }
  }
  return Magick::Image(unsigned(w), unsigned(h), "BGRA", Magick::CharPixel, bytes.data());
}

inline Magick::Image solid(int w, int h, Bgra colour) {
  return makeImage(w, h, [&](int, int) { return colour; });
}

inline QByteArray encode(Magick::Image image, const std::string& format) {
  image.magick(format);
  image.quality(95);
  Magick::Blob blob;
  image.write(&blob);
  return QByteArray(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
}

// A picture with detail all over, as a photo has: its JPEG is nearly all
// scan data, so that a cut halfway lands inside the picture, not in the
// header (as it does in the few hundred bytes of a one-colour JPEG).
inline Magick::Image photoLike(int w, int h) {
  return makeImage(w, h, [](int x, int y) {
    const auto byte = [](int v) { return static_cast<unsigned char>(v & 255); };
    return Bgra{byte(x * 7 + (x ^ y) * 3), byte(y * 5 + x * y / 9), byte((x * 31) ^ (y * 17)), 255};
  });
}

// The ways a JPEG arrives damaged.
enum class JpegDamage {
  kNone,
  kCutHalfway,                // an interrupted copy: the scan data stops halfway
  kCutBeforeTheEnd,           // the last bytes of scan data and the end marker missing
  kCutHalfwayEndMarked,       // cut halfway, an end marker written after the cut
  kCutBeforeTheEndEndMarked,  // the last bytes of scan data missing, the end marker not
  kLostInTheMiddle,           // the scan data from the middle to the next marker gone
  kCutBetweenScans,           // cut before the first scan after the middle, an end marker after it
  kNoEndMarker,               // complete scan data, only the end-of-image marker missing
  kCorruptSegment,            // a Huffman table whose code counts are nonsense
  // With restart markers: cut where an interval after the middle should
  // begin (before its marker), an end marker after the cut.
  kCutWhereAnIntervalBegins,
  // With restart markers: one after the middle gone, and its interval.
  kIntervalLostWhole,
  kCutBeforeTheLastScan,  // an end marker after the cut
};

// Where the first restart marker at or after `from` begins, or -1.
inline int restartMarkerFrom(const QByteArray& jpeg, int from) {
  for (int at = from; at + 1 < jpeg.size(); ++at) {
    const auto code = static_cast<unsigned char>(jpeg[at + 1]);
    if (static_cast<unsigned char>(jpeg[at]) == 0xFF && code >= 0xD0 && code <= 0xD7) return at;
  }
  return -1;
}

inline QByteArray damagedJpeg(QByteArray jpeg, JpegDamage damage) {
  switch (damage) {
    case JpegDamage::kNone: return jpeg;
    case JpegDamage::kCutHalfway: return jpeg.left(jpeg.size() / 2);
    case JpegDamage::kCutBeforeTheEnd: return jpeg.left(jpeg.size() - 2 - 16);
    case JpegDamage::kCutHalfwayEndMarked: return jpeg.left(jpeg.size() / 2) + QByteArray("\xFF\xD9", 2);
    case JpegDamage::kCutBeforeTheEndEndMarked: return jpeg.left(jpeg.size() - 2 - 16) + QByteArray("\xFF\xD9", 2);
    case JpegDamage::kLostInTheMiddle: {
      // From the middle on (after a byte that is no marker's) to the next
      // marker, at least 16 bytes: a file with restart markers loses the end
      // of one interval, any other the end of a scan.
      const auto ff = [&](int at) { return static_cast<unsigned char>(jpeg[at]) == 0xFF; };
      const auto markerAt = [&](int at) {
        return ff(at) && static_cast<unsigned char>(jpeg[at + 1]) != 0x00 && !ff(at + 1);
      };
      int from = jpeg.size() / 2;
      for (;;) {
        while (ff(from - 1) || ff(from)) ++from;
        int to = from;
        while (to + 1 < jpeg.size() && !markerAt(to)) ++to;
        if (to + 1 >= jpeg.size()) break;
        if (to - from >= 16) return jpeg.remove(from, to - from);
        from = to + 2;
      }
      ADD_FAILURE() << "no marker after the middle";
      return jpeg;
    }
    case JpegDamage::kCutBetweenScans: {
      // A scan begins with its marker; in scan data 0xFF 0xDA cannot occur.
      // A file of one scan loses that scan.
      const QByteArray scan("\xFF\xDA", 2);
      int at = jpeg.indexOf(scan, jpeg.size() / 2);
      if (at < 0) at = jpeg.lastIndexOf(scan);
      EXPECT_GT(at, 0);
      return jpeg.left(at) + QByteArray("\xFF\xD9", 2);
    }
    case JpegDamage::kNoEndMarker:
      EXPECT_TRUE(jpeg.endsWith(QByteArray("\xFF\xD9", 2)));
      return jpeg.left(jpeg.size() - 2);
    case JpegDamage::kCutWhereAnIntervalBegins: {
      const int at = restartMarkerFrom(jpeg, jpeg.size() / 2);
      EXPECT_GT(at, 0);
      return jpeg.left(at) + QByteArray("\xFF\xD9", 2);
    }
    case JpegDamage::kIntervalLostWhole: {
      const int at = restartMarkerFrom(jpeg, jpeg.size() / 2);
      const int next = at < 0 ? -1 : restartMarkerFrom(jpeg, at + 2);
      EXPECT_GT(next, 0);
      return next < 0 ? jpeg : jpeg.remove(at, next - at);
    }
    case JpegDamage::kCutBeforeTheLastScan: {
      const int at = jpeg.lastIndexOf(QByteArray("\xFF\xDA", 2));
      EXPECT_GT(at, 0);
      return jpeg.left(at) + QByteArray("\xFF\xD9", 2);
    }
    case JpegDamage::kCorruptSegment: {
      // The marker, the length (2 bytes), the class and id (1), then 16
      // counts of codes per length, whose sum may not pass 256.
      const int table = jpeg.indexOf(QByteArray("\xFF\xC4", 2));
      EXPECT_GE(table, 0);
      for (int i = 0; i < 16; ++i) jpeg[table + 5 + i] = char(0xFF);
      return jpeg;
    }
  }
  return jpeg;
}

// How libjpeg's own encoder is asked to write a test picture.
struct LibjpegWriting {
  bool progressive = false;  // its usual progression
  // A restart marker after every row of blocks, as cameras write them: a
  // decoder that loses its place in the data takes it up again there.
  bool restarts = false;
  bool arithmetic = false;
  bool grey = false;
  bool oneScanPerComponent = false;  // sequential, not interleaved
  std::vector<jpeg_scan_info> script;  // a scan script of its own
};

inline LibjpegWriting libjpegWriting(bool progressive, bool restarts = false, bool arithmetic = false,
                                     bool oneScanPerComponent = false) {
  LibjpegWriting how;
  how.progressive = progressive;
  how.restarts = restarts;
  how.arithmetic = arithmetic;
  how.oneScanPerComponent = oneScanPerComponent;
  return how;
}

// `pixels` (rows of `components` bytes a pixel in `colours`) compressed by
// libjpeg itself; `beforeStart` sets what the defaults do not, and
// `afterStart` writes markers ahead of the picture.
inline QByteArray libjpegCompressed(int width, int height, int components, J_COLOR_SPACE colours,
                                    const std::vector<unsigned char>& pixels,
                                    const std::function<void(jpeg_compress_struct&)>& beforeStart,
                                    const std::function<void(jpeg_compress_struct&)>& afterStart = {}) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = components;
  info.in_color_space = colours;
  jpeg_set_defaults(&info);
  beforeStart(info);
  jpeg_start_compress(&info, TRUE);
  if (afterStart) afterStart(info);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(&pixels[std::size_t(info.next_scanline) * width * components]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
  std::free(out);
  return bytes;
}

inline QByteArray libjpegEncoded(const Magick::Image& picture, const LibjpegWriting& how) {
  const int width = int(picture.columns());
  const int height = int(picture.rows());
  std::vector<unsigned char> rgb(std::size_t(width) * height * 3);
  Magick::Image copy(picture);
  copy.write(0, 0, unsigned(width), unsigned(height), "RGB", Magick::CharPixel, rgb.data());
  std::vector<jpeg_scan_info> script = how.script;
  if (how.oneScanPerComponent) script = {{1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}};
  return libjpegCompressed(width, height, 3, JCS_RGB, rgb, [&](jpeg_compress_struct& info) {
    if (how.grey) jpeg_set_colorspace(&info, JCS_GRAYSCALE);
    jpeg_set_quality(&info, 95, TRUE);
    if (how.progressive) jpeg_simple_progression(&info);
    if (how.restarts) info.restart_in_rows = 1;
    info.arith_code = how.arithmetic ? TRUE : FALSE;
    if (!script.empty()) {
      info.scan_info = script.data();
      info.num_scans = int(script.size());
    }
  });
}

// Ink amounts (0 none, 255 full) for an R, G, B: black for what all three
// lack, the rest in C, M, Y, so that the plain rule gives the colour back.
inline void inksOf(const unsigned char* rgb, unsigned char* cmyk) {
  const int k = 255 - std::max({rgb[0], rgb[1], rgb[2]});
  for (int i = 0; i < 3; ++i) cmyk[i] = k == 255 ? 0 : static_cast<unsigned char>((255 - rgb[i] - k) * 255 / (255 - k));
  cmyk[3] = static_cast<unsigned char>(k);
}

// The picture as a CMYK JPEG by libjpeg: with the Adobe marker and its
// values inverted as image editors and Pillow store them (or as YCCK,
// which needs the marker), or plain ink amounts without the marker; with
// `profile` embedded when given.
inline QByteArray cmykJpeg(const Magick::Image& picture, bool adobe, bool ycck, const QByteArray& profile = {}) {
  const int width = int(picture.columns());
  const int height = int(picture.rows());
  std::vector<unsigned char> rgb(std::size_t(width) * height * 3);
  Magick::Image copy(picture);
  copy.write(0, 0, unsigned(width), unsigned(height), "RGB", Magick::CharPixel, rgb.data());
  std::vector<unsigned char> cmyk(std::size_t(width) * height * 4);
  for (std::size_t i = 0; i < std::size_t(width) * height; ++i) {
    inksOf(&rgb[i * 3], &cmyk[i * 4]);
    if (adobe) {
      for (int c = 0; c < 4; ++c) cmyk[i * 4 + c] = static_cast<unsigned char>(255 - cmyk[i * 4 + c]);
    }
  }
  return libjpegCompressed(
      width, height, 4, JCS_CMYK, cmyk,
      [&](jpeg_compress_struct& info) {
        jpeg_set_colorspace(&info, ycck ? JCS_YCCK : JCS_CMYK);
        info.write_Adobe_marker = adobe ? TRUE : FALSE;
        jpeg_set_quality(&info, 100, TRUE);
      },
      [&](jpeg_compress_struct& info) {
        if (!profile.isEmpty()) {
          jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(profile.constData()), unsigned(profile.size()));
        }
      });
}

inline Magick::Blob toBlob(const QByteArray& bytes) { return Magick::Blob(bytes.constData(), std::size_t(bytes.size())); }

// The bytes of an Exiv2 image's I/O object.
inline QByteArray ioBytes(Exiv2::Image& image) {
  Exiv2::BasicIo& io = image.io();
  io.open();
  io.seek(0, Exiv2::BasicIo::beg);
  Exiv2::DataBuf data = io.read(io.size());
  io.close();
  return QByteArray(reinterpret_cast<const char*>(data.pData_), qsizetype(data.size_));
}

inline std::unique_ptr<Exiv2::Image> openExiv2(const QByteArray& bytes) {
  auto image =
      Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), long(bytes.size()));
  image->readMetadata();
  return std::unique_ptr<Exiv2::Image>(image.release());
}

// The file's bytes after `edit` changed its metadata.
inline QByteArray withMetadata(const QByteArray& file, const std::function<void(Exiv2::Image&)>& edit) {
  std::unique_ptr<Exiv2::Image> image = openExiv2(file);
  edit(*image);
  image->writeMetadata();
  return ioBytes(*image);
}

// The EXIF orientation as a camera writes it: an unsigned short.
inline QByteArray withOrientation(const QByteArray& file, int orientation) {
  return withMetadata(file, [&](Exiv2::Image& image) {
    image.exifData()["Exif.Image.Orientation"] = std::uint16_t(orientation);
  });
}

// EXIF's user comment as Exiv2 gives it: "charset=Ascii " and `length` c's.
inline std::string userCommentOf(int length) { return "charset=Ascii " + std::string(std::size_t(length), 'c'); }

inline std::string userComment(const Exiv2::ExifData& exif) {
  const auto found = exif.findKey(Exiv2::ExifKey("Exif.Photo.UserComment"));
  return found == exif.end() ? std::string("<none>") : found->toString();
}

// The file with a user comment of `length` characters in its EXIF, and no
// EXIF thumbnail.
inline QByteArray withUserComment(const QByteArray& file, int length) {
  return withMetadata(file, [&](Exiv2::Image& image) {
    Exiv2::ExifThumb(image.exifData()).erase();
    image.exifData()["Exif.Photo.UserComment"] = userCommentOf(length);
  });
}

// The JPEG or PNG file with its EXIF block as full as the format allows,
// most of it one user comment: the longest that Exiv2 still writes whole.
inline QByteArray withFullExif(const QByteArray& file) {
  int fits = 1000;
  int tooLong = 70000;
  while (tooLong - fits > 1) {
    const int length = (fits + tooLong) / 2;
    const bool whole = userComment(openExiv2(withUserComment(file, length))->exifData()) == userCommentOf(length);
    (whole ? fits : tooLong) = length;
  }
  return withUserComment(file, fits);
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The image's pixels as 8-bit B, G, R, A.
inline std::vector<unsigned char> bgraOf(const Magick::Image& image) {
  std::vector<unsigned char> bytes(std::size_t(image.columns()) * image.rows() * 4);
  Magick::Image copy(image);
  copy.write(0, 0, image.columns(), image.rows(), "BGRA", Magick::CharPixel, bytes.data());
  return bytes;
}

// A TIFF libtiff writes into memory.
struct MemoryTiff {
  QByteArray bytes;
  qint64 at = 0;

  TIFF* open(const char* mode) {
    return TIFFClientOpen("memory", mode, this, &MemoryTiff::read, &MemoryTiff::write, &MemoryTiff::seek,
                          [](thandle_t) { return 0; }, &MemoryTiff::size,
                          [](thandle_t, void**, toff_t*) { return 0; }, [](thandle_t, void*, toff_t) {});
  }
  static tmsize_t read(thandle_t handle, void* data, tmsize_t size) {
    auto* file = static_cast<MemoryTiff*>(handle);
    const qint64 n = std::max<qint64>(0, std::min<qint64>(size, file->bytes.size() - file->at));
    std::memcpy(data, file->bytes.constData() + file->at, std::size_t(n));
    file->at += n;
    return tmsize_t(n);
  }
  static tmsize_t write(thandle_t handle, void* data, tmsize_t size) {
    auto* file = static_cast<MemoryTiff*>(handle);
    if (file->at + size > file->bytes.size()) file->bytes.resize(qsizetype(file->at + size));
    std::memcpy(file->bytes.data() + file->at, data, std::size_t(size));
    file->at += size;
    return size;
  }
  static toff_t seek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryTiff*>(handle);
    const qint64 base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? file->bytes.size() : 0;
    file->at = base + qint64(offset);
    return toff_t(file->at);
  }
  static toff_t size(thandle_t handle) { return toff_t(static_cast<MemoryTiff*>(handle)->bytes.size()); }
};

// How a TIFF of inks is written: by libtiff itself or by GraphicsMagick's
// encoder (GraphicsMagick given the ink amounts; its own conversion of
// R, G, B takes black out by subtraction, which the plain rule does not
// give back).
struct CmykTiffWriting {
  bool magick = false;                 // GraphicsMagick's encoder, else libtiff's
  int bits = 8;                        // 8 or 16
  bool planar = false;                 // each ink a plane of its own
  int compression = COMPRESSION_NONE;  // or COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE
  QByteArray profile;                  // embedded when given
  // libtiff's only:
  bool bigTiff = false;  // 64-bit offsets
  int alpha = 0;         // the picture's alpha as EXTRASAMPLE_ASSOCALPHA or _UNASSALPHA; 0 none
  int inkSet = 0;        // the InkSet tag's value; 0 leaves it out (CMYK)
  int inks = 4;          // colour samples; those after the fourth carry no ink
};

// The picture as a TIFF of ink amounts (0 none), black for what all three
// colours lack and the rest in C, M, Y, so that the plain rule gives the
// picture back to within the rounding of the samples.
inline QByteArray cmykTiff(const Magick::Image& picture, const CmykTiffWriting& how) {
  const int width = int(picture.columns());
  const int height = int(picture.rows());
  const std::size_t count = std::size_t(width) * height;
  std::vector<unsigned char> bgra(count * 4);
  Magick::Image copy(picture);
  copy.write(0, 0, unsigned(width), unsigned(height), "BGRA", Magick::CharPixel, bgra.data());
  const double top = how.bits == 16 ? 65535.0 : 255.0;
  const int samples = how.inks + (how.alpha != 0 ? 1 : 0);
  std::vector<std::uint16_t> values(count * std::size_t(samples), 0);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* p = &bgra[i * 4];
    const double rgb[3] = {p[2] / 255.0, p[1] / 255.0, p[0] / 255.0};
    const double k = 1.0 - std::max({rgb[0], rgb[1], rgb[2]});
    const double alpha = p[3] / 255.0;
    const double scale = how.alpha == EXTRASAMPLE_ASSOCALPHA ? alpha : 1.0;
    std::uint16_t* v = &values[i * std::size_t(samples)];
    for (int c = 0; c < 3; ++c) v[c] = std::uint16_t(std::lround((k >= 1.0 ? 0.0 : (1.0 - rgb[c] - k) / (1.0 - k)) * scale * top));
    v[3] = std::uint16_t(std::lround(k * scale * top));
    if (how.alpha != 0) v[samples - 1] = std::uint16_t(std::lround(alpha * top));
  }
  if (how.magick) {
    Magick::Image inks = how.bits == 16
                             ? Magick::Image(unsigned(width), unsigned(height), "CMYK", Magick::ShortPixel, values.data())
                             : Magick::Image();
    if (how.bits != 16) {
      std::vector<unsigned char> bytes(values.begin(), values.end());
      inks = Magick::Image(unsigned(width), unsigned(height), "CMYK", Magick::CharPixel, bytes.data());
    }
    inks.depth(unsigned(how.bits));
    inks.compressType(how.compression == COMPRESSION_LZW           ? Magick::LZWCompression
                      : how.compression == COMPRESSION_ADOBE_DEFLATE ? Magick::ZipCompression
                                                                     : Magick::NoCompression);
    if (how.planar) inks.interlaceType(Magick::PlaneInterlace);
    if (!how.profile.isEmpty()) inks.iccColorProfile(toBlob(how.profile));
    return encode(inks, "TIFF");
  }
  MemoryTiff file;
  TIFF* tiff = file.open(how.bigTiff ? "w8" : "w");
  EXPECT_NE(tiff, nullptr);
  if (tiff == nullptr) return {};
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(how.bits));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(samples));
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, how.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, std::uint16_t(how.compression));
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(7));  // several strips
  if (how.inkSet != 0) TIFFSetField(tiff, TIFFTAG_INKSET, std::uint16_t(how.inkSet));
  if (how.alpha != 0) {
    const std::uint16_t kind = std::uint16_t(how.alpha);
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &kind);
  }
  if (!how.profile.isEmpty()) {
    TIFFSetField(tiff, TIFFTAG_ICCPROFILE, std::uint32_t(how.profile.size()), how.profile.constData());
  }
  const int planes = how.planar ? samples : 1;
  const int perRow = how.planar ? 1 : samples;
  std::vector<unsigned char> row(std::size_t(width) * perRow * (how.bits / 8));
  for (int plane = 0; plane < planes; ++plane) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        for (int c = 0; c < perRow; ++c) {
          const std::uint16_t v = values[(std::size_t(y) * width + x) * samples + (how.planar ? plane : c)];
          const std::size_t at = std::size_t(x) * perRow + c;
          if (how.bits == 16) {
            std::memcpy(&row[at * 2], &v, 2);
          } else {
            row[at] = static_cast<unsigned char>(v);
          }
        }
      }
      EXPECT_EQ(TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), std::uint16_t(plane)), 1);
    }
  }
  TIFFClose(tiff);
  return file.bytes;
}

// How libtiff writes a picture of three samples a pixel.
struct RgbTiffWriting {
  bool bigTiff = false;    // 64-bit offsets
  bool bigEndian = false;  // "MM", else "II"
  bool tiled = false;      // tiles of 16 x 16, else strips of 7 rows
  int compression = COMPRESSION_NONE;
  int orientation = 0;  // the Orientation tag; 0 leaves it out
  int photometric = PHOTOMETRIC_RGB;
  int bits = 8;  // 8 or 16; a 16-bit sample repeats the byte
};

// The picture's R, G, B samples (unchanged whatever `how.photometric`
// says they are) as a TIFF.
inline QByteArray rgbTiff(const Magick::Image& picture, const RgbTiffWriting& how) {
  const int width = int(picture.columns());
  const int height = int(picture.rows());
  const std::vector<unsigned char> bgra = bgraOf(picture);
  const int bytes = how.bits / 8;
  const auto put = [&](unsigned char* at, int x, int y) {
    const unsigned char* p = &bgra[(std::size_t(y) * width + x) * 4];
    for (int c = 0; c < 3; ++c) {
      for (int b = 0; b < bytes; ++b) at[c * bytes + b] = p[2 - c];
    }
  };
  MemoryTiff file;
  std::string mode = "w";
  if (how.bigTiff) mode += '8';
  mode += how.bigEndian ? 'b' : 'l';
  TIFF* tiff = file.open(mode.c_str());
  EXPECT_NE(tiff, nullptr);
  if (tiff == nullptr) return {};
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(how.bits));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(3));
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, std::uint16_t(how.photometric));
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, std::uint16_t(how.compression));
  if (how.orientation != 0) TIFFSetField(tiff, TIFFTAG_ORIENTATION, std::uint16_t(how.orientation));
  const std::size_t pixelBytes = std::size_t(3 * bytes);
  if (how.tiled) {
    constexpr int kTile = 16;
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, std::uint32_t(kTile));
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, std::uint32_t(kTile));
    std::vector<unsigned char> tile(kTile * kTile * pixelBytes);
    for (int ty = 0; ty < height; ty += kTile) {
      for (int tx = 0; tx < width; tx += kTile) {
        std::fill(tile.begin(), tile.end(), 0);
        for (int y = ty; y < std::min(height, ty + kTile); ++y) {
          for (int x = tx; x < std::min(width, tx + kTile); ++x) {
            put(&tile[(std::size_t(y - ty) * kTile + std::size_t(x - tx)) * pixelBytes], x, y);
          }
        }
        EXPECT_GT(TIFFWriteTile(tiff, tile.data(), std::uint32_t(tx), std::uint32_t(ty), 0, 0), 0);
      }
    }
  } else {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(7));
    std::vector<unsigned char> row(std::size_t(width) * pixelBytes);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) put(&row[std::size_t(x) * pixelBytes], x, y);
      EXPECT_EQ(TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), 0), 1);
    }
  }
  TIFFClose(tiff);
  return file.bytes;
}

}  // namespace mtr::app::test

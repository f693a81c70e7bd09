#include "pngfile.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <boost/filesystem.hpp>

#include "filterhost.h"
#include "pluginerrors.h"
#include "pluginstate.h"

namespace fs = boost::filesystem;

namespace mattoraplug {

namespace {

constexpr const char* kSendFailed = "Error %1%: Cannot send image to Mattora";
constexpr const char* kRetrieveFailed = "Error %1%: Cannot retrieve image from Mattora";
constexpr const char* kReceiveFailed = "Error %1%: Cannot receive image from Mattora";
constexpr const char* kImageNotSupported = "Error %1%: Image in Photoshop not supported by Orvent Mattora Plugin";

constexpr int kBytesPerReturnedPixel = 4;
constexpr int kSignatureBytes = 8;
// libpng's own suggestion for the largest chunk it should hold.
constexpr png_alloc_size_t kLargestPngChunk = 8000000;

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Owns a libpng write structure and its info structure.
class PngWriter {
public:
  PngWriter() {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) throw OutOfMemoryException(202);
    info = png_create_info_struct(png);
    if (!info) {
      png_destroy_write_struct(&png, nullptr);
      throw OutOfMemoryException(203);
    }
    png_set_user_limits(png, pluginDescription().maxWidth, pluginDescription().maxHeight);
  }
  ~PngWriter() { png_destroy_write_struct(&png, &info); }
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  png_structp png = nullptr;
  png_infop info = nullptr;
};

// Owns a libpng read structure and its two info structures (before and
// after the image data).
class PngReader {
public:
  PngReader() {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) throw OutOfMemoryException(201);
    info = png_create_info_struct(png);
    endInfo = info ? png_create_info_struct(png) : nullptr;
    if (!endInfo) {
      png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
      throw OutOfMemoryException(203);
    }
    png_set_user_limits(png, pluginDescription().maxWidth, pluginDescription().maxHeight);
    // libpng only warns about a chunk longer than its limit and then asks
    // for the length the file declares: a few bytes claiming 2 GB of text
    // get 2 GB. The read-back needs no ancillary chunk at all, so every one
    // is skipped unread, in small steps, and nothing else may ask for more
    // than the limit.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(png, kLargestPngChunk);
  }
  ~PngReader() { png_destroy_read_struct(&png, &info, &endInfo); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  png_structp png = nullptr;
  png_infop info = nullptr;
  png_infop endInfo = nullptr;
};

// libpng leaves a failing call by longjmp to the setjmp of these functions,
// so they hold no object with a destructor: each returns false instead.

bool setHeader(png_structp png, png_infop info, FILE* file, png_uint_32 width, png_uint_32 height, int depth,
               int colorType) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, depth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  return true;
}

bool writeImage(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  return true;
}

bool bindReader(png_structp png, FILE* file) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_sig_bytes(png, kSignatureBytes);
  return true;
}

bool readHeader(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  return true;
}

bool readImage(png_structp png, png_infop info, png_infop endInfo, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  png_read_image(png, rows);
  png_read_end(png, endInfo);
  return true;
}

// The part of `rect` inside a picture of `size` that starts at the origin.
PluginRect insidePicture(const PluginRect& rect, const PluginSize& size) {
  PluginRect r;
  r.top = std::clamp(rect.top, 0, size.height);
  r.left = std::clamp(rect.left, 0, size.width);
  r.bottom = std::clamp(rect.bottom, r.top, size.height);
  r.right = std::clamp(rect.right, r.left, size.width);
  return r;
}

int16_t advance() {
  FilterRecord* record = pluginState().record;
  const int16_t result = record->advanceState ? record->advanceState(record) : int16_t(-1);
  setResult(result);
  return result;
}

// The editor delivers pixels matted on white; the picture mattora gets has
// straight alpha. Byte arithmetic wraps like the editor's own, and a fully
// transparent pixel has no colour left to recover.
void unmatte(uint8_t* pixel) {
  const unsigned a = pixel[3];
  if (a == 0) {
    pixel[0] = pixel[1] = pixel[2] = 0;
    return;
  }
  for (int c = 0; c < 3; ++c) {
    const uint8_t lifted = static_cast<uint8_t>(pixel[c] - (255 - a));
    pixel[c] = static_cast<uint8_t>(lifted * 255u / a);
  }
}

// The hand-over name lies in a folder others may write to: what stands
// there when the picture is read back may be a pipe, which would hold the
// read (and the editor) for ever, or a link to a file the user never meant
// to hand over. Only a regular file is read, opened without following a
// link and without waiting for a writer; null otherwise.
File openRegularFileForReading(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  struct stat status {};
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
      ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(descriptor);
    return nullptr;
  }
  FILE* file = ::fdopen(descriptor, "rb");
  if (!file) ::close(descriptor);
  return File(file);
}

uint8_t rematte(unsigned c, unsigned a) { return static_cast<uint8_t>(c * a / 255 + 255 - a); }

NameDrawer& installedDrawer() {
  static NameDrawer draw;
  return draw;
}

}  // namespace

void setHandOverNameDrawer(NameDrawer draw) { installedDrawer() = std::move(draw); }

std::string exchangeFilePath(const std::string& prefix, const std::string& suffix, const NameDrawer& draw) {
  fs::path folder;
  try {
    folder = fs::temp_directory_path();
  } catch (const fs::filesystem_error&) {
    throw pluginError(kSendFailed, 100);
  }
  std::string model = folder.string();
  if (model.empty() || model.back() != '/') model += '/';
  model += prefix + "-%%%%-%%%%-%%%%-%%%%." + suffix;
  std::string name;
  for (int drawn = 0; drawn < kMaxHandOverNameDraws; ++drawn) {
    name = draw ? draw(model) : fs::unique_path(model).string();
    boost::system::error_code error;
    const fs::file_status status = fs::status(name, error);
    if (error || !fs::exists(status)) break;
  }
  return name;
}

void SavePngFile() {
  PluginState& state = pluginState();
  FilterRecord& record = *state.record;
  state.handOverPath = exchangeFilePath(kHandOverPrefix, kHandOverSuffix, installedDrawer());

  // Created exclusively: when every name drawn was taken, someone else's
  // file is not overwritten.
  File file(std::fopen(state.handOverPath.c_str(), "wbx"));
  if (!file) {
    // Not ours: the run must not remove it.
    state.handOverPath.clear();
    throw pluginError(kSendFailed, 100);
  }

  PngWriter writer;
  const PluginSize size = imageSize();
  const int planes = record.planes;
  if (planes != 3 && planes != 4) throw pluginError(kImageNotSupported, 400);
  // One byte a plane is all the copy below knows.
  if (record.depth != 8) throw pluginError(kImageNotSupported, 400);
  if (!setHeader(writer.png, writer.info, file.get(), static_cast<png_uint_32>(size.width),
                 static_cast<png_uint_32>(size.height), record.depth,
                 planes == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB)) {
    throw pluginError(kSendFailed, 200);
  }

  record.inputRate = kFixedOne;
  record.maskRate = kFixedOne;
  const PluginRect requested = filterRect();
  setInRect(requested);
  record.inLoPlane = 0;
  record.inHiPlane = static_cast<int16_t>(planes - 1);
  if (advance() != noErr || !record.inData) throw pluginError(kSendFailed, 401);

  // Only the rows and columns the editor delivered are read; the rest of
  // the picture (outside a selection's bounds) stays transparent black.
  const size_t stride = size_t(planes) * size_t(size.width);
  std::vector<uint8_t> pixels(stride * size_t(size.height));
  std::vector<png_bytep> rows(size_t(size.height));
  for (int32_t y = 0; y < size.height; ++y) rows[size_t(y)] = pixels.data() + size_t(y) * stride;
  const PluginRect delivered = insidePicture(requested, size);
  const auto* source = static_cast<const uint8_t*>(record.inData);
  for (int32_t y = delivered.top; y < delivered.bottom; ++y) {
    // In 64 bits: the editor's rectangle may start far outside the picture.
    const uint8_t* from = source + (ptrdiff_t(y) - requested.top) * record.inRowBytes +
                          (ptrdiff_t(delivered.left) - requested.left) * planes;
    uint8_t* to = rows[size_t(y)] + size_t(delivered.left) * size_t(planes);
    std::copy(from, from + ptrdiff_t(delivered.width()) * planes, to);
    if (planes == 4) {
      for (int32_t x = 0; x < delivered.width(); ++x) unmatte(to + size_t(x) * 4);
    }
  }

  if (!writeImage(writer.png, writer.info, rows.data())) throw pluginError(kSendFailed, 207);
  // Data still buffered is written by the close: a full disk shows there.
  if (std::fclose(file.release()) != 0) throw pluginError(kSendFailed, 207);
}

void LoadPngFile() {
  FilterRecord& record = *pluginState().record;
  File file = openRegularFileForReading(pluginState().handOverPath);
  if (!file) throw pluginError(kRetrieveFailed, 101);
  png_byte signature[kSignatureBytes];
  if (std::fread(signature, 1, kSignatureBytes, file.get()) != kSignatureBytes ||
      png_sig_cmp(signature, 0, kSignatureBytes) != 0) {
    throw pluginError(kRetrieveFailed, 204);
  }

  PngReader reader;
  if (!bindReader(reader.png, file.get())) throw pluginError(kReceiveFailed, 200);
  if (!readHeader(reader.png, reader.info)) throw pluginError(kReceiveFailed, 208);
  if (png_get_color_type(reader.png, reader.info) != PNG_COLOR_TYPE_RGB_ALPHA) throw pluginError(kReceiveFailed, 205);
  if (png_get_bit_depth(reader.png, reader.info) != 8) throw pluginError(kReceiveFailed, 206);
  // A picture of another size would land shifted or cut in the layer; it is
  // refused before it is decoded, and the layer stays as it was.
  const PluginSize size = imageSize();
  if (png_get_image_width(reader.png, reader.info) != png_uint_32(size.width) ||
      png_get_image_height(reader.png, reader.info) != png_uint_32(size.height)) {
    throw pluginError(kReceiveFailed, 209);
  }
  const size_t stride = size_t(size.width) * kBytesPerReturnedPixel;
  std::vector<uint8_t> pixels(stride * size_t(size.height));
  std::vector<png_bytep> rows(size_t(size.height));
  for (int32_t y = 0; y < size.height; ++y) rows[size_t(y)] = pixels.data() + size_t(y) * stride;
  if (!readImage(reader.png, reader.info, reader.endInfo, rows.data())) throw pluginError(kReceiveFailed, 208);

  const PluginRect area = inRect();
  const int planes = record.planes;
  setInRect(area);
  setOutRect(area);
  if (record.haveMask) setMaskRect(area);
  record.inLoPlane = record.outLoPlane = 0;
  record.inHiPlane = record.outHiPlane = static_cast<int16_t>(planes - 1);
  if (advance() != noErr || !record.outData) throw pluginError(kReceiveFailed, 401);

  const PluginRect written = insidePicture(area, size);
  auto* destination = static_cast<uint8_t*>(record.outData);
  const auto* mask = record.haveMask ? static_cast<const uint8_t*>(record.maskData) : nullptr;
  for (int32_t y = written.top; y < written.bottom; ++y) {
    uint8_t* to = destination + (ptrdiff_t(y) - area.top) * record.outRowBytes;
    const uint8_t* selected = mask ? mask + (ptrdiff_t(y) - area.top) * record.maskRowBytes : nullptr;
    for (int32_t x = written.left; x < written.right; ++x) {
      const ptrdiff_t column = ptrdiff_t(x) - area.left;
      if (selected && selected[column] == 0) continue;
      const uint8_t* from = rows[size_t(y)] + size_t(x) * kBytesPerReturnedPixel;
      uint8_t* pixel = to + column * planes;
      if (planes == 4) {
        const unsigned a = from[3];
        pixel[0] = rematte(from[0], a);
        pixel[1] = rematte(from[1], a);
        pixel[2] = rematte(from[2], a);
        pixel[3] = static_cast<uint8_t>(a);
      } else {
        pixel[0] = from[0];
        pixel[1] = from[1];
        pixel[2] = from[2];
      }
    }
  }
}

bool exchangeFileExists() { return fs::exists(fs::status(pluginState().handOverPath)); }

bool exchangeFileModified() { return exchangeFileWriteTime() > pluginState().handOverWriteTime; }

int64_t exchangeFileWriteTime() { return static_cast<int64_t>(fs::last_write_time(pluginState().handOverPath)); }

HandOverStamp exchangeFileStamp() {
  HandOverStamp stamp;
  struct stat status {};
  if (::stat(pluginState().handOverPath.c_str(), &status) != 0) return stamp;
  constexpr int64_t kNs = 1000000000;
  stamp.device = uint64_t(status.st_dev);
  stamp.inode = uint64_t(status.st_ino);
  stamp.size = int64_t(status.st_size);
  stamp.modifiedNs = int64_t(status.st_mtim.tv_sec) * kNs + status.st_mtim.tv_nsec;
  stamp.changedNs = int64_t(status.st_ctim.tv_sec) * kNs + status.st_ctim.tv_nsec;
  return stamp;
}

bool exchangeFileRewritten() {
  const HandOverStamp now = exchangeFileStamp();
  return now.size >= 0 && now != pluginState().handOverStamp;
}

}  // namespace mattoraplug

#include "imaging/core/ovimage8.h"

#include <sys/mman.h>

#include <new>
#include <stdexcept>
#include <typeindex>
#include <typeinfo>

namespace orv::image {

struct OvImage8::ImageDescriptor {
  bool owns = false;
  uchar* data = nullptr;
  int width = 0;
  int height = 0;
  int pixelType = kPixelType8;
  int format = 0;
  int stride = 0;
  std::uint32_t byteSize = 0;
  std::uint32_t capacity = 0;
};

namespace {

// Sizes in 64 bits: 4 x width x height overflows 32 bits long before memory runs out.
std::uint32_t checkedByteSize(int width, int height) {
  if (width < 0 || height < 0) {
    throw std::invalid_argument("negative image size");
  }
  const std::int64_t bytes = std::int64_t(4) * width * height;
  if (bytes > OvImage8::kMaxByteSize) {
    throw std::bad_alloc();
  }
  return static_cast<std::uint32_t>(bytes);
}

// Below this the heap serves: the preview's buffers (a quarter of the
// screen's pixels, about 2 MB) come back from it already touched. From here
// on every buffer is mapped fresh, in huge pages where the system gives
// them: its pages are zero already, so a cleared buffer costs nothing when
// it is made, and each page is first touched (and zeroed by the kernel) by
// the worker that writes it. Left on the heap, a 6-megapixel render's
// buffers were zero-filled page by page on the calling thread while the
// workers waited: per pixel it cost 1.7 times a 24-megapixel one.
constexpr std::size_t kMappedFrom = std::size_t(4) << 20;

}  // namespace

uchar* allocatePixelMemory(std::size_t bytes, bool clear) {
  if (bytes < kMappedFrom) {
    return clear ? new uchar[bytes]() : new uchar[bytes];
  }
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    throw std::bad_alloc();
  }
#ifdef MADV_HUGEPAGE
  madvise(p, bytes, MADV_HUGEPAGE);  // advice only: a refusal changes nothing
#endif
  return static_cast<uchar*>(p);
}

void releasePixelMemory(uchar* data, std::size_t bytes) noexcept {
  if (data == nullptr) {
    return;
  }
  if (bytes < kMappedFrom) {
    delete[] data;
  } else {
    munmap(data, bytes);
  }
}

OvImage8::OvImage8(int width, int height, int format, bool clear) : d(nullptr) {
  const std::uint32_t bytes = checkedByteSize(width, height);
  auto descriptor = std::make_unique<ImageDescriptor>();
  descriptor->data = allocatePixelMemory(bytes, clear);
  descriptor->owns = true;
  descriptor->width = width;
  descriptor->height = height;
  descriptor->format = format;
  descriptor->stride = 4 * width;
  descriptor->byteSize = bytes;
  descriptor->capacity = bytes;
  d = descriptor.release();
}

OvImage8::OvImage8(uchar* data, int width, int height, int format) : d(nullptr) {
  const std::uint32_t bytes = checkedByteSize(width, height);
  d = new ImageDescriptor;
  d->data = data;
  d->width = width;
  d->height = height;
  d->format = format;
  d->stride = 4 * width;
  d->byteSize = bytes;
  d->capacity = bytes;
}

OvImage8::~OvImage8() {
  if (d->owns) {
    releasePixelMemory(d->data, d->capacity);
  }
  delete d;
}

int OvImage8::format() const { return d->format; }
int OvImage8::pixelType() const { return d->pixelType; }
int OvImage8::width() const { return d->width; }
int OvImage8::height() const { return d->height; }
std::uint32_t OvImage8::byteSize() const { return d->byteSize; }
std::uint32_t OvImage8::capacity() const { return d->capacity; }
uchar* OvImage8::data() const { return d->data; }
int OvImage8::stride() const { return d->stride; }
bool OvImage8::owns() const { return d->owns; }

OvImage8Ptr makeSharedImage(uchar* data, int width, int height) {
  return std::make_shared<OvImage8>(data, width, height, kFormatBGRA);
}

double downsampleScale(OvDownsampleFactor level) {
  switch (static_cast<int>(level)) {
    case 0: return 1.0;
    case 1: return 0.5;
    case 2: return 0.33;
    default: return 0.25;
  }
}

int errorCodeFromException(const std::exception& e, int defaultCode) {
  // Exact type, not base class: std::length_error is a logic_error but is not listed.
  const std::type_index type(typeid(e));
  if (type == typeid(std::bad_alloc)) return kOvOutOfMemory;
  if (type == typeid(std::runtime_error)) return kOvRuntimeError;
  if (type == typeid(std::logic_error)) return kOvLogicError;
  if (type == typeid(std::invalid_argument)) return kOvInvalidArgument;
  if (type == typeid(std::out_of_range)) return kOvOutOfRange;
  return defaultCode;
}

}  // namespace orv::image

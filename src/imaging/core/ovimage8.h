#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>

namespace orv::image {

using uchar = unsigned char;

// Result of every public call of the image library.
using OvResult = int;
enum OvResultCode : int {
  kOvSuccess = 0,
  kOvRuntimeError = 2,
  kOvLogicError = 3,
  kOvInvalidArgument = 4,
  kOvOutOfRange = 7,
  kOvOutOfMemory = 8,
  kOvUnsupported = 10,
  kOvLayoutMismatch = 1000,
  kOvWorkerError = 1001,
  // A chain asked to stop between its steps (ChainData::stop).
  kOvStopped = 1002,
};

// Pixel format 1: four 8-bit channels in memory order B, G, R, A.
constexpr int kFormatBGRA = 1;
constexpr int kPixelType8 = 0;

// Preview level: lengths measured at full resolution shrink by downsampleScale.
enum OvDownsampleFactor : int {
  OvDownsampleFull = 0,
  OvDownsampleHalf = 1,
  OvDownsampleThird = 2,
  OvDownsampleQuarter = 3,
};

// 1.0, 0.5, 0.33 (the decimal, not one third) and 0.25 for every other value.
double downsampleScale(OvDownsampleFactor level);

// Maps a caught exception to a result code by its exact dynamic type; a type
// not in the table (std::length_error, say) yields defaultCode.
int errorCodeFromException(const std::exception& e, int defaultCode);

class OvAbstractImage {
public:
  virtual ~OvAbstractImage() = default;
  virtual int format() const = 0;
  virtual int pixelType() const = 0;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual std::uint32_t byteSize() const = 0;
  virtual std::uint32_t capacity() const = 0;
};

// The library's one image: packed top-down rows of 4 bytes a pixel.
class OvImage8 : public OvAbstractImage {
public:
  // Largest pixel memory one image may hold; sizes are computed in 64 bits
  // and anything larger is refused with std::bad_alloc.
  static constexpr std::int64_t kMaxByteSize = std::int64_t(1) << 31;

  // Allocates width x height pixels; zero-filled when clear is set. Throws
  // std::invalid_argument for a negative size, std::bad_alloc when too large.
  OvImage8(int width, int height, int format, bool clear);
  // Wraps caller memory, which must outlive the image; nothing is copied.
  OvImage8(uchar* data, int width, int height, int format);
  ~OvImage8() override;

  OvImage8(const OvImage8&) = delete;
  OvImage8& operator=(const OvImage8&) = delete;

  int format() const override;
  int pixelType() const override;
  int width() const override;
  int height() const override;
  std::uint32_t byteSize() const override;
  std::uint32_t capacity() const override;

  uchar* data() const;
  int stride() const;
  bool owns() const;

private:
  struct ImageDescriptor;
  ImageDescriptor* d;
};

using OvImage8Ptr = std::shared_ptr<OvImage8>;

// From this size on pixel memory is a mapping of its own (see
// allocatePixelMemory); below it the heap serves.
constexpr std::size_t kPixelMemoryMappedFrom = std::size_t(4) << 20;

// Pixel memory of `bytes` bytes. From 4 MB on it is a mapping of its own
// with transparent huge pages asked for; a mapping given back is kept for
// the next buffer of the same size (within a cap of bytes, and only while
// what is kept and lent stays within the most ever lent at once), else
// returned to the system. Fresh, such memory is zero already, so `clear` costs
// nothing and its pages are first touched by whichever workers write them;
// kept, it is cleared by the workers in parallel when `clear` is set.
// Smaller buffers come from the heap, which keeps freed ones for the next
// render; they are zero-filled when `clear` is set. Throws std::bad_alloc.
// Release with releasePixelMemory and the same size, on any thread.
uchar* allocatePixelMemory(std::size_t bytes, bool clear);
void releasePixelMemory(uchar* data, std::size_t bytes) noexcept;
// releasePixelMemory that gives a mapping back to the system at once, never
// keeping it: for a buffer that nothing of its size asks for again soon,
// which kept would only lie resident beside what is still lent.
void releasePixelMemoryUnkept(uchar* data, std::size_t bytes) noexcept;

// Zeroes the pixel memory at `data` (`bytes` long), as allocatePixelMemory
// clears a kept buffer: a mapping by the workers, a slice each, so that the
// kernel's zeroing of pages given back or never touched is shared out too
// (one thread clearing a 24-megapixel picture that way took over 100 ms);
// heap memory on the calling thread.
void clearPixelMemory(uchar* data, std::size_t bytes);

// Has the system back every page of the pixel memory at `data` (`bytes`
// long) writable now, keeping what it holds, so that the thread that next
// draws from or into it meets no page fault: a page never touched, or one
// given back while its mapping was kept, costs the first thread to touch it
// the kernel's zeroing. For a mapping only; heap memory is left as it is.
// Any thread; the memory must stay alive meanwhile.
void populatePixelMemory(const uchar* data, std::size_t bytes) noexcept;

// Gives the kept mappings back to the system: every one, or those nobody
// asked for during the last `idleMilliseconds`. When no mapping at all was
// asked for in that time, the most the pool's buffers held at once is
// counted again from what they hold now. Any thread, at any time.
void releaseKeptPixelMemory() noexcept;
void releaseIdlePixelMemory(int idleMilliseconds) noexcept;
// Gives the longest-kept mappings back until at least `bytes` went (or none
// is left); the bytes given back.
std::int64_t releaseKeptPixelMemoryBytes(std::int64_t bytes) noexcept;
// Bytes of the mappings kept for reuse.
std::int64_t keptPixelMemoryBytes() noexcept;

// A standard container's allocator over pixel memory, for the large
// buffers of a picture's work that are not pictures (an encoder's coded
// bits): they take and give back the kept mappings, and count with the
// pictures in what is kept.
template <class T>
struct PixelMemoryAllocator {
  using value_type = T;
  PixelMemoryAllocator() = default;
  template <class U>
  PixelMemoryAllocator(const PixelMemoryAllocator<U>&) noexcept {}
  T* allocate(std::size_t count) {
    if (count > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
    return reinterpret_cast<T*>(allocatePixelMemory(count * sizeof(T), false));
  }
  void deallocate(T* data, std::size_t count) noexcept {
    releasePixelMemory(reinterpret_cast<uchar*>(data), count * sizeof(T));
  }
  template <class U>
  bool operator==(const PixelMemoryAllocator<U>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const PixelMemoryAllocator<U>&) const noexcept {
    return false;
  }
};

// Scratch memory of a pass from allocatePixelMemory, released with its owner.
class PixelBuffer {
public:
  PixelBuffer() = default;
  PixelBuffer(std::size_t bytes, bool clear) : data_(allocatePixelMemory(bytes, clear)), size_(bytes) {}
  ~PixelBuffer() { releasePixelMemory(data_, size_); }
  PixelBuffer(PixelBuffer&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  PixelBuffer& operator=(PixelBuffer&& other) noexcept {
    if (this != &other) {
      releasePixelMemory(data_, size_);
      data_ = other.data_;
      size_ = other.size_;
      other.data_ = nullptr;
      other.size_ = 0;
    }
    return *this;
  }
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;

  uchar* data() const { return data_; }
  std::size_t size() const { return size_; }

private:
  uchar* data_ = nullptr;
  std::size_t size_ = 0;
};

// Wraps caller memory as a format-1 image.
OvImage8Ptr makeSharedImage(uchar* data, int width, int height);

// The pixel data of any library image: every image the library sees is an OvImage8.
inline uchar* pixelData(const OvAbstractImage& image) {
  return static_cast<const OvImage8&>(image).data();
}

}  // namespace orv::image

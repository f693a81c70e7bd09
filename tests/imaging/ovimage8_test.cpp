#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "imaging/core/imagelayout.h"
#include "imaging/core/ovimage8.h"
#include "imaging/core/thread.h"

namespace orv::image {
namespace {

TEST(OvImage8, ClearedImageIsTransparentBlackWithPackedRows) {
  OvImage8 image(7, 3, kFormatBGRA, true);
  EXPECT_EQ(image.stride(), 28);
  EXPECT_EQ(image.byteSize(), 84u);
  EXPECT_EQ(image.capacity(), 84u);
  EXPECT_EQ(image.pixelType(), kPixelType8);
  EXPECT_TRUE(image.owns());
  for (std::uint32_t i = 0; i < image.byteSize(); ++i) {
    ASSERT_EQ(image.data()[i], 0) << i;
  }
}

// Pixel memory asked for cleared is zero at every size, whether the heap or
// a fresh mapping serves it, also where a buffer just given back was dirty.
TEST(PixelMemory, ClearedMemoryIsZeroAtEverySize) {
  const std::size_t sizes[] = {64, std::size_t(1) << 20, (std::size_t(4) << 20) - 4, std::size_t(4) << 20,
                               std::size_t(6) << 20, std::size_t(33) << 20};
  for (const std::size_t bytes : sizes) {
    SCOPED_TRACE(bytes);
    uchar* dirty = allocatePixelMemory(bytes, false);
    std::fill(dirty, dirty + bytes, uchar(0xab));
    releasePixelMemory(dirty, bytes);
    uchar* cleared = allocatePixelMemory(bytes, true);
    EXPECT_EQ(std::count(cleared, cleared + bytes, uchar(0)), std::ptrdiff_t(bytes));
    cleared[bytes - 1] = 1;  // the whole size is writable
    // A buffer in use cleared again, to its last byte.
    std::fill(cleared, cleared + bytes, uchar(0xcd));
    clearPixelMemory(cleared, bytes);
    EXPECT_EQ(std::count(cleared, cleared + bytes, uchar(0)), std::ptrdiff_t(bytes));
    releasePixelMemory(cleared, bytes);
  }
}

// A mapping given back serves the next buffer of its size or a little
// smaller, cleared when asked, and goes back to the system whole, also
// after it served the smaller one.
TEST(PixelMemory, MappingGivenBackServesTheNextBufferAndIsReleasedWhole) {
  releaseKeptPixelMemory();
  const std::size_t large = std::size_t(8) << 20;
  const std::size_t smaller = std::size_t(7) << 20;
  uchar* first = allocatePixelMemory(large, false);
  std::fill(first, first + large, uchar(0xcd));
  releasePixelMemory(first, large);
  EXPECT_GE(keptPixelMemoryBytes(), std::int64_t(large));

  uchar* lent = allocatePixelMemory(smaller, true);
  EXPECT_EQ(lent, first);
  EXPECT_EQ(std::count(lent, lent + smaller, uchar(0)), std::ptrdiff_t(smaller));
  releasePixelMemory(lent, smaller);

  // Given back under the smaller size, the mapping is still kept whole.
  uchar* again = allocatePixelMemory(large, false);
  EXPECT_EQ(again, first);
  again[large - 1] = 1;

  // Far smaller buffers get a mapping of their own.
  const std::size_t small = std::size_t(5) << 20;
  uchar* own = allocatePixelMemory(small, false);
  EXPECT_NE(own, first);
  releasePixelMemory(again, large);
  releasePixelMemory(own, small);

  releaseIdlePixelMemory(60000);
  EXPECT_GE(keptPixelMemoryBytes(), std::int64_t(large));
  releaseKeptPixelMemory();
  EXPECT_EQ(keptPixelMemoryBytes(), 0);
}

// What is kept never makes the pool hold more than its buffers once held
// at the same time: a batch's render frees its pictures while the encoder
// still works, and what the render kept for the next photo stood on top of
// the encoder's highest moment.
TEST(PixelMemory, WhatIsKeptStaysWithinWhatWasLentAtOnce) {
  releaseKeptPixelMemory();
  const std::size_t mb = std::size_t(1) << 20;
  releasePixelMemory(allocatePixelMemory(8 * mb, false), 8 * mb);
  EXPECT_EQ(keptPixelMemoryBytes(), std::int64_t(8 * mb));

  // Too small for the kept mapping: a fresh one beside it would be more
  // than was ever lent, so the kept one goes.
  uchar* six = allocatePixelMemory(6 * mb, false);
  EXPECT_EQ(keptPixelMemoryBytes(), 0);
  releasePixelMemory(six, 6 * mb);
  EXPECT_EQ(keptPixelMemoryBytes(), std::int64_t(6 * mb));

  // Two lent at once may both be kept.
  uchar* first = allocatePixelMemory(8 * mb, false);
  uchar* second = allocatePixelMemory(8 * mb, false);
  EXPECT_EQ(keptPixelMemoryBytes(), 0);
  releasePixelMemory(first, 8 * mb);
  releasePixelMemory(second, 8 * mb);
  EXPECT_EQ(keptPixelMemoryBytes(), std::int64_t(16 * mb));

  // Idle, the pool counts again from what is lent now: the 16 MB of before
  // no longer leave room for 8 kept beside 6 lent.
  releaseIdlePixelMemory(0);
  EXPECT_EQ(keptPixelMemoryBytes(), 0);
  releasePixelMemory(allocatePixelMemory(8 * mb, false), 8 * mb);
  EXPECT_EQ(keptPixelMemoryBytes(), std::int64_t(8 * mb));
  six = allocatePixelMemory(6 * mb, false);
  EXPECT_EQ(keptPixelMemoryBytes(), 0);
  releasePixelMemory(six, 6 * mb);
  releaseKeptPixelMemory();
}

// Asked for some bytes back, the pool gives whole mappings until it has
// given that much, and keeps the rest for the next buffers.
TEST(PixelMemory, SomeOfWhatIsKeptGoesBackInWholeMappings) {
  releaseKeptPixelMemory();
  const std::size_t mb = std::size_t(1) << 20;
  uchar* first = allocatePixelMemory(8 * mb, false);
  uchar* second = allocatePixelMemory(8 * mb, false);
  releasePixelMemory(first, 8 * mb);
  releasePixelMemory(second, 8 * mb);
  ASSERT_EQ(keptPixelMemoryBytes(), std::int64_t(16 * mb));

  EXPECT_EQ(releaseKeptPixelMemoryBytes(1), std::int64_t(8 * mb));
  EXPECT_EQ(keptPixelMemoryBytes(), std::int64_t(8 * mb));
  EXPECT_EQ(releaseKeptPixelMemoryBytes(0), 0);
  EXPECT_EQ(releaseKeptPixelMemoryBytes(std::int64_t(100 * mb)), std::int64_t(8 * mb));
  EXPECT_EQ(keptPixelMemoryBytes(), 0);
}

// A buffer given back unkept goes straight back to the system, whether its
// mapping was fresh or a kept one lent for a smaller buffer, and counts no
// more as lent: the pool keeps the next buffer of the size it has lent
// before.
TEST(PixelMemory, BufferGivenBackUnkeptLeavesNothingKept) {
  releaseKeptPixelMemory();
  const std::size_t mb = std::size_t(1) << 20;
  uchar* fresh = allocatePixelMemory(8 * mb, false);
  fresh[0] = 1;
  releasePixelMemoryUnkept(fresh, 8 * mb);
  EXPECT_EQ(keptPixelMemoryBytes(), 0);

  releasePixelMemory(allocatePixelMemory(8 * mb, false), 8 * mb);
  ASSERT_EQ(keptPixelMemoryBytes(), std::int64_t(8 * mb));
  uchar* smaller = allocatePixelMemory(7 * mb, false);
  EXPECT_EQ(keptPixelMemoryBytes(), 0) << "the kept mapping serves the smaller buffer";
  releasePixelMemoryUnkept(smaller, 7 * mb);
  EXPECT_EQ(keptPixelMemoryBytes(), 0);

  releasePixelMemory(allocatePixelMemory(8 * mb, false), 8 * mb);
  EXPECT_EQ(keptPixelMemoryBytes(), std::int64_t(8 * mb)) << "nothing is counted as lent any more";
  releaseKeptPixelMemory();
}

// Populated, a mapping is resident from its first page to its last, and
// what was written into it before stays.
TEST(PixelMemory, PopulatedMemoryIsBackedWholeAndKeepsWhatItHeld) {
  releaseKeptPixelMemory();
  const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
  const std::size_t bytes = (std::size_t(9) << 20) + 3 * page + 17;
  uchar* data = allocatePixelMemory(bytes, false);
  const std::size_t pages = (bytes + page - 1) / page;
  std::vector<unsigned char> resident(pages);
  const auto residentPages = [&] {
    EXPECT_EQ(mincore(data, bytes, resident.data()), 0);
    return std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) != 0; });
  };
  data[0] = 7;
  data[bytes - 1] = 9;
  ASSERT_LT(residentPages(), std::ptrdiff_t(pages)) << "a fresh mapping is backed as it is touched";

  if (madvise(data, page, MADV_POPULATE_WRITE) != 0) {
    releasePixelMemory(data, bytes);
    GTEST_SKIP() << "this system cannot have memory backed ahead";
  }
  populatePixelMemory(data, bytes);
  EXPECT_EQ(residentPages(), std::ptrdiff_t(pages));
  EXPECT_EQ(data[0], 7);
  EXPECT_EQ(data[bytes - 1], 9);
  EXPECT_EQ(data[bytes / 2], 0) << "backed, an untouched page reads as zero";

  uchar* small = allocatePixelMemory(1024, true);
  populatePixelMemory(small, 1024);  // heap memory: left as it is
  populatePixelMemory(nullptr, bytes);
  EXPECT_EQ(small[1023], 0);
  releasePixelMemory(small, 1024);
  releasePixelMemory(data, bytes);
  releaseKeptPixelMemory();
}

// Buffers taken and given back on several threads at once (as renders and
// encoders drop their images) never share memory.
TEST(PixelMemory, ThreadsNeverShareABuffer) {
  releaseKeptPixelMemory();
  constexpr int kThreads = 4;
  constexpr int kRounds = 40;
  std::vector<int> faults(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &faults] {
      for (int round = 0; round < kRounds; ++round) {
        const std::size_t bytes = (std::size_t(4) << 20) + std::size_t((round + t) % 3) * (std::size_t(1) << 19);
        uchar* data = allocatePixelMemory(bytes, round % 2 == 0);
        const uchar mark = uchar(t + 1);
        std::fill(data, data + bytes, mark);
        std::this_thread::yield();
        if (std::count(data, data + bytes, mark) != std::ptrdiff_t(bytes)) ++faults[t];
        releasePixelMemory(data, bytes);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(faults, std::vector<int>(kThreads, 0));
  releaseKeptPixelMemory();
  EXPECT_EQ(keptPixelMemoryBytes(), 0);
}

// The address space the process holds now, which RLIMIT_AS bounds.
rlim_t addressSpaceInUse() {
  unsigned long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
}

// The child's half of the test below; its exit code says what failed.
int allocateOnceTheKeptMappingsAreReturned() {
  constexpr std::size_t kMb = std::size_t(1) << 20;
  releaseKeptPixelMemory();
  // Four mappings are kept, none large enough for the picture asked for
  // below. They were lent together with a larger buffer, given back unkept:
  // the most ever lent at once then leaves room for them beside the
  // picture, so nothing but the system's refusal sends them back.
  const std::size_t keptSize = 48 * kMb;
  const std::size_t peakSize = 128 * kMb;
  uchar* peak = allocatePixelMemory(peakSize, false);
  std::vector<uchar*> buffers;
  for (int i = 0; i < 4; ++i) buffers.push_back(allocatePixelMemory(keptSize, false));
  releasePixelMemoryUnkept(peak, peakSize);
  for (uchar* buffer : buffers) releasePixelMemory(buffer, keptSize);
  if (keptPixelMemoryBytes() != std::int64_t(4 * keptSize)) return 2;
  // Room for 64 MB more than the process holds, kept mappings included: a
  // picture of about 95 MB fits only once they are returned; 1 GB never does.
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = addressSpaceInUse() + 64 * kMb;
  if (setrlimit(RLIMIT_AS, &limit) != 0) return 3;
  try {
    OvImage8 picture(5000, 5000, kFormatBGRA, false);
    picture.data()[0] = picture.data()[picture.byteSize() - 1] = 1;
  } catch (const std::bad_alloc&) {
    return 4;
  }
  try {
    OvImage8 picture(16384, 16384, kFormatBGRA, false);
    return 5;
  } catch (const std::bad_alloc&) {
  }
  return 0;
}

// When the system refuses a picture's fresh mapping, the mappings kept for
// reuse may be what it lacks: they go back and the mapping is asked for
// again; only when that fails too is the caller told there is not enough
// memory. Run in a child under an address-space limit, which is counted
// from what the process holds, a sanitizer's reserved shadow included.
TEST(PixelMemory, FreshMappingIsRetriedOnceTheKeptMappingsAreReturned) {
  // A fork copies no threads: the child must not wait on the pool's.
  stopWorkerPool();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(allocateOnceTheKeptMappingsAreReturned());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  // 2: not all four kept; 3: no limit; 4: the fitting picture refused; 5: the 1 GB one given.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(OvImage8, WrappedMemoryOutlivesTheImage) {
  std::vector<uchar> memory(2 * 2 * 4, 77);
  {
    auto image = makeSharedImage(memory.data(), 2, 2);
    EXPECT_FALSE(image->owns());
    EXPECT_EQ(image->format(), kFormatBGRA);
    EXPECT_EQ(image->data(), memory.data());
    image->data()[0] = 5;
  }
  EXPECT_EQ(memory[0], 5);
  EXPECT_EQ(memory[15], 77);
}

TEST(OvImage8, EmptyImageIsValid) {
  OvImage8 image(0, 0, kFormatBGRA, true);
  EXPECT_EQ(image.byteSize(), 0u);
  OvImage8 row(0, 5, kFormatBGRA, false);
  EXPECT_EQ(row.byteSize(), 0u);
}

// Sizes used to be computed in 32 bits, so a large enough photo wrapped to a
// small allocation that the renderers then overran.
TEST(OvImage8, RefusesSizesThatDoNotFit) {
  EXPECT_THROW(OvImage8(-1, 10, kFormatBGRA, true), std::invalid_argument);
  EXPECT_THROW(OvImage8(10, -1, kFormatBGRA, true), std::invalid_argument);
  uchar byte = 0;
  EXPECT_THROW(OvImage8(&byte, -4, 1, kFormatBGRA), std::invalid_argument);
  // 4 x 65536 x 65536 wraps to 0 in 32 bits.
  EXPECT_THROW(OvImage8(65536, 65536, kFormatBGRA, false), std::bad_alloc);
  // Just over 2^31 bytes.
  EXPECT_THROW(OvImage8(23171, 23171, kFormatBGRA, false), std::bad_alloc);
  EXPECT_THROW(OvImage8(&byte, 1 << 30, 2, kFormatBGRA), std::bad_alloc);
}

TEST(DownsampleScale, UsesTheDecimalThird) {
  EXPECT_EQ(downsampleScale(OvDownsampleFull), 1.0);
  EXPECT_EQ(downsampleScale(OvDownsampleHalf), 0.5);
  EXPECT_EQ(downsampleScale(OvDownsampleThird), 0.33);
  for (int level : {3, 7, -1}) {
    EXPECT_EQ(downsampleScale(static_cast<OvDownsampleFactor>(level)), 0.25) << level;
  }
}

struct DerivedRuntimeError : std::runtime_error {
  DerivedRuntimeError() : std::runtime_error("x") {}
};

TEST(ErrorCodeFromException, MapsByExactType) {
  EXPECT_EQ(errorCodeFromException(std::bad_alloc(), 2), 8);
  EXPECT_EQ(errorCodeFromException(std::bad_alloc(), 1001), 8);
  EXPECT_EQ(errorCodeFromException(std::runtime_error("x"), 1001), 2);
  EXPECT_EQ(errorCodeFromException(std::logic_error("x"), 2), 3);
  EXPECT_EQ(errorCodeFromException(std::invalid_argument("x"), 2), 4);
  EXPECT_EQ(errorCodeFromException(std::out_of_range("x"), 2), 7);
  // Subclasses of listed types are not listed themselves.
  EXPECT_EQ(errorCodeFromException(std::length_error("x"), 2), 2);
  EXPECT_EQ(errorCodeFromException(std::length_error("x"), 1001), 1001);
  EXPECT_EQ(errorCodeFromException(DerivedRuntimeError(), 1001), 1001);
  EXPECT_EQ(errorCodeFromException(std::bad_array_new_length(), 2), 2);
  EXPECT_EQ(errorCodeFromException(std::exception(), 2), 2);
}

TEST(ImageLayout, ComparesAndCopies) {
  OvImage8 a(3, 2, kFormatBGRA, false);
  OvImage8 b(3, 2, kFormatBGRA, true);
  OvImage8 otherFormat(3, 2, 2, true);
  OvImage8 otherSize(2, 3, kFormatBGRA, true);
  EXPECT_TRUE(isSameImageLayout(a, b));
  EXPECT_FALSE(isSameImageLayout(a, otherFormat));
  EXPECT_FALSE(isSameImageLayout(a, otherSize));

  for (std::uint32_t i = 0; i < a.byteSize(); ++i) a.data()[i] = static_cast<uchar>(i + 1);
  EXPECT_EQ(copyImagePixels(a, otherSize), kOvLayoutMismatch);
  EXPECT_EQ(otherSize.data()[0], 0);
  EXPECT_EQ(copyImagePixels(a, b), kOvSuccess);
  EXPECT_EQ(std::vector<uchar>(a.data(), a.data() + 24), std::vector<uchar>(b.data(), b.data() + 24));
  OvImage8 empty(0, 0, kFormatBGRA, true), empty2(0, 0, kFormatBGRA, true);
  EXPECT_EQ(copyImagePixels(empty, empty2), kOvSuccess);
}

TEST(ImageLayout, RectCenterUsesStoredCornersUnrounded) {
  const QRect r(QPoint(1, 2), QPoint(4, 7));
  EXPECT_EQ(rectCenterF(r), QPointF(2.5, 4.5));
  EXPECT_EQ(r.center(), QPoint(2, 4));
  const QRect wide(QPoint(2147483600, 0), QPoint(2147483640, 0));
  EXPECT_EQ(rectCenterF(wide).x(), 2147483620.0);
}

}  // namespace
}  // namespace orv::image

// What the read-back asks of the allocator for a hostile file: a chunk that
// declares more bytes than the file holds must not get them. libpng's own
// limit only warns, so the allocations are watched through malloc itself.

#include <atomic>
#include <cstddef>

#include "plugintestsupport.h"

// The sanitizers bring their own allocator, which this must not bypass.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define MATTORAPLUG_SANITIZED_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(MATTORAPLUG_SANITIZED_ALLOCATOR)
#define MATTORAPLUG_WATCHES_MALLOC 0
#else
#define MATTORAPLUG_WATCHES_MALLOC 1
#endif

#if MATTORAPLUG_WATCHES_MALLOC
namespace {
std::atomic<bool> pngMemoryWatching{false};
std::atomic<size_t> pngMemoryLargest{0};
}  // namespace

extern "C" void* __libc_malloc(size_t size);

// Every malloc of the process, libpng's included, passes here on its way to
// the C library's.
extern "C" void* malloc(size_t size) {
  if (pngMemoryWatching.load(std::memory_order_relaxed)) {
    size_t seen = pngMemoryLargest.load(std::memory_order_relaxed);
    while (size > seen && !pngMemoryLargest.compare_exchange_weak(seen, size)) {
    }
  }
  return __libc_malloc(size);
}
#endif

namespace mattoraplug::test {
namespace {

TEST(HostileHandOverFile, AHugeDeclaredChunkGetsNoHugeAllocation) {
#if !MATTORAPLUG_WATCHES_MALLOC
  GTEST_SKIP() << "the sanitizer's allocator is not watched";
#else
  TemporaryFolder temporary;
  ScriptedUi ui;
  ScriptedLauncher launcher;
  const Picture layer = patternPicture(64, 64, 4);
  FakeHost host(layer);
  launcher.onStart = [&ui](const std::string& path) {
    ui.activateAfter([path] {
      const std::string bytes = pngWithHugeTextChunk(64, 64);
      std::FILE* file = std::fopen(path.c_str(), "wb");
      ASSERT_TRUE(file);
      std::fwrite(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
      stampAfterRecorded(path, 1);
      pngMemoryLargest = 0;
      pngMemoryWatching = true;
    });
  };
  host.filter();
  pngMemoryWatching = false;
  EXPECT_EQ(ui.boxes(), std::vector<std::string>{"Error 208: Cannot receive image from Mattora"});
  EXPECT_EQ(host.result().bytes, layer.bytes);
  // The picture itself takes 16 KB; the largest buffer libpng may need for
  // it is far below a megabyte.
  EXPECT_LT(pngMemoryLargest.load(), size_t(1) << 20);
#endif
}

}  // namespace
}  // namespace mattoraplug::test

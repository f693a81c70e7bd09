#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

#include <QRect>

#include "imaging/core/blendtable.h"
#include "imaging/core/ovimage8.h"
#include "imaging/core/thread.h"

namespace orv::image::test {

// Sets the worker count for the lifetime of the guard.
class WorkerCountGuard {
public:
  explicit WorkerCountGuard(int count) { setWorkerCountOverride(count); }
  ~WorkerCountGuard() { setWorkerCountOverride(0); }
  WorkerCountGuard(const WorkerCountGuard&) = delete;
  WorkerCountGuard& operator=(const WorkerCountGuard&) = delete;
};

// The worker counts every threaded renderer must agree across.
inline const std::vector<int>& workerCountsToCompare() {
  static const std::vector<int> counts{1, 2, 3, 8};
  return counts;
}

struct Bgra {
  uchar b, g, r, a;
};

// An image whose every pixel is `fill`.
inline OvImage8Ptr solidImage(int width, int height, Bgra fill) {
  auto image = std::make_shared<OvImage8>(width, height, kFormatBGRA, false);
  uchar* p = image->data();
  for (std::int64_t i = 0; i < std::int64_t(width) * height; ++i, p += 4) {
    p[0] = fill.b;
    p[1] = fill.g;
    p[2] = fill.r;
    p[3] = fill.a;
  }
  return image;
}

// A repeatable pseudo-random image (xorshift), alpha included unless opaque.
inline OvImage8Ptr noiseImage(int width, int height, std::uint32_t seed, bool opaque = true) {
  auto image = std::make_shared<OvImage8>(width, height, kFormatBGRA, false);
  std::uint32_t state = seed ? seed : 1u;
  uchar* p = image->data();
  for (std::uint32_t i = 0; i < image->byteSize(); ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    p[i] = static_cast<uchar>(state >> 24);
    if (opaque && i % 4 == 3) {
      p[i] = 255;
    }
  }
  return image;
}

inline bool operator==(const Bgra& a, const Bgra& b) {
  return a.b == b.b && a.g == b.g && a.r == b.r && a.a == b.a;
}

// Precomputed once: only such a table may be read by several workers.
inline const BlendTable* sharedTables() {
  static const BlendTable tables(true);
  return &tables;
}

// A deep copy, for renderers that work in place.
inline OvImage8Ptr copyOf(const OvImage8& image) {
  auto copy = std::make_shared<OvImage8>(image.width(), image.height(), image.format(), false);
  if (image.byteSize() > 0) {
    std::memcpy(copy->data(), image.data(), image.byteSize());
  }
  return copy;
}

inline QRect wholeImage(const OvImage8& image) { return QRect(0, 0, image.width(), image.height()); }

inline std::vector<uchar> bytesOf(const OvImage8& image) {
  return std::vector<uchar>(image.data(), image.data() + image.byteSize());
}

inline Bgra pixelAt(const OvImage8& image, int x, int y) {
  const uchar* p = image.data() + (std::int64_t(y) * image.width() + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Runs `render` once per worker count and returns the bytes of each run.
inline std::vector<std::vector<uchar>> bytesAtEveryWorkerCount(
    const std::function<std::vector<uchar>()>& render) {
  std::vector<std::vector<uchar>> results;
  for (int count : workerCountsToCompare()) {
    WorkerCountGuard guard(count);
    results.push_back(render());
  }
  return results;
}

}  // namespace orv::image::test

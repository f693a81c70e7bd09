// The compositor stacking three layers (an opaque background, a keyed
// foreground with a soft matte, an overlay with partial alpha), the same
// with the foreground's light wrap, and a cast shadow, beside a copy of the
// three layers (the bandwidth floor: compositing must at least read every
// layer once) and the nearest OpenCV counterpart, a per-pixel alpha blend.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "benchsupport.h"
#include "greenscreen.h"
#include "imaging/compositors/ovimagecompositor.h"
#include "imaging/compositors/shadowcastcompositor.h"
#include "imaging/core/thread.h"
#include "imaging/filters/blendmode.h"

namespace orv::bench {
namespace {

using image::uchar;

// Full HD and the 24-megapixel camera frame.
void compositeSizes(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080})->Args({6000, 4000});
  realTime(b);
}

struct Layers {
  int width = 0;
  int height = 0;
  std::vector<uchar> background;  // opaque
  std::vector<uchar>* foreground = nullptr;  // the keyed subject, soft matte (shared, read only)
  std::vector<uchar> overlay;     // partial alpha everywhere: every pixel takes the full blend
  std::vector<uchar> target;
};

// Made once per size: a lit backdrop, the green-screen subject with its true
// coverage, and a tinted graduated overlay.
Layers& layers(int width, int height) {
  static std::map<std::pair<int, int>, std::unique_ptr<Layers>> cache;
  std::unique_ptr<Layers>& entry = cache[{width, height}];
  if (entry) {
    return *entry;
  }
  entry = std::make_unique<Layers>();
  Layers& l = *entry;
  l.width = width;
  l.height = height;
  l.foreground = &greenScreen(width, height).matte;
  const std::size_t bytes = std::size_t(width) * height * 4;
  l.background.resize(bytes);
  l.overlay.resize(bytes);
  l.target.assign(bytes, 0);
  image::ThreadedForLoop_SE(height, image::workerCount(), [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::size_t i = (std::size_t(y) * width + x) * 4;
        const unsigned hash = (unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u);
        l.background[i + 0] = uchar(60 + (x * 120) / width + (hash & 7));
        l.background[i + 1] = uchar(90 + (y * 100) / height + ((hash >> 3) & 7));
        l.background[i + 2] = uchar(140 - (x * 80) / width + ((hash >> 6) & 7));
        l.background[i + 3] = 255;
        l.overlay[i + 0] = uchar(200 + (hash & 15));
        l.overlay[i + 1] = uchar(160 + ((hash >> 4) & 15));
        l.overlay[i + 2] = uchar(40 + (y * 60) / height);
        l.overlay[i + 3] = uchar(20 + (x * 200) / width);  // 20 .. 219: never 0 or 255
      }
    }
  });
  return l;
}

struct Stack {
  image::OvImage8Ptr target, background, foreground, overlay;
};

Stack wrap(Layers& l) {
  return {wrapPixels(l.target, l.width, l.height), wrapPixels(l.background, l.width, l.height),
          wrapPixels(*l.foreground, l.width, l.height), wrapPixels(l.overlay, l.width, l.height)};
}

// Background (which covers the whole target, so every run starts alike),
// then the foreground, plain or with light wrap, then the overlay. The
// compositor is built for every run, as the render pipeline builds it for
// every render: nothing carries over from one run to the next.
void measureStack(benchmark::State& state, bool lightSpill) {
  Layers& l = layers(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  Stack s = wrap(l);
  for (auto _ : state) {
    image::OvImageCompositor compositor(s.target, 1.0, &blendTables());
    if (!succeeded(state, "addLayer", compositor.addLayer(s.background, 1.0, 1)) ||
        !succeeded(state, "add foreground",
                   lightSpill ? compositor.addLightSpill(s.foreground.get(), 20, 1.0, image::BlendScreen, 0)
                              : compositor.addLayer(s.foreground, 1.0, 2)) ||
        !succeeded(state, "addLayer", compositor.addLayer(s.overlay, 0.8, 2)) ||
        !succeeded(state, "process", compositor.process())) {
      break;
    }
    benchmark::DoNotOptimize(l.target.data());
  }
  state.SetBytesProcessed(state.iterations() * 3 * static_cast<std::int64_t>(l.target.size()));
}

void BM_CompositeThreeLayers(benchmark::State& state) { measureStack(state, false); }
BENCHMARK(BM_CompositeThreeLayers)->Apply(compositeSizes);

void BM_CompositeThreeLayersLightSpill(benchmark::State& state) { measureStack(state, true); }
BENCHMARK(BM_CompositeThreeLayersLightSpill)->Apply(compositeSizes);

// The subject's shadow thrown back onto the floor behind it, blurred and
// multiplied onto the background; the target is restored between runs.
void BM_ShadowCast(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  Layers& l = layers(width, height);
  Stack s = wrap(l);
  const QPoint topLeft(width * 3 / 10, height / 2), topRight(width * 9 / 10, height / 2);
  const QPoint bottomRight(width * 8 / 10, height), bottomLeft(width / 10, height);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(l.target.data(), l.background.data(), l.target.size());
    state.ResumeTiming();
    image::OvImageCompositor compositor(s.target, 1.0, &blendTables());
    if (!succeeded(state, "addShadowCast",
                   compositor.addShadowCast(s.foreground.get(), QRect(QPoint(0, 0), QPoint(width, height)), topLeft,
                                            topRight, bottomRight, bottomLeft, 15, 0.6,
                                            image::ShadowColor{20, 20, 30}, image::BlendMultiply, true,
                                            image::OvDownsampleFull)) ||
        !succeeded(state, "process", compositor.process())) {
      break;
    }
    benchmark::DoNotOptimize(l.target.data());
  }
}
BENCHMARK(BM_ShadowCast)->Args({6000, 4000})->Apply(realTime);

// The floor: each of the three layers copied once into the target on all
// workers, as the compositor runs on all of them.
void BM_CompositeMemcpyThreeLayers(benchmark::State& state) {
  Layers& l = layers(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const uchar* sources[3] = {l.background.data(), l.foreground->data(), l.overlay.data()};
  for (auto _ : state) {
    for (const uchar* source : sources) {
      copyOnWorkers(l.target.data(), source, l.target.size());
    }
    benchmark::DoNotOptimize(l.target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 3 * static_cast<std::int64_t>(l.target.size()));
}
BENCHMARK(BM_CompositeMemcpyThreeLayers)->Apply(compositeSizes);

// OpenCV's per-pixel alpha blend: each layer's alpha as float weights
// (extractChannel + convertTo), then blendLinear of layer and result with
// weights alpha and 1 - alpha. Straight "over" onto the opaque background,
// which is what the compositor computes there.
void BM_OpenCvAlphaBlendThreeLayers(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  Layers& l = layers(width, height);
  const cv::Mat background(height, width, CV_8UC4, l.background.data());
  const cv::Mat foreground(height, width, CV_8UC4, l.foreground->data());
  const cv::Mat overlay(height, width, CV_8UC4, l.overlay.data());
  cv::Mat result(height, width, CV_8UC4, l.target.data());
  cv::Mat alpha(height, width, CV_8UC1);
  cv::Mat weight(height, width, CV_32FC1);
  cv::Mat rest(height, width, CV_32FC1);
  auto blend = [&] {
    background.copyTo(result);
    for (const auto& [layer, opacity] : {std::pair<const cv::Mat*, double>{&foreground, 1.0}, {&overlay, 0.8}}) {
      cv::extractChannel(*layer, alpha, 3);
      alpha.convertTo(weight, CV_32F, opacity / 255.0);
      cv::subtract(1.0, weight, rest);
      cv::blendLinear(*layer, result, weight, rest, result);
    }
  };
  // The weight planes are new memory: touched once before timing, or every
  // repetition would time the page faults of a first write.
  blend();
  for (auto _ : state) {
    blend();
    benchmark::DoNotOptimize(result.data);
  }
  state.SetBytesProcessed(state.iterations() * 3 * static_cast<std::int64_t>(l.target.size()));
}
BENCHMARK(BM_OpenCvAlphaBlendThreeLayers)->Apply(compositeSizes);

}  // namespace
}  // namespace orv::bench

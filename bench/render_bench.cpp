// The render pipeline on a 24-megapixel studio photo over a 24-megapixel
// background, with the stacks of the blank default project: the preview at
// the quarter level for a 1920 x 1080 view (what the canvas shows while a
// slider is dragged), the same after one key value changed (only the key
// stage is stale, the other layers come from their caches), and the
// full-size output picture on all workers and on one, with its minor page
// faults, and its peak memory in a process of its own (with one and with
// twenty blur filters in the foreground's list). The key-changed preview also
// runs with the adaptive key and with every core kept busy by spinning
// threads, as on a loaded machine.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <Magick++.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/files/imagefiles.h"
#include "app/items/autochromakeyitem.h"
#include "app/items/blurfilteritem.h"
#include "app/items/filterlist.h"
#include "app/items/keylist.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "benchsupport.h"
#include "processmemory.h"

namespace orv::bench {
namespace {

using namespace mtr::app;

constexpr int kRenderPhotoWidth = 6000;
constexpr int kRenderPhotoHeight = 4000;
constexpr int kRenderViewWidth = 1920;
constexpr int kRenderViewHeight = 1080;
// The project's preview level: a quarter of the screen's pixels.
constexpr int kPreviewLevel = 3;
constexpr int kFullLevel = 0;

// Painting text needs a GUI application. bench/main.cpp is shared by every
// benchmark, so the application is made on first use and never destroyed:
// tearing it down among the static destructors at exit is not safe.
void ensureGuiApplication() {
  if (QGuiApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
  static int argc = 1;
  static char name[] = "mattora_bench";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);
}

// A noisy diagonal gradient: a background whose JPEG is as large as a
// camera's, so that reading it costs what a real one does.
Magick::Image backgroundPicture(int width, int height) {
  std::vector<image::uchar> pixels(std::size_t(width) * height * 4);
  std::uint32_t noise = 2024;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const int jitter = int(noise >> 28) - 8;
      image::uchar* p = &pixels[(std::size_t(y) * width + x) * 4];
      p[0] = image::uchar(std::clamp(160 + jitter - 60 * y / height, 0, 255));
      p[1] = image::uchar(std::clamp(110 + jitter + 40 * x / width, 0, 255));
      p[2] = image::uchar(std::clamp(60 + jitter + 50 * (x + y) / (width + height), 0, 255));
      p[3] = 255;
    }
  }
  return Magick::Image(unsigned(width), unsigned(height), "BGRA", Magick::CharPixel, pixels.data());
}

void writeJpeg(const QString& path, Magick::Image image) {
  image.quality(95);
  if (writeImageFile(path, image) != kIoSuccess) {
    std::fprintf(stderr, "render bench: cannot write %s\n", qPrintable(path));
    std::abort();
  }
}

Magick::Image decode(const QString& path) {
  Magick::Image image;
  if (loadPhoto(path, image) != kIoSuccess) {
    std::fprintf(stderr, "render bench: cannot read %s\n", qPrintable(path));
    std::abort();
  }
  return image;
}

// The blank default project with the studio photo as its foreground and the
// gradient as its background, both written as camera JPEGs once per process,
// and a processor over it for a 1920 x 1080 view that shows the whole photo.
struct RenderFixture {
  QTemporaryDir dir;
  std::shared_ptr<Project> project;
  std::shared_ptr<ForegroundImageLayer> fg;
  std::shared_ptr<ImageLayer> bg;
  std::unique_ptr<RenderProcessor> processor;

  RenderFixture(int width, int height) {
    ensureGuiApplication();
    initializeMagick();
    if (!dir.isValid()) std::abort();
    GreenScreen& studio = greenScreen(width, height);
    const QString fgPath = dir.filePath(QStringLiteral("studio.jpg"));
    const QString bgPath = dir.filePath(QStringLiteral("beach.jpg"));
    writeJpeg(fgPath, Magick::Image(unsigned(width), unsigned(height), "BGRA", Magick::CharPixel,
                                    studio.photo.data()));
    writeJpeg(bgPath, backgroundPicture(width, height));

    int result = -1;
    project = std::make_shared<Project>(&result);
    if (result != 0) std::abort();
    // As the canvas editor sets it when the photo is added: the canvas takes
    // the photo's size and the view shows all of it, centred.
    Canvas& canvas = project->canvas();
    canvas.setSize(width, height);
    canvas.setScale(std::min(float(kRenderViewWidth) / width, float(kRenderViewHeight) / height));
    canvas.setViewOrigin(kRenderViewWidth / 2, kRenderViewHeight / 2);

    const auto manager = project->layerManager();
    fg = std::make_shared<ForegroundImageLayer>(QStringLiteral("studio"), fgPath);
    fg->setSize(QSize(width, height));
    if (manager->addForegroundLayer(fg) != 0) std::abort();
    manager->setCurrentForegroundId(fg->id());
    bg = std::make_shared<ImageLayer>(kBackgroundLayer, QStringLiteral("beach"), bgPath);
    bg->setSize(QSize(width, height));
    if (manager->addImageLayer(bg) != 0) std::abort();
    manager->imageLayerList()->setGlobalBackgroundId(bg->id());
    manager->imageLayerList()->setGlobalBackgroundEnabled(true);

    processor = std::make_unique<RenderProcessor>(project, 1, QRect(0, 0, kRenderViewWidth, kRenderViewHeight), QString());
    for (const std::shared_ptr<ImageLayer>& layer : {std::shared_ptr<ImageLayer>(fg), bg}) {
      if (processor->loadLayerImage(layer, decode(layer->path())) != 0) std::abort();
    }
  }

  // Every layer stale at the level, as after the photo or the level changed.
  void invalidateAll(int level) {
    processor->setLayerCacheFlag(fg->id(), kForegroundLayer, kRenderStageKey, level, false);
    processor->setLayerCacheFlag(bg->id(), kBackgroundLayer, kRenderStageTransform, level, false);
    processor->invalidateComposite(level);
  }

  // The foreground's automatic chroma keyer, which the default stack has.
  std::shared_ptr<AutoChromaKeyItem> chromaKey() const {
    const auto settings = project->layerManager()->currentForegroundSettings();
    if (!settings) return nullptr;
    for (const auto& item : settings->keyList()) {
      if (auto key = std::dynamic_pointer_cast<AutoChromaKeyItem>(item)) return key;
    }
    return nullptr;
  }
};

// The 24-megapixel fixture unless another size is asked for; each size is
// made once and kept.
RenderFixture& renderFixture(int width = kRenderPhotoWidth, int height = kRenderPhotoHeight) {
  static std::map<std::pair<int, int>, std::unique_ptr<RenderFixture>> fixtures;
  std::unique_ptr<RenderFixture>& fixture = fixtures[{width, height}];
  if (!fixture) fixture = std::make_unique<RenderFixture>(width, height);
  return *fixture;
}

bool succeeded(benchmark::State& state, const char* call, int result) {
  if (result != 0) state.SkipWithError((std::string(call) + " returned " + std::to_string(result)).c_str());
  return result == 0;
}

// The preview with every layer rendered again at the quarter level.
void BM_RenderCanvasInterim(benchmark::State& state) {
  RenderFixture& f = renderFixture();
  QImage out;
  for (auto _ : state) {
    state.PauseTiming();
    f.invalidateAll(kPreviewLevel);
    state.ResumeTiming();
    if (!succeeded(state, "renderCanvas", f.processor->renderCanvas(nullptr, kPreviewLevel, out))) break;
    benchmark::DoNotOptimize(out.constBits());
  }
  state.counters["width"] = out.width();
  state.counters["height"] = out.height();
}
BENCHMARK(BM_RenderCanvasInterim)->Apply(realTime);

// Keeps every core busy with a spinning thread for its lifetime: the
// preview must keep up on a machine that does other work too.
class BackgroundLoad {
public:
  explicit BackgroundLoad(bool active) {
    if (!active) return;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i) {
      spinners.emplace_back([this] {
        unsigned long spins = 0;
        while (!stop.load(std::memory_order_relaxed)) ++spins;
        benchmark::DoNotOptimize(spins);
      });
    }
  }
  ~BackgroundLoad() {
    stop = true;
    for (std::thread& t : spinners) t.join();
  }

private:
  std::atomic<bool> stop{false};
  std::vector<std::thread> spinners;
};

// One key value moved: as the canvas does on the slider's interim value,
// only the foreground's key stage is marked stale; the background and the
// composite's other inputs come from the caches. Arguments: the adaptive
// key on (1) or off, the background load on (1) or off.
void BM_RenderCanvasKeyChanged(benchmark::State& state) {
  RenderFixture& f = renderFixture();
  const auto key = f.chromaKey();
  if (!key) {
    state.SkipWithError("the default stack has no automatic chroma keyer");
    return;
  }
  const double gain = key->gain();
  const bool adaptive = key->isAdaptiveColor();
  key->setAdaptiveColor(state.range(0) != 0);
  QImage out;
  if (succeeded(state, "renderCanvas", f.processor->renderCanvas(nullptr, kPreviewLevel, out))) {
    BackgroundLoad load(state.range(1) != 0);
    int step = 0;
    for (auto _ : state) {
      state.PauseTiming();
      key->setGain(gain + ((++step & 1) ? 0.01 : 0.0));
      f.processor->setLayerCacheFlag(f.fg->id(), kForegroundLayer, kRenderStageKey, kPreviewLevel, false);
      state.ResumeTiming();
      if (!succeeded(state, "renderCanvas", f.processor->renderCanvas(nullptr, kPreviewLevel, out))) break;
      benchmark::DoNotOptimize(out.constBits());
    }
  }
  key->setGain(gain);
  key->setAdaptiveColor(adaptive);
  f.processor->setLayerCacheFlag(f.fg->id(), kForegroundLayer, kRenderStageKey, kPreviewLevel, false);
}
BENCHMARK(BM_RenderCanvasKeyChanged)->ArgNames({"adaptive", "loaded"})->Args({0, 0})->Args({1, 0})->Args({0, 1})->Apply(realTime);

// Nothing stale: the composite alone, the floor of any preview render.
void BM_RenderCanvasCompositeOnly(benchmark::State& state) {
  RenderFixture& f = renderFixture();
  QImage out;
  if (!succeeded(state, "renderCanvas", f.processor->renderCanvas(nullptr, kPreviewLevel, out))) return;
  for (auto _ : state) {
    if (!succeeded(state, "renderCanvas", f.processor->renderCanvas(nullptr, kPreviewLevel, out))) break;
    benchmark::DoNotOptimize(out.constBits());
  }
}
BENCHMARK(BM_RenderCanvasCompositeOnly)->Apply(realTime);

long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// The full-size picture on all workers (argument 0) or one (1), of a photo
// and background of the given size (1.5, 6, 24 and 48 megapixels: no size
// should cost more per pixel than the camera's 24).
// minor_faults is the page faults per run: each is a first touch of fresh
// memory, the cost that differs most from machine to machine.
void BM_RenderOutput(benchmark::State& state) {
  RenderFixture& f = renderFixture(int(state.range(1)), int(state.range(2)));
  WorkerLimit workers(state.range(0) != 0);
  QImage out;
  const long faults = minorFaults();
  for (auto _ : state) {
    out = QImage();
    if (!succeeded(state, "renderOutput", f.processor->renderOutput(nullptr, f.fg->id(), f.bg->id(), out))) break;
    benchmark::DoNotOptimize(out.constBits());
  }
  state.counters["minor_faults"] = double(minorFaults() - faults) / double(std::max<int64_t>(1, state.iterations()));
  state.counters["width"] = out.width();
  state.counters["height"] = out.height();
}
BENCHMARK(BM_RenderOutput)
    ->ArgNames({"oneWorker", "width", "height"})
    ->Args({0, kRenderPhotoWidth, kRenderPhotoHeight})
    ->Args({1, kRenderPhotoWidth, kRenderPhotoHeight})
    ->Args({0, 1500, 1000})
    ->Args({0, 3000, 2000})
    ->Args({0, 8000, 6000})
    ->Apply(realTime)
    ->Iterations(3);

// The output's peak resident memory, measured in a process of its own (this
// program run again with --output-peak-child) so that no earlier benchmark's
// memory counts: the renderFixture's sources and caches, then one output render
// with `blurs` blur filters in the foreground's list. peak_MB is the
// process's high-water mark from the render's start (reset to the resident
// size then), resident_before_MB what it held at that point.
void BM_RenderOutputPeak(benchmark::State& state) { measurePeakInChild(state, "--output-peak-child"); }
BENCHMARK(BM_RenderOutputPeak)->ArgName("blurs")->Arg(1)->Arg(20)->Apply(realTime)->Iterations(1);

}  // namespace

int outputPeakChild(int blurs) {
  RenderFixture& f = renderFixture();
  releaseGreenScreen(kRenderPhotoWidth, kRenderPhotoHeight);
  const auto settings = f.project->layerManager()->currentForegroundSettings();
  if (!settings) return 1;
  for (int i = 0; i < blurs; ++i) {
    auto blur = std::make_shared<BlurFilterItem>();
    blur->setBlur(10.0);
    blur->setEnabled(true);
    settings->filterList().append(blur);
  }
  const bool reset = resetPeakResident();
  const long resident = statusKilobytes("VmRSS");
  QImage out;
  if (f.processor->renderOutput(nullptr, f.fg->id(), f.bg->id(), out) != 0 || out.isNull()) return 1;
  if (!reset) return 1;
  printPeakSince(resident);
  return 0;
}

}  // namespace orv::bench

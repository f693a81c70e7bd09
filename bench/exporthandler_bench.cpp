// Export of one picture at camera size: the studio photo (6000 x 4000, with
// EXIF) keyed over a 6000 x 4000 background, rendered at full resolution and
// written as the export job writes it: JPEG at quality 100 (flattened on
// white), with and without the metadata copy, PNG at levels 0 and 9, TIFF
// with LZW. Also the copy of the render processor that the job takes on the
// GUI thread (detachedCopy), and the job's peak resident memory in a process
// of its own, read beside the renderOutput figures of render_bench.cpp.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <Magick++.h>
#include <exiv2/exiv2.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/color/colorprofilemanager.h"
#include "app/files/imagefiles.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "benchsupport.h"
#include "processmemory.h"
#include "ui/output/exporthandler.h"
#include "widgetapplication.h"

namespace orv::bench {
namespace {

using namespace mtr::app;
using mtr::ui::common::ExportHandler;
using mtr::ui::common::ExportOptions;
using mtr::ui::common::ExportResult;
using mtr::ui::common::exportFileExtension;

constexpr int kExportPhotoWidth = 6000;
constexpr int kExportPhotoHeight = 4000;
constexpr int kFormatTiff = 2, kFormatPng = 3, kFormatJpeg = 4;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "export bench: %s\n", what);
  std::abort();
}

void writeExportPhoto(const QString& path, Magick::Image image) {
  image.quality(95);
  if (writeImageFile(path, image) != kIoSuccess) fail("cannot write a photo");
}

// What a camera leaves in its files, for the metadata copy to carry over.
void addCameraExif(const QString& path) {
  try {
    auto file = Exiv2::ImageFactory::open(path.toStdString());
    file->readMetadata();
    Exiv2::ExifData& exif = file->exifData();
    exif["Exif.Image.Make"] = std::string("Mattora Bench");
    exif["Exif.Image.Model"] = std::string("Studio 24");
    exif["Exif.Photo.DateTimeOriginal"] = std::string("2026:12:12 10:00:00");
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
    exif["Exif.Photo.FNumber"] = Exiv2::URational(8, 1);
    file->writeMetadata();
  } catch (const Exiv2::AnyError&) {
    fail("cannot write the photo's EXIF");
  }
}

// The studio photo over a plain gradient, both as camera JPEGs, loaded into
// the processor as the canvas loads them.
struct ExportFixture {
  QTemporaryDir dir;
  std::shared_ptr<Project> project;
  std::shared_ptr<ForegroundImageLayer> fg;
  std::shared_ptr<ImageLayer> bg;
  std::shared_ptr<RenderProcessor> processor;
  std::shared_ptr<ColorProfileManager> colors = std::make_shared<ColorProfileManager>(QStringList());

  ExportFixture() {
    ensureWidgetApplication();
    initializeMagick();
    if (!dir.isValid()) fail("no temporary folder");
    GreenScreen& studio = greenScreen(kExportPhotoWidth, kExportPhotoHeight);
    const QString fgPath = dir.filePath(QStringLiteral("studio.jpg"));
    const QString bgPath = dir.filePath(QStringLiteral("sky.jpg"));
    writeExportPhoto(fgPath, Magick::Image(unsigned(kExportPhotoWidth), unsigned(kExportPhotoHeight), "BGRA", Magick::CharPixel,
                                     studio.photo.data()));
    addCameraExif(fgPath);
    Magick::Image sky(Magick::Geometry(unsigned(kExportPhotoWidth), unsigned(kExportPhotoHeight)), Magick::Color("white"));
    sky.read("gradient:#4a78b8-#d8e6f2");
    writeExportPhoto(bgPath, sky);

    int result = -1;
    project = std::make_shared<Project>(&result);
    if (result != 0) fail("cannot make the project");
    project->canvas().setSize(kExportPhotoWidth, kExportPhotoHeight);
    const auto manager = project->layerManager();
    fg = std::make_shared<ForegroundImageLayer>(QStringLiteral("studio"), fgPath);
    fg->setSize(QSize(kExportPhotoWidth, kExportPhotoHeight));
    if (manager->addForegroundLayer(fg) != 0) fail("cannot add the photo");
    manager->setCurrentForegroundId(fg->id());
    bg = std::make_shared<ImageLayer>(kBackgroundLayer, QStringLiteral("sky"), bgPath);
    bg->setSize(QSize(kExportPhotoWidth, kExportPhotoHeight));
    if (manager->addImageLayer(bg) != 0) fail("cannot add the background");
    manager->imageLayerList()->setGlobalBackgroundId(bg->id());
    manager->imageLayerList()->setGlobalBackgroundEnabled(true);

    processor = std::make_shared<RenderProcessor>(project, 1, QRect(0, 0, 1920, 1080), QString());
    for (const std::shared_ptr<ImageLayer>& layer : {std::shared_ptr<ImageLayer>(fg), bg}) {
      Magick::Image decoded;
      if (loadPhoto(layer->path(), decoded) != kIoSuccess) fail("cannot read a photo back");
      if (processor->loadLayerImage(layer, decoded) != 0) fail("cannot load a photo");
    }
  }

  // The export job's settings: format, PNG level or TIFF compression, and
  // whether the foreground's metadata is copied.
  static ExportOptions options(int format, int level, bool exif) {
    ExportOptions o;
    o.format = format;
    o.quality = 100;
    o.pngCompressionLevel = format == kFormatPng ? level : 0;
    o.tiffCompressionType = format == kFormatTiff ? level : 0;
    o.preserveExifData = exif;
    return o;
  }

  QString target(int format) const {
    return dir.filePath(QStringLiteral("export.") + exportFileExtension(format));
  }
};

ExportFixture& exportFixture() {
  static ExportFixture instance;
  return instance;
}

// Arguments: format (2 TIFF, 3 PNG, 4 JPEG), PNG level or TIFF compression
// (1 LZW), metadata copy on (1) or off.
void BM_ExportImage(benchmark::State& state) {
  ExportFixture& f = exportFixture();
  const int format = int(state.range(0));
  const ExportOptions options = ExportFixture::options(format, int(state.range(1)), state.range(2) != 0);
  const QString path = f.target(format);
  // The job renders on a copy; the live processor's caches stay as they are.
  int copyResult = 0;
  std::shared_ptr<RenderProcessor> copy(f.processor->detachedCopy(&copyResult));
  if (!copy) {
    state.SkipWithError("detachedCopy failed");
    return;
  }
  ExportHandler handler(copy->project(), copy, f.colors);
  ExportResult result;
  for (auto _ : state) {
    result = handler.exportImage(f.fg->id(), f.bg->id(), options, path);
    if (result.kind != ExportResult::Written) {
      state.SkipWithError(("exportImage gave " + std::to_string(int(result.kind))).c_str());
      break;
    }
  }
  state.counters["file_MB"] = double(QFile(path).size()) / (1024.0 * 1024.0);
  QFile::remove(path);
}
BENCHMARK(BM_ExportImage)
    ->ArgNames({"format", "level", "exif"})
    ->Args({kFormatJpeg, 0, 0})
    ->Args({kFormatJpeg, 0, 1})
    ->Args({kFormatPng, 0, 0})
    ->Args({kFormatPng, 9, 0})
    ->Args({kFormatTiff, 1, 0})
    ->Apply(realTime)
    ->Iterations(2);

// The copy of the processor with its decoded sources, made on the GUI
// thread before every export job: the time the window waits.
void BM_DetachedCopy(benchmark::State& state) {
  ExportFixture& f = exportFixture();
  for (auto _ : state) {
    int result = 0;
    std::unique_ptr<RenderProcessor> copy = f.processor->detachedCopy(&result);
    if (!copy) {
      state.SkipWithError("detachedCopy failed");
      break;
    }
    benchmark::DoNotOptimize(copy.get());
  }
}
BENCHMARK(BM_DetachedCopy)->Apply(realTime);

// The export job's peak resident memory, in a process of its own (this
// program run again with --export-peak-child FORMAT): the exportFixture's sources,
// then the job as the command runs it: the copy, the live caches cleared,
// the render and the write. peak_MB is the high-water mark from the copy on,
// resident_before_MB what the process held then.
void BM_ExportPeak(benchmark::State& state) { measurePeakInChild(state, "--export-peak-child"); }
BENCHMARK(BM_ExportPeak)->ArgName("format")->Arg(kFormatJpeg)->Arg(kFormatPng)->Apply(realTime)->Iterations(1);

}  // namespace

int exportPeakChild(int format) {
  ExportFixture& f = exportFixture();
  releaseGreenScreen(kExportPhotoWidth, kExportPhotoHeight);
  const bool reset = resetPeakResident();
  const long resident = statusKilobytes("VmRSS");
  int copyResult = 0;
  std::shared_ptr<RenderProcessor> copy(f.processor->detachedCopy(&copyResult));
  if (!copy) return 1;
  ExportHandler live(f.project, f.processor, f.colors);
  live.clearRenderCaches();
  ExportHandler handler(copy->project(), copy, f.colors);
  const ExportResult result =
      handler.exportImage(f.fg->id(), f.bg->id(), ExportFixture::options(format, 9, true), f.target(format));
  if (!result.written() || !reset) return 1;
  printPeakSince(resident);
  return 0;
}

}  // namespace orv::bench

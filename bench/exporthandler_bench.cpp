// Export of one picture at camera size: the studio photo (6000 x 4000, with
// EXIF and a camera's grain) keyed over a grainy 6000 x 4000 background, rendered at full resolution and
// written as the export job writes it: JPEG at quality 100 (flattened on
// white), with and without the metadata copy, PNG at levels 0 and 9, TIFF
// with LZW. Also the copy of the render processor that the job takes on the
// GUI thread (detachedCopy), and the job's peak resident memory in a process
// of its own, read beside the renderOutput figures of render_bench.cpp.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QTest>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <Magick++.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/color/colorprofilemanager.h"
#include "app/files/exportencoder.h"
#include "app/files/heapretention.h"
#include "app/files/imagefiles.h"
#include "app/project/documentresources.h"
#include "app/project/exportsettings.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/outputfinishing.h"
#include "app/render/renderprocessor.h"
#include "imaging/core/blendtable.h"
#include "benchsupport.h"
#include "cameraphoto.h"
#include "hotfoldersupport.h"
#include "processmemory.h"
#include "ui/base/resourcebundles.h"
#include "ui/canvas/canvasscene.h"
#include "ui/canvas/canvasview.h"
#include "ui/base/prompter.h"
#include "ui/base/shortcutscontroller.h"
#include "ui/base/theme.h"
#include "ui/media/imagelayertreewidgets.h"
#include "ui/media/mediaactionsmenu.h"
#include "ui/media/mediatreewidget.h"
#include "ui/media/multipleimport.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/output/exporthandler.h"
#include "ui/output/exportthread.h"
#include "ui/output/multipleexport.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/shell/hostedpages.h"
#include "ui/shell/mainappwindow.h"
#include "ui/shell/mtrapplication.h"
#include "ui/shell/programrun.h"
#include "ui/shell/ribbonbar.h"
#include "ui/shell/screens.h"
#include "ui/shell/startup.h"
#include "ui/shell/toolsetwidget.h"
#include "ui/shell/viewer.h"
#include "ui/shell/webviewwidget.h"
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

// The studio photo over a gradient, both grainy camera JPEGs, loaded into
// the processor as the canvas loads them.
struct ExportFixture {
  QTemporaryDir dir;
  std::shared_ptr<Project> project;
  std::shared_ptr<ForegroundImageLayer> fg;
  std::shared_ptr<ImageLayer> bg;
  std::shared_ptr<RenderProcessor> processor;
  std::shared_ptr<ColorProfileManager> colors = std::make_shared<ColorProfileManager>(QStringList());

  ExportFixture(int width, int height) {
    ensureWidgetApplication();
    initializeMagick();
    if (!dir.isValid()) fail("no temporary folder");
    const QString fgPath = dir.filePath(QStringLiteral("studio.jpg"));
    const QString bgPath = dir.filePath(QStringLiteral("sky.jpg"));
    if (!writeStudioPhoto(fgPath, width, height)) fail("cannot write the photo");
    if (!writeSkyPhoto(bgPath, width, height)) fail("cannot write the background");

    int result = -1;
    project = std::make_shared<Project>(&result);
    if (result != 0) fail("cannot make the project");
    project->canvas().setSize(width, height);
    const auto manager = project->layerManager();
    fg = std::make_shared<ForegroundImageLayer>(QStringLiteral("studio"), fgPath);
    fg->setSize(QSize(width, height));
    if (manager->addForegroundLayer(fg) != 0) fail("cannot add the photo");
    manager->setCurrentForegroundId(fg->id());
    bg = std::make_shared<ImageLayer>(kBackgroundLayer, QStringLiteral("sky"), bgPath);
    bg->setSize(QSize(width, height));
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

// The 24-megapixel fixture unless another size is asked for; each size is
// made once and kept.
ExportFixture& exportFixture(int width = kExportPhotoWidth, int height = kExportPhotoHeight) {
  static std::map<std::pair<int, int>, std::unique_ptr<ExportFixture>> fixtures;
  std::unique_ptr<ExportFixture>& fixture = fixtures[{width, height}];
  if (!fixture) fixture = std::make_unique<ExportFixture>(width, height);
  return *fixture;
}

// Arguments: format (2 TIFF, 3 PNG, 4 JPEG), PNG level or TIFF compression
// (1 LZW), metadata copy on (1) or off, and the photo's width and height
// (the JPEG also at 1.5, 6 and 48 megapixels: no size should cost more per
// pixel than the camera's 24).
void BM_ExportImage(benchmark::State& state) {
  ExportFixture& f = exportFixture(int(state.range(3)), int(state.range(4)));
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
    ->ArgNames({"format", "level", "exif", "width", "height"})
    ->Args({kFormatJpeg, 0, 0, kExportPhotoWidth, kExportPhotoHeight})
    ->Args({kFormatJpeg, 0, 1, kExportPhotoWidth, kExportPhotoHeight})
    ->Args({kFormatPng, 0, 0, kExportPhotoWidth, kExportPhotoHeight})
    ->Args({kFormatPng, 9, 0, kExportPhotoWidth, kExportPhotoHeight})
    ->Args({kFormatTiff, 1, 0, kExportPhotoWidth, kExportPhotoHeight})
    ->Args({kFormatJpeg, 0, 0, 1500, 1000})
    ->Args({kFormatJpeg, 0, 0, 3000, 2000})
    ->Args({kFormatJpeg, 0, 0, 8000, 6000})
    ->Apply(realTime)
    ->Iterations(2);

// The write alone, of the picture the render gave (the handler's
// exportRenderedImage: flatten for a JPEG, encode, file), beside OpenCV's
// imwrite of the same pixels at the same level (BM_CvImwrite): format 2 TIFF
// (level 0 none, 1 LZW), 3 PNG (zlib level).
QImage& renderedPicture() {
  static QImage picture = [] {
    ExportFixture& f = exportFixture();
    QImage out;
    if (f.processor->renderOutput(nullptr, f.fg->id(), f.bg->id(), out) != 0) fail("cannot render");
    return out.convertToFormat(QImage::Format_ARGB32);
  }();
  return picture;
}

// The formats and levels the writer and OpenCV's writer both run: the
// goals set each pair against the other.
void writeCases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"format", "level"})
    ->Args({kFormatJpeg, 0})
    ->Args({kFormatPng, 0})
    ->Args({kFormatPng, 6})
    ->Args({kFormatPng, 9})
    ->Args({kFormatTiff, 0})
    ->Args({kFormatTiff, 1})
    ->Apply(realTime)
    ->Iterations(2);
}

void BM_WriteRendered(benchmark::State& state) {
  ExportFixture& f = exportFixture();
  const int format = int(state.range(0));
  const ExportOptions options = ExportFixture::options(format, int(state.range(1)), false);
  const QString path = f.target(format);
  ExportHandler handler(f.project, f.processor, f.colors);
  const QImage& source = renderedPicture();
  for (auto _ : state) {
    state.PauseTiming();
    // A JPEG is flattened in place: each round writes a fresh copy.
    QImage picture = format == kFormatJpeg ? source.copy() : source;
    state.ResumeTiming();
    if (!handler.exportRenderedImage(f.fg->id(), picture, options, path).written()) {
      state.SkipWithError("exportRenderedImage failed");
      break;
    }
  }
  state.counters["file_MB"] = double(QFile(path).size()) / (1024.0 * 1024.0);
  QFile::remove(path);
}
BENCHMARK(BM_WriteRendered)->Apply(writeCases);

// The encoders alone, into memory, on the rendered picture (a JPEG's
// flattened first, outside the timing): magick 1 is GraphicsMagick's
// encoder through its 16-bit copy, 0 the direct one.
void BM_EncodeExport(benchmark::State& state) {
  const int format = int(state.range(0));
  const bool magick = state.range(2) != 0;
  QImage picture = renderedPicture().copy();
  if (format == kFormatJpeg) {
    const orv::image::BlendTable tables(true);
    flattenOnWhite(&tables, picture);
  }
  ExportEncoding encoding;
  encoding.format = format;
  encoding.quality = 100;
  encoding.pngLevel = int(state.range(1));
  encoding.tiffLzw = format == kFormatTiff && state.range(1) == 1;
  encoding.embedResolution = true;
  encoding.dpiX = encoding.dpiY = 300;
  QByteArray out;
  QSize size;
  for (auto _ : state) {
    const int result = magick ? encodeExportWithMagick(picture, encoding, out, size)
                              : encodeExportDirect(picture, encoding, out, size);
    if (result != kExportEncoded) {
      state.SkipWithError("encoding failed");
      break;
    }
  }
  state.counters["file_MB"] = double(out.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_EncodeExport)
    ->ArgNames({"format", "level", "magick"})
    ->Args({kFormatJpeg, 0, 0})
    ->Args({kFormatJpeg, 0, 1})
    ->Args({kFormatPng, 0, 0})
    ->Args({kFormatPng, 6, 0})
    ->Args({kFormatTiff, 0, 0})
    ->Args({kFormatTiff, 1, 0})
    ->Apply(realTime)
    ->Iterations(2);

// The flatten of a JPEG's picture onto white, in place.
void BM_FlattenOnWhite(benchmark::State& state) {
  const orv::image::BlendTable tables(true);
  for (auto _ : state) {
    state.PauseTiming();
    QImage picture = renderedPicture().copy();
    state.ResumeTiming();
    flattenOnWhite(&tables, picture);
    benchmark::DoNotOptimize(picture.constBits());
  }
}
BENCHMARK(BM_FlattenOnWhite)->Apply(realTime)->Iterations(3);

void BM_CvImwrite(benchmark::State& state) {
  ExportFixture& f = exportFixture();
  const int format = int(state.range(0));
  const int level = int(state.range(1));
  QImage& source = renderedPicture();
  const cv::Mat pixels(source.height(), source.width(), CV_8UC4, source.bits(), std::size_t(source.bytesPerLine()));
  std::vector<int> parameters;
  if (format == kFormatPng) parameters = {cv::IMWRITE_PNG_COMPRESSION, level};
  // libtiff's codes: 1 none, 5 LZW.
  if (format == kFormatTiff) parameters = {cv::IMWRITE_TIFF_COMPRESSION, level == 1 ? 5 : 1};
  if (format == kFormatJpeg) parameters = {cv::IMWRITE_JPEG_QUALITY, 100};
  const std::string path = f.target(format).toStdString();
  for (auto _ : state) {
    if (!cv::imwrite(path, pixels, parameters)) {
      state.SkipWithError("imwrite failed");
      break;
    }
  }
  state.counters["file_MB"] = double(QFile(QString::fromStdString(path)).size()) / (1024.0 * 1024.0);
  QFile::remove(QString::fromStdString(path));
}
BENCHMARK(BM_CvImwrite)->Apply(writeCases);

// A batch as the Batch Export page runs it: `photos` copies of the studio
// photo (with its EXIF) queued with the page's background (the global one),
// JPEG quality 100 with the metadata copy, one file each. The document's processor holds the first
// photo and the background decoded, as the canvas leaves them; every other
// photo is read from its file by the render. photos_per_min counts from the
// queueing to the last report. `format` PNG writes the program's default
// export: level 0 with the metadata copy.
struct BatchFixture {
  ExportFixture& sources = exportFixture();
  std::shared_ptr<mtr::ui::common::MtrDocument> document = std::make_shared<mtr::ui::common::MtrDocument>();
  std::shared_ptr<mtr::ui::common::MattoraModel> model;
  std::shared_ptr<Project> project;
  std::vector<std::shared_ptr<ForegroundImageLayer>> photos;
  std::shared_ptr<ImageLayer> background;
  QString out;

  explicit BatchFixture(int count, int format = kFormatJpeg) {
    int result = -1;
    project = std::make_shared<Project>(&result);
    if (result != 0) fail("cannot make the batch project");
    project->canvas().setSize(kExportPhotoWidth, kExportPhotoHeight);
    ExportSettings& settings = project->exportSettings();
    settings.setFormat(format);
    settings.setQuality(100);
    settings.setPngCompressionLevel(0);
    settings.setPreserveExifData(true);
    const auto manager = project->layerManager();
    for (int i = 0; i < count; ++i) {
      const QString path = sources.dir.filePath(QStringLiteral("batch%1.jpg").arg(i));
      if (!QFile::exists(path) && !QFile::copy(sources.fg->path(), path)) fail("cannot copy a photo");
      auto layer = std::make_shared<ForegroundImageLayer>(QStringLiteral("photo%1").arg(i), path);
      layer->setSize(QSize(kExportPhotoWidth, kExportPhotoHeight));
      if (manager->addForegroundLayer(layer) != 0) fail("cannot add a batch photo");
      photos.push_back(layer);
    }
    manager->setCurrentForegroundId(photos.front()->id());
    auto bg = std::make_shared<ImageLayer>(kBackgroundLayer, QStringLiteral("sky"), sources.bg->path());
    background = bg;
    bg->setSize(QSize(kExportPhotoWidth, kExportPhotoHeight));
    if (manager->addImageLayer(bg) != 0) fail("cannot add the batch background");
    manager->imageLayerList()->setGlobalBackgroundId(bg->id());
    manager->imageLayerList()->setGlobalBackgroundEnabled(true);
    auto processor = std::make_shared<RenderProcessor>(project, 1, QRect(0, 0, 1920, 1080), QString());
    for (const std::shared_ptr<ImageLayer>& layer : {std::shared_ptr<ImageLayer>(photos.front()), bg}) {
      Magick::Image decoded;
      if (loadPhoto(layer->path(), decoded) != kIoSuccess) fail("cannot read a batch photo");
      if (processor->loadLayerImage(layer, decoded) != 0) fail("cannot load a batch photo");
    }
    document->setProject(project);
    document->setRenderProcessor(processor);
    // Colour managed as the program starts (the built-in sRGB workspace),
    // with a manager of the batch's own: the single exports keep theirs.
    document->colorProfileManager() = std::make_shared<ColorProfileManager>(QStringList());
    document->applyColorSettings(mtr::ui::common::ColorSettings());
    model = std::make_shared<mtr::ui::common::MattoraModel>(document);
    out = sources.dir.filePath(QStringLiteral("batch-out"));
    QDir().mkpath(out);
  }
};

// Runs one batch of every photo of `f` on an export thread, as the batch
// page starts it, until the last report. The photos written.
int runBatch(BatchFixture& f, bool& failed) {
  using mtr::ui::common::ExportThread;
  int done = 0;
  failed = false;
  auto thread = std::make_unique<ExportThread>(1, f.model);
  QEventLoop loop;
  QObject::connect(thread.get(), &ExportThread::SignalExportCallback, &loop, [&](const QVariant& value) {
    const auto report = value.value<ExportThread::CallbackData>();
    if (report.type == ExportThread::JobStarting) return;
    if (report.type != ExportThread::TargetWrittenJobDone) failed = true;
    if (++done == int(f.photos.size()) || failed) loop.quit();
  });
  for (const auto& photo : f.photos) {
    // What the page's fillJobBackgrounds gives without batched backgrounds.
    const mtr::ui::common::ExportBackground background{f.background->id(), f.background->name()};
    thread->addJob(mtr::ui::common::ExportJob{f.out, photo->id(), photo->name(), {background}});
  }
  thread->startOrWake();
  loop.exec();
  return done;
}

// The process's processor time (user and system) in seconds, and the page
// faults it took.
struct ProcessUsage {
  double cpuSeconds = 0.0;
  double faults = 0.0;
  static ProcessUsage now() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), double(usage.ru_minflt + usage.ru_majflt)};
  }
};

// The same batch as the plain script a user would write in its place, in
// this process: the sky decoded once, then for each photo its file decoded,
// the green screen keyed in HSV, the matte blurred, the photo blended over
// the sky by it and the result written with OpenCV at the same setting as
// the program's (JPEG quality 100, libjpeg's 4:2:0 and standard tables;
// PNG level 0), on OpenCV's own threads. The photos written.
int runScript(BatchFixture& f, int format, bool& failed) {
  failed = false;
  const cv::Mat sky = cv::imread(f.background->path().toStdString(), cv::IMREAD_COLOR);
  if (sky.empty()) {
    failed = true;
    return 0;
  }
  const std::vector<int> parameters = format == kFormatJpeg ? std::vector<int>{cv::IMWRITE_JPEG_QUALITY, 100}
                                                             : std::vector<int>{cv::IMWRITE_PNG_COMPRESSION, 0};
  int done = 0;
  for (const auto& layer : f.photos) {
    const cv::Mat photo = cv::imread(layer->path().toStdString(), cv::IMREAD_COLOR);
    if (photo.empty() || photo.size() != sky.size()) {
      failed = true;
      break;
    }
    cv::Mat hsv;
    cv::cvtColor(photo, hsv, cv::COLOR_BGR2HSV);
    cv::Mat screen;
    cv::inRange(hsv, cv::Scalar(35, 60, 40), cv::Scalar(85, 255, 255), screen);
    cv::Mat matte;
    cv::bitwise_not(screen, matte);
    cv::GaussianBlur(matte, matte, cv::Size(5, 5), 0);
    cv::Mat weight;
    matte.convertTo(weight, CV_32F, 1.0 / 255.0);
    const cv::Mat rest = 1.0 - weight;
    cv::Mat out;
    cv::blendLinear(photo, sky, weight, rest, out);
    const QString path = QStringLiteral("%1/%2.%3").arg(f.out, layer->name(), exportFileExtension(format));
    if (!cv::imwrite(path.toStdString(), out, parameters)) {
      failed = true;
      break;
    }
    ++done;
  }
  return done;
}

// photos_per_min counts from the queueing to the last report; cpu_s_per_photo
// is the whole process's processor time over the batch, a figure that other
// work on the machine disturbs far less than the wall clock, and
// faults_per_photo the page faults taken meanwhile. `script` 1 runs the
// plain script's batch (runScript) in place of the program's, so that one
// run of this benchmark gives the program's cost beside the script's.
void BM_BatchExport(benchmark::State& state) {
  mtr::app::limitHeapRetention();
  const int format = state.range(1) != 0 ? int(state.range(1)) : kFormatJpeg;
  const bool script = state.range(2) != 0;
  BatchFixture f(int(state.range(0)), format);
  double perMinute = 0.0;
  ProcessUsage used;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    const ProcessUsage before = ProcessUsage::now();
    bool failed = false;
    const int done = script ? runScript(f, format, failed) : runBatch(f, failed);
    perMinute = done * 60000.0 / double(std::max<qint64>(1, clock.elapsed()));
    const ProcessUsage after = ProcessUsage::now();
    used.cpuSeconds = (after.cpuSeconds - before.cpuSeconds) / std::max(1, done);
    used.faults = (after.faults - before.faults) / std::max(1, done);
    if (failed) {
      state.SkipWithError("the batch failed");
      break;
    }
  }
  state.counters["photos_per_min"] = perMinute;
  state.counters["cpu_s_per_photo"] = used.cpuSeconds;
  state.counters["faults_per_photo"] = used.faults;
}
BENCHMARK(BM_BatchExport)
    ->ArgNames({"photos", "format", "script"})
    ->Args({20, kFormatJpeg, 0})
    ->Args({20, kFormatJpeg, 1})
    ->Args({20, kFormatPng, 0})
    ->Args({20, kFormatPng, 1})
    ->Apply(realTime)
    ->Iterations(1);

// The batch's memory in a process of its own (this program run again with
// --batch-peak-child PHOTOS): the photo files, the batch document with its
// first photo and the background decoded, then the batch. peak_MB is the
// high-water mark over the batch, resident_before_MB what the process held
// before it, resident_after_MB once the thread has gone.
void BM_BatchExportPeak(benchmark::State& state) { measurePeakInChild(state, "--batch-peak-child"); }
BENCHMARK(BM_BatchExportPeak)->ArgName("photos")->Arg(5)->Arg(20)->Apply(realTime)->Iterations(1);

// The same batch in the program itself (this program run again with
// --batch-window-peak-child PHOTOS, which starts the program's own run as
// its main() does: the application, the web control page, a blank project
// and the main window on the Home screen, its page loaded). Then the
// background imported and chosen on the Import page, grainy camera photos
// with EXIF imported there and each shown once on the canvas, the last two
// then shown in turn ten times more, and every
// photo selected on the Batch Export page and exported to a folder as JPEG
// at quality 100 with the metadata. The photos are written by another
// process. shown_peak_MB is the process's high-water mark from the Home
// screen through the showing, resident_before_MB what it held when the
// batch began, peak_MB its high-water mark over the batch.
void BM_BatchExportWindowPeak(benchmark::State& state) {
  measurePeakInChild(state, "--batch-window-peak-child", "shown_peak_MB");
}
BENCHMARK(BM_BatchExportWindowPeak)->ArgName("photos")->Arg(20)->Apply(realTime)->Iterations(1);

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
// resident_before_MB what the process held then. Each format with the
// photo's metadata (the PNG at level 9, the TIFF uncompressed).
void BM_ExportPeak(benchmark::State& state) { measurePeakInChild(state, "--export-peak-child"); }
BENCHMARK(BM_ExportPeak)
    ->ArgName("format")
    ->Arg(kFormatJpeg)
    ->Arg(kFormatPng)
    ->Arg(kFormatTiff)
    ->Apply(realTime)
    ->Iterations(1);

}  // namespace

int batchPeakChild(int photos) {
  mtr::app::limitHeapRetention();
  // Only the files of the export fixture: its pictures and decoded sources go.
  ExportFixture& sources = exportFixture();
  releaseGreenScreen(kExportPhotoWidth, kExportPhotoHeight);
  sources.processor.reset();
  BatchFixture f(photos);
  const bool reset = resetPeakResident();
  const long resident = statusKilobytes("VmRSS");
  bool failed = false;
  if (runBatch(f, failed) != photos || failed || !reset) return 1;
  std::printf("%.1f %.1f %.1f\n", statusKilobytes("VmHWM") / 1024.0, resident / 1024.0,
              statusKilobytes("VmRSS") / 1024.0);
  return 0;
}

namespace {

// Answers the file chooser with the files set last, every folder chooser
// with `folder` and every question with its first button; nothing is shown.
class ImportPrompter : public hotfolder::FolderPrompter {
public:
  explicit ImportPrompter(const QString& folder) : FolderPrompter(folder) {}
  QStringList openFileNames(QWidget*, const QString&, const QString&, const QString&) override { return files; }
  QStringList files;
};

// Photos and backgrounds whose thumbnails the lists have.
class PhotoThumbnails : public mtr::ui::common::ModelObserverAdaptor<mtr::ui::common::MattoraModel> {
public:
  void notified(const mtr::ui::common::Notification& n) override {
    if (n.field == mtr::ui::common::DataFieldThumbnailLoaded) ids.insert(n.id);
  }
  QSet<QUuid> ids;
};

// The Import toolset's page of one kind of photo, or null.
mtr::ui::common::MultipleImport* importPage(QWidget& window, int dataType) {
  for (auto* page : window.findChildren<mtr::ui::common::MultipleImport*>()) {
    if (page->dataType() == dataType) return page;
  }
  return nullptr;
}

}  // namespace

int writeBatchPhotosChild(const char* folder, int photos) {
  // Each shot with a grain of its own, as a camera's are; the background is
  // the sky.
  if (!ensureWidgetApplication()) return 1;
  const QDir dir(QString::fromLocal8Bit(folder));
  for (int i = 0; i < photos; ++i) {
    const QString path = dir.filePath(QStringLiteral("shot%1.jpg").arg(i, 2, 10, QChar('0')));
    if (!writeStudioPhoto(path, kExportPhotoWidth, kExportPhotoHeight, std::uint64_t(7 + i))) return 1;
  }
  return writeSkyPhoto(dir.filePath(QStringLiteral("sky.jpg")), kExportPhotoWidth, kExportPhotoHeight) ? 0 : 1;
}

int batchWindowPeakChild(int photos) {
  using namespace mtr::ui::common;
  using mtr::ui::MainAppWindow;
  const auto failed = [](const char* what) {
    std::fprintf(stderr, "the window's batch: %s\n", what);
    return 1;
  };
  // The photos are written by a process of their own (this program again),
  // so that nothing of their making stays in this one.
  QTemporaryDir folder;
  char self[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (!folder.isValid() || length <= 0) return failed("no folder for the photos");
  const std::string command = "'" + std::string(self, std::size_t(length)) + "' --write-batch-photos '" +
                              folder.path().toStdString() + "' " + std::to_string(photos);
  if (std::system(command.c_str()) != 0) return failed("cannot write the photos");
  const QDir dir(folder.path());
  QStringList files;
  for (int i = 0; i < photos; ++i) files << dir.filePath(QStringLiteral("shot%1.jpg").arg(i, 2, 10, QChar('0')));
  const QString sky = dir.filePath(QStringLiteral("sky.jpg"));
  const QString out = dir.filePath(QStringLiteral("window-batch-out"));
  if (!QDir().mkpath(out)) return failed("cannot make the export folder");

  // The program as its main() starts it, settings and caches in a folder of
  // this run's own: the heap's limits, the resources, GraphicsMagick, then
  // the program's run with its application, its web control page, a blank
  // project and the main window on the Home screen.
  QTemporaryDir home;
  orv::bench::prepareProgramProcess(home.path().toLocal8Bit());
  static int argc = 1;
  static char name[] = "mattora";
  static char* argv[] = {name, nullptr};
  mtr::ui::ProgramRun run(argc, argv);
  MainAppWindow* window = run.window();
  if (!run.isRunning() || !window) return failed("the program did not start");
  const std::shared_ptr<MtrDocument> document = run.application().document();
  const std::shared_ptr<MtrDashboard> dashboard = run.application().dashboard();
  window->setWindowState(Qt::WindowNoState);
  window->resize(1920, 1080);
  if (!QTest::qWaitForWindowExposed(window)) return failed("the window is not shown");
  // The Home screen as the user first sees it: its page loaded.
  const bool homeShown = hotfolder::serveUntilPagesLoaded(*window);
  if (!homeShown) return failed("the Home page did not load");
  hotfolder::serveUntil([] { return false; }, 1000);
  // From here on the high-water mark is the user's work.
  if (!resetPeakResident()) return failed("cannot reset the peak");
  auto* prompter = new ImportPrompter(out);
  setPrompter(std::unique_ptr<Prompter>(prompter));
  // The batch's options as the user sets them on the page.
  ExportSettings& settings = document->project()->exportSettings();
  settings.setFormat(kFormatJpeg);
  settings.setQuality(100);
  settings.setPreserveExifData(true);
  QTest::mouseClick(window->ribbon()->screenButton(ScreenEdit), Qt::LeftButton);
  const auto openToolset = [&](int toolset) {
    QTest::mouseClick(window->editScreen()->toolsetWidget()->button(toolset), Qt::LeftButton);
    QCoreApplication::processEvents();
  };
  openToolset(ToolsetBatchExport);
  openToolset(ToolsetImport);
  MultipleImport* foregrounds = importPage(*window, DataTypeForegroundLayer);
  MultipleImport* backgrounds = importPage(*window, DataTypeBackgroundLayer);
  CanvasScene* scene = window->editScreen()->viewer()->scene();
  if (!foregrounds || !backgrounds || !scene) return failed("no Import pages or canvas");
  const auto layers = document->project()->layerManager();

  // Until the photos' thumbnails have come, the list decodes nothing and
  // the canvas has drawn what is current, with a moment for the window to
  // paint.
  PhotoThumbnails thumbnails;
  thumbnails.setModel(dashboard->model(), {DataTypeForegroundLayer, DataTypeBackgroundLayer}, 0);
  const auto settle = [&](MultipleImport* page, const QUuid& current, int thumbnailCount) {
    const auto busy = [&] {
      return int(thumbnails.ids.size()) < thumbnailCount || page->tree()->isDecoding() || !scene->isReady() ||
             (!current.isNull() && !document->renderProcessor()->isLayerLoaded(current));
    };
    const bool done = hotfolder::serveUntil([&] { return !busy(); }, 60000);
    hotfolder::serveUntil([] { return false; }, 300);
    return done;
  };

  // The background, imported and chosen once its row has its thumbnail
  // (the blank project has a layer of its own),
  // then the photos, each shown once.
  prompter->files = {sky};
  backgrounds->actions()->SlotAddMediaAction();
  QUuid background;
  for (const auto& layer : layers->imageLayerList()->layers()) {
    if (layer->type() == mtr::app::kBackgroundLayer && QFileInfo(layer->path()) == QFileInfo(sky))
      background = layer->id();
  }
  if (background.isNull()) return failed("the background was not imported");
  if (!settle(backgrounds, QUuid(), 1)) return failed("the background has no thumbnail");
  backgrounds->tree()->makeCurrent(background);
  if (!settle(backgrounds, background, 1)) return failed("the background was not shown");
  prompter->files = files;
  foregrounds->actions()->SlotAddMediaAction();
  const auto shown = layers->foregroundLayerList()->layers();
  if (int(shown.size()) != photos || !settle(foregrounds, QUuid(), photos + 1)) return failed("the photos were not imported");
  for (const auto& photo : shown) {
    foregrounds->tree()->makeCurrent(photo->id());
    if (!settle(foregrounds, photo->id(), photos + 1)) return failed("a photo was not shown");
  }
  // Then back and forth ten times between the last two, as a photographer
  // compares two takes: each switch back shows the picture kept of the
  // photo while its source and key are made again beside it.
  if (photos >= 2) {
    for (int i = 0; i < 10; ++i) {
      const auto& photo = shown[photos - 2 + (i % 2)];
      foregrounds->tree()->makeCurrent(photo->id());
      if (!settle(foregrounds, photo->id(), photos + 1)) return failed("a photo shown before was not shown again");
    }
  }
  thumbnails.setModel(nullptr);
  if (!document->renderProcessor()->isLayerLoaded(background)) return failed("the canvas lost the background");
  const long shownPeak = statusKilobytes("VmHWM");

  // A moment's pause before the batch is started, as a user's click takes,
  // then every photo selected on the Batch Export page and exported.
  openToolset(ToolsetBatchExport);
  auto* batch = window->findChild<MultipleExport*>();
  if (!batch) return failed("no Batch Export page");
  hotfolder::serveUntil([] { return false; }, 4000);
  const bool reset = resetPeakResident();
  const long resident = statusKilobytes("VmRSS");
  batch->tree()->selectAll();
  batch->SlotExportSelectedImages();
  if (!batch->runningThread()) return failed("the batch did not start");
  if (!hotfolder::serveUntil([&] { return !batch->runningThread(); }, 600000) || !reset) return failed("the batch did not end");
  if (QDir(out).entryList(QDir::Files).size() != photos) return failed("not every photo was exported");
  std::printf("%.1f %.1f %.1f %.1f\n", statusKilobytes("VmHWM") / 1024.0, resident / 1024.0,
              statusKilobytes("VmRSS") / 1024.0, shownPeak / 1024.0);
  std::fflush(stdout);
  // The run's objects would go on their own while GraphicsMagick is still
  // there; only the photos and the exported files (over a gigabyte) and the
  // settings need go, or every run leaves them behind.
  folder.remove();
  home.remove();
  std::_Exit(0);
}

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
      handler.exportImage(f.fg->id(), f.bg->id(), ExportFixture::options(format, format == kFormatPng ? 9 : 0, true),
                          f.target(format));
  if (!result.written() || !reset) return 1;
  printPeakSince(resident);
  return 0;
}

}  // namespace orv::bench

// Switching the current photo in the Import list until the canvas shows it:
// the list's request (the photo's decode on its worker, or the source kept
// from the photo's last showing), the canvas's load of the photo into the
// render pipeline, and the render and drawing of the 1920 x 1080 view, which
// after a switch keys and composes the photo at full resolution (the key
// and its scaling into the view on a worker, between two paints). The time
// is until the view has drawn the photo: for a photo not shown before that
// is its picture keyed early from its preview-level copy, drawn while the
// full-resolution key is made behind it; going back to the photo shown before, the
// picture the canvas kept of it may show first while its source and key
// are made again. Counter settled_ms: until that full-resolution work has
// finished too, on average; decoded_ms: until the list's decode (or its
// find of the photo's kept source) had answered, on average: a photo not
// shown before reaches the screen only after it, through the canvas's load,
// early key and drawing; the picture kept of one gone back to may show
// before it.
// Argument scale: the screen's device pixels to
// the pixel; at 2 the view is a 3840 x 2160 screen's (the same 1920 x 1080
// view at two device pixels to the pixel), its picture of the screen's own
// pixels. Counter gui_stall_ms: the longest the GUI thread went without serving a 5 ms
// timer during a switch, the worst of the runs. Three
// 24-megapixel studio shots as the camera wrote them (6000 x 4000 JPEG with
// grain and EXIF) over a sky background of the same size. Needs a QApplication: run it on its own
// (--benchmark_filter=PhotoSwitch) when another benchmark made a plain GUI
// application first.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QEventLoop>

#include <Magick++.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/files/heapretention.h"
#include "app/files/imagefiles.h"
#include "app/files/recentphotosources.h"
#include "app/project/canvas.h"
#include "app/project/documentresources.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "cameraphoto.h"
#include "hotfoldersupport.h"
#include "ui/base/resourcebundles.h"
#include "ui/canvas/canvasscene.h"
#include "ui/canvas/canvasview.h"
#include "ui/media/imagelayertreewidgets.h"
#include "ui/media/mediatreewidget.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "widgetapplication.h"

namespace orv::bench {
namespace {

using namespace mtr;

constexpr int kPhotoWidth = 6000;
constexpr int kPhotoHeight = 4000;
constexpr int kViewWidth = 1920;
constexpr int kViewHeight = 1080;

struct PhotoSwitchFixture {
  QTemporaryDir dir;
  std::shared_ptr<ui::common::MtrDocument> document = std::make_shared<ui::common::MtrDocument>();
  std::shared_ptr<ui::common::MattoraModel> model;
  std::vector<std::shared_ptr<app::ForegroundImageLayer>> photos;
  std::unique_ptr<ui::common::MediaTreeWidget> list;
  std::unique_ptr<ui::common::CanvasView> view;
  ui::common::CanvasScene* scene = nullptr;
  QImage target{kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied};
  bool ready = false;

  // The screen the switches are painted for: the view's own paints (at the
  // benchmark's screen of one device pixel to the pixel) stop for a denser
  // one, which the benchmark's paints alone stand for.
  void setScreenScale(int scale) {
    if (target.devicePixelRatio() == scale) return;
    target = QImage(kViewWidth * scale, kViewHeight * scale, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(scale);
    view->setUpdatesEnabled(scale == 1);
  }

  PhotoSwitchFixture() {
    using namespace ui::common;
    app::initDocumentResources();
    registerResourceBundles();
    int result = -1;
    auto project = std::make_shared<app::Project>(&result);
    if (result != 0) return;
    app::Canvas& canvas = project->canvas();
    canvas.setCanvasDimensionType(3);
    canvas.setSize(kPhotoWidth, kPhotoHeight);
    canvas.setActualSize(kPhotoWidth, kPhotoHeight);
    project->setDownsampleFactor(3);
    // The sky the photos are keyed over, chosen and loaded before the
    // switches, as a photographer sets the background first.
    const QString skyPath = dir.filePath(QStringLiteral("sky.jpg"));
    if (!writeSkyPhoto(skyPath, kPhotoWidth, kPhotoHeight)) return;
    auto sky = std::make_shared<app::ImageLayer>(app::kBackgroundLayer, QStringLiteral("sky"), skyPath);
    sky->setSize(QSize(kPhotoWidth, kPhotoHeight));
    if (project->layerManager()->addImageLayer(sky) != 0) return;
    project->layerManager()->imageLayerList()->setGlobalBackgroundId(sky->id());
    project->layerManager()->imageLayerList()->setGlobalBackgroundEnabled(true);
    document->setProject(project);
    auto processor =
        std::make_shared<app::RenderProcessor>(project, 1, QRect(0, 0, kViewWidth, kViewHeight), QString());
    Magick::Image decoded;
    if (app::loadPhoto(skyPath, decoded) != app::kIoSuccess || processor->loadLayerImage(sky, decoded) != 0) return;
    document->setRenderProcessor(processor);
    model = std::make_shared<MattoraModel>(document);
    list = std::make_unique<MediaTreeWidget>(model, DataTypeForegroundLayer, MediaTreeWidget::kToolsetImport);
    list->setModel(model, {DataTypeForegroundLayer});
    view = std::make_unique<CanvasView>(model);
    scene = new CanvasScene(document, view.get());
    view->setScene(scene);
    view->setModel(model, {DataTypeApplication, DataTypeDocument, DataTypeForegroundLayer, DataTypeBackgroundLayer});
    scene->setModel(model, {DataTypeApplication, DataTypeDocument, DataTypeForegroundLayer, DataTypeBackgroundLayer},
                    NotificationModel::kThrottled);
    view->resize(kViewWidth, kViewHeight);
    view->show();
    // Three shots of the session: the same portrait, each with its own grain.
    std::uint64_t seed = 7;
    for (const char* name : {"a", "b", "c"}) {
      const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".jpg"));
      if (!writeStudioPhoto(path, kPhotoWidth, kPhotoHeight, seed++)) return;
      auto layer = std::make_shared<app::ForegroundImageLayer>(QString::fromLatin1(name), path);
      layer->setSize(QSize(kPhotoWidth, kPhotoHeight));
      if (project->layerManager()->addForegroundLayer(layer) != 0) return;
      model->notifyInserted(
          Notification(DataTypeForegroundLayer, layer->id(), DataFieldObject, QVariant::fromValue(layer), 1));
      photos.push_back(layer);
    }
    // The rows' thumbnails, the first photo made current with them, and the
    // view's fit.
    QElapsedTimer timer;
    timer.start();
    while ((loading() || list->isDecoding() || !scene->isReady()) && timer.elapsed() < 120000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    ready = !loading() && !list->isDecoding() && scene->isReady();
  }

  bool loading() const {
    for (const auto& photo : photos) {
      const ui::common::ImageLayerTreeWidget* row = list->rowForId(photo->id());
      if (!row || row->isLoading()) return true;
    }
    return false;
  }

  // Makes the photo current as a double click on its row does, and waits
  // until the view has drawn it: the paint after the decode starts the key,
  // and the one after the key's arrival draws it (the paint that starts the
  // key draws it first, keyed early from its preview-level copy); a picture
  // kept from the photo's last showing draws in the paint that follows the
  // click. Then waits for the full-resolution work to end, whose picture
  // must be the one drawn first when that was the kept one. The seconds until the view drew the photo, and until
  // everything had ended, go to the two out-parameters.
  bool show(const std::shared_ptr<app::ForegroundImageLayer>& photo, double* onScreen = nullptr,
            double* settled = nullptr, double* decoded = nullptr) {
    hotfolder::Heartbeat beat;
    QElapsedTimer timer;
    timer.start();
    qint64 shownNs = -1;
    QImage first;
    bool firstFinal = false;
    QPainter painter(&target);
    const auto paint = [&] {
      scene->render(&painter, QRectF(QPointF(0, 0), target.deviceIndependentSize()), scene->sceneRect());
      if (shownNs < 0 && scene->shownPhoto() == photo->id()) {
        shownNs = timer.nsecsElapsed();
        first = scene->picture();
        firstFinal = scene->shownLevel() == 0;
      }
    };
    list->makeCurrent(photo->id());
    paint();
    // Asleep until the decode's answer arrives, as the window's event loop
    // is: spinning through the events took a processor from the decode.
    while (list->isDecoding()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 decodedNs = timer.nsecsElapsed();
    paint();
    while (scene->pendingRequest() != 1) {
      if (scene->isKeying()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      } else {
        paint();
      }
    }
    const qint64 doneNs = timer.nsecsElapsed();
    longestStallMs = std::max(longestStallMs, beat.longestMs());
    if (onScreen) *onScreen = double(shownNs) * 1e-9;
    if (settled) *settled = double(doneNs) * 1e-9;
    if (decoded) *decoded = double(decodedNs) * 1e-9;
    // A picture drawn early, before the photo's key, gives way to the
    // full-resolution one; a kept one shown first is that very picture.
    return shownNs >= 0 && scene->shownPhoto() == photo->id() && scene->shownLevel() == 0 &&
           (!firstFinal || scene->picture() == first) && document->renderProcessor()->isLayerLoaded(photo->id()) &&
           document->project()->layerManager()->currentForegroundId() == photo->id();
  }

  qint64 longestStallMs = 0;
};

PhotoSwitchFixture* photoSwitchFixture(benchmark::State& state) {
  // The heap as the program sets it at its start: run on their own, the
  // switches would otherwise measure the C library's defaults, and after
  // the batch benchmarks the program's setting.
  mtr::app::limitHeapRetention();
  if (!ensureWidgetApplication()) {
    state.SkipWithError("needs a QApplication; run the photo switch benchmarks on their own");
    return nullptr;
  }
  // Kept for the run and never destroyed: its widgets must not outlive the
  // application among the static destructors. Its photos' folder, over a
  // hundred megabytes, would then stay behind after every run; it goes at
  // exit on its own.
  static PhotoSwitchFixture* instance = [] {
    auto* made = new PhotoSwitchFixture;
    static const QString folder = made->dir.path();
    std::atexit([] { QDir(folder).removeRecursively(); });
    return made;
  }();
  if (!instance->ready) {
    state.SkipWithError("the photos did not arrive in the list");
    return nullptr;
  }
  return instance;
}

// Argument 0: nothing kept, every switch decodes (a photo not shown before;
// every switch before sources were kept); 1: each switch goes back to the
// photo shown just before, whose source was kept but whose key is made
// again (every switch back before keys were kept); 2: the same with the
// photo's key kept as well; 3: onwards through three photos, each not kept,
// as "]" pressed through a session goes, the photos just left kept with
// their keys (which the switch packs).
void BM_PhotoSwitchOnScreen(benchmark::State& state) {
  PhotoSwitchFixture* f = photoSwitchFixture(state);
  if (!f) return;
  const int kept = int(state.range(0));
  f->setScreenScale(int(state.range(1)));
  // Both photos shown once, so that each has been decoded and kept.
  if (!f->show(f->photos[1]) || !f->show(f->photos[0])) {
    state.SkipWithError("the photos could not be shown");
    return;
  }
  // Onwards from the photo shown two switches before, which is no longer
  // kept, to the one before that, and so on.
  int next = kept == 3 ? 2 : 1;
  const int runs = f->document->renderProcessor()->keyChainRuns();
  f->longestStallMs = 0;
  double settledTotal = 0.0;
  double decodedTotal = 0.0;
  for (auto _ : state) {
    if (kept == 0) {
      app::RecentPhotoSources::instance().release();
    } else if (kept == 1) {
      // The key parked beside the photo's kept source goes; the source stays.
      // So does the picture the canvas kept, whose key was made alike: the
      // view then waits for the key made again.
      const std::shared_ptr<app::RenderProcessor> processor = f->document->renderProcessor();
      app::KeptPhotoSource source;
      if (app::RecentPhotoSources::instance().find(
              app::RecentPhotoSources::stampOf(f->photos[next]->path()),
              app::foregroundSourceVariant(f->document->colorProfileManager().get(), *processor), source) &&
          source.source.mattes) {
        source.source.mattes->clear();
      }
      app::RecentPhotoSources::instance().releasePictures();
    }
    double onScreen = 0.0;
    double settled = 0.0;
    double decoded = 0.0;
    if (!f->show(f->photos[next], &onScreen, &settled, &decoded)) {
      state.SkipWithError("the photo was not shown, or its full-resolution picture is not the one kept");
      break;
    }
    state.SetIterationTime(onScreen);
    settledTotal += settled;
    decodedTotal += decoded;
    next = kept == 3 ? (next + 2) % 3 : 1 - next;
  }
  const double iterations = double(std::max<benchmark::IterationCount>(1, state.iterations()));
  // Key chains run per switch: 0 when the kept key stands in.
  state.counters["key_runs"] = double(f->document->renderProcessor()->keyChainRuns() - runs) / iterations;
  state.counters["settled_ms"] = settledTotal * 1e3 / iterations;
  state.counters["decoded_ms"] = decodedTotal * 1e3 / iterations;
  state.counters["gui_stall_ms"] = double(f->longestStallMs);
}
BENCHMARK(BM_PhotoSwitchOnScreen)
    ->ArgNames({"back", "scale"})
    ->ArgsProduct({{0, 1, 2, 3}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(4);

// Onwards one press every 0.7 s, as "]" pressed to a steady beat through a
// session: every photo new (nothing kept, each decoded), the view painting
// as the window's does, from its own event loop. Counters: stepped, the
// presses (of 58 a run) to a photo not on the canvas already; skipped, the
// photos of those that never reached the screen before the next press;
// median_ms, from a press to its photo on screen, of those
// shown. Run it on one processor to see the full-resolution work wait
// behind what the screen needs.
void BM_PhotoSwitchStepping(benchmark::State& state) {
  PhotoSwitchFixture* f = photoSwitchFixture(state);
  if (!f) return;
  f->setScreenScale(1);
  constexpr int kPresses = 58;
  constexpr int kIntervalMs = 700;
  int skipped = 0;
  int stale = 0;
  std::vector<double> shownMs;
  for (auto _ : state) {
    std::size_t next = 0;
    for (int press = 0; press < kPresses; ++press) {
      app::RecentPhotoSources::instance().release();
      app::RecentPhotoSources::instance().releasePictures();
      const QUuid id = f->photos[next]->id();
      QElapsedTimer clock;
      clock.start();
      qint64 shown = -1;
      // Cycling through three photos, the one stepped to may be the one the
      // canvas still shows from three presses before: no photo reached the
      // screen since, and this one does not count.
      const bool onScreenAlready = f->scene->shownPhoto() == id;
      QEventLoop loop;
      QTimer poll;
      poll.setInterval(5);
      QObject::connect(&poll, &QTimer::timeout, [&] {
        if (shown < 0 && f->scene->shownPhoto() == id) shown = clock.elapsed();
        if (clock.elapsed() >= kIntervalMs) loop.quit();
      });
      f->list->makeCurrent(id);
      poll.start();
      loop.exec();
      if (onScreenAlready) {
        ++stale;
      } else if (shown < 0) {
        ++skipped;
      } else {
        shownMs.push_back(double(shown));
      }
      next = (next + 1) % f->photos.size();
    }
    // The last photo's work ends before the next benchmark.
    QElapsedTimer settling;
    settling.start();
    while ((f->list->isDecoding() || f->scene->isKeying() || f->scene->pendingRequest() != 1) &&
           settling.elapsed() < 30000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
  }
  std::sort(shownMs.begin(), shownMs.end());
  state.counters["skipped"] = double(skipped);
  state.counters["stepped"] = double(kPresses - stale);
  state.counters["median_ms"] = shownMs.empty() ? 0.0 : shownMs[shownMs.size() / 2];
}
BENCHMARK(BM_PhotoSwitchStepping)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A photo not shown before, with colour management on as the program starts
// with it (the built-in sRGB workspace): the decode is converted to the
// workspace before the canvas takes it. Off again afterwards for the others.
void BM_PhotoSwitchOnScreenColourManaged(benchmark::State& state) {
  PhotoSwitchFixture* f = photoSwitchFixture(state);
  if (!f) return;
  f->setScreenScale(1);
  f->document->applyColorSettings(ui::common::ColorSettings());
  app::RecentPhotoSources::instance().release();
  int next = 1;
  f->longestStallMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    app::RecentPhotoSources::instance().release();
    state.ResumeTiming();
    if (!f->show(f->photos[next])) {
      state.SkipWithError("the photo was not shown");
      break;
    }
    next = 1 - next;
  }
  state.counters["gui_stall_ms"] = double(f->longestStallMs);
  ui::common::ColorSettings off;
  off.enableManagement = false;
  f->document->applyColorSettings(off);
  app::RecentPhotoSources::instance().release();
}
BENCHMARK(BM_PhotoSwitchOnScreenColourManaged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

}  // namespace
}  // namespace orv::bench

// Start-up to the first painted main window, in process: the document holder
// with its shortcuts and colour settings, the panel factory, the splash
// screen, the start-up project (blank, or read from a project file) with its
// render pipeline, and the main window shown until its first paint has been
// delivered; and one document replacement (New Project) until the new Edit
// screen has painted. The process-wide
// parts (the QApplication, GraphicsMagick, the resource bundles, the fonts)
// are made once outside the measurement; a real start adds them.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>

#include <QFile>

#include <cstdlib>
#include <memory>
#include <thread>

#include <unistd.h>

#include "app/files/imagefiles.h"
#include "app/files/recentphotosources.h"
#include "app/files/thumbnailcreatingdata.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "greenscreen.h"
#include "ui/base/paths.h"
#include "ui/media/thumbnailcreatingthread.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/resourcebundles.h"
#include "widgetapplication.h"
#include "ui/base/shortcutscontroller.h"
#include "ui/base/theme.h"
#include "ui/model/mtrdocument.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/shell/mainappwindow.h"
#include "ui/shell/mtrwebcontrol.h"
#include "ui/shell/webviewwidget.h"
#include "ui/shell/webviewwrapper.h"
#include "ui/shell/screens.h"
#include "ui/shell/splashscreen.h"
#include "ui/shell/startup.h"

namespace {

using namespace mtr::ui;
using namespace mtr::ui::common;

class FirstPaint : public QObject {
public:
  bool painted = false;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return QObject::eventFilter(watched, event);
  }
};

// A project file with a few photos in it, written once.
QString projectFile() {
  static QTemporaryDir folder;
  static const QString path = [] {
    const QString file = folder.filePath("Bench.mtr6pro");
    MtrDocument document;
    if (createStartupProject(document, mtr::app::kOpenProjectFile, QString()) != 0) return QString();
    for (int i = 0; i < 8; ++i) {
      document.project()->layerManager()->addForegroundLayer(std::make_shared<mtr::app::ForegroundImageLayer>(
          QStringLiteral("photo%1").arg(i), QStringLiteral("/photos/photo%1.jpg").arg(i)));
    }
    return document.project()->save(file, "6.0.0024", false, "6.0") == 0 ? file : QString();
  }();
  return path;
}

void waitForPaint(QWidget* widget) {
  FirstPaint paint;
  widget->installEventFilter(&paint);
  while (!paint.painted) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  widget->removeEventFilter(&paint);
}

// Argument 0: a blank project; 1: a project file named on the command line.
void BM_StartupToFirstPaintedWindow(benchmark::State& state) {
  if (!orv::bench::ensureWindowApplication()) return state.SkipWithError("another benchmark made its application first: run this one on its own");
  const QString path = state.range(0) ? projectFile() : QString();
  if (state.range(0) && path.isEmpty()) {
    state.SkipWithError("the project file could not be written");
    return;
  }
  for (auto _ : state) {
    auto document = std::make_shared<MtrDocument>();
    document->setShortcutsController(std::make_shared<ShortcutsController>());
    document->applyColorSettings(ColorSettings());
    auto dashboard = std::make_shared<MtrDashboard>(document);
    SplashScreen splash;
    splash.show();
    QCoreApplication::processEvents();
    if (createStartupProject(*document, mtr::app::kOpenProjectFile, path) != 0) {
      state.SkipWithError("the start-up project could not be built");
      return;
    }
    MainAppWindow window(document, dashboard, path);
    FirstPaint paint;
    window.installEventFilter(&paint);
    window.show();
    splash.close();
    while (!paint.painted) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    state.PauseTiming();
    window.removeEventFilter(&paint);
    window.hide();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartupToFirstPaintedWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// New Project on the Edit screen until the rebuilt screen has painted.
void BM_NewProjectToRepaintedEditScreen(benchmark::State& state) {
  if (!orv::bench::ensureWindowApplication()) return state.SkipWithError("another benchmark made its application first: run this one on its own");
  auto document = std::make_shared<MtrDocument>();
  document->setShortcutsController(std::make_shared<ShortcutsController>());
  auto dashboard = std::make_shared<MtrDashboard>(document);
  if (createStartupProject(*document, mtr::app::kOpenProjectFile, QString()) != 0) {
    state.SkipWithError("the blank project could not be built");
    return;
  }
  MainAppWindow window(document, dashboard, QString());
  window.show();
  waitForPaint(&window);
  // Opaque children paint in place of the screen itself: any paint inside
  // the new screen counts.
  struct ScreenPaint : QObject {
    QWidget* screen = nullptr;
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint && watched->isWidgetType() &&
          (watched == screen || screen->isAncestorOf(static_cast<QWidget*>(watched)))) {
        painted = true;
      }
      return QObject::eventFilter(watched, event);
    }
  } paint;
  qApp->installEventFilter(&paint);
  for (auto _ : state) {
    window.SlotNewProject();  // still the blank project: no question
    paint.screen = window.editScreen();
    paint.painted = false;
    while (!paint.painted) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  qApp->removeEventFilter(&paint);
  window.hide();
}
BENCHMARK(BM_NewProjectToRepaintedEditScreen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The Home page from nothing: the hidden control page loads and reports
// ready, the Home view is announced, the control page fills it, and the
// view has loaded (the engine paints on its own threads and reports no
// first paint). The engine's own start (its first profile)
// falls into the first iteration only; the mean shows the steady cost.
void BM_StartupToLoadedHomePage(benchmark::State& state) {
  if (!orv::bench::ensureWindowApplication()) return state.SkipWithError("another benchmark made its application first: run this one on its own");
  const QString pages = QCoreApplication::applicationDirPath() + "/../src/WebContent/control.html";
  if (!QFile::exists(pages)) {
    state.SkipWithError("the web content is not built (target mattora)");
    return;
  }
  static QTemporaryDir folder;
  const QString config = folder.filePath("config.xml");
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write("<config><webControlUrl>" + QUrl::fromLocalFile(pages).toEncoded() + "</webControlUrl></config>");
  file.close();
  for (auto _ : state) {
    auto control = std::make_shared<MtrWebControl>(QStringLiteral("ControlWrapper"), nullptr, config);
    WebViewWidget home(control, QStringLiteral("home"));
    home.resize(1100, 700);
    home.show();
    while (!control->isControlReady()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    control->announceWebViewConstructed(QStringLiteral("home"), home.webViewWrapper());
    while (!home.isLoadFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    state.PauseTiming();
    home.hide();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartupToLoadedHomePage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A camera photo (6000 x 4000 JPEG) opened as the current foreground until
// its keyed preview is rendered, in process: what opening it from the import
// list sets off at once, the list's thumbnail (its worker thread, no cached
// thumbnail) and the canvas's decode, the render pipeline's source built from
// it with the backdrop found, and the preview composite at the quarter level
// with the default key. Each iteration opens a file the process has not read.
void BM_OpenPhotoToKeyedPreview(benchmark::State& state) {
  if (!orv::bench::ensureWindowApplication()) return state.SkipWithError("another benchmark made its application first: run this one on its own");
  constexpr int kPhotoWidth = 6000;
  constexpr int kPhotoHeight = 4000;
  static QTemporaryDir folder;
  orv::bench::GreenScreen& shot = orv::bench::greenScreen(kPhotoWidth, kPhotoHeight);
  Magick::Image camera(kPhotoWidth, kPhotoHeight, "BGRA", Magick::CharPixel, shot.photo.data());
  camera.magick("JPEG");
  camera.quality(90);
  Magick::Blob bytes;
  camera.write(&bytes);
  const QString cache = cacheFolderPath(QStringLiteral("bench-open"));
  int opened = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QString path = folder.filePath(QStringLiteral("photo%1.jpg").arg(opened++));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(static_cast<const char*>(bytes.data()), qint64(bytes.length())) !=
                                                 qint64(bytes.length())) {
      state.SkipWithError("the photo could not be written");
      return;
    }
    file.close();
    int result = -1;
    auto project = std::make_shared<mtr::app::Project>(&result);
    project->canvas().setSize(kPhotoWidth, kPhotoHeight);
    project->setDownsampleFactor(3);
    auto layer = std::make_shared<mtr::app::ForegroundImageLayer>(QStringLiteral("photo"), path);
    layer->setSize(QSize(kPhotoWidth, kPhotoHeight));
    project->layerManager()->addForegroundLayer(layer);
    project->layerManager()->setCurrentForegroundId(layer->id());
    mtr::app::RenderProcessor processor(project, 1, QRect(0, 0, 1500, 1000), QString());
    QImage preview;
    state.ResumeTiming();

    std::thread thumbnailWorker([&] {
      mtr::app::ThumbnailCreatingData request(path, layer->id(), false, QString(), true);
      ThumbnailCreatingThread::createThumbnail(request, cache);
    });
    Magick::Image decoded;
    const bool rendered = mtr::app::loadPhoto(path, decoded) == mtr::app::kIoSuccess &&
                          processor.loadLayerImage(layer, decoded) == 0 &&
                          processor.renderCanvas(nullptr, 3, preview) == 0 && !preview.isNull();
    state.PauseTiming();
    thumbnailWorker.join();
    QFile::remove(path);
    state.ResumeTiming();
    if (!rendered) {
      state.SkipWithError("the keyed preview was not rendered");
      return;
    }
  }
}
BENCHMARK(BM_OpenPhotoToKeyedPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A switch between two camera photos (6000 x 4000 JPEG) as the current
// foreground, until the keyed preview at the quarter level is rendered, in
// process: the photo on show gives back its images, and the other one's
// source comes from its kept build when there is one (as the Import list
// and the canvas do), else from a decode, its conversion and the backdrop
// detection (no colour management). Argument 0: nothing kept (every switch decodes: a photo not
// shown before, and every switch before sources were kept); 1: each switch
// goes back to the photo shown just before.
void BM_SwitchForegroundPhoto(benchmark::State& state) {
  if (!orv::bench::ensureWindowApplication()) return state.SkipWithError("another benchmark made its application first: run this one on its own");
  constexpr int kPhotoWidth = 6000;
  constexpr int kPhotoHeight = 4000;
  const bool keep = state.range(0) != 0;
  static QTemporaryDir folder;
  orv::bench::GreenScreen& shot = orv::bench::greenScreen(kPhotoWidth, kPhotoHeight);
  Magick::Image camera(kPhotoWidth, kPhotoHeight, "BGRA", Magick::CharPixel, shot.photo.data());
  camera.magick("JPEG");
  camera.quality(90);
  int result = -1;
  auto project = std::make_shared<mtr::app::Project>(&result);
  project->canvas().setSize(kPhotoWidth, kPhotoHeight);
  project->setDownsampleFactor(3);
  std::vector<std::shared_ptr<mtr::app::ForegroundImageLayer>> photos;
  for (const char* name : {"a.jpg", "b.jpg"}) {
    const QString path = folder.filePath(QString::fromLatin1(name));
    camera.write(path.toStdString());
    auto layer = std::make_shared<mtr::app::ForegroundImageLayer>(QString::fromLatin1(name), path);
    layer->setSize(QSize(kPhotoWidth, kPhotoHeight));
    project->layerManager()->addForegroundLayer(layer);
    photos.push_back(layer);
  }
  mtr::app::RenderProcessor processor(project, 1, QRect(0, 0, 1500, 1000), QString());
  mtr::app::RecentPhotoSources& kept = mtr::app::RecentPhotoSources::instance();
  kept.release();
  QImage preview;
  const auto show = [&](const std::shared_ptr<mtr::app::ForegroundImageLayer>& layer) {
    const auto layers = project->layerManager();
    if (!layers->currentForegroundId().isNull()) {
      processor.removeLayer(layers->currentForegroundId(), mtr::app::kForegroundLayer);
    }
    layers->setCurrentForegroundId(layer->id());
    const QByteArray variant = mtr::app::foregroundSourceVariant(nullptr, processor);
    const auto stamp = mtr::app::RecentPhotoSources::stampOf(layer->path());
    mtr::app::KeptPhotoSource found;
    if (kept.find(stamp, variant, found)) {
      if (processor.loadForegroundSource(layer, found) != 0) return false;
    } else {
      Magick::Image decoded;
      if (mtr::app::loadPhoto(layer->path(), decoded) != mtr::app::kIoSuccess ||
          processor.loadLayerImage(layer, decoded) != 0) {
        return false;
      }
      found.source = processor.layerSource(layer->id());
      found.detectedBackdrop = layer->detectedBackdrop();
      found.detectedKeyColor = layer->detectedKeyColor();
      kept.keep(stamp, variant, found);
    }
    return processor.renderCanvas(nullptr, 3, preview) == 0 && !preview.isNull();
  };
  if (!show(photos[0]) || !show(photos[1])) {
    state.SkipWithError("the photos could not be shown");
    return;
  }
  int next = 0;
  for (auto _ : state) {
    if (!keep) {
      state.PauseTiming();
      kept.release();
      state.ResumeTiming();
    }
    if (!show(photos[next])) {
      state.SkipWithError("the keyed preview was not rendered");
      break;
    }
    next = 1 - next;
  }
  kept.release();
}
BENCHMARK(BM_SwitchForegroundPhoto)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

}  // namespace

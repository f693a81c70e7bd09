#include "ui/shell/programrun.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPainter>

#include <exception>
#include <new>

#include "app/files/brokenpipes.h"
#include "app/files/heapretention.h"
#include "app/files/imagefiles.h"
#include "app/files/photoprefetch.h"
#include "app/files/recentphotosources.h"
#include "ui/base/prompter.h"
#include "ui/base/resourcebundles.h"
#include "ui/base/theme.h"
#include "ui/shell/mainappwindow.h"
#include "ui/shell/mtrapplication.h"
#include "ui/shell/mtrwebcontrol.h"
#include "ui/shell/splashscreen.h"
#include "ui/shell/startup.h"

namespace mtr::ui {

namespace {

QString translated(const char* text) { return QCoreApplication::translate("main", text); }

// The window's drawing surface made and its pages filled while the
// start-up window still shows. Made at the first paint, a surface the size
// of a large window cost that frame its page faults on the window's thread
// and the display server's own setting up of the shared picture, while the
// window already stood on screen answering nothing.
// A maximised window's size is known only once the window manager has
// placed it: it is left to its first paint.
void prepareFirstFrame(QWidget& window) {
  if (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
  window.winId();
  QBackingStore* store = window.backingStore();
  if (!store) return;
  const QRect all(QPoint(), window.size());
  store->resize(all.size());
  store->beginPaint(all);
  if (QPaintDevice* device = store->paintDevice()) {
    QPainter painter(device);
    painter.fillRect(all, window.palette().window());
  }
  store->endPaint();
}

}  // namespace

void ProgramRun::prepareProcess() {
  app::keepRunningOnBrokenPipes();
  // Before any thread exists, so that every thread's heap follows it.
  app::limitHeapRetention();
  // Qt wants to know before the application object exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  common::drawPagesInSoftware();
  // The engine reports how it draws at every start, a screenful on the
  // diagnostic output; QT_LOGGING_RULES still brings it back.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
  common::registerResourceBundles();
  app::initializeMagick();
}

// Members go in reverse order: the activation filter, the window, the
// splash, then the application object.
struct ProgramRun::ProgramRunImpl {
  ProgramRunImpl(int& argc, char** argv) : application(argc, argv) {}

  common::MtrApplication application;
  std::unique_ptr<SplashScreen> splash;
  std::shared_ptr<MainAppWindow> window;
  std::unique_ptr<EventFilter> activation;
  bool running = false;
};

ProgramRun::ProgramRun(int& argc, char** argv) : d(std::make_unique<ProgramRunImpl>(argc, argv)) {
  using namespace common;
  MtrApplication& application = d->application;
  setOrChangeOverrideCursorShape(Qt::WaitCursor);
  QObject::connect(&application, &QGuiApplication::lastWindowClosed, &application, &QCoreApplication::quit);

  d->splash = std::make_unique<SplashScreen>();
  SplashScreen& splash = *d->splash;
  splash.show();
  QCoreApplication::processEvents();
  splash.raise();
  splash.activateWindow();

  // The Home and Help pages' control page loads while the project is made.
  auto webControl = std::make_shared<MtrWebControl>(QStringLiteral("ControlWrapper"));
  application.setWebControl(webControl);
  // The control page hears which screen the user now looks at.
  MainAppWindow::setScreenAnnouncer([control = std::weak_ptr<MtrWebControl>(webControl)](const QString& name) {
    if (const auto held = control.lock()) held->announceUserNowViewingScreen(name);
  });
  webControl.reset();
  // Making the control page holds the thread a while; the start-up window
  // answers before the project is read.
  QCoreApplication::processEvents();

  QString startPath;
  const auto create = [&application](int mode, const QString& path) {
    return application.createStartupProject(mode, path);
  };
  if (!openStartupProject(create, QCoreApplication::arguments(), startPath, &splash)) return;
  // The project is read; the start-up window answers again before the main
  // window is built.
  QCoreApplication::processEvents();

  try {
    d->window = std::make_shared<MainAppWindow>(startPath);
    if (d->window->isCloseRequested()) {
      // Something while the window was built asked to end (a hand-over
      // image that cannot be used): no window, no event loop.
      splash.close();
      restoreOverrideCursor();
      d->window.reset();
      return;
    }
    application.setMainWindow(d->window.get());
    connectFileMenu(d->window.get());
  } catch (const std::exception& e) {
    d->window.reset();
    restoreOverrideCursor();
    prompter().critical(nullptr, translated("%1 has to exit because of the following error:\n\n%2")
                                     .arg(QCoreApplication::applicationName(), QString::fromLocal8Bit(e.what())));
    return;
  }

  d->activation = std::make_unique<EventFilter>(application.document());
  application.installEventFilter(d->activation.get());

  // The rows of a large project are laid in before the window shows, a
  // slice at a time with the start-up window answering between slices:
  // shown, the window would lay out and compose itself again after each.
  while (d->window->isListingProject() && !d->window->isCloseRequested()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  if (d->window->isCloseRequested()) {
    splash.close();
    restoreOverrideCursor();
    return;
  }
  prepareFirstFrame(*d->window);
  d->window->show();
  splash.finish(d->window.get());
  restoreOverrideCursor();
  // The splash hands over once the window is on screen, running events: a
  // window closed in that moment (Send Back pressed at once) asked to quit
  // before the event loop ran, which Qt ignores, and the program would run
  // on without a window.
  d->running = d->window->isVisible();
}

ProgramRun::~ProgramRun() {
  if (d->activation) d->application.removeEventFilter(d->activation.get());
  d->activation.reset();
  d->window.reset();
  d->splash.reset();
  // The prefetched photo, and the profiles of the kept sources, belong to
  // GraphicsMagick, which ends after this.
  app::PhotoPrefetch::instance().release();
  app::RecentPhotoSources::instance().release();
}

bool ProgramRun::isRunning() const { return d->running; }

common::MtrApplication& ProgramRun::application() { return d->application; }

MainAppWindow* ProgramRun::window() const { return d->window.get(); }

int ProgramRun::exec() {
  using namespace common;
  if (!d->running) return 0;
  try {
    d->application.exec();
  } catch (const std::bad_alloc&) {
    showFatalError(d->window.get(), QCoreApplication::applicationName(),
                   translated("%1 has to exit because there is not enough available memory to complete the task.")
                       .arg(QCoreApplication::applicationName()),
                   true);
  } catch (const std::exception& e) {
    showFatalError(d->window.get(), QCoreApplication::applicationName(),
                   translated("%1 has to exit because an unexpected error occurred.\n\n%2")
                       .arg(QCoreApplication::applicationName(), QString::fromLocal8Bit(e.what())),
                   true);
  }
  return 0;
}

}  // namespace mtr::ui

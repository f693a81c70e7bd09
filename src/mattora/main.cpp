// mattora: photographic chroma keying and compositing.

#include <QApplication>

#include <Magick++.h>

#include <exception>
#include <memory>
#include <new>

#include "app/files/imagefiles.h"
#include "ui/base/prompter.h"
#include "ui/base/resourcebundles.h"
#include "ui/base/theme.h"
#include "ui/shell/mainappwindow.h"
#include "ui/shell/mtrapplication.h"
#include "ui/shell/mtrwebcontrol.h"
#include "ui/shell/splashscreen.h"
#include "ui/shell/startup.h"

namespace {

using namespace mtr::ui;
using namespace mtr::ui::common;

QString translated(const char* text) { return QCoreApplication::translate("main", text); }

// Everything that lives while the program runs; the objects go in reverse
// order on every return, the main window before the application object.
int run(int argc, char** argv) {
  MtrApplication application(argc, argv);
  setOrChangeOverrideCursorShape(Qt::WaitCursor);
  QObject::connect(&application, &QGuiApplication::lastWindowClosed, &application, &QCoreApplication::quit);

  SplashScreen splash;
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

  QString startPath;
  const auto create = [&application](int mode, const QString& path) {
    return application.createStartupProject(mode, path);
  };
  if (!openStartupProject(create, QCoreApplication::arguments(), startPath, &splash)) return 0;

  std::shared_ptr<MainAppWindow> window;
  try {
    window = std::make_shared<MainAppWindow>(startPath);
    if (window->isCloseRequested()) {
      // Something while the window was built asked to end (a hand-over
      // image that cannot be used): no window, no event loop.
      splash.close();
      restoreOverrideCursor();
      return 0;
    }
    application.setMainWindow(window.get());
    connectFileMenu(window.get());
  } catch (const std::exception& e) {
    restoreOverrideCursor();
    prompter().critical(nullptr, translated("%1 has to exit because of the following error:\n\n%2")
                                     .arg(QCoreApplication::applicationName(), QString::fromLocal8Bit(e.what())));
    return 0;
  }

  EventFilter activation(application.document());
  application.installEventFilter(&activation);

  window->show();
  splash.finish(window.get());
  restoreOverrideCursor();
  // The splash hands over once the window is on screen, running events: a
  // window closed in that moment (Send Back pressed at once) asked to quit
  // before the event loop ran, which Qt ignores, and the program would run
  // on without a window.
  if (!window->isVisible()) return 0;

  try {
    application.exec();
  } catch (const std::bad_alloc&) {
    showFatalError(window.get(), QCoreApplication::applicationName(),
                   translated("%1 has to exit because there is not enough available memory to complete the task.")
                       .arg(QCoreApplication::applicationName()),
                   true);
  } catch (const std::exception& e) {
    showFatalError(window.get(), QCoreApplication::applicationName(),
                   translated("%1 has to exit because an unexpected error occurred.\n\n%2")
                       .arg(QCoreApplication::applicationName(), QString::fromLocal8Bit(e.what())),
                   true);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The web pages draw through OpenGL contexts shared with the widgets;
  // this must be set before the application object exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  registerResourceBundles();
  mtr::app::initializeMagick();
  const int code = run(argc, argv);
  // Every user of GraphicsMagick is gone with the application's objects.
  MagickLib::DestroyMagick();
  return code;
}

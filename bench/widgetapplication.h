#pragma once

#include <QApplication>
#include <QByteArray>
#include <QTemporaryDir>

#include <unistd.h>

#include "app/files/imagefiles.h"
#include "ui/base/resourcebundles.h"
#include "ui/base/theme.h"
#include "ui/shell/programrun.h"

namespace orv::bench {

// The widget benchmarks need a QApplication, made on first use with settings
// and caches in a temporary home, and kept until exit: destroyed among the
// static destructors, it would outlive the platform it tears down (so would
// any widget a benchmark keeps for the run). False when a plain GUI
// application (made by the render benchmarks) came first: run those
// benchmarks on their own then.
inline bool ensureWidgetApplication() {
  static QTemporaryDir home;
  static const bool made = [] {
    const QByteArray root = home.path().toLocal8Bit();
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
      qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    static int argc = 1;
    static char name[] = "mattora_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    mtr::app::initializeMagick();
    return true;
  }();
  (void)made;
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// The whole program's window needs more before its application exists: the
// web pages share the widgets' OpenGL contexts, Chromium's sandbox does not
// start as root and a virtual display has no GPU; then the program's
// resources, fonts and name. Made on first use like the one above and kept
// until exit. False when another benchmark made its application first: run
// the window's benchmarks on their own then.
inline bool ensureWindowApplication() {
  static QTemporaryDir home;
  static const bool made = [] {
    if (QCoreApplication::instance()) return false;
    const QByteArray root = home.path().toLocal8Bit();
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_DATA_HOME", root + "/data");
    if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    static int argc = 1;
    static char name[] = "mattora_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    mtr::ui::common::registerResourceBundles();
    mtr::app::initializeMagick();
    mtr::ui::common::installFontSubstitutions();
    QCoreApplication::setApplicationName(mtr::ui::common::applicationDisplayName());
    return true;
  }();
  return made;
}

// A child process that runs the whole program as main starts it, in the
// temporary home `root`: its settings, caches and data there, then what
// main sets for the process. The caller makes the program's run next.
inline void prepareProgramProcess(const QByteArray& root) {
  qputenv("XDG_CONFIG_HOME", root + "/config");
  qputenv("XDG_CACHE_HOME", root + "/cache");
  qputenv("XDG_DATA_HOME", root + "/data");
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  mtr::ui::ProgramRun::prepareProcess();
}

}  // namespace orv::bench

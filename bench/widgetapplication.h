#pragma once

#include <QApplication>
#include <QByteArray>
#include <QTemporaryDir>

#include "app/files/imagefiles.h"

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

}  // namespace orv::bench

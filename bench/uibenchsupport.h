#pragma once

// What the interface benchmarks share: one application object for the run,
// with settings and caches in a temporary home.

#include <QApplication>
#include <QTemporaryDir>

#include "app/files/imagefiles.h"

namespace orv::bench {

inline void ensureUiApplication() {
  static QTemporaryDir home;
  static const bool made = [] {
    const QByteArray root = home.path().toLocal8Bit();
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "mattora_bench";
    static char* argv[] = {name, nullptr};
    // Left to the end of the process: destroyed among the static
    // destructors, the application would outlive the platform it tears down.
    if (!QApplication::instance()) new QApplication(argc, argv);
    mtr::app::initializeMagick();
    return true;
  }();
  (void)made;
}

}  // namespace orv::bench

#pragma once

// What a process of the user-interface tests sets before its application
// object exists: the tests' own main and the day's, which runs the program.

#include <QByteArray>
#include <QCoreApplication>

#include <cstring>

#include "app/files/brokenpipes.h"

#include <unistd.h>

namespace mtr::ui::test {

inline void prepareTestProcess(int argc, char** argv) {
  // The tests share the X server, the print queue and the session bus with
  // every other test process; one that goes away must not end this one.
  mtr::app::keepRunningOnBrokenPipes();
  // The build lists the tests (CTest discovery) where there may be no
  // display; listing needs none.
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // Web pages (and the real program the shell tests start): Chromium's
  // sandbox does not start as root (CI, containers), and Xvfb has no GPU.
  // The pages the tests load are their own.
  if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  // Web pages share the widgets' OpenGL contexts; Qt wants to know before
  // the application object exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace mtr::ui::test

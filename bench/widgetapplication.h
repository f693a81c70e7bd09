#pragma once

#include <QApplication>
#include <QByteArray>

namespace orv::bench {

// The widget benchmarks need a QApplication, made on first use and kept
// until exit: destroyed among the static destructors, it would outlive the
// platform it tears down. False when a plain GUI application (made by the
// render benchmarks) came first: run those benchmarks on their own then.
inline bool ensureWidgetApplication() {
  if (!QCoreApplication::instance()) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    static int argc = 1;
    static char name[] = "mattora_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace orv::bench

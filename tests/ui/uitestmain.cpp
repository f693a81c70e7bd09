// GoogleTest entry point for the user-interface tests: widgets need a
// QApplication living on the main thread for the whole run.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv) {
  // The build lists the tests (CTest discovery) where there may be no
  // display; listing needs none.
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // Web pages share the widgets' OpenGL contexts; Qt wants to know before
  // the application object exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// GoogleTest entry point for the user-interface tests: widgets need a
// QApplication living on the main thread for the whole run.
#include <QApplication>

#include <gtest/gtest.h>

#include "testprocess.h"

int main(int argc, char** argv) {
  mtr::ui::test::prepareTestProcess(argc, argv);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

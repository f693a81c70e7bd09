// mattora: photographic chroma keying and compositing.

#include <QCoreApplication>

#include <Magick++.h>

#include "app/files/brokenpipes.h"
#include "app/files/heapretention.h"
#include "app/files/imagefiles.h"
#include "ui/base/resourcebundles.h"
#include "ui/shell/programrun.h"

int main(int argc, char** argv) {
  mtr::app::keepRunningOnBrokenPipes();
  // Before any thread exists, so that every thread's heap follows it.
  mtr::app::limitHeapRetention();
  // The web pages draw through OpenGL contexts shared with the widgets;
  // this must be set before the application object exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  mtr::ui::common::registerResourceBundles();
  mtr::app::initializeMagick();
  int code = 0;
  {
    mtr::ui::ProgramRun run(argc, argv);
    code = run.exec();
  }
  // Every user of GraphicsMagick is gone with the application's objects.
  MagickLib::DestroyMagick();
  return code;
}

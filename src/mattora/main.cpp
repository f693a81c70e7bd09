// mattora: photographic chroma keying and compositing.

#include <Magick++.h>

#include "ui/shell/programrun.h"

int main(int argc, char** argv) {
  mtr::ui::ProgramRun::prepareProcess();
  int code = 0;
  {
    mtr::ui::ProgramRun run(argc, argv);
    code = run.exec();
  }
  // Every user of GraphicsMagick is gone with the application's objects.
  MagickLib::DestroyMagick();
  return code;
}

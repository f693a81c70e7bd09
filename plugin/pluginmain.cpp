// mattoraplug: the editor's filter that sends its layer to mattora and
// takes the edited picture back.

#include <cstdio>
#include <optional>

#include "filterhost.h"
#include "launcher.h"
#include "pluginerrors.h"
#include "pluginstate.h"
#include "pluginui.h"
#include "pngfile.h"
#include "waitdialog.h"

namespace mattoraplug {

namespace {

// Empty rectangles end the editor's processing loop: it asks for no more
// data.
void endFilterLoop() {
  setInRect({});
  setOutRect({});
  setMaskRect({});
}

// The hand-over file holds a copy of the user's picture: it goes however
// the run ends, an unexpected failure included. A failure to remove it is
// nobody's business but the temporary folder's.
class HandOverFileRemover {
public:
  HandOverFileRemover() {
    pluginState().handOverPath.clear();
    pluginState().handOverStamp = {};
  }
  ~HandOverFileRemover() {
    closeStartedProgramWatch();
    if (!pluginState().handOverPath.empty()) std::remove(pluginState().handOverPath.c_str());
  }
};

void startFilter() {
  PluginState& state = pluginState();
  if (state.record->imageMode != kImageModeRgb) {
    setResult(filterBadMode);
    showErrorMessage("Orvent Mattora Plugin only supports 8-bit RGB images");
    return;
  }
  HandOverFileRemover remover;
  try {
    {
      ScopedWaitCursor cursor;
      SavePngFile();
      state.handOverWriteTime = exchangeFileWriteTime();
      state.handOverStamp = exchangeFileStamp();
    }
    startMainProgram(state.handOverPath);
    if (runWaitDialog()) {
      ScopedWaitCursor cursor;
      LoadPngFile();
    } else {
      setResult(userCanceledErr);
    }
  } catch (const OutOfMemoryException& e) {
    setResult(userCanceledErr);
    showErrorMessage(e.what());
  } catch (const std::runtime_error& e) {
    setResult(userCanceledErr);
    showErrorMessage(e.what());
  }
  endFilterLoop();
}

}  // namespace

}  // namespace mattoraplug

extern "C" void PluginMain(int16_t selector, mattoraplug::FilterRecord* record, intptr_t*, int16_t* result) {
  using namespace mattoraplug;
  PluginState& state = pluginState();
  state.record = record;
  state.result = result;
  if (!record) return;
  record->bufferSpace = 0;
  record->inputRate = kFixedOne;
  // Windows only for the run that shows them; the other selectors show
  // nothing.
  std::optional<ScopedDesktopUi> desktop;
  if (selector == filterSelectorStart) desktop.emplace();
  try {
    switch (selector) {
      case filterSelectorStart:
        startFilter();
        break;
      case filterSelectorContinue:
        endFilterLoop();
        break;
      default:
        break;
    }
  } catch (...) {
    if (result) *result = userCanceledErr;
    // Nothing may leave for the editor, not even a failing error box.
    try {
      showUnexpectedError(3);
    } catch (...) {
    }
  }
}

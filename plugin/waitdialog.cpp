#include "waitdialog.h"

#include <algorithm>

#include <boost/filesystem.hpp>

#include "launcher.h"
#include "pluginerrors.h"
#include "pluginstate.h"
#include "pngfile.h"

namespace mattoraplug {

namespace {

constexpr intptr_t kEndedCancelled = 0;
constexpr intptr_t kEndedPictureBack = 1;

void pollHandOverFile(DialogHandle dialog) {
  PluginUi& ui = pluginUi();
  try {
    // Asked first: a program that has ended writes no more, so the file
    // tells its last word below. Asked after, a send-back just before the
    // end could be taken for a cancel.
    const bool programGone = startedProgramGone();
    if (!exchangeFileExists()) {
      ui.endDialog(dialog, kEndedCancelled);
    } else if (exchangeFileModified()) {
      ui.endDialog(dialog, kEndedPictureBack);
    } else if (programGone) {
      // mattora ends as it sends back: a picture sent back within the second
      // the plug-in wrote the file has not moved the whole-second time, yet
      // it is there. Untouched, mattora crashed or was killed, or closed
      // without sending back: nobody will.
      ui.endDialog(dialog, exchangeFileRewritten() ? kEndedPictureBack : kEndedCancelled);
    }
  } catch (const boost::filesystem::filesystem_error&) {
    ui.endDialog(dialog, kEndedCancelled);
    showErrorMessage(errorText("Error %1%: Cannot receive image from Mattora", 500));
  }
}

intptr_t handleMessage(DialogHandle dialog, uint32_t message, uintptr_t wParam) {
  switch (message) {
    case kDialogInit:
      centerDialog(dialog);
      return 0;
    case kDialogPaint:
      pluginUi().paintSplash(dialog);
      return 0;
    case kDialogActivate:
      if (wParam != 0) pollHandOverFile(dialog);
      return 1;
    case kDialogCommand:
      if (wParam == kCancelButtonId) pluginUi().endDialog(dialog, kEndedCancelled);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

const DialogTemplate& waitDialogTemplate() {
  static const DialogTemplate layout{
      "MATTORADIALOG", "Edit in Mattora", 0, 0, 331, 198, "MS Sans Serif", 8,
      {kCancelButtonId, "Cancel", 276, 179, 50, 14}};
  return layout;
}

bool runWaitDialog() {
  const intptr_t ended = pluginUi().runModalDialog(hostWindow(), waitDialogTemplate(), &MattoraProc);
  setResult(noErr);
  return ended == kEndedPictureBack;
}

DialogPosition centeredDialogPosition(const DialogPlacement& p) {
  int shift = p.captionButtonWidth;
  if (!p.hasSystemMenu) shift -= shift / 3;
  const int ownerWidth = p.owner.right - p.owner.left;
  const int ownerHeight = p.owner.bottom - p.owner.top;
  DialogPosition position;
  position.x = p.owner.left + std::max(ownerWidth - p.dialogWidth, 0) / 2 - shift;
  if (position.x + p.dialogWidth > p.screenWidth) position.x = std::max(0, p.screenWidth - p.dialogWidth);
  position.y = p.owner.top + std::max(ownerHeight - p.dialogHeight, 0) / 3;
  if (position.y + p.dialogHeight > p.screenHeight) position.y = std::max(0, p.screenHeight - p.dialogHeight);
  return position;
}

void centerDialog(DialogHandle dialog) {
  const DialogPosition position = centeredDialogPosition(pluginUi().placement(dialog));
  pluginUi().moveDialog(dialog, position.x, position.y);
}

}  // namespace mattoraplug

extern "C" intptr_t MattoraProc(mattoraplug::DialogHandle dialog, uint32_t message, uintptr_t wParam, intptr_t) {
  using namespace mattoraplug;
  try {
    return handleMessage(dialog, message, wParam);
  } catch (...) {
    pluginUi().endDialog(dialog, kEndedCancelled);
    showUnexpectedError(2);
    return 1;
  }
}

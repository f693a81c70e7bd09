#pragma once

// The modal dialog that holds the editor while mattora works on the
// picture. It looks at the hand-over file whenever it becomes the active
// window: gone means cancelled, written again means the picture is back.

#include <cstdint>

#include "filterhost.h"
#include "pluginui.h"

namespace mattoraplug {

constexpr int kCancelButtonId = 2;

// The dialog as the plug-in ships it.
const DialogTemplate& waitDialogTemplate();

// Runs the dialog over the editor's window; true when the picture is back.
// Leaves the editor's result at 0.
bool runWaitDialog();

// Where a dialog goes over its owner: horizontally centred (shifted left by
// most of a caption button), a third of the spare height down, kept on the
// screen.
struct DialogPosition {
  int x = 0;
  int y = 0;
};
DialogPosition centeredDialogPosition(const DialogPlacement& placement);

void centerDialog(DialogHandle dialog);

}  // namespace mattoraplug

// The dialog's procedure.
extern "C" MATTORAPLUG_EXPORT intptr_t MattoraProc(mattoraplug::DialogHandle dialog, uint32_t message, uintptr_t wParam,
                                                   intptr_t lParam);

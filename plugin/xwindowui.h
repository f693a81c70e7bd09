#pragma once

// The plug-in's windows on the X display the editor runs on: the modal wait
// dialog with the splash and its Cancel button, the error box and the wait
// cursor, drawn with Xlib alone, since the editor may use any toolkit or
// none. The editor's window (the host window of its platform data) is an X
// window id; the dialogs stand over it, or on their own without one.

#include <memory>

#include "pluginui.h"

namespace mattoraplug {

// The X form of the plug-in's windows, on the display DISPLAY names; null
// when no display can be opened.
std::unique_ptr<PluginUi> openXWindowUi();

// Whether this build draws its text with Xft (else with the core fonts).
bool xWindowUiUsesXft();

// The X errors the plug-in's display has met since the library was loaded:
// a window of the editor's that has gone is one, a fault in the plug-in's
// own requests another.
int xWindowUiErrorCount();

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// A dialog template's measures in pixels: dialog units are a quarter of
// the average character width across and an eighth of the character
// height down, of the template's 8-point font at 96 dots an inch.
PixelRect dialogUnitsToPixels(int x, int y, int width, int height);

}  // namespace mattoraplug

#pragma once

// The windowing the plug-in needs from the editor's desktop: its modal wait
// dialog, error boxes and the wait cursor. The filter run talks only to this
// interface; the X form (xwindowui.h) draws real windows, the console one
// reports on standard error, and tests script it.

#include <cstdint>
#include <string>

namespace mattoraplug {

using HostWindow = void*;
using DialogHandle = void*;
using CursorHandle = void*;

// Messages a dialog procedure receives.
enum DialogMessage : uint32_t {
  kDialogInit = 1,      // the dialog exists, before it is shown
  kDialogPaint = 2,     // its client area needs painting
  kDialogActivate = 3,  // wParam non-zero: it became the active window; zero: it lost that
  kDialogCommand = 4,   // wParam: the identifier of the control used
};

using DialogProcedure = intptr_t (*)(DialogHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

struct DialogButton {
  int id;
  const char* text;
  int x, y, width, height;  // dialog units
};

// A modal dialog as the plug-in ships it: a caption, a picture and one
// button, laid out in dialog units.
struct DialogTemplate {
  const char* name;
  const char* title;
  int x, y, width, height;
  const char* fontName;
  int fontPoints;
  DialogButton button;
};

struct ScreenRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// What centring a dialog over its owner needs to know.
struct DialogPlacement {
  ScreenRect owner;          // the owner's client area in screen coordinates
  int dialogWidth = 0;
  int dialogHeight = 0;
  int screenWidth = 0;
  int screenHeight = 0;
  int captionButtonWidth = 0;
  bool hasSystemMenu = false;
};

class PluginUi {
public:
  virtual ~PluginUi() = default;

  // Shows `layout` modally over `owner` and hands its messages to
  // `procedure` until the procedure ends it; returns the value it ended with.
  virtual intptr_t runModalDialog(HostWindow owner, const DialogTemplate& layout, DialogProcedure procedure) = 0;
  virtual void endDialog(DialogHandle dialog, intptr_t result) = 0;
  // Paints the splash picture into the client area, on a (240, 240, 240)
  // background.
  virtual void paintSplash(DialogHandle dialog) = 0;
  virtual DialogPlacement placement(DialogHandle dialog) = 0;
  virtual void moveDialog(DialogHandle dialog, int x, int y) = 0;

  // An error box owned by `owner`, with an error icon and an OK button.
  virtual void messageBox(HostWindow owner, const std::string& text, const std::string& caption) = 0;

  // Sets the system's wait cursor and returns the one it replaced.
  virtual CursorHandle setWaitCursor() = 0;
  virtual void setCursor(CursorHandle cursor) = 0;
};

// The interface in use: the one installed (tests), else the desktop's
// windows while a ScopedDesktopUi has them open, else the console one.
PluginUi& pluginUi();
void setPluginUi(PluginUi* ui);

// The plug-in's own windows on the editor's display for one filter run,
// when no interface is installed and a display can be opened; the console
// form otherwise. Never throws: without windows the run still works.
class ScopedDesktopUi {
public:
  ScopedDesktopUi() noexcept;
  ~ScopedDesktopUi();
  ScopedDesktopUi(const ScopedDesktopUi&) = delete;
  ScopedDesktopUi& operator=(const ScopedDesktopUi&) = delete;

private:
  bool opened = false;
};

// Seconds between two looks at the hand-over file: the wait does not rely
// on being told that the user came back to the editor.
constexpr int kConsolePollSeconds = 1;

// The wait cursor for a scope.
class ScopedWaitCursor {
public:
  ScopedWaitCursor();
  ~ScopedWaitCursor();
  ScopedWaitCursor(const ScopedWaitCursor&) = delete;
  ScopedWaitCursor& operator=(const ScopedWaitCursor&) = delete;

private:
  CursorHandle previous;
};

}  // namespace mattoraplug

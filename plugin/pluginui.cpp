#include "pluginui.h"

#include <poll.h>

#include <cerrno>
#include <cstdio>

#include <memory>

#include "pluginstate.h"
#include "xwindowui.h"

namespace mattoraplug {

namespace {

// Without a display the plug-in can show no window: the dialog is a line on
// standard error and a look at the hand-over file every second, as if the
// user came back to the editor that often, and at once when the started
// mattora ends. It ends when mattora sends the picture back or deletes the
// file (closing mattora, or deleting the file by hand, cancels), or when
// mattora has ended without either.
class ConsoleUi : public PluginUi {
public:
  intptr_t runModalDialog(HostWindow, const DialogTemplate& layout, DialogProcedure procedure) override {
    Dialog dialog;
    std::fprintf(stderr, "%s: waiting for Mattora to send the picture back; close Mattora to cancel.\n",
                 layout.title);
    procedure(&dialog, kDialogInit, 0, 0);
    procedure(&dialog, kDialogPaint, 0, 0);
    while (!dialog.ended) {
      procedure(&dialog, kDialogActivate, 1, 0);
      if (dialog.ended) break;
      waitForNextLook();
    }
    return dialog.result;
  }

  void endDialog(DialogHandle handle, intptr_t result) override {
    auto* dialog = static_cast<Dialog*>(handle);
    dialog->ended = true;
    dialog->result = result;
  }

  void paintSplash(DialogHandle) override {}
  DialogPlacement placement(DialogHandle) override { return {}; }
  void moveDialog(DialogHandle, int, int) override {}

  void messageBox(HostWindow, const std::string& text, const std::string& caption) override {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  }

  CursorHandle setWaitCursor() override { return nullptr; }
  void setCursor(CursorHandle) override {}

private:
  // A second, or less when the started program ends before.
  static void waitForNextLook() {
    pollfd watch{pluginState().startedProgramWatch, POLLIN, 0};
    // A negative descriptor is ignored: then poll only sleeps.
    while (::poll(&watch, 1, kConsolePollSeconds * 1000) < 0 && errno == EINTR) {
    }
  }

  struct Dialog {
    bool ended = false;
    intptr_t result = 0;
  };
};

PluginUi*& installedUi() {
  static PluginUi* ui = nullptr;
  return ui;
}

std::unique_ptr<PluginUi>& desktopUi() {
  static std::unique_ptr<PluginUi> ui;
  return ui;
}

}  // namespace

PluginUi& pluginUi() {
  static ConsoleUi console;
  if (PluginUi* installed = installedUi()) return *installed;
  if (desktopUi()) return *desktopUi();
  return console;
}

ScopedDesktopUi::ScopedDesktopUi() noexcept {
  if (installedUi() || desktopUi()) return;
  try {
    desktopUi() = openXWindowUi();
    opened = desktopUi() != nullptr;
  } catch (...) {
    // No windows then: the console form still runs the filter.
  }
}

ScopedDesktopUi::~ScopedDesktopUi() {
  if (opened) desktopUi().reset();
}

void setPluginUi(PluginUi* ui) { installedUi() = ui; }

ScopedWaitCursor::ScopedWaitCursor() : previous(pluginUi().setWaitCursor()) {}

ScopedWaitCursor::~ScopedWaitCursor() { pluginUi().setCursor(previous); }

}  // namespace mattoraplug

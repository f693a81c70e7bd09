#include "pluginui.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace mattoraplug {

namespace {

// Without a window system of its own the plug-in can show no window: the
// dialog is a line on standard error and a look at the hand-over file every
// second, as if the user came back to the editor that often. It ends when
// mattora sends the picture back or deletes the file (closing mattora, or
// deleting the file by hand, cancels).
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
      std::this_thread::sleep_for(std::chrono::seconds(kConsolePollSeconds));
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
  struct Dialog {
    bool ended = false;
    intptr_t result = 0;
  };
};

PluginUi*& installedUi() {
  static PluginUi* ui = nullptr;
  return ui;
}

}  // namespace

PluginUi& pluginUi() {
  static ConsoleUi console;
  PluginUi* installed = installedUi();
  return installed ? *installed : console;
}

void setPluginUi(PluginUi* ui) { installedUi() = ui; }

ScopedWaitCursor::ScopedWaitCursor() : previous(pluginUi().setWaitCursor()) {}

ScopedWaitCursor::~ScopedWaitCursor() { pluginUi().setCursor(previous); }

}  // namespace mattoraplug

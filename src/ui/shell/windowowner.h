#pragma once

#include <memory>

namespace mtr::ui {

class WindowSystemModel;
namespace common {
class MtrDashboard;
}

// What the main window hands to the parts it builds (screens, selector,
// toolbox, viewer): the window-system model they follow and the panel
// factory that makes the toolset panels and owns the Edit screen's model.
struct WindowOwner {
  std::shared_ptr<WindowSystemModel> windowSystem;
  std::shared_ptr<common::MtrDashboard> dashboard;
};

}  // namespace mtr::ui

#pragma once

#include "ui/panels/keywidget.h"
#include "ui/panels/stackhostcontrols.h"

namespace mtr::ui::common {

// The Key toolset: the current foreground's keys.
class KeyControls : public StackHostControls<KeyWidget> {
public:
  using StackHostControls::StackHostControls;
};

}  // namespace mtr::ui::common

#pragma once

#include "ui/panels/effectswidget.h"
#include "ui/panels/stackhostcontrols.h"

namespace mtr::ui::common {

// The Effects toolset: the current foreground's composite effects.
class EffectsControls : public StackHostControls<EffectsWidget> {
public:
  using StackHostControls::StackHostControls;
};

}  // namespace mtr::ui::common

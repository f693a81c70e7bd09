#include "ui/panels/effects/tablepanel.h"

namespace mtr::ui::common {

ControlSpec intSlider(const char* caption, int minimum, int maximum, int initial, const char* suffix) {
  ControlSpec spec;
  spec.kind = ControlSpec::IntSlider;
  spec.caption = caption;
  spec.minimum = minimum;
  spec.maximum = maximum;
  spec.initial = initial;
  spec.suffix = suffix;
  return spec;
}

ControlSpec doubleSlider(const char* caption, double minimum, double maximum, double initial, double shiftStep,
                         double step, double controlStep, const char* suffix) {
  ControlSpec spec;
  spec.kind = ControlSpec::DoubleSlider;
  spec.caption = caption;
  spec.minimum = minimum;
  spec.maximum = maximum;
  spec.initial = initial;
  spec.steps[0] = shiftStep;
  spec.steps[1] = step;
  spec.steps[2] = controlStep;
  spec.suffix = suffix;
  return spec;
}

ControlSpec hueSlider(const char* caption, int mode) {
  ControlSpec spec;
  spec.kind = ControlSpec::HueSlider;
  spec.caption = caption;
  spec.maximum = 360;
  spec.hueMode = mode;
  return spec;
}

ControlSpec angleDial(const char* caption, double initial) {
  ControlSpec spec;
  spec.kind = ControlSpec::Dial;
  spec.caption = caption;
  spec.maximum = 359.99;
  spec.initial = initial;
  spec.suffix = "\u00b0";
  return spec;
}

ControlSpec comboBox(const char* caption, std::vector<ControlSpec::Entry> entries, int initial) {
  ControlSpec spec;
  spec.kind = ControlSpec::Combo;
  spec.caption = caption;
  spec.entries = std::move(entries);
  spec.initial = initial;
  return spec;
}

ControlSpec checkBox(const char* caption, bool initial) {
  ControlSpec spec;
  spec.kind = ControlSpec::Check;
  spec.caption = caption;
  spec.initial = initial ? 1 : 0;
  return spec;
}

ControlSpec colorPicker(const char* caption, const QColor& initial) {
  ControlSpec spec;
  spec.kind = ControlSpec::Color;
  spec.caption = caption;
  spec.initialColor = initial;
  return spec;
}

}  // namespace mtr::ui::common

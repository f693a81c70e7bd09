/*
 * Fills in the control descriptors that the parameter tables are written with. Each function
 * starts from a default ControlDescriptor, sets the kind and the fields that kind uses, and leaves
 * the rest at their defaults. Minimum, maximum and initial are in shown units: TablePanel::reset
 * passes the initial value through ParameterRow::stored before it reaches the item.
 */
#include "ui/panels/effects/tablepanel.h"

namespace mtr::ui::common {

ControlDescriptor intSlider(const char* caption, int minimum, int maximum, int initial, const char* suffix) {
  ControlDescriptor descriptor;
  descriptor.kind = ControlDescriptor::IntSlider;
  descriptor.caption = caption;
  descriptor.minimum = minimum;
  descriptor.maximum = maximum;
  descriptor.initial = initial;
  descriptor.suffix = suffix;
  return descriptor;
}

ControlDescriptor doubleSlider(const char* caption, double minimum, double maximum, double initial, double shiftStep,
                         double step, double controlStep, const char* suffix) {
  ControlDescriptor descriptor;
  descriptor.kind = ControlDescriptor::DoubleSlider;
  descriptor.caption = caption;
  descriptor.minimum = minimum;
  descriptor.maximum = maximum;
  descriptor.initial = initial;
  // The step order is fixed as Shift, plain, Control; the tables pass it as 0.001, 0.01, 0.1, for
  // example.
  descriptor.steps[0] = shiftStep;
  descriptor.steps[1] = step;
  descriptor.steps[2] = controlStep;
  descriptor.suffix = suffix;
  return descriptor;
}

ControlDescriptor hueSlider(const char* caption, int mode) {
  ControlDescriptor descriptor;
  descriptor.kind = ControlDescriptor::HueSlider;
  descriptor.caption = caption;
  descriptor.maximum = 360;
  descriptor.hueMode = mode;
  return descriptor;
}

ControlDescriptor angleDial(const char* caption, double initial) {
  ControlDescriptor descriptor;
  descriptor.kind = ControlDescriptor::Dial;
  descriptor.caption = caption;
  // Ends just short of 360, which would be the same angle as 0.
  descriptor.maximum = 359.99;
  descriptor.initial = initial;
  descriptor.suffix = "\u00b0";
  return descriptor;
}

ControlDescriptor comboBox(const char* caption, std::vector<ControlDescriptor::Entry> entries, int initial) {
  ControlDescriptor descriptor;
  descriptor.kind = ControlDescriptor::Combo;
  descriptor.caption = caption;
  descriptor.entries = std::move(entries);
  descriptor.initial = initial;
  return descriptor;
}

ControlDescriptor checkBox(const char* caption, bool initial) {
  ControlDescriptor descriptor;
  descriptor.kind = ControlDescriptor::Check;
  descriptor.caption = caption;
  // Kept as 1 or 0 because reset writes a check box through the same double-valued setter as a
  // slider.
  descriptor.initial = initial ? 1 : 0;
  return descriptor;
}

ControlDescriptor colorPicker(const char* caption, const QColor& initial) {
  ControlDescriptor descriptor;
  descriptor.kind = ControlDescriptor::Color;
  descriptor.caption = caption;
  // Reset reads this field for colour rows and ignores the numeric initial value.
  descriptor.initialColor = initial;
  return descriptor;
}

}  // namespace mtr::ui::common

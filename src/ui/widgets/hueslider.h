#pragma once

#include <array>

#include "ui/widgets/slider.h"

namespace mtr::ui::common {

// A slider whose groove is the colour spectrum. In the split mode the lower
// half shows the spectrum turned by the current angle, a preview of a hue
// shift.
class HueSlider : public SliderBase {
  Q_OBJECT
public:
  HueSlider(int defaultValue, int mode, QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int m_mode;
  std::array<std::array<unsigned char, 3>, 360> m_spectrum;
};

}  // namespace mtr::ui::common

/*
 * Draws a slider groove as a hue spectrum, one vertical line per pixel column. The constructor
 * computes the 360 colours once, and paintEvent() looks them up by hue. The groove outline and
 * then the handle go on top, so the handle is never covered.
 */
#include "ui/widgets/hueslider.h"

#include <QPainter>

#include "imaging/core/hslcolor.h"

namespace mtr::ui::common {

HueSlider::HueSlider(int defaultValue, int mode, QWidget* parent) : SliderBase(defaultValue, parent), m_mode(mode) {
  for (int hue = 0; hue < 360; ++hue) {
    orv::image::HslColor hsl;
    hsl.hue = hue;
    hsl.lightness = 180;
    hsl.saturation = 360;
    hsl.toRgb(m_spectrum[hue].data());
  }
}

void HueSlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width();
  const int w1 = w - 1;
  const auto colour = [this](int hue) {
    const auto& rgb = m_spectrum[hue];
    return QColor(rgb[0], rgb[1], rgb[2]);
  };
  if (isEnabled()) {
    const int max = maximum();
    for (int i = 2; i < w1 - 3; ++i) {
      const int h0 = int(double(i) / w * 360.0);
      // Columns at both ends are shortened to stay inside the rounded outline.
      int e = 0;
      if (i == 2 || i == w1 - 5 || i == w1 - 4) e = 2;
      else if (i == 3) e = 1;
      const int x = i + 1;
      // Mode 0 uses one colour for the full height; any other value splits the column at row 10.
      if (m_mode == 0) {
        painter.setPen(colour(h0));
        painter.drawLine(x, 6 + e, x, 13 - e);
        continue;
      }
      // Turns the lower hue by the slider position. With a maximum of 360000, a position of 180000
      // and h0 = 200 the sum is 180 + 200 = 380, which wraps to 20. At either end of the range
      // both halves match. The test for 0 avoids a division by zero.
      int hs = max != 0 ? int(double(max - sliderPosition()) / max * 360.0 + h0) : h0;
      if (hs >= 360) hs -= 360;
      if (hs < 0) hs += 360;
      // Keeps the index inside the 360-entry table.
      hs = qBound(0, hs, 359);
      painter.setPen(colour(h0));
      painter.drawLine(x, 6 + e, x, 10);
      painter.setPen(colour(hs));
      painter.drawLine(x, 10, x, 13 - e);
    }
  } else {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(49, 49, 49));
    painter.drawRoundedRect(2, 6, w - 5, 7, 4, 4, Qt::AbsoluteSize);
  }
  painter.setPen(QColor(70, 70, 70));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(2, 6, w - 5, 7, 4, 4, Qt::AbsoluteSize);
  drawHandle(painter);
}

}  // namespace mtr::ui::common

// Pixels of the code-drawn value controls: the hue groove, the disabled
// hue bar, the slider handle and the dial's pointer.

#include <gtest/gtest.h>

#include <cmath>

#include "imaging/core/hslcolor.h"
#include "kittestsupport.h"
#include "ui/widgets/dial.h"
#include "ui/widgets/hueslider.h"
#include "ui/widgets/slider.h"

using namespace mtr::ui::common;

namespace {

// Renders each control with grab() and compares single pixels with colours computed here, with
// fixed greys or with the handle's own pictures. The sample points are worked out from the size
// given to the widget, so a changed size needs new points. The last test paints nothing and checks
// the way back, from a point on the dial to its value.
QColor spectrum(int hue) {
  orv::image::HslColor hsl;
  // The remainder keeps its sign in C++, so a negative hue needs the second step: 180 - 250 = -70
  // becomes 290.
  hsl.hue = ((hue % 360) + 360) % 360;
  hsl.lightness = 180;
  hsl.saturation = 360;
  unsigned char rgb[3];
  hsl.toRgb(rgb);
  return QColor(rgb[0], rgb[1], rgb[2]);
}

}  // namespace

TEST(HueSlider, SplitGrooveShowsTheSpectrumTurnedByTheAngleBelow) {
  struct Case {
    int mode;
    int angle;
  };
  for (Case c : {Case{0, 90}, Case{1, 0}, Case{1, 90}, Case{1, 250}}) {
    // Mode and angle in one number: 1250 is mode 1 at 250 degrees.
    SCOPED_TRACE(c.mode * 1000 + c.angle);
    HueSlider slider(0, c.mode);
    slider.setRange(0, 360000);
    slider.setValueQuietly(c.angle * 1000);
    slider.resize(200, 20);
    const QImage image = slider.grab().toImage();
    // Columns clear of the handle.
    for (int i : {30, 100, 150}) {
      // The 16 pixel handle travels 184 pixels. At 90 degrees its centre is at 184 * 90 / 360 + 8
      // = 54, so columns 43 to 65 would be left out.
      if (std::abs(i - (200 - 16) * c.angle / 360 - 8) < 12) continue;
      const int h0 = int(double(i) / 200 * 360);
      // Mode 0 ignores the angle and shows the same hue in both halves.
      const int lowerHue = c.mode == 0 ? h0 : h0 - c.angle;
      EXPECT_EQ(image.pixelColor(i + 1, 8), spectrum(h0)) << "upper half at " << i;
      EXPECT_EQ(image.pixelColor(i + 1, 11), spectrum(lowerHue)) << "lower half at " << i;
    }
  }
}

TEST(HueSlider, DisabledSliderIsAFlatBarInTheSameOutline) {
  HueSlider slider(0, 1);
  slider.setRange(0, 360000);
  slider.resize(200, 20);
  slider.setEnabled(false);
  const QImage image = slider.grab().toImage();
  EXPECT_EQ(image.pixelColor(100, 9), QColor(49, 49, 49));
  EXPECT_EQ(image.pixelColor(100, 6), QColor(70, 70, 70));
  slider.setEnabled(true);
  EXPECT_EQ(slider.grab().toImage().pixelColor(100, 6), QColor(70, 70, 70));
}

TEST(Slider, HandleSitsAtItsShareOfTheGroove) {
  Slider slider(50, 0, 100);
  // Leaves 200 pixels of travel beside the 16 pixel handle: value 50 puts its left edge at 100 and
  // its centre at 108.
  slider.resize(216, 20);
  const QImage handle(":/Images/SliderHandle.png");
  ASSERT_EQ(handle.size(), QSize(16, 16));
  for (int value : {0, 50, 100}) {
    slider.setValueQuietly(value);
    const QImage image = slider.grab().toImage();
    const int x = 200 * value / 100;
    EXPECT_EQ(image.pixelColor(x + 8, 2 + 8).rgb(), handle.pixelColor(8, 8).rgb()) << value;
  }
  slider.setEnabled(false);
  slider.setValueQuietly(0);
  EXPECT_EQ(slider.grab().toImage().pixelColor(8, 10).rgb(),
            QImage(":/Images/SliderHandleDisabled.png").pixelColor(8, 8).rgb());
}

TEST(Dial, PointerShowsTheValueClockwiseFromTwelve) {
  struct Case {
    int value;
    QPoint tip;      // a point on the pointer
    QPoint opposite; // the same distance the other way: the disc
  };
  // The centre is (32, 32). The tips lie 8 pixels from it and the opposite points 16 pixels.
  const Case cases[] = {
      {0, QPoint(32, 24), QPoint(32, 48)},
      {90, QPoint(40, 32), QPoint(16, 32)},
      {180, QPoint(32, 40), QPoint(32, 16)},
      {270, QPoint(24, 32), QPoint(48, 32)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Dial dial(0, false);
    dial.setRange(0, 360);
    // With wrapping, 0 to 360 fills the whole circle, so values read as degrees.
    dial.setWrapping(true);
    dial.setValue(c.value);
    dial.resize(64, 64);
    const QImage image = dial.grab().toImage();
    EXPECT_EQ(image.pixelColor(c.tip), QColor(55, 55, 55));
    EXPECT_NE(image.pixelColor(c.opposite), QColor(55, 55, 55));
  }
}

TEST(Dial, PointerAngleFromThePointer) {
  Dial dial(0, true);
  dial.resize(64, 64);
  // Here the values are thousandths of a degree, so three o'clock is 90000.
  EXPECT_EQ(dial.valueAtPoint(QPointF(32, 0)), 0);
  EXPECT_EQ(dial.valueAtPoint(QPointF(64, 32)), 90000);
  EXPECT_EQ(dial.valueAtPoint(QPointF(32, 64)), 180000);
  EXPECT_EQ(dial.valueAtPoint(QPointF(0, 32)), 270000);
}

#include <gtest/gtest.h>

#include <limits>

#include "imaging/filters/colortemperature.h"
#include "pixeladjusttest.h"

namespace orv::image {
namespace {

using namespace test;

// The factors as published to four decimals, give or take one in the last
// place: 1500 K's blue computes as 0.0247498, which rounds to 0.0247 once
// but is quoted as 0.0248.
TEST(ColorTemperature, FactorsOfTheBlackBody) {
  const struct {
    double kelvin;
    double red, green, blue;
  } cases[] = {
      {1500, 2.1449, 0.5169, 0.0248},
      {5000, 1.0207, 0.9824, 1.0507},
      {13500, 0.7993, 0.9580, 2.1528},
  };
  for (const auto& c : cases) {
    const auto f = ColorTemperatureRenderer::factors(c.kelvin);
    EXPECT_NEAR(f.red, c.red, 0.0001) << c.kelvin;
    EXPECT_NEAR(f.green, c.green, 0.0001) << c.kelvin;
    EXPECT_NEAR(f.blue, c.blue, 0.0001) << c.kelvin;
  }
}

// The tables at the document default, through a chain, and at both limits.
TEST(ColorTemperature, Tables) {
  const Bgra out = adjustPixel({128, 128, 128, 7}, [](OvImageProcessor& p) { return p.addColorTemperature(5000); });
  EXPECT_TRUE((out == Bgra{134, 125, 130, 7}));
  ColorTemperatureRenderer renderer(5000);
  renderer.prepare(nullptr);
  EXPECT_EQ(renderer.redTable()[255], 255);
  EXPECT_EQ(renderer.greenTable()[255], 250);
  EXPECT_EQ(renderer.blueTable()[243], 255);
  EXPECT_EQ(renderer.blueTable()[242], 254);

  const struct {
    double kelvin;
    int red, green, blue;  // the tables at 255
  } limits[] = {{1500, 255, 131, 6}, {13500, 203, 244, 255}};
  for (const auto& c : limits) {
    ColorTemperatureRenderer atLimit(c.kelvin);
    atLimit.prepare(nullptr);
    EXPECT_EQ(atLimit.redTable()[255], c.red) << c.kelvin;
    EXPECT_EQ(atLimit.greenTable()[255], c.green) << c.kelvin;
    EXPECT_EQ(atLimit.blueTable()[255], c.blue) << c.kelvin;
  }
}

TEST(ColorTemperature, KelvinRange) {
  auto image = noiseImage(2, 2, 1);
  OvImageProcessor chain(image, image, nullptr, OvDownsampleFull);
  for (double bad : {1499.0, 13501.0, 1499.999, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(chain.addColorTemperature(bad), kOvOutOfRange) << bad;
  }
  EXPECT_EQ(chain.rendererCount(), 0);
  EXPECT_EQ(chain.addColorTemperature(1500), kOvSuccess);
  EXPECT_EQ(chain.addColorTemperature(13500), kOvSuccess);
}

}  // namespace
}  // namespace orv::image

/*
 * Sends single pixels through the matte step and checks that alpha lands in B, G and R while the
 * result turns opaque.
 */
#include <gtest/gtest.h>

#include "imaging/filters/matteview.h"
#include "pixeladjusttest.h"

namespace orv::image {
namespace {

using namespace test;

TEST(MatteView, AlphaAsOpaqueGrey) {
  auto matte = [](OvImageProcessor& p) { return p.addMatteView(); };
  EXPECT_TRUE((adjustPixel({10, 250, 3, 200}, matte) == Bgra{200, 200, 200, 255}));
  EXPECT_TRUE((adjustPixel({10, 250, 3, 0}, matte) == Bgra{0, 0, 0, 255}));
}

}  // namespace
}  // namespace orv::image

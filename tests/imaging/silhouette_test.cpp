/*
 * Checks that the silhouette step replaces a pixel's colour with one flat colour, given red first
 * and stored blue first, and leaves its alpha alone, even at 0.
 */
#include <gtest/gtest.h>

#include "imaging/core/colorspace.h"
#include "imaging/filters/silhouette.h"
#include "pixeladjusttest.h"

namespace orv::image {
namespace {

using namespace test;

TEST(Silhouette, FlatColourKeepsAlpha) {
  const Rgb8 color{200, 100, 50};
  auto silhouette = [&](OvImageProcessor& p) { return p.addSilhouette(color); };
  EXPECT_TRUE((adjustPixel({1, 2, 3, 0}, silhouette) == Bgra{50, 100, 200, 0}));  // transparent still painted
  EXPECT_TRUE((adjustPixel({9, 9, 9, 171}, silhouette) == Bgra{50, 100, 200, 171}));
}

}  // namespace
}  // namespace orv::image

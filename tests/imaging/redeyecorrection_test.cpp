#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "eyedrawing.h"
#include "imaging/core/ovimagekeyer.h"
#include "imaging/keyers/redeyecorrection.h"
#include "testsupport.h"

namespace orv::image {
namespace {

using test::Bgra;
using test::bytesAtEveryWorkerCount;
using test::bytesOf;
using test::noiseImage;
using test::pixelAt;
using test::solidImage;

RedEyeSettings settingsWith(std::vector<EyeRegion> eyes) {
  RedEyeSettings s;
  s.eyes = std::move(eyes);
  return s;
}

// Corrects `source` through a keyer chain into a fresh destination.
OvImage8Ptr corrected(const OvImage8Ptr& source, const RedEyeSettings& settings,
                      OvDownsampleFactor level = OvDownsampleFull) {
  auto destination = std::make_shared<OvImage8>(source->width(), source->height(), kFormatBGRA, true);
  OvImageKeyer keyer(source, destination, nullptr, level);
  EXPECT_EQ(keyer.addRedEyeCorrection(settings), kOvSuccess);
  EXPECT_EQ(keyer.rendererCount(), 1u);
  EXPECT_EQ(keyer.process(), kOvSuccess);
  return destination;
}

// Gives every pixel its own alpha, which the correction must keep.
void scrambleAlpha(OvImage8& image) {
  uchar* p = image.data();
  for (std::int64_t i = 0; i < std::int64_t(image.width()) * image.height(); ++i) {
    p[i * 4 + 3] = static_cast<uchar>(i * 37 + 11);
  }
}

// A face patch with a red eye (pupil 6, iris 11, catch light) at (40, 30).
OvImage8Ptr eyePhoto() {
  auto photo = solidImage(80, 60, test::kSkin);
  test::drawEye(*photo, 40, 30, 6, 11, true);
  scrambleAlpha(*photo);
  return photo;
}

int redExcess(Bgra p) { return int(p.r) - std::max(int(p.g), int(p.b)); }

TEST(RedEyeColorOperations, YuvToRgbClampsChroma) {
  struct Case {
    float y, u, v;
    float r, g, b;
  };
  const Case cases[] = {
      {0.5f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f},
      {0.5f, 0.1f, -0.2f, 0.5f + 1.13983f * -0.2f, 0.5f - 0.39465f * 0.1f - 0.5806f * -0.2f, 0.5f + 2.03211f * 0.1f},
      {0.5f, 1.0f, 1.0f, 0.5f + 1.13983f * 0.615f, 0.5f - 0.39465f * 0.436f - 0.5806f * 0.615f,
       0.5f + 2.03211f * 0.436f},
      {0.5f, -1.0f, -1.0f, 0.5f - 1.13983f * 0.615f, 0.5f + 0.39465f * 0.436f + 0.5806f * 0.615f,
       0.5f - 2.03211f * 0.436f},
  };
  for (const Case& c : cases) {
    const GLSL::vec3 rgb = RedEyeCorrection::yuvToRgb(c.y, c.u, c.v);
    EXPECT_FLOAT_EQ(rgb.x, c.r);
    EXPECT_FLOAT_EQ(rgb.y, c.g);
    EXPECT_FLOAT_EQ(rgb.z, c.b);
  }
}

TEST(RedEyeColorOperations, AlignmentMeasuresHowRedAPixelIsAlongTheEyeColour) {
  const GLSL::vec3 red{0.8f, 0.1f, 0.1f};
  // Along the eye colour only the floor of 0.001 is left below the line.
  EXPECT_NEAR(RedEyeCorrection::eyeColorAlignment(red, red), (0.64f + 0.01f + 0.01f) / 0.001f, 1.0f);
  EXPECT_NEAR(RedEyeCorrection::eyeColorAlignment({0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}), 0.0f, 1e-6f);
  // At 45 degrees: equal parts along and across.
  EXPECT_NEAR(RedEyeCorrection::eyeColorAlignment({0.5f, 0.5f, 0.0f}, {1.0f, 0.0f, 0.0f}), 0.25f / 0.251f, 1e-5f);
}

TEST(RedEyeColorOperations, NeutralizeTakesTheEyeColourAwayAndKeepsBrightness) {
  const GLSL::vec3 red{0.8f, 0.1f, 0.1f};
  // Strength 0 gives the pixel back, up to the rounding of the YUV coefficients.
  for (GLSL::vec3 p : {red, GLSL::vec3{0.3f, 0.6f, 0.2f}, GLSL::vec3{0.5f, 0.5f, 0.5f}}) {
    const GLSL::vec3 c = RedEyeCorrection::neutralizeEyeColor(p, 0.0f, red, {0.0f, 0.0f, 0.0f});
    EXPECT_NEAR(c.x, p.x, 1e-4f);
    EXPECT_NEAR(c.y, p.y, 1e-4f);
    EXPECT_NEAR(c.z, p.z, 1e-4f);
  }
  // Full strength on the eye colour itself: all chroma goes, and the pixel
  // drops to the target's brightness, scaled back by its weighted brightness
  // over its luma: 0.05 x 0.331 / 0.3093.
  const GLSL::vec3 c = RedEyeCorrection::neutralizeEyeColor(red, 1.0f, red, {0.05f, 0.05f, 0.05f});
  const float expected = 0.05f * (0.33f * 0.8f + 0.56f * 0.1f + 0.11f * 0.1f) / (0.299f * 0.8f + 0.587f * 0.1f + 0.114f * 0.1f);
  EXPECT_NEAR(c.x, expected, 1e-4f);
  EXPECT_NEAR(c.y, expected, 1e-4f);
  EXPECT_NEAR(c.z, expected, 1e-4f);
  // A colour pointing away from the eye colour is not darkened.
  const GLSL::vec3 cyan{0.1f, 0.6f, 0.6f};
  const GLSL::vec3 kept = RedEyeCorrection::neutralizeEyeColor(cyan, 1.0f, red, {0.0f, 0.0f, 0.0f});
  EXPECT_NEAR(kept.x, cyan.x, 1e-4f);
  EXPECT_NEAR(kept.y, cyan.y, 1e-4f);
}

TEST(RedEyeCorrection, CopiesThePhotoWithoutUsableEyes) {
  auto photo = noiseImage(37, 23, 5, false);
  for (const auto& eyes : {std::vector<EyeRegion>{}, std::vector<EyeRegion>{{10, 10, 0.0}, {5, 5, -1.0}},
                           std::vector<EyeRegion>{{10, 10, std::nan("")}}}) {
    EXPECT_EQ(bytesOf(*corrected(photo, settingsWith(eyes))), bytesOf(*photo));
  }
  auto empty = std::make_shared<OvImage8>(0, 0, kFormatBGRA, true);
  corrected(empty, settingsWith({{0, 0, 5}}));
}

TEST(RedEyeCorrection, RemovesTheRedOfThePupilOnly) {
  const auto photo = eyePhoto();
  const auto out = corrected(photo, settingsWith({{40, 30, 6.5}}));
  for (int y = 0; y < photo->height(); ++y) {
    for (int x = 0; x < photo->width(); ++x) {
      const Bgra in = pixelAt(*photo, x, y);
      const Bgra o = pixelAt(*out, x, y);
      ASSERT_EQ(o.a, in.a);
      const double d = std::hypot(x - 40.0, y - 30.0);
      if (d >= 7.0) {
        // Beyond radius + 0.5 nothing changes.
        ASSERT_EQ(std::vector<uchar>({o.b, o.g, o.r}), std::vector<uchar>({in.b, in.g, in.r})) << x << "," << y;
      } else if (in.r == test::kPupilRed.r && in.g == test::kPupilRed.g && d <= 5.0) {
        // The pupil loses its red and darkens.
        EXPECT_LT(redExcess(o), 20) << x << "," << y;
        EXPECT_LT(o.r, in.r / 2);
      } else if (in.r == 255 && in.g == 255) {
        // Catch lights have no saturation: at most the truncation step.
        EXPECT_GE(o.r, 254);
        EXPECT_GE(o.g, 254);
        EXPECT_GE(o.b, 254);
      }
    }
  }
}

TEST(RedEyeCorrection, GreyRegionsKeepTheirColour) {
  auto photo = solidImage(40, 40, {128, 128, 128, 255});
  test::drawDisc(*photo, 20, 20, 6, {60, 60, 60, 200});
  test::drawDisc(*photo, 20, 20, 2, {250, 250, 250, 9});
  const auto out = corrected(photo, settingsWith({{20, 20, 8}}));
  const auto a = bytesOf(*photo);
  const auto b = bytesOf(*out);
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_LE(std::abs(int(a[i]) - int(b[i])), 1) << i;
  }
}

TEST(RedEyeCorrection, PreviewLevelsMeasureInFullResolutionPixels) {
  // At level 1 an eye at (100, 50) of radius 4 covers the preview pixels
  // within 2.25 of (50, 25).
  auto preview = solidImage(100, 50, test::kPupilRed);
  const auto out = corrected(preview, settingsWith({{100, 50, 4}}), OvDownsampleHalf);
  EXPECT_LT(pixelAt(*out, 50, 25).r, 150);
  EXPECT_LT(pixelAt(*out, 52, 25).r, 150);  // on the rim, full strength still
  EXPECT_EQ(pixelAt(*out, 53, 25).r, test::kPupilRed.r);
  EXPECT_EQ(pixelAt(*out, 50, 28).r, test::kPupilRed.r);
  // The same eye at level 3 (factor 4) sits at (25, 12.5).
  const auto quarter = corrected(preview, settingsWith({{100, 50, 4}}), OvDownsampleQuarter);
  EXPECT_LT(pixelAt(*quarter, 25, 12).r, 150);
  EXPECT_EQ(pixelAt(*quarter, 50, 25).r, test::kPupilRed.r);
}

TEST(RedEyeCorrection, OverlappingEyesUseTheClosestCircle) {
  // The second circle holds the pixel fully, the first only on its rim: the
  // result is the second's alone, as if the first were not there.
  const auto photo = eyePhoto();
  const auto both = corrected(photo, settingsWith({{33, 30, 6.5}, {40, 30, 6.5}}));
  const auto second = corrected(photo, settingsWith({{40, 30, 6.5}}));
  EXPECT_EQ(pixelAt(*both, 40, 30).r, pixelAt(*second, 40, 30).r);
  EXPECT_EQ(pixelAt(*both, 46, 30).r, pixelAt(*second, 46, 30).r);
}

TEST(RedEyeCorrection, WorksInPlace) {
  const auto photo = eyePhoto();
  const auto expected = bytesOf(*corrected(photo, settingsWith({{40, 30, 6.5}})));
  OvImageKeyer keyer(photo, photo, nullptr, OvDownsampleFull);
  ASSERT_EQ(keyer.addRedEyeCorrection(settingsWith({{40, 30, 6.5}})), kOvSuccess);
  ASSERT_EQ(keyer.process(), kOvSuccess);
  EXPECT_EQ(bytesOf(*photo), expected);
}

TEST(RedEyeCorrection, WorkerCountsAgreeWithinTheSummationTolerance) {
  // A tall photo whose large, noisy red eyes span every row slice, so the
  // eye colours are summed from several slices. Summation order may move
  // the eye colour by its last bits and so a byte by one step; no more.
  auto photo = noiseImage(48, 220, 9);
  uchar* p = photo->data();
  for (std::int64_t i = 0; i < std::int64_t(48) * 220; ++i) {
    p[i * 4 + 2] = static_cast<uchar>(150 + p[i * 4 + 2] % 100);  // reddish noise
    p[i * 4 + 1] = static_cast<uchar>(p[i * 4 + 1] % 90);
  }
  const RedEyeSettings settings = settingsWith({{24, 100, 110}, {30, 40, 20}});
  const auto results = bytesAtEveryWorkerCount([&] { return bytesOf(*corrected(photo, settings)); });
  int changed = 0;
  for (std::size_t i = 0; i < results[0].size(); ++i) {
    changed += results[0][i] != photo->data()[i];
  }
  EXPECT_GT(changed, 10000);
  for (std::size_t k = 1; k < results.size(); ++k) {
    for (std::size_t i = 0; i < results[0].size(); ++i) {
      ASSERT_LE(std::abs(int(results[k][i]) - int(results[0][i])), 1) << "worker set " << k << " byte " << i;
    }
  }
  // One worker sums row by row: exactly repeatable.
  test::WorkerCountGuard one(1);
  EXPECT_EQ(bytesOf(*corrected(photo, settings)), results[0]);
}

}  // namespace
}  // namespace orv::image

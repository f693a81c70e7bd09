#include "imaging/keyers/manualeyerefinement.h"

#include "imaging/core/unitmath.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>

#include "imaging/core/chaindata.h"

namespace orv::image {

namespace PerformEyeDetectionNS {

namespace {

// Keeps dark, colourless pixels from dividing by nearly nothing.

// A pixel joins the region when it is at least this red compared with the
// pixel it is reached from...
constexpr float kStepRatio = 0.75f;
// ...and compared with the seed...
constexpr float kSeedRatio = 0.7f;
// ...and red at all.
constexpr float kMinRedness = 0.25f;

// The radius reaches the corners of the bounding square: half its side x 1.41.
constexpr float kCornerFactor = 1.41f;
// An eye is at most a tenth of the image's shorter side across...
constexpr float kMaxRadiusShare = 0.1f;
// ...and never larger than this in pixels.
constexpr float kMaxRadius = 150.0f;

// Squares of the unit-scale byte values, the same floats as (b x 1/255)^2.
struct SquareTable {
  float v[256];
  SquareTable() {
    for (int b = 0; b < 256; ++b) {
      const float unit = float(b) * kByteToUnit;
      v[b] = unit * unit;
    }
  }
};

const SquareTable kSquares;

class Region {
public:
  Region(const uchar* pixels, int width, int height, TexelGrid<bool>& mask)
      : pixels_(pixels), width_(width), height_(height), mask_(mask) {}

  float redness(int row, int column) const {
    const uchar* p = pixels_ + (std::int64_t(row) * width_ + column) * 4;
    return kSquares.v[p[2]] / (kSquares.v[p[0]] + kSquares.v[p[1]] + kRednessFloor);
  }

  bool set(int row, int column) const { return mask_.at(row, column); }

  // Takes pixel (row, column) into the region when it is red enough next to
  // the pixel it is reached from.
  void test(int row, int column, int fromRow, int fromColumn) {
    const float r = redness(row, column);
    if (r >= kStepRatio * redness(fromRow, fromColumn) && r >= kSeedRatio * seedRedness_ && r > kMinRedness) {
      mask_.at(row, column) = true;
    }
  }

  void grow(int sx, int sy) {
    std::fill(mask_.data.get(), mask_.data.get() + std::int64_t(width_) * height_, false);
    mask_.at(sy, sx) = true;
    seedRedness_ = redness(sy, sx);

    // Along the seed's row, each way until the first pixel not taken.
    for (int c = sx; c < width_ - 1 && set(sy, c); ++c) {
      test(sy, c + 1, sy, c);
    }
    for (int c = sx; c >= 1 && set(sy, c); --c) {
      test(sy, c - 1, sy, c);
    }
    // Down and up the columns from the seed's row.
    for (int r = sy; r <= height_ - 2; ++r) {
      for (int j = 0; j < width_; ++j) {
        if (set(r, j)) {
          test(r + 1, j, r, j);
        }
      }
    }
    for (int r = sy; r >= 1; --r) {
      for (int j = 0; j < width_; ++j) {
        if (set(r, j)) {
          test(r - 1, j, r, j);
        }
      }
    }
    // Two rounds of sweeps in all four directions fill what the first
    // growth missed around corners.
    for (int round = 0; round < 2; ++round) {
      for (int r = 0; r < height_; ++r) {
        for (int j = 0; j <= width_ - 2; ++j) {
          if (set(r, j) && !set(r, j + 1)) {
            test(r, j + 1, r, j);
          }
        }
        for (int j = width_ - 1; j >= 1; --j) {
          if (set(r, j) && !set(r, j - 1)) {
            test(r, j - 1, r, j);
          }
        }
      }
      for (int r = 0; r <= height_ - 2; ++r) {
        for (int j = 0; j < width_; ++j) {
          if (set(r, j) && !set(r + 1, j)) {
            test(r + 1, j, r, j);
          }
        }
      }
      for (int r = height_ - 1; r >= 1; --r) {
        for (int j = 0; j < width_; ++j) {
          if (set(r, j) && !set(r - 1, j)) {
            test(r - 1, j, r, j);
          }
        }
      }
    }
  }

private:
  const uchar* pixels_;
  int width_;
  int height_;
  TexelGrid<bool>& mask_;
  float seedRedness_ = 0.0f;
};

// A seed coordinate as a float, or none when it cannot lie in any image.
bool seedCoordinate(double value, float& out) {
  if (!(std::fabs(value) <= double(FLT_MAX))) {
    return false;
  }
  out = static_cast<float>(value);
  return true;
}

}  // namespace

float growRedRegion(const uchar* pixels, int width, int height, float seed[2], TexelGrid<bool>& mask) {
  const int sx = clampToInt(seed[0], -1, width);
  const int sy = clampToInt(seed[1], -1, height);
  if (pixels == nullptr || sx < 0 || sy < 0 || sx >= width || sy >= height) {
    return 0.0f;
  }
  if (mask.width != width || mask.height != height) {
    mask.create(width, height);
  }
  Region region(pixels, width, height, mask);
  region.grow(sx, sy);

  int minX = sx;
  int maxX = sx;
  int minY = sy;
  int maxY = sy;
  for (int r = 0; r < height; ++r) {
    const bool* row = mask.row(r);
    for (int j = 0; j < width; ++j) {
      if (row[j]) {
        minX = std::min(minX, j);
        maxX = std::max(maxX, j);
        minY = std::min(minY, r);
        maxY = std::max(maxY, r);
      }
    }
  }
  seed[0] = float(minX + maxX) * 0.5f;
  seed[1] = float(minY + maxY) * 0.5f;
  const int side = std::max(maxX - minX + 1, maxY - minY + 1);
  const float radius = float(side) * 0.5f * kCornerFactor;
  const float limit = std::min(float(std::min(width, height)) * kMaxRadiusShare, kMaxRadius);
  return radius > limit ? 0.0f : radius;
}

}  // namespace PerformEyeDetectionNS

void refineManualEyes(const std::shared_ptr<OvImage8>& image, std::vector<EyeRegion>& eyes) {
  using namespace PerformEyeDetectionNS;
  if (!image || image->pixelType() != kPixelType8) {
    return;
  }
  const int width = image->width();
  const int height = image->height();
  TexelGrid<bool> mask;
  for (EyeRegion& eye : eyes) {
    if (!(eye.radius < 0.0)) {
      continue;
    }
    float seed[2];
    if (!seedCoordinate(eye.originX, seed[0]) || !seedCoordinate(eye.originY, seed[1])) {
      eye.radius = 0.0;
      continue;
    }
    // Coordinates truncate toward zero: -0.5 still lies in column 0.
    const int sx = clampToInt(seed[0], -1, width);
    const int sy = clampToInt(seed[1], -1, height);
    if (sx < 0 || sy < 0 || sx >= width || sy >= height) {
      eye.radius = 0.0;
      continue;
    }
    const float radius = growRedRegion(image->data(), width, height, seed, mask);
    eye.originX = seed[0];
    eye.originY = seed[1];
    eye.radius = radius;
  }
}

}  // namespace orv::image

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/abstractrenderer.h"
#include "imaging/core/ovimage8.h"

namespace orv::image {

// Largest radius whose running sums stay exact: the weighted sum of a line
// reaches 255 x (r + 1)^2, which must fit a 32-bit signed int. Add operations
// limit their radii to it; no panel offers anything near it.
constexpr int kMaxStackBlurRadius = 2900;

// 1.0 / (r + 1)^2. The passes multiply by it instead of dividing, and that
// is part of the result: at radius 6, 158 of the 256 uniform levels come out
// one lower (49 x (1 / 49) truncates to 0).
double stackBlurReciprocal(int radius);

// One circular stack of a line pass: `size` entries of `channels` ints each.
class BlurStack {
public:
  explicit BlurStack(int channels = 1);

  // Frees the old entries and holds n zeroed entries.
  void resize(int n);

  int size() const { return size_; }
  int channels() const { return channels_; }
  int* entry(int i) { return entries_.get() + std::size_t(i) * std::size_t(channels_); }
  const int* entry(int i) const { return entries_.get() + std::size_t(i) * std::size_t(channels_); }

private:
  std::unique_ptr<int[]> entries_;
  int size_ = 0;
  int channels_;
};

// The stack blur line pass of one channel: n samples in[k * inStep] (clamped
// to the line's ends), triangular weights 1 .. r+1 .. 1, each output
// trunc(sum x stackBlurReciprocal(r)) written to out[k * outStep]. `stack` is
// resized to 2r+1 entries. in and out may be the same line.
void stackBlurLine(const uchar* in, std::ptrdiff_t inStep, uchar* out, std::ptrdiff_t outStep, int n,
                   int radius, BlurStack& stack);

namespace stackblur {

// The positions one line pass reads, precomputed for one line length: the
// 2r+1 positions that fill the stack and, for every output position x, the
// position leaving the stack (x - r), the one entering it (x + r + 1) and the
// one moving from the entering to the leaving half (x + 1), each already
// passed through the line's sampling rule. Every blur of the library shares
// the running-sum arithmetic and differs only in that rule and in rounding.
struct LinePlan {
  int radius = 0;
  double reciprocal = 1.0;
  std::vector<int> initial;
  std::vector<int> outgoing;
  std::vector<int> incoming;
  std::vector<int> moving;

  // Clamp to edge: position p reads sample min(max(p, 0), n - 1).
  void buildClamped(int n, int radius);
  // `sample` maps a position p in [-r, n + r] to the sample index it reads.
  template <class Sample>
  void build(int n, int r, Sample sample) {
    radius = r;
    reciprocal = stackBlurReciprocal(r);
    initial.resize(std::size_t(2) * r + 1);
    for (int i = -r; i <= r; ++i) initial[std::size_t(i + r)] = sample(i);
    outgoing.resize(std::size_t(n));
    incoming.resize(std::size_t(n));
    moving.resize(std::size_t(n));
    for (int x = 0; x < n; ++x) {
      outgoing[std::size_t(x)] = sample(x - r);
      incoming[std::size_t(x)] = sample(x + r + 1);
      moving[std::size_t(x)] = sample(x + 1);
    }
  }
};

// Rounding of a pass's results: truncation toward zero, or the nearest integer.
enum class Rounding { Truncate, Nearest };

// Blurs one line of `channels` interleaved bytes per sample (1, 2 or 4):
// sample k of channel c is in[k * inStride + c], output position x goes to
// out[x * outStride + c]. n = plan.outgoing.size() outputs.
void blurLine(const LinePlan& plan, const uchar* in, std::ptrdiff_t inStride, uchar* out,
              std::ptrdiff_t outStride, int channels, Rounding rounding);

// The vertical pass of one band: `lanes` bytes side by side in every row
// (a band of columns times the channels of a pixel) advanced together, one
// output row at a time, so memory is walked row by row. Row k of the input
// starts at in + k * inRowStride; output row y at out + y * outRowStride.
class ColumnPass {
public:
  // Allocates the running sums, so that run() allocates nothing.
  explicit ColumnPass(int lanes);
  void run(const LinePlan& plan, const uchar* in, std::ptrdiff_t inRowStride, uchar* out,
           std::ptrdiff_t outRowStride, Rounding rounding);

private:
  int lanes_;
  std::vector<std::int32_t> sums_;  // sum, outSum, inSum for each lane
};

}  // namespace stackblur

// Blurs all four channels of an image, or only its alpha channel, with the
// stack blur: a horizontal pass over rows in prepare() on threads of its own,
// a vertical pass over bands of columns in renderSlice().
class StackBlurRenderer : public AbstractRenderer {
public:
  // colorOrAlpha 3 blurs alpha only and keeps the source's colour; every
  // other value blurs all four channels. The radius is limited to
  // 0 .. kMaxStackBlurRadius, beyond which the sums would overflow.
  StackBlurRenderer(int radius, int colorOrAlpha);
  ~StackBlurRenderer() override;

  int mode() const override { return 1; }
  void prepare(OvAbstractImage* source) override;
  void renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                   uchar threadCount) override;
  void releaseScratch() override;

  int radius() const { return radius_; }
  int colorOrAlpha() const { return colorOrAlpha_; }

private:
  bool alphaOnly() const { return colorOrAlpha_ == 3; }

  int radius_;
  int colorOrAlpha_;
  // The horizontal pass: four bytes a pixel in memory order (B, G, R, A), or
  // only alpha in alpha mode.
  // Not zero-filled (every byte is written). Kept for the next image of the
  // same size while the renderer is driven directly (clearing and faulting
  // in a fresh 96 MB for a 24-megapixel photo at every run cost as much as
  // the blur itself); a chain releases it when its step ends.
  PixelBuffer rows_;
  int width_ = 0;
  int height_ = 0;
  stackblur::LinePlan columnPlan_;
};

}  // namespace orv::image

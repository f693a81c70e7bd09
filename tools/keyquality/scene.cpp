/*
 * Paints a subject in front of a lit, creased backdrop and keeps its exact coverage and colour
 * beside the noisy photo. makeRecipe draws a scene's choices; renderScene turns them into shapes
 * with makeGeometry, into a hair coverage map with drawStrands, and has threads run renderRows
 * over separate bands of rows. Geometry and strands are finished before the threads start and are
 * only read after that. Random streams are seeded from seed and index, plus the row for noise, so
 * the order of draws within a stream is part of a scene's definition. cameraRoundTrip then passes
 * the finished photo through JPEG.
 */
#include "scene.h"

#include <Magick++.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace mtr::keyquality {
namespace {

// splitmix64: the same numbers on every platform and library, unlike the
// standard distributions.
class Rng {
public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  // The state steps by an odd constant, so it visits all 2^64 values before repeating; the shifts
  // and multiplications only scramble the returned copy.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Keeps the top 53 bits, as many as a double's mantissa holds, and scales by 2^-53, so the
  // result is at least 0 and below 1.
  double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
  // The cast to float can round a draw just below 1 up to 1, so hi itself can come out.
  float uniform(float lo, float hi) { return lo + float(uniform()) * (hi - lo); }
  // Gives 0 to n - 1; n must be above zero because it is the divisor.
  int below(int n) { return int(next() % std::uint64_t(n)); }
  bool chance(double p) { return uniform() < p; }
  // Box-Muller; one value per call keeps the stream simple.
  float gauss() {
    // The floor keeps log away from zero and limits the result to about 7.4 either way. The two
    // draws are separate statements so that their order is fixed.
    const double u1 = std::max(uniform(), 1e-12);
    const double u2 = uniform();
    return float(std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2));
  }

private:
  std::uint64_t state_;
};

struct Rgb {
  float r, g, b;
};

// The name goes into the recipe's clothingName and label; the colour is red, green, blue in
// 0..255.
struct NamedColour {
  const char* name;
  Rgb rgb;
};

// Clothing colours: those a keyer confuses with the backdrop first, then the
// everyday ones.
const NamedColour kGreenScreenClothes[] = {
    {"teal", {20, 128, 124}},  {"olive", {112, 118, 44}}, {"mint", {158, 222, 184}}, {"white", {236, 234, 228}},
    {"black", {26, 26, 30}},   {"grey", {126, 128, 126}}, {"red", {178, 40, 44}},    {"denim", {62, 92, 142}},
    {"sage", {120, 150, 110}}, {"beige", {200, 180, 150}}, {"navy", {34, 44, 88}},  {"khaki", {150, 140, 90}},
};
// makeRecipe takes the index modulo the table's size, so adding, removing or moving an entry
// changes the clothing of existing scenes.
const NamedColour kBlueScreenClothes[] = {
    {"denim", {62, 92, 142}}, {"navy", {34, 44, 88}},     {"skyblue", {120, 160, 210}}, {"white", {236, 234, 228}},
    {"black", {26, 26, 30}},  {"grey", {126, 128, 126}},  {"teal", {20, 128, 124}},     {"red", {178, 40, 44}},
    {"olive", {112, 118, 44}}, {"purple", {96, 60, 130}},
};
// Picked with below(size), so a change in the number of entries gives existing seeds other skins;
// the same holds for the hair colours.
const Rgb kSkins[] = {{226, 176, 144}, {198, 136, 104}, {142, 88, 58}, {250, 214, 186}, {94, 60, 42}};
const Rgb kHairs[] = {{40, 28, 22}, {96, 64, 38}, {210, 176, 110}, {150, 70, 34}, {170, 170, 168}, {18, 16, 18}};

void set(float out[3], Rgb c) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
}

Rgb get(const float c[3]) { return {c[0], c[1], c[2]}; }

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// Approximate signed distance to an ellipse in pixels (negative inside).
float ellipseDistance(float x, float y, float cx, float cy, float rx, float ry) {
  // Measures in units of the radii, then scales back by the smaller one, so it is exact along the
  // short axis and too small along the long one. With radii 40 and 50, a point 10 pixels past the
  // long end gives (60 / 50 - 1) * 40 = 8. Both radii must be non-zero.
  const float dx = (x - cx) / rx;
  const float dy = (y - cy) / ry;
  return (std::sqrt(dx * dx + dy * dy) - 1.0f) * std::min(rx, ry);
}

float segmentDistance(float px, float py, float ax, float ay, float bx, float by) {
  const float vx = bx - ax, vy = by - ay;
  const float wx = px - ax, wy = py - ay;
  const float len2 = vx * vx + vy * vy;
  // Clamping t to the segment gives round ends: from (0,0) to (10,0), the point (13,4) has t 1.3,
  // cut to 1, and distance 5. A segment of zero length falls back to the distance from its first
  // point.
  const float t = len2 > 0 ? clamp01((wx * vx + wy * vy) / len2) : 0.0f;
  const float dx = wx - t * vx, dy = wy - t * vy;
  return std::sqrt(dx * dx + dy * dy);
}

// Everything about the scene's geometry, in pixels of the rendered size.
struct Geometry {
  float s = 1;  // pixels per unit at 400 rows
  // The floats without a default hold no usable value until makeGeometry has filled them in.
  float headX, headY, headRx, headRy;
  float torsoX, torsoY, torsoRx, torsoRy;
  float shirtX, shirtY, shirtRx, shirtRy;
  float neckAx, neckAy, neckBx, neckBy, neckR;
  float hairX, hairY, hairRx, hairRy;
  float hairWaveAmp, hairWave[3], hairPhase[3];
  float armAx, armAy, armBx, armBy, armR, handR;
  // The arm's whole travel during the exposure; renderRows samples it from minus half to plus
  // half. It stays zero without motion blur.
  float motionX = 0, motionY = 0;
  float fabricAx, fabricAy, fabricBx, fabricBy, fabricR;
  float shadowDx, shadowDy, shadowBlur;
  // A fold is a straight line given by its unit normal (nx, ny) and its offset from the image's
  // origin along that normal. A negative amplitude darkens the fold, crease is the light step
  // across it, and ripple is in radians per pixel along it.
  struct Wrinkle {
    float nx, ny, offset, width, amplitude, crease, ripple;
  };
  std::vector<Wrinkle> wrinkles;
};

// Sizes are fractions of the frame or multiples of s, so one recipe keeps its look at another
// resolution. The seed formula differs from those of makeRecipe and drawStrands, which gives the
// shapes a stream of their own. A draw added in the middle shifts every value after it.
Geometry makeGeometry(const SceneRecipe& recipe) {
  Rng rng(recipe.seed * 0x2545F4914F6CDD1Dull + std::uint64_t(recipe.index) * 7919u + 17u);
  Geometry g;
  const float w = float(recipe.width), h = float(recipe.height);
  g.s = h / 400.0f;
  const float cx = w * rng.uniform(0.36f, 0.64f);
  g.headX = cx + w * rng.uniform(-0.03f, 0.03f);
  g.headY = h * rng.uniform(0.27f, 0.37f);
  g.headRx = h * rng.uniform(0.085f, 0.11f);
  g.headRy = g.headRx * rng.uniform(1.2f, 1.38f);
  g.torsoX = cx;
  // The cap by height stops a wide frame from stretching the torso: at 1920 x 1080 a draw of 0.27
  // gives 518 pixels, cut to about 454.
  g.torsoRx = std::min(w * rng.uniform(0.17f, 0.27f), h * 0.42f);
  g.torsoRy = h * rng.uniform(0.55f, 0.68f);
  // Puts the torso's top a quarter of headRy below the head ellipse. Its lower end lies about 1.5
  // frame heights down or further, so the body always runs out of the picture.
  g.torsoY = g.headY + g.headRy * 1.25f + g.torsoRy;
  g.shirtX = cx;
  g.shirtRx = g.torsoRx * 0.32f;
  g.shirtRy = g.torsoRy * 0.35f;
  g.shirtY = g.torsoY - g.torsoRy + g.shirtRy * 0.7f;
  g.neckAx = g.headX;
  // The neck starts at the head's centre, where the head, painted later, covers its upper end; the
  // other end reaches slightly into the torso so that no gap opens.
  g.neckAy = g.headY;
  g.neckBx = cx;
  g.neckBy = g.torsoY - g.torsoRy + h * 0.02f;
  g.neckR = g.headRx * 0.42f;
  const bool longHair = rng.chance(0.4);
  g.hairX = g.headX;
  g.hairRx = g.headRx * rng.uniform(1.08f, 1.25f);
  g.hairRy = g.headRy * (longHair ? rng.uniform(1.5f, 1.9f) : rng.uniform(1.02f, 1.12f));
  // Most of the extra length hangs down. With headRy 100 and hairRy 190 the centre moves by -12 +
  // 72 = 60, so the hair reaches 130 above the head's centre and 250 below it.
  g.hairY = g.headY - g.headRy * 0.12f + (g.hairRy - g.headRy) * 0.8f;
  g.hairWaveAmp = g.s * rng.uniform(1.0f, 4.0f);
  for (int i = 0; i < 3; ++i) {
    // The frequencies must be whole numbers: renderRows feeds them an atan2 angle that jumps from
    // pi to -pi, and a fraction would leave a step in the outline there.
    g.hairWave[i] = float(rng.below(9) + 3 + 4 * i);
    g.hairPhase[i] = rng.uniform(0.0f, 6.28f);
  }
  const float side = rng.chance(0.5) ? 1.0f : -1.0f;
  g.armAx = cx + side * g.torsoRx * 0.75f;
  g.armAy = g.torsoY - g.torsoRy * 0.72f;
  g.armBx = cx + side * w * rng.uniform(0.2f, 0.34f);
  g.armBy = h * rng.uniform(0.32f, 0.62f);
  g.armR = h * rng.uniform(0.028f, 0.038f);
  g.handR = g.armR * 1.35f;
  // These two draws happen only with motion blur, so switching it changes the fabric, shadow and
  // wrinkle values drawn below.
  if (recipe.motionBlur) {
    const float angle = rng.uniform(0.0f, 6.28f);
    const float length = h * rng.uniform(0.03f, 0.09f);
    g.motionX = std::cos(angle) * length;
    g.motionY = std::sin(angle) * length;
  }
  // Drawn even when the recipe has no fabric, so that switch leaves the shadow and the wrinkles
  // unchanged.
  g.fabricAx = cx - g.torsoRx * rng.uniform(0.9f, 1.3f);
  g.fabricAy = g.torsoY - g.torsoRy * rng.uniform(0.55f, 0.75f);
  g.fabricBx = cx + g.torsoRx * rng.uniform(0.9f, 1.3f);
  g.fabricBy = g.torsoY - g.torsoRy * rng.uniform(0.3f, 0.5f);
  g.fabricR = h * rng.uniform(0.04f, 0.07f);
  g.shadowDx = w * rng.uniform(-0.12f, 0.12f);
  g.shadowDy = h * rng.uniform(-0.02f, 0.06f);
  g.shadowBlur = h * rng.uniform(0.03f, 0.09f);
  for (int i = 0; i < recipe.wrinkles; ++i) {
    Geometry::Wrinkle k;
    const float angle = rng.uniform(0.0f, 3.14f);
    k.nx = std::cos(angle);
    k.ny = std::sin(angle);
    // This is the normal's product with a random point on the diagonal from (0,0) to (w,h), so
    // each fold crosses the frame.
    k.offset = (k.nx * w + k.ny * h) * rng.uniform(0.0f, 1.0f);
    k.width = h * rng.uniform(0.01f, 0.06f);
    k.amplitude = rng.uniform(-0.16f, 0.1f);
    k.crease = rng.uniform(0.0f, 0.06f);
    // Divided by the height, so a fold ripples through 3 to 14 radians per frame height at any
    // resolution.
    k.ripple = rng.uniform(3.0f, 14.0f) / h;
    g.wrinkles.push_back(k);
  }
  return g;
}

struct Strands {
  std::vector<float> coverage;  // empty when the scene has none
};

// Hair strands, drawn one at a time: each strand's coverage is the largest
// over its segments (so joints do not count twice), and strands combine as
// independent layers.
Strands drawStrands(const SceneRecipe& recipe, const Geometry& g) {
  // Returning early leaves coverage empty, which renderRows tests before it reads the map.
  Strands out;
  if (recipe.strands <= 0) return out;
  const int w = recipe.width, h = recipe.height;
  out.coverage.assign(std::size_t(w) * h, 0.0f);
  // Scratch for the strand being drawn. The touched list lets merging and clearing visit only that
  // strand's pixels instead of the whole picture for each strand.
  std::vector<float> own(std::size_t(w) * h, 0.0f);
  std::vector<std::size_t> touched;
  Rng rng(recipe.seed * 0x9E3779B97F4A7C15ull + std::uint64_t(recipe.index) * 104729u + 3u);
  for (int n = 0; n < recipe.strands; ++n) {
    // Upper two thirds of the hair's outline, outward with some spread.
    const float phi = rng.uniform(-3.05f, -0.09f) + (rng.chance(0.25) ? rng.uniform(0.0f, 1.2f) : 0.0f);
    const float ox = std::cos(phi), oy = std::sin(phi);
    // Roots follow only the first of the three waves that shape the hair's outline in renderRows,
    // and start 2 units further in.
    const float wave = g.hairWaveAmp * std::sin(g.hairWave[0] * phi + g.hairPhase[0]);
    const float sx = g.hairX + ox * (g.hairRx + wave - 2.0f * g.s);
    const float sy = g.hairY + oy * (g.hairRy + wave - 2.0f * g.s);
    const float turn = rng.uniform(-0.7f, 0.7f);
    // Rotates the outward direction by turn, at most 0.7 radians or about 40 degrees either way.
    const float dx = ox * std::cos(turn) - oy * std::sin(turn);
    const float dy = oy * std::cos(turn) + ox * std::sin(turn);
    const float length = h * (recipe.fineHair ? rng.uniform(0.03f, 0.16f) : rng.uniform(0.02f, 0.08f));
    const float bend = rng.uniform(-0.35f, 0.35f) * length;
    const float ex = sx + dx * length, ey = sy + dy * length;
    // Control point of a quadratic curve, moved sideways from the middle by bend. The curve itself
    // moves half as far: a bend of 10 pixels shifts its middle by 5.
    const float cxp = (sx + ex) * 0.5f - dy * bend, cyp = (sy + ey) * 0.5f + dx * bend;
    const float width = std::max(0.3f, g.s * (recipe.fineHair ? rng.uniform(0.3f, 0.9f) : rng.uniform(0.7f, 1.8f)));
    const float opacity = rng.uniform(0.45f, 1.0f);
    // About one segment per 4 units of length plus four more; 40 pixels at 400 rows give 14.
    const int segments = std::max(4, int(length / (4.0f * g.s)) + 4);
    float px = sx, py = sy;
    // The profile below reaches zero at max(width, 1) / 2 + 0.5 from the line, which is never more
    // than this, so the box cuts nothing off.
    const float reach = width * 0.5f + 1.0f;
    for (int k = 1; k <= segments; ++k) {
      const float t = float(k) / segments;
      const float qx = (1 - t) * (1 - t) * sx + 2 * (1 - t) * t * cxp + t * t * ex;
      const float qy = (1 - t) * (1 - t) * sy + 2 * (1 - t) * t * cyp + t * t * ey;
      // Clipping to the image leaves an empty range for a segment that lies wholly outside it.
      const int x0 = std::max(0, int(std::floor(std::min(px, qx) - reach)));
      const int x1 = std::min(w - 1, int(std::ceil(std::max(px, qx) + reach)));
      const int y0 = std::max(0, int(std::floor(std::min(py, qy) - reach)));
      const int y1 = std::min(h - 1, int(std::ceil(std::max(py, qy) + reach)));
      for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
          const float d = segmentDistance(x + 0.5f, y + 0.5f, px, py, qx, qy);
          // A line's box-filtered profile: full width coverage for strands
          // wider than a pixel, proportionally less for finer ones.
          const float c = std::min(1.0f, width) * clamp01(std::max(width, 1.0f) * 0.5f + 0.5f - d) * opacity;
          if (c <= 0) continue;
          // Strands thin out toward their tips.
          const float taper = 1.0f - 0.6f * t * t;
          const std::size_t i = std::size_t(y) * w + x;
          // The taper is at least 0.4 and c is positive here, so a pixel already visited is
          // non-zero and is listed once.
          if (own[i] == 0.0f) touched.push_back(i);
          own[i] = std::max(own[i], c * taper);
        }
      }
      px = qx;
      py = qy;
    }
    for (const std::size_t i : touched) {
      // What shows through both layers is the product of their gaps: 0.5 and 0.5 give 0.75.
      // Clearing own here readies it for the next strand.
      out.coverage[i] = 1.0f - (1.0f - out.coverage[i]) * (1.0f - own[i]);
      own[i] = 0.0f;
    }
    touched.clear();
  }
  return out;
}

// Colours are held multiplied by coverage. clean takes the layers' own colours and becomes the
// truth; spilled takes the same layers tinted by the backdrop and becomes the photo. Both share
// the one coverage a.
struct Accumulator {
  float a = 0;
  float clean[3] = {0, 0, 0};
  float spilled[3] = {0, 0, 0};
  // Lays a layer of coverage c and colour col over what is there; `rim`
  // is how much backdrop light its colour takes on here.
  void over(float c, Rgb col, float rim, const float backdrop[3]) {
    if (c <= 0) return;
    const float cc[3] = {col.r, col.g, col.b};
    for (int k = 0; k < 3; ++k) {
      // The tint is a mix, not an addition: colour 100 under backdrop 200 with rim 0.3 gives 130.
      const float lit = cc[k] * (1.0f - rim) + backdrop[k] * rim;
      clean[k] = c * cc[k] + (1 - c) * clean[k];
      spilled[k] = c * lit + (1 - c) * spilled[k];
    }
    a = c + (1 - c) * a;
  }
};

// Fills rows rowBegin up to but not including rowEnd. The scene's buffers must have their full
// size already, since pixels are written by index; callers on several threads need ranges that do
// not overlap. Layers go from back to front, so the order of the over calls decides what hides
// what.
void renderRows(const SceneRecipe& recipe, const Geometry& g, const Strands& strands, Scene& scene, int rowBegin,
                int rowEnd) {
  const int w = recipe.width, h = recipe.height;
  // The floor of 0.7 pixels keeps outlines antialiased in small renders, where the scaled softness
  // would shrink to almost nothing.
  const float edge = std::max(0.7f, recipe.edgeSoftness * g.s);
  const float hardEdge = std::max(0.7f, g.s * 0.9f);
  const float spillWidth = recipe.spillWidth * g.s;
  // The squared half diagonal, which makes r2 below 0 at the centre and 1 in the corners.
  const float diag2 = 0.25f * (float(w) * w + float(h) * h);
  const float gcos = std::cos(recipe.gradientAngle), gsin = std::sin(recipe.gradientAngle);
  const Rgb clothing = get(recipe.clothingRgb), second = get(recipe.secondClothingRgb), skin = get(recipe.skinRgb),
            hair = get(recipe.hairRgb), fabric = get(recipe.fabricRgb);
  const Rgb strandColour{hair.r * 1.1f + 8, hair.g * 1.1f + 8, hair.b * 1.1f + 8};
  constexpr int kMotionSamples = 12;
  // Pixels outside this box skip the arm layer, which under motion blur costs twelve distance
  // tests each.
  const float armX0 = std::min(g.armAx, g.armBx) - g.handR - std::fabs(g.motionX) - 4 * edge;
  const float armX1 = std::max(g.armAx, g.armBx) + g.handR + std::fabs(g.motionX) + 4 * edge;
  const float armY0 = std::min(g.armAy, g.armBy) - g.handR - std::fabs(g.motionY) - 4 * edge;
  const float armY1 = std::max(g.armAy, g.armBy) + g.handR + std::fabs(g.motionY) + 4 * edge;

  // Half coverage on the outline, with a ramp of the given width centred on it: for width 2,
  // distances of -1, 0, 0.5 and 1 give 1, 0.5, 0.25 and 0.
  auto coverage = [](float sd, float width) { return clamp01(0.5f - sd / width); };
  // Full spill on the outline and outside it, fading inward by a factor of e per spillWidth: spill
  // 0.3 and width 4 leave 0.11 at 4 pixels inside. spillWidth is a divisor and must be above zero.
  auto rimOf = [&](float sd) { return recipe.spill * std::exp(-std::max(0.0f, -sd) / spillWidth); };
  auto armDistance = [&](float x, float y) {
    const float arm = segmentDistance(x, y, g.armAx, g.armAy, g.armBx, g.armBy) - g.armR;
    const float hand = ellipseDistance(x, y, g.armBx, g.armBy, g.handR, g.handR * 1.2f);
    return std::min(arm, hand);
  };
  // The shadow is cast by the torso and the plain hair ellipse only; arm, strands, fabric and the
  // hair's waves are left out.
  auto bodyDistance = [&](float x, float y) {
    return std::min(ellipseDistance(x, y, g.torsoX, g.torsoY, g.torsoRx, g.torsoRy),
                    ellipseDistance(x, y, g.hairX, g.hairY, g.hairRx, g.hairRy));
  };

  for (int y = rowBegin; y < rowEnd; ++y) {
    // A generator per row keeps the noise independent of how rows are shared among threads; one
    // per call would tie the photo to the thread count.
    Rng noise(recipe.seed * 0xD1B54A32D192ED03ull + std::uint64_t(recipe.index) * 0x100000001B3ull + std::uint64_t(y));
    for (int x = 0; x < w; ++x) {
      const float fx = x + 0.5f, fy = y + 0.5f;
      // The backdrop's light.
      const float px = fx / w - 0.5f, py = fy / h - 0.5f;
      // The bracket spans about -0.71 to 0.71 at most, and the 1.4 stretches that to nearly 1. A
      // gradient of 0.35 at 45 degrees thus runs from about 0.65 in one corner to 1.35 in the
      // opposite one.
      float light = recipe.exposure * (1.0f + recipe.gradient * (px * gcos + py * gsin) * 1.4f);
      const float r2 = ((fx - 0.5f * w) * (fx - 0.5f * w) + (fy - 0.5f * h) * (fy - 0.5f * h)) / diag2;
      light *= 1.0f - recipe.vignette * r2;
      for (const auto& k : g.wrinkles) {
        const float d = fx * k.nx + fy * k.ny - k.offset;
        const float along = -fx * k.ny + fy * k.nx;
        const float bump = std::exp(-(d / k.width) * (d / k.width)) * (1.0f + 0.35f * std::sin(along * k.ripple));
        // The sign flips across the fold, so one side is lifted and the other lowered, fading
        // within a quarter of the width. With makeGeometry's ranges the combined factor stays
        // above 0.7, so light cannot turn negative here.
        const float crease = (d > 0 ? 1.0f : -1.0f) * k.crease * std::exp(-std::fabs(d) / (0.25f * k.width));
        light *= 1.0f + k.amplitude * bump + crease;
      }
      if (recipe.shadow > 0) {
        // Looking up the body at the shifted-back position moves its shadow by +shadowDx,
        // +shadowDy.
        const float sd = bodyDistance(fx - g.shadowDx, fy - g.shadowDy);
        light *= 1.0f - recipe.shadow * clamp01(0.5f - sd / g.shadowBlur);
      }
      // Left unclamped: strong light can lift a channel past 255 until the final value is written.
      float backdrop[3];
      for (int k = 0; k < 3; ++k) backdrop[k] = recipe.backdropRgb[k] * light;

      Accumulator acc;
      // Subject light: a soft key from one side.
      const float subjectLight = 0.82f + 0.22f * std::tanh((fx - g.torsoX) / (0.6f * g.torsoRx + 1));
      auto shade = [&](Rgb c) { return Rgb{c.r * subjectLight, c.g * subjectLight, c.b * subjectLight}; };

      float sd = ellipseDistance(fx, fy, g.torsoX, g.torsoY, g.torsoRx, g.torsoRy);
      acc.over(coverage(sd, edge), shade(clothing), rimOf(sd), backdrop);
      sd = ellipseDistance(fx, fy, g.shirtX, g.shirtY, g.shirtRx, g.shirtRy);
      // The inner shirt keeps a sharp edge even in a defocused scene and takes no spill.
      acc.over(coverage(sd, hardEdge), shade(second), 0.0f, backdrop);
      sd = segmentDistance(fx, fy, g.neckAx, g.neckAy, g.neckBx, g.neckBy) - g.neckR;
      acc.over(coverage(sd, edge), shade(skin), rimOf(sd), backdrop);
      {
        const float ddx = fx - g.hairX, ddy = fy - g.hairY;
        const float phi = std::atan2(ddy, ddx);
        float wave = 0;
        for (int i = 0; i < 3; ++i) wave += std::sin(g.hairWave[i] * phi + g.hairPhase[i]) / float(i + 1);
        // Subtracting the wave pushes the outline outward where it is positive. The weights 1, 1/2
        // and 1/3 allow at most 1.83 times hairWaveAmp.
        sd = ellipseDistance(fx, fy, g.hairX, g.hairY, g.hairRx, g.hairRy) - g.hairWaveAmp * wave;
        // The hair mass has a fuzzy outline of its own.
        acc.over(coverage(sd, std::max(edge, 2.2f * g.s)) * 0.97f, shade(hair), rimOf(sd), backdrop);
      }
      // Painted after the hair so that the face lies in front of it; the loose strands follow and
      // may cross the face.
      sd = ellipseDistance(fx, fy, g.headX, g.headY, g.headRx, g.headRy);
      acc.over(coverage(sd, edge), shade(skin), rimOf(sd), backdrop);
      if (!strands.coverage.empty()) {
        const float c = strands.coverage[std::size_t(y) * w + x];
        // The map holds no distance to an edge, so strands take a fixed share of the spill. Their
        // colour also skips the subject's shading.
        acc.over(c, strandColour, recipe.spill * 0.85f, backdrop);
      }
      if (fx >= armX0 && fx <= armX1 && fy >= armY0 && fy <= armY1) {
        float c = 0;
        float nearest = 1e9f;
        if (recipe.motionBlur) {
          for (int k = 0; k < kMotionSamples; ++k) {
            // Samples run from -0.5 to 0.5 with both ends included. A pixel the arm covers fully
            // in 6 of the 12 gets coverage 0.5, while its spill follows the closest pass.
            const float t = float(k) / (kMotionSamples - 1) - 0.5f;
            const float d = armDistance(fx - g.motionX * t, fy - g.motionY * t);
            nearest = std::min(nearest, d);
            c += coverage(d, edge);
          }
          c /= kMotionSamples;
        } else {
          nearest = armDistance(fx, fy);
          c = coverage(nearest, edge);
        }
        acc.over(c, shade(skin), rimOf(nearest), backdrop);
      }
      if (recipe.fabric) {
        sd = segmentDistance(fx, fy, g.fabricAx, g.fabricAy, g.fabricBx, g.fabricBy) - g.fabricR;
        // Opacity scales the coverage itself, so fabric over bare backdrop has a true alpha below
        // 1 across its whole width.
        acc.over(coverage(sd, std::max(edge, 1.5f * g.s)) * recipe.fabricOpacity, shade(fabric), rimOf(sd) * 0.5f,
                 backdrop);
      }

      const std::size_t i = std::size_t(y) * w + x;
      scene.alpha[i] = acc.a;
      // Divides the coverage back out to get the subject's own colour; where nothing covers the
      // pixel it is set to zero.
      for (int k = 0; k < 3; ++k) scene.foreground[3 * i + k] = acc.a > 0 ? acc.clean[k] / acc.a : 0.0f;
      // Sensor noise grows with the signal; partly shared by the channels.
      const float shared = noise.gauss();
      std::uint8_t* out = &scene.photo[4 * i];
      for (int k = 0; k < 3; ++k) {
        // spilled already carries its coverage, so only the uncovered share of the backdrop is
        // added.
        const float value = acc.spilled[k] + (1 - acc.a) * backdrop[k];
        // A recipe noise of 2 gives a sigma of 1.0 at black, about 2.2 at level 128 and 3.0 at
        // 255. The max keeps the root's argument positive.
        const float sigma = recipe.noise * std::sqrt(0.25f + std::max(0.0f, value) / 128.0f);
        const float noisy = value + sigma * (0.5f * shared + 0.85f * noise.gauss());
        // Memory order blue, green, red.
        out[2 - k] = std::uint8_t(std::lround(std::min(255.0f, std::max(0.0f, noisy))));
      }
      out[3] = 255;
    }
  }
}

}  // namespace

// Neither width nor height enters a draw, so the same seed and index give the same choices at any
// size. As in makeGeometry, an inserted draw changes all later ones.
SceneRecipe makeRecipe(std::uint64_t seed, int index, int width, int height) {
  Rng rng(seed * 0x9E3779B97F4A7C15ull + std::uint64_t(index) * 0xC2B2AE3D27D4EB4Full + 1u);
  SceneRecipe s;
  s.seed = seed;
  s.index = index;
  s.width = width;
  s.height = height;
  // Indexes 2, 5, 8 and so on are blue, the rest green.
  s.backdrop = index % 3 == 2 ? Backdrop::Blue : Backdrop::Green;
  // The braces in the calls below guarantee that the channels are drawn from left to right; plain
  // function arguments would not.
  if (s.backdrop == Backdrop::Green) {
    set(s.backdropRgb, {rng.uniform(15, 75), rng.uniform(135, 210), rng.uniform(40, 115)});
  } else {
    set(s.backdropRgb, {rng.uniform(10, 55), rng.uniform(45, 115), rng.uniform(150, 220)});
  }
  s.exposure = rng.uniform(0.55f, 1.08f);
  // Light changes every three scenes, so nine in a row pair each kind of light with two green
  // backdrops and one blue.
  const int lightKind = (index / 3) % 3;  // even, uneven, vignetted
  s.gradient = lightKind == 1 ? rng.uniform(0.35f, 0.5f) : rng.uniform(0.0f, 0.1f);
  s.gradientAngle = rng.uniform(0.0f, 6.28f);
  s.vignette = lightKind == 2 ? rng.uniform(0.3f, 0.5f) : rng.uniform(0.0f, 0.08f);
  s.wrinkles = rng.below(7);
  s.shadow = rng.chance(0.5) ? rng.uniform(0.1f, 0.45f) : 0.0f;
  s.noise = rng.uniform(1.0f, 4.0f);
  s.spill = rng.uniform(0.0f, 0.35f);
  s.spillWidth = rng.uniform(2.0f, 10.0f);
  // The two ranges leave a gap around 1.5, the value the label uses to mark a scene as soft.
  s.edgeSoftness = rng.chance(0.3) ? rng.uniform(2.0f, 6.0f) : rng.uniform(0.8f, 1.4f);
  s.fineHair = rng.chance(0.5);
  s.strands = rng.chance(0.15) ? 0 : (s.fineHair ? 300 + rng.below(600) : 120 + rng.below(300));
  s.motionBlur = rng.chance(0.35);
  s.fabric = rng.chance(0.35);
  s.fabricOpacity = rng.uniform(0.3f, 0.7f);
  // Clothing cycles through the palette so that every colour near the key
  // appears in a run of a dozen scenes.
  if (s.backdrop == Backdrop::Green) {
    // Numbers the green scenes without gaps: indexes 0, 1, 3, 4, 6, 7 become 0 to 5, so scene 7
    // wears grey. The twelve colours repeat after 18 scenes.
    const auto& c = kGreenScreenClothes[(index / 3 * 2 + index % 3) % std::size(kGreenScreenClothes)];
    s.clothingName = c.name;
    set(s.clothingRgb, c.rgb);
    set(s.secondClothingRgb, kGreenScreenClothes[rng.below(int(std::size(kGreenScreenClothes)))].rgb);
    set(s.fabricRgb, kGreenScreenClothes[rng.below(int(std::size(kGreenScreenClothes)))].rgb);
  } else {
    const auto& c = kBlueScreenClothes[(index / 3) % std::size(kBlueScreenClothes)];
    s.clothingName = c.name;
    set(s.clothingRgb, c.rgb);
    set(s.secondClothingRgb, kBlueScreenClothes[rng.below(int(std::size(kBlueScreenClothes)))].rgb);
    set(s.fabricRgb, kBlueScreenClothes[rng.below(int(std::size(kBlueScreenClothes)))].rgb);
  }
  set(s.skinRgb, kSkins[rng.below(int(std::size(kSkins)))]);
  set(s.hairRgb, kHairs[rng.below(int(std::size(kHairs)))]);
  static const char* const kLight[] = {"even", "uneven", "vignette"};
  s.label = std::string(s.backdrop == Backdrop::Green ? "green" : "blue") + "/" + kLight[lightKind] + "/" +
            s.clothingName + (s.strands ? (s.fineHair ? "/finehair" : "/hair") : "") + (s.motionBlur ? "/motion" : "") +
            (s.fabric ? "/fabric" : "") + (s.edgeSoftness > 1.5f ? "/soft" : "");
  return s;
}

std::vector<SceneRecipe> sceneList(std::uint64_t seed, int count, int width, int height, int large) {
  std::vector<SceneRecipe> list;
  for (int i = 0; i < count; ++i) {
    // Only the size differs for the large scenes, since it plays no part in the recipe's draws.
    const bool big = i >= count - large;
    list.push_back(makeRecipe(seed, i, big ? 6000 : width, big ? 4000 : height));
  }
  return list;
}

Scene renderScene(const SceneRecipe& recipe, int threads) {
  Scene scene;
  scene.recipe = recipe;
  const std::size_t n = std::size_t(recipe.width) * recipe.height;
  // The buffers get their final size before any thread starts, because the workers write into them
  // by index.
  scene.photo.assign(4 * n, 0);
  scene.alpha.assign(n, 0.0f);
  scene.foreground.assign(3 * n, 0.0f);
  const Geometry g = makeGeometry(recipe);
  const Strands strands = drawStrands(recipe, g);
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of one.
  if (threads <= 0) threads = int(std::max(1u, std::thread::hardware_concurrency()));
  threads = std::min(threads, recipe.height);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    // Each band ends where the next begins: 10 rows on 4 threads split at 0, 2, 5, 7 and 10.
    const int begin = int(std::int64_t(recipe.height) * t / threads);
    const int end = int(std::int64_t(recipe.height) * (t + 1) / threads);
    // begin and end are copied because they end with this loop pass; the objects held by reference
    // outlive the threads, which are joined below.
    workers.emplace_back([&, begin, end] { renderRows(recipe, g, strands, scene, begin, end); });
  }
  for (auto& worker : workers) worker.join();
  return scene;
}

// Encodes to memory and decodes again, so the result carries JPEG's losses but keeps the photo's
// size and layout. jpegBytes may be null; otherwise it receives the encoded file.
std::vector<std::uint8_t> cameraRoundTrip(const Scene& scene, int quality, std::vector<std::uint8_t>* jpegBytes) {
  const int w = scene.recipe.width, h = scene.recipe.height;
  Magick::Image image(unsigned(w), unsigned(h), "BGRA", Magick::CharPixel, scene.photo.data());
  // JPEG stores no alpha channel, so it is dropped before encoding.
  image.matte(false);
  image.magick("JPEG");
  image.quality(unsigned(quality));
  // Chroma at half resolution in both directions, as cameras write it.
  MagickLib::CloneString(&image.imageInfo()->sampling_factor, "2x2,1x1,1x1");
  Magick::Blob blob;
  image.write(&blob);
  if (jpegBytes) {
    const auto* bytes = static_cast<const std::uint8_t*>(blob.data());
    jpegBytes->assign(bytes, bytes + blob.length());
  }
  Magick::Image decoded(blob);
  std::vector<std::uint8_t> out(std::size_t(w) * h * 4);
  decoded.write(0, 0, unsigned(w), unsigned(h), "BGRA", Magick::CharPixel, out.data());
  // Makes the result opaque whatever the export put into the alpha bytes.
  for (std::size_t i = 3; i < out.size(); i += 4) out[i] = 255;
  return out;
}

}  // namespace mtr::keyquality

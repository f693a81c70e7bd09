#pragma once

// Synthetic green- and blue-screen photographs with a known matte. Every
// scene follows from (seed, index, size) alone, whatever the thread count.

#include <cstdint>
#include <string>
#include <vector>

namespace mtr::keyquality {

enum class Backdrop { Green, Blue };

// What the scene shows, drawn from the seed before any pixel is made.
struct SceneRecipe {
  std::uint64_t seed = 0;
  int index = 0;
  int width = 0;
  int height = 0;
  Backdrop backdrop = Backdrop::Green;
  float backdropRgb[3] = {0, 0, 0};  // under full light, 0..255
  // Light over the backdrop: exposure, a linear gradient (brightest over
  // darkest corner up to about 2) and a vignette.
  float exposure = 1.0f;
  float gradient = 0.0f;
  float gradientAngle = 0.0f;
  float vignette = 0.0f;
  int wrinkles = 0;
  float shadow = 0.0f;  // strength of the subject's shadow on the backdrop
  float noise = 1.0f;   // sensor noise, levels at mid grey
  float spill = 0.0f;   // share of backdrop colour reflected onto the rim
  float spillWidth = 4.0f;
  float edgeSoftness = 1.0f;  // in pixels at 400 rows; defocus above 1.5
  int strands = 0;
  bool fineHair = false;
  bool motionBlur = false;
  bool fabric = false;
  float clothingRgb[3] = {0, 0, 0};
  float secondClothingRgb[3] = {0, 0, 0};
  float skinRgb[3] = {0, 0, 0};
  float hairRgb[3] = {0, 0, 0};
  float fabricRgb[3] = {0, 0, 0};
  float fabricOpacity = 0.5f;
  std::string clothingName;
  std::string label;  // one short line for the table
};

struct Scene {
  SceneRecipe recipe;
  // The photograph before compression: 8-bit B, G, R, A (opaque).
  std::vector<std::uint8_t> photo;
  // The truth: coverage 0..1 and the subject's own colour (red, green, blue
  // 0..255, free of backdrop spill), per pixel.
  std::vector<float> alpha;
  std::vector<float> foreground;
};

// The scene list of a run: `count` scenes of width x height, except the
// last `large` ones, which are 6000 x 4000.
std::vector<SceneRecipe> sceneList(std::uint64_t seed, int count, int width, int height, int large);

// One scene's recipe, drawn from the seed and its index.
SceneRecipe makeRecipe(std::uint64_t seed, int index, int width, int height);

// Renders the recipe's pixels on `threads` threads (0: one per processor).
Scene renderScene(const SceneRecipe& recipe, int threads = 0);

// The photograph as a camera delivers it: JPEG of the given quality with
// 4:2:0 chroma, decoded again. B, G, R, A bytes.
std::vector<std::uint8_t> cameraRoundTrip(const Scene& scene, int quality, std::vector<std::uint8_t>* jpegBytes);

}  // namespace mtr::keyquality

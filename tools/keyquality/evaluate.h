#pragma once

// Scores a keyed photo against a scene's truth.

#include <cstdint>
#include <vector>

#include "scene.h"

namespace mtr::keyquality {

struct Scores {
  double sad = 0;       // sum of |alpha - true alpha|, alpha in 0..1, in thousands
  double mse = 0;       // mean squared alpha error, times 1000
  double gradient = 0;  // sum of squared differences of the alpha gradient (sigma 1.4)
  double composite = 0; // mean |composite - true composite| over grey and red, levels
  double bandSad = 0;   // the SAD inside the edge band, in thousands
  double bandComposite = 0;
  double bandPixels = 0;
  // Where the SAD lies: over pure backdrop (true alpha 0: a veil) and over
  // the solid subject (true alpha 1: holes), in thousands.
  double backdropSad = 0;
  double subjectSad = 0;
};

// The edge band: pixels whose true alpha lies strictly between 0 and 1,
// dilated by `radius` pixels. One byte per pixel, 1 inside.
std::vector<std::uint8_t> edgeBand(const Scene& scene, int radius);

// The band radius used for a scene of that size: 3 pixels at 400 rows and
// more for larger photographs.
int bandRadius(int height);

// keyed: B, G, R, A bytes per pixel, colours not premultiplied.
Scores evaluate(const Scene& scene, const std::vector<std::uint8_t>& band, const std::uint8_t* keyed);

// Only the alpha SAD (in thousands): cheap enough for searches and tests.
double alphaSad(const Scene& scene, const std::uint8_t* keyed);

}  // namespace mtr::keyquality

#pragma once

#include <vector>

#include "imaging/core/ovimage8.h"

namespace orv::bench {

// A synthetic studio portrait: a subject with soft edges, green spill on its
// rim and fine semi-transparent hair strands, in front of an unevenly lit,
// noisy green backdrop. The same size always gives the same bytes.
// The backdrop's colour under full light, red, green, blue: the key colour a
// detection would report and the one the keyers are given.
constexpr image::uchar kBackdropRgb[3] = {40, 175, 75};

struct GreenScreen {
  int width = 0;
  int height = 0;
  // 8-bit BGRA, opaque: what the camera delivers.
  std::vector<image::uchar> photo;
  // The same colours with the subject's true coverage as alpha: the input of
  // matte refiners such as erosion.
  std::vector<image::uchar> matte;

  std::size_t byteSize() const { return photo.size(); }
};

// The picture of that size, made on first use and kept for the whole run.
// Shared by every benchmark: read it, never write it.
GreenScreen& greenScreen(int width, int height);

// Frees the pixels of that size's picture (made first if need be), for the
// peak-memory children: the benchmarks' own copies of the photo are not the
// program's memory. The picture must not be used afterwards.
void releaseGreenScreen(int width, int height);

// Wraps caller memory of width x height BGRA pixels without copying.
image::OvImage8Ptr wrapPixels(std::vector<image::uchar>& pixels, int width, int height);

}  // namespace orv::bench

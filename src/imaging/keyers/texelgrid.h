#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "imaging/core/eyeregion.h"
#include "imaging/core/glsl.h"

namespace orv::image::PerformEyeDetectionNS {

using uchar = unsigned char;

// A row-major two-dimensional buffer of the eye code (stride = width).
// create() replaces the elements by fresh default ones, except that a size
// of zero changes nothing at all; resize() keeps the old elements whenever
// they fit and only updates the size.
template <class T>
class TexelGrid {
public:
  int width = 0;
  int height = 0;
  int stride = 0;
  std::shared_ptr<T[]> data;
  int capacity = 0;

  void create(int w, int h) {
    if (w <= 0 || h <= 0) {
      return;
    }
    const int count = elementCount(w, h);
    data = std::shared_ptr<T[]>(new T[std::size_t(count)]());
    capacity = count;
    width = w;
    height = h;
    stride = w;
  }

  void resize(int w, int h) {
    w = w < 0 ? 0 : w;
    h = h < 0 ? 0 : h;
    const int count = elementCount(w, h);
    if (capacity < count) {
      data = std::shared_ptr<T[]>(new T[std::size_t(count)]());
      capacity = count;
    }
    width = w;
    height = h;
    stride = w;
  }

  T* row(int i) const { return data.get() + std::int64_t(i) * stride; }
  T& at(int i, int j) const { return data[std::int64_t(i) * stride + j]; }

private:
  // Element counts stay within int, as the capacity field is one.
  static int elementCount(int w, int h) {
    const std::int64_t count = std::int64_t(w) * h;
    if (count > INT32_MAX) {
      throw std::bad_alloc();
    }
    return static_cast<int>(count);
  }
};

// Union-find node of one texel, or a handle that reaches one group. The
// group's mean, weight, id and label live on its representative, the record
// without parent; every query re-links the records it passes straight to it.
struct GroupID {
  // Markers kept in `id`.
  static constexpr int kNoGroup = -666;
  static constexpr int kFresh = -2;
  static constexpr int kMerged = -4;
  static constexpr int kAttached = -3;
  static constexpr int kDiscarded = -1;

  float mean = 0.0f;
  float weight = 0.0f;
  GroupID* parent = nullptr;
  int id = kFresh;
  bool labelled = false;

  GroupID* representative();
  int groupId() { return representative()->id; }
  bool groupLabelled() { return representative()->labelled; }
  float groupMean() { return representative()->mean; }
  float groupWeight() { return representative()->weight; }
  void setId(int value);
  // The group number once the group is labelled, -1 before.
  int label();

  // a's group joins b's: b's representative stays and takes the weighted mean.
  // Nothing happens when both are already one group.
  static void join(GroupID* a, GroupID* b);
};

// Whether a texel is cut from its upper and from its left neighbour.
struct TexelBoundary {
  bool top = false;
  bool left = false;
};

// First texel component of every texel: min(1, redness / 4), redness being
// R^2 / (G^2 + B^2 + 0.0546875) on the unit scale, so that pupils of a
// redness of 4 or more all reach 1 and group together. `values` is resized
// to the patch.
void computeTexelValues(const TexelGrid<GLSL::cvec3>& patch, TexelGrid<GLSL::vec4>& values);

// Splits the patch into connected groups of similar value, keeps the red,
// small, round ones away from the patch's edge and appends each as a circle
// in patch coordinates to `eyes`. fromEyeBox selects the size and place
// rules of an eye box (true) or of the upper half of a face (false).
void groupRedTexels(const TexelGrid<GLSL::cvec3>& patch, const TexelGrid<GLSL::vec4>& values, float threshold,
                    bool fromEyeBox, std::vector<EyeRegion>& eyes);

}  // namespace orv::image::PerformEyeDetectionNS

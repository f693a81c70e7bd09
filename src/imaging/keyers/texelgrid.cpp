#include "imaging/keyers/texelgrid.h"

#include "imaging/core/unitmath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace orv::image::PerformEyeDetectionNS {

namespace {

// Keeps dark, colourless texels from dividing by nearly nothing.

// A kept group has a mean value of at least this...
constexpr float kMinGroupMean = 0.2f;
// ...and covers less than this share of the patch (eye boxes count a tenth).
constexpr float kMaxGroupShare = 0.02f;
constexpr float kEyeBoxShareScale = 0.1f;
constexpr float kHalfFaceShareScale = 1.0f;


// Radius limits relative to (w + h) / 4, on a 0..255 scale of the eye box or
// of a fifth of the half face.
constexpr float kEyeBoxMinRadius = 0.09803922f;   // 25/255
constexpr float kEyeBoxMaxRadius = 0.39215687f;   // 100/255
constexpr float kHalfFaceMinRadius = 0.11764706f;  // 30/255
constexpr float kHalfFaceMaxRadius = 0.54901963f;  // 140/255
constexpr float kHalfFaceRadiusScale = 0.2f;

constexpr float kMaxCircleFitError = 0.25f;
// A pupil's reddest texel must reach a redness of about 2.549 (65/255 x 10).
constexpr float kRednessScale = 0.1f;
constexpr float kMinPeakRedness = 0.25490198f;  // 65/255

inline float unit(uchar v) { return float(v) * kByteToUnit; }

inline float rednessOf(const GLSL::cvec3& c) {
  const float r = unit(c.x);
  const float g = unit(c.y);
  const float b = unit(c.z);
  return r * r / (g * g + b * b + kRednessFloor);
}

// The patch's groups, texel records and the list of group handles.
class Grouping {
public:
  Grouping(const TexelGrid<GLSL::vec4>& values, int w, int h) : w_(w), h_(h) {
    records_.create(w, h);
    boundaries_.create(w, h);
    for (int i = 0; i < h; ++i) {
      for (int j = 0; j < w; ++j) {
        GroupID& r = records_.at(i, j);
        r.mean = values.at(i, j).x;
        r.weight = 1.0f;
        r.parent = nullptr;
        r.id = GroupID::kNoGroup;
        r.labelled = false;
      }
    }
  }

  GroupID* at(int i, int j) { return &records_.at(i, j); }

  void group(const TexelGrid<GLSL::vec4>& values, float threshold) {
    int nextGroup = 0;
    for (int i = 0; i < h_; ++i) {
      for (int j = 0; j < w_; ++j) {
        GroupID* texel = at(i, j);
        GroupID* up = i > 0 ? at(i - 1, j) : texel;
        GroupID* left = j > 0 ? at(i, j - 1) : texel;
        const float p = values.at(i, j).x;
        const bool top = std::fabs(p - up->groupMean()) > threshold || i == 0;
        const bool leftCut = std::fabs(p - left->groupMean()) > threshold || j == 0;
        boundaries_.at(i, j) = {top, leftCut};
        if (top && leftCut) {
          texel->id = nextGroup++;
          texel->mean = p;
          texel->weight = 1.0f;
        } else if (top) {
          GroupID::join(texel, left);
        } else if (leftCut) {
          GroupID::join(texel, up);
        } else {
          // Both neighbours belong: the two groups become one under the
          // smaller number.
          GroupID::join(texel, left->groupId() < up->groupId() ? left : up);
          if (left->groupId() > texel->groupId()) {
            GroupID::join(left, texel);
          }
          if (up->groupId() > texel->groupId()) {
            GroupID::join(up, texel);
          }
        }
      }
    }
  }

  // Numbers the groups by their first texel in raster order; handle k reaches group k.
  void number() {
    int k = 0;
    for (int i = 0; i < h_; ++i) {
      for (int j = 0; j < w_; ++j) {
        GroupID* texel = at(i, j);
        if (!texel->groupLabelled()) {
          texel->setId(k++);
          GroupID handle;
          handle.parent = texel;
          handle.id = GroupID::kAttached;
          handles_.push_back(handle);
        }
      }
    }
  }

  void discardWeakOrLarge(bool fromEyeBox) {
    const float scale = fromEyeBox ? kEyeBoxShareScale : kHalfFaceShareScale;
    const float area = float(std::int64_t(w_) * h_);
    for (GroupID& handle : handles_) {
      const float n = handle.groupWeight();
      const float m = handle.groupMean();
      const float f = scale * n / area;
      if (m < kMinGroupMean || f >= kMaxGroupShare) {
        handle.setId(GroupID::kDiscarded);
      }
    }
  }

  void mergeTouching() {
    for (int i = 0; i < h_; ++i) {
      for (int j = 0; j < w_; ++j) {
        GroupID* texel = at(i, j);
        GroupID* neighbours[4] = {i > 0 ? at(i - 1, j) : texel, i + 1 < h_ ? at(i + 1, j) : texel,
                                  j > 0 ? at(i, j - 1) : texel, j + 1 < w_ ? at(i, j + 1) : texel};
        for (GroupID* n : neighbours) {
          const int a = texel->label();
          const int b = n->label();
          if (a >= 0 && b >= 0 && a != b) {
            if (a > b) {
              GroupID::join(texel, n);
            } else {
              GroupID::join(n, texel);
            }
          }
        }
      }
    }
  }

  void discardAtEdge() {
    auto discard = [](GroupID* texel) {
      if (texel->label() >= 0) {
        texel->setId(GroupID::kDiscarded);
      }
    };
    for (int j = 0; j < w_; ++j) {
      discard(at(0, j));
    }
    for (int j = 0; j < w_; ++j) {
      discard(at(h_ - 1, j));
    }
    for (int i = 0; i < h_; ++i) {
      discard(at(i, 0));
      discard(at(i, w_ - 1));
    }
  }

  void fillHoles() {
    for (int i = 0; i < h_; ++i) {
      fillLine(w_, [&](int t) { return at(i, t); });
    }
    for (int j = 0; j < w_; ++j) {
      fillLine(h_, [&](int t) { return at(t, j); });
    }
  }

  // Drops the handles of merged and discarded groups and numbers the rest
  // 0, 1, 2, ... in list order; returns how many remain.
  int renumber() {
    std::vector<GroupID> kept;
    for (std::size_t k = 0; k < handles_.size(); ++k) {
      if (handles_[k].groupId() == static_cast<int>(k)) {
        kept.push_back(handles_[k]);
      }
    }
    handles_.swap(kept);
    for (std::size_t k = 0; k < handles_.size(); ++k) {
      handles_[k].setId(static_cast<int>(k));
    }
    return static_cast<int>(handles_.size());
  }

private:
  // Closes the gaps of a line: everything strictly between a group's first
  // and last texel in the line becomes part of that group.
  template <class RecordAt>
  void fillLine(int n, RecordAt recordAt) {
    int pos = 0;
    while (pos < n) {
      int s = pos;
      while (s < n && recordAt(s)->label() < 0) {
        ++s;
      }
      if (s >= n) {
        return;
      }
      GroupID* start = recordAt(s);
      const int sid = start->label();
      int g = n - 1;
      while (g > s && recordAt(g)->label() != sid) {
        --g;
      }
      for (int t = s + 1; t < g; ++t) {
        GroupID* texel = recordAt(t);
        const int l = texel->label();
        if (l == sid) {
          continue;
        }
        if (l >= 0) {
          GroupID::join(texel, start);
        } else {
          // A discarded texel (a catch light, say) joins by itself, without
          // changing the group's mean or count. Its record moves, so when it
          // is the representative of its discarded group, that group's other
          // texels come along.
          GroupID* root = start->representative();
          texel->mean = 0.0f;
          texel->weight = 0.0f;
          texel->id = GroupID::kAttached;
          texel->parent = root;
        }
      }
      pos = g + 1;
    }
  }

  int w_;
  int h_;
  TexelGrid<GroupID> records_;
  TexelGrid<TexelBoundary> boundaries_;
  std::vector<GroupID> handles_;
};

struct GroupShape {
  std::int64_t sumX = 0;
  std::int64_t sumY = 0;
  std::int64_t count = 0;
  int minX = INT32_MAX;
  int maxX = -1;
  int minY = INT32_MAX;
  int maxY = -1;
  int cx = 0;
  int cy = 0;
  float r = 0.0f;
  float error = 0.0f;
  bool discarded = false;
  float peakRedness = 0.0f;
  float fSumX = 0.0f;
  float fSumY = 0.0f;
  float fCount = 0.0f;
  float fx = 0.0f;
  float fy = 0.0f;
  float radius = 0.0f;
};

// Sum of the squared relative distances of the texels outside the circle
// that belong to the group and of those inside it that do not, over the
// square root of the group's size. Texels that add nothing are skipped:
// adding zero leaves a float sum unchanged, so the raster-order sum is the same.
float circleFitError(const GroupShape& s, int groupNumber, const std::vector<int>& labels, int w, int h) {
  const int reach = static_cast<int>(std::ceil(s.r)) + 1;
  const int x0 = std::max(0, std::min(s.minX, s.cx - reach));
  const int x1 = std::min(w - 1, std::max(s.maxX, s.cx + reach));
  const int y0 = std::max(0, std::min(s.minY, s.cy - reach));
  const int y1 = std::min(h - 1, std::max(s.maxY, s.cy + reach));
  float sum = 0.0f;
  for (int i = y0; i <= y1; ++i) {
    for (int j = x0; j <= x1; ++j) {
      const std::int64_t dy = std::int64_t(s.cy) - i;
      const std::int64_t dx = std::int64_t(s.cx) - j;
      const float d = std::sqrt(float(dy * dy + dx * dx));
      const bool member = labels[std::size_t(i) * w + j] == groupNumber;
      if (member && d > s.r) {
        const float e = (d - s.r) / s.r;
        sum += e * e;
      } else if (!member && d < s.r) {
        const float e = (s.r - d) / s.r;
        sum += e * e;
      }
    }
  }
  return sum / std::sqrt(float(s.count));
}

}  // namespace

GroupID* GroupID::representative() {
  GroupID* root = this;
  while (root->parent != nullptr) {
    root = root->parent;
  }
  GroupID* p = this;
  while (p != root) {
    GroupID* next = p->parent;
    p->parent = root;
    p = next;
  }
  return root;
}

void GroupID::setId(int value) {
  GroupID* root = representative();
  root->id = value;
  root->labelled = true;
}

int GroupID::label() {
  GroupID* root = representative();
  return root->labelled ? root->id : -1;
}

void GroupID::join(GroupID* a, GroupID* b) {
  GroupID* ra = a->representative();
  GroupID* rb = b->representative();
  if (ra == rb) {
    return;  // linking a representative to itself would loop forever
  }
  ra->parent = rb;
  ra->id = kMerged;
  const float sum = rb->weight + ra->weight;
  const float factor = sum != 0.0f ? 1.0f / sum : 1.0f;
  rb->mean = (rb->weight * rb->mean + ra->weight * ra->mean) * factor;
  rb->weight = ra->weight + rb->weight;
}

void computeTexelValues(const TexelGrid<GLSL::cvec3>& patch, TexelGrid<GLSL::vec4>& values) {
  values.resize(patch.width, patch.height);
  for (int i = 0; i < patch.height; ++i) {
    for (int j = 0; j < patch.width; ++j) {
      const GLSL::cvec3& c = patch.at(i, j);
      const float r = unit(c.x);
      const float g = unit(c.y);
      const float b = unit(c.z);
      values.at(i, j).x = std::min(1.0f, 0.25f * (r * r) / (g * g + b * b + kRednessFloor));
    }
  }
}

void groupRedTexels(const TexelGrid<GLSL::cvec3>& patch, const TexelGrid<GLSL::vec4>& values, float threshold,
                    bool fromEyeBox, std::vector<EyeRegion>& eyes) {
  const int w = patch.width;
  const int h = patch.height;
  if (w <= 0 || h <= 0 || values.width != w || values.height != h) {
    return;
  }

  Grouping grouping(values, w, h);
  grouping.group(values, threshold);
  grouping.number();
  grouping.discardWeakOrLarge(fromEyeBox);
  grouping.mergeTouching();
  grouping.discardAtEdge();
  grouping.fillHoles();
  const int groupCount = grouping.renumber();
  if (groupCount == 0) {
    return;
  }

  // Nothing changes the labels from here on.
  std::vector<int> labels(std::size_t(w) * h);
  std::vector<GroupShape> shapes(static_cast<std::size_t>(groupCount));
  for (int i = 0; i < h; ++i) {
    for (int j = 0; j < w; ++j) {
      const int l = grouping.at(i, j)->label();
      labels[std::size_t(i) * w + j] = l;
      if (l >= 0 && l < groupCount) {
        GroupShape& s = shapes[std::size_t(l)];
        s.sumX += j;
        s.sumY += i;
        ++s.count;
        s.minX = std::min(s.minX, j);
        s.maxX = std::max(s.maxX, j);
        s.minY = std::min(s.minY, i);
        s.maxY = std::max(s.maxY, i);
      }
    }
  }

  const float q = float(w + h) * 0.25f;
  const float halfW = float(w) * 0.5f;
  const float fw = float(w);
  const float fh = float(h);
  for (int g = 0; g < groupCount; ++g) {
    GroupShape& s = shapes[std::size_t(g)];
    if (s.count == 0) {
      s.discarded = true;
      continue;
    }
    s.cx = static_cast<int>(s.sumX / s.count);
    s.cy = static_cast<int>(s.sumY / s.count);
    s.r = std::sqrt(float(s.count) / kPi);
    s.error = circleFitError(s, g, labels, w, h);
    if (fromEyeBox) {
      const float size = s.r / q;
      s.discarded = size < kEyeBoxMinRadius || size > kEyeBoxMaxRadius;
    } else {
      const float size = s.r / (kHalfFaceRadiusScale * q);
      s.discarded = size < kHalfFaceMinRadius || size > kHalfFaceMaxRadius;
      if (!s.discarded) {
        // Pupils of a half face lie inside the triangle from its top centre
        // to its two bottom corners.
        const float cx = float(s.cx);
        const float cy = float(s.cy);
        const bool inside = -fh * (cx - halfW) + cy * halfW > 0.0f && -fw * (cy - fh) > 0.0f &&
                            fh * cx + halfW * (cy - fh) > 0.0f;
        s.discarded = !inside;
      }
    }
  }

  for (int i = 0; i < h; ++i) {
    for (int j = 0; j < w; ++j) {
      const int l = labels[std::size_t(i) * w + j];
      if (l < 0 || shapes[std::size_t(l)].discarded) {
        continue;
      }
      GroupShape& s = shapes[std::size_t(l)];
      const float redness = rednessOf(patch.at(i, j));
      if (redness > s.peakRedness) {
        s.peakRedness = redness;
      }
      s.fSumX += float(j);
      s.fSumY += float(i);
      s.fCount += 1.0f;
    }
  }
  for (GroupShape& s : shapes) {
    if (s.discarded) {
      continue;
    }
    if (s.error > kMaxCircleFitError || s.peakRedness * kRednessScale < kMinPeakRedness) {
      s.discarded = true;
      continue;
    }
    s.fx = s.fSumX / s.fCount;
    s.fy = s.fSumY / s.fCount;
  }

  for (int i = 0; i < h; ++i) {
    for (int j = 0; j < w; ++j) {
      const int l = labels[std::size_t(i) * w + j];
      if (l < 0 || shapes[std::size_t(l)].discarded) {
        continue;
      }
      GroupShape& s = shapes[std::size_t(l)];
      const float dx = s.fx - float(j);
      const float dy = s.fy - float(i);
      const float d = std::sqrt(dx * dx + dy * dy);
      if (d > s.radius) {
        s.radius = d;
      }
    }
  }

  for (const GroupShape& s : shapes) {
    if (!s.discarded) {
      eyes.push_back({double(s.fx), double(s.fy), double(s.radius)});
    }
  }
}

}  // namespace orv::image::PerformEyeDetectionNS

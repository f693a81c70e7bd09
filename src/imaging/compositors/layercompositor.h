#pragma once

#include <QPoint>

#include "imaging/compositors/abstractcompositor.h"
#include "imaging/core/ovimage8.h"

namespace orv::image {

class BlendTable;

// Lays a layer of the target's size onto the target: the straight-alpha
// "over" of the layer, weighted by its alpha times the opacity. Where the
// result would be fully transparent, alpha mode 1 copies the layer pixel and
// every other mode (2) keeps the target pixel.
//
// A placed layer is any size, its top-left pixel at `at` in the target: the
// target is laid over as by a target-size copy of the layer holding the
// picture there and transparent black everywhere else, without the copy.
class LayerCompositor : public AbstractCompositor {
public:
  // The layer has the target's layout and the opacity lies in 0..1: the add
  // operation refuses anything else. Nothing is owned.
  LayerCompositor(OvImage8* layer, double opacity, int alphaMode, const BlendTable* tables);
  LayerCompositor(OvImage8* layer, const QPoint& at, double opacity, int alphaMode, const BlendTable* tables);

  int mode() const override { return 0; }
  int prepare(OvImage8* /*target*/) override { return kOvSuccess; }
  void compositeSlice(OvImage8* target, uchar threadIndex, uchar threadCount) override;

  double opacity() const { return opacity_; }
  int alphaMode() const { return alphaMode_; }

private:
  OvImage8* layer_;
  bool placed_ = false;
  QPoint at_;
  double opacity_;
  int alphaMode_;
  const BlendTable* tables_;
};

}  // namespace orv::image

#pragma once

#include <QSize>

#include <memory>
#include <vector>

#include "app/items/abstractrenderitem.h"

namespace orv::image {
class OvImageProcessor;
}

namespace mtr::app {

// Type numbers of the filter family, as itemType() returns them.
enum FilterItemType : int {
  kBrightnessFilterItem = 0,
  kContrastFilterItem = 1,
  kSaturationFilterItem = 2,
  kSuperContrastFilterItem = 3,
  kColorTemperatureFilterItem = 4,
  kColorBalanceFilterItem = 5,
  kHueColorizeFilterItem = 6,
  kHueShiftFilterItem = 7,
  kTransparencyFilterItem = 8,
  kBlurFilterItem = 9,
  kMirrorFilterItem = 10,
  kSharpenFilterItem = 11,
  kSilhouetteFilterItem = 12,
  kShadowCastFilterItem = 13,
  kBackgroundDepthOfFieldFilterItem = 14,
  kDefocusFilterItem = 15,
  kDiffuseFilterItem = 16,
  kBilateralBlurFilterItem = 17,
  kWhiteBalanceFilterItem = 18,
  kAutoColorFilterItem = 19,
  kAutoContrastFilterItem = 20,
  kAutoLevelsFilterItem = 21,
  kVibranceFilterItem = 22,
  kLeaveColorFilterItem = 23,
  kHalfToneFilterItem = 24,
  kHalfToneColorFilterItem = 25,
};

class AbstractFilterItem;
using FilterItemPtr = std::shared_ptr<AbstractFilterItem>;

// A colour, tone, blur or effect operation of a layer: adds its renderer to a
// processor chain.
class AbstractFilterItem : public AbstractRenderItem {
public:
  // sizeScale multiplies sizes in pixels; workingSize is the size of the
  // image the filters work on. The chain's result.
  virtual int apply(orv::image::OvImageProcessor& processor, double sizeScale, const QSize& workingSize) const = 0;
  virtual void cloneInto(std::vector<FilterItemPtr>& items) const = 0;

protected:
  using AbstractRenderItem::AbstractRenderItem;
};

}  // namespace mtr::app

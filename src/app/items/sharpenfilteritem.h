#pragma once

#include "app/items/abstractfilteritem.h"

namespace mtr::app {

// Unsharp mask: blur is the radius of the blurred copy in pixels, sharpness
// the strength and threshold the smallest difference that is sharpened.
class SharpenFilterItem : public AbstractFilterItem {
public:
  SharpenFilterItem() = default;

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kSharpenFilterItem; }
  int apply(orv::image::OvImageProcessor& processor, double sizeScale, const QSize& workingSize) const override;
  void cloneInto(std::vector<FilterItemPtr>& items) const override;

  int blur() const { return m_blur; }
  double sharpness() const { return m_sharpness; }
  double threshold() const { return m_threshold; }
  void setBlur(int value) { m_blur = value; }
  void setSharpness(double value) { m_sharpness = value; }
  void setThreshold(double value) { m_threshold = value; }

private:
  int m_blur = 40;
  double m_sharpness = 0.4;
  double m_threshold = 0.0;
};

}  // namespace mtr::app

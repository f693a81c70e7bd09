#pragma once

#include "app/items/abstractfilteritem.h"

namespace mtr::app {

// Diffuse glow: a blurred copy of radius blur (pixels at full size) laid over
// the picture with an opacity of 0..1.
class DiffuseFilterItem : public AbstractFilterItem {
public:
  DiffuseFilterItem();

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kDiffuseFilterItem; }
  int apply(orv::image::OvImageProcessor& processor, double sizeScale, const QSize& workingSize) const override;
  void cloneInto(std::vector<FilterItemPtr>& items) const override;

  int blur() const { return m_blur; }
  double opacity() const { return m_opacity; }
  void setBlur(int value) { m_blur = value; }
  void setOpacity(double value) { m_opacity = value; }

private:
  int m_blur = 0;
  double m_opacity = 0.0;
};

}  // namespace mtr::app

#pragma once

#include "app/items/abstractfilteritem.h"

namespace mtr::app {

// The layer's transparency (0 opaque, 1 invisible). The render pipeline takes
// it as the layer's opacity in the composite instead of applying it; apply
// serves any other caller.
class TransparencyFilterItem : public AbstractFilterItem {
public:
  TransparencyFilterItem() = default;

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kTransparencyFilterItem; }
  int apply(orv::image::OvImageProcessor& processor, double sizeScale, const QSize& workingSize) const override;
  void cloneInto(std::vector<FilterItemPtr>& items) const override;

  double transparency() const { return m_transparency; }
  void setTransparency(double value) { m_transparency = value; }

private:
  double m_transparency = 0.0;
};

}  // namespace mtr::app

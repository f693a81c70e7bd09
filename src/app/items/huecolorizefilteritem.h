/*
 * Declares a filter whose own state is two numbers held directly in the item, so the compiler's
 * copy operations give an independent copy.
 */
#pragma once

#include "app/items/abstractfilteritem.h"

namespace mtr::app {

// Tints the picture with one hue (degrees) by a strength of 0..1.
class HueColorizeFilterItem : public AbstractFilterItem {
public:
  HueColorizeFilterItem() = default;

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kHueColorizeFilterItem; }
  int apply(orv::image::OvImageProcessor& processor, double sizeScale, const QSize& workingSize) const override;
  void cloneInto(std::vector<FilterItemPtr>& items) const override;

  double hue() const { return m_hue; }
  double strength() const { return m_strength; }
  void setHue(double value) { m_hue = value; }
  // The value is stored as given, not limited to 0..1.
  void setStrength(double value) { m_strength = value; }

private:
  double m_hue = 0.0;
  double m_strength = 0.0;
};

}  // namespace mtr::app

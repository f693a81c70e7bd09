/*
 * Declares a filter step with one temperature value, which the setter replaces without a range
 * check.
 */
#pragma once

#include "app/items/abstractfilteritem.h"

namespace mtr::app {

// Shifts the colours toward a colour temperature in kelvin (1500..13500).
class ColorTemperatureFilterItem : public AbstractFilterItem {
public:
  ColorTemperatureFilterItem() = default;

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kColorTemperatureFilterItem; }
  int apply(orv::image::OvImageProcessor& processor, double sizeScale, const QSize& workingSize) const override;
  void cloneInto(std::vector<FilterItemPtr>& items) const override;

  double temperatureShift() const { return m_temperatureShift; }
  void setTemperatureShift(double value) { m_temperatureShift = value; }

private:
  // An absolute temperature in kelvin despite the name, not a difference from another one. A new
  // item starts at 6500, inside the 1500..13500 range.
  double m_temperatureShift = 6500.0;
};

}  // namespace mtr::app

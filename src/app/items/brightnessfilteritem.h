/*
 * Declares a filter step that consists of two plain values, an offset and a channel selector. Both
 * can be read and replaced one at a time between a load and a save.
 */
#pragma once

#include "app/items/abstractfilteritem.h"

namespace mtr::app {

// Adds a brightness offset (-1..1 of the byte range) to the channels that
// colorOrAlpha selects.
class BrightnessFilterItem : public AbstractFilterItem {
public:
  BrightnessFilterItem() = default;

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kBrightnessFilterItem; }
  int apply(orv::image::OvImageProcessor& processor, double sizeScale, const QSize& workingSize) const override;
  void cloneInto(std::vector<FilterItemPtr>& items) const override;

  double brightness() const { return m_brightness; }
  int colorOrAlpha() const { return m_colorOrAlpha; }
  // Stored without a clamp, so the caller keeps the value within -1..1.
  void setBrightness(double value) { m_brightness = value; }
  void setColorOrAlpha(int value) { m_colorOrAlpha = value; }

private:
  // Adding zero changes no channel, so a new item leaves the picture as it is.
  double m_brightness = 0.0;
  int m_colorOrAlpha = 4;
};

}  // namespace mtr::app

/*
 * Holds one saturation value as a filter item: load or setSaturation puts it in, save writes it
 * out and apply hands it to an image processor.
 */
#pragma once

#include "app/items/abstractfilteritem.h"

namespace mtr::app {

// Scales the colours' saturation (0 grey, 1 unchanged, up to 2).
class SaturationFilterItem : public AbstractFilterItem {
public:
  SaturationFilterItem() = default;

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kSaturationFilterItem; }
  int apply(orv::image::OvImageProcessor& processor, double sizeScale, const QSize& workingSize) const override;
  void cloneInto(std::vector<FilterItemPtr>& items) const override;

  double saturation() const { return m_saturation; }
  void setSaturation(double value) { m_saturation = value; }

private:
  // A new item starts at 0, the grey end.
  double m_saturation = 0.0;
};

}  // namespace mtr::app

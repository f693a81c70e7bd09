/*
 * Declares a filter step with one contrast factor, which the setter replaces without a range
 * check.
 */
#pragma once

#include "app/items/abstractfilteritem.h"

namespace mtr::app {

// Scales the colours' distance from mid grey (1 leaves them).
class ContrastFilterItem : public AbstractFilterItem {
public:
  ContrastFilterItem() = default;

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kContrastFilterItem; }
  int apply(orv::image::OvImageProcessor& processor, double sizeScale, const QSize& workingSize) const override;
  void cloneInto(std::vector<FilterItemPtr>& items) const override;

  double contrast() const { return m_contrast; }
  void setContrast(double value) { m_contrast = value; }

private:
  // One, not zero, is the neutral value: a factor of 0 would pull all colours onto mid grey.
  double m_contrast = 1.0;
};

}  // namespace mtr::app

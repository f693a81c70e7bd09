/*
 * Keeps one factor per colour channel for a filter step, each with its own getter and setter, so
 * that a change to one leaves the other two alone.
 */
#pragma once

#include "app/items/abstractfilteritem.h"

namespace mtr::app {

// Multiplies red, green and blue by factors of 0..2 each.
class ColorBalanceFilterItem : public AbstractFilterItem {
public:
  ColorBalanceFilterItem() = default;

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kColorBalanceFilterItem; }
  int apply(orv::image::OvImageProcessor& processor, double sizeScale, const QSize& workingSize) const override;
  void cloneInto(std::vector<FilterItemPtr>& items) const override;

  double red() const { return m_red; }
  double green() const { return m_green; }
  double blue() const { return m_blue; }
  // The setters store what they are given without a clamp, so the caller has to keep each factor
  // within 0..2.
  void setRed(double value) { m_red = value; }
  void setGreen(double value) { m_green = value; }
  void setBlue(double value) { m_blue = value; }

private:
  double m_red = 0.0;
  double m_green = 0.0;
  double m_blue = 0.0;
};

}  // namespace mtr::app

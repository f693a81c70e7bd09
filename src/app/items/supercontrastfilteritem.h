#pragma once

#include "app/items/abstractfilteritem.h"

namespace mtr::app {

// Stretches the levels between a black and a white point (fractions of the
// byte range) over the whole range, on the channels colorOrAlpha selects.
class SuperContrastFilterItem : public AbstractFilterItem {
public:
  SuperContrastFilterItem() = default;

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kSuperContrastFilterItem; }
  int apply(orv::image::OvImageProcessor& processor, double sizeScale, const QSize& workingSize) const override;
  void cloneInto(std::vector<FilterItemPtr>& items) const override;

  double blackLevel() const { return m_blackLevel; }
  double whiteLevel() const { return m_whiteLevel; }
  int colorOrAlpha() const { return m_colorOrAlpha; }
  void setBlackLevel(double value) { m_blackLevel = value; }
  void setWhiteLevel(double value) { m_whiteLevel = value; }
  void setColorOrAlpha(int value) { m_colorOrAlpha = value; }

private:
  double m_blackLevel = 0.0;
  double m_whiteLevel = 1.0;
  int m_colorOrAlpha = 4;
};

}  // namespace mtr::app

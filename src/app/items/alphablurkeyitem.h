#pragma once

#include "app/items/abstractkeyitem.h"

namespace mtr::app {

// Softens the matte with a stack blur of the alpha channel; blur is a radius
// in pixels at full resolution.
class AlphaBlurKeyItem : public AbstractKeyItem {
public:
  AlphaBlurKeyItem() = default;

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kAlphaBlurKeyItem; }
  int apply(orv::image::OvImageKeyer& keyer, double sizeScale) const override;
  void cloneInto(std::vector<KeyItemPtr>& items) const override;

  double blur() const { return m_blur; }
  void setBlur(double value) { m_blur = value; }

private:
  double m_blur = 0.0;
};

}  // namespace mtr::app

#pragma once

#include "app/items/abstractkeyitem.h"

namespace mtr::app {

// Clears the matte outside a rectangle: the crop at each side as a fraction
// of the picture's width or height (the chain takes 0..1).
class CropKeyItem : public AbstractKeyItem {
public:
  CropKeyItem() = default;

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kCropKeyItem; }
  int apply(orv::image::OvImageKeyer& keyer, double sizeScale) const override;
  void cloneInto(std::vector<KeyItemPtr>& items) const override;

  double left() const { return m_left; }
  double right() const { return m_right; }
  double bottom() const { return m_bottom; }
  double top() const { return m_top; }
  void setLeft(double value) { m_left = value; }
  void setRight(double value) { m_right = value; }
  void setBottom(double value) { m_bottom = value; }
  void setTop(double value) { m_top = value; }

private:
  double m_left = 0.0;
  double m_right = 0.0;
  double m_bottom = 0.0;
  double m_top = 0.0;
};

}  // namespace mtr::app

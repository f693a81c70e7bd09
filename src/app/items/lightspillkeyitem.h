#pragma once

#include "app/items/abstractkeyitem.h"

namespace mtr::app {

// Light wrap: the background's light spilling over the foreground's edges.
// It is not a keyer: the compositing stage reads blur (a radius in pixels)
// and blendMode (a compositor blend mode, 0..12) and draws the effect
// itself, so apply adds nothing.
class LightSpillKeyItem : public AbstractKeyItem {
public:
  LightSpillKeyItem() = default;

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kLightSpillKeyItem; }
  int apply(orv::image::OvImageKeyer& keyer, double sizeScale) const override;
  void cloneInto(std::vector<KeyItemPtr>& items) const override;

  double blur() const { return m_blur; }
  int blendMode() const { return m_blendMode; }
  void setBlur(double value) { m_blur = value; }
  void setBlendMode(int value) { m_blendMode = value; }

private:
  double m_blur = 10.0;
  int m_blendMode = 7;  // lighten
};

}  // namespace mtr::app

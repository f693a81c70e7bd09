#pragma once

#include "app/items/abstractcompositeitem.h"

namespace mtr::app {

// The look of film whose bleach bath was skipped: contrast and saturation
// (0..2 each) and the strength of the effect (0..1).
class BleachBypassCompositeItem : public AbstractCompositeItem {
public:
  BleachBypassCompositeItem() : AbstractCompositeItem(true, true) {}

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kBleachBypassCompositeItem; }
  int apply(orv::image::OvImageProcessor& processor, const QRect& bounds, double sizeScale) const override;
  void cloneInto(std::vector<CompositeItemPtr>& items) const override;

  double contrast() const { return m_contrast; }
  double saturation() const { return m_saturation; }
  double strength() const { return m_strength; }
  void setContrast(double value) { m_contrast = value; }
  void setSaturation(double value) { m_saturation = value; }
  void setStrength(double value) { m_strength = value; }

private:
  double m_contrast = 1.5;
  double m_saturation = 0.8;
  double m_strength = 0.6;
};

}  // namespace mtr::app

#pragma once

#include "app/items/abstractcompositeitem.h"

namespace mtr::app {

// Tones the whole picture in one of the image library's tints (0..10),
// mixed with the original by strength (the chain takes 0..1).
class TintCompositeItem : public AbstractCompositeItem {
public:
  TintCompositeItem() : AbstractCompositeItem(false, true) {}

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kTintCompositeItem; }
  int apply(orv::image::OvImageProcessor& processor, const QRect& bounds, double sizeScale) const override;
  void cloneInto(std::vector<CompositeItemPtr>& items) const override;

  int type() const { return m_type; }
  double strength() const { return m_strength; }
  void setType(int value) { m_type = value; }
  void setStrength(double value) { m_strength = value; }

private:
  int m_type = 1;
  double m_strength = 1.0;
};

}  // namespace mtr::app

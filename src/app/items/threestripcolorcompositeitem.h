/*
 * Holds the three dye strengths of a composite effect and exposes them to the XML code, the
 * processor and outside callers through one set of fields.
 */
#pragma once

#include "app/items/abstractcompositeitem.h"

namespace mtr::app {

// The look of three-strip colour film; one strength per dye (0..1 each).
class ThreeStripColorCompositeItem : public AbstractCompositeItem {
public:
  ThreeStripColorCompositeItem() : AbstractCompositeItem(true, true) {}

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kThreeStripColorCompositeItem; }
  int apply(orv::image::OvImageProcessor& processor, const QRect& bounds, double sizeScale) const override;
  void cloneInto(std::vector<CompositeItemPtr>& items) const override;

  double redStrength() const { return m_redStrength; }
  double greenStrength() const { return m_greenStrength; }
  double blueStrength() const { return m_blueStrength; }
  // The setters store what they are given without limiting it to 0..1, so keeping to that range is
  // up to the caller.
  void setRedStrength(double value) { m_redStrength = value; }
  void setGreenStrength(double value) { m_greenStrength = value; }
  void setBlueStrength(double value) { m_blueStrength = value; }

private:
  // A new item starts with all three dyes at half strength; a successful load replaces all three.
  double m_redStrength = 0.5;
  double m_greenStrength = 0.5;
  double m_blueStrength = 0.5;
};

}  // namespace mtr::app

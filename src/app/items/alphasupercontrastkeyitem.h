/*
 * Declares a matte item that keeps two levels, filled by load or the setters and used by apply.
 */
#pragma once

#include "app/items/abstractkeyitem.h"

namespace mtr::app {

// Stretches the matte between a black and a white level (0..1 each).
class AlphaSuperContrastKeyItem : public AbstractKeyItem {
public:
  AlphaSuperContrastKeyItem() = default;

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kAlphaSuperContrastKeyItem; }
  int apply(orv::image::OvImageKeyer& keyer, double sizeScale) const override;
  void cloneInto(std::vector<KeyItemPtr>& items) const override;

  double blackLevel() const { return m_blackLevel; }
  double whiteLevel() const { return m_whiteLevel; }
  // Neither setter checks the range or that black lies below white.
  void setBlackLevel(double value) { m_blackLevel = value; }
  void setWhiteLevel(double value) { m_whiteLevel = value; }

private:
  // The defaults are the two ends of the 0..1 range.
  double m_blackLevel = 0.0;
  double m_whiteLevel = 1.0;
};

}  // namespace mtr::app

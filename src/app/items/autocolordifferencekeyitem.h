#pragma once

#include "app/items/abstractkeyitem.h"

namespace mtr::app {

// The colour-difference keyer: keyColor 0 automatic, 1 green, 2 blue, and its
// three detail controls (0..1, refused by the chain outside). autoKeyColor
// (1 or 2) travels with the item but is not handed to the keyer.
class AutoColorDifferenceKeyItem : public AbstractKeyItem {
public:
  AutoColorDifferenceKeyItem() = default;

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kAutoColorDifferenceKeyItem; }
  int apply(orv::image::OvImageKeyer& keyer, double sizeScale) const override;
  void cloneInto(std::vector<KeyItemPtr>& items) const override;

  int keyColor() const { return m_keyColor; }
  double keyDetail() const { return m_keyDetail; }
  double greyDetail() const { return m_greyDetail; }
  double greyThreshold() const { return m_greyThreshold; }
  int autoKeyColor() const { return m_autoKeyColor; }
  void setKeyColor(int value) { m_keyColor = value; }
  void setKeyDetail(double value) { m_keyDetail = value; }
  void setGreyDetail(double value) { m_greyDetail = value; }
  void setGreyThreshold(double value) { m_greyThreshold = value; }
  void setAutoKeyColor(int value) { m_autoKeyColor = value; }

private:
  int m_keyColor = 1;
  double m_keyDetail = 0.0;
  double m_greyDetail = 0.0;
  double m_greyThreshold = 0.0;
  int m_autoKeyColor = 1;
};

}  // namespace mtr::app

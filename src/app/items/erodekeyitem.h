#pragma once

#include "app/items/abstractkeyitem.h"

namespace mtr::app {

// Shrinks the matte by `distance` pixels; direction 0..2 has no control in
// the panel. A negative distance reads but the chain refuses it.
class ErodeKeyItem : public AbstractKeyItem {
public:
  ErodeKeyItem() = default;

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kErodeKeyItem; }
  int apply(orv::image::OvImageKeyer& keyer, double sizeScale) const override;
  void cloneInto(std::vector<KeyItemPtr>& items) const override;

  int direction() const { return m_direction; }
  int distance() const { return m_distance; }
  void setDirection(int value) { m_direction = value; }
  void setDistance(int value) { m_distance = value; }

private:
  int m_direction = 0;
  int m_distance = 0;
};

}  // namespace mtr::app

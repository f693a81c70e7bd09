/*
 * Declares a filter whose whole state is two flip switches on top of the common item data.
 */
#pragma once

#include "app/items/abstractfilteritem.h"

namespace mtr::app {

// Flips the layer horizontally, vertically or both.
class MirrorFilterItem : public AbstractFilterItem {
public:
  MirrorFilterItem() = default;

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kMirrorFilterItem; }
  int apply(orv::image::OvImageProcessor& processor, double sizeScale, const QSize& workingSize) const override;
  // A list copies itself by calling this on each item, so it has to append one copy to keep the
  // order and size.
  void cloneInto(std::vector<FilterItemPtr>& items) const override;

  bool horizontal() const { return m_horizontal; }
  bool vertical() const { return m_vertical; }
  void setHorizontal(bool value) { m_horizontal = value; }
  void setVertical(bool value) { m_vertical = value; }

private:
  // Both off by default, so a new item requests no flip.
  bool m_horizontal = false;
  bool m_vertical = false;
};

}  // namespace mtr::app

/*
 * Declares a filter item with one colour of its own, which load or setColor sets, save writes and
 * apply passes to an image processor.
 */
#pragma once

#include <QColor>

#include "app/items/abstractfilteritem.h"

namespace mtr::app {

// Paints the layer's shape in one colour, keeping its alpha.
class SilhouetteFilterItem : public AbstractFilterItem {
public:
  SilhouetteFilterItem();

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kSilhouetteFilterItem; }
  int apply(orv::image::OvImageProcessor& processor, double sizeScale, const QSize& workingSize) const override;
  void cloneInto(std::vector<FilterItemPtr>& items) const override;

  QColor color() const { return m_color; }
  void setColor(const QColor& value) { m_color = value; }

private:
  // Black until load or setColor replaces it.
  QColor m_color{0, 0, 0};
};

}  // namespace mtr::app

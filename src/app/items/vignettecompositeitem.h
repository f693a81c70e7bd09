#pragma once

#include <QColor>

#include "app/items/abstractcompositeitem.h"

namespace mtr::app {

// Darkens (or tints) the picture towards the edges of the frame. `type` only
// records the preset last chosen in the panel; the render uses the shape
// values, which the chain takes in 0..2 (opacity 0..1).
class VignetteCompositeItem : public AbstractCompositeItem {
public:
  VignetteCompositeItem() : AbstractCompositeItem(false, true) {}

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kVignetteCompositeItem; }
  int apply(orv::image::OvImageProcessor& processor, const QRect& bounds, double sizeScale) const override;
  void cloneInto(std::vector<CompositeItemPtr>& items) const override;

  QColor color() const { return m_color; }
  int type() const { return m_type; }
  double horizontalStretch() const { return m_horizontalStretch; }
  double verticalStretch() const { return m_verticalStretch; }
  double softness() const { return m_softness; }
  double curvature() const { return m_curvature; }
  double opacity() const { return m_opacity; }
  void setColor(const QColor& value) { m_color = value; }
  void setType(int value) { m_type = value; }
  void setHorizontalStretch(double value) { m_horizontalStretch = value; }
  void setVerticalStretch(double value) { m_verticalStretch = value; }
  void setSoftness(double value) { m_softness = value; }
  void setCurvature(double value) { m_curvature = value; }
  void setOpacity(double value) { m_opacity = value; }

private:
  QColor m_color{0, 0, 0, 255};
  int m_type = 1;
  double m_horizontalStretch = 1.0;
  double m_verticalStretch = 1.0;
  double m_softness = 0.4;
  double m_curvature = 1.0;
  double m_opacity = 1.0;
};

}  // namespace mtr::app

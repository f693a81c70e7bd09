#pragma once

#include <QPointF>

#include "app/items/abstractcompositeitem.h"

namespace mtr::app {

// Depth of field over the finished picture. The render pipeline draws it in
// a stage of its own from these values, so apply adds nothing. position is
// the focus point as fractions of the canvas size from the canvas centre;
// blur a radius in pixels; the rest go to the depth-of-field renderer as read.
class DepthOfFieldCompositeItem : public AbstractCompositeItem {
public:
  DepthOfFieldCompositeItem() : AbstractCompositeItem(false, true) {}

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kDepthOfFieldCompositeItem; }
  int apply(orv::image::OvImageProcessor& processor, const QRect& bounds, double sizeScale) const override;
  void cloneInto(std::vector<CompositeItemPtr>& items) const override;

  int type() const { return m_type; }
  QPointF position() const { return m_position; }
  double angle() const { return m_angle; }
  int blur() const { return m_blur; }
  double spread() const { return m_spread; }
  double range() const { return m_range; }
  double transparency() const { return m_transparency; }
  void setType(int value) { m_type = value; }
  void setPosition(const QPointF& value) { m_position = value; }
  void setAngle(double value) { m_angle = value; }
  void setBlur(int value) { m_blur = value; }
  void setSpread(double value) { m_spread = value; }
  void setRange(double value) { m_range = value; }
  void setTransparency(double value) { m_transparency = value; }

private:
  int m_type = 0;
  QPointF m_position{0.5, 0.5};
  double m_angle = 90.0;
  int m_blur = 20;
  double m_spread = 0.0;
  double m_range = 0.5;
  double m_transparency = 0.0;
};

}  // namespace mtr::app

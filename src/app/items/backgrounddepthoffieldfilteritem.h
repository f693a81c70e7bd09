#pragma once

#include <QPointF>

#include "app/items/abstractfilteritem.h"

namespace mtr::app {

// Depth of field of a background: the focus point (`position`, fractions of
// the canvas size from the canvas centre), the angle of the sharp band, a
// blur radius in pixels, and the spread, range and transparency of the
// falloff. The render pipeline draws it in a stage of its own from these
// values, so apply adds nothing to a processor chain.
class BackgroundDepthOfFieldFilterItem : public AbstractFilterItem {
public:
  BackgroundDepthOfFieldFilterItem();

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kBackgroundDepthOfFieldFilterItem; }
  // Adds nothing and succeeds.
  int apply(orv::image::OvImageProcessor& processor, double sizeScale, const QSize& workingSize) const override;
  void cloneInto(std::vector<FilterItemPtr>& items) const override;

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

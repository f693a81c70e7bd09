#pragma once

#include "app/items/abstracttransformitem.h"

namespace mtr::app {

// A layer's placement on the canvas: centre position relative to the canvas,
// scale (negative mirrors) and rotation in degrees. Taken as read, no range test.
class TransformationTransformItem : public AbstractTransformItem {
public:
  TransformationTransformItem() = default;

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kTransformationTransformItem; }
  void cloneInto(std::vector<TransformItemPtr>& items) const override;

  double translateX() const { return m_translateX; }
  double translateY() const { return m_translateY; }
  double scaleX() const { return m_scaleX; }
  double scaleY() const { return m_scaleY; }
  double rotation() const { return m_rotation; }
  void setTranslateX(double value) { m_translateX = value; }
  void setTranslateY(double value) { m_translateY = value; }
  void setScaleX(double value) { m_scaleX = value; }
  void setScaleY(double value) { m_scaleY = value; }
  void setRotation(double value) { m_rotation = value; }

private:
  double m_translateX = 0.0;
  double m_translateY = 0.0;
  double m_scaleX = 1.0;
  double m_scaleY = 1.0;
  double m_rotation = 0.0;
};

}  // namespace mtr::app

#pragma once

#include <QColor>
#include <QPointF>

#include <array>

#include "app/items/abstractfilteritem.h"

namespace mtr::app {

// A shadow that the foreground casts: its alpha projected onto four corners
// (in the foreground image's coordinates), blurred by `blur` pixels and drawn
// in `color` with opacity 1 - transparency and the blend mode `blendMode`.
// The render pipeline draws it in a stage of its own from these values, so
// apply adds nothing to a processor chain. `shape` is the shadow panel's
// choice of shape and is only stored.
class ShadowCastFilterItem : public AbstractFilterItem {
public:
  // Top-left, top-right, bottom-right, bottom-left.
  using Corners = std::array<QPointF, 4>;

  ShadowCastFilterItem();

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kShadowCastFilterItem; }
  // Adds nothing and succeeds.
  int apply(orv::image::OvImageProcessor& processor, double sizeScale, const QSize& workingSize) const override;
  void cloneInto(std::vector<FilterItemPtr>& items) const override;

  int shape() const { return m_shape; }
  int blur() const { return m_blur; }
  double transparency() const { return m_transparency; }
  QColor color() const { return m_color; }
  int blendMode() const { return m_blendMode; }
  Corners shadowQuad() const { return m_shadowQuad; }
  void setShape(int value) { m_shape = value; }
  void setBlur(int value) { m_blur = value; }
  void setTransparency(double value) { m_transparency = value; }
  void setColor(const QColor& value) { m_color = value; }
  void setBlendMode(int value) { m_blendMode = value; }
  void setShadowQuad(const QPointF& topLeft, const QPointF& topRight, const QPointF& bottomRight,
                     const QPointF& bottomLeft) {
    m_shadowQuad = Corners{topLeft, topRight, bottomRight, bottomLeft};
  }

private:
  int m_shape = 0;
  int m_blur = 20;
  double m_transparency = 0.0;
  QColor m_color{0, 0, 0};
  int m_blendMode = 9;  // normal
  Corners m_shadowQuad{};
};

}  // namespace mtr::app

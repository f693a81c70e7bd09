#pragma once

#include "app/items/abstractcompositeitem.h"

namespace mtr::app {

// A blurred copy of the picture blended over it: blendMode is one of the
// image library's blend modes 0..12, blur a radius in pixels, opacity 0..1.
class SoftFocusCompositeItem : public AbstractCompositeItem {
public:
  SoftFocusCompositeItem() : AbstractCompositeItem(true, true) {}

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kSoftFocusCompositeItem; }
  int apply(orv::image::OvImageProcessor& processor, const QRect& bounds, double sizeScale) const override;
  void cloneInto(std::vector<CompositeItemPtr>& items) const override;

  int blendMode() const { return m_blendMode; }
  int blur() const { return m_blur; }
  double opacity() const { return m_opacity; }
  void setBlendMode(int value) { m_blendMode = value; }
  void setBlur(int value) { m_blur = value; }
  void setOpacity(double value) { m_opacity = value; }

private:
  int m_blendMode = 7;  // lighten
  int m_blur = 30;
  double m_opacity = 0.5;
};

}  // namespace mtr::app

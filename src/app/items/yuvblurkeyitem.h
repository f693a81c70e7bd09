#pragma once

#include "app/items/abstractkeyitem.h"

namespace mtr::app {

// A chroma-only blur before keying, which smooths the colour noise and the
// coarse chroma of compressed photos. blurType: 0 horizontal, 1 vertical,
// 3 Gaussian; 2 is read but not offered.
class YuvBlurKeyItem : public AbstractKeyItem {
public:
  YuvBlurKeyItem() = default;

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kYuvBlurKeyItem; }
  int apply(orv::image::OvImageKeyer& keyer, double sizeScale) const override;
  void cloneInto(std::vector<KeyItemPtr>& items) const override;

  double blur() const { return m_blur; }
  int blurType() const { return m_blurType; }
  void setBlur(double value) { m_blur = value; }
  void setBlurType(int value) { m_blurType = value; }

private:
  double m_blur = 0.0;
  int m_blurType = 3;
};

}  // namespace mtr::app

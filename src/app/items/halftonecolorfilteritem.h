#pragma once

#include <memory>

#include "app/items/abstractfilteritem.h"
#include "imaging/filters/halftone.h"

namespace mtr::app {

// Colour half-tone: one screen per primary, red, green and blue dots on black
// (colorType 0) or cyan, magenta and yellow on white (1), each screen shifted
// by its own offsets in cells. resolution, angle, offset and smoothSource are
// those of the two-colour half-tone. The parameters are kept as the image
// library's own settings record, which apply hands over as it stands.
class HalfToneColorFilterItem : public AbstractFilterItem {
public:
  HalfToneColorFilterItem();
  HalfToneColorFilterItem(const HalfToneColorFilterItem& other);
  HalfToneColorFilterItem& operator=(const HalfToneColorFilterItem& other);
  ~HalfToneColorFilterItem() override;

  // The values of a new item, to which the effect panel also resets.
  static const orv::image::HalfToneColorSettings& defaultSettings();

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kHalfToneColorFilterItem; }
  int apply(orv::image::OvImageProcessor& processor, double sizeScale, const QSize& workingSize) const override;
  void cloneInto(std::vector<FilterItemPtr>& items) const override;

  int colorType() const;
  int resolution() const;
  double angle() const;
  double offset() const;
  int smoothSource() const;
  double redShiftX() const;
  double redShiftY() const;
  double greenShiftX() const;
  double greenShiftY() const;
  double blueShiftX() const;
  double blueShiftY() const;
  void setColorType(int value);
  void setResolution(int value);
  void setAngle(double value);
  void setOffset(double value);
  void setSmoothSource(int value);
  void setRedShiftX(double value);
  void setRedShiftY(double value);
  void setGreenShiftX(double value);
  void setGreenShiftY(double value);
  void setBlueShiftX(double value);
  void setBlueShiftY(double value);

private:
  struct HalfToneColorFilterItem_Impl;
  std::shared_ptr<HalfToneColorFilterItem_Impl> d;
};

}  // namespace mtr::app

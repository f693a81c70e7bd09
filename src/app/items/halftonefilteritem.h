#pragma once

#include <memory>

#include "app/items/abstractfilteritem.h"
#include "app/xml/projectxml.h"
#include "imaging/filters/halftone.h"

namespace mtr::app {

// Half-tone screen in two colours: dots of dotColor on backgroundColor, a
// grid of `resolution` cells across the working image turned by `angle`
// degrees and shifted by shiftX, shiftY cells; offset lightens or darkens
// the dots, smoothSource blurs the picture first. The parameters are kept as
// the image library's own settings record, which apply hands over as it
// stands.
class HalfToneFilterItem : public AbstractFilterItem {
public:
  HalfToneFilterItem();
  HalfToneFilterItem(const HalfToneFilterItem& other);
  HalfToneFilterItem& operator=(const HalfToneFilterItem& other);
  ~HalfToneFilterItem() override;

  // The values of a new item, to which the effect panel also resets.
  static const orv::image::HalfToneSettings& defaultSettings();

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kHalfToneFilterItem; }
  int apply(orv::image::OvImageProcessor& processor, double sizeScale, const QSize& workingSize) const override;
  void cloneInto(std::vector<FilterItemPtr>& items) const override;

  int resolution() const;
  double angle() const;
  RgbTriple dotColor() const;
  RgbTriple backgroundColor() const;
  double shiftX() const;
  double shiftY() const;
  double offset() const;
  int smoothSource() const;
  void setResolution(int value);
  void setAngle(double value);
  void setDotColor(const RgbTriple& value);
  void setBackgroundColor(const RgbTriple& value);
  void setShiftX(double value);
  void setShiftY(double value);
  void setOffset(double value);
  void setSmoothSource(int value);

private:
  struct HalfToneFilterItem_Impl;
  std::shared_ptr<HalfToneFilterItem_Impl> d;
};

}  // namespace mtr::app

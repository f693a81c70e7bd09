#pragma once

#include <memory>

#include "app/items/abstractfilteritem.h"
#include "app/xml/projectxml.h"
#include "imaging/filters/leavecolor.h"

namespace mtr::app {

// Leaves one colour in the picture and drains the rest toward grey:
// tolerance and edgeSoftness set how far around the colour is kept,
// colorMatch measures the distance by colour (0) or hue (1), composite picks
// the grey (0 intensity, 1 lightness, 2 luminosity, 3 black), invert swaps
// kept and drained parts. The parameters are kept as the image library's own
// settings record, which apply hands over as it stands.
class LeaveColorFilterItem : public AbstractFilterItem {
public:
  LeaveColorFilterItem();
  LeaveColorFilterItem(const LeaveColorFilterItem& other);
  LeaveColorFilterItem& operator=(const LeaveColorFilterItem& other);
  ~LeaveColorFilterItem() override;

  // The values of a new item, to which the effect panel also resets.
  static const orv::image::LeaveColorSettings& defaultSettings();

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kLeaveColorFilterItem; }
  int apply(orv::image::OvImageProcessor& processor, double sizeScale, const QSize& workingSize) const override;
  void cloneInto(std::vector<FilterItemPtr>& items) const override;

  RgbTriple colorToLeave() const;
  double blendWithOriginal() const;
  double tolerance() const;
  double edgeSoftness() const;
  int colorMatch() const;
  int composite() const;
  bool invert() const;
  void setColorToLeave(const RgbTriple& value);
  void setBlendWithOriginal(double value);
  void setTolerance(double value);
  void setEdgeSoftness(double value);
  void setColorMatch(int value);
  void setComposite(int value);
  void setInvert(bool value);

private:
  struct LeaveColorFilterItem_Impl;
  std::shared_ptr<LeaveColorFilterItem_Impl> d;
};

}  // namespace mtr::app

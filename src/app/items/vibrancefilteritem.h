#pragma once

#include <memory>

#include "app/items/abstractfilteritem.h"
#include "imaging/filters/vibrance.h"

namespace mtr::app {

// Vibrance: lays a blurred, colour-inverted copy of the picture over it with
// the overlay blend. radius is the blur in pixels at full size, intensity the
// weight of the inverted copy, iterations how often it is laid on. The
// parameters are kept as the image library's own settings record, which
// apply hands over as it stands.
class VibranceFilterItem : public AbstractFilterItem {
public:
  VibranceFilterItem();
  VibranceFilterItem(const VibranceFilterItem& other);
  VibranceFilterItem& operator=(const VibranceFilterItem& other);
  ~VibranceFilterItem() override;

  // The values of a new item, to which the effect panel also resets.
  static const orv::image::VibranceSettings& defaultSettings();

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kVibranceFilterItem; }
  int apply(orv::image::OvImageProcessor& processor, double sizeScale, const QSize& workingSize) const override;
  void cloneInto(std::vector<FilterItemPtr>& items) const override;

  int radius() const;
  double intensity() const;
  int iterations() const;
  void setRadius(int value);
  void setIntensity(double value);
  void setIterations(int value);

private:
  struct VibranceFilterItem_Impl;
  std::shared_ptr<VibranceFilterItem_Impl> d;
};

}  // namespace mtr::app

#pragma once

#include <QColor>

#include <memory>

#include "app/items/abstractfilteritem.h"

namespace mtr::app {

// Balances the colours so that the reference colour (picked from a surface
// that should be neutral) becomes grey.
// The parameters live in a private record that a copy duplicates.
class WhiteBalanceFilterItem : public AbstractFilterItem {
public:
  WhiteBalanceFilterItem();
  WhiteBalanceFilterItem(const WhiteBalanceFilterItem& other);
  WhiteBalanceFilterItem& operator=(const WhiteBalanceFilterItem& other);
  ~WhiteBalanceFilterItem() override;

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kWhiteBalanceFilterItem; }
  int apply(orv::image::OvImageProcessor& processor, double sizeScale, const QSize& workingSize) const override;
  void cloneInto(std::vector<FilterItemPtr>& items) const override;

  QColor whiteBalance() const;
  void setWhiteBalance(const QColor& value);

private:
  struct WhiteBalanceFilterItem_Impl;
  std::shared_ptr<WhiteBalanceFilterItem_Impl> d;
};

}  // namespace mtr::app

/*
 * Describes one automatic levels step by a threshold and a blend amount, which apply feeds to an
 * image processor. load and save do their XML work inside xmlGuard and return its int. The two
 * values sit in a private record, and a copied item gets a record of its own, so later edits to
 * the original do not reach it.
 */
#include "app/items/autolevelsfilteritem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

namespace {
// save uses this for both the opening and the closing call, which keeps the pair matched.
const QString kAutoLevelsFilterItemTag = QStringLiteral("autoLevelsFilterItem");
}  // namespace

struct AutoLevelsFilterItem::AutoLevelsFilterItem_Impl {
  double threshold = 0.5;
  double blendWithOriginal = 0.0;
};

AutoLevelsFilterItem::AutoLevelsFilterItem()
    : AbstractFilterItem(false, false), d(std::make_shared<AutoLevelsFilterItem_Impl>()) {}

AutoLevelsFilterItem::AutoLevelsFilterItem(const AutoLevelsFilterItem& other)
    : AbstractFilterItem(other), d(std::make_shared<AutoLevelsFilterItem_Impl>(*other.d)) {}

AutoLevelsFilterItem& AutoLevelsFilterItem::operator=(const AutoLevelsFilterItem& other) {
  // Self-assignment has nothing to copy, so the allocation is skipped.
  if (this != &other) {
    auto record = std::make_shared<AutoLevelsFilterItem_Impl>(*other.d);
    AbstractFilterItem::operator=(other);
    d = std::move(record);
  }
  return *this;
}

AutoLevelsFilterItem::~AutoLevelsFilterItem() = default;

int AutoLevelsFilterItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    // Each value is stored as soon as it is read, so an exception from the second read would leave
    // the new threshold beside the old blend.
    d->threshold = readDoubleElement(element, QStringLiteral("threshold"));
    d->blendWithOriginal = readDoubleElement(element, QStringLiteral("blendWithOriginal"));
  });
}

int AutoLevelsFilterItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kAutoLevelsFilterItemTag);
    writeDoubleElement(writer, d->threshold, QStringLiteral("threshold"));
    writeDoubleElement(writer, d->blendWithOriginal, QStringLiteral("blendWithOriginal"));
    writeEnd(writer, kAutoLevelsFilterItemTag);
  });
}

int AutoLevelsFilterItem::apply(orv::image::OvImageProcessor& processor, double /*sizeScale*/,
                                const QSize& /*workingSize*/) const {
  return processor.addAutoLevels(d->threshold, d->blendWithOriginal);
}

void AutoLevelsFilterItem::cloneInto(std::vector<FilterItemPtr>& items) const { appendCopy(*this, items); }

double AutoLevelsFilterItem::threshold() const { return d->threshold; }
double AutoLevelsFilterItem::blendWithOriginal() const { return d->blendWithOriginal; }
void AutoLevelsFilterItem::setThreshold(double value) { d->threshold = value; }
void AutoLevelsFilterItem::setBlendWithOriginal(double value) { d->blendWithOriginal = value; }

}  // namespace mtr::app

/*
 * Adds an automatic colour correction to a processor chain from two parameters, and keeps those
 * parameters in project XML. Both live in a heap record behind d, which the constructors always
 * create, so the methods dereference it without a null test. load fills the record, save writes it
 * out, and apply reads it to add the step.
 */
#include "app/items/autocolorfilteritem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

namespace {
const QString kAutoColorFilterItemTag = QStringLiteral("autoColorFilterItem");
}  // namespace

struct AutoColorFilterItem::AutoColorFilterItem_Impl {
  double threshold = 0.5;
  double blendWithOriginal = 0.0;
};

AutoColorFilterItem::AutoColorFilterItem()
    : AbstractFilterItem(false, false), d(std::make_shared<AutoColorFilterItem_Impl>()) {}

// Copying d itself would make both items share one record, and a setter called on one would then
// alter the other.
AutoColorFilterItem::AutoColorFilterItem(const AutoColorFilterItem& other)
    : AbstractFilterItem(other), d(std::make_shared<AutoColorFilterItem_Impl>(*other.d)) {}

AutoColorFilterItem& AutoColorFilterItem::operator=(const AutoColorFilterItem& other) {
  if (this != &other) {
    // The new record is allocated before anything in this item changes: if make_shared throws, the
    // base part and the parameters both keep their old values.
    auto record = std::make_shared<AutoColorFilterItem_Impl>(*other.d);
    AbstractFilterItem::operator=(other);
    d = std::move(record);
  }
  return *this;
}

AutoColorFilterItem::~AutoColorFilterItem() = default;

int AutoColorFilterItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    d->threshold = readDoubleElement(element, QStringLiteral("threshold"));
    d->blendWithOriginal = readDoubleElement(element, QStringLiteral("blendWithOriginal"));
  });
}

int AutoColorFilterItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kAutoColorFilterItemTag);
    writeDoubleElement(writer, d->threshold, QStringLiteral("threshold"));
    writeDoubleElement(writer, d->blendWithOriginal, QStringLiteral("blendWithOriginal"));
    writeEnd(writer, kAutoColorFilterItemTag);
  });
}

int AutoColorFilterItem::apply(orv::image::OvImageProcessor& processor, double /*sizeScale*/,
                               const QSize& /*workingSize*/) const {
  return processor.addAutoColor(d->threshold, d->blendWithOriginal);
}

void AutoColorFilterItem::cloneInto(std::vector<FilterItemPtr>& items) const { appendCopy(*this, items); }

double AutoColorFilterItem::threshold() const { return d->threshold; }
double AutoColorFilterItem::blendWithOriginal() const { return d->blendWithOriginal; }
void AutoColorFilterItem::setThreshold(double value) { d->threshold = value; }
void AutoColorFilterItem::setBlendWithOriginal(double value) { d->blendWithOriginal = value; }

}  // namespace mtr::app

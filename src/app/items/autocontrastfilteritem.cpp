/*
 * Holds the two settings of an automatic contrast step, stores them as XML and adds the step to a
 * processor chain. Each item has its own record: construction makes one, and copying or assigning
 * duplicates the contents. save writes the element names that load asks for, so the two must be
 * changed together.
 */
#include "app/items/autocontrastfilteritem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

namespace {
const QString kAutoContrastFilterItemTag = QStringLiteral("autoContrastFilterItem");
}  // namespace

struct AutoContrastFilterItem::AutoContrastFilterItem_Impl {
  double threshold = 0.5;
  double blendWithOriginal = 0.0;
};

AutoContrastFilterItem::AutoContrastFilterItem()
    : AbstractFilterItem(false, false), d(std::make_shared<AutoContrastFilterItem_Impl>()) {}

// No move operations are generated beside the user-declared copy operations, so constructing from
// a moved item also comes through here, and the source keeps a valid record.
AutoContrastFilterItem::AutoContrastFilterItem(const AutoContrastFilterItem& other)
    : AbstractFilterItem(other), d(std::make_shared<AutoContrastFilterItem_Impl>(*other.d)) {}

AutoContrastFilterItem& AutoContrastFilterItem::operator=(const AutoContrastFilterItem& other) {
  if (this != &other) {
    auto record = std::make_shared<AutoContrastFilterItem_Impl>(*other.d);
    // Only the pointer move follows the base assignment, and it cannot throw, so a newly assigned
    // base is not left beside old parameters.
    AbstractFilterItem::operator=(other);
    d = std::move(record);
  }
  return *this;
}

AutoContrastFilterItem::~AutoContrastFilterItem() = default;

int AutoContrastFilterItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    d->threshold = readDoubleElement(element, QStringLiteral("threshold"));
    d->blendWithOriginal = readDoubleElement(element, QStringLiteral("blendWithOriginal"));
  });
}

int AutoContrastFilterItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kAutoContrastFilterItemTag);
    writeDoubleElement(writer, d->threshold, QStringLiteral("threshold"));
    writeDoubleElement(writer, d->blendWithOriginal, QStringLiteral("blendWithOriginal"));
    writeEnd(writer, kAutoContrastFilterItemTag);
  });
}

int AutoContrastFilterItem::apply(orv::image::OvImageProcessor& processor, double /*sizeScale*/,
                                  const QSize& /*workingSize*/) const {
  // Both settings are passed as stored; sizeScale and workingSize play no part in this step.
  return processor.addAutoContrast(d->threshold, d->blendWithOriginal);
}

void AutoContrastFilterItem::cloneInto(std::vector<FilterItemPtr>& items) const { appendCopy(*this, items); }

double AutoContrastFilterItem::threshold() const { return d->threshold; }
double AutoContrastFilterItem::blendWithOriginal() const { return d->blendWithOriginal; }
void AutoContrastFilterItem::setThreshold(double value) { d->threshold = value; }
void AutoContrastFilterItem::setBlendWithOriginal(double value) { d->blendWithOriginal = value; }

}  // namespace mtr::app

/*
 * Adds an edge-preserving blur to a processor chain, with settings that persist in project XML.
 * The four parameters sit in a record reached through d, created with the item and duplicated on
 * copy. load checks direction before storing it, the setters store what they are given, and apply
 * forwards all four values and returns the processor's code.
 */
#include "app/items/bilateralblurfilteritem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

namespace {
const QString kBilateralBlurFilterItemTag = QStringLiteral("bilateralBlurFilterItem");
}  // namespace

// A new item applies these defaults until load or a setter replaces them.
struct BilateralBlurFilterItem::BilateralBlurFilterItem_Impl {
  int direction = 2;
  int iterations = 1;
  double blur = 85.0;
  double threshold = 10.0;
};

BilateralBlurFilterItem::BilateralBlurFilterItem() : d(std::make_shared<BilateralBlurFilterItem_Impl>()) {}

// Dereferencing other.d copies the values rather than the pointer, so setBlur on the copy leaves
// the source at its own blur.
BilateralBlurFilterItem::BilateralBlurFilterItem(const BilateralBlurFilterItem& other)
    : AbstractFilterItem(other), d(std::make_shared<BilateralBlurFilterItem_Impl>(*other.d)) {}

BilateralBlurFilterItem& BilateralBlurFilterItem::operator=(const BilateralBlurFilterItem& other) {
  if (this != &other) {
    auto record = std::make_shared<BilateralBlurFilterItem_Impl>(*other.d);
    AbstractFilterItem::operator=(other);
    // Replacing the pointer releases the old record, which no other item refers to.
    d = std::move(record);
  }
  return *this;
}

BilateralBlurFilterItem::~BilateralBlurFilterItem() = default;

int BilateralBlurFilterItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    const int direction = readIntElement(element, QStringLiteral("direction"));
    // The range is 0 to 3 inclusive, so -1 and 4 are refused. Direction is the first value read
    // after the flags, so a bad one stops the load before any of the four parameters has changed.
    if (direction < 0 || direction > 3) throw XmlException(kMtInvalidData, "Bilateral blur direction is invalid");
    d->direction = direction;
    d->iterations = readIntElement(element, QStringLiteral("iterations"));
    d->blur = readDoubleElement(element, QStringLiteral("blur"));
    d->threshold = readDoubleElement(element, QStringLiteral("threshold"));
  });
}

int BilateralBlurFilterItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kBilateralBlurFilterItemTag);
    writeIntElement(writer, d->direction, QStringLiteral("direction"));
    writeIntElement(writer, d->iterations, QStringLiteral("iterations"));
    writeDoubleElement(writer, d->blur, QStringLiteral("blur"));
    writeDoubleElement(writer, d->threshold, QStringLiteral("threshold"));
    writeEnd(writer, kBilateralBlurFilterItemTag);
  });
}

int BilateralBlurFilterItem::apply(orv::image::OvImageProcessor& processor, double /*sizeScale*/,
                                   const QSize& /*workingSize*/) const {
  return processor.addBilateralBlur(d->direction, d->iterations, d->blur, d->threshold);
}

void BilateralBlurFilterItem::cloneInto(std::vector<FilterItemPtr>& items) const { appendCopy(*this, items); }

int BilateralBlurFilterItem::direction() const { return d->direction; }
int BilateralBlurFilterItem::iterations() const { return d->iterations; }
double BilateralBlurFilterItem::blur() const { return d->blur; }
double BilateralBlurFilterItem::threshold() const { return d->threshold; }
void BilateralBlurFilterItem::setDirection(int value) { d->direction = value; }
void BilateralBlurFilterItem::setIterations(int value) { d->iterations = value; }
void BilateralBlurFilterItem::setBlur(double value) { d->blur = value; }
void BilateralBlurFilterItem::setThreshold(double value) { d->threshold = value; }

}  // namespace mtr::app

/*
 * Keeps one reference colour, reads and writes it as project XML, and passes it to the image
 * processor as three 8-bit channels. Copies get their own colour record, so editing one item
 * leaves the others alone.
 */
#include "app/items/whitebalancefilteritem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

namespace {
const QString kWhiteBalanceFilterItemTag = QStringLiteral("whiteBalanceFilterItem");
// Alpha is dropped; QColor's channels run 0 to 255, so the casts lose nothing.
RgbTriple toRgbTriple(const QColor& color) {
  return RgbTriple{orv::image::uchar(color.red()), orv::image::uchar(color.green()), orv::image::uchar(color.blue())};
}
}  // namespace

struct WhiteBalanceFilterItem::WhiteBalanceFilterItem_Impl {
  QColor whiteBalance{255, 255, 255};
};

WhiteBalanceFilterItem::WhiteBalanceFilterItem()
    : AbstractFilterItem(false, false), d(std::make_shared<WhiteBalanceFilterItem_Impl>()) {}

// Copying the pointer instead would make both items share one colour, and setWhiteBalance on
// either would change both.
WhiteBalanceFilterItem::WhiteBalanceFilterItem(const WhiteBalanceFilterItem& other)
    : AbstractFilterItem(other), d(std::make_shared<WhiteBalanceFilterItem_Impl>(*other.d)) {}

WhiteBalanceFilterItem& WhiteBalanceFilterItem::operator=(const WhiteBalanceFilterItem& other) {
  if (this != &other) {
    // Allocated before anything is assigned: if this throws, the item keeps its old state.
    auto record = std::make_shared<WhiteBalanceFilterItem_Impl>(*other.d);
    AbstractFilterItem::operator=(other);
    d = std::move(record);
  }
  return *this;
}

WhiteBalanceFilterItem::~WhiteBalanceFilterItem() = default;

int WhiteBalanceFilterItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    // Assigned only after the read succeeds, so an exception here leaves the previous colour.
    d->whiteBalance = readColor(
        requireChildElement(element, QStringLiteral("whiteBalance"), "White Balance color element is missing"),
        "Invalid White Balance color");
  });
}

int WhiteBalanceFilterItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kWhiteBalanceFilterItemTag);
    // The element name must match the one load requires.
    writeColorElement(writer, QStringLiteral("whiteBalance"), d->whiteBalance);
    writeEnd(writer, kWhiteBalanceFilterItemTag);
  });
}

// Both size arguments are ignored, since a colour does not scale with the picture.
int WhiteBalanceFilterItem::apply(orv::image::OvImageProcessor& processor, double /*sizeScale*/,
                                  const QSize& /*workingSize*/) const {
  return processor.addWhiteBalance(toRgbTriple(d->whiteBalance));
}

void WhiteBalanceFilterItem::cloneInto(std::vector<FilterItemPtr>& items) const { appendCopy(*this, items); }

QColor WhiteBalanceFilterItem::whiteBalance() const { return d->whiteBalance; }
void WhiteBalanceFilterItem::setWhiteBalance(const QColor& value) { d->whiteBalance = value; }

}  // namespace mtr::app

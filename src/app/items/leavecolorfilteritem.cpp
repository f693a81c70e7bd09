/*
 * Keeps the settings of a filter that leaves one colour, and moves them between the project XML,
 * the accessors and the image processor. The values live in one record behind d, which starts as a
 * copy of the defaults and is duplicated when the item is copied, so no two items share it. load
 * checks the two mode numbers before storing them, while the setters take any value. apply passes
 * the record on unchanged.
 */
#include "app/items/leavecolorfilteritem.h"

#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

namespace {
const QString kLeaveColorFilterItemTag = QStringLiteral("leaveColorFilterItem");

// The fields are set by name, so the defaults do not depend on their order in the record.
orv::image::LeaveColorSettings makeDefaultSettings() {
  orv::image::LeaveColorSettings settings;
  settings.red = 205;  // a skin tone
  settings.green = 170;
  settings.blue = 150;
  settings.blendWithOriginal = 0.0;
  settings.tolerance = 2.0;
  settings.edgeSoftness = 5.0;
  settings.colorMatch = orv::image::LeaveColorMatchHue;
  settings.composite = orv::image::LeaveColorCompositeLightness;
  settings.invert = false;
  return settings;
}
}  // namespace

struct LeaveColorFilterItem::LeaveColorFilterItem_Impl {
  orv::image::LeaveColorSettings settings = LeaveColorFilterItem::defaultSettings();
};

// makeDefaultSettings runs once, on the first call; later calls return the same object, and each
// new item copies it.
const orv::image::LeaveColorSettings& LeaveColorFilterItem::defaultSettings() {
  static const orv::image::LeaveColorSettings settings = makeDefaultSettings();
  return settings;
}

LeaveColorFilterItem::LeaveColorFilterItem() : d(std::make_shared<LeaveColorFilterItem_Impl>()) {}

// Copies the record and not the pointer; with a shared record, changing a duplicated item would
// change its source as well.
LeaveColorFilterItem::LeaveColorFilterItem(const LeaveColorFilterItem& other)
    : AbstractFilterItem(other), d(std::make_shared<LeaveColorFilterItem_Impl>(*other.d)) {}

LeaveColorFilterItem& LeaveColorFilterItem::operator=(const LeaveColorFilterItem& other) {
  if (this != &other) {
    auto record = std::make_shared<LeaveColorFilterItem_Impl>(*other.d);
    // The base part is assigned only once the new record exists, so running out of memory while
    // copying the record changes nothing in this item.
    AbstractFilterItem::operator=(other);
    d = std::move(record);
  }
  return *this;
}

LeaveColorFilterItem::~LeaveColorFilterItem() = default;

int LeaveColorFilterItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    setColorToLeave(readRgbTriple(requireChildElement(element, QStringLiteral("colorToLeave"),
                                                      "LeaveColorFilter color to leave element is missing")));
    d->settings.blendWithOriginal = readDoubleElement(element, QStringLiteral("blendWithOriginal"));
    d->settings.tolerance = readDoubleElement(element, QStringLiteral("tolerance"));
    d->settings.edgeSoftness = readDoubleElement(element, QStringLiteral("edgeSoftness"));
    const int colorMatch = readIntElement(element, QStringLiteral("colorMatch"));
    // The check uses the first and last enumerators as bounds, so the modes must stay in a row.
    // With colour at 0 and hue at 1, a stored 2 is rejected and the record keeps its former
    // colorMatch.
    if (colorMatch < orv::image::LeaveColorMatchRgb || colorMatch > orv::image::LeaveColorMatchHue) {
      throw XmlException(kMtInvalidData, "LeaveColorFilter color match is invalid");
    }
    d->settings.colorMatch = colorMatch;
    const int composite = readIntElement(element, QStringLiteral("composite"));
    // The modes run from 0 to 3, so 4 or -1 ends the load here. The values read before it,
    // colorMatch included, have by then been stored.
    if (composite < orv::image::LeaveColorCompositeIntensity || composite > orv::image::LeaveColorCompositeBlack) {
      throw XmlException(kMtInvalidData, "LeaveColorFilter composite on is invalid");
    }
    d->settings.composite = composite;
    d->settings.invert = readBoolElement(element, QStringLiteral("invert"));
  });
}

int LeaveColorFilterItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kLeaveColorFilterItemTag);
    writeRgbTripleElement(writer, QStringLiteral("colorToLeave"), colorToLeave());
    writeDoubleElement(writer, d->settings.blendWithOriginal, QStringLiteral("blendWithOriginal"));
    writeDoubleElement(writer, d->settings.tolerance, QStringLiteral("tolerance"));
    writeDoubleElement(writer, d->settings.edgeSoftness, QStringLiteral("edgeSoftness"));
    writeIntElement(writer, d->settings.colorMatch, QStringLiteral("colorMatch"));
    writeIntElement(writer, d->settings.composite, QStringLiteral("composite"));
    writeBoolElement(writer, d->settings.invert, QStringLiteral("invert"));
    writeEnd(writer, kLeaveColorFilterItemTag);
  });
}

// The record goes to the processor the same at every scale and working size.
int LeaveColorFilterItem::apply(orv::image::OvImageProcessor& processor, double /*sizeScale*/,
                                const QSize& /*workingSize*/) const {
  return processor.addLeaveColor(d->settings);
}

void LeaveColorFilterItem::cloneInto(std::vector<FilterItemPtr>& items) const { appendCopy(*this, items); }

RgbTriple LeaveColorFilterItem::colorToLeave() const {
  return RgbTriple{d->settings.red, d->settings.green, d->settings.blue};
}
double LeaveColorFilterItem::blendWithOriginal() const { return d->settings.blendWithOriginal; }
double LeaveColorFilterItem::tolerance() const { return d->settings.tolerance; }
double LeaveColorFilterItem::edgeSoftness() const { return d->settings.edgeSoftness; }
int LeaveColorFilterItem::colorMatch() const { return d->settings.colorMatch; }
int LeaveColorFilterItem::composite() const { return d->settings.composite; }
bool LeaveColorFilterItem::invert() const { return d->settings.invert; }

void LeaveColorFilterItem::setColorToLeave(const RgbTriple& value) {
  d->settings.red = value.red;
  d->settings.green = value.green;
  d->settings.blue = value.blue;
}
void LeaveColorFilterItem::setBlendWithOriginal(double value) { d->settings.blendWithOriginal = value; }
void LeaveColorFilterItem::setTolerance(double value) { d->settings.tolerance = value; }
void LeaveColorFilterItem::setEdgeSoftness(double value) { d->settings.edgeSoftness = value; }
// Callers must keep to the modes load accepts: a value outside them is stored and saved, but the
// saved item then fails to load. The same holds for setComposite.
void LeaveColorFilterItem::setColorMatch(int value) { d->settings.colorMatch = value; }
void LeaveColorFilterItem::setComposite(int value) { d->settings.composite = value; }
void LeaveColorFilterItem::setInvert(bool value) { d->settings.invert = value; }

}  // namespace mtr::app

/*
 * Reads, writes, copies and applies the two-colour half-tone filter. load fills the settings
 * record behind d from the child elements of the item's element, save writes the same elements
 * under the same names, and apply passes the record to the processor together with the scale and a
 * frame. Colours cross between RgbTriple and the record's three-element arrays through two
 * helpers. Each item owns a record of its own: copying duplicates it, so later changes to one item
 * do not show in another.
 */
#include "app/items/halftonefilteritem.h"

#include <QPoint>
#include <QRect>

#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

namespace {
const QString kHalfToneFilterItemTag = QStringLiteral("halfToneFilterItem");

RgbTriple tripleOf(const orv::image::uchar (&rgb)[3]) { return RgbTriple{rgb[0], rgb[1], rgb[2]}; }

// The parameter is a reference to an array of exactly three, so an array of another length does
// not compile. Red, green, blue is the order in which tripleOf reads it back.
void storeTriple(const RgbTriple& color, orv::image::uchar (&rgb)[3]) {
  rgb[0] = color.red;
  rgb[1] = color.green;
  rgb[2] = color.blue;
}
}  // namespace

struct HalfToneFilterItem::HalfToneFilterItem_Impl {
  orv::image::HalfToneSettings settings = HalfToneFilterItem::defaultSettings();
};

// The static is built on the first call, so constructors can copy from it even during static
// initialisation. Its values are given by position and depend on the field order of
// HalfToneSettings; two swapped doubles would still compile.
const orv::image::HalfToneSettings& HalfToneFilterItem::defaultSettings() {
  // Black dots on white, 200 cells at 15 degrees, unshifted and unsmoothed.
  static const orv::image::HalfToneSettings settings{200, 15.0, {0, 0, 0}, {255, 255, 255}, 0.0, 0.0, 0.0, 0};
  return settings;
}

HalfToneFilterItem::HalfToneFilterItem() : d(std::make_shared<HalfToneFilterItem_Impl>()) {}

// The class declares no move operations, so moving an item also copies it and d stays non-null, as
// the other methods expect.
HalfToneFilterItem::HalfToneFilterItem(const HalfToneFilterItem& other)
    : AbstractFilterItem(other), d(std::make_shared<HalfToneFilterItem_Impl>(*other.d)) {}

HalfToneFilterItem& HalfToneFilterItem::operator=(const HalfToneFilterItem& other) {
  if (this != &other) {
    // The copy is made before anything in this item changes, so a failed allocation leaves the
    // item as it was. Assigning d alone would make both items edit one record.
    auto record = std::make_shared<HalfToneFilterItem_Impl>(*other.d);
    AbstractFilterItem::operator=(other);
    d = std::move(record);
  }
  return *this;
}

HalfToneFilterItem::~HalfToneFilterItem() = default;

int HalfToneFilterItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    // Values go straight into the record as they are read, so when a later element fails the
    // earlier ones keep their new values.
    readFlags(element);
    d->settings.resolution = readIntElement(element, QStringLiteral("resolution"));
    d->settings.angle = readDoubleElement(element, QStringLiteral("angle"));
    setDotColor(readRgbTriple(
        requireChildElement(element, QStringLiteral("dotColor"), "HalfToneFilter dot color element is missing")));
    setBackgroundColor(readRgbTriple(requireChildElement(element, QStringLiteral("backgroundColor"),
                                                         "HalfToneFilter background color element is missing")));
    d->settings.shiftX = readDoubleElement(element, QStringLiteral("shiftX"));
    d->settings.shiftY = readDoubleElement(element, QStringLiteral("shiftY"));
    d->settings.offset = readDoubleElement(element, QStringLiteral("offset"));
    d->settings.smoothSource = readIntElement(element, QStringLiteral("smoothSource"));
  });
}

int HalfToneFilterItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kHalfToneFilterItemTag);
    writeIntElement(writer, d->settings.resolution, QStringLiteral("resolution"));
    writeDoubleElement(writer, d->settings.angle, QStringLiteral("angle"));
    writeRgbTripleElement(writer, QStringLiteral("dotColor"), dotColor());
    writeRgbTripleElement(writer, QStringLiteral("backgroundColor"), backgroundColor());
    writeDoubleElement(writer, d->settings.shiftX, QStringLiteral("shiftX"));
    writeDoubleElement(writer, d->settings.shiftY, QStringLiteral("shiftY"));
    writeDoubleElement(writer, d->settings.offset, QStringLiteral("offset"));
    writeIntElement(writer, d->settings.smoothSource, QStringLiteral("smoothSource"));
    writeEnd(writer, kHalfToneFilterItemTag);
  });
}

// For a workingSize of 1920 x 1080 the frame has the corners 0,0 and 1920,1080. QRect counts both
// corner pixels, so its width is 1921 and its height 1081.
int HalfToneFilterItem::apply(orv::image::OvImageProcessor& processor, double sizeScale,
                              const QSize& workingSize) const {
  // Made from its corners, so the frame reaches one pixel past workingSize on
  // the right and at the bottom; the grid has always been laid out over that
  // frame, and changing it would move every dot of existing projects. The
  // renderer limits an unusable resolution and smoothing radius itself.
  const QRect frame(QPoint(0, 0), QPoint(workingSize.width(), workingSize.height()));
  return processor.addHalfTone(d->settings, sizeScale, frame);
}

void HalfToneFilterItem::cloneInto(std::vector<FilterItemPtr>& items) const { appendCopy(*this, items); }

int HalfToneFilterItem::resolution() const { return d->settings.resolution; }
double HalfToneFilterItem::angle() const { return d->settings.angle; }
RgbTriple HalfToneFilterItem::dotColor() const { return tripleOf(d->settings.dotColor); }
RgbTriple HalfToneFilterItem::backgroundColor() const { return tripleOf(d->settings.backgroundColor); }
double HalfToneFilterItem::shiftX() const { return d->settings.shiftX; }
double HalfToneFilterItem::shiftY() const { return d->settings.shiftY; }
double HalfToneFilterItem::offset() const { return d->settings.offset; }
int HalfToneFilterItem::smoothSource() const { return d->settings.smoothSource; }

// The setters store what they are given, without a range check.
void HalfToneFilterItem::setResolution(int value) { d->settings.resolution = value; }
void HalfToneFilterItem::setAngle(double value) { d->settings.angle = value; }
void HalfToneFilterItem::setDotColor(const RgbTriple& value) { storeTriple(value, d->settings.dotColor); }
void HalfToneFilterItem::setBackgroundColor(const RgbTriple& value) { storeTriple(value, d->settings.backgroundColor); }
void HalfToneFilterItem::setShiftX(double value) { d->settings.shiftX = value; }
void HalfToneFilterItem::setShiftY(double value) { d->settings.shiftY = value; }
void HalfToneFilterItem::setOffset(double value) { d->settings.offset = value; }
void HalfToneFilterItem::setSmoothSource(int value) { d->settings.smoothSource = value; }

}  // namespace mtr::app

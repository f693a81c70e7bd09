/*
 * Keeps the settings of a colour half-tone in a record behind the pointer d, reads and writes them
 * as XML, and adds them to the image processor as one filter step. The constructors give each item
 * a record of its own, so the accessors use d without a null check. Copying and assigning
 * duplicate the record, which keeps a clone independent of its source. The setters store values
 * unchecked; only load refuses a bad colour type.
 */
#include "app/items/halftonecolorfilteritem.h"

#include <QPoint>
#include <QRect>

#include "app/xml/projectxml.h"
#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

namespace {
const QString kHalfToneColorFilterItemTag = QStringLiteral("halfToneColorFilterItem");
// The upper bound for load's check; a further colour type has to raise it, or files that use it
// will be refused.
constexpr int kLastColorType = 1;  // 0 additive (RGB on black), 1 subtractive (CMY on white)
}  // namespace

struct HalfToneColorFilterItem::HalfToneColorFilterItem_Impl {
  // Copies the shared defaults into each new record, so later changes to an item never reach the
  // defaults.
  orv::image::HalfToneColorSettings settings = HalfToneColorFilterItem::defaultSettings();
};

// The static is built on the first call, so it is ready even for an item constructed during
// program start. The reference stays valid until the program ends. The values are given by
// position and have to follow the field order of HalfToneColorSettings.
const orv::image::HalfToneColorSettings& HalfToneColorFilterItem::defaultSettings() {
  // Additive screens, 200 cells at 15 degrees, none shifted, unsmoothed.
  static const orv::image::HalfToneColorSettings settings{0, 200, 15.0, 0.0, 0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  return settings;
}

HalfToneColorFilterItem::HalfToneColorFilterItem() : d(std::make_shared<HalfToneColorFilterItem_Impl>()) {}

// Makes a new record from the other item's. The copy a compiler generates would only copy the
// shared pointer, and a setter on one item would then change both.
HalfToneColorFilterItem::HalfToneColorFilterItem(const HalfToneColorFilterItem& other)
    : AbstractFilterItem(other), d(std::make_shared<HalfToneColorFilterItem_Impl>(*other.d)) {}

HalfToneColorFilterItem& HalfToneColorFilterItem::operator=(const HalfToneColorFilterItem& other) {
  if (this != &other) {
    // The new record is made before anything is changed, so if the allocation throws, this item
    // still has its old flags and settings.
    auto record = std::make_shared<HalfToneColorFilterItem_Impl>(*other.d);
    AbstractFilterItem::operator=(other);
    // The pointer is replaced last, which lets go of the old record. The other item keeps its own.
    d = std::move(record);
  }
  return *this;
}

HalfToneColorFilterItem::~HalfToneColorFilterItem() = default;

int HalfToneColorFilterItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    const int colorType = readIntElement(element, QStringLiteral("colorType"));
    // Tested before any setting is written: a colour type of 2 throws and leaves the whole record
    // as it was, though the flags have already been read.
    if (colorType < 0 || colorType > kLastColorType) {
      throw XmlException(kMtInvalidData, "HalfToneColorFilter color type is invalid");
    }
    // From here on the values go straight into the live record. If greenShiftX throws, the fields
    // from colorType to redShiftY are already new, while the green and blue shifts are still the
    // old ones.
    orv::image::HalfToneColorSettings& s = d->settings;
    s.colorType = colorType;
    // Neither the resolution nor the values after it are checked for range here, so they reach
    // apply as the file gave them.
    s.resolution = readIntElement(element, QStringLiteral("resolution"));
    s.angle = readDoubleElement(element, QStringLiteral("angle"));
    s.offset = readDoubleElement(element, QStringLiteral("offset"));
    s.smoothSource = readIntElement(element, QStringLiteral("smoothSource"));
    s.redShiftX = readDoubleElement(element, QStringLiteral("redShiftX"));
    s.redShiftY = readDoubleElement(element, QStringLiteral("redShiftY"));
    s.greenShiftX = readDoubleElement(element, QStringLiteral("greenShiftX"));
    s.greenShiftY = readDoubleElement(element, QStringLiteral("greenShiftY"));
    s.blueShiftX = readDoubleElement(element, QStringLiteral("blueShiftX"));
    s.blueShiftY = readDoubleElement(element, QStringLiteral("blueShiftY"));
  });
}

int HalfToneColorFilterItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    // A reference, not a copy: the record is only read while it is written out.
    const orv::image::HalfToneColorSettings& s = d->settings;
    writeStartAndFlags(writer, kHalfToneColorFilterItemTag);
    writeIntElement(writer, s.colorType, QStringLiteral("colorType"));
    writeIntElement(writer, s.resolution, QStringLiteral("resolution"));
    writeDoubleElement(writer, s.angle, QStringLiteral("angle"));
    writeDoubleElement(writer, s.offset, QStringLiteral("offset"));
    writeIntElement(writer, s.smoothSource, QStringLiteral("smoothSource"));
    writeDoubleElement(writer, s.redShiftX, QStringLiteral("redShiftX"));
    writeDoubleElement(writer, s.redShiftY, QStringLiteral("redShiftY"));
    writeDoubleElement(writer, s.greenShiftX, QStringLiteral("greenShiftX"));
    writeDoubleElement(writer, s.greenShiftY, QStringLiteral("greenShiftY"));
    writeDoubleElement(writer, s.blueShiftX, QStringLiteral("blueShiftX"));
    writeDoubleElement(writer, s.blueShiftY, QStringLiteral("blueShiftY"));
    writeEnd(writer, kHalfToneColorFilterItemTag);
  });
}

int HalfToneColorFilterItem::apply(orv::image::OvImageProcessor& processor, double sizeScale,
                                   const QSize& workingSize) const {
  // The same frame as the two-colour half-tone, made from its corners.
  const QRect frame(QPoint(0, 0), QPoint(workingSize.width(), workingSize.height()));
  // QRect counts both corners as inside, so a working size of 640 by 480 gives a frame 641 wide
  // and 481 high. Building it from a point and a size would give 640 by 480 instead. The settings
  // go out unscaled, with sizeScale beside them.
  return processor.addHalfToneColor(d->settings, sizeScale, frame);
}

// The copy constructor gives the clone its own record, so editing either item later leaves the
// other alone.
void HalfToneColorFilterItem::cloneInto(std::vector<FilterItemPtr>& items) const { appendCopy(*this, items); }

// The getters read the record on each call, so they show what the last load or setter stored.
int HalfToneColorFilterItem::colorType() const { return d->settings.colorType; }
int HalfToneColorFilterItem::resolution() const { return d->settings.resolution; }
double HalfToneColorFilterItem::angle() const { return d->settings.angle; }
double HalfToneColorFilterItem::offset() const { return d->settings.offset; }
int HalfToneColorFilterItem::smoothSource() const { return d->settings.smoothSource; }
double HalfToneColorFilterItem::redShiftX() const { return d->settings.redShiftX; }
double HalfToneColorFilterItem::redShiftY() const { return d->settings.redShiftY; }
double HalfToneColorFilterItem::greenShiftX() const { return d->settings.greenShiftX; }
double HalfToneColorFilterItem::greenShiftY() const { return d->settings.greenShiftY; }
double HalfToneColorFilterItem::blueShiftX() const { return d->settings.blueShiftX; }
double HalfToneColorFilterItem::blueShiftY() const { return d->settings.blueShiftY; }

// Not checked here, so the caller has to pass 0 or 1: load refuses a file with any other colour
// type.
void HalfToneColorFilterItem::setColorType(int value) { d->settings.colorType = value; }
void HalfToneColorFilterItem::setResolution(int value) { d->settings.resolution = value; }
void HalfToneColorFilterItem::setAngle(double value) { d->settings.angle = value; }
void HalfToneColorFilterItem::setOffset(double value) { d->settings.offset = value; }
void HalfToneColorFilterItem::setSmoothSource(int value) { d->settings.smoothSource = value; }
// Each shift is set one axis at a time, so moving a screen diagonally takes two calls.
void HalfToneColorFilterItem::setRedShiftX(double value) { d->settings.redShiftX = value; }
void HalfToneColorFilterItem::setRedShiftY(double value) { d->settings.redShiftY = value; }
void HalfToneColorFilterItem::setGreenShiftX(double value) { d->settings.greenShiftX = value; }
void HalfToneColorFilterItem::setGreenShiftY(double value) { d->settings.greenShiftY = value; }
void HalfToneColorFilterItem::setBlueShiftX(double value) { d->settings.blueShiftX = value; }
void HalfToneColorFilterItem::setBlueShiftY(double value) { d->settings.blueShiftY = value; }

}  // namespace mtr::app

/*
 * Keeps the parameters of an automatic chroma key, moves them to and from the project file, and
 * adds the keyer to a chain. All parameters sit in one heap record behind d, which load, save,
 * apply and the accessors use directly. Each item owns its record alone, because copying
 * duplicates the record instead of sharing the pointer. Values reach the keyer only when apply
 * copies them into a settings object, so a later setter call needs another apply to take effect.
 */
#include "app/items/autochromakeyitem.h"

#include "imaging/core/ovimagekeyer.h"
#include "imaging/keyers/autochromakeyer.h"

namespace mtr::app {

namespace {
const QString kAutoChromaKeyItemTag = QStringLiteral("autoChromaKeyItem");
// The upper limit load accepts for keyView.
constexpr int kLastKeyView = 2;  // 0 status, 1 matte, 2 result
constexpr RgbTriple kGreen{0, 255, 0};

// The settings hold a colour as three bytes, red first. Taking the array by reference lets the
// compiler reject one of another length.
void copyInto(const RgbTriple& color, orv::image::uchar (&rgb)[3]) {
  rgb[0] = color.red;
  rgb[1] = color.green;
  rgb[2] = color.blue;
}
}  // namespace

// The parameters in the order in which the keyer's settings take them.
struct AutoChromaKeyItem::AutoChromaKeyItem_Impl {
  // A new item shows the keyed result, the same view as kLastKeyView.
  int keyView = 2;
  RgbTriple keyColor = kGreen;
  // Not part of the project file: save leaves it out and load does not touch it, so an item
  // created for loading keeps green here until setAutoKeyColor is called.
  RgbTriple autoKeyColor = kGreen;
  bool isAutoKey = true;
  bool isAdaptiveColor = false;
  double gain = 100.0;
  double balance = 0.0;
  double hueBalance = 0.0;
  double clipBackground = 0.0;
  double clipForeground = 100.0;
  double clipRollback = 0.0;
  double gamma = 1.0;
  double erodeExpand = 0.0;
  double subtract = 0.0;
  double recover = 0.0;
};

// Every constructor allocates the record, which is why the other methods use d without a null
// check.
AutoChromaKeyItem::AutoChromaKeyItem() : d(std::make_shared<AutoChromaKeyItem_Impl>()) {}

// The default copy would share the record through the shared_ptr, and a setter on a clone would
// then change the original too. The base copy carries over the id and flags.
AutoChromaKeyItem::AutoChromaKeyItem(const AutoChromaKeyItem& other)
    : AbstractKeyItem(other), d(std::make_shared<AutoChromaKeyItem_Impl>(*other.d)) {}

AutoChromaKeyItem& AutoChromaKeyItem::operator=(const AutoChromaKeyItem& other) {
  if (this != &other) {
    // The record is duplicated before anything is assigned: if the allocation throws, this item
    // still has its old flags and parameters.
    auto record = std::make_shared<AutoChromaKeyItem_Impl>(*other.d);
    AbstractKeyItem::operator=(other);
    d = std::move(record);
  }
  return *this;
}

AutoChromaKeyItem::~AutoChromaKeyItem() = default;

// Values go straight into the record as they are read. A failure part way leaves the earlier ones
// replaced and the later ones as they were, and xmlGuard turns the exception into the result code.
int AutoChromaKeyItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    const int keyView = readIntElement(element, QStringLiteral("keyView"));
    // Checked in a local first, so a rejected value such as 3 or -1 never reaches the record.
    if (keyView < 0 || keyView > kLastKeyView) throw XmlException(kMtInvalidData, "keyView is invalid");
    d->keyView = keyView;
    d->keyColor = readRgbTriple(
        requireChildElement(element, QStringLiteral("keyColor"), "AutoChromaKey color element is missing"));
    d->isAutoKey = readBoolElement(element, QStringLiteral("isAutoKey"));
    // Files of older versions have no adaptive switch: it was off then.
    try {
      d->isAdaptiveColor = readBoolElement(element, QStringLiteral("isAdaptiveColor"));
    } catch (const XmlException&) {
      // Catching here keeps the exception from reaching xmlGuard, which would end the load. The
      // assignment also clears a true the item may have held before.
      d->isAdaptiveColor = false;
    }
    // Unlike the adaptive switch, these numbers have no fallback: the first that cannot be read
    // ends the load. Their ranges are not checked here.
    d->gain = readDoubleElement(element, QStringLiteral("gain"));
    d->balance = readDoubleElement(element, QStringLiteral("balance"));
    d->hueBalance = readDoubleElement(element, QStringLiteral("hueBalance"));
    d->clipBackground = readDoubleElement(element, QStringLiteral("clipBackground"));
    d->clipForeground = readDoubleElement(element, QStringLiteral("clipForeground"));
    d->clipRollback = readDoubleElement(element, QStringLiteral("clipRollback"));
    d->gamma = readDoubleElement(element, QStringLiteral("gamma"));
    d->erodeExpand = readDoubleElement(element, QStringLiteral("erodeExpand"));
    d->subtract = readDoubleElement(element, QStringLiteral("subtract"));
    d->recover = readDoubleElement(element, QStringLiteral("recover"));
  });
}

// Element names must match those load asks for. The adaptive switch is always written, even when
// false.
int AutoChromaKeyItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kAutoChromaKeyItemTag);
    writeIntElement(writer, d->keyView, QStringLiteral("keyView"));
    writeRgbTripleElement(writer, QStringLiteral("keyColor"), d->keyColor);
    writeBoolElement(writer, d->isAutoKey, QStringLiteral("isAutoKey"));
    writeBoolElement(writer, d->isAdaptiveColor, QStringLiteral("isAdaptiveColor"));
    writeDoubleElement(writer, d->gain, QStringLiteral("gain"));
    writeDoubleElement(writer, d->balance, QStringLiteral("balance"));
    writeDoubleElement(writer, d->hueBalance, QStringLiteral("hueBalance"));
    writeDoubleElement(writer, d->clipBackground, QStringLiteral("clipBackground"));
    writeDoubleElement(writer, d->clipForeground, QStringLiteral("clipForeground"));
    writeDoubleElement(writer, d->clipRollback, QStringLiteral("clipRollback"));
    writeDoubleElement(writer, d->gamma, QStringLiteral("gamma"));
    writeDoubleElement(writer, d->erodeExpand, QStringLiteral("erodeExpand"));
    writeDoubleElement(writer, d->subtract, QStringLiteral("subtract"));
    writeDoubleElement(writer, d->recover, QStringLiteral("recover"));
    writeEnd(writer, kAutoChromaKeyItemTag);
  });
}

// Copies the record field by field into fresh settings. A new parameter therefore needs a line
// here as well as in the record, load and save.
int AutoChromaKeyItem::apply(orv::image::OvImageKeyer& keyer, double /*sizeScale*/) const {
  orv::image::AutoChromaKeySettings settings;
  settings.keyView = d->keyView;
  // The two colours go through copyInto because an RgbTriple cannot be assigned to a byte array.
  copyInto(d->keyColor, settings.keyColor);
  copyInto(d->autoKeyColor, settings.autoKeyColor);
  settings.isAutoKey = d->isAutoKey;
  settings.isAdaptiveColor = d->isAdaptiveColor;
  settings.gain = d->gain;
  settings.balance = d->balance;
  settings.hueBalance = d->hueBalance;
  settings.clipBackground = d->clipBackground;
  settings.clipForeground = d->clipForeground;
  settings.clipRollback = d->clipRollback;
  settings.gamma = d->gamma;
  settings.erodeExpand = d->erodeExpand;
  settings.subtract = d->subtract;
  settings.recover = d->recover;
  return keyer.addAutoChromaKeyer(settings);
}

// appendCopy runs the copy constructor, so the clone has its own record but the same id.
void AutoChromaKeyItem::cloneInto(std::vector<KeyItemPtr>& items) const { appendCopy(*this, items); }

int AutoChromaKeyItem::keyView() const { return d->keyView; }
// Colours are returned by value; a caller's copy does not follow later changes.
RgbTriple AutoChromaKeyItem::keyColor() const { return d->keyColor; }
RgbTriple AutoChromaKeyItem::autoKeyColor() const { return d->autoKeyColor; }
bool AutoChromaKeyItem::isAutoKey() const { return d->isAutoKey; }
bool AutoChromaKeyItem::isAdaptiveColor() const { return d->isAdaptiveColor; }
double AutoChromaKeyItem::gain() const { return d->gain; }
double AutoChromaKeyItem::balance() const { return d->balance; }
double AutoChromaKeyItem::hueBalance() const { return d->hueBalance; }
double AutoChromaKeyItem::clipBackground() const { return d->clipBackground; }
double AutoChromaKeyItem::clipForeground() const { return d->clipForeground; }
double AutoChromaKeyItem::clipRollback() const { return d->clipRollback; }
double AutoChromaKeyItem::gamma() const { return d->gamma; }
double AutoChromaKeyItem::erodeExpand() const { return d->erodeExpand; }
double AutoChromaKeyItem::subtract() const { return d->subtract; }
double AutoChromaKeyItem::recover() const { return d->recover; }

// Stores the value without the 0..2 check made in load, so the caller must keep to that range.
void AutoChromaKeyItem::setKeyView(int value) { d->keyView = value; }
void AutoChromaKeyItem::setKeyColor(const RgbTriple& value) { d->keyColor = value; }
void AutoChromaKeyItem::setAutoKeyColor(const RgbTriple& value) { d->autoKeyColor = value; }
void AutoChromaKeyItem::setAutoKey(bool value) { d->isAutoKey = value; }
void AutoChromaKeyItem::setAdaptiveColor(bool value) { d->isAdaptiveColor = value; }
// This and the following number setters store what they are given, with no limits applied.
void AutoChromaKeyItem::setGain(double value) { d->gain = value; }
void AutoChromaKeyItem::setBalance(double value) { d->balance = value; }
void AutoChromaKeyItem::setHueBalance(double value) { d->hueBalance = value; }
void AutoChromaKeyItem::setClipBackground(double value) { d->clipBackground = value; }
void AutoChromaKeyItem::setClipForeground(double value) { d->clipForeground = value; }
void AutoChromaKeyItem::setClipRollback(double value) { d->clipRollback = value; }
void AutoChromaKeyItem::setGamma(double value) { d->gamma = value; }
void AutoChromaKeyItem::setErodeExpand(double value) { d->erodeExpand = value; }
void AutoChromaKeyItem::setSubtract(double value) { d->subtract = value; }
void AutoChromaKeyItem::setRecover(double value) { d->recover = value; }

}  // namespace mtr::app

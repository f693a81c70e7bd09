/*
 * Stores the vibrance parameters in a settings record on the heap, reads and writes them as XML
 * and passes the whole record to the image library. The getters, the setters, load and save all
 * work on that one record. Because it is held by a shared pointer, copying has to be written out
 * so that each item keeps a record of its own.
 */
#include "app/items/vibrancefilteritem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

namespace {
const QString kVibranceFilterItemTag = QStringLiteral("vibranceFilterItem");
}  // namespace

struct VibranceFilterItem::VibranceFilterItem_Impl {
  orv::image::VibranceSettings settings = VibranceFilterItem::defaultSettings();
};

// The record is built on the first call and lives until the program ends, so the returned
// reference stays valid.
const orv::image::VibranceSettings& VibranceFilterItem::defaultSettings() {
  static const orv::image::VibranceSettings settings{200, 0.5, 2};
  return settings;
}

VibranceFilterItem::VibranceFilterItem() : d(std::make_shared<VibranceFilterItem_Impl>()) {}

// Copies the record, not the pointer. With a shared record, setting the radius on a clone would
// change the original as well.
VibranceFilterItem::VibranceFilterItem(const VibranceFilterItem& other)
    : AbstractFilterItem(other), d(std::make_shared<VibranceFilterItem_Impl>(*other.d)) {}

VibranceFilterItem& VibranceFilterItem::operator=(const VibranceFilterItem& other) {
  if (this != &other) {
    // The copy is made first because allocating it can throw; at that point this item still has
    // its old flags and settings.
    auto record = std::make_shared<VibranceFilterItem_Impl>(*other.d);
    AbstractFilterItem::operator=(other);
    d = std::move(record);
  }
  return *this;
}

VibranceFilterItem::~VibranceFilterItem() = default;

int VibranceFilterItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    // Values go straight into the record, so a failure at iterations leaves the new radius and
    // intensity in place.
    d->settings.radius = readIntElement(element, QStringLiteral("radius"));
    d->settings.intensity = readDoubleElement(element, QStringLiteral("intensity"));
    d->settings.iterations = readIntElement(element, QStringLiteral("iterations"));
  });
}

int VibranceFilterItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kVibranceFilterItemTag);
    writeIntElement(writer, d->settings.radius, QStringLiteral("radius"));
    writeDoubleElement(writer, d->settings.intensity, QStringLiteral("intensity"));
    writeIntElement(writer, d->settings.iterations, QStringLiteral("iterations"));
    writeEnd(writer, kVibranceFilterItemTag);
  });
}

int VibranceFilterItem::apply(orv::image::OvImageProcessor& processor, double sizeScale,
                              const QSize& /*workingSize*/) const {
  // The renderer limits a negative or huge radius and count itself.
  return processor.addVibrance(d->settings, sizeScale);
}

// Relies on the copy constructor above to give the clone a separate record.
void VibranceFilterItem::cloneInto(std::vector<FilterItemPtr>& items) const { appendCopy(*this, items); }

int VibranceFilterItem::radius() const { return d->settings.radius; }
double VibranceFilterItem::intensity() const { return d->settings.intensity; }
int VibranceFilterItem::iterations() const { return d->settings.iterations; }
void VibranceFilterItem::setRadius(int value) { d->settings.radius = value; }
void VibranceFilterItem::setIntensity(double value) { d->settings.intensity = value; }
void VibranceFilterItem::setIterations(int value) { d->settings.iterations = value; }

}  // namespace mtr::app

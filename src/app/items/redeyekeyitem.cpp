/*
 * Keeps the red-eye parameters in a heap record, saves the auto-detect switch but not the eyes,
 * and hands both to the keyer. Each constructor makes a record of its own, so the other methods
 * use d without a null check.
 */
#include "app/items/redeyekeyitem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimagekeyer.h"
#include "imaging/keyers/redeyecorrection.h"

namespace mtr::app {

namespace {
const QString kRedEyeKeyItemTag = QStringLiteral("redEyeKeyItem");
}

struct RedEyeKeyItem::RedEyeKeyItem_Impl {
  bool autoDetect = true;
  std::vector<orv::image::EyeRegion> eyes;
};

RedEyeKeyItem::RedEyeKeyItem() : d(std::make_shared<RedEyeKeyItem_Impl>()) {}

RedEyeKeyItem::RedEyeKeyItem(const RedEyeKeyItem& other)
    : AbstractKeyItem(other), d(std::make_shared<RedEyeKeyItem_Impl>(*other.d)) {}

RedEyeKeyItem& RedEyeKeyItem::operator=(const RedEyeKeyItem& other) {
  if (this != &other) {
    // Copied before anything changes, so running out of memory here leaves this item's parameters
    // as they were. Copying the pointer instead would make both items edit one record.
    auto record = std::make_shared<RedEyeKeyItem_Impl>(*other.d);
    AbstractKeyItem::operator=(other);
    d = std::move(record);
  }
  return *this;
}

RedEyeKeyItem::~RedEyeKeyItem() = default;

int RedEyeKeyItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    // Stored as a number by older versions: any non-zero value is on.
    d->autoDetect = readIntElement(element, QStringLiteral("autoDetect")) != 0;
  });
}

int RedEyeKeyItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kRedEyeKeyItemTag);
    // Written as a number because load reads one; a 2 in a file loads as on and is saved back as
    // 1.
    writeIntElement(writer, d->autoDetect ? 1 : 0, QStringLiteral("autoDetect"));
    writeEnd(writer, kRedEyeKeyItemTag);
  });
}

int RedEyeKeyItem::apply(orv::image::OvImageKeyer& keyer, double /*sizeScale*/) const {
  orv::image::RedEyeSettings settings;
  settings.autoDetect = d->autoDetect;
  // Copying the eye list can run out of memory. Callers of apply get a code, so the exception is
  // turned into one here.
  try {
    settings.eyes = d->eyes;
  } catch (const std::bad_alloc&) {
    return orv::image::kOvOutOfMemory;
  }
  return keyer.addRedEyeCorrection(settings);
}

void RedEyeKeyItem::cloneInto(std::vector<KeyItemPtr>& items) const { appendCopy(*this, items); }

bool RedEyeKeyItem::isAutoDetect() const { return d->autoDetect; }
void RedEyeKeyItem::setAutoDetect(bool value) { d->autoDetect = value; }
std::vector<orv::image::EyeRegion>& RedEyeKeyItem::eyes() { return d->eyes; }
const std::vector<orv::image::EyeRegion>& RedEyeKeyItem::eyes() const { return d->eyes; }

}  // namespace mtr::app

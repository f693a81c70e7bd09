/*
 * Carries a single temperature value between an XML element, the item and the image processor.
 * load and save share the child name, so a file written here reads back into the same field.
 */
#include "app/items/colortemperaturefilteritem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

namespace {
const QString kColorTemperatureFilterItemTag = QStringLiteral("colorTemperatureFilterItem");
}  // namespace

int ColorTemperatureFilterItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    // The value is taken as read, with no check against the kelvin range. If the read throws, the
    // old temperature stays, but the flags have already been replaced.
    m_temperatureShift = readDoubleElement(element, QStringLiteral("temperatureShift"));
  });
}

int ColorTemperatureFilterItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kColorTemperatureFilterItemTag);
    writeDoubleElement(writer, m_temperatureShift, QStringLiteral("temperatureShift"));
    writeEnd(writer, kColorTemperatureFilterItemTag);
  });
}

int ColorTemperatureFilterItem::apply(orv::image::OvImageProcessor& processor, double /*sizeScale*/,
                                      const QSize& /*workingSize*/) const {
  return processor.addColorTemperature(m_temperatureShift);
}

void ColorTemperatureFilterItem::cloneInto(std::vector<FilterItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app

/*
 * Moves three colour factors between an XML element and the item, and hands them to the image
 * processor as a single colour balance step. load and save use the same child names, so a renamed
 * child has to change in both.
 */
#include "app/items/colorbalancefilteritem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

namespace {
const QString kColorBalanceFilterItemTag = QStringLiteral("colorBalanceFilterItem");
}  // namespace

int ColorBalanceFilterItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    // Each factor is stored as soon as it is read. If green throws, red already holds the file's
    // value while green and blue keep their old ones.
    m_red = readDoubleElement(element, QStringLiteral("red"));
    m_green = readDoubleElement(element, QStringLiteral("green"));
    m_blue = readDoubleElement(element, QStringLiteral("blue"));
  });
}

int ColorBalanceFilterItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kColorBalanceFilterItemTag);
    writeDoubleElement(writer, m_red, QStringLiteral("red"));
    writeDoubleElement(writer, m_green, QStringLiteral("green"));
    writeDoubleElement(writer, m_blue, QStringLiteral("blue"));
    writeEnd(writer, kColorBalanceFilterItemTag);
  });
}

int ColorBalanceFilterItem::apply(orv::image::OvImageProcessor& processor, double /*sizeScale*/,
                                  const QSize& /*workingSize*/) const {
  return processor.addColorBalance(m_red, m_green, m_blue);
}

void ColorBalanceFilterItem::cloneInto(std::vector<FilterItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app

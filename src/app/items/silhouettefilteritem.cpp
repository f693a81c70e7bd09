/*
 * Reads, writes and applies a filter item that carries a single colour. The colour lives as a
 * QColor for the XML helpers and is turned into a byte triple when apply passes it to the
 * processor.
 */
#include "app/items/silhouettefilteritem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

namespace {
const QString kSilhouetteFilterItemTag = QStringLiteral("silhouetteFilterItem");
// QColor gives its channels as 0..255, so each fits a byte. The colour's own alpha is dropped:
// (255, 128, 0) with alpha 64 becomes 255, 128, 0.
RgbTriple toRgbTriple(const QColor& color) {
  return RgbTriple{orv::image::uchar(color.red()), orv::image::uchar(color.green()), orv::image::uchar(color.blue())};
}
}  // namespace

SilhouetteFilterItem::SilhouetteFilterItem() : AbstractFilterItem(false, true) {}

int SilhouetteFilterItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    // The colour is required; there is no fallback as for optional values.
    m_color = readColor(requireChildElement(element, QStringLiteral("color"), "Silhouette color element is missing"),
                        "Invalid silhouette color");
  });
}

int SilhouetteFilterItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kSilhouetteFilterItemTag);
    writeColorElement(writer, QStringLiteral("color"), m_color);
    writeEnd(writer, kSilhouetteFilterItemTag);
  });
}

int SilhouetteFilterItem::apply(orv::image::OvImageProcessor& processor, double /*sizeScale*/,
                                const QSize& /*workingSize*/) const {
  return processor.addSilhouette(toRgbTriple(m_color));
}

void SilhouetteFilterItem::cloneInto(std::vector<FilterItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app

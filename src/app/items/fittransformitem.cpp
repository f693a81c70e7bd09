/*
 * Reads and writes the choice of what a layer is fitted to. The item only holds that choice and
 * does no fitting here.
 */
#include "app/items/fittransformitem.h"

#include "app/xml/projectxml.h"

namespace mtr::app {

namespace {
const QString kFitTransformItemTag = QStringLiteral("fitTransformItem");
}

int FitTransformItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    const int fit = readIntElement(element, QStringLiteral("fit"));
    // The test relies on the constants running without gaps from 0 to 3. A 4 or a -1 throws before
    // m_fit is touched.
    if (fit < kFitToCanvas || fit > kFitNone) throw XmlException(kMtInvalidData, "m_fit is invalid");
    m_fit = fit;
  });
}

int FitTransformItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kFitTransformItemTag);
    writeIntElement(writer, m_fit, QStringLiteral("fit"));
    writeEnd(writer, kFitTransformItemTag);
  });
}

void FitTransformItem::cloneInto(std::vector<TransformItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app

/*
 * Reads and writes a depth of field for the finished picture. The item adds only its flags and its
 * own tag; the shared parameter functions handle the values themselves.
 */
#include "app/items/depthoffieldcompositeitem.h"

#include "app/xml/projectxml.h"

namespace mtr::app {

namespace {
const QString kDepthOfFieldCompositeItemTag = QStringLiteral("depthOfFieldCompositeItem");
}

int DepthOfFieldCompositeItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    readDepthOfFieldParameters(element, m_parameters);
  });
}

int DepthOfFieldCompositeItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kDepthOfFieldCompositeItemTag);
    writeDepthOfFieldParameters(writer, m_parameters);
    writeEnd(writer, kDepthOfFieldCompositeItemTag);
  });
}

int DepthOfFieldCompositeItem::apply(orv::image::OvImageProcessor& /*processor*/, const QRect& /*bounds*/,
                                     double /*sizeScale*/) const {
  // Having no step to add is the normal case here, so it counts as success and not as an error.
  return kMtSuccess;
}

void DepthOfFieldCompositeItem::cloneInto(std::vector<CompositeItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app

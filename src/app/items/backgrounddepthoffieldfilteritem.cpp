/*
 * Loads, saves and copies a background's depth-of-field settings, while apply leaves the processor
 * chain untouched.
 */
#include "app/items/backgrounddepthoffieldfilteritem.h"

#include "app/xml/projectxml.h"

namespace mtr::app {

namespace {
const QString kBackgroundDepthOfFieldFilterItemTag = QStringLiteral("backgroundDepthOfFieldFilterItem");
}  // namespace

BackgroundDepthOfFieldFilterItem::BackgroundDepthOfFieldFilterItem() : DepthOfFieldItem(false, true) {}

int BackgroundDepthOfFieldFilterItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    // m_parameters is inherited from the DepthOfFieldItem base, and one helper fills it as a
    // whole. Its counterpart in save must cover the same values, or a setting would be lost
    // between saving a project and loading it again.
    readDepthOfFieldParameters(element, m_parameters);
  });
}

int BackgroundDepthOfFieldFilterItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kBackgroundDepthOfFieldFilterItemTag);
    writeDepthOfFieldParameters(writer, m_parameters);
    writeEnd(writer, kBackgroundDepthOfFieldFilterItemTag);
  });
}

int BackgroundDepthOfFieldFilterItem::apply(orv::image::OvImageProcessor& /*processor*/, double /*sizeScale*/,
                                            const QSize& /*workingSize*/) const {
  // The blur follows the canvas, not the layer; the depth-of-field stage
  // draws it.
  return 0;
}

void BackgroundDepthOfFieldFilterItem::cloneInto(std::vector<FilterItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app

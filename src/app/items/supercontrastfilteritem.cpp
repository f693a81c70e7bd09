/*
 * Moves the two level points and the channel selection between their XML element, the fields and
 * the image library's processor. load and save name the same child elements, so a change to one
 * needs the same change in the other. An XmlException thrown inside xmlGuard reaches the caller as
 * a return code.
 */
#include "app/items/supercontrastfilteritem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

namespace {
const QString kSuperContrastFilterItemTag = QStringLiteral("superContrastFilterItem");
// The image library's channel selections: 3 alpha only, 4 colour, 5 all four.
constexpr int kFirstChannelSelection = 3;
constexpr int kLastChannelSelection = 5;
}  // namespace

int SuperContrastFilterItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    m_blackLevel = readDoubleElement(element, QStringLiteral("blackLevel"));
    m_whiteLevel = readDoubleElement(element, QStringLiteral("whiteLevel"));
    // Kept in a local until it has passed the test, so a value such as 2 or 6 fails the load and
    // leaves the old selection in place.
    const int colorOrAlpha = readIntElement(element, QStringLiteral("colorOrAlpha"));
    if (colorOrAlpha < kFirstChannelSelection || colorOrAlpha > kLastChannelSelection)
      throw XmlException(kMtInvalidData, "colorOrAlpha is invalid");
    m_colorOrAlpha = colorOrAlpha;
  });
}

int SuperContrastFilterItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kSuperContrastFilterItemTag);
    writeDoubleElement(writer, m_blackLevel, QStringLiteral("blackLevel"));
    writeDoubleElement(writer, m_whiteLevel, QStringLiteral("whiteLevel"));
    writeIntElement(writer, m_colorOrAlpha, QStringLiteral("colorOrAlpha"));
    writeEnd(writer, kSuperContrastFilterItemTag);
  });
}

int SuperContrastFilterItem::apply(orv::image::OvImageProcessor& processor, double /*sizeScale*/,
                                   const QSize& /*workingSize*/) const {
  // The levels are fractions of the byte range, so the picture's size and scale have no bearing on
  // them.
  return processor.addSuperContrast(m_blackLevel, m_whiteLevel, m_colorOrAlpha);
}

void SuperContrastFilterItem::cloneInto(std::vector<FilterItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app

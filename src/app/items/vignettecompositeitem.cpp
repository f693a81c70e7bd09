/*
 * Keeps a vignette's colour, type, shape and opacity, and moves them between the XML element and
 * the fields. apply hands the colour and shape to the image library's processor along with the
 * caller's bounds. load checks the colour and the type, while the other numbers are taken as read.
 */
#include "app/items/vignettecompositeitem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

namespace {
const QString kVignetteCompositeItemTag = QStringLiteral("vignetteCompositeItem");
// Types run from 0 to this number; load refuses anything beyond it.
constexpr int kLastVignetteType = 2;
}  // namespace

int VignetteCompositeItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    // The colour is a child element of its own, so its presence is checked before it is parsed. If
    // it is missing, the load ends with just the flags read.
    m_color = readColor(requireChildElement(element, QStringLiteral("color"), "Vignette color element is missing"),
                        "Invalid vignette color");
    // Held in a local until tested, so a type of 3 leaves the old one in place, though the colour
    // has already been replaced.
    const int type = readIntElement(element, QStringLiteral("type"));
    if (type < 0 || type > kLastVignetteType) throw XmlException(kMtInvalidData, "Vignette type is invalid");
    m_type = type;
    m_horizontalStretch = readDoubleElement(element, QStringLiteral("horizontalStretch"));
    m_verticalStretch = readDoubleElement(element, QStringLiteral("verticalStretch"));
    m_softness = readDoubleElement(element, QStringLiteral("softness"));
    m_curvature = readDoubleElement(element, QStringLiteral("curvature"));
    m_opacity = readDoubleElement(element, QStringLiteral("opacity"));
  });
}

int VignetteCompositeItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kVignetteCompositeItemTag);
    writeColorElement(writer, QStringLiteral("color"), m_color);
    writeIntElement(writer, m_type, QStringLiteral("type"));
    writeDoubleElement(writer, m_horizontalStretch, QStringLiteral("horizontalStretch"));
    writeDoubleElement(writer, m_verticalStretch, QStringLiteral("verticalStretch"));
    writeDoubleElement(writer, m_softness, QStringLiteral("softness"));
    writeDoubleElement(writer, m_curvature, QStringLiteral("curvature"));
    writeDoubleElement(writer, m_opacity, QStringLiteral("opacity"));
    writeEnd(writer, kVignetteCompositeItemTag);
  });
}

int VignetteCompositeItem::apply(orv::image::OvImageProcessor& processor, const QRect& bounds,
                                 double /*sizeScale*/) const {
  // QColor gives each component as an int from 0 to 255, so the narrowing to a byte loses nothing.
  // The triple has no room for alpha; opacity travels as an argument of its own.
  const RgbTriple color{orv::image::uchar(m_color.red()), orv::image::uchar(m_color.green()),
                        orv::image::uchar(m_color.blue())};
  // The bounds come from the caller on each call and are not stored in the item.
  return processor.addVignette(color, m_horizontalStretch, m_verticalStretch, m_softness, m_curvature, m_opacity,
                               bounds);
}

void VignetteCompositeItem::cloneInto(std::vector<CompositeItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app

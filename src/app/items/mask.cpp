/*
 * Holds a mask as a list of handles plus its flags, name and feather, and copies, compares, loads
 * and saves it. Handles are held by shared pointer to their base class, so copying goes through
 * copyHandle to give each mask handles of its own, and comparing goes through sameHandle to reach
 * the control points. load reads each handle's type first, makes an empty handle of that kind and
 * lets it read the rest. The id stays with copies but is neither saved nor loaded.
 */
#include "app/items/mask.h"

#include <cmath>
#include <stdexcept>

#include "app/items/dualcontrolmaskhandle.h"
#include "app/items/maskhandle.h"
#include "app/items/monocontrolmaskhandle.h"
#include "app/xml/projectxml.h"

namespace mtr::app {

namespace {

// Coordinates that differ by no more than this are the same point.
constexpr double kCoordinateTolerance = 1e-12;

// A new handle of the same kind with the same id and points.
MaskHandlePtr copyHandle(const AbstractMaskHandle& handle) {
  // The cast finds the concrete class, whose copy constructor keeps the control points that a copy
  // through the base would lose.
  if (const auto* dual = dynamic_cast<const DualControlMaskHandle*>(&handle)) {
    return std::make_shared<DualControlMaskHandle>(*dual);
  }
  if (const auto* mono = dynamic_cast<const MonoControlMaskHandle*>(&handle)) {
    return std::make_shared<MonoControlMaskHandle>(*mono);
  }
  if (const auto* corner = dynamic_cast<const MaskHandle*>(&handle)) {
    return std::make_shared<MaskHandle>(*corner);
  }
  // Only the three kinds exist; anything else has no copy of its own and
  // would be shared, which a copy must never be.
  throw std::logic_error("unknown mask handle kind");
}

bool samePoint(const QPointF& a, const QPointF& b) {
  // The tolerance is absolute and applies to each axis: 0.5 and 0.5 + 1e-13 match, 0.5 and 0.5 +
  // 1e-11 do not. A NaN coordinate matches nothing, not even itself.
  return std::fabs(a.x() - b.x()) <= kCoordinateTolerance && std::fabs(a.y() - b.y()) <= kCoordinateTolerance;
}

// Handle ids are left out of the comparison. Kind and position decide first, then the control
// points; a handle that is neither mono nor dual is decided by kind and position alone.
bool sameHandle(const AbstractMaskHandle& a, const AbstractMaskHandle& b) {
  if (a.type() != b.type() || !samePoint(a.position(), b.position())) return false;
  if (const auto* monoA = dynamic_cast<const MonoControlMaskHandle*>(&a)) {
    const auto* monoB = dynamic_cast<const MonoControlMaskHandle*>(&b);
    return monoB && samePoint(monoA->controlPosition(), monoB->controlPosition());
  }
  if (const auto* dualA = dynamic_cast<const DualControlMaskHandle*>(&a)) {
    const auto* dualB = dynamic_cast<const DualControlMaskHandle*>(&b);
    return dualB && samePoint(dualA->leftControlPosition(), dualB->leftControlPosition()) &&
           samePoint(dualA->rightControlPosition(), dualB->rightControlPosition());
  }
  return true;
}

MaskHandlePtr makeHandle(int type) {
  switch (type) {
    case AbstractMaskHandle::kCorner:
      return std::make_shared<MaskHandle>();
    case AbstractMaskHandle::kMonoControl:
      return std::make_shared<MonoControlMaskHandle>();
    case AbstractMaskHandle::kDualControl:
      return std::make_shared<DualControlMaskHandle>();
    default:
      throw XmlException(kMtInvalidData, "Mask handle type is invalid");
  }
}

}  // namespace

Mask::Mask() : m_id(QUuid::createUuid()) {}

Mask::Mask(const QString& maskName, bool isRemove, bool isInverted, bool isClosed, bool isEnabled, int feather)
    : m_id(QUuid::createUuid()),
      m_maskName(maskName),
      m_isRemove(isRemove),
      m_isInverted(isInverted),
      m_isClosed(isClosed),
      m_isEnabled(isEnabled),
      m_feather(feather) {}

// The handle list starts empty and the assignment fills it, so copying has one implementation.
Mask::Mask(const Mask& other) : AbstractProjectItem(other) { *this = other; }

Mask& Mask::operator=(const Mask& other) {
  if (this == &other) return *this;
  // Built aside first: a failure leaves the target whole.
  HandleList handles;
  handles.reserve(other.m_handles.size());
  for (const MaskHandlePtr& handle : other.m_handles) handles.push_back(copyHandle(*handle));
  // The old handles move into the local list and are released on return, unless someone else still
  // holds them.
  m_handles.swap(handles);
  m_id = other.m_id;
  m_maskName = other.m_maskName;
  m_isRemove = other.m_isRemove;
  m_isInverted = other.m_isInverted;
  m_isClosed = other.m_isClosed;
  m_isEnabled = other.m_isEnabled;
  m_feather = other.m_feather;
  m_zoom = other.m_zoom;
  return *this;
}

// A copy equals its source because it takes over the id; two masks built separately differ even
// with the same contents.
bool Mask::operator==(const Mask& other) const {
  if (m_handles.size() != other.m_handles.size()) return false;
  for (std::size_t i = 0; i < m_handles.size(); ++i) {
    if (!sameHandle(*m_handles[i], *other.m_handles[i])) return false;
  }
  return m_id == other.m_id && m_maskName == other.m_maskName && m_isRemove == other.m_isRemove &&
         m_isInverted == other.m_isInverted && m_isClosed == other.m_isClosed && m_isEnabled == other.m_isEnabled &&
         m_feather == other.m_feather && m_zoom == other.m_zoom;
}

int Mask::addHandle(MaskHandlePtr handle) {
  // A null handle is dropped yet reported as success. Copying, comparing and saving dereference
  // the entries unchecked, so none may be null.
  if (handle) m_handles.push_back(std::move(handle));
  return kMtSuccess;
}

int Mask::load(const QDomElement& element) {
  return xmlGuard([&] {
    m_isRemove = readBoolAttribute(element, QStringLiteral("isRemove"));
    m_isInverted = readBoolAttribute(element, QStringLiteral("isInverted"));
    m_isClosed = readBoolAttribute(element, QStringLiteral("isClosed"));
    m_isEnabled = readBoolAttribute(element, QStringLiteral("isEnabled"));
    m_maskName = QString::fromStdWString(readTextElement(element, QStringLiteral("maskName")));
    m_feather = readIntElement(element, QStringLiteral("feather"));

    // The first "handle" and every element after it are handles, whatever
    // their tag; a mask without "handleList" has none.
    const QDomElement list = element.firstChildElement(QStringLiteral("handleList"));
    for (QDomElement child = list.firstChildElement(QStringLiteral("handle")); !child.isNull();
         child = child.nextSiblingElement()) {
      // Checked before the handle is built: with 2000 present the count passed is 2001. Handles
      // already in the mask count too, since load appends.
      checkListSize(m_handles.size() + 1, kMaxMaskHandles, "More than 2000 handles in a mask");
      MaskHandlePtr handle = makeHandle(readIntElement(child, QStringLiteral("type")));
      // The handle reports failure by return code, which is turned into an exception here to leave
      // the loop and reach xmlGuard.
      if (handle->load(child) != kMtSuccess) throw XmlException(kMtInvalidData, "Cannot load mask handle");
      m_handles.push_back(std::move(handle));
    }
  });
}

int Mask::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writer.writeStartElement(QStringLiteral("mask"));
    writeBoolAttribute(writer, QStringLiteral("isRemove"), m_isRemove);
    writeBoolAttribute(writer, QStringLiteral("isInverted"), m_isInverted);
    writeBoolAttribute(writer, QStringLiteral("isClosed"), m_isClosed);
    writeBoolAttribute(writer, QStringLiteral("isEnabled"), m_isEnabled);
    writeTextElement(writer, m_maskName.toStdWString(), QStringLiteral("maskName"), true);
    writeIntElement(writer, m_feather, QStringLiteral("feather"));
    // Written even for a mask without handles.
    writer.writeStartElement(QStringLiteral("handleList"));
    // A handle that could not finish its element leaves the mask unfinished.
    for (const MaskHandlePtr& handle : m_handles) {
      if (handle->save(writer) != kMtSuccess) throw XmlException(kMtWriteFailed, "handleList tag cannot be written.");
    }
    writer.writeEndElement();
    writer.writeEndElement();
    // The stream writer does not throw, but its error state lasts, so one check after the last
    // element covers the earlier writes.
    if (writer.hasError()) throw XmlException(kMtWriteFailed, "mask tag cannot be written.");
  });
}

}  // namespace mtr::app

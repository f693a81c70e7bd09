#pragma once

#include <QDomElement>
#include <QPointF>
#include <QString>
#include <QUuid>
#include <QXmlStreamWriter>

#include <memory>

#include "app/items/abstractprojectitem.h"

namespace mtr::app {

// One anchor point of a mask's outline, in the layer image's pixel
// coordinates. The id names the handle while the program runs; it is never
// saved, so a loaded handle gets a new one, while copies keep it.
class AbstractMaskHandle : public AbstractProjectItem {
public:
  // The kinds, by the number of curve control points they carry.
  static constexpr int kCorner = 0;
  static constexpr int kMonoControl = 1;
  static constexpr int kDualControl = 2;

  ~AbstractMaskHandle() override = default;

  // load reads the kind's coordinate elements (the mask has already read
  // "type" to choose the class); save writes "handle", "type" and them.
  int load(const QDomElement& element) override = 0;
  int save(QXmlStreamWriter& writer) override = 0;
  virtual int type() const = 0;
  virtual const QUuid& id() const { return m_id; }
  virtual const QPointF& position() const { return m_position; }
  virtual void setPosition(const QPointF& position) { m_position = position; }

protected:
  explicit AbstractMaskHandle(const QPointF& position = QPointF());
  AbstractMaskHandle(const AbstractMaskHandle&) = default;
  AbstractMaskHandle& operator=(const AbstractMaskHandle&) = default;

  // Reads a point from the required double elements `nameX` and `nameY`.
  static QPointF readPoint(const QDomElement& element, const QString& nameX, const QString& nameY);
  static void writePoint(QXmlStreamWriter& writer, const QPointF& point, const QString& nameX, const QString& nameY);
  // Starts "handle" and writes its "type" and the position.
  void writeStart(QXmlStreamWriter& writer) const;
  // Ends "handle"; XmlException(18) when the writer failed.
  static void writeEnd(QXmlStreamWriter& writer);

private:
  QUuid m_id;
  QPointF m_position;
};

using MaskHandlePtr = std::shared_ptr<AbstractMaskHandle>;

}  // namespace mtr::app

#pragma once

#include <QPointF>

#include <initializer_list>

namespace mtr::app {

// Four corners of a shape on the canvas, in the order top-left, top-right,
// bottom-right, bottom-left: the shadow-cast effect's projection target.
class Quad {
public:
  Quad() = default;
  Quad(const QPointF& topLeft, const QPointF& topRight, const QPointF& bottomRight, const QPointF& bottomLeft)
      : m_topLeft(topLeft), m_topRight(topRight), m_bottomRight(bottomRight), m_bottomLeft(bottomLeft) {}
  Quad(const Quad& other)
      : m_topLeft(other.topLeft()),
        m_topRight(other.topRight()),
        m_bottomRight(other.bottomRight()),
        m_bottomLeft(other.bottomLeft()) {}
  Quad& operator=(const Quad& other) = default;

  QPointF topLeft() const { return m_topLeft; }
  QPointF topRight() const { return m_topRight; }
  QPointF bottomRight() const { return m_bottomRight; }
  QPointF bottomLeft() const { return m_bottomLeft; }

  // All eight coordinates exactly 0.0: "no quad set". QPointF::isNull is not
  // used because it compares fuzzily.
  bool isNull() const {
    for (const QPointF* p : {&m_topLeft, &m_topRight, &m_bottomRight, &m_bottomLeft}) {
      if (p->x() != 0.0 || p->y() != 0.0) {
        return false;
      }
    }
    return true;
  }

private:
  QPointF m_topLeft;
  QPointF m_topRight;
  QPointF m_bottomRight;
  QPointF m_bottomLeft;
};

}  // namespace mtr::app

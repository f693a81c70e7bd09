#pragma once

#include <QDomElement>
#include <QPointF>
#include <QXmlStreamWriter>

namespace mtr::app {

// The values of a depth of field, on a background or over the finished
// picture alike: the focus point (`position`, fractions of the canvas size
// from the canvas centre), the angle of the sharp band, a blur radius in
// pixels, and the spread, range and transparency of the falloff.
struct DepthOfFieldParameters {
  int type = 0;
  QPointF position{0.5, 0.5};
  double angle = 90.0;
  int blur = 20;
  double spread = 0.0;
  double range = 0.5;
  double transparency = 0.0;
};

// Reads the children of a depth-of-field item's element into `parameters`,
// each stored as soon as it is read. The type is optional (files of older
// versions had a single kind of depth of field); anything else missing or
// unreadable throws XmlException.
void readDepthOfFieldParameters(const QDomElement& element, DepthOfFieldParameters& parameters);
// Writes them as the children of the item's element. A failed writer stays
// failed, so the item's writeEnd reports it.
void writeDepthOfFieldParameters(QXmlStreamWriter& writer, const DepthOfFieldParameters& parameters);

// A render item (filter or composite) that carries a depth of field: the
// render pipeline draws it in a stage of its own from these values.
template <class Base>
class DepthOfFieldItem : public Base {
public:
  int type() const { return m_parameters.type; }
  QPointF position() const { return m_parameters.position; }
  double angle() const { return m_parameters.angle; }
  int blur() const { return m_parameters.blur; }
  double spread() const { return m_parameters.spread; }
  double range() const { return m_parameters.range; }
  double transparency() const { return m_parameters.transparency; }
  void setType(int value) { m_parameters.type = value; }
  void setPosition(const QPointF& value) { m_parameters.position = value; }
  void setAngle(double value) { m_parameters.angle = value; }
  void setBlur(int value) { m_parameters.blur = value; }
  void setSpread(double value) { m_parameters.spread = value; }
  void setRange(double value) { m_parameters.range = value; }
  void setTransparency(double value) { m_parameters.transparency = value; }

protected:
  using Base::Base;

  DepthOfFieldParameters m_parameters;
};

}  // namespace mtr::app

#pragma once

#include "app/items/abstractmaskhandle.h"

namespace mtr::app {

// A point with one curve control point. The canvas makes none of these; they
// come from project files and from converted older projects.
class MonoControlMaskHandle : public AbstractMaskHandle {
public:
  MonoControlMaskHandle() = default;
  MonoControlMaskHandle(const QPointF& position, const QPointF& controlPosition);

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int type() const override { return kMonoControl; }

  const QPointF& controlPosition() const { return m_controlPosition; }

private:
  QPointF m_controlPosition;
};

}  // namespace mtr::app

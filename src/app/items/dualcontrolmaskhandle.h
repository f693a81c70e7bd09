#pragma once

#include "app/items/abstractmaskhandle.h"

namespace mtr::app {

// A point with a control point for each segment that meets it: the left one
// for the segment arriving, the right one for the segment leaving.
class DualControlMaskHandle : public AbstractMaskHandle {
public:
  DualControlMaskHandle() = default;
  DualControlMaskHandle(const QPointF& position, const QPointF& leftControlPosition,
                        const QPointF& rightControlPosition);

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int type() const override { return kDualControl; }

  const QPointF& leftControlPosition() const { return m_leftControlPosition; }
  const QPointF& rightControlPosition() const { return m_rightControlPosition; }

private:
  QPointF m_leftControlPosition;
  QPointF m_rightControlPosition;
};

}  // namespace mtr::app

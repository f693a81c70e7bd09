#pragma once

#include "app/items/abstractmaskhandle.h"

namespace mtr::app {

// A corner point: the outline runs straight into it unless the neighbour
// carries a control point.
class MaskHandle : public AbstractMaskHandle {
public:
  MaskHandle() = default;
  explicit MaskHandle(const QPointF& position);

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int type() const override { return kCorner; }
};

}  // namespace mtr::app

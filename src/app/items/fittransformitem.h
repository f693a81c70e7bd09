#pragma once

#include "app/items/abstracttransformitem.h"

namespace mtr::app {

// Whether and to what a layer is fitted: 0 the canvas, 1 the current
// background, 2 the current foreground, 3 none (placed by hand).
class FitTransformItem : public AbstractTransformItem {
public:
  static constexpr int kFitToCanvas = 0;
  static constexpr int kFitToBackground = 1;
  static constexpr int kFitToForeground = 2;
  static constexpr int kFitNone = 3;

  FitTransformItem() = default;

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kFitTransformItem; }
  void cloneInto(std::vector<TransformItemPtr>& items) const override;

  int fit() const { return m_fit; }
  void setFit(int fit) { m_fit = fit; }

private:
  int m_fit = kFitNone;
};

}  // namespace mtr::app

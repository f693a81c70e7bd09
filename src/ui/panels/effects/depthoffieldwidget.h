#pragma once

#include <QPointF>

#include "app/items/backgrounddepthoffieldfilteritem.h"
#include "app/items/depthoffieldcompositeitem.h"
#include "ui/panels/effects/tablepanel.h"

namespace mtr::ui::common {

class Button;
class DoubleSpinBox;

template <>
const PanelTable<app::DepthOfFieldCompositeItem>& panelTable<app::DepthOfFieldCompositeItem>();
template <>
const PanelTable<app::BackgroundDepthOfFieldFilterItem>& panelTable<app::BackgroundDepthOfFieldFilterItem>();

// Watches the "Focus" button for the right press that recentres the origin.
class FocusButtonWatcher : public QObject {
  Q_OBJECT
public:
  explicit FocusButtonWatcher(QObject* parent) : QObject(parent) {}
signals:
  void SignalRecentre();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// What the depth-of-field panels share: a blur growing with the distance
// from a focus origin, the origin typed in percent of the canvas, put back
// by a right press on "Focus", or picked on the canvas after a left click
// on it. The composite's focus blur and the background's depth of field
// differ in their default origin, the signal that brings a picked point
// back, and how a filter announces itself.
template <class Base, class Item>
class DepthOfFieldPanel : public TablePanel<Base, Item> {
public:
  static constexpr bool kFilter = std::is_same_v<Base, AbstractFilterWidget>;

  DepthOfFieldPanel(const std::weak_ptr<MattoraModel>& model, const std::shared_ptr<Item>& item, int layerKind,
                    QWidget* parent);
  DepthOfFieldPanel(const std::weak_ptr<MattoraModel>& model, const std::shared_ptr<Item>& item, QWidget* parent)
      : DepthOfFieldPanel(model, item, LayerTypeForeground, parent) {}

  void buildLayout() override;
  // The background's filter announces itself as a composite change: the
  // blur is laid over the composed picture.
  void notifyChanged(const RenderLayerData& data) override {
    if constexpr (kFilter) this->post(DataFieldCompositeRenderChanged, QVariant::fromValue(data), data.cacheType != CacheTypeInterim);
    else Base::notifyChanged(data);
  }
  void invalidateLayerCache(const RenderLayerData& data) override {
    if constexpr (!kFilter) Base::invalidateLayerCache(data);
  }

  // A point picked on the canvas, as fractions of its width and height.
  void SlotCrossHairOriginChosen(const QPointF& point) { setOrigin(point.x() * 100, point.y() * 100); }
  void SlotFocusButtonClicked();

  Button* focusButton() const { return m_focus; }
  DoubleSpinBox* originBox(int axis) const { return axis == 0 ? m_x : m_y; }

protected:
  void syncExtras(Item& item) override;
  void resetExtras(Item& item) override;

private:
  void setOrigin(double xPercent, double yPercent);
  void originEdited(double xPercent, double yPercent, int cacheType);

  Button* m_focus = nullptr;
  DoubleSpinBox* m_x = nullptr;
  DoubleSpinBox* m_y = nullptr;
};

using DepthOfFieldCompositeWidget = DepthOfFieldPanel<AbstractCompositeWidget, app::DepthOfFieldCompositeItem>;
using BackgroundDepthOfFieldFilterWidget = DepthOfFieldPanel<AbstractFilterWidget, app::BackgroundDepthOfFieldFilterItem>;

extern template class DepthOfFieldPanel<AbstractCompositeWidget, app::DepthOfFieldCompositeItem>;
extern template class DepthOfFieldPanel<AbstractFilterWidget, app::BackgroundDepthOfFieldFilterItem>;

}  // namespace mtr::ui::common

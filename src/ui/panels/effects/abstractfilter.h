#pragma once

#include <QVariant>
#include <QVBoxLayout>

#include <memory>

#include "ui/widgets/cachetype.h"
#include "app/items/abstractrenderitem.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/panels/effects/abstractfilterbase.h"

namespace mtr::ui::common {

// Fields the vocabulary has no name for yet.
constexpr int kDataFieldPickOrigin = 1320;
constexpr int kDataFieldRedEyeMarking = 1326;

// Where the item stands in the list its family keeps it in: the current
// foreground's key or composite list, or the filter list of the foreground
// (layer kind 1) or of the background shown behind it; 0 when it is not
// found.
int effectListIndex(const std::shared_ptr<MattoraModel>& model, EffectFamily family, int layerKind,
                    const std::shared_ptr<app::AbstractRenderItem>& item);

// A panel over one item of type T (a shared pointer to a key, filter or
// composite item): it holds the item and the model strongly for as long as
// it lives, so an edit never lands on a freed item.
template <class T>
class AbstractFilter : public AbstractFilterBase {
public:
  ~AbstractFilter() override {
    item.reset();
    model.reset();
  }

  QUuid id() const override { return item ? item->id() : QUuid(); }
  Container* container() const override { return m_container; }

  // Asks the canvas to re-render from the record's stage.
  virtual void notifyChanged(const RenderLayerData& data) = 0;
  // Marks the layer's render cache stale from the record's stage.
  virtual void invalidateLayerCache(const RenderLayerData& data) {
    post(DataFieldLayerRenderChanged, QVariant::fromValue(data), true);
  }
  // Controls from the item, posting nothing.
  virtual void syncFromItem() = 0;
  // The item's renderable flag from its parameters.
  virtual void updateRenderable() = 0;

  // The layer kind every record of the panel names.
  virtual int layerKind() const = 0;
  // The stage the panel re-renders from when no control says otherwise.
  virtual int frameStage() const = 0;
  // What a control without a CacheType (combo, check box, colour, button)
  // posts after its edit: the stale cache at the preview level, then the
  // final re-render.
  virtual void announce(int stage) {
    invalidateLayerCache(RenderLayerData(layerKind(), stage, CacheTypeInterim));
    notifyChanged(RenderLayerData(layerKind(), stage, CacheTypeFinal));
  }
  // Writes the panel's defaults into the item and shows them; with update,
  // asks for the re-render.
  virtual void reset(bool update) = 0;
  virtual void buildLayout() = 0;

  // Posts one document record.
  void post(int field, const QVariant& value, bool final = true) const {
    if (!model) return;
    const QUuid documentId = model->document() ? model->document()->id() : QUuid();
    model->notify(Notification(DataTypeDocument, documentId, DataField(field), value,
                               final ? NotificationModel::kFinal : NotificationModel::kInterim));
  }

protected:
  AbstractFilter(const std::weak_ptr<MattoraModel>& weakModel, const std::weak_ptr<typename T::element_type>& weakItem,
                 QWidget* parent)
      : AbstractFilterBase(parent), model(weakModel.lock()), item(weakItem.lock()) {}

  void makeContainer(const QString& title, int flags) {
    m_container = new Container(title, flags, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_container);
  }

  // Posts 1308 (1309 for composites) with the final flag unless interim.
  void postRender(int field, const RenderLayerData& data) const {
    post(field, QVariant::fromValue(data), data.cacheType != CacheTypeInterim);
  }

  void showItemState() {
    if (m_container && item) m_container->setEnabledExpanded(item->isEnabled(), item->isCollapsed());
  }

public:
  std::shared_ptr<MattoraModel> model;
  T item;

private:
  Container* m_container = nullptr;
};

}  // namespace mtr::ui::common

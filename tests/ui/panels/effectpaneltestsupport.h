#pragma once

// A project made from the built-in default project, its model, and a
// recorder of the document records the panels post.

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/items/compositelist.h"
#include "app/items/filterlist.h"
#include "app/items/keylist.h"
#include "app/project/documentresources.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/renderlayerdata.h"
#include "ui/widgets/cachetype.h"
#include "../model/modeltestsupport.h"

namespace mtr::ui::common::test {

class EffectPanelTest : public ::testing::Test {
public:
  void SetUp() override {
    app::initDocumentResources();
    document = std::make_shared<MtrDocument>();
    int result = -1;
    document->setProject(std::make_shared<app::Project>(&result));
    ASSERT_EQ(result, 0);
    model = std::make_shared<MattoraModel>(document);
    recorder.setModel(model, {DataTypeDocument});
  }

  std::shared_ptr<app::ForegroundImageLayerSettings> settings() const {
    return document->project()->layerManager()->currentForegroundSettings();
  }

  template <class Item, class List>
  static std::shared_ptr<Item> first(const List& list) {
    for (const auto& entry : list)
      if (auto typed = std::dynamic_pointer_cast<Item>(entry)) return typed;
    return nullptr;
  }
  template <class Item>
  std::shared_ptr<Item> keyItem() const { return first<Item>(settings()->keyList()); }
  template <class Item>
  std::shared_ptr<Item> filterItem() const { return first<Item>(settings()->filterList()); }
  template <class Item>
  std::shared_ptr<Item> compositeItem() const { return first<Item>(settings()->compositeList()); }

  // The records since the last call, one word each: the field, then for a
  // render record its layer/stage/cache, then "i" for an interim record.
  QStringList take() {
    QStringList words;
    for (const Notification& n : recorder.records) {
      QString word = QString::number(int(n.field));
      if (n.value.canConvert<RenderLayerData>() && n.value.userType() == qMetaTypeId<RenderLayerData>()) {
        const auto data = n.value.value<RenderLayerData>();
        word += QStringLiteral(" %1/%2/%3").arg(data.layer).arg(data.stage).arg(data.cacheType);
      }
      if (n.state != NotificationModel::kFinal) word += QStringLiteral(" i");
      words << word;
    }
    recorder.records.clear();
    return words;
  }

  std::shared_ptr<MtrDocument> document;
  std::shared_ptr<MattoraModel> model;
  Recorder<> recorder{QStringLiteral("panel"), nullptr};
};

}  // namespace mtr::ui::common::test

#include <QObject>

#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/colorpicker.h"
#include "ui/widgets/doublespinbox.h"
#include "ui/widgets/doublespindial.h"
#include "ui/widgets/doublespinslider.h"
#include "ui/widgets/huespinslider.h"
#include "ui/widgets/spinslider.h"

namespace mtr::ui::common::test {

// Moves a value control the way the kit does while it is dragged or
// released.
inline void drag(QWidget* control, double value, CacheType cacheType) {
  if (auto* s = qobject_cast<SpinSlider*>(control)) emit s->SignalSliderUpdate(int(value), cacheType);
  else if (auto* d = qobject_cast<DoubleSpinSlider*>(control)) emit d->SignalSliderUpdate(value, cacheType);
  else if (auto* h = qobject_cast<HueSpinSlider*>(control)) emit h->SignalSliderUpdate(value, cacheType);
  else if (auto* dial = qobject_cast<DoubleSpinDial*>(control)) emit dial->SignalDialUpdate(value, cacheType);
  else if (auto* box = qobject_cast<DoubleSpinBox*>(control)) emit box->SignalSpinBoxUpdate(value, cacheType);
  else ADD_FAILURE() << "not a value control";
}

// A press, one step and the release of a slider, as the kit sends them.
inline void pressDragRelease(QWidget* control, double value) {
  auto invalidate = [control] {
    if (auto* s = qobject_cast<SpinSlider*>(control)) emit s->SignalInvalidateCache(CacheTypeInterim);
    else if (auto* d = qobject_cast<DoubleSpinSlider*>(control)) emit d->SignalInvalidateCache(CacheTypeInterim);
    else if (auto* dial = qobject_cast<DoubleSpinDial*>(control)) emit dial->SignalInvalidateCache(CacheTypeInterim);
  };
  invalidate();
  drag(control, value, CacheTypeInterim);
  drag(control, value, CacheTypeInterim);
  invalidate();
  drag(control, value, CacheTypeFinal);
}

inline double valueOf(QWidget* control) {
  if (auto* s = qobject_cast<SpinSlider*>(control)) return s->value();
  if (auto* d = qobject_cast<DoubleSpinSlider*>(control)) return d->value();
  if (auto* h = qobject_cast<HueSpinSlider*>(control)) return h->value();
  if (auto* dial = qobject_cast<DoubleSpinDial*>(control)) return dial->value();
  if (auto* box = qobject_cast<DoubleSpinBox*>(control)) return box->value();
  if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->currentIndex() < 0 ? -1 : combo->currentData().toInt();
  if (auto* check = qobject_cast<QCheckBox*>(control)) return check->isChecked() ? 1 : 0;
  ADD_FAILURE() << "not a value control";
  return 0;
}

inline ColorPickerWidget* colorPickerOf(QWidget* panel) { return panel->findChild<ColorPickerWidget*>(); }

// Chooses the combo entry carrying `data`, as the user would.
inline void choose(QWidget* control, int data) {
  auto* combo = qobject_cast<ComboBox*>(control);
  ASSERT_TRUE(combo);
  const int index = combo->findIntData(data);
  ASSERT_GE(index, 0);
  combo->setCurrentIndex(index);
}


// A control set by the user: a combo entry by its data, a check box, or a
// value control stepped with the CacheType.
inline void setByUser(QWidget* control, double value, CacheType cacheType) {
  if (qobject_cast<ComboBox*>(control)) choose(control, int(value));
  else if (auto* check = qobject_cast<QCheckBox*>(control)) check->setChecked(value != 0);
  else drag(control, value, cacheType);
}

template <class Item>
struct Step {
  int control;
  double shown;
  std::function<double(const Item&)> field;
  double stored;
  bool renderable;
  QStringList records;
};

// Panel x control -> stored value, renderable flag and records, starting
// from the panel's silent reset (after which the item is renderable unless
// `neutral`).
template <class Panel, class Item>
void runSteps(EffectPanelTest& fixture, const std::shared_ptr<Item>& item, bool neutral,
              const std::vector<Step<Item>>& steps, int layerKind = 1) {
  ASSERT_TRUE(item);
  std::unique_ptr<Panel> panel;
  if constexpr (std::is_constructible_v<Panel, std::shared_ptr<MattoraModel>, std::shared_ptr<Item>, int, QWidget*>)
    panel = std::make_unique<Panel>(fixture.model, item, layerKind, nullptr);
  else
    panel = std::make_unique<Panel>(fixture.model, item, nullptr);
  panel->reset(false);
  EXPECT_TRUE(fixture.take().isEmpty()) << "reset without update posts nothing";
  EXPECT_EQ(item->isRenderable(), !neutral) << item->itemType();
  for (const auto& step : steps) {
    setByUser(panel->control(step.control), step.shown, CacheTypeInterim);
    EXPECT_NEAR(step.field(*item), step.stored, 1e-12) << item->itemType() << " row " << step.control;
    EXPECT_EQ(item->isRenderable(), step.renderable) << item->itemType() << " row " << step.control;
    EXPECT_EQ(fixture.take(), step.records) << item->itemType() << " row " << step.control;
  }
}

// A getter of an item as the number a step table compares.
template <class Item, class R>
std::function<double(const Item&)> field(R (Item::*getter)() const) {
  return [getter](const Item& item) { return double((item.*getter)()); };
}

}  // namespace mtr::ui::common::test

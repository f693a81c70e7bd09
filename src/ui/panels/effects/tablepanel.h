#pragma once

#include <QCoreApplication>
#include <QtMath>

#include <cmath>
#include <functional>
#include <type_traits>
#include <vector>

#include "app/xml/projectxml.h"
#include "ui/panels/effects/abstractcompositewidget.h"
#include "ui/panels/effects/abstractfilterwidget.h"
#include "ui/panels/effects/abstractkeywidget.h"
#include "ui/panels/effects/parametercontrols.h"

namespace mtr::ui::common {

// One row of a parameter panel: its control and the item field it edits.
// The item stores offset + shown x multiplier / divisor.
template <class Item>
struct ParameterRow {
  ControlDescriptor descriptor;
  std::function<double(const Item&)> get;
  std::function<void(Item&, double)> set;
  std::function<QColor(const Item&)> getColor;
  std::function<void(Item&, const QColor&)> setColor;
  double offset = 0;
  double multiplier = 1;
  double divisor = 1;
  int stage = 0;             // 0: the panel's
  bool keepOnReset = false;  // the field survives "Reset"
  // An extra record for the canvas posted with every edit of the row:
  // before the render records, or after them.
  int noticeField = 0;
  bool noticeFirst = false;
  std::function<QVariant(const Item&)> noticeValue;

  double stored(double shown) const { return offset + shown * multiplier / divisor; }
  // Percentages and other scaled values are rounded for integer controls:
  // a stored 0.29 is 28.999... in percent and must show 29.
  double shown(double storedValue) const {
    const double value = (storedValue - offset) * divisor / multiplier;
    if (descriptor.kind != ControlDescriptor::IntSlider) return value;
    return (multiplier == 1 && divisor == 1) ? std::trunc(value) : double(qRound(value));
  }
};

// What makes one panel of a table-driven family.
template <class Item>
struct PanelTable {
  const char* title = nullptr;
  BodyLayout layout = BodyLayout::Grid;
  std::vector<ParameterRow<Item>> rows;
  std::function<bool(const Item&)> renderable;  // empty: always renderable
  bool structure = false;
  bool defaultEnabled = false;
  bool defaultExpanded = false;
  int stage = 0;  // 0: the frame's
};

// Each family's source defines the tables of its items.
template <class Item>
const PanelTable<Item>& panelTable();

template <class Item>
PanelTable<Item> makeTable(const char* title, BodyLayout layout, std::vector<ParameterRow<Item>> rows,
                           std::function<bool(const Item&)> renderable = {}) {
  PanelTable<Item> made;
  made.title = title;
  made.layout = layout;
  made.rows = std::move(rows);
  made.renderable = std::move(renderable);
  return made;
}

// Fractions shown in percent.
constexpr double kPercent = 100;
inline bool percentSet(double fraction) { return differs(fraction * kPercent, 0); }

// Rows from an item's getter and setter.
template <class Item, class C, class R, class A>
ParameterRow<Item> parameter(ControlDescriptor descriptor, R (C::*getter)() const, void (C::*setter)(A), double divisor = 1,
                             double offset = 0, double multiplier = 1) {
  ParameterRow<Item> row;
  row.descriptor = std::move(descriptor);
  row.get = [getter](const Item& item) { return double((item.*getter)()); };
  row.set = [setter](Item& item, double value) { (item.*setter)(static_cast<std::decay_t<A>>(value)); };
  row.divisor = divisor;
  row.offset = offset;
  row.multiplier = multiplier;
  return row;
}

template <class Item, class C>
ParameterRow<Item> colorParameter(ControlDescriptor descriptor, QColor (C::*getter)() const, void (C::*setter)(const QColor&)) {
  ParameterRow<Item> row;
  row.descriptor = std::move(descriptor);
  row.getColor = [getter](const Item& item) { return (item.*getter)(); };
  row.setColor = [setter](Item& item, const QColor& color) { (item.*setter)(QColor(color.red(), color.green(), color.blue())); };
  return row;
}

template <class Item, class C>
ParameterRow<Item> colorParameter(ControlDescriptor descriptor, app::RgbTriple (C::*getter)() const,
                                  void (C::*setter)(const app::RgbTriple&)) {
  ParameterRow<Item> row;
  row.descriptor = std::move(descriptor);
  row.getColor = [getter](const Item& item) {
    const app::RgbTriple rgb = (item.*getter)();
    return QColor(rgb.red, rgb.green, rgb.blue);
  };
  // Only red, green and blue are kept: a picked colour's alpha means nothing
  // to the filter.
  row.setColor = [setter](Item& item, const QColor& color) {
    (item.*setter)(app::RgbTriple{uchar(color.red()), uchar(color.green()), uchar(color.blue())});
  };
  return row;
}

template <class Item>
ParameterRow<Item> heading(const char* text) {
  ParameterRow<Item> row;
  row.descriptor.kind = ControlDescriptor::Heading;
  row.descriptor.caption = text;
  return row;
}

// Declares a panel class of a table-driven family: the table panel over the
// item, with the item's table defined in the family's source.
#define MATTORA_TABLE_PANEL(Panel, Base, Item)         \
  template <>                                          \
  const PanelTable<app::Item>& panelTable<app::Item>(); \
  using Panel = TablePanel<Base, app::Item>;

// Control descriptors, written the way the tables read.
ControlDescriptor intSlider(const char* caption, int minimum, int maximum, int initial, const char* suffix = nullptr);
ControlDescriptor doubleSlider(const char* caption, double minimum, double maximum, double initial, double shiftStep,
                         double step, double controlStep, const char* suffix = nullptr);
ControlDescriptor hueSlider(const char* caption, int mode);
ControlDescriptor angleDial(const char* caption, double initial);
ControlDescriptor comboBox(const char* caption, std::vector<ControlDescriptor::Entry> entries, int initial);
ControlDescriptor checkBox(const char* caption, bool initial);
ControlDescriptor colorPicker(const char* caption, const QColor& initial);

// A panel whose controls are the rows of its item's table: every edit
// writes the row's field, sets the renderable flag by the table's neutral
// test and posts the frame's records. Base is one of the three widget bases.
template <class Base, class Item>
class TablePanel : public Base {
public:
  TablePanel(const std::weak_ptr<MattoraModel>& model, const std::shared_ptr<Item>& item, int layerKind,
             QWidget* parent)
      : TablePanel(model, item, layerKind, parent, true) {}
  TablePanel(const std::weak_ptr<MattoraModel>& model, const std::shared_ptr<Item>& item, QWidget* parent)
      : TablePanel(model, item, LayerTypeForeground, parent, true) {}

  void syncFromItem() override {
    const std::shared_ptr<Item> keep = typedItem();
    if (!keep) return;
    for (std::size_t i = 0; i < m_table.rows.size(); ++i) {
      const ParameterRow<Item>& row = m_table.rows[i];
      if (row.descriptor.kind == ControlDescriptor::Heading) continue;
      if (row.descriptor.kind == ControlDescriptor::Color) showControlColor(m_controls[i], row.getColor(*keep));
      else showControlValue(m_controls[i], row.descriptor, row.shown(row.get(*keep)));
    }
    syncExtras(*keep);
    updateRenderable();
    this->showItemState();
  }

  void updateRenderable() override {
    if (this->item) this->item->setRenderable(isRenderable());
  }

  void reset(bool update) override {
    if (const std::shared_ptr<Item> keep = typedItem()) {
      for (const ParameterRow<Item>& row : m_table.rows) {
        if (row.keepOnReset || row.descriptor.kind == ControlDescriptor::Heading) continue;
        if (row.descriptor.kind == ControlDescriptor::Color) row.setColor(*keep, row.descriptor.initialColor);
        else row.set(*keep, row.stored(row.descriptor.initial));
      }
      resetExtras(*keep);
    }
    syncFromItem();
    afterReset();
    if (update) this->announce(panelStage());
  }

  void buildLayout() override {
    std::vector<const ControlDescriptor*> descriptors;
    for (const auto& row : m_table.rows) descriptors.push_back(&row.descriptor);
    this->container()->setBodyLayout(layoutRows(m_table.layout, descriptors, m_controls, this));
  }

  // The control of a row, in table order.
  QWidget* control(std::size_t row) const { return row < m_controls.size() ? m_controls[row] : nullptr; }
  std::shared_ptr<Item> typedItem() const { return std::static_pointer_cast<Item>(this->item); }

protected:
  // With `finish` false a derived panel adds its own controls and calls
  // finish() at the end of its constructor.
  TablePanel(const std::weak_ptr<MattoraModel>& model, const std::shared_ptr<Item>& item, int layerKind,
             QWidget* parent, bool finishNow)
      : Base(QCoreApplication::translate("EffectPanels", panelTable<Item>().title), model, item, layerKind, parent),
        m_table(panelTable<Item>()) {
    if constexpr (!std::is_same_v<Base, AbstractCompositeWidget>) this->setStructureFlag(m_table.structure);
    if constexpr (std::is_same_v<Base, AbstractKeyWidget>)
      this->setDefaultState(m_table.defaultEnabled, m_table.defaultExpanded);
    const auto document = this->model ? this->model->document() : nullptr;
    for (std::size_t i = 0; i < m_table.rows.size(); ++i) {
      QWidget* control = makeControl(m_table.rows[i].descriptor, document, this);
      m_controls.push_back(control);
      std::function<void(CacheType)> invalidate;
      if constexpr (!std::is_same_v<Base, AbstractCompositeWidget>)
        invalidate = [this](CacheType cacheType) { this->SlotInvalidateCache(cacheType); };
      connectControl(control, m_table.rows[i].descriptor, this,
                     [this, i](double shown, const QColor& color, int cacheType) { rowEdited(i, shown, color, cacheType); },
                     invalidate);
    }
    if (finishNow) finish();
  }

  void finish() {
    buildLayout();
    syncFromItem();
  }

  virtual bool isRenderable() const {
    const std::shared_ptr<Item> keep = typedItem();
    return !keep || !m_table.renderable || m_table.renderable(*keep);
  }
  virtual void syncExtras(Item&) {}
  virtual void resetExtras(Item&) {}
  // After the defaults are shown, before a requested re-render.
  virtual void afterReset() {}
  // After a row's field was written, before the records.
  virtual void rowWritten(std::size_t) {}

  int panelStage() const { return m_table.stage ? m_table.stage : this->frameStage(); }
  int rowStage(std::size_t row) const { return m_table.rows[row].stage ? m_table.rows[row].stage : panelStage(); }
  const PanelTable<Item>& table() const { return m_table; }

  // The records of an edit: value controls re-render at the level their
  // CacheType names, the others announce the final change.
  void announceRow(std::size_t index, int cacheType) {
    const ParameterRow<Item>& row = m_table.rows[index];
    const std::shared_ptr<Item> keep = typedItem();
    if (row.noticeField && row.noticeFirst && keep) this->post(row.noticeField, row.noticeValue(*keep));
    updateRenderable();
    if (cacheType < 0) this->announce(rowStage(index));
    else this->notifyChanged(RenderLayerData(this->layerKind(), rowStage(index), cacheType));
    if (row.noticeField && !row.noticeFirst && keep) this->post(row.noticeField, row.noticeValue(*keep));
  }

private:
  void rowEdited(std::size_t index, double shown, const QColor& color, int cacheType) {
    const std::shared_ptr<Item> keep = typedItem();
    if (!keep) return;
    const ParameterRow<Item>& row = m_table.rows[index];
    if (row.descriptor.kind == ControlDescriptor::Color) row.setColor(*keep, color);
    else row.set(*keep, row.stored(shown));
    rowWritten(index);
    announceRow(index, cacheType);
  }

  const PanelTable<Item>& m_table;
  std::vector<QWidget*> m_controls;
};

}  // namespace mtr::ui::common

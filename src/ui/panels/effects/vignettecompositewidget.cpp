/*
 * Builds the vignette panel from the table's colour and slider rows plus three exclusive preset
 * buttons. The constructor tells TablePanel not to finish, creates the buttons and then calls
 * finish(), because buildLayout and syncExtras both use them. A preset click or a reset writes the
 * type and its five values into the item first; syncFromItem then copies the item back into the
 * controls.
 */
#include "ui/panels/effects/vignettecompositewidget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPixmap>

#include "ui/base/theme.h"
#include "ui/widgets/button.h"
#include "ui/widgets/container.h"
#include "ui/widgets/signalblocker.h"

namespace mtr::ui::common {

namespace {

// Indexes into the table's rows. The colour must stay first with the sliders after it, because
// buildLayout places them by these numbers.
enum VignetteRow : std::size_t { RowVignetteColor, RowVignetteFirstSlider };

struct Preset {
  const char* text;
  double horizontalStretch;
  double verticalStretch;
  double softness;
  double curvature;
  double opacity;
};

// Indexed by the item's type, so reordering the entries would change what a stored type means. The
// numbers are stored values: a stretch of 1.10 shows as 110%, an opacity of 0.60 as 60%.
constexpr Preset kPresets[3] = {
    {QT_TRANSLATE_NOOP("EffectPanels", "Light"), 1.10, 1.10, 0.4, 0.8, 0.60},
    {QT_TRANSLATE_NOOP("EffectPanels", "Normal"), 1.00, 1.00, 0.4, 1.0, 0.80},
    {QT_TRANSLATE_NOOP("EffectPanels", "Bold"), 0.80, 0.80, 0.6, 0.8, 1.00},
};
// A stored type outside the presets writes the "Normal" values.
constexpr int kNormal = 1;

// Writes the five slider fields and leaves the colour and the type alone; callers set the type
// themselves. A type of -1 or 3 gets the values of kNormal.
void applyPreset(app::VignetteCompositeItem& item, int type) {
  const Preset& preset = kPresets[type >= 0 && type < 3 ? type : kNormal];
  item.setHorizontalStretch(preset.horizontalStretch);
  item.setVerticalStretch(preset.verticalStretch);
  item.setSoftness(preset.softness);
  item.setCurvature(preset.curvature);
  item.setOpacity(preset.opacity);
}

}  // namespace

template <>
const PanelTable<app::VignetteCompositeItem>& panelTable<app::VignetteCompositeItem>() {
  using I = app::VignetteCompositeItem;
  // The initial slider values repeat the "Normal" preset: 100%, 100%, 0.4, 1 and 80%. Reset writes
  // these first and the preset after them, so if the two drift apart the preset wins.
  static const auto made = makeTable<I>(
      QT_TRANSLATE_NOOP("EffectPanels", "Vignette"), BodyLayout::Grid,
      {colorParameter<I>(colorPicker("Color", QColor(0, 0, 0)), &I::color, &I::setColor),
       parameter<I>(intSlider("Horizontal stretch", 0, 200, 100, "%"), &I::horizontalStretch, &I::setHorizontalStretch,
                    kPercent),
       parameter<I>(intSlider("Vertical stretch", 0, 200, 100, "%"), &I::verticalStretch, &I::setVerticalStretch,
                    kPercent),
       parameter<I>(doubleSlider("Feather", 0, 2, 0.4, 0.001, 0.01, 0.1), &I::softness, &I::setSoftness),
       parameter<I>(doubleSlider("Feather Bias", 0, 2, 1, 0.001, 0.01, 0.1), &I::curvature, &I::setCurvature),
       parameter<I>(intSlider("Strength", 0, 100, 80, "%"), &I::opacity, &I::setOpacity, kPercent)});
  return made;
}

VignetteCompositeWidget::VignetteCompositeWidget(const std::weak_ptr<MattoraModel>& model,
                                                 const std::shared_ptr<app::VignetteCompositeItem>& item,
                                                 QWidget* parent)
    : TablePanel(model, item, LayerTypeForeground, parent, false) {
  for (int type = 0; type < 3; ++type) {
    auto* button = new Button(QCoreApplication::translate("EffectPanels", kPresets[type].text),
                              pictureFromFile(QStringLiteral(":/Icons/ToggleOff.png")), 0, this);
    button->setCheckable(true);
    button->setAutoExclusive(true);
    // The lambda copies type, so each button keeps its own index. QAbstractButton emits clicked
    // for a click but not for setChecked, so syncExtras does not trigger the slot.
    connect(button, &QAbstractButton::clicked, this, [this, type] { SlotPresetButtonClicked(type); });
    m_presets[type] = button;
  }
  // Called here and not in the base constructor, where virtual calls would reach TablePanel's own
  // buildLayout and syncExtras.
  finish();
  updateRenderable();
}

VignetteCompositeWidget::~VignetteCompositeWidget() = default;

// Returns null outside 0 to 2, which syncExtras relies on to leave every button off for such a
// type.
Button* VignetteCompositeWidget::presetButton(int type) const { return type >= 0 && type < 3 ? m_presets[type] : nullptr; }

void VignetteCompositeWidget::buildLayout() {
  QGridLayout* grid = makePlainGrid();
  auto* colorRow = new QHBoxLayout;
  colorRow->setContentsMargins(0, 0, 0, 0);
  colorRow->setSpacing(50);
  colorRow->addWidget(new ToolboxLabel(tr("Color"), this));
  colorRow->addWidget(control(RowVignetteColor));
  colorRow->addStretch();
  auto* presetRow = new QHBoxLayout;
  presetRow->setContentsMargins(0, 0, 0, 0);
  presetRow->setSpacing(5);
  for (Button* button : m_presets) presetRow->addWidget(button);
  grid->addLayout(colorRow, 0, 0, 1, 2);
  grid->setRowMinimumHeight(1, 5);
  grid->addLayout(presetRow, 2, 0, 1, 2);
  grid->setRowMinimumHeight(3, 5);
  // Grid rows 0 to 3 hold the colour, a gap, the presets and another gap, so table row 1 goes to
  // grid row 4 and table row 5 to grid row 8.
  for (std::size_t i = RowVignetteFirstSlider; i < table().rows.size(); ++i)
    addGridRow(grid, false, int(3 + i), table().rows[i].descriptor, control(i), this);
  container()->setBodyLayout(grid);
}

void VignetteCompositeWidget::syncExtras(app::VignetteCompositeItem& item) {
  const QIcon off = iconFromFile(QStringLiteral(":/Icons/ToggleOff.png"));
  const QIcon on = iconFromFile(QStringLiteral(":/Icons/ToggleOn.png"));
  // Exclusive buttons cannot all be unchecked while exclusive.
  for (Button* button : m_presets) {
    SignalBlocker blocker(button);
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setIcon(off);
  }
  if (Button* chosen = presetButton(item.type())) {
    SignalBlocker blocker(chosen);
    chosen->setChecked(true);
    chosen->setIcon(on);
  }
  // Restored only after the choice is made; from here on, checking one preset unchecks the others.
  for (Button* button : m_presets) button->setAutoExclusive(true);
}

// Runs after the row defaults are written and before the controls are synced, so the "Normal"
// button lights up in the same pass.
void VignetteCompositeWidget::resetExtras(app::VignetteCompositeItem& item) {
  item.setType(kNormal);
  applyPreset(item, kNormal);
}

void VignetteCompositeWidget::SlotPresetButtonClicked(int type) {
  const auto keep = typedItem();
  if (!keep) return;
  keep->setType(type);
  applyPreset(*keep, type);
  // Moves the sliders to the preset's values and swaps the button icons, which do not follow the
  // checked state by themselves. It also updates the renderable flag before the change is posted.
  syncFromItem();
  // One record covers all five fields of the preset.
  notifyChanged(RenderLayerData(LayerTypeForeground, frameStage(), CacheTypeFinal));
}

}  // namespace mtr::ui::common

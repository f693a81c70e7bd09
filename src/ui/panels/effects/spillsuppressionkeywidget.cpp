/*
 * Builds the spill suppression panel, whose visible controls depend on the chosen method. One
 * table describes all rows, and buildLayout spreads their controls over two fixed rows and three
 * group widgets. All groups exist from the start, and showGroupOf only changes their visibility,
 * both when the panel is synced from the item and when the method row is written.
 */
#include "ui/panels/effects/spillsuppressionkeywidget.h"

#include <QGridLayout>

#include "ui/widgets/container.h"

namespace mtr::ui::common {

namespace {

// Indexes into the table's rows and the panel's controls. The order must match the row list in
// panelTable exactly: inserting a row in one place only would shift every later control. The order
// on screen is set separately in buildLayout.
enum SpillRow : std::size_t {
  RowApply,
  RowMethod,
  RowStrength,
  RowRed,
  RowGreen,
  RowBlue,
  RowBias,
  RowView,
  RowAmount,
  RowHueRange,
  RowBalance,
  RowHueBalance,
  RowLuminance,
  RowColor,
  RowSettingsHeading,
  RowReplacementHeading,
};

// The values equal the entry data of the Spill Method combo, which is also what the item stores,
// so showGroupOf can compare them directly.
enum SpillType { Standard = 0, Extended = 1, Advanced = 2, Simulation = 3 };

ControlDescriptor channelSlider(const char* caption) { return doubleSlider(caption, -1, 1, 0, 0.001, 0.01, 0.1); }
// The minimum is a parameter because the luminance slider starts at 0 while the hue and balance
// sliders run from -100.
ControlDescriptor simulationSlider(const char* caption, double minimum) {
  return doubleSlider(caption, minimum, 100, 0, 0.01, 1, 5);
}

}  // namespace

template <>
const PanelTable<app::SpillSuppressionKeyItem>& panelTable<app::SpillSuppressionKeyItem>() {
  using I = app::SpillSuppressionKeyItem;
  static const auto made = [] {
    // Two rows carry the caption "Strength", RowStrength and RowBias. They sit in different groups
    // that are not shown together, so the user sees one at a time.
    auto table = makeTable<I>(
        QT_TRANSLATE_NOOP("EffectPanels", "Spill Suppression"), BodyLayout::Sectioned,
        {parameter<I>(comboBox("Apply", {{"Before Masks", 0}, {"After Masks", 1}}, 0), &I::applyMethod,
                      &I::setApplyMethod),
         parameter<I>(comboBox("Spill Method", {{"Standard", 0}, {"Extended", 1}, {"Advanced", 2}, {"Spill Simulation", 3}}, 1),
                      &I::spillType, &I::setSpillType),
         parameter<I>(intSlider("Strength", 0, 100, 100, "%"), &I::transparency, &I::setTransparency, kPercent),
         parameter<I>(channelSlider("Red"), &I::redStrength, &I::setRedStrength),
         parameter<I>(channelSlider("Green"), &I::greenStrength, &I::setGreenStrength),
         parameter<I>(channelSlider("Blue"), &I::blueStrength, &I::setBlueStrength),
         // The slider shows the bias the other way round from the keyer.
         parameter<I>(doubleSlider("Strength", 0, 2, 1, 0.001, 0.01, 0.1), &I::advancedBias, &I::setAdvancedBias, 1, 2, -1),
         parameter<I>(comboBox("View", {{"Result", 0}, {"Despill Map", 1}}, 0), &I::simulateView, &I::setSimulateView),
         parameter<I>(doubleSlider("Amount", 0, 100, 100, 0.01, 1, 5), &I::simulateAmount, &I::setSimulateAmount),
         parameter<I>(simulationSlider("Hue Range", -100), &I::simulateHueRange, &I::setSimulateHueRange),
         parameter<I>(simulationSlider("Balance", -100), &I::simulateBalance, &I::setSimulateBalance),
         parameter<I>(simulationSlider("Hue Balance", -100), &I::simulateHueBalance, &I::setSimulateHueBalance),
         parameter<I>(simulationSlider("Luminance", 0), &I::simulateLuminance, &I::setSimulateLuminance),
         colorParameter<I>(colorPicker("Color", QColor(128, 128, 128)), &I::simulateColor, &I::setSimulateColor),
         heading<I>("Spill Settings"),
         heading<I>("Spill Replacement")});
    table.rows[RowMethod].keepOnReset = true;
    table.defaultEnabled = true;
    table.defaultExpanded = true;
    return table;
  }();
  return made;
}

SpillSuppressionKeyWidget::SpillSuppressionKeyWidget(const std::weak_ptr<MattoraModel>& model,
                                                     const std::shared_ptr<app::SpillSuppressionKeyItem>& item,
                                                     QWidget* parent)
    : TablePanel(model, item, LayerTypeForeground, parent, false) {
  // The groups must exist before finish() is called, since buildLayout puts controls into them.
  // Calling it from this constructor also means that virtual calls reach this class's overrides,
  // which they would not from a base constructor.
  for (QWidget*& group : m_groups) group = new QWidget(this);
  finish();
}

SpillSuppressionKeyWidget::~SpillSuppressionKeyWidget() = default;

// Any index outside 0 to 2 gives null instead of reading past the array.
QWidget* SpillSuppressionKeyWidget::group(int index) const { return index >= 0 && index < 3 ? m_groups[index] : nullptr; }

void SpillSuppressionKeyWidget::buildLayout() {
  const auto& rows = table().rows;
  // Grid rows are counted per group and are independent of table indexes: RowBias is index 6 in
  // the table but lands in row 3 of its group.
  auto plainGroup = [&](QWidget* group, std::initializer_list<std::size_t> members) {
    QGridLayout* grid = makePlainGrid();
    // The body grid already supplies the vertical margins and spacing, so the group adds only side
    // margins.
    grid->setContentsMargins(5, 0, 5, 0);
    int r = 0;
    for (std::size_t i : members) addGridRow(grid, false, r++, rows[i].descriptor, control(i), group);
    group->setLayout(grid);
  };
  plainGroup(m_groups[0], {RowStrength});
  plainGroup(m_groups[1], {RowRed, RowGreen, RowBlue, RowBias});
  QGridLayout* simulation = makeSectionedGrid();
  simulation->setContentsMargins(0, 0, 0, 0);
  int r = 0;
  // This list sets the order on screen. The headings come last in the table but are placed here
  // above the rows they introduce.
  for (std::size_t i : {RowSettingsHeading, RowView, RowAmount, RowHueRange, RowBalance, RowHueBalance,
                        RowReplacementHeading, RowLuminance, RowColor})
    addGridRow(simulation, true, r++, rows[i].descriptor, control(i), m_groups[2]);
  m_groups[2]->setLayout(simulation);

  QGridLayout* body = makeSectionedGrid();
  addGridRow(body, true, 0, rows[RowApply].descriptor, control(RowApply), this);
  addGridRow(body, true, 1, rows[RowMethod].descriptor, control(RowMethod), this);
  // Each group takes one full-width row, 2 to 4, below the two fixed rows. Hidden groups take up
  // no space, so the visible one moves up under the method.
  for (int i = 0; i < 3; ++i) body->addWidget(m_groups[i], 2 + i, 0, 1, 5);
  container()->setBodyLayout(body);
}

// Standard and Extended share the group with the single strength slider. A value outside the four
// methods hides all three groups.
void SpillSuppressionKeyWidget::showGroupOf(int spillType) {
  m_groups[0]->setVisible(spillType == Standard || spillType == Extended);
  m_groups[1]->setVisible(spillType == Advanced);
  m_groups[2]->setVisible(spillType == Simulation);
}

void SpillSuppressionKeyWidget::syncExtras(app::SpillSuppressionKeyItem& item) { showGroupOf(item.spillType()); }

void SpillSuppressionKeyWidget::rowWritten(std::size_t row) {
  // No other row affects which group is visible.
  if (row != RowMethod) return;
  // Reads the method back from the item rather than the combo, so the visible group follows what
  // was stored. Without an item the groups stay as they are.
  if (const auto keep = typedItem()) showGroupOf(keep->spillType());
}

}  // namespace mtr::ui::common

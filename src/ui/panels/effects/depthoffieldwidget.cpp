/*
 * Builds the parameter panel for the composite's focus blur and for the background's depth of
 * field from one table template and one panel template. The table supplies the six ordinary rows,
 * and the panel adds the focus button and two percent boxes for the origin. Edits in the boxes, a
 * right press and a point picked on the canvas all store a position in the item and then announce
 * a composite change. The traits defaultOriginPercent and kFilter hold what differs between the
 * two panels.
 */
#include "ui/panels/effects/depthoffieldwidget.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPixmap>

#include "ui/base/theme.h"
#include "ui/model/signalslotcontroller.h"
#include "ui/widgets/button.h"
#include "ui/widgets/container.h"
#include "ui/widgets/doublespinbox.h"
#include "ui/widgets/signalblocker.h"

namespace mtr::ui::common {

namespace {

// Indexes into the rows of depthTable(), so the two must keep the same order: buildLayout() places
// controls by these numbers, and a row inserted into only one of them would shift the ones after
// it.
enum DepthRow : std::size_t { RowType, RowAngle, RowBlur, RowSpread, RowRange, RowTransparency };

// Every edit of these panels re-composites.
constexpr int kStageComposite = 5;
// The item keeps the origin relative to the canvas centre in canvas units;
// the panel shows it in percent from the top left corner.
constexpr double kCentreOffset = 0.5;

// Both items offer the same accessors, so one template serves them; only the title and the default
// of "Type" vary. The last argument yields false once transparency reaches 1, where the blur would
// add nothing to the picture.
template <class Item>
PanelTable<Item> depthTable(const char* title, int defaultType) {
  auto table = makeTable<Item>(
      title, BodyLayout::Grid,
      {parameter<Item>(comboBox("Type", {{"Horizontal", 0}, {"Radial", 1}}, defaultType), &Item::type, &Item::setType),
       parameter<Item>(angleDial("Angle", 90), &Item::angle, &Item::setAngle),
       parameter<Item>(intSlider("Blur", 0, 100, 20), &Item::blur, &Item::setBlur),
       parameter<Item>(intSlider("Spread", 0, 100, 0, "%"), &Item::spread, &Item::setSpread, kPercent),
       parameter<Item>(intSlider("Range", 0, 100, 25, "%"), &Item::range, &Item::setRange, kPercent),
       parameter<Item>(intSlider("Transparency", 0, 100, 0, "%"), &Item::transparency, &Item::setTransparency, kPercent)},
      [](const Item& item) { return differs(item.transparency() * kPercent, kPercent); });
  table.stage = kStageComposite;
  return table;
}

// The composite's focus sits in the centre; a background's depth of field
// starts at the middle of the bottom edge, where the ground meets the
// camera.
template <class Item>
QPointF defaultOriginPercent();
// Percent 50, 50 becomes 0.5 - 0.5 = 0 on both axes, the item's centre position.
template <>
QPointF defaultOriginPercent<app::DepthOfFieldCompositeItem>() { return {50, 50}; }
// Percent 50, 100 becomes the item position (0, 0.5), half a canvas below the centre.
template <>
QPointF defaultOriginPercent<app::BackgroundDepthOfFieldFilterItem>() { return {50, 100}; }

DoubleSpinBox* makeOriginBox(double value, QWidget* parent) {
  auto* box = new DoubleSpinBox(value, 0, 100, 0.01, 0.1, 1, parent);
  box->setSuffix(QStringLiteral("%"));
  box->setFixedWidth(90);
  return box;
}

}  // namespace

template <>
const PanelTable<app::DepthOfFieldCompositeItem>& panelTable<app::DepthOfFieldCompositeItem>() {
  // Built on the first call and shared by every later one, so the returned reference stays valid.
  // The macro only marks the title for translation and leaves the literal unchanged. The 1 selects
  // "Radial".
  static const auto made = depthTable<app::DepthOfFieldCompositeItem>(QT_TRANSLATE_NOOP("EffectPanels", "Focus Blur"), 1);
  return made;
}

template <>
const PanelTable<app::BackgroundDepthOfFieldFilterItem>& panelTable<app::BackgroundDepthOfFieldFilterItem>() {
  // The 0 selects "Horizontal", which suits a ground plane that recedes from the bottom edge.
  static const auto made =
      depthTable<app::BackgroundDepthOfFieldFilterItem>(QT_TRANSLATE_NOOP("EffectPanels", "Depth of Field"), 0);
  return made;
}

// A right press recentres the origin; the press still goes on to the
// button, which does not click on a right press.
bool FocusButtonWatcher::eventFilter(QObject* watched, QEvent* event) {
  // The type is tested first because the cast to QMouseEvent is valid only for mouse events.
  if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
    emit SignalRecentre();
  return QObject::eventFilter(watched, event);
}

// The base is given false and finish() is called below instead, once the button and the boxes
// exist. buildLayout() and syncExtras() use those members, and a virtual call from the base
// constructor would not reach the overrides in this class.
template <class Base, class Item>
DepthOfFieldPanel<Base, Item>::DepthOfFieldPanel(const std::weak_ptr<MattoraModel>& model,
                                                 const std::shared_ptr<Item>& item, int layerKind, QWidget* parent)
    : TablePanel<Base, Item>(model, item, layerKind, parent, false) {
  const QPointF origin = defaultOriginPercent<Item>();
  m_focus = new Button(QObject::tr("Focus"), pictureFromFile(QStringLiteral(":/Icons/Focus.png")), 0, this);
  m_x = makeOriginBox(origin.x(), this);
  m_y = makeOriginBox(origin.y(), this);
  auto* filter = new FocusButtonWatcher(this);
  m_focus->installEventFilter(filter);
  QObject::connect(filter, &FocusButtonWatcher::SignalRecentre, this, [this] {
    const QPointF centre = defaultOriginPercent<Item>();
    setOrigin(centre.x(), centre.y());
  });
  QObject::connect(m_focus, &QAbstractButton::clicked, this, [this] { SlotFocusButtonClicked(); });
  // Each box reports only its own axis, so the other coordinate is read from the other box and the
  // item gets a complete point.
  QObject::connect(m_x, &DoubleSpinBox::SignalSpinBoxUpdate, this,
                   [this](double x, CacheType c) { originEdited(x, m_y->value(), c); });
  QObject::connect(m_y, &DoubleSpinBox::SignalSpinBoxUpdate, this,
                   [this](double y, CacheType c) { originEdited(m_x->value(), y, c); });
  this->finish();
  // Without a document or its controller the panel still edits the item; it just receives no
  // points picked on the canvas.
  if (!this->model || !this->model->document() || !this->model->document()->signalSlotController()) return;
  SignalSlotController* hub = this->model->document()->signalSlotController().get();
  // Each panel listens to its own signal, so a point picked for the background does not move the
  // composite's origin, or the reverse.
  if constexpr (kFilter)
    QObject::connect(hub, &SignalSlotController::SignalBackgroundDofOriginChanged, this,
                     [this](QPointF point) { SlotCrossHairOriginChosen(point); });
  else
    QObject::connect(hub, &SignalSlotController::SignalEffectsDofOriginChanged, this,
                     [this](QPointF point) { SlotCrossHairOriginChosen(point); });
}

// The origin line takes grid row 1, between "Type" and the remaining rows. Those therefore move
// down by one: RowAngle, index 1, lands in grid row 2, and RowTransparency, index 5, in row 6.
template <class Base, class Item>
void DepthOfFieldPanel<Base, Item>::buildLayout() {
  const auto& rows = this->table().rows;
  QGridLayout* grid = makePlainGrid();
  addGridRow(grid, false, 0, rows[RowType].descriptor, this->control(RowType), this);
  auto* origin = new QHBoxLayout;
  origin->setContentsMargins(0, 0, 0, 0);
  origin->setSpacing(5);
  origin->addWidget(m_x);
  origin->addWidget(m_y);
  origin->addStretch();
  grid->addWidget(m_focus, 1, 0);
  grid->addLayout(origin, 1, 1);
  for (std::size_t i = RowAngle; i < rows.size(); ++i) addGridRow(grid, false, int(1 + i), rows[i].descriptor, this->control(i), this);
  this->container()->setBodyLayout(grid);
}

// Sends the current origin in percent, whereas the picked point comes back through
// SlotCrossHairOriginChosen() in fractions of the canvas.
template <class Base, class Item>
void DepthOfFieldPanel<Base, Item>::SlotFocusButtonClicked() {
  this->post(kDataFieldPickOrigin, QVariant(QPointF(m_x->value(), m_y->value())));
}

// Copies the item's origin into the boxes. The blockers keep setValue() from coming back through
// originEdited() as if the user had typed. An item position of (-0.25, 0.3) shows as 25 % and 80
// %.
template <class Base, class Item>
void DepthOfFieldPanel<Base, Item>::syncExtras(Item& item) {
  SignalBlocker blockX(m_x);
  SignalBlocker blockY(m_y);
  m_x->setValue((item.position().x() + kCentreOffset) * 100);
  m_y->setValue((item.position().y() + kCentreOffset) * 100);
}

// Changes the item only; the boxes follow when syncExtras() runs.
template <class Base, class Item>
void DepthOfFieldPanel<Base, Item>::resetExtras(Item& item) {
  const QPointF origin = defaultOriginPercent<Item>();
  item.setPosition(QPointF(origin.x() / 100 - kCentreOffset, origin.y() / 100 - kCentreOffset));
}

// Serves origins that do not come from the boxes, so they have to be refreshed from the item
// before the change is announced. It is one finished step and is posted as CacheTypeFinal.
template <class Base, class Item>
void DepthOfFieldPanel<Base, Item>::setOrigin(double xPercent, double yPercent) {
  const auto keep = this->typedItem();
  if (!keep) return;
  keep->setPosition(QPointF(xPercent / 100 - kCentreOffset, yPercent / 100 - kCentreOffset));
  syncExtras(*keep);
  this->notifyChanged(RenderLayerData(this->layerKind(), kStageComposite, CacheTypeFinal));
}

// The boxes already show the typed value, so nothing is synced back. The cache type is passed on
// as received, which keeps interim steps distinct from the final one.
template <class Base, class Item>
void DepthOfFieldPanel<Base, Item>::originEdited(double xPercent, double yPercent, int cacheType) {
  const auto keep = this->typedItem();
  if (!keep) return;
  keep->setPosition(QPointF(xPercent / 100 - kCentreOffset, yPercent / 100 - kCentreOffset));
  this->updateRenderable();
  this->notifyChanged(RenderLayerData(this->layerKind(), kStageComposite, cacheType));
}

// The member templates are defined in this source file and declared extern in the header, so each
// pairing needs an instantiation here. A further one also needs its own panelTable and
// defaultOriginPercent specialisations.
template class DepthOfFieldPanel<AbstractCompositeWidget, app::DepthOfFieldCompositeItem>;
template class DepthOfFieldPanel<AbstractFilterWidget, app::BackgroundDepthOfFieldFilterItem>;

}  // namespace mtr::ui::common

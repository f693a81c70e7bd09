/*
 * Runs the red-eye panel, which switches between automatic detection and marking eyes by hand on
 * the canvas. The item holds the automatic flag, while the marking mode lives in the panel and
 * changes through setSelecting, which keeps the event filter, the button text and the canvas
 * records in step. User actions enter through the slots, which update the item or the mode, post
 * records and announce a frame. In the other direction, syncFromItem brings the controls in line
 * with the item, with their signals blocked.
 */
#include "ui/panels/effects/redeyekeywidget.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPixmap>

#include "ui/model/signalslotcontroller.h"
#include "ui/widgets/button.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/container.h"
#include "ui/widgets/signalblocker.h"

namespace mtr::ui::common {

namespace {

// The macro only marks the strings for extraction; text() looks up the translation when it is
// called.
const char* const kSelectText = QT_TRANSLATE_NOOP("EffectPanels", "Select Eyes");
const char* const kCompleteText = QT_TRANSLATE_NOOP("EffectPanels", "Complete");

QString text(const char* source) { return QCoreApplication::translate("EffectPanels", source); }

// Decides by object name which presses leave marking on: direct children of the panel's container,
// the canvas and the panel's own controls. The select button has to be here: otherwise its press
// would end marking and the click that follows would start it again.
bool acceptedPressTarget(const QWidget* widget) {
  const QString name = widget->objectName();
  return (widget->parentWidget() && widget->parentWidget()->objectName() == QLatin1String("RedEyeKeyWidget")) ||
         name == QLatin1String("MtrViewport") || name == QLatin1String("RedEye_SelectEyesButton") ||
         name == QLatin1String("RedEye_ClearEyesButton") || name == QLatin1String("RedEye_AutoCheckBox");
}

}  // namespace

// Watches the user's input while eyes are marked; never consumes an event,
// so a click elsewhere ends marking and still reaches its target.
class RedEyeKeyWidget::ExtEventHandler : public QObject {
public:
  explicit ExtEventHandler(RedEyeKeyWidget* panel) : m_panel(panel) {}

  bool eventFilter(QObject* object, QEvent* event) override {
    // Only events from the window system count as user input, so events the program sends itself
    // do not end marking. The widget test also makes the cast below valid.
    if (!event->spontaneous() || !object->isWidgetType()) return QObject::eventFilter(object, event);
    const auto* widget = static_cast<QWidget*>(object);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
      // This removes the filter from the application while the filter is running, which Qt
      // permits.
      if (!acceptedPressTarget(widget)) m_panel->setSelecting(false);
      break;
    case QEvent::KeyPress:
      // The space bar pans the canvas; any other key ends marking.
      if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Space) m_panel->setSelecting(false);
      break;
    case QEvent::Wheel:
      // Only the canvas is exempt here, unlike for presses: turning the wheel over the panel's own
      // controls ends marking as well.
      if (widget->objectName() != QLatin1String("MtrViewport")) m_panel->setSelecting(false);
      break;
    default: break;
    }
    return QObject::eventFilter(object, event);
  }

private:
  // Not owned. The panel removes and deletes this handler in its destructor, so the pointer does
  // not outlive its target.
  RedEyeKeyWidget* m_panel;
};

struct RedEyeKeyWidget::RedEyeKeyWidgetImpl {
  int layerKind = LayerTypeForeground;
  bool selecting = false;
  CheckBox* autoBox = nullptr;
  Button* select = nullptr;
  Button* clear = nullptr;
  // Button texts by state: 0 while idle, 1 while marking.
  QHash<int, QString> texts;
  ExtEventHandler* handler = nullptr;
};

RedEyeKeyWidget::RedEyeKeyWidget(const std::weak_ptr<MattoraModel>& model,
                                 const std::shared_ptr<app::RedEyeKeyItem>& item, QWidget* parent)
    : AbstractKeyWidget(tr("Red Eye"), model, item, parent), d(new RedEyeKeyWidgetImpl) {
  container()->setObjectName(QStringLiteral("RedEyeKeyWidget"));
  d->texts = {{0, text(kSelectText)}, {1, text(kCompleteText)}};
  d->autoBox = new CheckBox(tr("Auto"), this);
  d->autoBox->setObjectName(QStringLiteral("RedEye_AutoCheckBox"));
  d->select = new Button(d->texts.value(0), QPixmap(), 0, this);
  d->select->setObjectName(QStringLiteral("RedEye_SelectEyesButton"));
  // Both buttons start disabled; syncFromItem below enables them according to the item.
  d->select->setEnabled(false);
  d->select->setTextAlignment(Qt::AlignCenter);
  // Wide enough for either text, so the row does not move when it changes.
  const QFontMetrics metrics(d->select->font());
  d->select->setContentWidth(std::max(metrics.horizontalAdvance(d->texts.value(0)),
                                      metrics.horizontalAdvance(d->texts.value(1))));
  d->clear = new Button(tr("Clear"), QPixmap(), 0, this);
  d->clear->setObjectName(QStringLiteral("RedEye_ClearEyesButton"));
  d->clear->setEnabled(false);
  // Created once but installed only while marking, so the application's events are not filtered
  // the rest of the time. It has no parent, hence the explicit delete in the destructor.
  d->handler = new ExtEventHandler(this);
  connect(d->autoBox, &QCheckBox::toggled, this, &RedEyeKeyWidget::SlotAutoButtonToggled);
  connect(d->select, &QAbstractButton::clicked, this, &RedEyeKeyWidget::SlotSelectEyesClicked);
  connect(d->clear, &QAbstractButton::clicked, this, &RedEyeKeyWidget::SlotClearEyesClicked);
  // The layout needs the controls made above. The sync can follow the connections because it
  // blocks the controls' signals while setting them.
  buildLayout();
  syncFromItem();
  if (this->model && this->model->document() && this->model->document()->signalSlotController())
    connect(this->model->document()->signalSlotController().get(), &SignalSlotController::SignalRedEyeManualEnabled,
            this, &RedEyeKeyWidget::SlotRedEyeManualEnabled);
}

// A panel that goes away while marking (a new foreground, a new project)
// must not leave the canvas taking clicks as eyes nor the filter installed.
RedEyeKeyWidget::~RedEyeKeyWidget() {
  // Undoes the filter and the two canvas modes directly, because setSelecting would also change
  // the button and announce a frame from a panel being destroyed.
  if (d->selecting) {
    qApp->removeEventFilter(d->handler);
    d->selecting = false;
    post(kDataFieldRedEyeMarking, QVariant(false));
    post(DataFieldColorPickMode, QVariant(false));
  }
  delete d->handler;
  delete d;
}

std::shared_ptr<app::RedEyeKeyItem> RedEyeKeyWidget::redEye() const {
  // The cast is unchecked and relies on the constructor accepting only this item type. A null item
  // stays null, which is why callers test the result.
  return std::static_pointer_cast<app::RedEyeKeyItem>(item);
}

bool RedEyeKeyWidget::isSelecting() const { return d->selecting; }
CheckBox* RedEyeKeyWidget::autoBox() const { return d->autoBox; }
Button* RedEyeKeyWidget::selectButton() const { return d->select; }
Button* RedEyeKeyWidget::clearButton() const { return d->clear; }

void RedEyeKeyWidget::buildLayout() {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(5, 5, 5, 5);
  row->setSpacing(5);
  row->addSpacing(20);
  row->addWidget(d->autoBox);
  row->addSpacing(10);
  row->addWidget(d->select);
  row->addWidget(d->clear);
  row->addStretch();
  container()->setBodyLayout(row);
}

void RedEyeKeyWidget::updateRenderable() {
  if (item) item->setRenderable(true);
}

void RedEyeKeyWidget::setSelecting(bool on) {
  // Makes repeated calls harmless: the filter, the slots and the sync can all ask for false
  // without posting records or announcing a frame again.
  if (on == d->selecting) return;
  d->selecting = on;
  if (on) qApp->installEventFilter(d->handler);
  else qApp->removeEventFilter(d->handler);
  d->select->setText(d->texts.value(on ? 1 : 0));
  post(kDataFieldRedEyeMarking, QVariant(on));
  post(DataFieldColorPickMode, QVariant(on));
  announce(frameStage());
}

void RedEyeKeyWidget::SlotSelectEyesClicked() { setSelecting(!d->selecting); }

void RedEyeKeyWidget::SlotAutoButtonToggled(bool on) {
  const auto keep = redEye();
  if (!keep) return;
  keep->setAutoDetect(on);
  post(DataFieldRedEyeMarkers, QVariant(on));
  {
    // The inner braces limit the blocking to this one change, so the button's signals work again
    // for the rest of the slot.
    SignalBlocker blocker(d->select);
    d->select->setEnabled(!on);
  }
  // Automatic detection and marking exclude each other. Turning automatic off only enables the
  // select button; marking starts when it is clicked.
  if (on) setSelecting(false);
  updateRenderable();
  announce(frameStage());
}

void RedEyeKeyWidget::SlotClearEyesClicked() {
  {
    SignalBlocker blocker(d->clear);
    d->clear->setEnabled(false);
  }
  setSelecting(false);
  // The item is not touched here; the clearing is requested through this record. The button stays
  // disabled until SlotRedEyeManualEnabled or a sync enables it.
  post(DataFieldRedEyeMarkersCleared, QVariant());
  announce(frameStage());
}

void RedEyeKeyWidget::SlotRedEyeManualEnabled(bool enabled) {
  SignalBlocker blocker(d->clear);
  d->clear->setEnabled(enabled);
}

void RedEyeKeyWidget::reset(bool update) {
  const auto keep = redEye();
  if (keep) {
    const bool wasAuto = keep->isAutoDetect();
    keep->setAutoDetect(true);
    // The sync below sets the check box with its signals blocked, so SlotAutoButtonToggled does
    // not run and the record must be posted here. It is skipped when detection was already
    // automatic.
    if (!wasAuto) post(DataFieldRedEyeMarkers, QVariant(true));
  }
  syncFromItem();
  if (update) announce(frameStage());
}

void RedEyeKeyWidget::syncFromItem() {
  const auto keep = redEye();
  if (!keep) return;
  const bool automatic = keep->isAutoDetect();
  {
    SignalBlocker blocker(d->autoBox);
    d->autoBox->setChecked(automatic);
  }
  {
    SignalBlocker blocker(d->select);
    d->select->setEnabled(!automatic);
  }
  {
    SignalBlocker blocker(d->clear);
    // Clearing makes sense only in manual mode with at least one eye marked.
    d->clear->setEnabled(!automatic && !keep->eyes().empty());
  }
  // If marking was on, this also posts the records and announces a frame; otherwise it does
  // nothing.
  if (automatic) setSelecting(false);
  updateRenderable();
  showItemState();
}

}  // namespace mtr::ui::common

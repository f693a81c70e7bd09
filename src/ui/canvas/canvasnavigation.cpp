/*
 * Builds the bar of layer toggles, check boxes and step buttons, and carries state between them
 * and the project. refresh() and setNavigationData() bring state in: the first sets the toggles
 * and check boxes, the second stores the neighbouring layers' ids for the step buttons. User
 * actions go out: toggles and check boxes write the project and then notify the model, while steps
 * only send a select notification. The shortcuts run through the same buttons or slots as the
 * mouse.
 */
#include "ui/canvas/canvasnavigation.h"

#include <QAction>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>

#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/shortcutscontroller.h"
#include "ui/base/theme.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/notificationvocabulary.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/filemenu.h"
#include "ui/widgets/signalblocker.h"
#include "ui/widgets/toolbutton.h"

namespace mtr::ui::common {

namespace {
constexpr int kFieldUnique = 1505;
constexpr int kFieldBatched = 1506;
constexpr int kFieldEnabled = 1521;
constexpr int kFieldSelect = 1528;
// Indexes m_steps, m_ids and the two local step arrays of the constructor. Each kind takes two
// neighbouring places, previous before next, and the index arithmetic below relies on that.
enum Step { PreviousForeground = 0, NextForeground = 1, PreviousBackground = 2, NextBackground = 3 };

// Both fill colours are the same, at alpha 128 of 255, so the canvas still shows through the
// panel.
Placard* makePanel(QWidget* parent) {
  auto* panel = new Placard(0, parent);
  const QColor fill(44, 44, 44, 128);
  panel->setFillColors(fill, fill);
  panel->setBorderColor(Qt::transparent);
  return panel;
}

// Added by file name, each picture brings its "@2x" twin for dense screens.
QIcon toggleIcon(const QString& off, const QString& on) {
  // The On and Off pictures follow the button's checked state, so no slot has to swap icons.
  QIcon icon;
  icon.addFile(off, QSize(), QIcon::Normal, QIcon::Off);
  icon.addFile(on, QSize(), QIcon::Normal, QIcon::On);
  return icon;
}

QIcon stepIcon(const QString& normal, const QString& over) {
  QIcon icon;
  // Active is the mode Qt defines for an icon the user is pointing at, hence the "over" picture
  // there.
  icon.addFile(normal, QSize(), QIcon::Normal);
  icon.addFile(over, QSize(), QIcon::Active);
  return icon;
}
}  // namespace

CanvasNavigation::CanvasNavigation(const std::weak_ptr<MattoraModel>& model, QWidget* parent)
    : CanvasToolbarWidget(model, QSize(), parent) {
  const int toggleFlags = ToolButton::Checkable | ToolButton::Flat;
  m_unique = new ToolButton(toggleIcon(QStringLiteral(":/Icons/ImageUnique.png"),
                                       QStringLiteral(":/Icons/ImageUniqueEnabled.png")),
                            toggleFlags, QSize(21, 43), 0, Qt::transparent, this);
  m_batched = new ToolButton(toggleIcon(QStringLiteral(":/Icons/ImageBatched.png"),
                                        QStringLiteral(":/Icons/ImageBatchedEnabled.png")),
                             toggleFlags, QSize(21, 43), 0, Qt::transparent, this);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 1);
  grid->setHorizontalSpacing(1);
  grid->setVerticalSpacing(1);
  // Each toggle spans both rows: 21 + 1 + 21 pixels with the spacing, which is the 43 of its fixed
  // height. A change to the row height or spacing has to be carried into that size.
  grid->addWidget(m_unique, 0, 0, 2, 1);
  grid->addWidget(m_batched, 0, 1, 2, 1);

  const QString up = QStringLiteral(":/Icons/Up.png"), upOver = QStringLiteral(":/Icons/UpOver.png");
  const QString down = QStringLiteral(":/Icons/Down.png"), downOver = QStringLiteral(":/Icons/DownOver.png");
  const QString titles[2] = {tr("Foreground"), tr("Background")};
  const QString tips[2] = {tr("Enable/Disable Foreground"), tr("Enable/Disable Background")};
  for (int row = 0; row < 2; ++row) {
    auto* checkPanel = makePanel(this);
    checkPanel->setFixedSize(21, 21);
    auto* checkLayout = new QHBoxLayout(checkPanel);
    checkLayout->setContentsMargins(2, 0, 0, 0);
    auto* check = new CheckBox(checkPanel);
    check->setToolTip(tips[row]);
    checkLayout->addWidget(check, 0, Qt::AlignCenter);
    (row == 0 ? m_foregroundCheck : m_backgroundCheck) = check;

    auto* labelPanel = makePanel(this);
    auto* labelLayout = new QHBoxLayout(labelPanel);
    labelLayout->setContentsMargins(5, 0, 5, 0);
    // The kit's label paints in its own colour and never reads the palette.
    auto* label = new Label(titles[row], Theme::demiBoldFont(12), labelPanel);
    label->setColor(Theme::white());
    labelLayout->addWidget(label);

    grid->addWidget(checkPanel, row, 2);
    grid->addWidget(labelPanel, row, 3);
    for (int column = 0; column < 2; ++column) {
      // Gives the Step value: row 1, column 0 is 2, PreviousBackground.
      const int which = row * 2 + column;
      auto* button = new ToolButton(column == 0 ? stepIcon(up, upOver) : stepIcon(down, downOver),
                                    ToolButton::Flat, QSize(21, 21), 0, Qt::transparent, this);
      // Stays disabled until setNavigationData() finds a layer to step to.
      button->setEnabled(false);
      m_steps[which] = button;
      grid->addWidget(button, row, 4 + column);
    }
  }

  auto* toggleUnique = new QAction(tr("Toggle Unique State"), this);
  auto* toggleBatched = new QAction(tr("Toggle Batched State"), this);
  QAction* steps[4];
  for (QAction*& step : steps) step = new QAction(this);
  // The order decides the shortcut numbers: 2004 and 2005 are the toggles, 2006 to 2009 the steps
  // in Step order. Reordering the list would move the keys to other actions.
  m_actions = {toggleUnique, toggleBatched, steps[0], steps[1], steps[2], steps[3]};
  for (int i = 0; i < m_actions.size(); ++i) registerShortcut(2004 + i, m_actions[i]);
  // The toggles' tooltips name the keys, as the shortcut controller forms them.
  m_unique->setToolTip(toggleUnique->toolTip());
  m_batched->setToolTip(toggleBatched->toolTip());

  // clicked is not emitted by setChecked(), so only a real click or click() writes a toggle. The
  // check boxes below use stateChanged, which setChecked() does emit.
  connect(m_unique, &QToolButton::clicked, this, &CanvasNavigation::SlotUniqueButtonClicked);
  connect(toggleUnique, &QAction::triggered, this, &CanvasNavigation::SlotToggleUniqueButton);
  connect(m_batched, &QToolButton::clicked, this, &CanvasNavigation::SlotBatchedButtonClicked);
  connect(toggleBatched, &QAction::triggered, this, &CanvasNavigation::SlotToggleBatchedButton);
  connect(m_foregroundCheck, &QCheckBox::stateChanged, this, &CanvasNavigation::SlotForegroundEnabledStateChanged);
  connect(m_backgroundCheck, &QCheckBox::stateChanged, this, &CanvasNavigation::SlotBackgroundEnabledStateChanged);
  void (CanvasNavigation::*steppers[4])() = {
      &CanvasNavigation::SlotSelectPreviousForeground, &CanvasNavigation::SlotSelectNextForeground,
      &CanvasNavigation::SlotSelectPreviousBackground, &CanvasNavigation::SlotSelectNextBackground};
  for (int i = 0; i < 4; ++i) {
    connect(m_steps[i], &QToolButton::clicked, this, steppers[i]);
    // The action stays enabled when its button is disabled; the null id stored for a missing
    // neighbour is what stops the shortcut then.
    connect(steps[i], &QAction::triggered, this, steppers[i]);
  }
  fixSizeToLayout();
}

CanvasNavigation::~CanvasNavigation() = default;

void CanvasNavigation::refresh() {
  const auto m = model();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  const auto layers = project->layerManager();
  const auto current = layers->foregroundLayer(layers->currentForegroundId());
  // Without a current foreground the toggles keep their last checked state and are only disabled
  // below.
  if (current) {
    SignalBlocker uniqueBlocker(m_unique);
    SignalBlocker batchedBlocker(m_batched);
    m_unique->setChecked(current->isUnique());
    m_batched->setChecked(current->isBatched());
  }
  {
    // Unblocked, setChecked() would run the stateChanged slots, which write the project, notify
    // the model and process events, all from a mere refresh.
    SignalBlocker foregroundBlocker(m_foregroundCheck);
    SignalBlocker backgroundBlocker(m_backgroundCheck);
    m_foregroundCheck->setChecked(layers->foregroundLayerList()->isEnabled());
    m_backgroundCheck->setChecked(layers->imageLayerList()->isGlobalBackgroundEnabled());
  }
  m_unique->setEnabled(bool(current));
  m_batched->setEnabled(bool(current));
}

// Replaces both neighbours of one kind and leaves the other kind alone; other data types are
// ignored. For the background's next layer, first is 2 and i is 1, which fills place 3.
void CanvasNavigation::setNavigationData(int dataType, const CanvasNavigationData& data) {
  if (dataType != DataTypeForegroundLayer && dataType != DataTypeBackgroundLayer) return;
  const auto m = model();
  const auto project = m ? m->project() : nullptr;
  const int first = dataType == DataTypeForegroundLayer ? PreviousForeground : PreviousBackground;
  const QUuid ids[2] = {data.previousId, data.nextId};
  for (int i = 0; i < 2; ++i) {
    std::shared_ptr<app::ImageLayer> photo;
    if (project && !ids[i].isNull()) {
      const auto layers = project->layerManager();
      if (dataType == DataTypeForegroundLayer)
        photo = layers->foregroundLayer(ids[i]);
      else
        photo = layers->imageLayer(ids[i]);
    }
    // Only an id the project can resolve is kept. With no project, or for a layer it does not
    // hold, the place becomes null and its button is disabled.
    m_ids[first + i] = photo ? ids[i] : QUuid();
    m_steps[first + i]->setEnabled(bool(photo));
    m_steps[first + i]->setToolTip(photo ? photo->name() : QString());
  }
}

void CanvasNavigation::setShortcutsEnabled(bool enabled) {
  const auto m = model();
  if (!m || !m->document() || !m->document()->shortcutsController()) return;
  // Covers all six actions, the toggles as well as the steps.
  for (QAction* action : m_actions) m->document()->shortcutsController()->enableShortcuts(action, enabled);
}

void CanvasNavigation::SlotUniqueButtonClicked() { writeToggle(true); }

void CanvasNavigation::SlotBatchedButtonClicked() { writeToggle(false); }

// Goes through click() so that the button changes its state first and the clicked slot then writes
// it. A disabled button ignores click(), so the shortcut does nothing without a current
// foreground.
void CanvasNavigation::SlotToggleUniqueButton() { m_unique->click(); }

void CanvasNavigation::SlotToggleBatchedButton() { m_batched->click(); }

// Writes one toggle to the current foreground layer: unique when true, batched when false. The
// button has already changed when clicked arrives, so its checked state is the wanted value.
void CanvasNavigation::writeToggle(bool unique) {
  const auto m = model();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  const auto layers = project->layerManager();
  if (layers->currentForegroundId().isNull()) return;
  const auto layer = layers->foregroundLayer(layers->currentForegroundId());
  if (!layer) return;
  const bool checked = (unique ? m_unique : m_batched)->isChecked();
  // A layer that already has this state is left alone, and no notification goes out.
  if (checked == (unique ? layer->isUnique() : layer->isBatched())) return;
  if (unique)
    layer->setUnique(checked);
  else
    layer->setBatched(checked);
  // Carries the layer's own type and id and the new state, unlike the check box slots, which send
  // the document's id and an empty value.
  m->notify(Notification(DataType(dataTypeForLayerType(layer->type())), layer->id(),
                         DataField(unique ? kFieldUnique : kFieldBatched), checked, 1));
}

void CanvasNavigation::SlotForegroundEnabledStateChanged(int) {
  // The project may be switched while events are processed; hold it.
  const auto m = model();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  project->layerManager()->foregroundLayerList()->setEnabled(m_foregroundCheck->isChecked());
  m->notify(Notification(DataTypeForegroundLayer, m->document()->id(), DataField(kFieldEnabled), QVariant(), 1));
  // Handles pending events at once, user input included, so other slots may run inside this call.
  // It stays last, when the project is written and the notification sent.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void CanvasNavigation::SlotBackgroundEnabledStateChanged(int) {
  const auto m = model();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  // The flag belongs to the whole image layer list, not to the current background layer.
  project->layerManager()->imageLayerList()->setGlobalBackgroundEnabled(m_backgroundCheck->isChecked());
  m->notify(Notification(DataTypeBackgroundLayer, m->document()->id(), DataField(kFieldEnabled), QVariant(), 1));
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void CanvasNavigation::SlotSelectPreviousForeground() { selectForeground(m_ids[PreviousForeground]); }

void CanvasNavigation::SlotSelectNextForeground() { selectForeground(m_ids[NextForeground]); }

void CanvasNavigation::SlotSelectPreviousBackground() { selectBackground(m_ids[PreviousBackground]); }

void CanvasNavigation::SlotSelectNextBackground() { selectBackground(m_ids[NextBackground]); }

// Asks for the selection by notification and does not change the project itself. A null id or the
// layer already current sends nothing.
void CanvasNavigation::selectForeground(const QUuid& id) {
  const auto m = model();
  const auto project = m ? m->project() : nullptr;
  if (!project || id.isNull() || id == project->layerManager()->currentForegroundId()) return;
  m->notify(Notification(DataTypeForegroundLayer, id, DataField(kFieldSelect), QVariant(), 1));
}

void CanvasNavigation::selectBackground(const QUuid& id) {
  const auto m = model();
  const auto project = m ? m->project() : nullptr;
  if (!project || id.isNull()) return;
  const auto current = project->layerManager()->currentBackgroundLayer();
  // With no current background the comparison is against a null id; id is not null here, so the
  // request goes out.
  if (id == (current ? current->id() : QUuid())) return;
  m->notify(Notification(DataTypeBackgroundLayer, id, DataField(kFieldSelect), QVariant(), 1));
}

}  // namespace mtr::ui::common

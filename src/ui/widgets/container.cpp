/*
 * Builds the collapsible panel box, the tabs of a tab strip and a caption label. Container stacks
 * a title bar over a body and looks after the body's state: the title turns clicks into signals,
 * and Container's slots show, hide or enable the body and pass the news on. Expanding and enabling
 * are coupled both ways, since ticking the check box opens the body and opening a disabled body
 * ticks the check box. SignalBlocker objects around the title and its controls keep these two
 * paths from setting each other off again. Tab reports presses and leaves the selection to its
 * owner.
 */
#include "ui/widgets/container.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/base/theme.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/kitpainting.h"
#include "ui/widgets/signalblocker.h"
#include "ui/widgets/toolbutton.h"

namespace mtr::ui::common {

// ContainerTitle --------------------------------------------------------------

struct ContainerTitle::ContainerTitleImpl {
  Label* label = nullptr;
  // The controls from here on stay null unless the constructor was asked for them, so the title
  // tests a pointer before calling through it.
  ToolButton* expand = nullptr;
  ToolButton* moveUp = nullptr;
  ToolButton* moveDown = nullptr;
  ToolButton* reset = nullptr;
  CheckBox* enable = nullptr;
};

ContainerTitle::ContainerTitle(const QString& title, bool expandToggle, bool moveButtons, bool resetButton,
                               bool enableCheckBox, QWidget* parent)
    : QWidget(parent), d(new ContainerTitleImpl) {
  setFixedHeight(24);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(3, 0, 0, 0);
  row->setSpacing(0);
  if (expandToggle) {
    QIcon icon;
    // QIcon::On goes with the checked state, so this pixmap shows while the body is open.
    icon.addPixmap(kitPixmap(":/Icons/Expanded.png"), QIcon::Normal, QIcon::On);
    icon.addPixmap(kitPixmap(":/Icons/Collapsed.png"), QIcon::Normal, QIcon::Off);
    icon.addPixmap(kitPixmap(":/Icons/Down.png"), QIcon::Disabled, QIcon::On);
    icon.addPixmap(kitPixmap(":/Icons/Right.png"), QIcon::Disabled, QIcon::Off);
    d->expand = new ToolButton(icon, ToolButton::NoBackground, this);
    d->expand->setCheckable(true);
    // Checked before the signal is connected, so construction announces nothing; the start state
    // matches a body that is shown and enabled.
    d->expand->setChecked(true);
    connect(d->expand, &QAbstractButton::toggled, this, &ContainerTitle::SlotExpandedToggled);
    row->addWidget(d->expand);
  } else {
    row->addSpacing(10);
  }
  d->label = new Label(title, Theme::demiBoldFont(13), this);
  d->label->setColor(Theme::white());
  row->addWidget(d->label);
  row->addStretch();
  if (moveButtons) {
    d->moveUp = new ToolButton(iconFromFile(":/Icons/FilterUp.png"), ToolButton::NoBackground, this);
    d->moveUp->setToolTip(tr("Move Up"));
    d->moveDown = new ToolButton(iconFromFile(":/Icons/FilterDown.png"), ToolButton::NoBackground, this);
    d->moveDown->setToolTip(tr("Move Down"));
    connect(d->moveUp, &QAbstractButton::clicked, this, &ContainerTitle::SlotMove);
    connect(d->moveDown, &QAbstractButton::clicked, this, &ContainerTitle::SlotMove);
    row->addWidget(d->moveUp);
    row->addSpacing(3);
    row->addWidget(d->moveDown);
    row->addSpacing(7);
  }
  if (resetButton) {
    QIcon icon;
    icon.addPixmap(kitPixmap(":/Icons/Reset.png"), QIcon::Normal, QIcon::Off);
    icon.addPixmap(kitPixmap(":/Icons/ResetDisabled.png"), QIcon::Disabled, QIcon::Off);
    d->reset = new ToolButton(icon, ToolButton::NoBackground, this);
    d->reset->setToolTip(tr("Reset"));
    connect(d->reset, &QAbstractButton::clicked, this, &ContainerTitle::SignalReset);
    row->addWidget(d->reset);
    row->addSpacing(7);
  }
  if (enableCheckBox) {
    d->enable = new CheckBox(this);
    d->enable->setCheckState(Qt::Checked);
    d->enable->setToolTip(tr("Enable/Disable"));
    // The container hears the change before the title restyles itself.
    connect(d->enable, &QCheckBox::stateChanged, this, &ContainerTitle::SignalEnableBody);
    connect(d->enable, &QCheckBox::stateChanged, this, &ContainerTitle::SlotEnableStateChanged);
    row->addWidget(d->enable);
  }
}

// Frees only the record of pointers. The controls are child widgets and go later, with the QWidget
// base.
ContainerTitle::~ContainerTitle() { delete d; }

// Writes the state into whichever controls exist and blocks nothing itself. Container silences the
// title, check box and toggle first, or the changes would come back through SlotEnableBody and
// SlotExpandBody. The reset button is set directly because SlotEnableStateChanged does not run
// while the check box is blocked.
void ContainerTitle::setToggles(bool enabled, bool expanded) {
  if (d->enable) d->enable->setChecked(enabled);
  if (d->expand) d->expand->setChecked(expanded);
  if (d->reset) d->reset->setEnabled(enabled);
}

void ContainerTitle::setTitle(const QString& title) { d->label->setText(title); }

Label* ContainerTitle::label() const { return d->label; }
// Null when the title was built without this control; the same holds for the getters below.
ToolButton* ContainerTitle::expandToggle() const { return d->expand; }
ToolButton* ContainerTitle::moveUpButton() const { return d->moveUp; }
ToolButton* ContainerTitle::moveDownButton() const { return d->moveDown; }
ToolButton* ContainerTitle::resetButton() const { return d->reset; }
CheckBox* ContainerTitle::enableCheckBox() const { return d->enable; }

void ContainerTitle::SlotExpandedToggled(bool on) {
  emit SignalExpandBody(on);
  update();
}

// Both move buttons share this slot and sender() tells them apart, so it has to be reached through
// their clicked signals.
void ContainerTitle::SlotMove() { emit SignalMove(sender() == d->moveUp ? MoveUp : MoveDown); }

void ContainerTitle::SlotEnableStateChanged(int state) {
  // A partially checked box counts as off, here and in Container::SlotEnableBody.
  const bool enabled = state == Qt::Checked;
  if (d->expand) {
    // Ticking expands and unticking collapses, without a second signal.
    SignalBlocker blocker(d->expand);
    d->expand->setChecked(enabled);
  }
  d->label->setColor(Theme::white(enabled ? 255 : 128), true);
  if (d->reset) d->reset->setEnabled(enabled);
  update();
}

// Makes the whole bar act as the expand toggle, whichever mouse button is released. click() goes
// through the button's normal path, so SlotExpandedToggled follows, and it does nothing while the
// button is disabled.
void ContainerTitle::mouseReleaseEvent(QMouseEvent* event) {
  if (d->expand) d->expand->click();
  QWidget::mouseReleaseEvent(event);
}

void ContainerTitle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(QColor(77, 77, 77));
  painter.setBrush(QColor(38, 38, 38));
  // A one pixel pen draws past the rectangle's right and bottom edges, so both shrink by one: a
  // bar 100 wide gets a rectangle 99 wide that still covers columns 0 to 99.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ContainerBody ---------------------------------------------------------------

ContainerBody::ContainerBody(QWidget* parent) : QWidget(parent) {}

void ContainerBody::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(QColor(77, 77, 77));
  painter.setBrush(QColor(50, 50, 50));
  // The top line lies outside: the title's bottom line serves both.
  painter.drawRect(rect().adjusted(0, -1, -1, -1));
}

// Container -------------------------------------------------------------------

struct Container::ContainerImpl {
  // The Feature bits given at construction; SlotEnableBody reads them to decide whether visibility
  // follows the check box.
  int flags = 0;
  ContainerBody* body = nullptr;
  ContainerTitle* title = nullptr;
};

Container::Container(const QString& title, const int& flags, QWidget* parent) : QWidget(parent), d(new ContainerImpl) {
  d->flags = flags;
  d->body = new ContainerBody(this);
  // Each masked bit turns into a bool: flags of 0x30 give the check box and the expand toggle, but
  // no move or reset buttons.
  d->title = new ContainerTitle(title, flags & ExpandToggle, flags & MoveButtons, flags & ResetButton,
                                flags & EnableCheckBox, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // Must stay zero, because the body draws no top line of its own and a gap would leave its frame
  // open.
  column->setSpacing(0);
  column->addWidget(d->title);
  column->addWidget(d->body);
  connect(d->title, &ContainerTitle::SignalExpandBody, this, &Container::SlotExpandBody);
  connect(d->title, &ContainerTitle::SignalMove, this, &Container::SignalMove);
  connect(d->title, &ContainerTitle::SignalReset, this, &Container::SignalReset);
  connect(d->title, &ContainerTitle::SignalEnableBody, this, &Container::SlotEnableBody);
}

Container::~Container() { delete d; }

// The body takes ownership of the layout, which must not be null. Call it once: QWidget::setLayout
// does not replace a layout already in place. The size constraint ties the body's minimum and
// maximum size to its content.
void Container::setBodyLayout(QLayout* layout) {
  d->body->setLayout(layout);
  layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
}

void Container::setTitle(const QString& title) { d->title->setTitle(title); }

ContainerTitle* Container::title() const { return d->title; }
ContainerBody* Container::body() const { return d->body; }

// The blockers matter most for a stored state of disabled but expanded: a toggle signal reaching
// SlotExpandBody would find the body disabled and switch it on.
void Container::setEnabledExpanded(bool enabled, bool expanded) {
  SignalBlocker bodyBlocker(d->body);
  SignalBlocker titleBlocker(d->title);
  // The title's own children echo into the title's slots; silence them too.
  SignalBlocker enableBlocker(d->title->enableCheckBox());
  SignalBlocker expandBlocker(d->title->expandToggle());
  d->body->setEnabled(enabled);
  d->body->setVisible(expanded);
  d->title->setToggles(enabled, expanded);
}

void Container::SlotExpandBody(bool expand) {
  // isVisibleTo asks whether the body would show once the container does; isVisible would be false
  // for every body in a hidden panel.
  if (d->body->isVisibleTo(this) != expand) d->body->setVisible(expand);
  emit SignalExpandBody(expand);
  if (expand && !d->body->isEnabled()) {
    // Opening a switched-off effect switches it on.
    d->body->setEnabled(true);
    emit SignalEnableBody(true);
    // The check box has to follow, but silently, or SlotEnableBody would run and announce the same
    // change twice.
    SignalBlocker titleBlocker(d->title);
    SignalBlocker enableBlocker(d->title->enableCheckBox());
    SignalBlocker expandBlocker(d->title->expandToggle());
    d->title->setToggles(true, true);
  }
}

// Runs before the title's own SlotEnableStateChanged, which then moves the expand toggle silently.
// With a toggle, listeners hear SignalExpandBody first, while the body still has its old enabled
// state. Without one the body stays visible and is only enabled or disabled.
void Container::SlotEnableBody(int state) {
  const bool enabled = state == Qt::Checked;
  if (d->flags & ExpandToggle) {
    if (d->body->isVisibleTo(this) != enabled) d->body->setVisible(enabled);
    emit SignalExpandBody(enabled);
  }
  d->body->setEnabled(enabled);
  emit SignalEnableBody(enabled);
}

// Tab -------------------------------------------------------------------------

struct Tab::TabImpl {
  int index = 0;
  int layerType = 0;
  bool selected = false;
  Label* label = nullptr;
};

Tab::Tab(const QString& text, int index, int layerType, QWidget* parent) : QWidget(parent), d(new TabImpl) {
  d->index = index;
  d->layerType = layerType;
  d->label = new Label(text.toUpper(), Theme::demiBoldFont(14), this);
  setFixedHeight(25);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  setAcceptDrops(false);
  setFocusPolicy(Qt::NoFocus);
  // Makes Qt repaint on enter and leave, which paintEvent needs to brighten the label under the
  // pointer.
  setAttribute(Qt::WA_Hover);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(15, 0, 15, 0);
  row->setSpacing(0);
  row->addWidget(d->label);
}

Tab::~Tab() { delete d; }

int Tab::index() const { return d->index; }
bool Tab::isSelected() const { return d->selected; }
Label* Tab::label() const { return d->label; }

// Only records and repaints. A press does not select the tab; the owner calls this after
// SignalTabClicked.
void Tab::setState(bool selected) {
  d->selected = selected;
  update();
}

void Tab::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(Qt::NoPen);
  painter.setBrush(d->selected ? QColor(48, 48, 48) : QColor(26, 26, 26));
  painter.drawRect(rect());
  const bool bright = d->selected || testAttribute(Qt::WA_UnderMouse);
  d->label->setColor(Theme::white(bright ? 255 : 128), false);
}

void Tab::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit SignalTabClicked(d->index, app::LayerType(d->layerType));
  QWidget::mousePressEvent(event);
}

void Tab::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData() && event->mimeData()->hasUrls())
    emit SignalDragEnterOccurred(d->index, app::LayerType(d->layerType));
  // The tab is never the drop target. Ignoring the event after the signal lets Qt offer the drag
  // to the parent widget.
  event->ignore();
  QWidget::dragEnterEvent(event);
}

// ToolboxLabel ----------------------------------------------------------------

ToolboxLabel::ToolboxLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setFont(Theme::font(12));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Active, QPalette::WindowText, QColor(203, 203, 203));
  palette.setColor(QPalette::Inactive, QPalette::WindowText, QColor(203, 203, 203));
  // The darker disabled colour makes captions dim along with a body that Container disables.
  palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(102, 102, 102));
  setPalette(palette);
  setContentsMargins(2, 0, 2, 0);
}

}  // namespace mtr::ui::common

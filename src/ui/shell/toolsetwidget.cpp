/*
 * Offers the toolsets as a column of buttons and as keyboard actions, which all end in one method
 * that stores the choice in the project and announces it. The checked button is then set from that
 * announcement, so a change made elsewhere shows up in the same way. A second kind of
 * announcement, the project mode, decides which buttons are visible and whether the shortcuts
 * work. The model has to be in place for a choice to have an effect; without a model, document or
 * project the requests are dropped.
 */
#include "ui/shell/toolsetwidget.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QHash>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include "app/project/project.h"
#include "ui/base/shortcutscontroller.h"
#include "ui/base/theme.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/widgets/exclusivetabstop.h"
#include "ui/widgets/kitpainting.h"

namespace mtr::ui {

using namespace common;

namespace {

// The position in the table is the toolset number, so reordering rows would tie a caption to
// another toolset. The text is the untranslated source string; the constructor passes it through
// tr().
struct ToolsetEntry {
  const char* text;
  const char* icon;
};

// In toolset order, top to bottom.
const ToolsetEntry kToolsets[] = {
    {QT_TRANSLATE_NOOP("ToolsetWidget", "Canvas"), ":/Icons/SectionCanvasSize.png"},
    {QT_TRANSLATE_NOOP("ToolsetWidget", "Import"), ":/Icons/SectionImport.png"},
    {QT_TRANSLATE_NOOP("ToolsetWidget", "Key"), ":/Icons/SectionKey.png"},
    {QT_TRANSLATE_NOOP("ToolsetWidget", "Masks"), ":/Icons/SectionMask.png"},
    {QT_TRANSLATE_NOOP("ToolsetWidget", "Filters"), ":/Icons/SectionFilters.png"},
    {QT_TRANSLATE_NOOP("ToolsetWidget", "Position"), ":/Icons/SectionPosition.png"},
    {QT_TRANSLATE_NOOP("ToolsetWidget", "Layers"), ":/Icons/SectionLayers.png"},
    {QT_TRANSLATE_NOOP("ToolsetWidget", "Effects"), ":/Icons/SectionEffects.png"},
    {QT_TRANSLATE_NOOP("ToolsetWidget", "Overlay"), ":/Icons/SectionOverlay.png"},
    {QT_TRANSLATE_NOOP("ToolsetWidget", "Text"), ":/Icons/SectionText.png"},
    {QT_TRANSLATE_NOOP("ToolsetWidget", "Batch Export"), ":/Icons/SectionExport.png"},
};

// Ids under which the shortcuts controller knows the two cycling actions; the constructor pairs
// them with the actions by position.
constexpr int kCycleDownShortcut = 19;
constexpr int kCycleUpShortcut = 20;
// The three toolsets with shortcuts of their own, with their shortcut ids.
constexpr int kQuickToolsets[][2] = {{app::ToolsetImport, 21}, {app::ToolsetKey, 22}, {app::ToolsetPosition, 23}};

constexpr int kButtonHeight = 30;
const QSize kIconSize(24, 24);

}  // namespace

ToolsetButton::ToolsetButton(const QIcon& icon, const QString& text, QWidget* parent) : QToolButton(parent) {
  setIcon(icon);
  setText(text);
  setCheckable(true);
  // Buttons with the same parent exclude each other, so checking one unchecks the rest, and a
  // click on the checked button leaves it checked.
  setAutoExclusive(true);
  setIconSize(kIconSize);
  setFixedHeight(kButtonHeight);
  setFont(Theme::demiBoldFont(13));
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  setAttribute(Qt::WA_Hover);
  // The Tab key comes into the column at the chosen toolset.
  keepTabStopAtChecked(this);
}

// Adds up the content and lets the style put its margins around it. With text 60 wide and a space
// of 4, the width is 24 + 60 + 8 + 14 = 106 before those margins. The height asked for here gives
// way to the fixed height of the button.
QSize ToolsetButton::sizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  const QSize text = metrics.size(Qt::TextShowMnemonic, this->text());
  QSize size(iconSize().width() + text.width() + 2 * metrics.horizontalAdvance(QLatin1Char(' ')) + 14,
             qMax(iconSize().height(), text.height()));
  QStyleOptionToolButton option;
  initStyleOption(&option);
  return style()->sizeFromContents(QStyle::CT_ToolButton, &option, size, this);
}

// Paints the background itself and leaves just the icon and text to the style, so the order
// matters: background, label, then the focus frame on top.
void ToolsetButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  const bool hovered = underMouse();
  if (isChecked()) {
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(64, 127, 255));
    gradient.setColorAt(1, QColor(48, 96, 192));
    painter.fillRect(rect(), gradient);
    painter.setPen(QColor(255, 255, 255, 51));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so the
    // rectangle is shrunk by one to keep the right and bottom edges inside the button.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  } else if (hovered) {
    painter.fillRect(rect(), QColor(44, 44, 44));
  }
  QStyleOptionToolButton option;
  // initFrom fills in the general widget state but none of the tool button's fields, which are
  // therefore set one by one.
  option.initFrom(this);
  // The state is the same for pressed, checked and disabled buttons, so the style draws one kind
  // of label; the differences come from the background and the text's alpha.
  option.state = QStyle::State_Enabled | QStyle::State_Raised;
  option.text = text();
  option.icon = icon();
  option.iconSize = iconSize();
  option.features = QStyleOptionToolButton::None;
  option.toolButtonStyle = Qt::ToolButtonTextBesideIcon;
  option.rect = rect().adjusted(5, 0, 0, 0);
  option.font = font();
  // Disabled is tested first and wins over the rest: a disabled button stays at 64 even when
  // checked. An enabled one has 203 at rest and 255 when hovered, pressed or checked.
  const int alpha = !isEnabled() ? 64 : (hovered || isDown() || isChecked()) ? 255 : 203;
  option.palette.setColor(QPalette::ButtonText, QColor(255, 255, 255, alpha));
  painter.drawControl(QStyle::CE_ToolButtonLabel, option);
  // The keyboard's place: a frame around the button, white on the chosen
  // toolset's blue.
  if (common::showsKeyboardFocus(this)) {
    common::drawFocusFrame(painter, rect().adjusted(0, 0, -1, -1),
                           isChecked() ? QColor(Qt::white) : common::focusFrameColour());
  }
}

struct ToolsetWidget::ToolsetWidgetImpl {
  // The mode last applied to the buttons and shortcuts. It starts as the file mode, which matches
  // a new column with all its buttons, so an announcement of that mode has nothing to do.
  int mode = app::ProjectModeFile;
  QList<QAction*> actions;  // cycle down, cycle up, the quick toolsets
  // Toolset numbers from top to bottom; cycling follows this list too.
  QList<int> order;
  QHash<int, ToolsetButton*> buttons;
};

ToolsetWidget::ToolsetWidget(const WindowOwner& owner, QWidget* parent)
    : QFrame(parent), d(std::make_unique<ToolsetWidgetImpl>()) {
  for (int toolset = 0; toolset < int(std::size(kToolsets)); ++toolset) {
    d->order << toolset;
    auto* button = new ToolsetButton(iconFromFile(QLatin1String(kToolsets[toolset].icon)),
                                     tr(kToolsets[toolset].text), this);
    d->buttons.insert(toolset, button);
    // Connected to clicked and not to toggled, because setChecked in notified() emits toggled but
    // not clicked. The announcement can therefore check a button without starting another
    // selection.
    connect(button, &QAbstractButton::clicked, this, &ToolsetWidget::SlotButtonChecked);
  }
  setObjectName(QStringLiteral("ButtonWidget"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->setSpacing(5);
  for (int toolset : d->order) layout->addWidget(d->buttons.value(toolset));
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  setFixedWidth(toolsetPanelWidth());

  auto* down = new QAction(this);
  auto* up = new QAction(this);
  connect(down, &QAction::triggered, this, &ToolsetWidget::SlotCycleToolsetDown);
  connect(up, &QAction::triggered, this, &ToolsetWidget::SlotCycleToolsetUp);
  // The group gives the quick toolsets one common slot, which tells them apart by their data. The
  // cycling actions stay outside it, since they carry no toolset.
  auto* group = new QActionGroup(this);
  connect(group, &QActionGroup::triggered, this, &ToolsetWidget::SlotToolsetActionTriggered);
  d->actions << down << up;
  // Must run parallel to the actions: positions 0 and 1 are down and up with ids 19 and 20,
  // positions 2 to 4 the quick toolsets with 21 to 23.
  QList<int> ids{kCycleDownShortcut, kCycleUpShortcut};
  for (const auto& quick : kQuickToolsets) {
    // An action created with a group as its parent joins that group by itself.
    auto* action = new QAction(group);
    action->setData(quick[0]);
    d->actions << action;
    ids << quick[1];
  }
  // Without a document the actions are still created and added, but none of them is registered for
  // a shortcut.
  const std::shared_ptr<MtrDocument> document = owner.windowSystem ? owner.windowSystem->document() : nullptr;
  for (int i = 0; i < d->actions.size(); ++i) {
    if (document && document->shortcutsController()) document->shortcutsController()->registerAction(ids[i], d->actions[i]);
    // Shortcuts of a widget's own actions act only while it is visible,
    // that is while the Edit screen shows.
    addAction(d->actions[i]);
  }
}

ToolsetWidget::~ToolsetWidget() = default;

ToolsetButton* ToolsetWidget::button(int toolset) const { return d->buttons.value(toolset); }

// The common end of clicks, cycling and shortcuts. The project is written before the notice
// because notified() reads the toolset back from it. No button is touched here, the number is not
// checked against a range, and choosing the current toolset again announces it again.
void ToolsetWidget::selectToolset(int toolset) {
  const std::shared_ptr<WindowSystemModel> windowSystem = model();
  if (!windowSystem || !windowSystem->document() || !windowSystem->document()->project()) return;
  windowSystem->document()->project()->setCurrentToolset(toolset);
  windowSystem->notify(Notification(DataTypeWindowSystem, windowSystem->document()->id(), DataFieldToolset,
                                    QVariant::fromValue(static_cast<app::ToolsetSections>(toolset))));
}

// A button has changed its check state by the time it emits clicked, and at most one is checked,
// so the search finds the button just clicked.
void ToolsetWidget::SlotButtonChecked() {
  for (int toolset : d->order) {
    if (d->buttons.value(toolset)->isChecked()) {
      selectToolset(toolset);
      return;
    }
  }
}

void ToolsetWidget::cycle(int step) {
  const std::shared_ptr<WindowSystemModel> windowSystem = model();
  if (!windowSystem || !windowSystem->document() || !windowSystem->document()->project()) return;
  const int current = windowSystem->document()->project()->currentToolset();
  const int i = d->order.indexOf(current);
  // A current toolset outside the column has no neighbour to step to, so it is announced again
  // unchanged.
  if (i < 0) {
    selectToolset(current);
    return;
  }
  const int count = d->order.size();
  // Adding the count keeps the operand of % from going negative, as C++ would give a negative
  // remainder. With 11 toolsets, up from 0 gives (0 - 1 + 11) % 11 = 10, and down from 10 gives
  // (10 + 1 + 11) % 11 = 0.
  selectToolset(d->order[(i + step + count) % count]);
}

void ToolsetWidget::SlotCycleToolsetDown() { cycle(1); }

void ToolsetWidget::SlotCycleToolsetUp() { cycle(-1); }

void ToolsetWidget::SlotToolsetActionTriggered(QAction* action) { selectToolset(action->data().toInt()); }

void ToolsetWidget::notified(const Notification& n) {
  if (n.type != DataTypeWindowSystem) return;
  const std::shared_ptr<WindowSystemModel> windowSystem = model();
  if (n.field == DataFieldToolset) {
    if (!windowSystem || !windowSystem->document() || !windowSystem->document()->project()) return;
    if (ToolsetButton* button = d->buttons.value(windowSystem->document()->project()->currentToolset())) {
      // Checking this button unchecks the previous one through the auto-exclusive setting. A
      // toolset without a button leaves the old one checked.
      button->setChecked(true);
    }
  } else if (n.field == DataFieldProjectMode) {
    // A value that does not convert to a project mode counts as mode 0.
    const int mode = n.value.canConvert<app::MtrProjectMode>() ? n.value.value<app::MtrProjectMode>() : 0;
    if (mode == d->mode) return;
    d->mode = mode;
    const bool plug = mode == app::ProjectModePlugin;
    for (auto it = d->buttons.cbegin(); it != d->buttons.cend(); ++it) {
      // Plug-in mode leaves just Key and Masks in the column; the other modes show all the
      // buttons.
      it.value()->setVisible(!plug || it.key() == app::ToolsetKey || it.key() == app::ToolsetMasks);
    }
    if (windowSystem && windowSystem->document() && windowSystem->document()->shortcutsController()) {
      // Cycling walks the whole list, hidden buttons included, so with active shortcuts it could
      // choose a toolset that plug-in mode does not show. Leaving the mode turns them on again.
      for (QAction* action : d->actions) windowSystem->document()->shortcutsController()->enableShortcuts(action, !plug);
    }
    // The column shrinks to the buttons it shows.
    adjustSize();
  }
}

void ToolsetWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(Qt::NoPen);
  // An alpha of 128 lets about half of what lies behind the column show through.
  painter.fillRect(rect(), QColor(44, 44, 44, 128));
}

}  // namespace mtr::ui

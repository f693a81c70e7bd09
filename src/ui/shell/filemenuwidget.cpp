/*
 * Builds the file menu page from a table of commands and lays it out in bordered panels. Each
 * table entry becomes a QAction that emits one of the page's signals and a row whose click
 * triggers that action, so a click and a shortcut take the same path. Actions and rows are kept in
 * two lists in table order, which lets one index reach both. The constructor does nearly all the
 * work; later calls switch Revert, switch the shortcuts by project mode and reload the recent
 * list.
 */
#include "ui/shell/filemenuwidget.h"

#include <QAction>
#include <QBoxLayout>
#include <QPainter>

#include "app/project/project.h"
#include "ui/base/shortcutscontroller.h"
#include "ui/base/theme.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/widgets/filemenu.h"

namespace mtr::ui::common {

namespace {

const QSize kPageSize(420, 340);
const QColor kOutline(151, 151, 151);
const QColor kInnerOutline(248, 248, 248);
const QColor kPageFill(240, 240, 240);
const QColor kCaption(58, 58, 58);
constexpr int kAllSides = 15;
constexpr int kExitShortcut = 7;

// One menu entry as plain data: the number the action is registered under with the shortcuts
// controller, and a member pointer that connect() can take as it stands.
struct Command {
  const char* text;
  const char* icon;
  int shortcut;
  void (FileMenuWidget::*signal)();
};

// The order here is the order of the rows on the page and of both lists in the implementation
// struct.
const Command kCommands[] = {
    {QT_TRANSLATE_NOOP("FileMenuWidget", "New Project"), ":/Icons/mtr_file_icon.png", 3,
     &FileMenuWidget::SignalNewProject},
    {QT_TRANSLATE_NOOP("FileMenuWidget", "Open"), ":/Icons/folder_open.png", 4, &FileMenuWidget::SignalLoadProject},
    {QT_TRANSLATE_NOOP("FileMenuWidget", "Save"), ":/Icons/disk.png", 5, &FileMenuWidget::SignalSaveProject},
    {QT_TRANSLATE_NOOP("FileMenuWidget", "Save As"), ":/Icons/disk_pencil.png", 6,
     &FileMenuWidget::SignalSaveAsProject},
    {QT_TRANSLATE_NOOP("FileMenuWidget", "Revert"), ":/Icons/disk_arrow.png", 15,
     &FileMenuWidget::SignalRevertProject},
    {QT_TRANSLATE_NOOP("FileMenuWidget", "Export Canvas"), ":/Icons/export_canvas.png", 16,
     &FileMenuWidget::SignalExportCanvas},
    {QT_TRANSLATE_NOOP("FileMenuWidget", "Email Canvas"), ":/Icons/email_canvas.png", 17,
     &FileMenuWidget::SignalEmailCanvas},
    {QT_TRANSLATE_NOOP("FileMenuWidget", "Print Canvas"), ":/Icons/print_canvas.png", 18,
     &FileMenuWidget::SignalPrintCanvas},
};
// Counted from 0 in the table: New Project 0, Open 1, Save 2, Save As 3, Revert 4. A command
// inserted above Revert must move this number too, or setRevertEnabled() switches the wrong entry.
constexpr int kRevertIndex = 4;

// The transparent fills let the page colour drawn in paintEvent() show through, so a panel adds
// only its border lines.
Placard* makePanel(int sides, QWidget* parent) {
  auto* panel = new Placard(sides, parent);
  panel->setFillColors(Qt::transparent, Qt::transparent);
  panel->setBorderColor(kOutline);
  panel->setInnerBorderColor(kInnerOutline);
  return panel;
}

}  // namespace

// The raw pointers are children of the page or of its panels, and Qt deletes them; only the
// document is held by shared ownership.
struct FileMenuWidget::FileMenuWidgetImpl {
  std::shared_ptr<MtrDocument> document;
  QList<QAction*> actions;
  QList<FileMenuItem*> rows;
  QAction* exitAction = nullptr;
  FileMenuButton* options = nullptr;
  FileMenuButton* exit = nullptr;
  FileMenuRecentListWidget* recent = nullptr;

  // Null without a document, so callers test the result before each use.
  ShortcutsController* shortcuts() const { return document ? document->shortcutsController().get() : nullptr; }
};

FileMenuWidget::FileMenuWidget(std::shared_ptr<MtrDocument> document, QWidget* parent)
    : QWidget(parent), d(std::make_unique<FileMenuWidgetImpl>()) {
  d->document = std::move(document);
  // Without a document there is no window to carry the actions, and they stay on this page alone.
  QWidget* window = d->document ? d->document->mainWindow() : nullptr;
  for (const Command& command : kCommands) {
    const QString text = tr(command.text);
    auto* action = new QAction(text, this);
    // A signal is connected to a signal here, so triggering the action re-emits it from the page
    // without a slot between.
    connect(action, &QAction::triggered, this, command.signal);
    if (ShortcutsController* shortcuts = d->shortcuts()) shortcuts->registerAction(command.shortcut, action);
    auto* row = new FileMenuItem(iconFromFile(QLatin1String(command.icon)), text, this);
    // Read after the registration, so anything that step puts into the action's tool tip reaches
    // the row as well.
    row->setToolTip(action->toolTip());
    connect(row, &QAbstractButton::clicked, action, &QAction::trigger);
    // Adding an action to a widget does not hand over ownership: the page stays its parent and
    // deletes it.
    if (window) window->addAction(action);
    d->actions << action;
    d->rows << row;
  }
  // Must follow the loop, because it indexes both lists. Revert stays off until the window reports
  // a project path.
  setRevertEnabled(false);

  d->options =
      new FileMenuButton(tr("Options"), pictureFromFile(QStringLiteral(":/Icons/switch.png")), kAllSides, this);
  connect(d->options, &QAbstractButton::clicked, this, &FileMenuWidget::SignalShowOptionsDialog);
  // Kept out of the actions list, which is how setProjectMode() passes it by.
  d->exitAction = new QAction(tr("Exit"), this);
  connect(d->exitAction, &QAction::triggered, this, &FileMenuWidget::SignalCloseApplication);
  if (ShortcutsController* shortcuts = d->shortcuts()) shortcuts->registerAction(kExitShortcut, d->exitAction);
  d->exit = new FileMenuButton(tr("Exit"), pictureFromFile(QStringLiteral(":/Icons/cross.png")), kAllSides, this);
  d->exit->setToolTip(d->exitAction->toolTip());
  connect(d->exit, &QAbstractButton::clicked, d->exitAction, &QAction::trigger);
  if (window) window->addAction(d->exitAction);

  // Commands on the left, recent projects on the right, buttons below.
  Placard* commands = makePanel(2, this);
  Placard* header = makePanel(8, this);
  Placard* list = makePanel(0, this);
  Placard* footer = makePanel(4, this);

  auto* commandLayout = new QVBoxLayout(commands);
  commandLayout->setContentsMargins(0, 0, 0, 0);
  commandLayout->setSpacing(0);
  for (FileMenuItem* row : d->rows) commandLayout->addWidget(row);
  // Takes up the spare height, so the rows stay packed at the top of the panel.
  commandLayout->addStretch();

  header->setFixedHeight(24);
  auto* headerLayout = new QHBoxLayout(header);
  headerLayout->setContentsMargins(20, 6, 0, 6);
  headerLayout->setSpacing(0);
  auto* caption = new Label(tr("Recent Projects"), Theme::demiBoldFont(12), header);
  caption->setColor(kCaption);
  headerLayout->addWidget(caption);

  d->recent = new FileMenuRecentListWidget(list);
  auto* listLayout = new QHBoxLayout(list);
  listLayout->setContentsMargins(0, 10, 0, 0);
  listLayout->setSpacing(0);
  listLayout->addWidget(d->recent);

  auto* recentColumn = new QVBoxLayout;
  recentColumn->setContentsMargins(0, 0, 0, 0);
  recentColumn->setSpacing(0);
  recentColumn->addWidget(header);
  recentColumn->addWidget(list);
  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  body->addWidget(commands);
  body->addLayout(recentColumn);

  d->options->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  d->exit->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  footer->setObjectName(QStringLiteral("Footerplacard"));
  auto* footerLayout = new QHBoxLayout(footer);
  footerLayout->setObjectName(QStringLiteral("Footerlayout"));
  footerLayout->setContentsMargins(0, 10, 0, 9);
  footerLayout->setSpacing(0);
  // The leading stretch pushes both buttons to the right edge.
  footerLayout->addStretch();
  footerLayout->addWidget(d->options);
  footerLayout->addSpacing(10);
  footerLayout->addWidget(d->exit);
  footerLayout->addSpacing(9);

  auto* page = new QVBoxLayout(this);
  // One pixel on each side keeps the panels off the outline that paintEvent() draws.
  page->setContentsMargins(1, 1, 1, 1);
  page->setSpacing(0);
  page->addLayout(body);
  page->addWidget(footer);

  setFixedSize(kPageSize);
  // Without a project the page starts in file mode, which leaves the shortcuts on.
  const std::shared_ptr<app::Project> project = d->document ? d->document->project() : nullptr;
  setProjectMode(project ? project->openMode() : app::ProjectModeFile);
  if (window) {
    // The window is known here only as a QWidget, so the slot is looked up by its text at run
    // time. Renaming SlotLoadProject or changing its parameter would still compile and only give a
    // warning when the page is built.
    connect(d->recent, SIGNAL(SignalOpenRecentProject(QString)), window, SLOT(SlotLoadProject(QString)));
  }
}

FileMenuWidget::~FileMenuWidget() = default;

void FileMenuWidget::reloadRecentProjects() { d->recent->reload(); }

// Both halves are needed: the action governs the shortcut, the row what the user sees and can
// click.
void FileMenuWidget::setRevertEnabled(bool enabled) {
  d->actions[kRevertIndex]->setEnabled(enabled);
  d->rows[kRevertIndex]->setEnabled(enabled);
}

// Touches shortcuts only; the rows stay clickable in plug-in mode. Any mode other than plug-in
// turns the shortcuts on again.
void FileMenuWidget::setProjectMode(int mode) {
  ShortcutsController* shortcuts = d->shortcuts();
  if (!shortcuts) return;
  for (QAction* action : d->actions) shortcuts->enableShortcuts(action, mode != app::ProjectModePlugin);
}

// Compares with the text shown on the row, so the caller must pass the translated command. Gives
// null when no row matches.
QWidget* FileMenuWidget::row(const QString& text) const {
  for (FileMenuItem* row : d->rows) {
    if (row->text() == text) return row;
  }
  return nullptr;
}

QWidget* FileMenuWidget::optionsButton() const { return d->options; }
QWidget* FileMenuWidget::exitButton() const { return d->exit; }
QWidget* FileMenuWidget::recentList() const { return d->recent; }
// Exit comes last, after the commands in table order.
QList<QAction*> FileMenuWidget::commandActions() const { return d->actions + QList<QAction*>{d->exitAction}; }

void FileMenuWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(QPen(kOutline, 1));
  painter.setBrush(kPageFill);
  // A one-pixel pen draws a rectangle one pixel larger than its size: at 420 by 340 this passes
  // 419 and 339, and the right and bottom lines fall on the last visible pixels.
  painter.drawRect(0, 0, width() - 1, height() - 1);
}

// Lifts the page above its sibling widgets each time it is shown.
void FileMenuWidget::showEvent(QShowEvent* event) {
  raise();
  QWidget::showEvent(event);
}

}  // namespace mtr::ui::common

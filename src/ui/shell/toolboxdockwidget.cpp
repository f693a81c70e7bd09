/*
 * Shows the section of the project's current toolset in a dock, under a title bar that draws
 * itself from slices of one picture. The project holds the choice and the stack only follows it: a
 * change is written to the project first, then announced through the window system model, and the
 * dock answers by reading the project again. A drag of files entering the dock takes the same
 * path, with Import as the new toolset. Sections borrow controls from the dashboard, so they have
 * to be released while both still exist.
 */
#include "ui/shell/toolboxdockwidget.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QStackedWidget>

#include "app/project/project.h"
#include "ui/base/theme.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/shell/sections.h"
#include "ui/widgets/toolbutton.h"

namespace mtr::ui {

using namespace common;

namespace {

constexpr int kTitleHeight = 31;
constexpr int kCapWidth = 4;
// The middle slice starts right behind the left cap, at x 4 to 17 of the picture, and is repeated
// to fill a bar of any width.
constexpr int kMiddleWidth = 14;
// Toolsets 0 to 10 get a section; the number serves as the key in the section table and must agree
// with what the project reports as its current toolset.
constexpr int kDockToolsetCount = 11;

}  // namespace

// True means that the toolset was changed by this call. False also covers a toolset that takes
// files already, so it does not say that the drag is unusable.
bool switchToImportForDrag(const std::shared_ptr<WindowSystemModel>& model, const QMimeData* data) {
  if (!model || !model->document() || !data) return false;
  const std::shared_ptr<app::Project> project = model->document()->project();
  if (!project || project->openMode() == app::ProjectModePlugin || !data->hasUrls()) return false;
  const int current = project->currentToolset();
  if (current == app::ToolsetImport || current == app::ToolsetLayers || current == app::ToolsetOverlay) return false;
  // The project must be changed before the notice goes out, because ToolboxDockWidget::notified
  // reads the toolset from the project and not from the notice's value.
  project->setCurrentToolset(app::ToolsetImport);
  model->notify(Notification(DataTypeWindowSystem, model->document()->id(), DataFieldToolset,
                             QVariant::fromValue(app::ToolsetImport)));
  return true;
}

struct ToolboxDockTitleBar::ToolboxDockTitleBarImpl {
  Label* caption = nullptr;
  ToolButton* ripOff = nullptr;
  QPixmap left;
  QPixmap right;
  QPixmap middle;
};

ToolboxDockTitleBar::ToolboxDockTitleBar(QWidget* parent)
    : QWidget(parent), d(std::make_unique<ToolboxDockTitleBarImpl>()) {
  const QPixmap picture = pictureFromFile(QStringLiteral(":/Images/ToolboxTitle.png"));
  // The slices are cut in the picture's device pixels and keep its ratio.
  const qreal ratio = picture.devicePixelRatio();
  // Takes x and width in logical pixels. With a ratio of 2 the left cap is copied as 8 by 62
  // device pixels and still draws as 4 by 31.
  const auto slice = [&](int x, int width) {
    QPixmap part = picture.copy(QRectF(x * ratio, 0, width * ratio, kTitleHeight * ratio).toRect());
    part.setDevicePixelRatio(ratio);
    return part;
  };
  d->left = slice(0, kCapWidth);
  d->right = slice(int(picture.deviceIndependentSize().width()) - kCapWidth, kCapWidth);
  d->middle = slice(kCapWidth, kMiddleWidth);
  d->caption = new Label(tr("Toolbox").toUpper(), Theme::demiBoldFont(14), this);
  d->ripOff = new ToolButton(iconFromFile(QStringLiteral(":/Icons/ToolboxRipoff.png")), 1, this);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(d->ripOff);
  layout->addWidget(d->caption);
  layout->addStretch();
  // The filter lets the title bar see the button's mouse events before the button does.
  d->ripOff->installEventFilter(this);
  setObjectName(QStringLiteral("ToolboxDockTitleBar"));
}

ToolboxDockTitleBar::~ToolboxDockTitleBar() = default;

QWidget* ToolboxDockTitleBar::ripOffButton() const { return d->ripOff; }

bool ToolboxDockTitleBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched != d->ripOff) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
      // The title bar's own handling lets the dock be dragged by the button.
      QWidget::event(event);
      // QWidget's default mouse handlers leave the event ignored, so Qt passes it on to the
      // parents, although the button itself does not receive it.
      return true;
    case QEvent::MouseButtonRelease:
      // Each release flips between floating and docked. The cast finds the dock only while it is
      // the direct parent; under another parent the release changes nothing here.
      if (auto* dock = qobject_cast<QDockWidget*>(parentWidget())) dock->setFloating(!dock->isFloating());
      return false;
    default:
      return false;
  }
}

// QDockWidget lays out a custom title bar by its size hints, so both must be valid. The width
// comes from the button and caption, the height from the picture; without a layout, 8 pixels leave
// room for the two caps.
QSize ToolboxDockTitleBar::minimumSizeHint() const {
  return QSize(layout() ? layout()->minimumSize().width() : 2 * kCapWidth, kTitleHeight);
}

QSize ToolboxDockTitleBar::sizeHint() const { return minimumSizeHint(); }

void ToolboxDockTitleBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPixmap(0, 0, d->left);
  painter.drawPixmap(width() - kCapWidth, 0, d->right);
  // Drawn last and from 2 pixels in, so the tiles cover the inner half of each cap: in a bar 200
  // wide they fill x 2 to 197.
  painter.drawTiledPixmap(QRect(2, 0, width() - 4, kTitleHeight), d->middle);
}

struct ToolboxDockWidget::ToolboxDockWidgetImpl {
  WindowOwner owner;
  QStackedWidget* stack = nullptr;
  // Keyed by toolset number. The stack is the parent of these widgets, but releaseSections deletes
  // them through this table.
  QHash<int, AbstractSection*> sections;
};

ToolboxDockWidget::ToolboxDockWidget(const QString& title, const WindowOwner& owner, QWidget* parent)
    : QDockWidget(title, parent), d(std::make_unique<ToolboxDockWidgetImpl>()) {
  d->owner = owner;
  d->stack = new QStackedWidget(this);
  d->stack->setMinimumWidth(toolboxMinimumWidth());
  d->stack->setMaximumWidth(toolboxMaximumWidth());
  // A notice that arrives before buildSections has run finds the table empty and changes nothing.
  setModel(d->owner.windowSystem, {DataTypeApplication, DataTypeWindowSystem});
  buildSections();
  setObjectName(QStringLiteral("ToolboxDockWidget"));
  setTitleBarWidget(new ToolboxDockTitleBar(this));
  // Leaving out DockWidgetClosable removes the usual ways to close the dock; closeEvent refuses
  // the rest.
  setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  // Without this Qt would not send dragEnterEvent to the dock.
  setAcceptDrops(true);
  connect(this, &QDockWidget::topLevelChanged, this, &ToolboxDockWidget::SlotDockIsFloating);
  connect(this, &QDockWidget::visibilityChanged, this, &ToolboxDockWidget::SlotDockVisibilityChanged);
  setWidget(d->stack);
  setContentsMargins(0, 0, 0, 0);
}

// The model is given up first so that no notice raises a section that is being deleted. The
// sections go here rather than with Qt's deletion of children, which would come after the private
// data is gone.
ToolboxDockWidget::~ToolboxDockWidget() {
  setModel(nullptr);
  releaseSections();
}

// Expects an empty table: a second call without releaseSections would replace the entries while
// the old widgets stayed in the stack. QStackedWidget makes the first page added current, so
// toolset 0 shows until a toolset notice arrives.
void ToolboxDockWidget::buildSections() {
  for (int toolset = 0; toolset < kDockToolsetCount; ++toolset) {
    AbstractSection* section = makeSection(toolset, d->owner.dashboard, this);
    section->setModel(d->owner.windowSystem, {DataTypeApplication, DataTypeWindowSystem});
    d->sections.insert(toolset, section);
    d->stack->addWidget(section);
  }
}

void ToolboxDockWidget::releaseSections() {
  for (auto it = d->sections.begin(); it != d->sections.end(); ++it) {
    // Comes before the delete, since the section itself has to name the type whose controls are
    // released.
    if (d->owner.dashboard) d->owner.dashboard->releaseControls(it.value()->sectionType());
    it.value()->setModel(nullptr);
    // removeWidget takes the page out of the stack without deleting it, hence the explicit delete.
    // The table keeps its stale pointers until the loop ends and is then cleared as a whole.
    d->stack->removeWidget(it.value());
    delete it.value();
  }
  d->sections.clear();
}

// Null for a toolset without a section, and for every toolset after releaseSections.
AbstractSection* ToolboxDockWidget::section(int toolset) const { return d->sections.value(toolset); }

QStackedWidget* ToolboxDockWidget::sectionStack() const { return d->stack; }

void ToolboxDockWidget::notified(const Notification& n) {
  if (n.type != DataTypeWindowSystem || n.field != DataFieldToolset) return;
  const std::shared_ptr<WindowSystemModel> windowSystem = model();
  if (!windowSystem || !windowSystem->document() || !windowSystem->document()->project()) return;
  // A toolset without a section leaves the page that is showing in place.
  if (AbstractSection* section = d->sections.value(windowSystem->document()->project()->currentToolset())) {
    d->stack->setCurrentWidget(section);
  }
}

void ToolboxDockWidget::SlotDockIsFloating(bool) {}

void ToolboxDockWidget::SlotDockVisibilityChanged(bool) {}

void ToolboxDockWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(77, 77, 77), 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  painter.setBrush(QColor(26, 26, 26));
  painter.drawRect(rect());
}

// An ignored close event keeps the widget open, also when the window system asks a floating dock
// to close.
void ToolboxDockWidget::closeEvent(QCloseEvent* event) { event->ignore(); }

void ToolboxDockWidget::dragEnterEvent(QDragEnterEvent* event) {
  // The toolbox never takes the drop itself; the Import panel does.
  switchToImportForDrag(d->owner.windowSystem, event->mimeData());
}

}  // namespace mtr::ui

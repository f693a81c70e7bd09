/*
 * Lays out and paints the bar across the top of the main window and turns its clicks into signals,
 * screen changes or the file menu page. A screen button or its shortcut ends in SlotSetScreen,
 * which changes the window model and sends a notification; notified() answers such notifications
 * by selecting the matching button or switching the project mode. The mode decides which controls
 * show: the file row and screen buttons, or Send Back and Cancel. The file menu page is guarded by
 * two event filters, one on the page that follows its showing and hiding, and one on the
 * application that closes it.
 */
#include "ui/shell/ribbonbar.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "ui/base/prompter.h"
#include "ui/base/shortcutscontroller.h"
#include "ui/base/theme.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/model/signalslotcontroller.h"
#include "ui/shell/aboutdialog.h"
#include "ui/shell/filemenuwidget.h"
#include "ui/shell/mtrapplication.h"
#include "ui/widgets/button.h"
#include "ui/widgets/ribbonwidgets.h"

namespace mtr::ui {

using common::FileMenuWidget;
using common::MtrApplication;

namespace {

constexpr int kBarRibbonHeight = 55;
constexpr int kNoLeftBorder = 14;
constexpr int kRibbonButtonFlags = 1;

// Installed on the application while the file menu page shows: a press
// outside the page closes it and goes no further, so the click that closes
// the menu does nothing else; Escape closes it too, and so does a modal box
// or dialog as it opens. Presses on the File button are eaten so that a
// second click keeps the page open.
class AppFilter : public QWidget {
public:
  explicit AppFilter(QWidget* fileButton) : m_fileButton(fileButton) {}

  // Sees the events of every object in the application's main thread before the object does;
  // returning true keeps the event from it. The page is looked up anew each time because there may
  // be none.
  bool eventFilter(QObject* watched, QEvent* event) override {
    FileMenuWidget* page = MtrApplication::fileMenu();
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        if (watched == m_fileButton) return true;
        // Qt hands a press to the native window object first and then to the widget under the
        // pointer. Judging the first delivery would close the page on a press on the File button,
        // since `watched` is not the button yet.
        if (!page || !watched->isWidgetType()) break;
        // Both sides are compared in global coordinates, as the press may belong to another
        // window. A page at x 101 and 300 wide covers 101 to 400, so a press at 401 closes it.
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        if (!QRect(page->mapToGlobal(QPoint(0, 0)), page->size()).contains(global)) {
          page->hide();
          return true;
        }
        // A press inside the page simply goes on. Running pending events
        // here would hand over the release a real mouse has already queued
        // behind the press before the press itself: the control would get
        // a press without a release, stay down and never click.
        break;
      }
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        if (watched == m_fileButton) return true;
        break;
      case QEvent::Show:
        // A box that opens while the page shows without the window's
        // commands having hidden it first (a background export's question,
        // a hot-folder warning) takes the page's place: left up, the page
        // would take the first click on the box for a click outside it.
        if (page && page->isVisible() && watched->isWidgetType()) {
          auto* widget = static_cast<QWidget*>(watched);
          // Tool tips and other windows that are not modal leave the page open.
          if (widget->isWindow() && widget->isModal()) page->hide();
        }
        break;
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && page && page->isVisible()) {
          page->hide();
          return true;
        }
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

private:
  QPointer<QWidget> m_fileButton;
};

// Installed on the file menu page: puts the application filter in place
// while the page shows and takes it away whenever the page hides, for
// whatever reason it hides.
class FileMenuFilter : public QWidget {
public:
  explicit FileMenuFilter(QAbstractButton* fileButton) : m_fileButton(fileButton), m_appFilter(fileButton) {}
  // Removing a filter that is not installed does nothing, so this holds whether or not the page is
  // showing. The application object must still exist, so the bar has to be destroyed before it.
  ~FileMenuFilter() override { qApp->removeEventFilter(&m_appFilter); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      qApp->installEventFilter(&m_appFilter);
    } else if (event->type() == QEvent::Hide) {
      // setChecked does not emit clicked, so releasing the button here does not run
      // SlotShowFileMenu again.
      if (m_fileButton) m_fileButton->setChecked(false);
      qApp->removeEventFilter(&m_appFilter);
      // The filter leaves the page at each hide; SlotShowFileMenu installs it again before the
      // next show.
      watched->removeEventFilter(this);
    }
    return QObject::eventFilter(watched, event);
  }

private:
  QPointer<QAbstractButton> m_fileButton;
  AppFilter m_appFilter;
};

// One screen's row: `text` labels the button, `actionText` names the action and supplies the
// button's tool tip, and `shortcut` is the number the action is registered under.
struct ScreenEntry {
  common::ScreenType screen;
  const char* text;
  const char* actionText;
  int shortcut;
};

// The strings are only marked here and translated by tr() in the constructor, so their context
// must stay the class's full name or the translations are not found.
const ScreenEntry kScreens[] = {
    {common::ScreenHome, QT_TRANSLATE_NOOP("mtr::ui::RibbonBar", "Home"),
     QT_TRANSLATE_NOOP("mtr::ui::RibbonBar", "Home screen"), 6000},
    {common::ScreenEdit, QT_TRANSLATE_NOOP("mtr::ui::RibbonBar", "Edit"),
     QT_TRANSLATE_NOOP("mtr::ui::RibbonBar", "Edit screen"), 6001},
    {common::ScreenHelp, QT_TRANSLATE_NOOP("mtr::ui::RibbonBar", "Help"),
     QT_TRANSLATE_NOOP("mtr::ui::RibbonBar", "Help screen"), 6002},
};

}  // namespace

struct RibbonBar::RibbonBarImpl {
  // Matches how the constructor leaves the bar, with Send Back and Cancel hidden, so a first
  // notification of file mode has nothing to change.
  int mode = app::ProjectModeFile;
  QPixmap glow{common::pictureFromFile(QStringLiteral(":/Images/main_window_radial_glow.png"))};
  common::ProductLogo* logo = nullptr;
  QWidget* screenHolder = nullptr;
  common::RibbonFileButton* file = nullptr;
  common::RibbonFileButton* save = nullptr;
  common::RibbonFileButton* exportButton = nullptr;
  common::RibbonFileButton* email = nullptr;
  common::RibbonFileButton* print = nullptr;
  QHash<int, QAction*> screenActions;
  common::Button* sendBack = nullptr;
  common::Button* cancel = nullptr;
  QHash<int, common::RibbonButton*> screenButtons;
  std::unique_ptr<FileMenuFilter> fileMenuFilter;
};

RibbonBar::RibbonBar(std::shared_ptr<common::MtrDocument> document, QWidget* parent)
    : QWidget(parent), d(std::make_unique<RibbonBarImpl>()) {
  d->logo = new common::ProductLogo(this);
  d->screenHolder = new QWidget(this);
  d->file = new common::RibbonFileButton(tr("File"), QIcon(), this);
  d->file->setCheckable(true);
  d->save = new common::RibbonFileButton(QString(), common::iconFromFile(QStringLiteral(":/Icons/disk.png")), this);
  d->save->setToolTip(tr("Save (Ctrl+S)"));
  d->exportButton =
      new common::RibbonFileButton(QString(), common::iconFromFile(QStringLiteral(":/Icons/export_canvas.png")), this);
  d->exportButton->setBorders(kNoLeftBorder);
  d->exportButton->setToolTip(tr("Export (Ctrl+E)"));
  d->email =
      new common::RibbonFileButton(QString(), common::iconFromFile(QStringLiteral(":/Icons/email_canvas.png")), this);
  d->email->setBorders(kNoLeftBorder);
  d->email->setToolTip(tr("Email (Ctrl+M)"));
  d->print =
      new common::RibbonFileButton(QString(), common::iconFromFile(QStringLiteral(":/Icons/print_canvas.png")), this);
  d->print->setBorders(kNoLeftBorder);
  d->print->setToolTip(tr("Print (Ctrl+P)"));
  d->sendBack = new common::Button(tr("Send Back To Photoshop"),
                                   common::pictureFromFile(QStringLiteral(":/Images/arrow_medium.png")),
                                   kRibbonButtonFlags, this);
  d->cancel = new common::Button(tr("Cancel"), common::pictureFromFile(QStringLiteral(":/Images/cross_medium.png")),
                                 kRibbonButtonFlags, this);
  d->fileMenuFilter = std::make_unique<FileMenuFilter>(d->file);
  setFixedHeight(kBarRibbonHeight);

  connect(d->logo, &QAbstractButton::clicked, this, &RibbonBar::SlotLogoClicked);
  connect(d->file, &QAbstractButton::clicked, this, &RibbonBar::SlotShowFileMenu);
  connect(d->save, &QAbstractButton::clicked, this, &RibbonBar::SignalSaveProject);
  connect(d->exportButton, &QAbstractButton::clicked, this, &RibbonBar::SignalExportCanvas);
  connect(d->email, &QAbstractButton::clicked, this, &RibbonBar::SignalEmailCanvas);
  connect(d->print, &QAbstractButton::clicked, this, &RibbonBar::SignalPrintCanvas);
  connect(d->sendBack, &QAbstractButton::clicked, this, &RibbonBar::SignalSendBackToPhotoshop);
  connect(d->cancel, &QAbstractButton::clicked, this, &RibbonBar::SignalCancelPhotoshop);
  // Send Back starts disabled and is enabled through this signal, so without a document it stays
  // disabled.
  if (document && document->signalSlotController()) {
    connect(document->signalSlotController().get(), &common::SignalSlotController::SignalEnableExportButtons, this,
            &RibbonBar::SlotEnableSendToPhotoshopButton);
  }

  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(d->file);
  fileRow->addSpacing(10);
  fileRow->addWidget(d->save);
  fileRow->addWidget(d->exportButton);
  fileRow->addWidget(d->email);
  fileRow->addWidget(d->print);
  fileRow->setContentsMargins(10, 0, 10, 0);
  fileRow->setSpacing(0);

  for (const ScreenEntry& entry : kScreens) {
    auto* button = new common::RibbonButton(entry.screen, tr(entry.text), this);
    d->screenButtons.insert(entry.screen, button);
    connect(button, &common::RibbonButton::SignalSetScreen, this, &RibbonBar::SlotSetScreen);
    auto* action = new QAction(tr(entry.actionText), this);
    connect(action, &QAction::triggered, this, &RibbonBar::SlotActionScreen);
    d->screenActions.insert(entry.screen, action);
    if (document && document->shortcutsController()) {
      document->shortcutsController()->registerAction(entry.shortcut, action);
    }
    // Read after the registration, so a tool tip changed by registerAction reaches the button as
    // well.
    button->setToolTip(action->toolTip());
    // A QAction's shortcut works only once the action belongs to a widget; the bar takes that
    // part.
    addAction(action);
  }

  // Adding the screen buttons to this layout makes the holder their parent, so hiding the holder
  // hides them all at once.
  auto* holder = new QGridLayout(d->screenHolder);
  holder->setContentsMargins(0, 0, 0, 0);
  holder->setVerticalSpacing(0);
  holder->setHorizontalSpacing(10);
  holder->addWidget(d->screenButtons.value(common::ScreenHome), 1, 0);
  holder->addWidget(d->screenButtons.value(common::ScreenEdit), 1, 1);
  holder->addWidget(new common::RibbonDivider(d->screenHolder), 0, 2, 3, 1);
  holder->addWidget(d->screenButtons.value(common::ScreenHelp), 1, 3);
  holder->addItem(new QSpacerItem(0, 7, QSizePolicy::Minimum, QSizePolicy::Minimum), 2, 0);

  auto* main = new QHBoxLayout(this);
  main->addWidget(d->logo, 0, Qt::AlignTop);
  main->addWidget(new common::RibbonDivider(this));
  main->addLayout(fileRow);
  main->addStretch();
  main->addWidget(d->sendBack);
  main->addSpacing(10);
  main->addWidget(d->cancel);
  main->addWidget(d->screenHolder);
  main->addStretch();
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);

  d->sendBack->setFocusPolicy(Qt::NoFocus);
  d->sendBack->setEnabled(false);
  // An explicit hide() outlasts the show() of the parent window, so the two buttons stay away
  // until applyProjectMode shows them.
  d->sendBack->hide();
  d->cancel->setFocusPolicy(Qt::NoFocus);
  d->cancel->hide();
}

RibbonBar::~RibbonBar() = default;

QWidget* RibbonBar::fileButton() const { return d->file; }
QWidget* RibbonBar::sendBackButton() const { return d->sendBack; }
QWidget* RibbonBar::cancelButton() const { return d->cancel; }
QWidget* RibbonBar::screenButton(common::ScreenType screen) const { return d->screenButtons.value(screen); }
QWidget* RibbonBar::screenButtonHolder() const { return d->screenHolder; }

void RibbonBar::notified(const common::Notification& n) {
  if (n.type != common::DataTypeWindowSystem) return;
  if (n.field == common::DataFieldScreen) {
    // A screen without a button gives null here and is passed over.
    if (common::RibbonButton* button = d->screenButtons.value(n.value.value<common::ScreenType>())) {
      button->select();
    }
  } else if (n.field == common::DataFieldProjectMode) {
    applyProjectMode(n.value.value<app::MtrProjectMode>());
  }
}

void RibbonBar::applyProjectMode(int mode) {
  if (mode == d->mode) return;
  d->mode = mode;
  const bool plug = mode == app::ProjectModePlugin;
  for (QWidget* widget : {static_cast<QWidget*>(d->file), static_cast<QWidget*>(d->save),
                          static_cast<QWidget*>(d->exportButton), static_cast<QWidget*>(d->email),
                          static_cast<QWidget*>(d->print), d->screenHolder}) {
    widget->setVisible(!plug);
  }
  d->logo->setLogo(plug ? common::pictureFromFile(QStringLiteral(":/Images/ProductLogo_VOZizuve.png")) : QPixmap());
  d->sendBack->setVisible(plug);
  d->cancel->setVisible(plug);
  const std::shared_ptr<WindowSystemModel> windowSystem = model();
  // Hiding the buttons does not stop their shortcuts: the actions belong to the bar, and
  // SlotActionScreen asks whether a button is enabled, not whether it is visible. They are
  // therefore switched off in plugin mode and on again in file mode.
  if (windowSystem && windowSystem->document() && windowSystem->document()->shortcutsController()) {
    for (QAction* action : d->screenActions) {
      windowSystem->document()->shortcutsController()->enableShortcuts(action, !plug);
    }
  }
  if (FileMenuWidget* page = MtrApplication::fileMenu()) page->setProjectMode(mode);
}

void RibbonBar::SlotSetScreen(common::ScreenType screen) {
  const std::shared_ptr<WindowSystemModel> windowSystem = model();
  if (!windowSystem || !windowSystem->document()) return;
  // The model is changed before the notification goes out, so a listener that reads the model
  // finds the new screen.
  windowSystem->setScreen(screen);
  windowSystem->notify(common::Notification(common::DataTypeWindowSystem, windowSystem->document()->id(),
                                            common::DataFieldScreen, QVariant::fromValue(screen)));
}

void RibbonBar::SlotActionScreen() {
  for (const ScreenEntry& entry : kScreens) {
    // The action that fired is found through sender(), which is null when the slot is called
    // directly; then no row matches and nothing happens.
    if (sender() != d->screenActions.value(entry.screen)) continue;
    common::RibbonButton* button = d->screenButtons.value(entry.screen);
    if (button && button->isEnabled()) SlotSetScreen(entry.screen);
    return;
  }
}

void RibbonBar::SlotShowFileMenu() {
  // A checkable button changes state before it emits clicked, so checked here means this click
  // asks for the page.
  if (!d->file->isChecked()) return;
  FileMenuWidget* page = MtrApplication::fileMenu();
  if (!page) {
    // With no page there will be no Hide event to release the button, so it is released here.
    d->file->setChecked(false);
    return;
  }
  // The page drops from the button's lower-left corner, in the coordinates
  // of the window that holds it.
  const QPoint corner(1, d->file->height() - 2);
  QWidget* holder = page->parentWidget();
  // A page inside the button's window is placed in its parent's coordinates, any other in global
  // ones; mapTo may only be used towards an ancestor. A button 40 high gives the corner (1, 38).
  page->move(holder && holder->isAncestorOf(d->file) ? d->file->mapTo(holder, corner) : d->file->mapToGlobal(corner));
  // Must come before show(), because the page's Show event is what puts the application filter in
  // place.
  page->installEventFilter(d->fileMenuFilter.get());
  page->reloadRecentProjects();
  page->show();
}

void RibbonBar::SlotLogoClicked() { common::prompter().exec(new common::AboutDialog(this)); }

void RibbonBar::SlotEnableSendToPhotoshopButton(bool enable) { d->sendBack->setEnabled(enable); }

void RibbonBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The gradient spans the bar's height: at 55 pixels it runs from 39 at row 0 to 26 at row 54.
  // The glow is drawn afterwards, unscaled from the upper-left corner, so it lies over the
  // gradient.
  QLinearGradient gradient(0, 0, 0, rect().bottom());
  gradient.setColorAt(0, QColor(39, 39, 39));
  gradient.setColorAt(1, QColor(26, 26, 26));
  painter.setPen(Qt::NoPen);
  painter.setBrush(gradient);
  painter.drawRect(rect());
  painter.setClipRect(0, 0, width(), height());
  painter.setBrush(Qt::NoBrush);
  painter.drawPixmap(0, 0, d->glow);
}

}  // namespace mtr::ui

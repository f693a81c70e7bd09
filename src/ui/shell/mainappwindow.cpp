/*
 * Runs the main window: it holds the Home, Edit and Help screens, the ribbon and the toolbox, and
 * carries out the commands that the ribbon and the file menu signal. Most commands hold a
 * CommandScope; those that save end in saveProjectTo(), those that change the project in
 * replaceDocument(). Screen, mode and toolset changes go out through the window-system model, and
 * notified() answers the screen ones. The project path, the stamp of the project file and a few
 * flags are the state they share, and setProjectPath() keeps the title, the recent list and Revert
 * in step with the path.
 */
#include "ui/shell/mainappwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QDialog>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>

#include "app/color/colorprofilemanager.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/fileidentity.h"
#include "ui/base/abstractprintinghandler.h"
#include "ui/base/paths.h"
#include "ui/base/printers.h"
#include "ui/base/prompter.h"
#include "ui/base/settings.h"
#include "ui/base/theme.h"
#include "ui/media/mediatreewidget.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/model/signalslotcontroller.h"
#include "ui/output/exportcommands.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/shell/aboutdialog.h"
#include "ui/shell/filemenuwidget.h"
#include "ui/shell/mtrapplication.h"
#include "ui/shell/optionsdialog.h"
#include "ui/shell/ribbonbar.h"
#include "ui/shell/screens.h"
#include "ui/shell/startup.h"
#include "ui/shell/taborder.h"
#include "ui/shell/toolboxdockwidget.h"
#include "ui/shell/toolsetwidget.h"
#include "ui/shell/viewer.h"

namespace mtr::ui {

using common::DataField;
using common::Notification;
using common::Settings;

namespace {

// The monitor under the window is checked once it has rested this long.
constexpr int kMonitorCheckDelayMs = 1000;
const QSize kMinimumSize(800, 600);
// The ribbon is 55 px high; the lines under it separate it from the screens.
constexpr int kRibbonHeight = 55;
const QString kProjectFileFormat = QStringLiteral("6.0");
const QString kProjectSuffix = QStringLiteral(".mtr6pro");

// Null when there is no application object or it holds no document; the constructor and most
// methods check for that.
std::shared_ptr<common::MtrDocument> applicationDocument() {
  common::MtrApplication* application = common::MtrApplication::instance();
  return application ? application->document() : nullptr;
}

std::shared_ptr<common::MtrDashboard> applicationDashboard() {
  common::MtrApplication* application = common::MtrApplication::instance();
  return application ? application->dashboard() : nullptr;
}

const char* const kNoPrinters = QT_TRANSLATE_NOOP(
    "mtr::ui::MainAppWindow", "No printers could be found.  Please check that you have installed the driver for your printer.");

// The options dialog over the document holder's catalogue of installed
// colour profiles.
QDialog* defaultOptionsDialog(std::shared_ptr<common::MtrDocument> document, QWidget* parent) {
  return new common::OptionsDialog(parent, document ? document->colorProfileManager() : nullptr);
}

// A static inside a function is made on first use, and returning it by reference lets the setter
// assign to it. This one starts with the real dialog, while the email, announcer and export hooks
// below start empty and are skipped until they are set.
MainAppWindow::OptionsDialogFactory& optionsDialogFactory() {
  static MainAppWindow::OptionsDialogFactory factory = defaultOptionsDialog;
  return factory;
}

MainAppWindow::EmailDialogFactory& emailDialogFactory() {
  static MainAppWindow::EmailDialogFactory factory;
  return factory;
}

MainAppWindow::ScreenAnnouncer& screenAnnouncer() {
  static MainAppWindow::ScreenAnnouncer announcer;
  return announcer;
}

// The name handed to the screen announcer; a screen outside the three gives an empty one.
QString pageName(int screen) {
  switch (screen) {
    case common::ScreenHome: return QStringLiteral("home");
    case common::ScreenEdit: return QStringLiteral("edit");
    case common::ScreenHelp: return QStringLiteral("help");
    default: return QString();
  }
}

MainAppWindow::CanvasExport& exportCanvasFunction() {
  static MainAppWindow::CanvasExport function;
  return function;
}

MainAppWindow::CanvasExport& exportToImageEditorFunction() {
  static MainAppWindow::CanvasExport function;
  return function;
}

// The settings the window follows across the options dialog.
struct WatchedSettings {
  int toolsetPosition = 0;
  int viewerControlsPosition = 0;
  common::ColorSettings color;

  // Takes a copy of the stored values. SlotShowOptionsDialog() reads one before and one after the
  // dialog and acts on the differences, so it need not know how the dialog was closed.
  static WatchedSettings read() {
    WatchedSettings kept;
    kept.toolsetPosition = Settings::toolsetPosition();
    kept.viewerControlsPosition = Settings::viewerControlsPosition();
    kept.color = common::storedColorSettings();
    return kept;
  }
  // Compares field by field. A new colour setting has to be added here, or a change to it alone
  // would not reach the open project.
  bool sameColor(const WatchedSettings& other) const {
    return color.enableManagement == other.color.enableManagement && color.profileType == other.color.profileType &&
           color.systemProfilePath == other.color.systemProfilePath &&
           color.customProfilePath == other.color.customProfilePath &&
           color.renderIntent == other.color.renderIntent && color.alwaysUseEmbedded == other.color.alwaysUseEmbedded;
  }
};

// completeBaseName() drops only the last suffix, so "/work/album.v2.mtr6pro" is shown as
// "album.v2".
QString projectDisplayName(const QString& path) {
  return path.isEmpty() ? MainAppWindow::tr("Untitled Project") : QFileInfo(path).completeBaseName();
}

// The open and save dialogs share this folder, and both store it again after a file has been
// chosen.
QString startFolder() {
  const QString folder = Settings::stringValue(QStringLiteral("RecentFolders"), QStringLiteral("project"));
  return common::existingFolderOrDesktop(folder);
}

// May be null when the current id has no layer, so callers test the result.
std::shared_ptr<app::ImageLayer> currentForeground(const app::Project& project) {
  const std::shared_ptr<app::LayerManager> layers = project.layerManager();
  return layers->foregroundLayer(layers->currentForegroundId());
}

// No box or dialog opens over the file menu page: the page's filter takes a
// press outside the page for the click that closes it and lets it go no
// further, so the first click on the box would be lost. Letting the hiding
// through first also repaints what the page covered before the box shows.
void hideFileMenuFirst() {
  common::FileMenuWidget* page = common::MtrApplication::fileMenu();
  if (page && page->isVisible()) {
    page->hide();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

}  // namespace

// The widgets are children of the window and are deleted by Qt. The edit pointer is null for part
// of replaceDocument(), while the old screen is gone and the new one not yet made.
struct MainAppWindow::MainAppWindowImpl {
  std::shared_ptr<common::MtrDocument> document;
  std::shared_ptr<common::MattoraModel> model;
  WindowOwner owner;
  QStackedWidget* stack = nullptr;
  RibbonBar* ribbon = nullptr;
  ToolboxDockWidget* toolbox = nullptr;
  HomeScreen* home = nullptr;
  EditScreen* edit = nullptr;
  HelpScreen* help = nullptr;
  QPixmap glow{common::pictureFromFile(QStringLiteral(":/Images/main_window_radial_glow.png"))};
  // Null while the project has no file. It is cleared with QString() and not with an empty
  // literal, because saveProject() tests isNull() to choose Save As.
  QString projectPath;
  // The version of the project file as this window last read or wrote it:
  // a file that differs from it holds another program's save (a second copy
  // of this one), which a save here must not drop unasked.
  app::FileStamp projectStamp;
  QTimer* monitorTimer = nullptr;
  // Records the project's files when the application loses focus and compares them when it comes
  // back; replaceDocument() clears it, since the records belong to the old project.
  common::FileStateTracker fileStateTracker;
  // Set when the picture goes back to the image editor, so that querySaveChanges() leaves the
  // hand-over file in place on closing.
  bool sentBack = false;
  // Lets the message about a lost plug-in image appear only once.
  bool pluginImageLost = false;
  // Set only by SlotCloseApplication(); closing the window in another way leaves it false.
  bool closeRequested = false;
  // Whether the window was ever on screen: a window that never showed has
  // no geometry worth keeping.
  bool shown = false;
  // A command is running: hiding the file menu lets pending events through,
  // among them another command's shortcut.
  bool commandRunning = false;

  std::shared_ptr<app::Project> project() const { return document ? document->project() : nullptr; }
  // Without a project the window behaves as for an ordinary project file.
  int projectMode() const {
    const std::shared_ptr<app::Project> current = project();
    return current ? current->openMode() : app::kOpenProjectFile;
  }
  AbstractScreen* screen(int type) const {
    switch (type) {
      case common::ScreenHome: return home;
      case common::ScreenEdit: return edit;
      case common::ScreenHelp: return help;
      default: return nullptr;
    }
  }
};

// Held by every command that starts from the user: the file menu is hidden
// first so that no box opens over it, and a second command that arrives
// while the first one waits for an answer is refused.
class MainAppWindow::CommandScope {
public:
  // The caller must test active() and return when it is false: the constructor cannot stop the
  // command itself.
  explicit CommandScope(MainAppWindow* window) : m_window(window) {
    if (window->d->commandRunning) return;
    // Set before the menu is hidden, because hiding it runs pending events and another command
    // could start right there.
    window->d->commandRunning = true;
    m_active = true;
    hideFileMenuFirst();
  }
  ~CommandScope() {
    // Only the scope that set the flag clears it. A refused command's scope would otherwise open
    // the way for a third one while the first is still running.
    if (m_active) m_window->d->commandRunning = false;
  }
  bool active() const { return m_active; }

private:
  MainAppWindow* m_window;
  bool m_active = false;
};

void MainAppWindow::setOptionsDialogFactory(OptionsDialogFactory factory) {
  // An empty factory brings back the standard dialog, so the stored one can be called without a
  // test.
  optionsDialogFactory() = factory ? std::move(factory) : OptionsDialogFactory(defaultOptionsDialog);
}

void MainAppWindow::setScreenAnnouncer(ScreenAnnouncer announcer) { screenAnnouncer() = std::move(announcer); }

void MainAppWindow::setEmailDialogFactory(EmailDialogFactory factory) { emailDialogFactory() = std::move(factory); }

void MainAppWindow::setExportCanvas(CanvasExport exportCanvas) { exportCanvasFunction() = std::move(exportCanvas); }

void MainAppWindow::setExportToImageEditor(CanvasExport exportToImageEditor) {
  exportToImageEditorFunction() = std::move(exportToImageEditor);
}

MainAppWindow::MainAppWindow(const QString& startPath, Qt::WindowFlags flags)
    : MainAppWindow(applicationDocument(), applicationDashboard(), startPath, flags) {}

// The order matters throughout: the shared models come first, then the widgets that take them, the
// docks before their saved layout is restored, and the project path and first screen at the end,
// when everything that listens is in place.
MainAppWindow::MainAppWindow(std::shared_ptr<common::MtrDocument> document,
                             std::shared_ptr<common::MtrDashboard> dashboard, const QString& startPath,
                             Qt::WindowFlags flags)
    : QMainWindow(nullptr, flags), d(std::make_unique<MainAppWindowImpl>()) {
  d->document = std::move(document);
  // Read before the dashboard is moved into the owner below; after the move this pointer would be
  // null.
  d->model = dashboard ? dashboard->model() : nullptr;
  // The owner must be filled before the toolbox and the Edit screen are made, since both take it
  // in their constructors.
  d->owner.windowSystem = std::make_shared<WindowSystemModel>(d->document);
  d->owner.dashboard = std::move(dashboard);
  d->stack = new QStackedWidget(this);
  d->ribbon = new RibbonBar(d->document, this);
  d->toolbox = new ToolboxDockWidget(tr("Toolbox"), d->owner, this);
  d->home = new HomeScreen(this);
  d->edit = new EditScreen(d->owner, this);
  d->help = new HelpScreen(this);
  d->monitorTimer = new QTimer(this);
  d->monitorTimer->setSingleShot(true);
  common::setApplicationWindowIcon(this);
  const std::shared_ptr<WindowSystemModel>& windowSystem = d->owner.windowSystem;
  // The window listens to window-system notifications only; they arrive in notified().
  setModel(windowSystem, {common::DataTypeWindowSystem});
  d->ribbon->setModel(windowSystem, {common::DataTypeWindowSystem});
  // The casts give the list a single element type, which the loop needs. The stack gets the pages
  // in this order: Home 0, Edit 1, Help 2.
  for (AbstractScreen* screen : {static_cast<AbstractScreen*>(d->home), static_cast<AbstractScreen*>(d->edit),
                                 static_cast<AbstractScreen*>(d->help)}) {
    screen->setModel(windowSystem, {common::DataTypeWindowSystem});
    d->stack->addWidget(screen);
  }

  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  // Gives both top corners to the top dock area, so the ribbon runs the full width and the toolbox
  // sits below it.
  setCorner(Qt::TopRightCorner, Qt::TopDockWidgetArea);
  setCorner(Qt::TopLeftCorner, Qt::TopDockWidgetArea);
  setDockOptions(QMainWindow::AnimatedDocks);
  addDockWidget(Qt::RightDockWidgetArea, d->toolbox);

  auto* ribbonDock = new QDockWidget(this);
  // saveState() and restoreState() recognise a dock by its object name; changing it would lose the
  // stored place of this one.
  ribbonDock->setObjectName(QStringLiteral("RibbonDock"));
  ribbonDock->setAllowedAreas(Qt::TopDockWidgetArea);
  ribbonDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
  // An empty widget takes the place of the title bar, so the ribbon shows without one.
  ribbonDock->setTitleBarWidget(new QWidget(ribbonDock));
  ribbonDock->setWidget(d->ribbon);
  addDockWidget(Qt::TopDockWidgetArea, ribbonDock);
  setCentralWidget(d->stack);

  const QSize screen = common::primaryScreenGeometry().size();
  // Keeps the maximum from falling below the minimum: a 1024 by 580 screen gives a maximum of 1024
  // by 600. If no screen size is known, no maximum is set.
  if (!screen.isEmpty()) setMaximumSize(screen.expandedTo(kMinimumSize));
  setMinimumSize(kMinimumSize);
  // restoreGeometry() fails on empty or unreadable data, as on a first start, and the window then
  // opens maximized.
  if (!restoreGeometry(Settings::mainWindowGeometry())) setWindowState(Qt::WindowMaximized);
  // Has to follow the addDockWidget() calls, as only docks already present are placed. The version
  // 0 must equal the one given to saveState() in closeEvent(), or the layout is ignored.
  restoreState(Settings::mainWindowState(), 0);

  if (d->document && d->document->signalSlotController()) {
    common::SignalSlotController* hub = d->document->signalSlotController().get();
    connect(hub, &common::SignalSlotController::SignalApplicationActivated, this,
            &MainAppWindow::SlotApplicationActivated);
    connect(hub, &common::SignalSlotController::SignalCloseApplication, this, &MainAppWindow::SlotCloseApplication);
  }
  connect(d->monitorTimer, &QTimer::timeout, this, &MainAppWindow::SlotCheckMonitorProfile);
  connect(d->ribbon, &RibbonBar::SignalSaveProject, this, &MainAppWindow::SlotSaveProject);
  connect(d->ribbon, &RibbonBar::SignalPrintCanvas, this, &MainAppWindow::SlotPrintCanvas);
  connect(d->ribbon, &RibbonBar::SignalExportCanvas, this, &MainAppWindow::SlotExportCanvas);
  connect(d->ribbon, &RibbonBar::SignalEmailCanvas, this, &MainAppWindow::SlotEmailCanvas);
  connect(d->ribbon, &RibbonBar::SignalSendBackToPhotoshop, this, &MainAppWindow::SlotSendBackToPhotoshop);
  connect(d->ribbon, &RibbonBar::SignalCancelPhotoshop, this, &MainAppWindow::SlotCancelPhotoshop);

  if (d->document && d->document->colorProfileManager()) {
    // The centre of the window decides which monitor's profile is used.
    d->document->colorProfileManager()->updateMonitorProfile(mapToGlobal(rect().center()));
  }
  setProjectPath(startPath, false);
  rememberProjectFileRead();

  const int mode = d->projectMode();
  common::ScreenType first = common::ScreenEdit;
  // Home comes first only on a plain start, with no path and neither an image nor a plug-in file.
  // A start with a project path or a photo goes straight to Edit.
  if (mode != app::kOpenImageFile && mode != app::kOpenPluginFile && startPath.isEmpty()) first = common::ScreenHome;
  // Must come before postProjectSetUp(), which reads this value and sends the notification that
  // brings the screen up.
  windowSystem->setScreen(first);
  postProjectSetUp(mode, false);
}

// Detaches the models while the implementation struct still exists. It is destroyed before QWidget
// deletes the child widgets, so a notification arriving in between would find the window without
// its data.
MainAppWindow::~MainAppWindow() {
  setModel(nullptr);
  d->ribbon->setModel(nullptr);
  d->home->setModel(nullptr);
  d->edit->setModel(nullptr);
  d->help->setModel(nullptr);
}

std::shared_ptr<WindowSystemModel> MainAppWindow::windowSystemModel() const { return d->owner.windowSystem; }
RibbonBar* MainAppWindow::ribbon() const { return d->ribbon; }
ToolboxDockWidget* MainAppWindow::toolbox() const { return d->toolbox; }
EditScreen* MainAppWindow::editScreen() const { return d->edit; }
QWidget* MainAppWindow::currentScreen() const { return d->stack->currentWidget(); }
const QString& MainAppWindow::projectPath() const { return d->projectPath; }
bool MainAppWindow::isCloseRequested() const { return d->closeRequested; }

// findChildren() searches at all depths, so lists inside the screens and the toolbox count too;
// one that is still filling is enough.
bool MainAppWindow::isListingProject() const {
  const auto lists = findChildren<common::MediaTreeWidget*>();
  return std::any_of(lists.begin(), lists.end(), [](const common::MediaTreeWidget* list) {
    return list->isPopulating();
  });
}

// A notification carries the document's id, so without a document nothing is sent.
void MainAppWindow::postWindowSystem(DataField field, const QVariant& value) {
  if (!d->document) return;
  d->owner.windowSystem->notify(Notification(common::DataTypeWindowSystem, d->document->id(), field, value));
}

void MainAppWindow::postApplication(DataField field) {
  if (!d->model || !d->document) return;
  d->model->notify(Notification(common::DataTypeApplication, d->document->id(), field));
}

// Everything that follows a project being set up hears of it in this order;
// a replaced document is announced last, once the views are rebuilt.
void MainAppWindow::postProjectSetUp(int mode, bool replaced) {
  // The cast makes the variant carry the enum type and not a plain int, which matters to a
  // receiver that asks for the enum.
  postWindowSystem(common::DataFieldProjectMode, QVariant::fromValue(static_cast<app::MtrProjectMode>(mode)));
  // Sent even when the screen is the same as before: this window's own notified() answers it by
  // activating the page again and setting the toolbox's visibility.
  postWindowSystem(common::DataFieldScreen, QVariant::fromValue(d->owner.windowSystem->screen()));
  postApplication(common::DataFieldClearViews);
  postApplication(common::DataFieldHotFolderSettings);
  postApplication(common::DataFieldProjectOpened);
  const std::shared_ptr<app::Project> project = d->project();
  // Without a project the Import toolset is announced.
  const int toolset = project ? project->currentToolset() : app::ToolsetImport;
  postWindowSystem(common::DataFieldToolset, QVariant::fromValue(static_cast<app::ToolsetSections>(toolset)));
  if (replaced && d->model && d->document) {
    d->model->notify(Notification(common::DataTypeDocument, d->document->id(), common::DataFieldCanvasLayout));
  }
}

void MainAppWindow::notified(const common::Notification& n) {
  if (n.type != common::DataTypeWindowSystem || n.field != common::DataFieldScreen) return;
  const std::shared_ptr<WindowSystemModel>& windowSystem = d->owner.windowSystem;
  auto* current = qobject_cast<AbstractScreen*>(d->stack->currentWidget());
  // The model already names the new screen at this point. If the current page refuses to be left,
  // the model is set back and the page's ribbon button checked again, so that both match what is
  // still shown.
  if (current && !current->canLeave()) {
    windowSystem->setScreen(current->screenType());
    if (auto* button = qobject_cast<QAbstractButton*>(d->ribbon->screenButton(current->screenType()))) {
      button->setChecked(true);
    }
    return;
  }
  common::setOrChangeOverrideCursorShape(Qt::BusyCursor);
  if (AbstractScreen* next = d->screen(windowSystem->screen())) {
    // The page is activated before it is put on top, so it is prepared by the time it shows.
    next->activate();
    d->stack->setCurrentWidget(next);
  }
  d->toolbox->setVisible(windowSystem->screen() == common::ScreenEdit);
  if (screenAnnouncer()) screenAnnouncer()(pageName(windowSystem->screen()));
  common::restoreOverrideCursor();
}

// There are three cases. A photo just opened leaves the path null and the title untitled; the same
// project once saved comes with saved set to true and takes the last branch, as ordinary projects
// do. A plug-in project changes only the title.
void MainAppWindow::setProjectPath(const QString& path, bool saved) {
  setWindowModified(false);
  const QString name = common::applicationDisplayName();
  const int mode = d->projectMode();
  if (!saved && mode == app::kOpenImageFile) {
    // A project made around a photo has no file of its own yet: Save must
    // ask for one, never write over the project that was open before.
    d->projectPath = QString();
    setWindowTitle(QStringLiteral("%1 - %2").arg(tr("Untitled Project"), name));
  } else if (mode == app::kOpenPluginFile) {
    // Returns early: the path, the recent list and the Revert command stay as they were.
    setWindowTitle(name);
    return;
  } else {
    d->projectPath = path;
    setWindowTitle(QStringLiteral("%1 - %2").arg(projectDisplayName(path), name));
    if (!path.isEmpty()) {
      Settings::addToRecentList(QStringLiteral("MRU"), QStringLiteral("Project"), path, common::maxRecentProjects());
    }
  }
  if (common::FileMenuWidget* page = common::MtrApplication::fileMenu()) {
    // Comes after addToRecentList() above, so the reloaded list already contains this project.
    if (!d->projectPath.isEmpty()) page->reloadRecentProjects();
    page->setRevertEnabled(!d->projectPath.isEmpty());
  }
}

// Answers whether the caller may go on and drop the current project. True means there is nothing
// to lose, the changes were saved or the user discarded them.
bool MainAppWindow::querySaveChanges() {
  const std::shared_ptr<app::Project> project = d->project();
  if (!project) return true;
  if (project->openMode() == app::kOpenPluginFile) {
    // The plug-in waits for its hand-over file: gone means cancelled.
    if (!d->sentBack) {
      if (const std::shared_ptr<app::ImageLayer> foreground = currentForeground(*project)) {
        if (!foreground->path().isEmpty() && QFile::exists(foreground->path())) QFile::remove(foreground->path());
      }
    }
    return true;
  }
  // An unchanged project passes without a question.
  if (project->matchesSavedFile(d->projectPath)) return true;
  const QMessageBox::StandardButton answer = common::prompter().message(
      this, QMessageBox::Warning, common::applicationDisplayName(),
      tr("Do you want to save the changes to '%1'?\t").arg(projectDisplayName(d->projectPath)),
      QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
  // A save that fails or is cancelled gives false, so the caller stops and the changes stay open.
  // It calls saveProject() and not the slot: a command holds the scope already, and the slot would
  // be refused.
  if (answer == QMessageBox::Save) return saveProject();
  // Cancel gives false and stops the caller.
  return answer == QMessageBox::Discard;
}

void MainAppWindow::SlotNewProject() {
  CommandScope scope(this);
  if (!scope.active()) return;
  if (querySaveChanges()) newProject();
}

// While a plug-in picture is open the file is not opened, though the result is true. Otherwise the
// first matching kind decides the mode, and a file of no known kind gives false, as does a refused
// command or a cancelled save question.
bool MainAppWindow::SlotMacHandleFileOpen(QString filename) {
  if (d->projectMode() == app::kOpenPluginFile) return true;
  CommandScope scope(this);
  if (!scope.active()) return false;
  if (!querySaveChanges()) return false;
  bool openable = false;
  if (common::isProjectFile(filename, openable)) {
    openProject(app::kOpenProjectFile, filename);
  } else if (common::isPluginHandOverFile(filename)) {
    openProject(app::kOpenPluginFile, filename);
  } else if (common::isImageFile(filename)) {
    openProject(app::kOpenImageFile, filename);
  } else {
    return false;
  }
  return true;
}

// The slot takes the scope and loadProject() does the work; an empty name makes it ask for a file.
void MainAppWindow::SlotLoadProject(QString filename) {
  CommandScope scope(this);
  if (!scope.active()) return;
  loadProject(filename);
}

void MainAppWindow::SlotLoadProject() { SlotLoadProject(QString()); }

// The save question comes before the file dialog, so cancelling it spares the user from choosing a
// file in vain.
void MainAppWindow::loadProject(const QString& filename) {
  if (!querySaveChanges()) return;
  QString path = filename;
  if (path.isEmpty()) {
    path = common::prompter().openFileName(
        this, tr("Open Project"), startFolder(),
        tr("All Mattora projects (*.mtr6pro *.mtr6 *.mtr6lite *.mtr5pro *.mtr5 *.mtr5lite *.mtr4pro *.mtr3pro);;"
           "Mattora 6 projects (*.mtr6pro *.mtr6 *.mtr6lite);;Mattora 5 projects (*.mtr5pro *.mtr5 *.mtr5lite);;"
           "Mattora 4 projects (*.mtr4pro);;Mattora 3 projects (*.mtr3pro)"));
    if (path.isEmpty()) return;
  }
  // Also done for a path that was passed in, so opening a recent project moves the folder where
  // the next dialog starts.
  Settings::setStringValue(QStringLiteral("RecentFolders"), QStringLiteral("project"), QFileInfo(path).absolutePath());
  openProject(app::kOpenProjectFile, path);
}

// False also means that another command was running and nothing was saved.
bool MainAppWindow::SlotSaveProject() {
  CommandScope scope(this);
  return scope.active() && saveProject();
}

bool MainAppWindow::SlotSaveAsProject() {
  CommandScope scope(this);
  return scope.active() && saveAsProject();
}

// Ends in one of three ways: Save As when there is no file yet, an offer to save a copy when the
// file has an older format, or a write to the same path. The result is true only if a file was
// written.
bool MainAppWindow::saveProject() {
  if (d->projectPath.isNull()) return saveAsProject();
  struct OldFormat {
    const char* suffix;
    const char* edition;
  };
  static const OldFormat kOldFormats[] = {{".mtr3pro", "Mattora 3 Pro"}, {".mtr4pro", "Mattora 4 Pro"},
                                          {".mtr5pro", "Mattora 5 Pro"}, {".mtr5lite", "Mattora 5 Lite"},
                                          {".mtr5", "Mattora 5"},        {".mtr6lite", "Mattora 6 Lite"},
                                          {".mtr6", "Mattora 6"}};
  const QString lower = d->projectPath.toLower();
  // Suffixes must match at the very end of the lower-cased path, so the order of the table does
  // not matter: "Album.MTR5LITE" matches ".mtr5lite", while "album.mtr6pro" does not match ".mtr6"
  // and goes on to the normal save.
  for (const OldFormat& format : kOldFormats) {
    if (!lower.endsWith(QLatin1String(format.suffix))) continue;
    // A file of an older format is never overwritten in place.
    const QString question = tr("The current project is in %1 format and must be upgraded.\n\n"
                                "Do you want to save a copy as a Mattora 6 Pro project?")
                                 .arg(QLatin1String(format.edition));
    if (common::prompter().question(this, question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
      return saveAsProject();
    }
    // Declining writes nothing, and the false result also stops a command that was waiting for
    // this save.
    return false;
  }
  return saveProjectTo(d->projectPath);
}

// Proposes a file named after the foreground layer, or just the folder when there is no layer or
// it has no name.
bool MainAppWindow::saveAsProject() {
  const std::shared_ptr<app::Project> project = d->project();
  if (!project) return false;
  QString name;
  if (const std::shared_ptr<app::ImageLayer> foreground = currentForeground(*project)) {
    // A layer's name comes from the project file: it may hold a folder
    // separator, which would start the dialog somewhere else.
    if (!foreground->name().isEmpty()) name = common::plainFileName(foreground->name()) + kProjectSuffix;
  }
  const QString start = name.isEmpty() ? startFolder() : QFileInfo(QDir(startFolder()), name).absoluteFilePath();
  // The suffix is completed before anything is asked about replacing a file,
  // so that the question is about the file that will be written.
  const QString path = common::prompter().fileToWrite(this, tr("Save Project"), start,
                                                      tr("Mattora 6 Pro projects (*.mtr6pro)"),
                                                      kProjectSuffix.mid(1));
  if (path.isEmpty()) return false;
  Settings::setStringValue(QStringLiteral("RecentFolders"), QStringLiteral("project"),
                           QFileInfo(path).absolutePath());
  return saveProjectTo(path);
}

// Called right after a project is set up, so that the stamp belongs to the project now held and
// not to the one before it.
void MainAppWindow::rememberProjectFileRead() {
  const std::shared_ptr<app::Project> project = d->project();
  d->projectStamp = project ? project->fileStamp() : app::FileStamp();
}

// Guards only the file this window is already working on. Another path chosen in Save As has had
// its own question about replacing in the file dialog.
bool MainAppWindow::mayReplaceProjectFile(const QString& path) {
  if (path != d->projectPath || !d->projectStamp.exists()) return true;
  const app::FileStamp now = app::FileStamp::of(path);
  // A file that is gone holds nothing to lose. The status-change time is
  // left out: the rename that put this window's own save in place moves it,
  // and so does the user making the file read-only and back.
  if (!now.exists() || now.sameWriting(d->projectStamp)) return true;
  const QString text = tr("The project file %1 was changed by another program since it was opened or saved here.\n\n"
                          "Do you want to replace it with this version?")
                           .arg(QFileInfo(path).fileName());
  // The answer is an index into the button texts: 0 is Replace, and anything else keeps the file
  // on disk.
  return common::prompter().choose(this, QMessageBox::Warning, common::applicationDisplayName(), text,
                                   {tr("Replace"), tr("Cancel")}, 1, 1) == 0;
}

// Every save ends here. A refusal or a failed write returns before the stamp and the path change,
// so the window goes on treating the project as it did before.
bool MainAppWindow::saveProjectTo(const QString& path) {
  const std::shared_ptr<app::Project> project = d->project();
  if (!project) return false;
  // Cancelled, the file keeps the other program's version and the window
  // its own changes, still unsaved.
  if (!mayReplaceProjectFile(path)) return false;
  common::setOrChangeOverrideCursorShape(Qt::BusyCursor);
  QString cause;
  app::FileStamp written;
  const int result = project->save(path, QCoreApplication::applicationVersion(), Settings::saveWithRelativePaths(),
                                   kProjectFileFormat, &cause, &written);
  // Restored before a box can open, so the user does not meet the busy cursor over the error
  // message.
  common::restoreOverrideCursor();
  if (result != 0) {
    QString text = tr("Could not save the project to:\n\n%1").arg(path);
    // The system's reason, when there is one, tells the user what to mend
    // (a full disk, a read-only file).
    if (!cause.isEmpty()) text += QStringLiteral("\n\n") + cause;
    common::prompter().warning(this, text);
    return false;
  }
  // The stamp comes from the save itself and not from a later look at the file, so a write by
  // another program just afterwards still shows as a difference next time.
  d->projectStamp = written;
  // A project made around a photo passes true here, which makes setProjectPath() keep the new path
  // instead of treating it as a photo just opened.
  setProjectPath(path, project->openMode() == app::kOpenImageFile);
  return true;
}

// Goes to openProject() without the save question: its own question already covers giving up the
// changes. Without a project file there is nothing to go back to, and it returns before asking.
void MainAppWindow::SlotRevertProject() {
  CommandScope scope(this);
  if (!scope.active() || d->projectPath.isEmpty()) return;
  const int answer = common::prompter().choose(
      this, QMessageBox::Warning, common::applicationDisplayName(),
      tr("Are you sure you want to revert to the saved version of this project?"),
      {tr("Continue"), tr("Cancel")}, 0, 1);
  if (answer == 0) openProject(app::kOpenProjectFile, d->projectPath);
}

void MainAppWindow::newProject() { replaceDocument(app::kOpenProjectFile, QString(), true); }

void MainAppWindow::openProject(int mode, const QString& path) { replaceDocument(mode, path, false); }

// Swaps the project under a living window: tidy the old one's cache, take down the views that hold
// it, create the new one, build the views again and then announce it. The steps cannot change
// places, because a view left standing would point into a project that is gone. A blank request
// ignores the path and the mode.
void MainAppWindow::replaceDocument(int mode, const QString& path, bool blank) {
  common::setOrChangeOverrideCursorShape(Qt::BusyCursor);
  // A project without a file was never saved under a name, so its cached thumbnails go with it.
  // This must happen while the old project can still tell its folder.
  if (const std::shared_ptr<app::Project> old = d->project()) {
    // An empty name would name the whole cache.
    if (d->projectPath.isEmpty() && !old->currentThumbnailFolder().isEmpty()) {
      const QString folder = common::cacheFolderPath(old->currentThumbnailFolder());
      if (!folder.isEmpty()) common::removeFolderRecursively(folder);
    }
  }
  // The Edit screen and the toolbox's sections hold the old project; they
  // go before it does and are made anew around the new one. In between the
  // stack shows whichever page it falls on (the Help page, next after
  // Edit), so no box may open and run an event loop until they are back.
  d->toolbox->releaseSections();
  // Detached first, so no notification reaches the screen while it is being taken down.
  d->edit->setModel(nullptr);
  // Kept so that the new screen returns to the same place in the stack.
  const int editIndex = d->stack->indexOf(d->edit);
  d->stack->removeWidget(d->edit);
  // Removing a page from the stack does not delete it. It is deleted at once and not with
  // deleteLater(), so its hold on the old project ends before the new one is made.
  delete d->edit;
  d->edit = nullptr;
  d->fileStateTracker.clear();

  const QString request = blank ? QString() : path;
  const int requestMode = blank ? app::kOpenProjectFile : mode;
  common::MtrApplication* application = common::MtrApplication::instance();
  QString warning;
  // The application does the work when this window shows its document; a window built on a
  // document of its own uses the free function. Both return 0 for success.
  const int result = application && application->document() == d->document
                         ? application->createStartupProject(requestMode, request, &warning)
                         : common::createStartupProject(*d->document, requestMode, request, &warning);
  // Only a blank project that cannot be made ends the program. A file that fails to open leaves
  // the path empty, and any warning text is shown at the end.
  const bool failed = blank && result != 0;
  if (!blank) setProjectPath(result == 0 ? path : QString(), false);
  rememberProjectFileRead();

  d->edit = new EditScreen(d->owner, this);
  d->stack->insertWidget(editIndex, d->edit);
  d->edit->setModel(d->owner.windowSystem, {common::DataTypeWindowSystem});
  d->toolbox->buildSections();
  // By now the Edit screen and the toolbox are back, so a box may run its event loop. Result 56
  // selects the text about memory, any other failure the general one.
  if (failed) {
    common::restoreOverrideCursor();
    common::prompter().critical(
        this, result == 56 ? tr("There is not enough memory available to run Mattora.Exiting other programs before "
                                "opening Mattora may solve this problem. Mattora will now quit.")
                           : tr("There was a problem starting the application.  Please re-install the program."));
    QCoreApplication::quit();
    // quit() does not end the program on the spot, so the rest of the setup has to be skipped
    // here.
    return;
  }
  if (blank) setProjectPath(QString(), false);
  d->owner.windowSystem->setScreen(common::ScreenEdit);
  // After a failed open the requested mode no longer applies: the mode is taken from the project
  // that is actually there.
  postProjectSetUp(blank ? app::kOpenProjectFile : (result == 0 ? mode : d->projectMode()), true);
  common::restoreOverrideCursor();
  // Over the Edit screen of the project that took the file's place.
  if (!warning.isEmpty()) common::prompter().warning(this, warning);
}

// The flag must be set before close(), because the save check on closing would otherwise delete
// the hand-over file.
void MainAppWindow::SlotSendBackToPhotoshop() {
  d->sentBack = true;
  if (exportToImageEditorFunction()) exportToImageEditorFunction()(d->model, this);
  close();
}

// With the flag unset, closing deletes the hand-over file, which tells the waiting plug-in that
// the user cancelled.
void MainAppWindow::SlotCancelPhotoshop() { close(); }

void MainAppWindow::SlotExportCanvas() {
  CommandScope scope(this);
  if (scope.active() && exportCanvasFunction()) exportCanvasFunction()(d->model, this);
}

void MainAppWindow::SlotEmailCanvas() {
  CommandScope scope(this);
  if (!scope.active() || !emailDialogFactory()) return;
  // The factory may return null. A dialog it does return is deleted here, once control is back in
  // the event loop.
  if (QDialog* dialog = emailDialogFactory()(d->model, this)) {
    common::prompter().exec(dialog);
    dialog->deleteLater();
  }
}

// Does more than test: on success it also names the print job. Callers use the dashboard and its
// printing handler without further checks, so they must see true first.
bool MainAppWindow::canPrint() {
  if (common::hasPrinters() && d->owner.dashboard && d->owner.dashboard->printingHandler()) {
    // The job carries the project's name, as the window title does.
    d->owner.dashboard->printingHandler()->setDocumentName(projectDisplayName(d->projectPath));
    return true;
  }
  common::prompter().warning(this, tr(kNoPrinters));
  return false;
}

void MainAppWindow::SlotOpenPageSetup() {
  CommandScope scope(this);
  if (scope.active() && canPrint()) d->owner.dashboard->printingHandler()->pageSetup();
}

void MainAppWindow::SlotOpenPrintPreview() {
  CommandScope scope(this);
  if (scope.active() && canPrint()) d->owner.dashboard->printingHandler()->printPreview(QSize(width(), height()));
}

void MainAppWindow::SlotPrintCanvas() {
  CommandScope scope(this);
  if (!scope.active() || !canPrint()) return;
  if (!d->owner.dashboard->printingHandler()->printCanvas()) {
    common::prompter().warning(this, tr("Could not create the image for printing."));
  }
}

void MainAppWindow::SlotShowOptionsDialog() {
  CommandScope scope(this);
  if (!scope.active()) return;
  const WatchedSettings before = WatchedSettings::read();
  // The dialog is free to store what it likes; the window only compares the settings before and
  // after it.
  if (QDialog* dialog = optionsDialogFactory()(d->owner.windowSystem->document(), this)) {
    common::prompter().exec(dialog);
    dialog->deleteLater();
  }
  const WatchedSettings after = WatchedSettings::read();
  // Sent without a value, so it says only that the setting has changed.
  if (after.toolsetPosition != before.toolsetPosition) postWindowSystem(common::DataFieldToolsetPosition, {});
  if (after.viewerControlsPosition != before.viewerControlsPosition) {
    postWindowSystem(common::DataFieldViewerControlsPosition, {});
  }
  if (!after.sameColor(before)) {
    // The document gets the new settings before the notifications go out, so listeners that redraw
    // already find them.
    if (d->document) d->document->applyColorSettings(after.color);
    postApplication(common::DataFieldForegroundColorManagement);
    postApplication(common::DataFieldBackgroundColorManagement);
  }
}

void MainAppWindow::SlotShowAboutDialog() {
  hideFileMenuFirst();
  common::prompter().exec(new common::AboutDialog(this));
}

// Losing focus records the state of the project's files and gaining it compares, which is how
// edits made in another program are noticed.
void MainAppWindow::SlotApplicationActivated(bool activated) {
  const std::shared_ptr<app::Project> project = d->project();
  if (!project) return;
  if (!activated) {
    d->fileStateTracker.record(*project);
    return;
  }
  d->fileStateTracker.compare(*project);
  // Follows the comparison, so listeners see its outcome.
  postApplication(common::DataFieldApplicationActivated);
  SlotCheckMonitorProfile();
  if (project->openMode() == app::kOpenPluginFile) checkPluginImage();
}

void MainAppWindow::checkPluginImage() {
  const std::shared_ptr<app::Project> project = d->project();
  if (!project || d->pluginImageLost) return;
  const std::shared_ptr<app::ImageLayer> foreground = currentForeground(*project);
  if (!foreground || QFile::exists(foreground->path())) return;
  // Set before the box opens: showing it can make the application active again, which leads back
  // to this method.
  d->pluginImageLost = true;
  common::prompter().information(this, tr("Image file no longer exists, Mattora will now close"));
  // Sent through the shared controller and not as a direct close(), so other listeners hear it
  // too; the constructor connected it to SlotCloseApplication().
  emit d->document->signalSlotController()->SignalCloseApplication();
}

void MainAppWindow::SlotCheckMonitorProfile() {
  // A check can also come from the application being activated while the timer still runs;
  // stopping it avoids a second check for the same move.
  d->monitorTimer->stop();
  if (!d->document || !d->document->colorProfileManager()) return;
  // Listeners are told only when updateMonitorProfile() reports true, so moving the window about
  // on one monitor need not redraw anything.
  if (d->document->colorProfileManager()->updateMonitorProfile(mapToGlobal(rect().center()))) {
    postApplication(common::DataFieldMonitorProfile);
  }
}

void MainAppWindow::SlotCloseApplication() {
  d->closeRequested = true;
  close();
}

bool MainAppWindow::event(QEvent* event) {
  // start() begins the wait again each time, so a drag with many move events leads to one check,
  // 1000 ms after the last of them.
  if (event->type() == QEvent::Move) d->monitorTimer->start(kMonitorCheckDelayMs);
  return QMainWindow::event(event);
}

bool MainAppWindow::focusNextPrevChild(bool next) {
  // Set up again at each step, because replaceDocument() makes the Edit screen and the toolbox's
  // sections anew and an order fixed once would miss them.
  orderTabStops(this, {ribbon(), editScreen()->toolsetWidget(), editScreen()->viewer(), toolbox()});
  const bool moved = QMainWindow::focusNextPrevChild(next);
  // Comes after the move, so it is the newly focused widget that is brought into view.
  scrollFocusIntoView(QApplication::focusWidget());
  return moved;
}

void MainAppWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(38, 38, 38));
  painter.drawRect(rect());
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QColor(255, 255, 255, 12));
  // The two lines lie at y 55 and 56, just under the ribbon; with an alpha of 12 and then 4 out of
  // 255 they are barely lighter than the background.
  painter.drawLine(0, kRibbonHeight, width(), kRibbonHeight);
  painter.setPen(QColor(255, 255, 255, 4));
  painter.drawLine(0, kRibbonHeight + 1, width(), kRibbonHeight + 1);
  // Continues the glow the ribbon draws at its own top-left corner.
  painter.drawPixmap(0, -kRibbonHeight, d->glow);
}

void MainAppWindow::showEvent(QShowEvent* event) {
  d->shown = true;
  QMainWindow::showEvent(event);
}

void MainAppWindow::closeEvent(QCloseEvent* event) {
  // Exit on the file menu page, its shortcut and the window's own close
  // button all come here, and the save question may follow.
  hideFileMenuFirst();
  // Comes before anything is stored or removed: a refused close leaves the settings, the cache and
  // the window as they were.
  if (!querySaveChanges()) {
    event->ignore();
    return;
  }
  const std::shared_ptr<app::Project> project = d->project();
  // A window that never showed (a plug-in start that failed) has no place
  // on screen and no output values the user chose: the stored ones stay.
  if (d->shown) {
    Settings::setMainWindowGeometry(saveGeometry());
    Settings::setMainWindowState(saveState(0));
  }
  if (project && d->shown) {
    // Each setter drops a value outside its range and keeps the stored one.
    app::ExportSettings& output = project->exportSettings();
    Settings::setExportFormat(output.format());
    Settings::setExportQuality(output.quality());
    Settings::setExportPngCompression(output.pngCompressionLevel());
    Settings::setExportTiffCompressionType(output.tiffCompressionType());
    Settings::setExportEmbedColorProfile(output.embedColorProfile());
    Settings::setExportPreserveExifData(output.preserveExifData());
    app::Canvas& canvas = project->canvas();
    Settings::setCanvasDimensionType(canvas.canvasDimensionType());
    Settings::setCanvasPresetType(canvas.canvasPresetType());
    Settings::setCanvasActualWidth(canvas.actualWidth());
    Settings::setCanvasActualHeight(canvas.actualHeight());
    Settings::setCanvasWidth(canvas.width());
    Settings::setCanvasHeight(canvas.height());
    Settings::setCanvasOrientation(canvas.orientation());
    Settings::setCanvasDpi(canvas.dpi());
    Settings::setCanvasPrintAsCard(canvas.printAsCard());
  }
  // An empty name would name the whole cache.
  if (project && d->projectPath.isEmpty() && !project->currentThumbnailFolder().isEmpty()) {
    // The same tidying as in replaceDocument(): a project without a file leaves no thumbnails
    // behind.
    const QString folder = common::cacheFolderPath(project->currentThumbnailFolder());
    if (!folder.isEmpty()) common::removeFolderRecursively(folder);
  }
  // Reached only when the window really closes. It uses the number of days set on the general
  // options page.
  common::pruneThumbnailCache(Settings::daysToKeepThumbnailCacheFiles());
  event->accept();
}

void MainAppWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Reached only if drops are ever accepted on the window itself; the Edit
  // screen and the toolbox take files today. Never accepts the drag.
  if (d->owner.windowSystem->screen() == common::ScreenEdit) {
    switchToImportForDrag(d->owner.windowSystem, event->mimeData());
  }
}

// Returning null suppresses QMainWindow's own context menu, which would let the user hide the
// toolbox dock.
QMenu* MainAppWindow::createPopupMenu() { return nullptr; }

// Does nothing unless both the page and the window exist. Call it once for each window: connect()
// does not drop duplicates, so a second call would run every command twice.
void connectFileMenu(MainAppWindow* window) {
  common::FileMenuWidget* page = common::MtrApplication::fileMenu();
  if (!page || !window) return;
  using common::FileMenuWidget;
  QObject::connect(page, &FileMenuWidget::SignalNewProject, window, &MainAppWindow::SlotNewProject);
  // The slot has two overloads, and this picks the one without a path, which asks the user for the
  // file.
  QObject::connect(page, &FileMenuWidget::SignalLoadProject, window, qOverload<>(&MainAppWindow::SlotLoadProject));
  QObject::connect(page, &FileMenuWidget::SignalSaveProject, window, &MainAppWindow::SlotSaveProject);
  QObject::connect(page, &FileMenuWidget::SignalSaveAsProject, window, &MainAppWindow::SlotSaveAsProject);
  QObject::connect(page, &FileMenuWidget::SignalRevertProject, window, &MainAppWindow::SlotRevertProject);
  QObject::connect(page, &FileMenuWidget::SignalExportCanvas, window, &MainAppWindow::SlotExportCanvas);
  QObject::connect(page, &FileMenuWidget::SignalEmailCanvas, window, &MainAppWindow::SlotEmailCanvas);
  QObject::connect(page, &FileMenuWidget::SignalPrintCanvas, window, &MainAppWindow::SlotPrintCanvas);
  QObject::connect(page, &FileMenuWidget::SignalShowOptionsDialog, window, &MainAppWindow::SlotShowOptionsDialog);
  // Exit goes straight to close(), so it passes through the save question in closeEvent() and
  // leaves the close-requested flag unset.
  QObject::connect(page, &FileMenuWidget::SignalCloseApplication, window, &QWidget::close);
}

}  // namespace mtr::ui

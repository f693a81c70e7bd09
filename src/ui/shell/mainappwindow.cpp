#include "ui/shell/mainappwindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>

#include "app/color/colorprofilemanager.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/fileidentity.h"
#include "ui/base/paths.h"
#include "ui/base/prompter.h"
#include "ui/base/settings.h"
#include "ui/base/theme.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/model/signalslotcontroller.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/shell/aboutdialog.h"
#include "ui/shell/mtrapplication.h"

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

std::shared_ptr<common::MtrDocument> applicationDocument() {
  common::MtrApplication* application = common::MtrApplication::instance();
  return application ? application->document() : nullptr;
}

std::shared_ptr<common::MattoraModel> applicationModel() {
  common::MtrApplication* application = common::MtrApplication::instance();
  return application && application->dashboard() ? application->dashboard()->model() : nullptr;
}

QString projectDisplayName(const QString& path) {
  return path.isEmpty() ? MainAppWindow::tr("Untitled Project") : QFileInfo(path).completeBaseName();
}

QString startFolder() {
  const QString folder = Settings::stringValue(QStringLiteral("RecentFolders"), QStringLiteral("project"));
  return folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) : folder;
}

std::shared_ptr<app::ImageLayer> currentForeground(const app::Project& project) {
  const std::shared_ptr<app::LayerManager> layers = project.layerManager();
  return layers->foregroundLayer(layers->currentForegroundId());
}

}  // namespace

struct MainAppWindow::MainAppWindowImpl {
  std::shared_ptr<common::MtrDocument> document;
  std::shared_ptr<common::MattoraModel> model;
  std::shared_ptr<WindowSystemModel> windowSystem;
  QStackedWidget* stack = nullptr;
  QString projectPath;
  QTimer* monitorTimer = nullptr;
  common::FileStateTracker fileStateTracker;
  bool pluginImageLost = false;
  bool closeRequested = false;

  std::shared_ptr<app::Project> project() const { return document ? document->project() : nullptr; }
  int projectMode() const {
    const std::shared_ptr<app::Project> current = project();
    return current ? current->openMode() : app::kOpenProjectFile;
  }
};

MainAppWindow::MainAppWindow(const QString& startPath, Qt::WindowFlags flags)
    : MainAppWindow(applicationDocument(), applicationModel(), startPath, flags) {}

MainAppWindow::MainAppWindow(std::shared_ptr<common::MtrDocument> document,
                             std::shared_ptr<common::MattoraModel> model, const QString& startPath,
                             Qt::WindowFlags flags)
    : QMainWindow(nullptr, flags), d(std::make_unique<MainAppWindowImpl>()) {
  d->document = std::move(document);
  d->model = std::move(model);
  d->windowSystem = std::make_shared<WindowSystemModel>(d->document);
  d->stack = new QStackedWidget(this);
  d->monitorTimer = new QTimer(this);
  d->monitorTimer->setSingleShot(true);
  common::setApplicationWindowIcon(this);
  setModel(d->windowSystem, {common::DataTypeWindowSystem});

  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setCorner(Qt::TopRightCorner, Qt::TopDockWidgetArea);
  setCorner(Qt::TopLeftCorner, Qt::TopDockWidgetArea);
  setDockOptions(QMainWindow::AnimatedDocks);
  setCentralWidget(d->stack);

  const QSize screen = common::primaryScreenGeometry().size();
  if (!screen.isEmpty()) setMaximumSize(screen.expandedTo(kMinimumSize));
  setMinimumSize(kMinimumSize);
  if (!restoreGeometry(Settings::mainWindowGeometry())) setWindowState(Qt::WindowMaximized);
  restoreState(Settings::mainWindowState(), 0);

  if (d->document && d->document->signalSlotController()) {
    common::SignalSlotController* hub = d->document->signalSlotController().get();
    connect(hub, &common::SignalSlotController::SignalApplicationActivated, this,
            &MainAppWindow::SlotApplicationActivated);
    connect(hub, &common::SignalSlotController::SignalCloseApplication, this, &MainAppWindow::SlotCloseApplication);
  }
  connect(d->monitorTimer, &QTimer::timeout, this, &MainAppWindow::SlotCheckMonitorProfile);

  if (d->document && d->document->colorProfileManager()) {
    d->document->colorProfileManager()->updateMonitorProfile(mapToGlobal(rect().center()));
  }
  setProjectPath(startPath, false);

  const int mode = d->projectMode();
  common::ScreenType screenType = common::ScreenEdit;
  if (mode != app::kOpenImageFile && mode != app::kOpenPluginFile && startPath.isEmpty()) {
    screenType = common::ScreenHome;
  }
  d->windowSystem->setScreen(screenType);

  postWindowSystem(common::DataFieldProjectMode, QVariant::fromValue(static_cast<app::MtrProjectMode>(mode)));
  postWindowSystem(common::DataFieldScreen, QVariant::fromValue(screenType));
  postApplication(common::DataFieldClearViews);
  postApplication(common::DataFieldHotFolderSettings);
  postApplication(common::DataFieldProjectOpened);
  const std::shared_ptr<app::Project> project = d->project();
  const int toolset = project ? project->currentToolset() : app::ToolsetImport;
  postWindowSystem(common::DataFieldToolset, QVariant::fromValue(static_cast<app::ToolsetSections>(toolset)));
}

MainAppWindow::~MainAppWindow() { setModel(nullptr); }

std::shared_ptr<WindowSystemModel> MainAppWindow::windowSystemModel() const { return d->windowSystem; }

const QString& MainAppWindow::projectPath() const { return d->projectPath; }

bool MainAppWindow::isCloseRequested() const { return d->closeRequested; }

void MainAppWindow::postWindowSystem(DataField field, const QVariant& value) {
  if (!d->document) return;
  d->windowSystem->notify(Notification(common::DataTypeWindowSystem, d->document->id(), field, value));
}

void MainAppWindow::postApplication(DataField field) {
  if (!d->model || !d->document) return;
  d->model->notify(Notification(common::DataTypeApplication, d->document->id(), field));
}

void MainAppWindow::notified(const common::Notification&) {}

void MainAppWindow::setProjectPath(const QString& path, bool saved) {
  setWindowModified(false);
  const QString name = common::applicationDisplayName();
  const int mode = d->projectMode();
  if (!saved && mode == app::kOpenImageFile) {
    setWindowTitle(QStringLiteral("%1 - %2").arg(tr("Untitled Project"), name));
    return;
  }
  if (mode == app::kOpenPluginFile) {
    setWindowTitle(name);
    return;
  }
  d->projectPath = path;
  setWindowTitle(QStringLiteral("%1 - %2").arg(projectDisplayName(path), name));
  if (!path.isEmpty()) {
    Settings::addToRecentList(QStringLiteral("MRU"), QStringLiteral("Project"), path, common::maxRecentProjects());
  }
}

bool MainAppWindow::querySaveChanges() {
  const std::shared_ptr<app::Project> project = d->project();
  if (!project) return true;
  if (project->openMode() == app::kOpenPluginFile) {
    // The plug-in waits for its hand-over file: gone means cancelled.
    if (const std::shared_ptr<app::ImageLayer> foreground = currentForeground(*project)) {
      if (!foreground->path().isEmpty() && QFile::exists(foreground->path())) QFile::remove(foreground->path());
    }
    return true;
  }
  if (project->matchesSavedFile(d->projectPath)) return true;
  const QMessageBox::StandardButton answer = common::prompter().message(
      this, QMessageBox::Warning, common::applicationDisplayName(),
      tr("Do you want to save the changes to '%1'?\t").arg(projectDisplayName(d->projectPath)),
      QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
  if (answer == QMessageBox::Save) return SlotSaveProject();
  return answer == QMessageBox::Discard;
}

bool MainAppWindow::SlotSaveProject() {
  if (d->projectPath.isNull()) return SlotSaveAsProject();
  struct OldFormat {
    const char* suffix;
    const char* edition;
  };
  static const OldFormat kOldFormats[] = {{".mtr3pro", "Mattora 3 Pro"}, {".mtr4pro", "Mattora 4 Pro"},
                                          {".mtr5pro", "Mattora 5 Pro"}, {".mtr5lite", "Mattora 5 Lite"},
                                          {".mtr5", "Mattora 5"},        {".mtr6lite", "Mattora 6 Lite"},
                                          {".mtr6", "Mattora 6"}};
  const QString lower = d->projectPath.toLower();
  for (const OldFormat& format : kOldFormats) {
    if (!lower.endsWith(QLatin1String(format.suffix))) continue;
    // A file of an older format is never overwritten in place.
    const QString question = tr("The current project is in %1 format and must be upgraded.\n\n"
                                "Do you want to save a copy as a Mattora 6 Pro project?")
                                 .arg(QLatin1String(format.edition));
    if (common::prompter().question(this, question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
      return SlotSaveAsProject();
    }
    return false;
  }
  return saveProjectTo(d->projectPath);
}

bool MainAppWindow::SlotSaveAsProject() {
  const std::shared_ptr<app::Project> project = d->project();
  if (!project) return false;
  QString name;
  if (const std::shared_ptr<app::ImageLayer> foreground = currentForeground(*project)) {
    if (!foreground->name().isEmpty()) name = foreground->name() + kProjectSuffix;
  }
  const QString start = name.isEmpty() ? startFolder() : QFileInfo(QDir(startFolder()), name).absoluteFilePath();
  QString path = common::prompter().saveFileName(this, tr("Save Project"), start,
                                                 tr("Mattora 6 Pro projects (*.mtr6pro)"));
  if (path.isEmpty()) return false;
  // This platform's file dialogs leave the suffix to the program.
  if (!path.endsWith(kProjectSuffix, Qt::CaseInsensitive)) path += kProjectSuffix;
  Settings::setStringValue(QStringLiteral("RecentFolders"), QStringLiteral("project"),
                           QFileInfo(path).absolutePath());
  return saveProjectTo(path);
}

bool MainAppWindow::saveProjectTo(const QString& path) {
  const std::shared_ptr<app::Project> project = d->project();
  if (!project) return false;
  common::setOrChangeOverrideCursorShape(Qt::BusyCursor);
  const int result = project->save(path, QCoreApplication::applicationVersion(), Settings::saveWithRelativePaths(),
                                   kProjectFileFormat);
  common::restoreOverrideCursor();
  if (result != 0) {
    common::prompter().warning(this, tr("Could not save the project to:\n\n%1").arg(path));
    return false;
  }
  setProjectPath(path, project->openMode() == app::kOpenImageFile);
  return true;
}

void MainAppWindow::SlotShowAboutDialog() { common::prompter().exec(new common::AboutDialog(this)); }

void MainAppWindow::SlotApplicationActivated(bool activated) {
  const std::shared_ptr<app::Project> project = d->project();
  if (!project) return;
  if (!activated) {
    d->fileStateTracker.record(*project);
    return;
  }
  d->fileStateTracker.compare(*project);
  postApplication(common::DataFieldApplicationActivated);
  SlotCheckMonitorProfile();
  if (project->openMode() == app::kOpenPluginFile) checkPluginImage();
}

void MainAppWindow::checkPluginImage() {
  const std::shared_ptr<app::Project> project = d->project();
  if (!project || d->pluginImageLost) return;
  const std::shared_ptr<app::ImageLayer> foreground = currentForeground(*project);
  if (!foreground || QFile::exists(foreground->path())) return;
  d->pluginImageLost = true;
  common::prompter().information(this, tr("Image file no longer exists, Mattora will now close"));
  emit d->document->signalSlotController()->SignalCloseApplication();
}

void MainAppWindow::SlotCheckMonitorProfile() {
  d->monitorTimer->stop();
  if (!d->document || !d->document->colorProfileManager()) return;
  if (d->document->colorProfileManager()->updateMonitorProfile(mapToGlobal(rect().center()))) {
    postApplication(common::DataFieldMonitorProfile);
  }
}

void MainAppWindow::SlotCloseApplication() {
  d->closeRequested = true;
  close();
}

bool MainAppWindow::event(QEvent* event) {
  if (event->type() == QEvent::Move) d->monitorTimer->start(kMonitorCheckDelayMs);
  return QMainWindow::event(event);
}

void MainAppWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(38, 38, 38));
  painter.drawRect(rect());
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QColor(255, 255, 255, 12));
  painter.drawLine(0, kRibbonHeight, width(), kRibbonHeight);
  painter.setPen(QColor(255, 255, 255, 4));
  painter.drawLine(0, kRibbonHeight + 1, width(), kRibbonHeight + 1);
}

void MainAppWindow::closeEvent(QCloseEvent* event) {
  if (!querySaveChanges()) {
    event->ignore();
    return;
  }
  Settings::setMainWindowGeometry(saveGeometry());
  Settings::setMainWindowState(saveState(0));
  if (const std::shared_ptr<app::Project> project = d->project()) {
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
    // An empty name would name the whole cache.
    if (d->projectPath.isEmpty() && !project->currentThumbnailFolder().isEmpty()) {
      const QString folder = common::cacheFolderPath(project->currentThumbnailFolder());
      if (!folder.isEmpty()) common::removeFolderRecursively(folder);
    }
  }
  common::pruneThumbnailCache(Settings::daysToKeepThumbnailCacheFiles());
  event->accept();
}

QMenu* MainAppWindow::createPopupMenu() { return nullptr; }

}  // namespace mtr::ui

#pragma once

#include <QMainWindow>

#include <functional>
#include <memory>

#include "ui/model/modelobserveradaptor.h"
#include "ui/model/windowsystemmodel.h"

class QDialog;

namespace mtr::ui::common {
class MattoraModel;
class MtrDashboard;
class MtrDocument;
}  // namespace mtr::ui::common

namespace mtr::ui {

class EditScreen;
class RibbonBar;
class ToolboxDockWidget;

// The one top-level window: the ribbon on top, the Home, Edit and Help
// screens in a stack, the toolbox at the side. It owns the window-system
// model, keeps the current project's path and the title, hosts the project
// and output commands, watches the monitor under it, notices image files
// changed outside while the application was in the background, and stores
// its geometry and the project's output values as the defaults of the next
// blank project when it closes.
class MainAppWindow : public QMainWindow, public common::ModelObserverAdaptor<WindowSystemModel> {
  Q_OBJECT
public:
  // Builds the options dialog for one opening; the dialog writes the
  // settings itself.
  using OptionsDialogFactory = std::function<QDialog*(std::shared_ptr<common::MtrDocument>, QWidget* parent)>;
  // The e-mail dialog for one sending; null: nothing to run.
  using EmailDialogFactory = std::function<QDialog*(std::shared_ptr<common::MattoraModel>, QWidget* parent)>;
  // The export of the canvas to a file, and the send-back of plug-in mode.
  using CanvasExport = std::function<void(std::shared_ptr<common::MattoraModel>, QWidget* parent)>;

  // Told the page name ("home", "edit", "help") of every screen the window
  // switches to, for the web pages' script.
  using ScreenAnnouncer = std::function<void(const QString& pageName)>;

  static void setOptionsDialogFactory(OptionsDialogFactory factory);
  static void setScreenAnnouncer(ScreenAnnouncer announcer);
  static void setEmailDialogFactory(EmailDialogFactory factory);
  static void setExportCanvas(CanvasExport exportCanvas);
  static void setExportToImageEditor(CanvasExport exportToImageEditor);

  // The application's document and panel factory. `startPath` is the file
  // start-up opened (empty for a blank project).
  explicit MainAppWindow(const QString& startPath, Qt::WindowFlags flags = {});
  // The same over a given document and panel factory.
  MainAppWindow(std::shared_ptr<common::MtrDocument> document, std::shared_ptr<common::MtrDashboard> dashboard,
                const QString& startPath, Qt::WindowFlags flags = {});
  ~MainAppWindow() override;

  std::shared_ptr<WindowSystemModel> windowSystemModel() const;
  RibbonBar* ribbon() const;
  ToolboxDockWidget* toolbox() const;
  EditScreen* editScreen() const;
  QWidget* currentScreen() const;
  // The current project's file; null until a project file is opened or saved.
  const QString& projectPath() const;
  // Stores the path and sets the title; a project file's path goes first in
  // the recent-projects list.
  void setProjectPath(const QString& path, bool saved);
  // Set when something asked the application to close (also while the
  // window was being built).
  bool isCloseRequested() const;
  // The photo lists are still laying in the rows of the project just set up
  // (a slice at a time, on later turns of the event loop).
  bool isListingProject() const;
  // True when the caller may drop the current project: it equals its file
  // (or the blank project), or the user saved or discarded it. In plug-in
  // mode the hand-over file is deleted unless the picture was sent back.
  bool querySaveChanges();

  void notified(const common::Notification& n) override;

public slots:
  void SlotNewProject();
  bool SlotMacHandleFileOpen(QString filename);
  void SlotLoadProject(QString filename);
  void SlotLoadProject();
  bool SlotSaveProject();
  bool SlotSaveAsProject();
  void SlotRevertProject();
  void SlotExportCanvas();
  void SlotEmailCanvas();
  void SlotSendBackToPhotoshop();
  void SlotCancelPhotoshop();
  void SlotOpenPageSetup();
  void SlotOpenPrintPreview();
  void SlotPrintCanvas();
  void SlotShowOptionsDialog();
  void SlotShowAboutDialog();

private slots:
  void SlotApplicationActivated(bool activated);
  void SlotCheckMonitorProfile();
  void SlotCloseApplication();

protected:
  bool event(QEvent* event) override;
  // Tab and Shift+Tab go through the window as it shows: the ribbon, the
  // toolsets, the viewer, the toolbox; a stop in a scrolled panel is
  // scrolled into view.
  bool focusNextPrevChild(bool next) override;
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  QMenu* createPopupMenu() override;

private:
  class CommandScope;

  void newProject();
  void openProject(int mode, const QString& path);
  void replaceDocument(int mode, const QString& path, bool blank);
  void loadProject(const QString& filename);
  bool saveProject();
  bool saveAsProject();
  bool saveProjectTo(const QString& path);
  // Whether a save may replace the file at `path`: asks when it is this
  // window's project file and another program changed it since this window
  // read or wrote it.
  bool mayReplaceProjectFile(const QString& path);
  // Remembers the version of the project file the document was read from.
  void rememberProjectFileRead();
  bool canPrint();
  void checkPluginImage();
  void postProjectSetUp(int mode, bool replaced);
  void postWindowSystem(common::DataField field, const QVariant& value);
  void postApplication(common::DataField field);

  struct MainAppWindowImpl;
  std::unique_ptr<MainAppWindowImpl> d;
};

// Connects the file menu page's commands to the window's slots of the same
// names and its Exit to the window's close(); main calls it once.
void connectFileMenu(MainAppWindow* window);

}  // namespace mtr::ui

#pragma once

#include <QMainWindow>

#include <memory>

#include "ui/model/modelobserveradaptor.h"
#include "ui/model/windowsystemmodel.h"

namespace mtr::ui::common {
class MattoraModel;
class MtrDocument;
}  // namespace mtr::ui::common

namespace mtr::ui {

// The one top-level window: owns the window-system model, keeps the current
// project's path and the title, watches the monitor under it, notices image
// files changed outside while the application was in the background, and
// stores its geometry and the project's output values as the defaults of the
// next blank project when it closes.
class MainAppWindow : public QMainWindow, public common::ModelObserverAdaptor<WindowSystemModel> {
  Q_OBJECT
public:
  // The application's document and Edit-screen model. `startPath` is the
  // file start-up opened (empty for a blank project).
  explicit MainAppWindow(const QString& startPath, Qt::WindowFlags flags = {});
  // The same over a given document and model.
  MainAppWindow(std::shared_ptr<common::MtrDocument> document, std::shared_ptr<common::MattoraModel> model,
                const QString& startPath, Qt::WindowFlags flags = {});
  ~MainAppWindow() override;

  std::shared_ptr<WindowSystemModel> windowSystemModel() const;
  // The current project's file; null until a project file is opened or saved.
  const QString& projectPath() const;
  // Stores the path and sets the title; a saved path goes first in the
  // recent-projects list.
  void setProjectPath(const QString& path, bool saved);
  // Set when something asked the application to close (also while the
  // window was being built).
  bool isCloseRequested() const;
  // True when the caller may drop the current project: it equals its file
  // (or the blank project), or the user saved or discarded it. In plug-in
  // mode the hand-over file is deleted unless the picture was sent back.
  bool querySaveChanges();

  void notified(const common::Notification& n) override;

public slots:
  bool SlotSaveProject();
  bool SlotSaveAsProject();
  void SlotShowAboutDialog();

private slots:
  void SlotApplicationActivated(bool activated);
  void SlotCheckMonitorProfile();
  void SlotCloseApplication();

protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  QMenu* createPopupMenu() override;

private:
  bool saveProjectTo(const QString& path);
  void checkPluginImage();
  void postWindowSystem(common::DataField field, const QVariant& value);
  void postApplication(common::DataField field);

  struct MainAppWindowImpl;
  std::unique_ptr<MainAppWindowImpl> d;
};

}  // namespace mtr::ui

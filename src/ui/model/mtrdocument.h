#pragma once

#include <QString>
#include <QUuid>

#include <memory>

class QWidget;

namespace mtr::app {
class ColorProfileManager;
class Project;
class RenderProcessor;
}  // namespace mtr::app

namespace mtr::ui::common {

class ShortcutsController;
class SignalSlotController;

// The colour settings the document applies to its colour manager; the shell
// reads them from the settings store ("Color" group).
struct ColorSettings {
  bool enableManagement = true;
  int profileType = 0;  // 0 built-in sRGB, 1 custom path, 2 system path
  QString systemProfilePath;
  QString customProfilePath;
  int renderIntent = 0;
  bool alwaysUseEmbedded = false;
};

// The document holder: the one object through which the interface reaches
// the current project, its render pipeline, the colour manager, the keyboard
// shortcuts, the main window and the application-wide signal hub. The
// application object owns the one instance for the whole run; projects and
// render pipelines in it are replaced whenever a project is made or opened,
// while its id stays, so that every record about the document carries the
// same id across new and opened projects.
//
// The shortcut controller belongs to the user-interface base library, which
// sits above this one: the shell makes it and hands it over with
// setShortcutsController right after making the holder. The holder keeps it
// through a shared pointer, whose deleter was fixed where the type is
// complete.
class MtrDocument {
public:
  // A new id, a colour manager and a signal hub; no project, no render
  // pipeline, no shortcut controller, no main window.
  MtrDocument();
  virtual ~MtrDocument();

  MtrDocument(const MtrDocument&) = delete;
  MtrDocument& operator=(const MtrDocument&) = delete;

  const QUuid& id() const;

  std::shared_ptr<app::ColorProfileManager>& colorProfileManager();
  std::shared_ptr<SignalSlotController>& signalSlotController();
  std::shared_ptr<ShortcutsController>& shortcutsController();
  void setShortcutsController(std::shared_ptr<ShortcutsController> controller);

  std::shared_ptr<app::Project>& project();
  const std::shared_ptr<app::Project>& project() const;
  void setProject(std::shared_ptr<app::Project> project);
  std::shared_ptr<app::RenderProcessor>& renderProcessor();
  void setRenderProcessor(std::shared_ptr<app::RenderProcessor> processor);

  // Not owned; the parent of dialogs opened from panels.
  QWidget* mainWindow() const;
  void setMainWindow(QWidget* window);

  // Whether an external image editor was opened on one of the project's
  // photos; not saved with the project.
  bool isExternalEditorOpen() const;
  void setExternalEditorOpen(bool open);

  // Copies the colour settings into the colour manager. A plug-in project
  // runs without colour management, so nothing changes while one is
  // installed. Management switched off leaves intent, embedded flag and
  // working profile as they were; "always use embedded" leaves the working
  // profile as it was.
  void applyColorSettings(const ColorSettings& settings);

private:
  struct MtrDocumentImpl;
  std::unique_ptr<MtrDocumentImpl> d;
};

}  // namespace mtr::ui::common

/*
 * Holds the objects that the parts of the program working on one document share. The signal hub
 * and the colour profiles exist from construction, while the rest is empty until its setter is
 * called. applyColorSettings carries the user's colour options into the profile manager.
 */
#include "ui/model/mtrdocument.h"

#include "app/color/colorprofilemanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "ui/model/signalslotcontroller.h"

namespace mtr::ui::common {

struct MtrDocument::MtrDocumentImpl {
  // Made once per document and without a setter; MattoraModel's records carry it as their object
  // id.
  QUuid id = QUuid::createUuid();
  std::shared_ptr<app::ColorProfileManager> colors = std::make_shared<app::ColorProfileManager>();
  std::shared_ptr<SignalSlotController> hub = std::make_shared<SignalSlotController>();
  std::shared_ptr<ShortcutsController> shortcuts;
  // Not owned: the destructor leaves the window alone.
  QWidget* mainWindow = nullptr;
  std::shared_ptr<app::Project> project;
  std::shared_ptr<app::RenderProcessor> renderer;
  bool externalEditorOpen = false;
};

MtrDocument::MtrDocument() : d(std::make_unique<MtrDocumentImpl>()) {}

MtrDocument::~MtrDocument() {
  // The render pipeline holds the project, and the project's consumers may
  // still post to the hub while they go: release in dependency order.
  d->renderer.reset();
  // Drops this document's reference only; a project that others still hold lives on.
  d->project.reset();
  d->shortcuts.reset();
  d->hub.reset();
  d->colors.reset();
}

const QUuid& MtrDocument::id() const { return d->id; }

std::shared_ptr<app::ColorProfileManager>& MtrDocument::colorProfileManager() { return d->colors; }

std::shared_ptr<SignalSlotController>& MtrDocument::signalSlotController() { return d->hub; }

std::shared_ptr<ShortcutsController>& MtrDocument::shortcutsController() { return d->shortcuts; }

void MtrDocument::setShortcutsController(std::shared_ptr<ShortcutsController> controller) {
  d->shortcuts = std::move(controller);
}

// This refers to the document's own pointer and so follows a later setProject; copy it to keep a
// project alive.
std::shared_ptr<app::Project>& MtrDocument::project() { return d->project; }

const std::shared_ptr<app::Project>& MtrDocument::project() const { return d->project; }

void MtrDocument::setProject(std::shared_ptr<app::Project> project) { d->project = std::move(project); }

std::shared_ptr<app::RenderProcessor>& MtrDocument::renderProcessor() { return d->renderer; }

void MtrDocument::setRenderProcessor(std::shared_ptr<app::RenderProcessor> processor) {
  d->renderer = std::move(processor);
}

QWidget* MtrDocument::mainWindow() const { return d->mainWindow; }

void MtrDocument::setMainWindow(QWidget* window) { d->mainWindow = window; }

bool MtrDocument::isExternalEditorOpen() const { return d->externalEditorOpen; }

void MtrDocument::setExternalEditorOpen(bool open) { d->externalEditorOpen = open; }

// Each early return leaves the later settings as they were: with management off only the switch is
// written, and with embedded profiles always used the working profile is not touched. While a
// project opened as a plug-in file is set, nothing changes.
void MtrDocument::applyColorSettings(const ColorSettings& settings) {
  if (d->project && d->project->openMode() == app::kOpenPluginFile) return;
  app::ColorProfileManager& colors = *d->colors;
  colors.setEnabled(settings.enableManagement);
  if (!settings.enableManagement) return;
  colors.setRenderIntent(settings.renderIntent);
  colors.setAlwaysUseEmbedded(settings.alwaysUseEmbedded);
  if (settings.alwaysUseEmbedded) return;
  // Profile type 1 takes the custom path and 2 the system one; any other type passes the path on
  // empty.
  QString path;
  if (settings.profileType == 1) {
    path = settings.customProfilePath;
  } else if (settings.profileType == 2) {
    path = settings.systemProfilePath;
  }
  // A path that does not load leaves the built-in sRGB profile in force; the
  // options pane has already told the user about an unusable file.
  colors.setWorkingProfile(path);
}

}  // namespace mtr::ui::common

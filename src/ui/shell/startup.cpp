/*
 * Turns the command line into the document's first project and handles errors that end the
 * application. openStartupProject() sorts a single argument into project, plug-in hand-over or
 * photo and passes it to a create callback, whose parameters match the mode and path of
 * createStartupProject(). That function builds the project through a replaceable factory, falls
 * back to a blank one, and installs project and renderer in the document once both exist. Result
 * codes carry failures between these steps, with 0 for success. deliverGuarded() catches
 * exceptions from a callback and ends in showFatalError().
 */
#include "ui/shell/startup.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <new>

#include "app/color/colorprofilemanager.h"
#include "app/files/photoprefetch.h"
#include "app/files/recentphotosources.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "ui/base/mediaactions.h"
#include "ui/base/paths.h"
#include "ui/base/prompter.h"
#include "ui/base/settings.h"
#include "ui/base/theme.h"
#include "ui/model/mtrdocument.h"

namespace mtr::ui::common {

namespace {

// Pixels of the render pipeline's picture: 8-bit BGRA.
constexpr int kPixelFormatBgra8 = 1;
// A headless session has no screen; the alpha-mask renderer still needs a size.
const QSize kFallbackScreenSize(1920, 1080);

ProjectFactory& installedFactory() {
  static ProjectFactory factory;
  return factory;
}

std::shared_ptr<app::Project> makeProject(int mode, const QString& path, int* result) {
  // An empty path in project mode means a new blank project, which has its own constructor; both
  // constructors report through result.
  if (mode == app::kOpenProjectFile && path.isEmpty()) return std::make_shared<app::Project>(result);
  return std::make_shared<app::Project>(mode, path, result);
}

// Builds through the factory; memory running out is a result like any other.
std::shared_ptr<app::Project> buildProject(int mode, const QString& path, int* result) {
  try {
    std::shared_ptr<app::Project> project = projectFactory()(mode, path, result);
    // A factory that returns null without a code would look like success to callers, which test
    // the code, so it gets one here. A non-zero code may still come with a project, which the
    // callers throw away.
    if (!project && *result == 0) *result = app::kMtDefaultProjectFailed;
    return project;
  } catch (const std::bad_alloc&) {
    *result = app::kMtNotEnoughMemory;
    return nullptr;
  }
}

// The blank project that takes the place of one that failed; empty when it
// cannot be built either.
std::shared_ptr<app::Project> blankProject() {
  int result = 0;
  std::shared_ptr<app::Project> project = buildProject(app::kOpenProjectFile, QString(), &result);
  return result == 0 ? project : nullptr;
}

// The output values of the project open when the application last closed.
void applyNewProjectDefaults(app::Project& project) {
  app::ExportSettings& output = project.exportSettings();
  output.setFormat(Settings::exportFormat());
  output.setQuality(Settings::exportQuality());
  output.setPngCompressionLevel(Settings::exportPngCompression());
  output.setTiffCompressionType(Settings::exportTiffCompressionType());
  output.setEmbedColorProfile(Settings::exportEmbedColorProfile());
  output.setPreserveExifData(Settings::exportPreserveExifData());
  app::Canvas& canvas = project.canvas();
  canvas.setCanvasDimensionType(Settings::canvasDimensionType());
  canvas.setCanvasPresetType(Settings::canvasPresetType());
  canvas.setActualSize(Settings::canvasActualWidth(), Settings::canvasActualHeight());
  canvas.setSize(Settings::canvasWidth(), Settings::canvasHeight());
  canvas.setOrientation(Settings::canvasOrientation());
  canvas.setDpi(Settings::canvasDpi());
  canvas.setPrintAsCard(Settings::canvasPrintAsCard());
}

QRect renderScreenRect() {
  QSize size = primaryScreenGeometry().size();
  if (size.isEmpty()) size = kFallbackScreenSize;
  return QRect(QPoint(0, 0), size);
}

}  // namespace

const ProjectFactory& projectFactory() {
  static const ProjectFactory real = makeProject;
  // An empty installed factory counts as none, so setProjectFactory() with an empty one brings the
  // real one back.
  const ProjectFactory& installed = installedFactory();
  return installed ? installed : real;
}

void setProjectFactory(ProjectFactory factory) { installedFactory() = std::move(factory); }

// Returns the code of the first attempt even when a blank project took its place: after a broken
// project file the document holds a blank project with the stored defaults, and the caller still
// gets the non-zero code. A non-zero result therefore does not mean that the document is
// unchanged.
int createStartupProject(MtrDocument& document, int mode, const QString& path, QString* warning) {
  const auto warn = [warning](const QString& text) {
    // With warning given, the text goes to the caller and no box opens here.
    if (warning) {
      *warning = text;
      return;
    }
    QApplication::restoreOverrideCursor();
    prompter().warning(QApplication::activeWindow(), text);
  };
  // A photo decoded ahead, or kept from being shown, for the project before
  // this one is not this one's.
  app::PhotoPrefetch::instance().release();
  app::RecentPhotoSources::instance().release();
  int result = 0;
  std::shared_ptr<app::Project> project;
  bool takesDefaults = true;
  if (mode == app::kOpenImageFile && findNonUtf8Name(path)) {
    // Refused as every other road refuses it: the name would open no file,
    // and the project would start around a missing photo.
    warn(refusedPhotoMessage(path));
    result = app::kMtProjectCannotOpen;
    project = blankProject();
  } else if (mode == app::kOpenImageFile || mode == app::kOpenPluginFile) {
    project = buildProject(mode, path, &result);
    if (result != 0) {
      // The hand-over file is deleted when it cannot be used; a photo that fails to open stays
      // where it is.
      if (mode == app::kOpenPluginFile) QFile::remove(path);
      warn(QCoreApplication::translate("mtr::ui::common::MtrApplication", "Invalid arguments. Mattora will create a blank project."));
      project = blankProject();
    } else if (mode == app::kOpenPluginFile) {
      // A handed-over project, like one read from a project file below, keeps the values it was
      // built with; photos and blank projects take the stored defaults.
      takesDefaults = false;
    }
  } else if (path.isEmpty()) {
    project = buildProject(app::kOpenProjectFile, QString(), &result);
    if (result != 0) project.reset();
  } else {
    project = buildProject(app::kOpenProjectFile, path, &result);
    if (result != 0) {
      warn(QCoreApplication::translate("mtr::ui::common::MtrApplication",
                                       "The project cannot be opened because its contents are invalid.\n\n%1\n\n"
                                       "An empty project will be created instead.")
               .arg(path));
      project = blankProject();
    } else {
      takesDefaults = false;
    }
  }
  // Without any project (the blank one failed too) the document keeps what
  // it had, so nothing ever renders a project that failed to build.
  if (!project) return result != 0 ? result : app::kMtDefaultProjectFailed;

  // A non-zero result means the project is now a blank replacement, without the photo asked for.
  if ((mode == app::kOpenImageFile || mode == app::kOpenPluginFile) && result == 0) {
    // The photo is decoded while the window is built; the canvas would
    // otherwise ask for it only once the window is up and its thumbnail made.
    const auto layers = project->layerManager();
    if (const auto photo = layers->foregroundLayer(layers->currentForegroundId())) {
      // A photo opened from the plug-in host is shown without colour
      // management (set below).
      const bool colourManaged = mode != app::kOpenPluginFile && document.colorProfileManager() &&
                                 document.colorProfileManager()->isEnabled();
      app::PhotoPrefetch::instance().start(photo->path(), colourManaged);
    }
  }
  if (takesDefaults) applyNewProjectDefaults(*project);
  // Set for every project, including one read from a file, because it comes from the viewer's
  // settings and not from the new-project defaults.
  project->setDownsampleFactor(Settings::viewerDownsampleType());

  std::shared_ptr<app::RenderProcessor> renderer;
  try {
    QString cascadeFolder;
    if (!executableFolderPath(cascadeFolder)) cascadeFolder.clear();
    renderer = std::make_shared<app::RenderProcessor>(project, kPixelFormatBgra8, renderScreenRect(), cascadeFolder);
  } catch (const std::bad_alloc&) {
    // Leaves before the document is touched, so it keeps its earlier project and renderer.
    return app::kMtNotEnoughMemory;
  }
  document.setProject(project);
  document.setRenderProcessor(renderer);
  if (mode == app::kOpenPluginFile && result == 0) document.colorProfileManager()->setEnabled(false);

  if (project->currentThumbnailFolder().isEmpty()) {
    // The name is the local time as 17 digits, with the milliseconds last. A project that already
    // has a folder keeps it.
    project->setCurrentThumbnailFolder(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz")));
  }
  return result;
}

bool openStartupProject(const std::function<int(int mode, const QString& path)>& create,
                        const QStringList& arguments, QString& startPath, QWidget* messageParent) {
  const auto outOfMemory = [&] {
    QApplication::restoreOverrideCursor();
    prompter().critical(messageParent,
                        QCoreApplication::translate("main",
                                                    "There is not enough memory available to start the application."
                                                    "\n\nExiting other programs may solve this problem."));
    return false;
  };

  // The first argument is the program itself, so two entries mean one path; with none, or with
  // several, a blank project starts.
  if (arguments.size() == 2) {
    const QString path = arguments.at(1);
    // Stays -1, which is not success, when nothing is tried: an unknown file type, or a project
    // file this edition cannot open.
    int result = -1;
    bool openable = false;
    if (isProjectFile(path, openable)) {
      if (openable) {
        result = create(app::kOpenProjectFile, path);
      } else {
        QApplication::restoreOverrideCursor();
        prompter().warning(messageParent,
                           QCoreApplication::translate("main",
                                                       "This Mattora project file cannot be opened by this product "
                                                       "edition.\n\n%1\n\nAn empty project will be created instead.")
                               .arg(path));
      }
    } else if (isPluginHandOverFile(path)) {
      result = create(app::kOpenPluginFile, path);
    } else if (isImageFile(path)) {
      result = create(app::kOpenImageFile, path);
    }
    if (result == 0) {
      // Set only on success; after a fallback to the blank project the caller's string is
      // unchanged.
      startPath = path;
      return true;
    }
    if (result == app::kMtNotEnoughMemory) return outOfMemory();
  }

  const int result = create(app::kOpenProjectFile, QString());
  if (result == 0) return true;
  if (result == app::kMtNotEnoughMemory) return outOfMemory();
  QApplication::restoreOverrideCursor();
  prompter().critical(messageParent, QCoreApplication::translate(
                                         "main", "There was a problem starting the application.\n\nPlease re-install the program."));
  return false;
}

void showFatalError(QWidget* window, const QString& title, const QString& text, bool offerSave) {
  QWidget* parent = window ? window->window() : nullptr;
  if (!offerSave) {
    prompter().message(parent, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok);
    return;
  }
  const QString question =
      text + QCoreApplication::translate("main", "\n\nWould you like to save this project before exiting?");
  if (prompter().message(parent, QMessageBox::Critical, title, question, QMessageBox::Yes | QMessageBox::No,
                         QMessageBox::Yes) == QMessageBox::Yes &&
      window) {
    // A direct call returns only after the slot has run, so deliverGuarded() asks the application
    // to exit after the save and not before.
    QMetaObject::invokeMethod(window, "SlotSaveAsProject", Qt::DirectConnection);
  }
}

// Passes on the answer of deliver(), or returns false after a caught exception; one not derived
// from std::exception goes through uncaught. The caller owns failing and must keep it between
// calls, since it is what remembers an earlier failure.
bool deliverGuarded(const std::function<bool()>& deliver, QWidget* mainWindow, bool& failing) {
  QString text;
  try {
    return deliver();
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so its handler has to stand first to give the
    // memory message.
    text = QCoreApplication::translate(
        "mtr::ui::common::MtrApplication",
        "There is not enough memory available.\n\nPlease close some other programs and start Mattora again.");
  } catch (const std::exception& e) {
    text = QCoreApplication::translate("mtr::ui::common::MtrApplication",
                                       "The application has to exit because a problem occurred:\n\n%1")
               .arg(QString::fromLocal8Bit(e.what()));
  }
  if (!failing) {
    // Set before the message opens, so that a failure delivered while it is on screen returns
    // false without a second message or exit.
    failing = true;
    QApplication::restoreOverrideCursor();
    // The project may hold hours of work: offer to save it before the end.
    showFatalError(mainWindow, applicationDisplayName(), text, mainWindow != nullptr);
    // Only asks the event loop to end; this function still returns to its caller.
    QCoreApplication::exit(0);
  }
  return false;
}

}  // namespace mtr::ui::common

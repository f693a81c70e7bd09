/*
 * Carries out the single-picture output commands and the helpers they share with other exports.
 * exportCanvas asks for a target and exportToImageEditor takes the photo's own path; both then
 * hand over to runExportJob, which renders and writes on a worker and returns the outcome. While
 * it waits, a nested event loop keeps the window alive, so a command can be started again in the
 * middle of a job; the jobRunning flag turns such a call away. Failures come back as an
 * ExportResult, and the commands turn them into messages.
 */
#include "ui/output/exportcommands.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include "app/color/colorprofilemanager.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "ui/base/paths.h"
#include "ui/base/prompter.h"
#include "ui/base/settings.h"
#include "ui/base/theme.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/output/exportcopy.h"

namespace mtr::ui::common {

namespace {

// Folders are remembered per key in this group. The save dialog uses the key "export", so
// chooseExportFolder called with the same key shares its folder.
const char kRecentFolders[] = "RecentFolders";
const char kExportKey[] = "export";

// Read and changed on the GUI thread only, so it needs no lock. It guards against re-entry through
// the event loop in runExportJob, not against other threads.
bool jobRunning = false;

QString recentFolder(const QString& key) {
  const QString folder = Settings::stringValue(kRecentFolders, key);
  return existingFolderOrDesktop(folder);
}

// Restores the cursor once, either early through restore() or at the end of the scope. Without
// m_set the destructor would restore a second time after an early call and could take off an
// override cursor set elsewhere.
class BusyCursor {
public:
  BusyCursor() { setOrChangeOverrideCursorShape(Qt::BusyCursor); }
  ~BusyCursor() { restore(); }
  void restore() {
    if (m_set) QApplication::restoreOverrideCursor();
    m_set = false;
  }

private:
  bool m_set = true;
};

}  // namespace

QString plainFileName(const QString& name) {
  QString plain = name;
  // Null characters are dropped before the loop, which would otherwise turn them into "_" like the
  // other control characters.
  plain.remove(QChar(0));
  // Folder separators, and what no file name on a Windows or FAT drive may
  // hold: pictures are often copied there.
  for (QChar& c : plain) {
    if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c)) c = QLatin1Char('_');
  }
  // These two names hold no character the loop replaces, yet they mean folders. "a/b:c" has become
  // "a_b_c" by now, ".." becomes "_", and an empty name stays empty.
  if (plain == QLatin1String(".") || plain == QLatin1String("..")) plain = QStringLiteral("_");
  return plain;
}

bool isExportJobRunning() { return jobRunning; }

// The order of the tests decides the wording: a read-only target hides the system's error text,
// and the render code is shown only for a failed render whose photo was readable.
QString exportFailureReason(const ExportResult& result) {
  if (result.written()) return QString();
  if (result.kind == ExportResult::OutOfMemory) return QObject::tr("there is not enough memory");
  if (result.kind != ExportResult::RenderFailed) {
    if (result.targetReadOnly) return QObject::tr("the file there is read-only and was kept");
    const QString reason = QObject::tr("the file could not be written");
    return result.writeError.isEmpty() ? reason : reason + QLatin1Char('\n') + result.writeError;
  }
  if (result.renderCode == app::kMtOutputPhotoUnreadable) return QObject::tr("the photo cannot be read");
  return QObject::tr("the picture could not be made (%1)").arg(result.renderCode);
}

// Blocks its caller until the worker is done, while the window goes on handling events. The model
// must not be null; the callers here have already reached a project through it. A missing project
// or renderer, or a job already running, gives RenderFailed before anything is changed.
ExportResult runExportJob(const std::shared_ptr<MattoraModel>& model, const QUuid& foregroundId,
                          const QUuid& backgroundId, const ExportOptions& options, const QString& path) {
  ExportResult failed;
  failed.kind = ExportResult::RenderFailed;
  failed.renderCode = app::kMtOutputRenderFailed;
  const std::shared_ptr<MtrDocument>& document = model->document();
  const std::shared_ptr<app::Project> project = document ? document->project() : nullptr;
  const std::shared_ptr<app::RenderProcessor> renderer = document ? document->renderProcessor() : nullptr;
  if (!project || !renderer || jobRunning) return failed;
  const std::shared_ptr<app::ColorProfileManager> colors = document->colorProfileManager();

  // The worker renders a copy of the document taken now, with the colours
  // as they stand now, so the user may go on editing while it runs (another
  // photo shown, another job's profile learned).
  int copyResult = 0;
  const std::shared_ptr<ExportCopy> copy = ExportCopy::take(*renderer, colors, {foregroundId}, &copyResult);
  if (!copy) {
    failed.renderCode = copyResult;
    return failed;
  }
  // Raised only once the copy is taken, so the early returns above have no flag to lower.
  jobRunning = true;
  model->notify(Notification(DataTypeForegroundLayer, document->id(), DataFieldJobRunning, true));
  // This handler renders nothing. It clears the live document's caches before the worker starts
  // and rebuilds them afterwards; the picture comes from the copy's own handler.
  ExportHandler live(project, renderer, colors);
  live.clearRenderCaches();

  // The worker fills this record, and it is read here only after the future has finished, so the
  // two threads never use it at the same time.
  auto writeBack = std::make_shared<app::OutputWriteBack>();
  QFutureWatcher<ExportResult> watcher;
  QEventLoop loop;
  // Connected before the future is set, so the finish cannot be missed. A job that ends before
  // loop.exec() is still noticed, because the watcher reports it through the event queue.
  QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(QtConcurrent::run([copy, writeBack, foregroundId, backgroundId, options, path] {
    ExportResult notMade;
    notMade.kind = ExportResult::RenderFailed;
    // The copy is built here on the worker, and its error code travels back inside the result.
    const std::shared_ptr<ExportHandler> handler = copy->made(&notMade.renderCode);
    if (!handler) return notMade;
    return handler->exportImage(foregroundId, backgroundId, options, path, writeBack.get());
  }));
  loop.exec();
  const ExportResult result = watcher.result();

  // A failed write still passes this test: what the render learned about the photos holds whether
  // or not the file was saved.
  if (result.kind != ExportResult::RenderFailed) app::applyOutputWriteBack(project, colors.get(), *writeBack);
  live.rebuildRenderCaches();
  model->notify(Notification(DataTypeForegroundLayer, document->id(), DataFieldJobRunning, false));
  model->notifyForegroundRenderChanged(1001);
  model->notifyCompositeRenderChanged(1000);
  // Lowered last, so whatever runs from the calls above still finds a job running.
  jobRunning = false;
  return result;
}

QString chooseExportFolder(QWidget* parent, const QString& key) {
  const QString folder =
      prompter().existingDirectory(parent, QObject::tr("Select the folder where you want to save the images."),
                                   recentFolder(key));
  if (folder.isEmpty()) return QString();
  Settings::setStringValue(kRecentFolders, key, folder);
  return folder;
}

// The layer is looked up again by its id, because the user may have removed the photo while the
// job ran; in that case nothing happens.
void markForegroundExported(std::shared_ptr<MattoraModel> model, const QUuid& foregroundId, bool exported) {
  const std::shared_ptr<app::Project> project = model ? model->project() : nullptr;
  if (!project) return;
  const auto layer = project->layerManager()->foregroundLayer(foregroundId);
  if (!layer) return;
  layer->setExported(exported);
  model->notify(Notification(DataTypeForegroundLayer, layer->id(), DataFieldExported, QVariant(exported)));
}

void exportCanvas(std::shared_ptr<MattoraModel> model, QWidget* parent) {
  const std::shared_ptr<app::Project> project = model ? model->project() : nullptr;
  if (!project || jobRunning) return;
  const app::ExportSettings& settings = project->exportSettings();
  const QString ext = exportFileExtension(settings.format());
  const std::shared_ptr<app::LayerManager> layers = project->layerManager();
  const QUuid foregroundId = layers->currentForegroundId();
  const auto foreground = layers->foregroundLayer(foregroundId);
  app::ImageLayerPtr background = layers->imageLayerList()->globalBackground();
  // Without a foreground the name stays empty and the dialog starts at the folder itself. A
  // foreground marked unique brings its own background in place of the global one.
  QString name;
  if (foreground) {
    name = QStringLiteral("%1.%2").arg(plainFileName(foreground->name()), ext);
    if (foreground->isUnique()) background = layers->imageLayer(foreground->uniqueBackgroundId());
  }
  const QUuid backgroundId = background ? background->id() : QUuid();

  const QString start = QFileInfo(QDir(recentFolder(kExportKey)), name).absoluteFilePath();
  // The extension is completed before anything is asked about replacing a
  // file: typed without it, the name of the camera's original in its own
  // folder would otherwise pass unasked and be replaced by the export.
  const QString path =
      prompter().fileToWrite(parent, QObject::tr("Save Image As"), start, QStringLiteral("*.%1").arg(ext), ext);
  if (path.isEmpty()) return;

  BusyCursor cursor;
  // Stored before the job runs, so the folder is remembered even when the export fails.
  Settings::setStringValue(kRecentFolders, kExportKey, QFileInfo(path).absolutePath());
  const ExportOptions options = writeOptionsOf(settings);
  const ExportResult result = runExportJob(model, foregroundId, backgroundId, options, path);
  cursor.restore();

  // A failed export writes nothing, so a file already at the path is the
  // user's earlier picture: it stays.
  if (!result.written()) {
    QString text = QObject::tr("The following image could not be saved:\n\n%1").arg(path);
    // Said outright when the photo itself is the cause: nothing the user
    // changes about the target would help.
    if (result.kind == ExportResult::RenderFailed && result.renderCode == app::kMtOutputPhotoUnreadable) {
      text += QStringLiteral("\n\n") +
              QObject::tr("The photo %1 cannot be read.").arg(foreground ? foreground->path() : QString());
    } else if (result.targetReadOnly) {
      text += QStringLiteral("\n\n") + QObject::tr("The file there is read-only: it was not replaced.");
    } else if (result.kind == ExportResult::WriteFailed && !result.writeError.isEmpty()) {
      text += QStringLiteral("\n\n") + result.writeError;
    }
    // An out-of-memory result carries no read-only mark and no system text, since fromWriteResult
    // copies those for WriteFailed only, so this reason stands alone.
    if (result.kind == ExportResult::OutOfMemory) {
      text += QStringLiteral("\n\n") +
              QObject::tr("There is not enough memory available.\n\nExiting other programs may solve this problem.");
    }
    prompter().warning(parent, text);
    return;
  }
  // A picture that lost only its metadata is written, and so counts as exported too.
  markForegroundExported(model, foregroundId, true);
  if (result.kind == ExportResult::WrittenWithoutMetadata) {
    prompter().warning(parent,
                       QObject::tr("Foreground layer EXIF/XMP/IPTC data could not be preserved for this image:\n\n%1")
                           .arg(path));
  }
}

void exportToImageEditor(std::shared_ptr<MattoraModel> model, QWidget* parent) {
  const std::shared_ptr<app::Project> project = model ? model->project() : nullptr;
  // Leaving here while a job runs matters: runExportJob would refuse with RenderFailed, and the
  // failure branch below would then delete the file at the photo's path.
  if (!project || jobRunning) return;
  const QUuid foregroundId = project->layerManager()->currentForegroundId();
  const auto foreground = project->layerManager()->foregroundLayer(foregroundId);
  const QString path = foreground ? foreground->path() : QString();

  BusyCursor cursor;
  ExportResult result;
  // Preset to a failure, so a foreground without a path reaches the warning without any job being
  // run.
  result.kind = ExportResult::WriteFailed;
  if (!path.isEmpty()) {
    ExportOptions options;
    // Format 3 is PNG, which keeps transparency: the handler flattens onto white only for format
    // 4.
    options.format = 3;
    options.quality = 100;
    result = runExportJob(model, foregroundId, QUuid(), options, path);
  }
  cursor.restore();
  // Stricter than exportCanvas: only Written counts as success here, and after any other outcome
  // the file at the path is removed.
  if (result.kind != ExportResult::Written) {
    prompter().warning(parent, QObject::tr("Mattora failed to export the image back to Photoshop"));
    if (!path.isEmpty()) QFile::remove(path);
  }
}

}  // namespace mtr::ui::common

#include "ui/output/multipleexport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "app/color/colorprofilemanager.h"
#include "app/files/imagefiles.h"
#include "app/files/thumbnailcreatingdata.h"
#include "app/project/exportsettings.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layerlistview.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/prompter.h"
#include "ui/base/theme.h"
#include "ui/media/mediaactionsmenu.h"
#include "ui/media/medialisttoolbar.h"
#include "ui/media/mediatreewidget.h"
#include "ui/media/previewwidget.h"
#include "ui/media/treewidgetitem.h"
#include "ui/model/canvastypes.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/output/exifwarningdialog.h"
#include "ui/output/exportcommands.h"
#include "ui/output/exportprogressdialog.h"
#include "ui/output/exportthread.h"
#include "ui/widgets/button.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/kitpainting.h"
#include "ui/widgets/signalblocker.h"

namespace mtr::ui::common {

namespace {

const QColor kFrameColor(77, 77, 77);

}  // namespace

struct MultipleExport::MultipleExportImpl {
  std::weak_ptr<MattoraModel> model;
  QUuid ownerId = QUuid::createUuid();

  CheckBoxBanner* batchedBackgrounds = nullptr;
  Button* batchButton = nullptr;
  Button* autoExportButton = nullptr;
  PreviewWidget* preview = nullptr;
  MediaListToolbar* toolbar = nullptr;
  MediaTreeWidget* tree = nullptr;
  MediaActions* actions = nullptr;

  QPointer<ExportProgressDialog> progress;
  std::shared_ptr<ExportThread> thread;
  QStringList withoutMetadata;
  // "file: why" of each file the run did not write.
  QStringList notExported;
  // "folder: why" of each folder whose file names could not be kept.
  QStringList namesNotKept;
  // Photos of the run whose files are not all written yet: what a photo
  // still owes before it counts as exported, for the version of its file
  // queued. A photo counts as exported once each of its files shows one
  // version of its file, and that is the version it has now, or the one
  // queued while no change of it was heard of (a change heard of later
  // queues it again). The file may change after the job was queued and
  // before its picture is rendered, so the version rendered is what tells.
  struct PendingPhoto {
    int files = 1;
    int written = 0;
    app::FileStamp version;
    // Its file changed since it was queued.
    bool stale = false;
    // Asked for again meanwhile, for a newer version: queued again once
    // its job has reported, unless what the job wrote is the photo as it
    // is then.
    bool again = false;
    // The version of the photo's file the files counted were rendered from.
    app::FileStamp writtenFrom;
  };
  QHash<QUuid, PendingPhoto> pending;
  // Photos exported from a version of their files newer than the one
  // queued, which the list had not heard of yet: the change it hears of
  // next is one their files already show, when the file is still that
  // version then.
  QHash<QUuid, app::FileStamp> exportedAhead;

  std::shared_ptr<app::Project> project() const {
    const auto m = model.lock();
    return m ? m->project() : nullptr;
  }
  QUuid documentId() const {
    const auto m = model.lock();
    return m && m->document() ? m->document()->id() : QUuid();
  }
  std::shared_ptr<app::ColorProfileManager> colorManager() const {
    const auto m = model.lock();
    return m && m->document() ? m->document()->colorProfileManager() : nullptr;
  }
};

MultipleExport::MultipleExport(const std::shared_ptr<MattoraModel>& model, QWidget* parent)
    : QWidget(parent), d(std::make_unique<MultipleExportImpl>()) {
  d->model = model;

  d->batchedBackgrounds =
      new CheckBoxBanner(tr("Use Batched Backgrounds"), tr("Batch export to multiple backgrounds"), this);
  const QPixmap plus = pictureFromFile(QStringLiteral(":/Icons/Plus.png"));
  d->batchButton = new Button(tr("Batch Export"), plus, Button::Large, this);
  d->autoExportButton = new Button(tr("Auto Export"), plus, Button::Large, this);
  d->autoExportButton->hide();
  d->preview = new PreviewWidget(model, DataTypeForegroundLayer, false, this);
  d->preview->setMinimumHeight(60);
  d->toolbar = new MediaListToolbar(model, DataTypeForegroundLayer, this);
  d->tree = new MediaTreeWidget(model, DataTypeForegroundLayer, MediaTreeWidget::kToolsetBatchExport, this);
  if (model) d->tree->setModel(model, {DataTypeForegroundLayer});
  d->actions = new MediaActions(model, d->tree, DataTypeForegroundLayer, d->ownerId, this);
  d->toolbar->setTree(d->tree);

  auto* buttonRow = new QHBoxLayout;
  buttonRow->setContentsMargins(0, 0, 0, 0);
  buttonRow->setSpacing(10);
  buttonRow->addWidget(d->batchButton);
  buttonRow->addWidget(d->autoExportButton);

  auto* top = new QWidget(this);
  auto* topLayout = new QVBoxLayout(top);
  topLayout->setContentsMargins(10, 10, 10, 10);
  topLayout->setSpacing(10);
  topLayout->addWidget(d->batchedBackgrounds);
  topLayout->addLayout(buttonRow);
  topLayout->addWidget(d->preview, 1);
  layOutPhotoListPage(this, top, d->toolbar, d->tree);

  connect(d->batchedBackgrounds, &QAbstractButton::toggled, this, &MultipleExport::SlotUpdateUseBatchedBackgrounds);
  connect(d->batchButton, &QAbstractButton::clicked, this, &MultipleExport::SlotExportBatchedImages);
  connect(d->autoExportButton, &QAbstractButton::clicked, this, &MultipleExport::SlotStartAutoExport);
  connect(d->actions, &MediaActions::SignalExportSelectedImages, this, &MultipleExport::SlotExportSelectedImages);
}

MultipleExport::~MultipleExport() {
  if (const auto model = d->model.lock()) model->removeObserver(d->tree);
  // The page may go while a photo is still being written: the run ends once
  // the worker has left, without the window waiting for it. An automatic
  // export ends with it, or the list would go on announcing photos to no one.
  if (d->thread && d->thread->mode() == 1) {
    if (const auto project = d->project()) project->layerManager()->foregroundLayerList()->setAutoExporting(false);
  }
  ExportThread::release(std::move(d->thread));
  if (d->progress) d->progress->deleteLater();
}

MediaTreeWidget* MultipleExport::tree() const { return d->tree; }
PreviewWidget* MultipleExport::preview() const { return d->preview; }
MediaListToolbar* MultipleExport::toolbar() const { return d->toolbar; }
MediaActions* MultipleExport::actions() const { return d->actions; }
const QUuid& MultipleExport::ownerId() const { return d->ownerId; }
std::shared_ptr<ExportThread> MultipleExport::runningThread() const { return d->thread; }
ExportProgressDialog* MultipleExport::progressDialog() const { return d->progress; }

void MultipleExport::postList(int field, const QVariant& value) {
  if (const auto model = d->model.lock()) {
    model->notify(Notification(DataTypeForegroundLayer, d->documentId(), DataField(field), value, 1));
  }
}

// The batched-backgrounds switch --------------------------------------------------

void MultipleExport::SlotUpdateUseBatchedBackgrounds(bool enable) {
  const auto project = d->project();
  if (!project) return;
  project->exportSettings().setUseBatchedBackgrounds(enable);
  postList(DataFieldExportBatchedBackgrounds, enable);
}

// Starting a run ------------------------------------------------------------------

bool MultipleExport::checkBatchedBackgrounds() {
  const auto project = d->project();
  if (project && !project->layerManager()->imageLayerList()->batchedBackgrounds().isEmpty()) return true;
  prompter().warning(this, tr("Please go to the Import toolset and select at least one background image to be "
                              "batched."));
  return false;
}

void MultipleExport::SlotExportSelectedImages() {
  const auto project = d->project();
  if (!project || d->thread) return;
  const QHash<QUuid, app::ImageLayerPtr> layers = d->tree->selectedForegroundLayers();
  // With nothing selected a run would wait for photos that never come.
  if (layers.isEmpty()) {
    prompter().warning(this, tr("You need to select at least one image to be exported."));
    return;
  }
  if (project->exportSettings().useBatchedBackgrounds() && !checkBatchedBackgrounds()) return;
  startBatchExport(tr("Export Selected Images"), layers.keys());
}

void MultipleExport::SlotExportBatchedImages() {
  const auto project = d->project();
  if (!project || d->thread) return;
  const QHash<QUuid, app::ForegroundImageLayerPtr> layers = d->tree->batchedForegroundLayers();
  if (layers.isEmpty()) {
    prompter().warning(this, tr("You need to select at least one image to be batched."));
    return;
  }
  if (project->exportSettings().useBatchedBackgrounds() && !checkBatchedBackgrounds()) return;
  startBatchExport(tr("Export Batched Images"), layers.keys());
}

void MultipleExport::startBatchExport(const QString& title, const QList<QUuid>& ids) {
  d->withoutMetadata.clear();
  d->notExported.clear();
  d->namesNotKept.clear();
  const QString folder = chooseExportFolder(this, QStringLiteral("export"));
  if (folder.isEmpty()) return;
  const auto project = d->project();
  if (!project) return;
  d->thread = startThread(0);
  // In the list's order, so that the files come in the order shown.
  const auto list = project->layerManager()->foregroundLayerList();
  for (const auto& layer : list->layers()) {
    if (ids.contains(layer->id())) queueJob(folder, layer);
  }
  showProgress(title, folder, 0);
  d->thread->startOrWake();
}

void MultipleExport::SlotStartAutoExport() {
  const auto project = d->project();
  if (!project || d->thread) return;
  const auto list = project->layerManager()->foregroundLayerList();
  const QString hotFolder = list->hotFolderDirectory();
  if (hotFolder.isEmpty() || !QFileInfo(hotFolder).isDir()) {
    prompter().warning(this, tr("You must select a valid hot folder directory."));
    return;
  }
  const QString folder = chooseExportFolder(this, QStringLiteral("autoExport"));
  if (folder.isEmpty()) return;
  // The same folder however it is spelled: the exported files would come
  // back as new photos.
  if (folder == hotFolder || QFileInfo(folder).canonicalFilePath() == QFileInfo(hotFolder).canonicalFilePath()) {
    prompter().warning(this, tr("You cannot select the same folder as the hot folder."));
    return;
  }
  if (project->exportSettings().useBatchedBackgrounds() && !checkBatchedBackgrounds()) return;
  if (!QDir(folder).entryList(QDir::Files).isEmpty()) {
    const int answer = prompter().choose(
        this, QMessageBox::Warning, applicationDisplayName(),
        tr("This folder already contains files which may be overwritten by the auto export process.\nAre you sure "
           "you want to continue?"),
        {tr("Continue"), tr("Cancel")}, 0, 1);
    if (answer != 0) return;
  }
  list->setAutoExportDirectory(folder);
  d->thread = startThread(1);
  for (const auto& layer : list->layers()) {
    if (!layer->isExported() && autoExportable(*layer)) queueJob(folder, layer);
  }
  d->withoutMetadata.clear();
  d->notExported.clear();
  d->namesNotKept.clear();
  list->setAutoExporting(true);
  showProgress(tr("Auto Export Images"), folder, 1);
  d->thread->startOrWake();
}

std::shared_ptr<ExportThread> MultipleExport::startThread(int mode) {
  d->pending.clear();
  auto thread = std::make_shared<ExportThread>(mode, d->model.lock());
  if (mode == 0) {
    connect(thread.get(), &ExportThread::SignalExportCallback, this, &MultipleExport::SlotExportCallback,
            Qt::QueuedConnection);
  } else {
    connect(thread.get(), &ExportThread::SignalExportCallback, this, &MultipleExport::SlotAutoExportCallback,
            Qt::QueuedConnection);
  }
  // One run at a time: the commands wait until this one ends.
  d->batchButton->setEnabled(false);
  d->autoExportButton->setEnabled(false);
  return thread;
}

void MultipleExport::queueJob(const QString& folder, const std::shared_ptr<app::ForegroundImageLayer>& layer) {
  const auto project = d->project();
  if (!project || !layer || !d->thread) return;
  ExportJob job{folder, layer->id(), layer->name(), {}, layer->path(), app::FileStamp::of(layer->path())};
  const auto images = project->layerManager()->imageLayerList();
  const bool batched = d->thread->options().useBatchedBackgrounds;
  if (batched) {
    for (const auto& background : images->batchedBackgrounds()) {
      job.backgrounds.append({background->id(), background->name()});
    }
  } else {
    const app::ImageLayerPtr background =
        layer->isUnique() ? images->layer(layer->uniqueBackgroundId()) : images->globalBackground();
    job.backgrounds.append(background ? ExportBackground{background->id(), background->name()}
                                      : ExportBackground());
  }
  // A photo already with the thread (waiting, being written, or written and
  // its report on its way here) is not queued twice: its job renders the
  // file as it is when its turn comes. Asked for a newer version, it is
  // queued again once that job has reported, and only if what it wrote is
  // not the photo's file as it is then.
  const auto known = d->pending.find(layer->id());
  if (known != d->pending.end()) {
    if (known->stale || known->version != job.version) known->again = true;
    return;
  }
  d->exportedAhead.remove(layer->id());
  MultipleExportImpl::PendingPhoto photo;
  photo.files = batched ? int(job.backgrounds.size()) : 1;
  photo.version = job.version;
  d->pending.insert(layer->id(), photo);
  d->thread->addJob(job);
}

// Every photo of the hot folder is the automatic export's to write or to
// name among its failures: one whose file cannot be reached for the moment
// waits for it in the thread, one that makes no picture fails there and is
// listed. Only a photo without a file is none of its business.
bool MultipleExport::autoExportable(const app::ForegroundImageLayer& layer) {
  const int valid = layer.validateImage();
  return valid == 0 || valid >= 3 || (valid == 2 && layer.isImageChecked());
}

void MultipleExport::queueAutoExport(const QUuid& id) {
  const auto project = d->project();
  if (!project || !d->thread || d->thread->mode() != 1) return;
  const auto list = project->layerManager()->foregroundLayerList();
  if (!list->isAutoExporting()) return;
  const auto layer = list->layer(id);
  if (!layer || layer->isExported() || !autoExportable(*layer)) return;
  queueJob(list->autoExportDirectory(), layer);
  d->thread->startOrWake();
}

void MultipleExport::showProgress(const QString& title, const QString& folder, int mode) {
  const auto model = d->model.lock();
  QWidget* parent = model && model->document() && model->document()->mainWindow() ? model->document()->mainWindow()
                                                                                  : window();
  // An earlier run's dialog is done with.
  if (d->progress) d->progress->deleteLater();
  d->progress = new ExportProgressDialog(model, title, folder, mode, parent);
  connect(d->progress, &ExportProgressDialog::SignalCancel, this, &MultipleExport::SlotCancelBatchExport);
  d->progress->show();
}

// Following the run ---------------------------------------------------------------

void MultipleExport::SlotCancelBatchExport() {
  if (d->thread) d->thread->SlotAbortProcessing();
}

// Lists what the end of the run reports: the files written without the
// photo's metadata, and those not written, with why.
void MultipleExport::noteResult(int type, const QString& path, const QString& reason) {
  if (type == ExportThread::TargetWrittenWithoutMetadata) d->withoutMetadata << path;
  if (type == ExportThread::NamesNotKept) d->namesNotKept << QStringLiteral("%1: %2").arg(path, reason);
  if (type == ExportThread::TargetFailedGoingOn || type == ExportThread::TargetFailedAborted) {
    d->notExported << QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), reason);
  }
}

// A photo counts as exported once every file of its job was written from
// one version of its file that it still has, or that was queued while no
// change was heard of: a file that failed or was kept, or files of two
// versions, leave it to be exported again.
void MultipleExport::countWritten(int type, const QUuid& id, const app::FileStamp& version,
                                  const app::FileStamp& rendered) {
  auto it = d->pending.find(id);
  if (it == d->pending.end()) return;
  // A report of a job before the one queued last.
  if (type != ExportThread::TargetDropped && version != it->version) return;
  // Done with: queued again when it was asked for again meanwhile.
  const auto settle = [&] {
    const bool again = it->again;
    d->pending.erase(it);
    if (again) queueAutoExport(id);
  };
  switch (type) {
  case ExportThread::TargetWrittenJobDone:
  case ExportThread::TargetWritten:
  case ExportThread::TargetWrittenWithoutMetadata: {
    const auto project = d->project();
    const auto layer = project ? project->layerManager()->foregroundLayer(id) : nullptr;
    const app::FileStamp now = layer ? app::FileStamp::of(layer->path()) : app::FileStamp();
    const app::FileStamp from = rendered.exists() ? rendered : version;
    const bool current = from.exists() && from == now;
    const bool asQueued = from == it->version && !it->stale && !it->again;
    if ((!current && !asQueued) || (it->written > 0 && from != it->writtenFrom)) {
      settle();
      return;
    }
    it->writtenFrom = from;
    if (++it->written < it->files) return;
    if (from != it->version && !it->stale) d->exportedAhead.insert(id, from);
    d->pending.erase(it);
    markForegroundExported(d->model.lock(), id, true);
    return;
  }
  case ExportThread::JobStarting:
  case ExportThread::TargetWaiting: return;
  case ExportThread::TargetFailedGoingOn:
  case ExportThread::TargetFailedAborted:
  case ExportThread::TargetSkipped:
  case ExportThread::TargetDropped: settle(); return;
  default: return;
  }
}

void MultipleExport::SlotExportCallback(QVariant threadData) {
  // Reports still queued from a thread that was let go belong to no run.
  if (!d->thread || sender() != d->thread.get()) return;
  const auto data = threadData.value<ExportThread::CallbackData>();
  noteResult(data.type, data.path, data.reason);
  // Listed at the end of the run; nothing was written or failed.
  if (data.type == ExportThread::NamesNotKept) return;
  countWritten(data.type, data.id, data.version, data.rendered);
  if (data.type == ExportThread::Cancelled || data.type == ExportThread::TargetFailedAborted) {
    if (data.type == ExportThread::Cancelled && d->progress) d->progress->setState(ExportProgressDialog::Cancelling);
    endRun();
    return;
  }
  if (d->progress) {
    const int total = data.processed + data.remaining;
    d->progress->setProgress(total > 0 ? 100.0 * data.processed / total : 1.0);
  }
  if (data.type != ExportThread::JobStarting && data.remaining == 0) {
    if (d->progress) {
      d->progress->setState(ExportProgressDialog::Complete);
      QApplication::beep();
    }
    endRun();
  }
}

void MultipleExport::SlotAutoExportCallback(QVariant threadData) {
  if (!d->thread || sender() != d->thread.get()) return;
  const auto data = threadData.value<ExportThread::CallbackData>();
  noteResult(data.type, data.path, data.reason);
  if (data.type == ExportThread::NamesNotKept) return;
  countWritten(data.type, data.id, data.version, data.rendered);
  switch (data.type) {
  case ExportThread::TargetFailedAborted:
  case ExportThread::Cancelled:
    endRun();
    break;
  case ExportThread::TargetSkipped: break;
  default:
    if (d->progress) d->progress->setQueueState(data.remaining, data.processed);
    break;
  }
}

void MultipleExport::endRun() {
  const auto model = d->model.lock();
  const auto project = d->project();
  if (project) {
    const auto list = project->layerManager()->foregroundLayerList();
    if (list->isAutoExporting()) list->setAutoExporting(false);
  }
  // The thread announces the end of the output render itself once its
  // worker has left.
  ExportThread::release(std::move(d->thread));
  d->thread.reset();
  d->pending.clear();
  d->batchButton->setEnabled(true);
  d->autoExportButton->setEnabled(true);
  if (model) {
    model->notifyOverlayFitChanged(1000, false);
    model->notifyAllLayersFitChanged(1000, false);
  }
  // Closing a dialog that is still running reports a cancel, which finds no
  // thread any more.
  if (d->progress && d->progress->state() != ExportProgressDialog::Complete) d->progress->reject();
  const QStringList paths = std::exchange(d->withoutMetadata, {});
  const QStringList failures = std::exchange(d->notExported, {});
  const QStringList names = std::exchange(d->namesNotKept, {});
  if (!paths.isEmpty() || !failures.isEmpty() || !names.isEmpty()) {
    QWidget* parent = model && model->document() && model->document()->mainWindow() ? model->document()->mainWindow()
                                                                                    : window();
    showExifWarnings(paths, parent, failures, names);
  }
}

// The model's records ---------------------------------------------------------------

void MultipleExport::removed(const Notification& n) {
  if (n.type != DataTypeForegroundLayer) return;
  d->preview->removeImage(n.id);
  d->exportedAhead.remove(n.id);
  // A photo deleted from the hot folder while its export waited is no
  // failure: its files are not written, and nothing is asked.
  if (d->thread) d->thread->photoLeft(n.id);
}

void MultipleExport::notified(const Notification& n) {
  const auto project = d->project();
  if (!project) return;
  const auto list = project->layerManager()->foregroundLayerList();
  const auto manager = d->colorManager();
  if (n.type == DataTypeApplication) {
    if (n.field == DataFieldProjectOpened) {
      d->autoExportButton->setVisible(list->isUsingHotFolder());
      postList(DataFieldExportBatchedBackgrounds, project->exportSettings().useBatchedBackgrounds());
    } else if (n.field == DataFieldMonitorProfile && manager) {
      d->preview->applyColorManagement(*manager);
    }
    return;
  }
  if (n.type != DataTypeForegroundLayer) return;
  switch (int(n.field)) {
  case DataFieldListViewType:
  case DataFieldListArrangedBy:
  case DataFieldListSortOrder: d->toolbar->follow(n); break;
  case DataFieldHotFolderEnabled: d->autoExportButton->setVisible(n.value.toBool()); break;
  case DataFieldThumbnailLoaded:
    if (manager && n.value.canConvert<app::ThumbnailCreatingData>() && d->preview->holdsImage(n.id)) {
      const auto data = n.value.value<app::ThumbnailCreatingData>();
      d->preview->setImage(*manager, n.id, data.picture);
    }
    break;
  case DataFieldMediaTreeThumbnailLoaded: queueAutoExport(n.id); break;
  // The photo's file changed: what the run writes of the version before does
  // not make it exported (the list hands it over again once it is read).
  // Files already written from the version it now has, rendered after the
  // change and before the list heard of it, show it as it is.
  case DataFieldImageEditedOutside:
    if (const auto it = d->pending.find(n.id); it != d->pending.end()) {
      it->stale = true;
    } else if (const app::FileStamp ahead = d->exportedAhead.take(n.id); ahead.exists()) {
      const auto layer = list->layer(n.id);
      if (layer && !layer->isExported() && ahead == app::FileStamp::of(layer->path())) {
        markForegroundExported(d->model.lock(), n.id, true);
      }
    }
    break;
  case DataFieldMediaTreeSelection:
    if (manager && project->currentToolset() == app::ToolsetBatchExport) {
      d->preview->showImages(*manager, n.value.value<QList<QUuid>>());
    }
    break;
  case DataFieldExportBatchedBackgrounds: {
    SignalBlocker blocker(d->batchedBackgrounds);
    d->batchedBackgrounds->setChecked(n.value.toBool());
    break;
  }
  default: break;
  }
}

// The list keeps its selection while another toolset is shown, and the
// selections made meanwhile went to the preview of the Import toolset.
void MultipleExport::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  const auto manager = d->colorManager();
  if (!manager) return;
  d->preview->showImages(*manager, d->tree->selectedIds());
}

void MultipleExport::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(kFrameColor);
  painter.setBrush(QColor(48, 48, 48));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace mtr::ui::common

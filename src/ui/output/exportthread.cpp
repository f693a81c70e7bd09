#include "ui/output/exportthread.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "app/color/colorprofilemanager.h"
#include "app/files/binaryfilewriter.h"
#include "app/files/decodedlayercache.h"
#include "app/files/filestamp.h"
#include "app/files/heapretention.h"
#include "app/files/recentphotosources.h"
#include "app/project/exportsettings.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "imaging/core/ovimage8.h"
#include "imaging/core/thread.h"
#include "ui/base/prompter.h"
#include "ui/base/theme.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/output/exportcommands.h"
#include "ui/output/exportcopy.h"
#include "ui/output/exportnames.h"
#include "ui/output/exportrenderahead.h"
#include "ui/output/exportthreadimpl.h"

namespace mtr::ui::common {

namespace {

// The photos one copy of the document is taken for: the GUI thread's time
// for a copy grows with them, and each copy is made again on the worker.
constexpr int kPhotosPerCopy = 8;

// How often the files of photos that jobs wait for are looked for.
constexpr int kWaitingLookMs = 250;

// How often a job whose photo's file changed under its picture is made
// again before what was rendered last is written all the same: a file
// rewritten without end (a live view) must not hold the run for good.
constexpr int kMostRemakes = 3;

}  // namespace


namespace {

// Whether the copy holds every layer the job renders.
bool holdsLayers(const ExportCopy& copy, const ExportJob& job) {
  if (!copy.holds(job.foregroundId)) return false;
  for (const ExportBackground& background : job.backgrounds) {
    if (!background.id.isNull() && !copy.holds(background.id)) return false;
  }
  return true;
}

// The batch's memory goes back to the system with the batch, not when it
// has lain idle a while: the pixel memory the renders handed on to each
// other, and the heap's free pages of the batch's workers.
void returnBatchMemory() {
  orv::image::releaseKeptPixelMemory();
  app::endBatchHeapRetention();
}

QVariant callback(int type, int remaining, int processed, const QUuid& id, const QString& path,
                  const QString& reason = QString(), const app::FileStamp& version = {},
                  const app::FileStamp& rendered = {}) {
  ExportThread::CallbackData data;
  data.type = type;
  data.remaining = remaining;
  data.processed = processed;
  data.id = id;
  data.path = path;
  data.reason = reason;
  data.version = version;
  data.rendered = rendered;
  return QVariant::fromValue(data);
}

// Whose a file of the job is: the photo's file, and with batched
// backgrounds (whose names the file names hold) the background's too. A
// layer without a file is told by its id. The photo's layer and the version
// of its file (queued; as rendered, once written) tell it from another photo
// under the same path.
ExportNames::Owner ownerOf(const ExportJob& job, const ExportBackground& background, bool batched) {
  ExportNames::Owner owner;
  owner.key = job.foregroundPath.isEmpty() ? job.foregroundId.toString() : job.foregroundPath;
  if (batched) {
    owner.key += QLatin1Char('\n');
    owner.key += background.path.isEmpty() ? background.id.toString() : background.path;
  }
  owner.layer = job.foregroundId;
  owner.file = job.version;
  return owner;
}

void registerTypes() {
  static const bool registered = [] {
    qRegisterMetaType<ExportThread::CallbackData>("mtr::ui::common::ExportThread::CallbackData");
    qRegisterMetaType<ExportThread::OverwriteState*>("ExportThread::OverwriteState*");
    qRegisterMetaType<QMessageBox::StandardButton*>("QMessageBox::StandardButton*");
    return true;
  }();
  Q_UNUSED(registered);
}

}  // namespace

namespace {
std::mutex writtenGateMutex;
std::function<void(const QString&)> writtenGateFunction;  // guarded by writtenGateMutex

std::function<void(const QString&)> writtenGate() {
  const std::lock_guard<std::mutex> lock(writtenGateMutex);
  return writtenGateFunction;
}
}  // namespace

void ExportThread::setWrittenGate(std::function<void(const QString&)> gate) {
  const std::lock_guard<std::mutex> lock(writtenGateMutex);
  writtenGateFunction = std::move(gate);
}

ExportThread::ExportThread(int mode, std::shared_ptr<MattoraModel> model, QObject* parent)
    : QThread(parent), d(std::make_unique<ExportThreadImpl>()) {
  registerTypes();
  d->mode = mode;
  d->model = model;
  const std::shared_ptr<MtrDocument> document = model ? model->document() : nullptr;
  if (document) {
    d->documentId = document->id();
    d->project = document->project();
    d->renderProcessor = document->renderProcessor();
    d->colorProfileManager = document->colorProfileManager();
  }
  if (d->project) {
    const app::ExportSettings& settings = d->project->exportSettings();
    d->options = writeOptionsOf(settings);
    d->options.prefix = QString::fromStdWString(settings.prefix());
    d->options.suffix = QString::fromStdWString(settings.suffix());
    d->options.useBatchedBackgrounds = settings.useBatchedBackgrounds();
  }
  connect(this, &ExportThread::SignalAskUserOverwriteState, this, &ExportThread::SlotAskUserOverwriteState,
          Qt::QueuedConnection);
  connect(this, &ExportThread::SignalAskUserAbortState, this, &ExportThread::SlotAskUserAbortState,
          Qt::QueuedConnection);
  d->waitingLook = new QTimer(this);
  d->waitingLook->setInterval(kWaitingLookMs);
  connect(d->waitingLook, &QTimer::timeout, this, &ExportThread::lookAtWaitingJobs);

  if (model && document) {
    model->notify(Notification(DataTypeForegroundLayer, d->documentId, DataFieldJobRunning, true));
    d->bracketOpen = true;
  }
  if (d->renderProcessor) d->renderProcessor->clearCaches();
  // While a batch the user started runs, the canvas waits and the copies
  // read the photo on it from its file: the window lets go of the photo's
  // own source, which the list loads again once the run has ended.
  if (d->renderProcessor && d->mode == 0) d->renderProcessor->letGoOfForegroundSource();
  // What only a photo switch or the Layers panel would reuse goes too: each
  // entry is a photo's full-size source, and the batch's renders need the
  // room. The other sources the document's processor holds stay with it.
  app::RecentPhotoSources::instance().release();
  app::DecodedLayerCache::instance().release();
  // From here on the heap keeps what each photo gives back for the next;
  // what the window's renders left is given back by the worker as it starts.
  app::beginBatchHeapRetention();
}

ExportThread::~ExportThread() {
  {
    std::unique_lock<std::mutex> lock(d->mutex);
    d->aborted = true;
    d->condition.notify_all();
  }
  // The caches are rebuilt only once the worker has left, so that the two
  // never share the render processor.
  wait();
  bool memoryReturned = false;
  {
    // The worker's last act was to release this lock: taking it orders all
    // it did before what is undone here, in a way the thread checker sees
    // too.
    const std::lock_guard<std::mutex> ended(d->mutex);
    memoryReturned = d->memoryReturned;
  }
  for (const app::OutputWriteBack& values : d->writeBacks) {
    app::applyOutputWriteBack(d->project, d->colorProfileManager.get(), values);
  }
  d->writeBacks.clear();
  // The worker dropped the copies of the document as it left; jobs that
  // never had one are all that is left.
  d->queue.clear();
  d->waiting.clear();
  if (d->renderProcessor) d->renderProcessor->rebuildCaches();
  // A worker that never ran gave nothing back.
  if (!memoryReturned) returnBatchMemory();
  const std::shared_ptr<MattoraModel> model = d->model.lock();
  if (model && d->bracketOpen) {
    model->notify(Notification(DataTypeForegroundLayer, d->documentId, DataFieldJobRunning, false));
    // The write-backs left the fitted layers placed for the photo exported
    // last: the window fits them to the photo it shows again.
    model->notifyOverlayFitChanged(1000, false);
    model->notifyAllLayersFitChanged(1000, false);
    model->notifyForegroundRenderChanged(1001);
    model->notifyCompositeRenderChanged(1000);
  }
}

int ExportThread::mode() const { return d->mode; }

const ExportOptions& ExportThread::options() const { return d->options; }

QString ExportThread::targetPath(const QString& folder, const QString& foregroundName,
                                 const QString& backgroundName) const {
  // One arg() call, so that a "%1" in a name stays text.
  return QDir::toNativeSeparators(QStringLiteral("%1/%2%3%4%5.%6")
                                      .arg(folder, plainFileName(d->options.prefix), plainFileName(foregroundName),
                                           plainFileName(backgroundName), plainFileName(d->options.suffix),
                                           exportFileExtension(d->options.format)));
}

void ExportThread::addJob(const ExportJob& asked) {
  ExportJob job = asked;
  // The files as they are now: the photo's version, and whose the names are.
  const auto layers = d->project ? d->project->layerManager() : nullptr;
  if (job.foregroundPath.isEmpty() && layers) {
    if (const auto photo = layers->foregroundLayer(job.foregroundId)) {
      job.foregroundPath = photo->path();
      job.version = app::FileStamp::of(job.foregroundPath);
    }
  }
  for (ExportBackground& background : job.backgrounds) {
    if (!background.path.isEmpty() || background.id.isNull() || !layers) continue;
    if (const auto image = layers->imageLayerList()->layer(background.id)) background.path = image->path();
  }
  {
    std::unique_lock<std::mutex> lock(d->mutex);
    // A photo queued is in the document (again, when it was put back).
    d->left.remove(job.foregroundId);
    // The version in hand is being written: once is enough.
    if (d->inHand == job.foregroundId && d->inHandVersion == job.version) return;
    for (std::deque<QueuedJob>* jobs : {&d->queue, &d->waiting}) {
      for (QueuedJob& queued : *jobs) {
        if (queued.job.foregroundId != job.foregroundId) continue;
        // Still to render: it reads the photo's file as it is then, and is
        // reported for the version asked for last.
        queued.job.foregroundPath = job.foregroundPath;
        queued.job.version = job.version;
        return;
      }
    }
  }

  QueuedJob queued;
  queued.job = job;
  if (queued.job.backgrounds.isEmpty()) queued.job.backgrounds.append(ExportBackground());
  // The job waits without a copy of the document: the worker asks for one
  // (takeCopy) shortly before it comes to the job.
  std::unique_lock<std::mutex> lock(d->mutex);
  d->queue.push_back(std::move(queued));
  if (!d->aborted) d->condition.notify_all();
}

// GUI thread, asked by the worker: the worker is never handed the document
// itself, so it renders on a copy taken here for the first few jobs that
// have none. A copy holds those photos alone (and the one on the canvas),
// so that taking it costs the window the same whether the list holds
// twenty photos or thousands; the worker makes it into a processor of its
// own. The colours are the window's as they stand now.
void ExportThread::takeCopy() {
  QList<QUuid> photos;
  {
    std::unique_lock<std::mutex> lock(d->mutex);
    for (const QueuedJob& waiting : d->queue) {
      if (d->aborted || photos.size() == kPhotosPerCopy) break;
      if (!waiting.taken && !d->left.contains(waiting.job.foregroundId)) photos.append(waiting.job.foregroundId);
    }
  }
  // A photo that left the document without a word to the thread is dropped
  // as one that was told of.
  const auto layers = d->project ? d->project->layerManager() : nullptr;
  QList<QUuid> gone;
  for (const QUuid& id : std::as_const(photos)) {
    if (!layers || !layers->foregroundLayer(id)) gone.append(id);
  }
  for (const QUuid& id : std::as_const(gone)) photos.removeOne(id);
  std::shared_ptr<ExportCopy> copy;
  if (d->renderProcessor && !photos.isEmpty()) {
    int result = 0;
    copy = ExportCopy::take(*d->renderProcessor, d->colorProfileManager, photos, &result);
    if (!copy) qDebug("export thread: the document could not be copied (%d)", result);
  }
  std::unique_lock<std::mutex> lock(d->mutex);
  // A worker that has left has let go of every copy; none is handed out
  // after it.
  if (!d->aborted) {
    for (const QUuid& id : std::as_const(gone)) d->left.insert(id);
    for (QueuedJob& waiting : d->queue) {
      if (waiting.taken || !photos.contains(waiting.job.foregroundId)) continue;
      waiting.taken = true;
      if (copy && holdsLayers(*copy, waiting.job)) waiting.copy = copy;
    }
  }
  d->copyWanted = false;
  d->condition.notify_all();
}

// Worker, under the lock: asks the GUI thread for a copy, unless one is on
// its way.
void ExportThread::requestCopyLocked() {
  if (d->copyWanted) return;
  d->copyWanted = true;
  QMetaObject::invokeMethod(this, "takeCopy", Qt::QueuedConnection);
}

void ExportThread::startOrWake() {
  if (!isRunning()) {
    start(QThread::InheritPriority);
    return;
  }
  std::unique_lock<std::mutex> lock(d->mutex);
  d->condition.notify_all();
}

void ExportThread::release(std::shared_ptr<ExportThread> thread) {
  if (!thread) return;
  {
    std::unique_lock<std::mutex> lock(thread->d->mutex);
    thread->d->aborted = true;
    thread->d->condition.notify_all();
  }
  QCoreApplication* application = QCoreApplication::instance();
  if (!application) return;
  ExportThread* raw = thread.get();
  auto holder = std::make_shared<std::shared_ptr<ExportThread>>(std::move(thread));
  QObject::connect(raw, &QThread::finished, application, [holder] { holder->reset(); }, Qt::QueuedConnection);
  // A worker that has already left (or never started) sends no more
  // signals; dropping the reference twice is harmless.
  if (!raw->isRunning()) holder->reset();
}

int ExportThread::pendingTargetCount() const {
  std::unique_lock<std::mutex> lock(d->mutex);
  return pendingTargetCountLocked();
}

// Jobs of photos that left are none; those waiting for their photos'
// files are still to do.
int ExportThread::pendingTargetCountLocked() const {
  int count = 0;
  for (const std::deque<QueuedJob>* jobs : {&d->queue, &d->waiting}) {
    for (const QueuedJob& queued : *jobs) {
      if (d->left.contains(queued.job.foregroundId)) continue;
      count += d->options.useBatchedBackgrounds ? int(queued.job.backgrounds.size()) : 1;
    }
  }
  return count;
}

void ExportThread::run() {
  orv::image::runBehindTheWindow();
  // Whatever way the worker leaves, a render it started ahead has ended
  // first, and the copies of the document go on this thread with the
  // batch's memory: the window, which ends the run, does not wait for that.
  struct EndOfRun {
    ExportThreadImpl& d;
    ~EndOfRun() {
      d.ahead.drop();
      std::vector<std::shared_ptr<ExportCopy>> copies;
      bool returnMemory = false;
      {
        const std::lock_guard<std::mutex> lock(d.mutex);
        for (QueuedJob& waiting : d.queue) {
          if (waiting.copy) copies.push_back(std::move(waiting.copy));
        }
        returnMemory = !d.memoryReturned;
        d.memoryReturned = true;
      }
      copies.clear();
      if (returnMemory) returnBatchMemory();
      // Released last: whoever takes the lock after the thread has ended
      // sees everything the thread did.
      const std::lock_guard<std::mutex> done(d.mutex);
    }
  } endOfRun{*d};
  // What the window's renders kept would lie beside the batch's own, and so
  // would the heap's free pages they left. Given back here, not where the
  // run was made: with a long list the trim alone held the window.
  orv::image::releaseKeptPixelMemory();
  app::trimFreeHeap();
  std::unique_lock<std::mutex> lock(d->mutex);
  for (;;) {
    // The stop flag is read under the lock before every wait, so a stop
    // between two jobs is never missed.
    while (!d->aborted && d->queue.empty()) d->condition.wait(lock);
    if (d->aborted) return;
    if (d->left.contains(d->queue.front().job.foregroundId)) {
      QueuedJob gone = std::move(d->queue.front());
      d->queue.pop_front();
      std::shared_ptr<ExportCopy> copy = std::move(gone.copy);
      reportDroppedLocked(lock, gone.job.foregroundId);
      // A copy it held alone goes outside the lock.
      copy.reset();
      lock.lock();
      continue;
    }
    const QVariant starting = callback(JobStarting, pendingTargetCountLocked(), d->processed, QUuid(), QString());
    lock.unlock();
    emit SignalExportCallback(starting);
    lock.lock();
    if (d->aborted) return;
    const auto due = [this] { return d->queue.empty() || d->left.contains(d->queue.front().job.foregroundId); };
    while (!d->aborted && !due() && !d->queue.front().taken) {
      requestCopyLocked();
      d->condition.wait(lock);
    }
    if (d->aborted) return;
    // Its photo left meanwhile: dropped at the top of the loop.
    if (due()) continue;
    QueuedJob job = std::move(d->queue.front());
    d->queue.pop_front();
    d->inHand = job.job.foregroundId;
    d->inHandVersion = job.job.version;
    // The next jobs' copy is taken while this one renders, so that the
    // next picture can be rendered ahead and the worker need not wait.
    if (!d->queue.empty() && !d->queue.front().taken && !d->left.contains(d->queue.front().job.foregroundId)) {
      requestCopyLocked();
    }
    lock.unlock();
    processJob(job);
    // The copy goes here, on the worker, when this was its last job.
    job.copy.reset();
    lock.lock();
    d->inHand = QUuid();
    if (std::exchange(d->cancelOwed, false)) {
      const QVariant cancelled = callback(Cancelled, 0, 0, QUuid(), QString());
      lock.unlock();
      emit SignalExportCallback(cancelled);
      lock.lock();
    }
  }
}

void ExportThread::processJob(const QueuedJob& job) {
  int remainingInJob = job.job.backgrounds.size();
  for (qsizetype i = 0; i < job.job.backgrounds.size(); ++i) {
    const ExportBackground& background = job.job.backgrounds.at(i);
    const ExportBackground* nextInJob =
        i + 1 < job.job.backgrounds.size() ? &job.job.backgrounds.at(i + 1) : nullptr;
    QString backgroundName;
    if (d->options.useBatchedBackgrounds) {
      backgroundName = background.name;
      --remainingInJob;
    }
    const QString plainPath = targetPath(job.job.folder, job.job.foregroundName, backgroundName);
    const QString path = ownTargetPath(plainPath, job, background);
    tellNamesProblem(plainPath);
    if (path.isEmpty()) {
      if (!reportNoName(job, i, plainPath, remainingInJob)) return;
      continue;
    }
    if (!exportTarget(job, i, path, remainingInJob, nextInJob)) return;
  }
}

QString ExportThread::ownTargetPath(const QString& path, const QueuedJob& job,
                                   const ExportBackground& background) const {
  const QPair<QUuid, QUuid> layers(job.job.foregroundId, background.id);
  QSet<QUuid> left;
  {
    std::unique_lock<std::mutex> lock(d->mutex);
    left = d->left;
  }
  // A name this run wrote for another layer still in the document (another
  // layer of the same photo's file) is passed by; the same layer written
  // again replaces its own picture. A layer that left frees its names here:
  // the record tells whether the photo now under its path is the same one
  // (the same file back with its folder) or another (a new photo arrived
  // under the name), which gets a number.
  return d->names.claim(path, ownerOf(job.job, background, d->options.useBatchedBackgrounds),
                        [&](const QString& candidate) {
                          const auto written = d->writtenFor.constFind(candidate);
                          return written != d->writtenFor.constEnd() && *written != layers &&
                                 !left.contains(written->first);
                        });
}

void ExportThread::tellNamesProblem(const QString& path) {
  for (const QString& reason : d->names.problemsToTell(path)) {
    std::unique_lock<std::mutex> lock(d->mutex);
    // A stopped run still hears of the file it wrote after the stop, until
    // its Cancelled report ends it.
    if (d->aborted && !d->cancelOwed) return;
    const QVariant data = callback(NamesNotKept, pendingTargetCountLocked(), d->processed, QUuid(),
                                   QDir::toNativeSeparators(QFileInfo(path).absolutePath()), reason);
    lock.unlock();
    emit SignalExportCallback(data);
  }
}

bool ExportThread::reportNoName(const QueuedJob& job, qsizetype index, const QString& plainPath,
                                int remainingInJob) {
  const QUuid& foregroundId = job.job.foregroundId;
  std::unique_lock<std::mutex> lock(d->mutex);
  if (d->aborted) return false;
  if (d->left.contains(foregroundId)) return reportDroppedLocked(lock, foregroundId);
  const int remaining = pendingTargetCountLocked() + (d->options.useBatchedBackgrounds ? remainingInJob : 0);
  ++d->processed;
  if (index + 1 == job.job.backgrounds.size()) d->inHand = QUuid();
  const QString highest = QFileInfo(ExportNames::numbered(plainPath, ExportNames::kMostNumbers)).fileName();
  const QString reason =
      tr("every name it could have, up to \"%1\", belongs to another photo, whose file was kept").arg(highest);
  const QVariant data =
      callback(TargetFailedGoingOn, remaining, d->processed, foregroundId, plainPath, reason, job.job.version);
  lock.unlock();
  emit SignalExportCallback(data);
  return true;
}

void ExportThread::renderNextAhead(const QueuedJob& job, const ExportBackground* nextInJob, bool held) {
  if (nextInJob) {
    d->ahead.start(job.copy, job.job.foregroundPath, job.job.foregroundId, nextInJob->id, d->options, held);
    return;
  }
  std::shared_ptr<ExportCopy> copy;
  QString photoPath;
  QUuid foregroundId;
  QUuid backgroundId;
  {
    std::unique_lock<std::mutex> lock(d->mutex);
    if (d->aborted || d->queue.empty() || !d->queue.front().copy) return;
    const QueuedJob& next = d->queue.front();
    if (d->left.contains(next.job.foregroundId)) return;
    copy = next.copy;
    photoPath = next.job.foregroundPath;
    foregroundId = next.job.foregroundId;
    backgroundId = next.job.backgrounds.value(0).id;
  }
  d->ahead.start(std::move(copy), photoPath, foregroundId, backgroundId, d->options, held);
}

bool ExportThread::reportDroppedLocked(std::unique_lock<std::mutex>& lock, const QUuid& photoId) {
  const QVariant data = callback(TargetDropped, pendingTargetCountLocked(), d->processed, photoId, QString());
  const bool stopped = d->aborted;
  lock.unlock();
  if (!stopped) emit SignalExportCallback(data);
  return false;
}

bool ExportThread::exportTarget(const QueuedJob& job, qsizetype index, const QString& path, int remainingInJob,
                                const ExportBackground* nextInJob) {
  const ExportBackground& background = job.job.backgrounds.at(index);
  const QUuid& foregroundId = job.job.foregroundId;
  const QString fileName = QFileInfo(path).fileName();
  std::unique_lock<std::mutex> lock(d->mutex);
  if (d->aborted) return false;
  if (d->left.contains(foregroundId)) return reportDroppedLocked(lock, foregroundId);
  const int remaining = pendingTargetCountLocked() + (d->options.useBatchedBackgrounds ? remainingInJob : 0);

  OverwriteState answer = Yes;
  const bool remembered = d->overwriteState == YesToAll || d->overwriteState == Cancel;
  // Only a plain file the user may write is offered for replacing: a
  // folder, a link or a read-only file of that name makes the write fail,
  // which is reported as a failure.
  if (d->mode == 0 && !remembered && QFileInfo(path).isFile() && !QFileInfo(path).isSymLink() &&
      !app::BinaryFileWriter::refusesTarget(path, app::BinaryFileWriter::ReplaceLink)) {
    d->answered = false;
    emit SignalAskUserOverwriteState(fileName, remaining, &d->overwriteState);
    while (!d->answered && !d->aborted) d->condition.wait(lock);
    if (d->aborted) return false;
    answer = d->overwriteState;
    if (answer != Cancel && d->left.contains(foregroundId)) return reportDroppedLocked(lock, foregroundId);
  } else if (remembered) {
    answer = d->overwriteState;
  }
  lock.unlock();

  int type = TargetWrittenJobDone;
  QString reason;
  // The photo's file the picture written was rendered from.
  app::FileStamp written;
  if (answer == Cancel) {
    type = Cancelled;
  } else if (answer == No) {
    type = TargetSkipped;
  } else {
    ExportResult result;
    result.kind = ExportResult::RenderFailed;
    result.renderCode = app::kMtOutputRenderFailed;
    app::OutputWriteBack learned;
    // The photo's file the picture was rendered from.
    app::FileStamp renderedFrom;
    if (job.copy) {
      RenderedTarget rendered;
      if (!d->ahead.take(job.copy, foregroundId, background.id, rendered)) {
        rendered = renderTarget(*job.copy, job.job.foregroundPath, foregroundId, background.id, d->options);
      }
      // The photo's file changed since the render began (an editor or a sync
      // tool rewrote it while the job waited): the picture may be of the
      // version before, and the copy's processor holds that one. The job is
      // made again, on a new copy, from the file as it is now.
      const app::FileStamp now = app::FileStamp::of(job.job.foregroundPath);
      if (now.exists() && now != rendered.photo && job.remade < kMostRemakes) {
        QueuedJob again;
        again.job = job.job;
        again.job.backgrounds = job.job.backgrounds.mid(index);
        again.remade = job.remade + 1;
        again.triedAgain = job.triedAgain;
        lock.lock();
        if (!d->aborted) d->queue.push_front(std::move(again));
        return false;
      }
      if (rendered.code == 0) {
        // A photo that left while its picture was made gets no file.
        if (hasLeft(foregroundId)) {
          lock.lock();
          return reportDroppedLocked(lock, foregroundId);
        }
        // The next render reads its photos while this picture is encoded,
        // and goes on once the encoder has let go of the picture and of its
        // coefficients: the key and the work pictures, most of a render's
        // memory, never stand beside those, and the JPEG's output and the
        // file overlap the rest. A next job whose copy of the document is
        // not there yet starts as soon as it is.
        const auto startAhead = [&] {
          if (!d->ahead.started()) renderNextAhead(job, nextInJob, true);
        };
        startAhead();
        result = ExportHandler::writePreparedExport(rendered.prepared, path, startAhead, [&] {
          startAhead();
          d->ahead.open();
        });
        // A write that failed before the encoder let go of its work, or one
        // GraphicsMagick made.
        d->ahead.open();
        learned = std::move(rendered.learned);
        renderedFrom = rendered.photo;
        if (const auto gate = writtenGate()) {
          d->ahead.finish();
          gate(path);
        }
      } else {
        result.renderCode = rendered.code;
      }
    }
    // The hot folder went out of reach between the render and the copy of
    // the photo's metadata, which is read from its file as the picture is
    // written: the photo is written again, metadata and all, once its file
    // is back. Only the automatic export's photos are sure to come back.
    const bool metadataOutOfReach = result.kind == ExportResult::WrittenWithoutMetadata && d->mode == 1 &&
                                    !job.job.foregroundPath.isEmpty() &&
                                    !app::FileStamp::of(job.job.foregroundPath).exists();
    // Recorded without the lock: the record may wait for another window.
    // The version recorded is the one the picture was rendered from, which
    // an editor may have saved after the job was queued. What went wrong
    // with the record is told before the file's report: the report of a
    // run's last file ends the run.
    if (result.written()) {
      ExportNames::Owner owner = ownerOf(job.job, background, d->options.useBatchedBackgrounds);
      if (renderedFrom.exists()) owner.file = renderedFrom;
      d->names.written(path, owner);
      tellNamesProblem(path);
      written = renderedFrom.exists() ? renderedFrom : job.job.version;
    }
    lock.lock();
    if (result.kind != ExportResult::RenderFailed) d->writeBacks.push_back(std::move(learned));
    if (result.written()) d->writtenFor.insert(path, qMakePair(foregroundId, background.id));
    if (metadataOutOfReach && !d->aborted) {
      QueuedJob rest;
      rest.job = job.job;
      rest.job.backgrounds = job.job.backgrounds.mid(index);
      d->waiting.push_back(std::move(rest));
      const QVariant data = callback(TargetWaiting, pendingTargetCountLocked(), d->processed, foregroundId, path);
      lock.unlock();
      QMetaObject::invokeMethod(d->waitingLook, "start", Qt::QueuedConnection);
      emit SignalExportCallback(data);
      return false;
    }
    if (result.kind == ExportResult::WrittenWithoutMetadata) {
      type = TargetWrittenWithoutMetadata;
    } else if (result.kind == ExportResult::Written) {
      type = d->options.useBatchedBackgrounds && remainingInJob > 0 ? TargetWritten : TargetWrittenJobDone;
    } else {
      if (d->left.contains(foregroundId)) return reportDroppedLocked(lock, foregroundId);
      reason = exportFailureReason(result);
      // The GUI thread judges the failure first (judgeFailure), and asks
      // only about a real one.
      d->answered = false;
      d->abortAnswer = QMessageBox::Yes;
      d->failedPhoto = foregroundId;
      d->failedRender = result.kind == ExportResult::RenderFailed;
      d->failedTriedAgain = job.triedAgain;
      d->verdict = Verdict::Ask;
      emit SignalAskUserAbortState(fileName, reason, &d->abortAnswer);
      while (!d->answered && !d->aborted) d->condition.wait(lock);
      if (d->aborted) return false;
      if (d->verdict == Verdict::Drop) {
        d->left.insert(foregroundId);
        return reportDroppedLocked(lock, foregroundId);
      }
      if (d->verdict == Verdict::Wait || d->verdict == Verdict::Retry) {
        // The photo's files from this one on, without the copy they had.
        QueuedJob rest;
        rest.job = job.job;
        rest.job.backgrounds = job.job.backgrounds.mid(index);
        if (d->verdict == Verdict::Retry) {
          rest.triedAgain = true;
          d->queue.push_front(std::move(rest));
          return false;
        }
        d->waiting.push_back(std::move(rest));
        const QVariant data = callback(TargetWaiting, pendingTargetCountLocked(), d->processed, foregroundId, path);
        lock.unlock();
        emit SignalExportCallback(data);
        return false;
      }
      if (result.kind == ExportResult::RenderFailed) {
        qDebug("export of %s failed: %d", qPrintable(path), result.renderCode);
      }
      type = d->verdict == Verdict::Ask && d->abortAnswer == QMessageBox::Yes ? TargetFailedAborted
                                                                             : TargetFailedGoingOn;
    }
    lock.unlock();
  }

  lock.lock();
  ++d->processed;
  // Its last file reported, the job is no longer in hand: the photo queued
  // again from here on is written again.
  if (index + 1 == job.job.backgrounds.size()) d->inHand = QUuid();
  const QVariant data =
      callback(type, remaining, d->processed, foregroundId, path, reason, job.job.version, written);
  const bool stopped = d->aborted;
  // Nothing follows an abort or a cancel: the worker leaves, and the owner
  // ends the thread when the report arrives.
  const bool last = type == TargetFailedAborted || type == Cancelled;
  if (last) d->aborted = true;
  lock.unlock();
  if (!stopped) emit SignalExportCallback(data);
  return !stopped && !last;
}

void ExportThread::SlotAbortProcessing() {
  {
    std::unique_lock<std::mutex> lock(d->mutex);
    d->aborted = true;
    d->condition.notify_all();
    // The worker reports Cancelled itself once it is done with the job in
    // hand: a file it writes after the stop may be recorded without the
    // record's lock, which the end of the run must say.
    if (!d->inHand.isNull() || d->cancelOwed) {
      d->cancelOwed = true;
      return;
    }
  }
  emit SignalExportCallback(callback(Cancelled, 0, 0, QUuid(), QString()));
}

}  // namespace mtr::ui::common

// The export thread's side on the GUI thread: the questions put to the
// user, the failures judged before one is asked, and the photos whose jobs
// wait for their files.

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <deque>
#include <mutex>
#include <utility>

#include "app/files/filestamp.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/prompter.h"
#include "ui/base/theme.h"
#include "ui/output/exportthread.h"
#include "ui/output/exportthreadimpl.h"

namespace mtr::ui::common {

void ExportThread::photoLeft(const QUuid& id) {
  std::unique_lock<std::mutex> lock(d->mutex);
  d->left.insert(id);
  // A job waiting for the photo's file goes where the worker drops it first.
  std::deque<QueuedJob> still;
  for (QueuedJob& job : d->waiting) {
    if (job.job.foregroundId == id) {
      d->queue.push_front(std::move(job));
    } else {
      still.push_back(std::move(job));
    }
  }
  d->waiting.swap(still);
  d->condition.notify_all();
}

bool ExportThread::hasLeft(const QUuid& photoId) const {
  std::unique_lock<std::mutex> lock(d->mutex);
  return d->left.contains(photoId);
}

ExportThread::Verdict ExportThread::judgeFailure(const QUuid& photoId, bool renderFailed, bool triedAgain) const {
  const auto layers = d->project ? d->project->layerManager() : nullptr;
  const auto photo = layers ? layers->foregroundLayer(photoId) : nullptr;
  if (!photo) return Verdict::Drop;
  // Only a hot folder's photo is sure to come back or to leave: the list
  // follows the folder. Anywhere else a file gone stays gone.
  const auto list = layers->foregroundLayerList();
  const QString hot = list && list->isUsingHotFolder() ? list->hotFolderDirectory() : QString();
  const bool inHotFolder = !hot.isEmpty() && QDir::cleanPath(QFileInfo(photo->path()).absolutePath()) ==
                                                 QDir::cleanPath(QDir(hot).absolutePath());
  if (!renderFailed || !inHotFolder) return Verdict::Ask;
  if (!app::FileStamp::of(photo->path()).exists()) return Verdict::Wait;
  if (!triedAgain) return Verdict::Retry;
  // A photo whose file is there and makes no picture (cut short and never
  // completed) fails itself alone: the automatic export, which nobody
  // watches, lists it with the run's failures and goes on, rather than
  // waiting at a question.
  return d->mode == 1 ? Verdict::Report : Verdict::Ask;
}

void ExportThread::lookAtWaitingJobs() {
  QList<QUuid> photos;
  {
    std::unique_lock<std::mutex> lock(d->mutex);
    if (!d->aborted) {
      for (const QueuedJob& job : d->waiting) photos.append(job.job.foregroundId);
    }
  }
  if (photos.isEmpty()) {
    d->waitingLook->stop();
    return;
  }
  const auto layers = d->project ? d->project->layerManager() : nullptr;
  QSet<QUuid> gone;
  QSet<QUuid> back;
  for (const QUuid& id : std::as_const(photos)) {
    const auto photo = layers ? layers->foregroundLayer(id) : nullptr;
    if (!photo) {
      gone.insert(id);
    } else if (app::FileStamp::of(photo->path()).exists()) {
      back.insert(id);
    }
  }
  std::unique_lock<std::mutex> lock(d->mutex);
  for (const QUuid& id : std::as_const(gone)) d->left.insert(id);
  std::deque<QueuedJob> still;
  std::deque<QueuedJob> dropped;
  for (QueuedJob& job : d->waiting) {
    const QUuid& id = job.job.foregroundId;
    if (d->left.contains(id)) {
      dropped.push_back(std::move(job));
    } else if (back.contains(id)) {
      // A copy of the document as it is now is taken for it.
      job.taken = false;
      job.triedAgain = false;
      d->queue.push_back(std::move(job));
    } else {
      still.push_back(std::move(job));
    }
  }
  for (auto it = dropped.rbegin(); it != dropped.rend(); ++it) d->queue.push_front(std::move(*it));
  d->waiting.swap(still);
  if (d->waiting.empty()) d->waitingLook->stop();
  d->condition.notify_all();
}

// The questions run without the lock held, so that the GUI thread can still
// queue photos and stop the worker while a box is open; the worker waits for
// the answer flag, not for the wake alone.
void ExportThread::SlotAskUserOverwriteState(QString filename, int queueCount, ExportThread::OverwriteState* state) {
  {
    std::unique_lock<std::mutex> lock(d->mutex);
    if (d->aborted) return;
  }
  QList<OverwriteState> answers{Yes};
  QStringList buttons{tr("Yes")};
  if (queueCount >= 1) {
    answers << YesToAll;
    buttons << tr("Yes to all");
  }
  answers << No << Cancel;
  buttons << tr("No") << tr("Cancel");
  QPointer<ExportThread> self(this);
  // A box closed without an answer replaces nothing.
  const int chosen = prompter().choose(
      nullptr, QMessageBox::Warning, applicationDisplayName(),
      tr("The following file already exists: \n\n%1\n\nDo you wish to overwrite it?").arg(filename), buttons, 0,
      buttons.size() - 1);
  if (!self) return;
  std::unique_lock<std::mutex> lock(d->mutex);
  *state = answers.value(chosen, Cancel);
  d->answered = true;
  d->condition.notify_all();
}

void ExportThread::SlotAskUserAbortState(QString filename, QString reason, QMessageBox::StandardButton* answer) {
  QUuid photo;
  bool renderFailed = false;
  bool triedAgain = false;
  {
    std::unique_lock<std::mutex> lock(d->mutex);
    if (d->aborted) return;
    photo = d->failedPhoto;
    renderFailed = d->failedRender;
    triedAgain = d->failedTriedAgain;
  }
  // A photo deleted from the hot folder, or whose folder went for a moment,
  // is no failure, and an automatic export is not held up by a question
  // about it.
  const Verdict verdict = judgeFailure(photo, renderFailed, triedAgain);
  if (verdict != Verdict::Ask) {
    if (verdict == Verdict::Report) qWarning() << "The hot folder's photo" << filename << "was not exported:" << reason;
    if (verdict == Verdict::Wait && !d->waitingLook->isActive()) d->waitingLook->start();
    std::unique_lock<std::mutex> lock(d->mutex);
    d->verdict = verdict;
    d->answered = true;
    d->condition.notify_all();
    return;
  }
  QString text = tr("The image %1 failed to export, do you wish to abort all processing?").arg(filename);
  // Why, on a line of its own and in the words the end of the run lists it
  // with: whether to go on depends on it (a full disk fails every photo
  // after this one, a photo that cannot be read fails only itself).
  if (!reason.isEmpty()) text += QStringLiteral("\n\n") + reason.at(0).toUpper() + reason.mid(1);
  QPointer<ExportThread> self(this);
  const int chosen = prompter().choose(nullptr, QMessageBox::Warning, applicationDisplayName(), text,
                                       {tr("Yes"), tr("No")}, 0, 1);
  if (!self) return;
  std::unique_lock<std::mutex> lock(d->mutex);
  *answer = chosen == 1 ? QMessageBox::No : QMessageBox::Yes;
  d->answered = true;
  d->condition.notify_all();
}

}  // namespace mtr::ui::common

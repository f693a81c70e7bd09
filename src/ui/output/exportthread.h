#pragma once

#include <QList>
#include <QMessageBox>
#include <QMetaType>
#include <QString>
#include <QThread>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>

#include "app/files/filestamp.h"
#include "ui/output/exporthandler.h"

namespace mtr::ui::common {

class MattoraModel;

// One background a photo is exported onto; a null id with an empty name
// stands for no background.
struct ExportBackground {
  QUuid id;
  QString name;
  // The background's file, which with the photo's tells whose a file name
  // is (ExportNames); filled in by addJob when empty.
  QString path = {};
};

// One photo of a batch: one file per background, all in `folder`.
struct ExportJob {
  QString folder;
  QUuid foregroundId;
  QString foregroundName;
  QList<ExportBackground> backgrounds;
  // The photo's file and the version of it the job is for, as the file was
  // when the job was made; addJob fills both in when the path is empty.
  QString foregroundPath = {};
  app::FileStamp version = {};
};

// Writes the queued photos one file at a time on a worker of its own, so
// the window stays live through a batch of hundreds. Mode 0 is an
// interactive batch (existing files are asked about), mode 1 the automatic
// export of the hot folder (files are replaced without a question, and the
// thread idles for more photos until it is stopped). A file name belongs to
// the photo it was first written for, across runs and program windows
// (ExportNames): the same photo always gets the same name, its earlier file
// replaced as the mode says, and a photo whose name meets another's (another
// photo that arrived under the path of one exported before included) gets a
// numbered one ("a_b (2).png"), the same on every run. A photo for which
// every number is another photo's is not written and is reported as failed
// (TargetFailedGoingOn, without a question): another photo's file is never
// the fallback.
//
// The last file written for a photo shows the photo's newest version: a
// picture whose photo's file changed after it was rendered (a picture
// rendered ahead while an editor rewrote the photo) is rendered again from
// a new copy before it is written, and a photo queued again for a version
// other than the one in hand is written again.
//
// The worker renders copies of the document (ExportCopy) taken on the GUI
// thread: shortly before the worker comes to a job without one, it asks
// for a copy, taken for that job's photo and the few queued after it. So
// the document the user works on is never read off the GUI thread, and
// taking a photo costs the window the same however many photos the list
// holds. What the renders learn for the document is written into it when
// the thread ends; the copies and the batch's memory go on the worker as
// it leaves. The next file's picture is rendered while the one before is
// encoded and written; reports, questions and files keep their order.
//
// While the object lives, the output render is announced as running (field
// 1518) and the canvas's caches are cleared; a batch (mode 0) also lets go
// of the canvas photo's source, which the Import list loads again when the
// end is announced. Its destruction stops the worker, rebuilds the caches,
// announces the end and has the canvas render again.
class ExportThread : public QThread {
  Q_OBJECT
public:
  enum OverwriteState : int { Yes = 0, YesToAll = 1, No = 2, Cancel = 3 };
  Q_ENUM(OverwriteState)

  // What the worker reports after each step (CallbackData::type).
  enum CallbackType : int {
    TargetWrittenJobDone = 1,  // the job's last file was written
    TargetWritten = 2,         // written, more backgrounds of the job follow
    TargetFailedGoingOn = 3,
    TargetFailedAborted = 4,
    TargetSkipped = 5,  // "No" to replacing an existing file
    Cancelled = 6,      // "Cancel" to replacing, or a stop request
    JobStarting = 7,
    TargetWrittenWithoutMetadata = 8,
    // The photo left the document before its file was written (its file
    // deleted from the hot folder, say): nothing was written and nothing
    // failed; the photo's files still to write are dropped.
    TargetDropped = 9,
    // The photo's file is gone for the moment while the photo stays (its
    // hot folder moved away and back): its files are written once the file
    // is there again, or dropped when the photo leaves. Until then they
    // count as queued.
    TargetWaiting = 10,
    // The names of the files written into `path` (a folder) cannot be kept
    // as they should, for `reason`: photos exported there again may get new
    // numbered names, or two windows give one name to two photos. Each
    // reason once a run and folder, before the report of the file that met
    // it (after a stop, before Cancelled); nothing was written or failed.
    NamesNotKept = 11,
  };

  struct CallbackData {
    int type = 0;
    // Files still to write after this one; for JobStarting those queued,
    // the starting job's included.
    int remaining = 0;
    int processed = 0;
    QUuid id;
    QString path;
    // Why the file failed (TargetFailedGoingOn, TargetFailedAborted).
    QString reason;
    // The version of the photo's file the job was for (ExportJob::version).
    app::FileStamp version;
    // For a file written, the version of the photo's file its picture was
    // rendered from: a newer one when the photo was rewritten after its job
    // was queued. Empty for the other reports.
    app::FileStamp rendered;
  };

  ExportThread(int mode, std::shared_ptr<MattoraModel> model, QObject* parent = nullptr);
  ~ExportThread() override;

  int mode() const;
  // Copied from the project's export settings when the thread was made.
  const ExportOptions& options() const;

  // Queues a photo unless it is already waiting, or being written for the
  // same version of its file; wakes an idle worker. GUI thread.
  void addJob(const ExportJob& job);
  // Starts the worker, or wakes it when it runs.
  void startOrWake();
  // The photo left the document: its jobs, queued, waiting for its file or
  // in hand, are dropped without a question and reported as TargetDropped;
  // a file of it already being written is written. GUI thread.
  void photoLeft(const QUuid& id);
  // Stops the worker and lets go of `thread` without waiting for a file it
  // is still rendering, which the destructor would: the run ends (caches
  // rebuilt, the canvas told) once the worker has left. GUI thread.
  static void release(std::shared_ptr<ExportThread> thread);
  // Called on every worker with each file it has written, before it reports
  // it and goes on, once the next file's picture rendered ahead is made. For
  // tests that change photos while their jobs wait. An empty one goes on at
  // once, the next picture still being rendered.
  static void setWrittenGate(std::function<void(const QString&)> gate);
  // Files the queued jobs will write.
  int pendingTargetCount() const;
  // prefix, photo name, background name, suffix and extension in `folder`,
  // with native separators; folder parts and characters that no file name
  // may hold are replaced, so a name never leaves the folder.
  QString targetPath(const QString& folder, const QString& foregroundName, const QString& backgroundName) const;

signals:
  void SignalExportCallback(QVariant data);
  void SignalAskUserOverwriteState(QString filename, int queueCount, ExportThread::OverwriteState* state);
  void SignalAskUserAbortState(QString filename, QString reason, QMessageBox::StandardButton* answer);

public slots:
  // Stops the worker after the file it is writing; reports Cancelled, at
  // once when no file is in hand, else once the worker is done with that
  // file, after what it has to say of the file's name (NamesNotKept): a
  // file written after the stop is still recorded, perhaps without the
  // record's lock.
  void SlotAbortProcessing();

private slots:
  void SlotAskUserOverwriteState(QString filename, int queueCount, ExportThread::OverwriteState* state);
  void SlotAskUserAbortState(QString filename, QString reason, QMessageBox::StandardButton* answer);

protected:
  void run() override;

private:
  struct QueuedJob;
  enum class Verdict;
  // Called queued by name from the worker: a queued lambda would be built
  // there and read here, an ordering the thread checker cannot see in Qt.
  Q_INVOKABLE void takeCopy();
  // What a failed file of the photo comes to: a photo that left the document
  // is dropped, one whose file is gone for the moment waits for it, one
  // whose picture could not be made although its file is there is tried
  // once more (the file may have been gone for a moment only); anything
  // else is a failure the user is asked about. GUI thread.
  Verdict judgeFailure(const QUuid& photoId, bool renderFailed, bool triedAgain) const;
  // Sends the jobs waiting for their photos' files that are back to the
  // queue, and those whose photos left to be dropped. GUI thread.
  void lookAtWaitingJobs();
  void requestCopyLocked();
  void processJob(const QueuedJob& job);
  // `path` when it is the photo's own name, else the numbered name that is
  // (ExportNames), never one this run wrote for another photo or
  // background; empty when every name is another's. Worker only.
  QString ownTargetPath(const QString& path, const QueuedJob& job, const ExportBackground& background) const;
  // Reports why the names of the folder of `path` cannot be kept, each
  // reason once a run and folder (NamesNotKept). Worker only, without the
  // lock.
  void tellNamesProblem(const QString& path);
  // Reports the file of `plainPath` as not written, for no name was the
  // photo's own (every number is another photo's); true to go on. Worker
  // only, without the lock.
  bool reportNoName(const QueuedJob& job, qsizetype index, const QString& plainPath, int remainingInJob);
  bool exportTarget(const QueuedJob& job, qsizetype index, const QString& path, int remainingInJob,
                    const ExportBackground* nextInJob);
  // Reports the photo's files still to write as dropped; false. Under the
  // lock, which it releases.
  bool reportDroppedLocked(std::unique_lock<std::mutex>& lock, const QUuid& photoId);
  bool hasLeft(const QUuid& photoId) const;
  // Starts the render of the file after the current one: `nextInJob`, or
  // the first of the next queued job when it has its copy of the document;
  // `held` as RenderAhead::start.
  void renderNextAhead(const QueuedJob& job, const ExportBackground* nextInJob, bool held);
  int pendingTargetCountLocked() const;

  struct ExportThreadImpl;
  std::unique_ptr<ExportThreadImpl> d;
};

}  // namespace mtr::ui::common

Q_DECLARE_METATYPE(mtr::ui::common::ExportThread::CallbackData)

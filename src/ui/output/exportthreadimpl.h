#pragma once

// The export thread's private record and its queued jobs, shared by the
// worker's side (exportthread.cpp) and the GUI thread's (questions, failures
// judged, photos waited for: exportthreadquestions.cpp).

#include <QHash>
#include <QMessageBox>
#include <QPair>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "app/files/filestamp.h"
#include "app/render/renderprocessor.h"
#include "ui/output/exportcopy.h"
#include "ui/output/exportnames.h"
#include "ui/output/exportrenderahead.h"
#include "ui/output/exportthread.h"

namespace mtr::app {
class ColorProfileManager;
class Project;
}  // namespace mtr::app

namespace mtr::ui::common {

class MattoraModel;

// A job with the copy of the document it renders. Jobs taken together share
// one copy and its handler.
struct ExportThread::QueuedJob {
  ExportJob job;
  // Whether a copy was taken for the job; without one (its photo or a
  // background gone from the document by then) its files fail.
  bool taken = false;
  std::shared_ptr<ExportCopy> copy;
  // Tried again after its picture could not be made while its photo's file
  // was there: a second such failure is asked about.
  bool triedAgain = false;
  // Made again because its photo's file changed under its picture.
  int remade = 0;
};

enum class ExportThread::Verdict {
  Ask,     // a failure: the user chooses to go on or to stop
  Report,  // a hot-folder photo whose file is there but no picture: a
           // failure the automatic export lists without a question
  Drop,    // the photo left the document
  Wait,    // the photo's file is gone for the moment
  Retry,   // the photo's file is there again: once more
};

struct ExportThread::ExportThreadImpl {
  int mode = 0;
  ExportOptions options;  // fixed once the thread is made

  // GUI thread only.
  std::weak_ptr<MattoraModel> model;
  QUuid documentId;
  std::shared_ptr<app::Project> project;
  std::shared_ptr<app::RenderProcessor> renderProcessor;
  std::shared_ptr<app::ColorProfileManager> colorProfileManager;
  bool bracketOpen = false;

  // Standard ones rather than Qt's: the thread sanitizer follows them
  // whatever Qt was built with.
  mutable std::mutex mutex;
  std::condition_variable condition;
  // Guarded by mutex.
  bool aborted = false;
  int processed = 0;
  OverwriteState overwriteState = Yes;
  std::deque<QueuedJob> queue;
  bool copyWanted = false;  // takeCopy is on its way to the GUI thread
  // The photo of the job in hand and the version of its file the job is
  // for: the same photo queued again for that version is not written twice.
  QUuid inHand;
  app::FileStamp inHandVersion;
  // A stop was asked for while a job was in hand: its file may still be
  // written and recorded, and what the record says of it is reported before
  // Cancelled, which the worker sends once done with the job.
  bool cancelOwed = false;
  bool answered = false;  // the GUI thread has answered the question asked
  QMessageBox::StandardButton abortAnswer = QMessageBox::Yes;
  // The failed file the GUI thread judges before it asks (judgeFailure).
  QUuid failedPhoto;
  bool failedRender = false;
  bool failedTriedAgain = false;
  Verdict verdict = Verdict::Ask;
  // Photos that left the document while the thread ran: their jobs are
  // dropped wherever the worker meets them.
  QSet<QUuid> left;
  // Jobs whose photo's file was gone, oldest first: they count as queued,
  // and go back to the queue once the file is there, or to be dropped once
  // the photo leaves. Without copies of the document.
  std::deque<QueuedJob> waiting;
  // What the renders learned for the document, applied when the worker has
  // stopped: the colour manager it changes is read by every render.
  std::vector<app::OutputWriteBack> writeBacks;
  // The worker has given back the batch's memory as it left.
  bool memoryReturned = false;

  // Worker only: the photo and background each file of this run was written
  // for, so that two photos whose names meet in one file name ("a/b" and
  // "a:b" both give "a_b"), or two layers of one photo's file, never replace
  // each other's picture.
  QHash<QString, QPair<QUuid, QUuid>> writtenFor;
  // Worker only: whose each file name is, across runs.
  ExportNames names{ExportNames::defaultRecordFolder()};
  // Worker only: the next file's render, started as a file is written.
  RenderAhead ahead;

  // GUI thread: looks for the files of the photos jobs wait for.
  QTimer* waitingLook = nullptr;
};

}  // namespace mtr::ui::common

// Photos that leave the hot folder while their automatic exports wait, as
// bad shots deleted during an event do, or the whole folder moved away and
// back: none of them is a failed export. Nothing is asked about them, no file
// is written for them, and they count neither as written nor as failed; the
// photos that stay are exported once, and a photo put back once, as the new
// photo it is. A file that truly cannot be written is still asked about.

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "ui/output/exifwarningdialog.h"
#include "ui/output/exportprogressdialog.h"
#include "hotfolderexporttestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

// The program's log lines that tell of a failed export, from any thread.
class FailureLog {
public:
  FailureLog() {
    instance() = this;
    m_previous = qInstallMessageHandler(&FailureLog::handle);
  }
  ~FailureLog() {
    qInstallMessageHandler(m_previous);
    instance() = nullptr;
  }
  FailureLog(const FailureLog&) = delete;
  FailureLog& operator=(const FailureLog&) = delete;
  QStringList lines() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
  }

private:
  static std::atomic<FailureLog*>& instance() {
    static std::atomic<FailureLog*> current{nullptr};
    return current;
  }
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    FailureLog* log = instance();
    if (!log) return;
    if (text.contains(QStringLiteral("failed"))) {
      std::lock_guard<std::mutex> lock(log->m_mutex);
      log->m_lines.append(text);
    }
    if (log->m_previous) log->m_previous(type, context, text);
  }

  mutable std::mutex m_mutex;
  QStringList m_lines;
  QtMessageHandler m_previous = nullptr;
};

class HotFolderLeaving : public test::HotFolderExportTest {
protected:
  void SetUp() override {
    HotFolderExportTest::SetUp();
    // A folder where the gate photo's file should go: no write can replace
    // it, and the question about it holds the worker while the photos
    // arrive and leave.
    ASSERT_TRUE(QDir(out).mkdir("Ev_gate.png"));
    prompts->choices.push_back(1);  // "No": go on with the rest
    prompts->dialogResults.push_back(QDialog::Accepted);
    prompts->execSeen = [this](QDialog* dialog) {
      if (auto* box = qobject_cast<ExifWarningDialog*>(dialog)) failureRows = box->failureRows();
    };
  }

  int pending() const { return exports.runningThread() ? exports.runningThread()->pendingTargetCount() : -1; }
  // Drops the photos and waits until each waits for its export.
  QStringList dropQueued(int count) {
    QStringList names;
    for (int i = 1; i <= count; ++i) {
      names << QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
      drop(names.last(), test::hotFolderShot(std::uint8_t(40 + 20 * i)));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return pending() == count; }, test::kHotFolderExportGuardMs)) << pending();
    return names;
  }
  // Holds the worker in the gate photo's question while `meanwhile` runs.
  void holdWorkerWhile(const std::function<void()>& meanwhile) {
    bool ran = false;
    prompts->hook = [&] {
      meanwhile();
      ran = true;
    };
    drop("gate.jpg", test::hotFolderShot(250));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, test::kHotFolderExportGuardMs))
        << "the gate photo was not asked about";
  }
  // The run has nothing left to do, as its last report says.
  bool idle() const {
    return !reports.empty() && reports.back().type != ExportThread::JobStarting && reports.back().remaining == 0 &&
           pending() == 0;
  }
  QString totalProcessed() const {
    if (!exports.progressDialog()) return {};
    for (const QLabel* label : exports.progressDialog()->findChildren<QLabel*>()) {
      if (label->text().startsWith(QStringLiteral("Total Processed:"))) return label->text();
    }
    return {};
  }
  // Ends the run and checks what its end listed as not exported; the gate
  // photo's file could be made but not written, which the log leaves out.
  void expectOnlyTheGateFailed() {
    EXPECT_EQ(log.lines(), QStringList());
    EXPECT_EQ(prompts->log.filter(QStringLiteral("choose:")),
              QStringList{"choose:The image Ev_gate.png failed to export, do you wish to abort all processing?\n\n"
                          "The file could not be written"});
    exports.SlotCancelBatchExport();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !exports.runningThread(); }, test::kHotFolderExportGuardMs));
    EXPECT_EQ(failureRows, QStringList{"Ev_gate.png: the file could not be written"});
  }
  void expectDroppedOnce(const QUuid& id) {
    EXPECT_EQ(reportsFor(id, {ExportThread::TargetDropped}), 1);
    EXPECT_EQ(reportsFor(id, {ExportThread::TargetFailedGoingOn, ExportThread::TargetFailedAborted,
                              ExportThread::TargetWrittenJobDone, ExportThread::TargetWritten,
                              ExportThread::TargetWrittenWithoutMetadata}),
              0);
  }

  QStringList failureRows;
  FailureLog log;
};

// Half of the photos deleted while their exports wait, one of them put back
// with another picture before the worker comes to it.
TEST_F(HotFolderLeaving, PhotosDeletedWhileTheirExportsWaitAreDroppedWithoutAQuestion) {
  QHash<QString, QUuid> gone;
  QUuid back;
  const QByteArray newPicture = test::hotFolderShot(10);
  holdWorkerWhile([&] {
    const QStringList names = dropQueued(8);
    for (int i = 1; i < names.size(); i += 2) {
      gone.insert(names[i], idOf(names[i]));
      ASSERT_TRUE(QFile::remove(QDir(hot).filePath(names[i])));
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (const QString& name : gone.keys())
            if (!idOf(name).isNull()) return false;
          return true;
        },
        test::kHotFolderExportGuardMs));
    drop("p04.jpg", newPicture);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !idOf("p04.jpg").isNull(); }, test::kHotFolderExportGuardMs));
    back = idOf("p04.jpg");
    // The four that stay and the one put back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pending() == 5; }, test::kHotFolderExportGuardMs)) << pending();
  });
  const QStringList stay = {"p01.jpg", "p03.jpg", "p05.jpg", "p07.jpg", "p04.jpg"};
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const QString& name : stay)
          if (written.value(idOf(name)) == 0) return false;
        return idle();
      },
      test::kHotFolderExportGuardMs));

  for (const QString& name : stay) EXPECT_EQ(written.value(idOf(name)), 1) << name.toStdString();
  for (auto it = gone.cbegin(); it != gone.cend(); ++it) {
    SCOPED_TRACE(it.key().toStdString());
    expectDroppedOnce(it.value());
  }
  EXPECT_EQ(written.value(back), 1);
  for (const char* base : {"p02", "p06", "p08"}) {
    EXPECT_FALSE(QFile::exists(QDir(out).filePath(QStringLiteral("Ev_%1.png").arg(base))))
        << base << ": a file was written for a photo that left";
  }
  // The put-back photo's own picture, not the one that left.
  const QImage own = exported("p04");
  ASSERT_FALSE(own.isNull());
  EXPECT_LT(qRed(own.pixel(32, 24)), 40);
  // The gate and the five written; the four that left are no part of it.
  EXPECT_EQ(reports.back().processed, 6);
  EXPECT_EQ(totalProcessed(), QStringLiteral("Total Processed: 6 images"));
  expectOnlyTheGateFailed();
}

// The hot folder moved away while the exports wait, and back: every photo
// leaves and comes back as a new one, each exported once.
TEST_F(HotFolderLeaving, AFolderMovedAwayAndBackExportsEachPhotoOnceAsANewOne) {
  QHash<QString, QUuid> first;
  holdWorkerWhile([&] {
    const QStringList names = dropQueued(8);
    for (const QString& name : names) first.insert(name, idOf(name));
    // The gate photo stays away: it would be asked about again.
    ASSERT_TRUE(QFile::remove(QDir(hot).filePath("gate.jpg")));
    ASSERT_TRUE(QDir().rename(hot, hot + "-away"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list()->layers().empty(); }, test::kHotFolderExportGuardMs));
    ASSERT_TRUE(QDir().rename(hot + "-away", hot));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return list()->layers().size() == 8u && pending() == 8; }, test::kHotFolderExportGuardMs))
        << pending();
  });
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const QString& name : first.keys())
          if (written.value(idOf(name)) == 0) return false;
        return idle();
      },
      test::kHotFolderExportGuardMs));

  for (auto it = first.cbegin(); it != first.cend(); ++it) {
    SCOPED_TRACE(it.key().toStdString());
    ASSERT_NE(idOf(it.key()), it.value());
    EXPECT_EQ(written.value(idOf(it.key())), 1);
    expectDroppedOnce(it.value());
  }
  EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 8) << QDir(out).entryList(QDir::Files).join(' ').toStdString();
  EXPECT_EQ(reports.back().processed, 9);
  EXPECT_EQ(totalProcessed(), QStringLiteral("Total Processed: 9 images"));
  expectOnlyTheGateFailed();
}

// The photos stay in the document while their files are gone for a moment
// (the list not following the folder just then, as while a photo is edited
// outside): their exports wait for the files, and each is written once it
// is back; a photo whose file does not come back leaves, and is dropped.
TEST_F(HotFolderLeaving, APhotoWhoseFileIsGoneForAMomentIsExportedOnceItIsBack) {
  QStringList names;
  holdWorkerWhile([&] {
    names = dropQueued(3);
    imports.tree()->setHotFolderSuspended(true);
    ASSERT_TRUE(QDir().rename(hot, hot + "-away"));
  });
  ASSERT_EQ(names.size(), 3);
  QList<QUuid> ids;
  for (const QString& name : names) ids << idOf(name);
  const auto judged = [&](const QUuid& id) {
    return reportsFor(id, {ExportThread::TargetWaiting, ExportThread::TargetFailedGoingOn,
                           ExportThread::TargetFailedAborted}) > 0;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return judged(ids[0]) && judged(ids[1]) && judged(ids[2]); },
                              test::kHotFolderExportGuardMs));
  EXPECT_EQ(list()->layers().size(), 4u) << "the photos stay while their files are gone";
  for (const QUuid& id : ids) EXPECT_EQ(reportsFor(id, {ExportThread::TargetWaiting}), 1);
  EXPECT_EQ(pending(), 3) << "waiting photos are still to export";

  // The folder back without its third photo.
  ASSERT_TRUE(QFile::remove(QDir(hot + "-away").filePath(names[2])));
  ASSERT_TRUE(QDir().rename(hot + "-away", hot));
  imports.tree()->setHotFolderSuspended(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return written.value(ids[0]) == 1 && written.value(ids[1]) == 1 && idle(); },
                              test::kHotFolderExportGuardMs));
  EXPECT_EQ(idOf(names[0]), ids[0]);
  EXPECT_EQ(idOf(names[1]), ids[1]);
  EXPECT_TRUE(idOf(names[2]).isNull());
  expectDroppedOnce(ids[2]);
  for (const QUuid& id : ids) {
    EXPECT_EQ(reportsFor(id, {ExportThread::TargetFailedGoingOn, ExportThread::TargetFailedAborted}), 0);
  }
  EXPECT_EQ(reports.back().processed, 3);
  EXPECT_EQ(totalProcessed(), QStringLiteral("Total Processed: 3 images"));
  expectOnlyTheGateFailed();
}

}  // namespace

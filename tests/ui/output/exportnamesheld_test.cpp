// What the end of a batch lists about the record of export names when
// another program window holds the record for too long (a window stopped
// while it held it, here another process holding its lock), when the lock
// cannot be had at all, or when the record is damaged: the row reaches the
// end list whichever file of the run met it, every run that wrote without
// the lock or read a damaged record lists it, and each thing the user must
// know of a folder is listed once, beside the others.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/project/exportsettings.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/layermanager.h"
#include "ui/media/mediatreewidget.h"
#include "ui/media/treewidgetitem.h"
#include "ui/model/projectmetatypes.h"
#include "ui/output/exifwarningdialog.h"
#include "ui/output/exportnames.h"
#include "ui/output/exportthread.h"
#include "ui/output/multipleexport.h"
#include "outputtestsupport.h"
#include "../model/modeltestsupport.h"
#include "../scriptedprompter.h"

using namespace mtr::ui::common;
using Photo = std::shared_ptr<mtr::app::ForegroundImageLayer>;

namespace {

// Another process holding the lock on a record, as a window stopped while it
// held it would, until the holder goes.
class LockHolder {
public:
  explicit LockHolder(const QString& lockPath) {
    QDir().mkpath(QFileInfo(lockPath).path());
    // flock stays the lock's holder as the command it becomes: the shell,
    // then cat, which ends when its input is closed.
    m_process.start(QStringLiteral("flock"), {QStringLiteral("--exclusive"), QStringLiteral("--no-fork"), lockPath,
                                              QStringLiteral("sh"), QStringLiteral("-c"),
                                              QStringLiteral("echo held; exec cat")});
    m_holding = m_process.waitForStarted(30000) &&
                QTest::qWaitFor(
                    [&] {
                      m_process.waitForReadyRead(10);
                      return m_process.peek(16).startsWith("held");
                    },
                    30000);
  }
  ~LockHolder() {
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(30000)) m_process.kill();
    m_process.waitForFinished(30000);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  bool holding() const { return m_holding; }

private:
  QProcess m_process;
  bool m_holding = false;
};

// The Batch Export page over photos made in code, exporting into `out`.
struct BatchPage : test::ExportFixture {
  QString out = path("out");
  test::ScopedPrompter prompts;
  test::Recorder<> heard{QStringLiteral("heard"), nullptr};
  std::unique_ptr<MultipleExport> page = std::make_unique<MultipleExport>(model, nullptr);
  // The rows of the end of the run's box about the names of files.
  QStringList namesRows;

  BatchPage() : test::ExportFixture(64, 48) {
    QDir().mkpath(out);
    project->exportSettings().setFormat(3);
    heard.setModel(model, {DataTypeForegroundLayer});
    page->setModel(model, {DataTypeApplication, DataTypeForegroundLayer});
  }
  ~BatchPage() {
    ExportThread::setWrittenGate({});
    page.reset();
    // The released thread announces the end of its render once its worker
    // has left.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended(); }, 60000));
    ExportNames::forgetWhatWasRead();
  }
  bool ended() const {
    int announced = 0;
    for (const Notification& n : heard.records) announced += n.field == DataFieldJobRunning;
    return announced == 0 || announced % 2 == 0;
  }

  Photo add(const QString& name) {
    auto layer = addPhoto(name);
    model->notifyInserted(
        Notification(DataTypeForegroundLayer, layer->id(), DataFieldObject, QVariant::fromValue(layer), 1));
    return layer;
  }
  QString recordBase() const {
    const QByteArray key =
        QCryptographicHash::hash(QFile::encodeName(QDir::cleanPath(out)), QCryptographicHash::Sha1).toHex();
    return ExportNames::defaultRecordFolder() + "/" + QString::fromLatin1(key);
  }
  // Starts a batch of `photos` into `out`; the end of the run's box is
  // answered and its rows kept.
  void start(const QList<Photo>& photos) {
    page->tree()->clearSelection();
    for (const Photo& photo : photos) {
      ASSERT_TRUE(page->tree()->itemForId(photo->id()));
      page->tree()->itemForId(photo->id())->setSelected(true);
    }
    prompts->files.push_back(out);
    prompts->dialogResults.push_back(QDialog::Accepted);
    prompts->execSeen = [this](QDialog* dialog) {
      if (auto* box = qobject_cast<ExifWarningDialog*>(dialog)) namesRows = box->namesRows();
    };
    page->SlotExportSelectedImages();
    ASSERT_TRUE(page->runningThread());
  }
  // Starts the automatic export of the hot folder's photos into `out`, which
  // holds no file; the end of the run's box is answered and its rows kept.
  void startAutomatic() {
    const QString hot = path("hot");
    QDir().mkpath(hot);
    const auto list = project->layerManager()->foregroundLayerList();
    list->setUsingHotFolder(true);
    list->setHotFolderDirectory(hot);
    prompts->files.push_back(out);
    prompts->dialogResults.push_back(QDialog::Accepted);
    prompts->execSeen = [this](QDialog* dialog) {
      if (auto* box = qobject_cast<ExifWarningDialog*>(dialog)) namesRows = box->namesRows();
    };
    page->SlotStartAutoExport();
    ASSERT_TRUE(page->runningThread());
  }
  bool waitForRunEnd() {
    return QTest::qWaitFor([&] { return !page->runningThread(); }, 60000);
  }
  int rowsSaying(const QString& words) const { return namesRows.filter(words).size(); }
};

const QString kHeld = QStringLiteral("another program window held the record");
const QString kDamaged = QStringLiteral("the record of which photo each file belongs to was damaged");
const QString kUnlocked = QStringLiteral("could not be locked against other program windows");

// The record held for longer than a window waits while the run's last file
// is recorded: the row about it is in the end of the run's list.
TEST(ExportNamesHeld, ARecordHeldAsTheLastFileIsRecordedIsListedAtTheEnd) {
  BatchPage p;
  const Photo anna = p.add("anna");
  test::ThreadGate written;
  ExportThread::setWrittenGate(written.hold());
  p.start({anna});
  ASSERT_TRUE(QTest::qWaitFor([&] { return written.holding(); }, 60000));
  const LockHolder other(p.recordBase() + ".lock");
  ASSERT_TRUE(other.holding()) << "flock did not take the lock";
  written.release();
  ASSERT_TRUE(p.waitForRunEnd());
  EXPECT_EQ(p.rowsSaying(kHeld), 1) << p.namesRows.join('\n').toStdString();
  EXPECT_EQ(p.namesRows.size(), 1) << p.namesRows.join('\n').toStdString();
  EXPECT_TRUE(QFileInfo(QDir(p.out).filePath("anna.png")).isFile());
}

// A window that waited for the record in vain and then found it damaged is
// told both, each once however many files the run writes.
TEST(ExportNamesHeld, AWindowThatWaitedInVainAndFoundTheRecordDamagedIsToldBoth) {
  BatchPage p;
  const Photo anna = p.add("anna");
  const Photo ben = p.add("ben");
  ASSERT_TRUE(QDir().mkpath(ExportNames::defaultRecordFolder()));
  ASSERT_TRUE(mtr::app::test::writeFile(p.recordBase() + ".names", "no record's line\n"));
  const LockHolder other(p.recordBase() + ".lock");
  ASSERT_TRUE(other.holding()) << "flock did not take the lock";
  p.start({anna, ben});
  ASSERT_TRUE(p.waitForRunEnd());
  EXPECT_EQ(p.rowsSaying(kHeld), 1) << p.namesRows.join('\n').toStdString();
  EXPECT_EQ(p.rowsSaying(kDamaged), 1) << p.namesRows.join('\n').toStdString();
  EXPECT_EQ(p.namesRows.size(), 2) << p.namesRows.join('\n').toStdString();
  EXPECT_EQ(QDir(p.out).entryList(QDir::Files), (QStringList{"anna.png", "ben.png"}));
}

// Every run that wrote a file without the record's lock, or read a damaged
// record, lists it once in its end list, whatever an earlier run of the
// session was told: another window that stays stuck holding the lock, a
// stop while the run's last file waits for it, a lock that cannot be opened
// at all, and a record found damaged again.
TEST(ExportNamesHeld, EveryRunThatWroteWithoutTheLockOrReadADamagedRecordListsItOnce) {
  enum class Stop { None, Batch, Automatic };
  struct Case {
    const char* name;
    // What stands in the way before each run (0, 1); the other window, when
    // one holds the lock, lives in `other`.
    std::function<void(BatchPage&, std::unique_ptr<LockHolder>& other, int run)> before;
    int runs;
    // Stopped once the run's file is written, while it waits for the lock
    // that another window takes then.
    Stop stop;
    QString row;
  };
  const auto holdLock = [](BatchPage& p, std::unique_ptr<LockHolder>& other, int run) {
    if (run == 0) other = std::make_unique<LockHolder>(p.recordBase() + ".lock");
  };
  const auto nothing = [](BatchPage&, std::unique_ptr<LockHolder>&, int) {};
  const auto folderAtLock = [](BatchPage& p, std::unique_ptr<LockHolder>&, int) {
    ASSERT_TRUE(QDir().mkpath(p.recordBase() + ".lock"));
  };
  const auto linkAtLock = [](BatchPage& p, std::unique_ptr<LockHolder>&, int run) {
    if (run > 0) return;
    ASSERT_TRUE(mtr::app::test::writeFile(p.path("elsewhere"), "not a lock"));
    ASSERT_TRUE(QDir().mkpath(ExportNames::defaultRecordFolder()));
    ASSERT_TRUE(QFile::link(p.path("elsewhere"), p.recordBase() + ".lock"));
  };
  // A line of no record's, there before the first run and appended again
  // (by an older window, say) before the second, to the record the first
  // run wrote whole again.
  const auto damagedAgain = [](BatchPage& p, std::unique_ptr<LockHolder>&, int run) {
    const QString record = p.recordBase() + ".names";
    ASSERT_TRUE(QDir().mkpath(ExportNames::defaultRecordFolder()));
    QFile file(record);
    ASSERT_TRUE(file.open(run == 0 ? QIODevice::WriteOnly : QIODevice::Append));
    ASSERT_EQ(file.write("no record's line\n"), 17);
  };
  // A record that lost owners in an earlier session says so in its header,
  // and a line of it is damaged now.
  const auto partialAndDamaged = [](BatchPage& p, std::unique_ptr<LockHolder>&, int) {
    ASSERT_TRUE(QDir().mkpath(ExportNames::defaultRecordFolder()));
    ASSERT_TRUE(mtr::app::test::writeFile(p.recordBase() + ".names",
                                          QUrl::toPercentEncoding(QDir::cleanPath(p.out)) +
                                              "\tpartial\nno record's line\n"));
  };
  const Case cases[] = {
      {"another window stuck holding the lock through two runs", holdLock, 2, Stop::None, kHeld},
      {"a batch stopped as its last file waits for the lock", nothing, 1, Stop::Batch, kHeld},
      {"an automatic export stopped as its file waits for the lock", nothing, 1, Stop::Automatic, kHeld},
      {"a folder in the lock file's place", folderAtLock, 2, Stop::None, kUnlocked},
      {"a link in the lock file's place", linkAtLock, 2, Stop::None, kUnlocked},
      {"the record damaged again before a later run", damagedAgain, 2, Stop::None, kDamaged},
      {"a record that says it lost owners, damaged", partialAndDamaged, 1, Stop::None, kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BatchPage p;
    const Photo anna = p.add("anna");
    std::unique_ptr<LockHolder> other;
    for (int run = 0; run < c.runs; ++run) {
      SCOPED_TRACE(run);
      c.before(p, other, run);
      if (other) {
        ASSERT_TRUE(other->holding()) << "flock did not take the lock";
      }
      p.namesRows.clear();
      test::ThreadGate written;
      if (c.stop != Stop::None) ExportThread::setWrittenGate(written.hold());
      if (c.stop == Stop::Automatic) {
        // The photo the project opened with is exported already.
        p.project->layerManager()->foregroundLayer(p.foregroundId())->setExported(true);
        p.startAutomatic();
      } else {
        p.start({anna});
      }
      if (c.stop != Stop::None) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return written.holding(); }, 60000));
        other = std::make_unique<LockHolder>(p.recordBase() + ".lock");
        ASSERT_TRUE(other->holding()) << "flock did not take the lock";
        written.release();
        p.page->SlotCancelBatchExport();
      }
      ASSERT_TRUE(p.waitForRunEnd());
      ExportThread::setWrittenGate({});
      EXPECT_EQ(p.rowsSaying(c.row), 1) << p.namesRows.join('\n').toStdString();
      EXPECT_EQ(p.namesRows.size(), 1) << p.namesRows.join('\n').toStdString();
      EXPECT_TRUE(QFileInfo(QDir(p.out).filePath("anna.png")).isFile());
      // The next run writes its file afresh, without a question.
      ASSERT_TRUE(QFile::remove(QDir(p.out).filePath("anna.png")));
    }
    if (QFileInfo(p.path("elsewhere")).exists()) {
      EXPECT_EQ(mtr::app::test::readFile(p.path("elsewhere")), QByteArray("not a lock"));
    }
  }
}

// The lock file deleted or renamed away while the window runs, and made
// anew at its path and held by another window: the window locks the file
// at the path now, not the one it opened before, waits for the other
// window and tells the run so, whoever made the new file.
TEST(ExportNamesHeld, ALockFileReplacedWhileTheWindowRunsIsTheOneLockedAndToldHeld) {
  struct Case {
    const char* name;
    bool renamed;  // else deleted
    // A run of this window comes between, and makes the lock file anew.
    bool madeAnewHere;
  };
  const Case cases[] = {
      {"deleted, made anew by the other window", false, false},
      {"renamed away, made anew by the other window", true, false},
      {"deleted, made anew by this window's next run", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BatchPage p;
    const Photo anna = p.add("anna");
    const QString lock = p.recordBase() + ".lock";
    const auto run = [&] {
      p.namesRows.clear();
      p.start({anna});
      ASSERT_TRUE(p.waitForRunEnd());
      EXPECT_TRUE(QFileInfo(QDir(p.out).filePath("anna.png")).isFile());
      // The next run writes its file afresh, without a question.
      ASSERT_TRUE(QFile::remove(QDir(p.out).filePath("anna.png")));
    };
    run();
    EXPECT_EQ(p.namesRows, QStringList());
    ASSERT_TRUE(QFileInfo(lock).isFile());
    if (c.renamed) {
      ASSERT_TRUE(QFile::rename(lock, lock + ".old"));
    } else {
      ASSERT_TRUE(QFile::remove(lock));
    }
    if (c.madeAnewHere) {
      run();
      EXPECT_EQ(p.namesRows, QStringList());
      ASSERT_TRUE(QFileInfo(lock).isFile());
    }
    const LockHolder other(lock);
    ASSERT_TRUE(other.holding()) << "flock did not take the lock";
    run();
    EXPECT_EQ(p.rowsSaying(kHeld), 1) << p.namesRows.join('\n').toStdString();
    EXPECT_EQ(p.namesRows.size(), 1) << p.namesRows.join('\n').toStdString();
  }
}

}  // namespace

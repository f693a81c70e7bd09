#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>

#include "app/items/cropkeyitem.h"
#include "app/items/keylist.h"
#include "app/items/mask.h"
#include "app/items/maskhandle.h"
#include "app/items/masklist.h"
#include "app/items/textitem.h"
#include "app/items/textlist.h"
#include "app/items/transformationtransformitem.h"
#include "app/items/transformlist.h"
#include "app/project/exportsettings.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/render/layergeometry.h"
#include "ui/base/settings.h"
#include "ui/output/exportcommands.h"
#include "ui/output/exportthread.h"
#include "outputtestsupport.h"
#include "../model/modeltestsupport.h"
#include "../scriptedprompter.h"

using namespace mtr::ui::common;
using mtr::ui::common::test::ExportFixture;
using Report = ExportThread::CallbackData;

namespace {

const QByteArray kExportPngSignature("\x89PNG\r\n\x1a\n", 8);

// A project of photos and backgrounds made in code, and a thread over it.
struct Batch : ExportFixture {
  QString out;

  Batch() {
    out = path("out");
    QDir().mkpath(out);
  }

  QString foregroundName() const { return project->layerManager()->foregroundLayer(foregroundId())->name(); }

  ExportJob job(const QUuid& id, const QString& name, QList<ExportBackground> backgrounds = {}) const {
    return ExportJob{out, id, name, backgrounds};
  }
};

// Collects a thread's reports on the GUI thread, as the batch page does.
struct Reports {
  std::vector<Report> all;

  explicit Reports(ExportThread& thread) {
    QObject::connect(&thread, &ExportThread::SignalExportCallback, &thread,
                     [this](const QVariant& value) { all.push_back(value.value<Report>()); });
  }
  // Until a report satisfies `done`; false after a minute.
  bool waitFor(const std::function<bool(const Report&)>& done) {
    return QTest::qWaitFor([&] { return !all.empty() && done(all.back()); }, 60000);
  }
  bool waitForBatchEnd() {
    return waitFor([](const Report& r) { return r.type != ExportThread::JobStarting && r.remaining == 0; });
  }
  std::vector<int> types() const {
    std::vector<int> out;
    for (const Report& r : all) out.push_back(r.type);
    return out;
  }
};

bool isPng(const QString& file) { return mtr::app::test::readFile(file).startsWith(kExportPngSignature); }

// Answers questions from the script, and runs `hook` inside the first
// question while its box would be open.
class HookedPrompter : public test::ScriptedPrompter {
public:
  std::function<void()> hook;
  std::vector<QStringList> offered;  // the buttons of each question
  int choose(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
             const QStringList& buttons, int defaultIndex, int escapeIndex) override {
    offered.push_back(buttons);
    if (hook) std::exchange(hook, nullptr)();
    return ScriptedPrompter::choose(parent, icon, title, text, buttons, defaultIndex, escapeIndex);
  }
};

// Colour management on, its profile written into every file, for the
// guard's lifetime.
class ManagedColours {
public:
  explicit ManagedColours(mtr::app::ColorProfileManager& colours) : m_colours(colours) {
    m_colours.setEnabled(true);
    Settings::setColorProfileType(1);
  }
  ~ManagedColours() {
    m_colours.setEnabled(false);
    Settings::setColorProfileType(0);
  }
  ManagedColours(const ManagedColours&) = delete;
  ManagedColours& operator=(const ManagedColours&) = delete;

private:
  mtr::app::ColorProfileManager& m_colours;
};

// The job the batch page queues for a photo: onto its own background when
// it is unique, else onto the list's.
ExportJob pageJob(const Batch& b, const mtr::app::ForegroundImageLayer& photo) {
  const auto images = b.project->layerManager()->imageLayerList();
  const auto background = photo.isUnique() ? images->layer(photo.uniqueBackgroundId()) : images->globalBackground();
  return b.job(photo.id(), photo.name(), {background ? ExportBackground{background->id(), background->name()}
                                                      : ExportBackground()});
}

// Installs a HookedPrompter for the guard's lifetime.
class ScopedHookedPrompter {
public:
  ScopedHookedPrompter() {
    auto owned = std::make_unique<HookedPrompter>();
    m_prompter = owned.get();
    m_previous = setPrompter(std::move(owned));
  }
  ~ScopedHookedPrompter() { setPrompter(std::move(m_previous)); }
  HookedPrompter* operator->() { return m_prompter; }

private:
  HookedPrompter* m_prompter = nullptr;
  std::unique_ptr<Prompter> m_previous;
};

}  // namespace

TEST(ExportThread, NamesFilesFromPrefixPhotoBackgroundAndSuffixInsideTheFolder) {
  struct Case {
    const char* prefix;
    const char* suffix;
    int format;
    const char* foreground;
    const char* background;
    const char* expected;
  };
  const Case cases[] = {
      {"", "", 3, "studio", "", "/out/studio.png"},
      {"P_", "_S", 4, "studio", "beach", "/out/P_studiobeach_S.jpg"},
      {"", "", 2, "../../etc/passwd", "", "/out/.._.._etc_passwd.tiff"},
      {"", "", 3, "a:b*c?\"d<e>f|g\\h", "", "/out/a_b_c__d_e_f_g_h.png"},
      {"%2", "", 3, "x%1", "%3", "/out/%2x%1%3.png"},
      {"", "", 0, "studio", "", "/out/studio.tga"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.foreground);
    ExportFixture f;
    f.project->exportSettings().setPrefix(QString(c.prefix).toStdWString());
    f.project->exportSettings().setSuffix(QString(c.suffix).toStdWString());
    f.project->exportSettings().setFormat(c.format);
    ExportThread thread(0, f.model);
    EXPECT_EQ(thread.targetPath("/out", c.foreground, c.background), QDir::toNativeSeparators(c.expected));
  }
}

TEST(ExportThread, WritesEveryPhotoOntoEachBatchedBackgroundAndReportsEachFile) {
  Batch b;
  const auto second = b.addPhoto("second");
  const auto beach = b.addBackground("beach", {200, 150, 50, 255});
  const auto wood = b.addBackground("wood", {20, 60, 120, 255});
  mtr::app::ExportSettings& settings = b.project->exportSettings();
  settings.setUseBatchedBackgrounds(true);
  settings.setPrefix(L"P_");
  settings.setSuffix(L"_S");
  const QList<ExportBackground> backgrounds{{beach->id(), "beach"}, {wood->id(), "wood"}};

  test::ScopedPrompter prompts;
  ExportThread thread(0, b.model);
  Reports reports(thread);
  thread.addJob(b.job(b.foregroundId(), b.foregroundName(), backgrounds));
  thread.addJob(b.job(second->id(), "second", backgrounds));
  thread.addJob(b.job(second->id(), "second", backgrounds));  // already waiting: ignored
  EXPECT_EQ(thread.pendingTargetCount(), 4);
  thread.startOrWake();
  ASSERT_TRUE(reports.waitForBatchEnd());

  EXPECT_EQ(reports.types(), (std::vector<int>{7, 2, 1, 7, 2, 1}));
  EXPECT_EQ(reports.all[0].remaining, 4);
  EXPECT_EQ(reports.all[1].remaining, 3);
  EXPECT_EQ(reports.all[3].remaining, 2);
  EXPECT_EQ(reports.all.back().processed, 4);
  EXPECT_EQ(reports.all[2].id, b.foregroundId());
  EXPECT_EQ(reports.all[5].id, second->id());
  const QString first = QDir(b.out).filePath("P_" + b.foregroundName() + "beach_S.png");
  EXPECT_EQ(reports.all[1].path, QDir::toNativeSeparators(first));
  for (const QString& name : {"P_" + b.foregroundName() + "beach_S.png", "P_" + b.foregroundName() + "wood_S.png",
                              QString("P_secondbeach_S.png"), QString("P_secondwood_S.png")}) {
    EXPECT_TRUE(isPng(QDir(b.out).filePath(name))) << name.toStdString();
  }
  // Two backgrounds give two different pictures.
  EXPECT_NE(mtr::app::test::readFile(QDir(b.out).filePath("P_secondbeach_S.png")),
            mtr::app::test::readFile(QDir(b.out).filePath("P_secondwood_S.png")));
  EXPECT_TRUE(prompts->log.isEmpty());
}

TEST(ExportThread, WritesTheBytesASingleExportWritesAndBracketsTheRunForTheCanvas) {
  Batch b;
  b.project->exportSettings().setFormat(4);
  test::Recorder<> records("canvas", nullptr);
  records.setModel(b.model, {DataTypeForegroundLayer, DataTypeDocument});
  {
    ExportThread thread(0, b.model);
    ASSERT_EQ(records.records.size(), 1u);
    EXPECT_EQ(records.records[0].field, DataFieldJobRunning);
    EXPECT_EQ(records.records[0].id, b.document->id());
    EXPECT_TRUE(records.records[0].value.toBool());
    Reports reports(thread);
    thread.addJob(b.job(b.foregroundId(), b.foregroundName(), {ExportBackground()}));
    thread.startOrWake();
    ASSERT_TRUE(reports.waitForBatchEnd());
    EXPECT_EQ(records.records.size(), 1u);  // nothing while it runs
  }
  ASSERT_EQ(records.records.size(), 4u);
  EXPECT_EQ(records.records[1].field, DataFieldJobRunning);
  EXPECT_FALSE(records.records[1].value.toBool());
  EXPECT_EQ(records.records[2].field, DataFieldForegroundRenderChanged);
  EXPECT_EQ(records.records[3].field, DataFieldCompositeRenderChanged);

  // The batch ran on a document that had never read the photo; the single
  // export after it runs on one that has.
  ExportOptions options;
  options.format = 4;
  options.quality = b.project->exportSettings().quality();
  options.embedColorProfile = b.project->exportSettings().embedColorProfile();
  options.preserveExifData = b.project->exportSettings().preserveExifData();
  const QString single = b.path("single.jpg");
  ASSERT_TRUE(runExportJob(b.model, b.foregroundId(), QUuid(), options, single).written());
  const QString batched = QDir(b.out).filePath(b.foregroundName() + ".jpg");
  EXPECT_EQ(mtr::app::test::readFile(batched), mtr::app::test::readFile(single));
  Magick::Image back;
  back.read(batched.toStdString());
  EXPECT_EQ(back.xResolution(), 72.0);  // the photo's, not none
}

// The next file's picture is rendered while the one before is written: the
// files, their order and the reports stay those of one file at a time.
TEST(ExportThread, ABatchWritesEachFileAsASingleExportDoesInQueueOrder) {
  Batch b;
  const auto second = b.addPhoto("second", 64, 40);
  const auto third = b.addPhoto("third", 48, 72);
  const auto beach = b.addBackground("beach", {200, 150, 50, 255});
  const auto wood = b.addBackground("wood", {20, 60, 120, 255});
  mtr::app::ExportSettings& settings = b.project->exportSettings();
  settings.setFormat(4);
  settings.setUseBatchedBackgrounds(true);
  const QList<ExportBackground> backgrounds{{beach->id(), "beach"}, {wood->id(), "wood"}};
  const std::vector<std::pair<QUuid, QString>> photos{
      {b.foregroundId(), b.foregroundName()}, {second->id(), "second"}, {third->id(), "third"}};

  test::ScopedPrompter prompts;
  {
    ExportThread thread(0, b.model);
    Reports reports(thread);
    for (const auto& [id, name] : photos) thread.addJob(b.job(id, name, backgrounds));
    thread.startOrWake();
    ASSERT_TRUE(reports.waitForBatchEnd());
    EXPECT_EQ(reports.types(), (std::vector<int>{7, 2, 1, 7, 2, 1, 7, 2, 1}));
    std::vector<QString> written;
    for (const Report& r : reports.all) {
      if (r.type != ExportThread::JobStarting) written.push_back(QFileInfo(r.path).fileName());
    }
    const std::vector<QString> expected{b.foregroundName() + "beach.jpg", b.foregroundName() + "wood.jpg",
                                        "secondbeach.jpg", "secondwood.jpg", "thirdbeach.jpg", "thirdwood.jpg"};
    EXPECT_EQ(written, expected);
  }

  ExportOptions options;
  options.format = 4;
  options.quality = settings.quality();
  options.embedColorProfile = settings.embedColorProfile();
  options.preserveExifData = settings.preserveExifData();
  for (const auto& [id, name] : photos) {
    for (const ExportBackground& background : backgrounds) {
      SCOPED_TRACE((name + background.name).toStdString());
      const QString single = b.path("single.jpg");
      ASSERT_TRUE(runExportJob(b.model, id, background.id, options, single).written());
      EXPECT_EQ(mtr::app::test::readFile(QDir(b.out).filePath(name + background.name + ".jpg")),
                mtr::app::test::readFile(single));
    }
  }
  EXPECT_TRUE(prompts->log.isEmpty());
}

TEST(ExportThread, AsksBeforeReplacingAFileExceptInAutomaticMode) {
  struct Case {
    const char* name;
    int mode;
    std::vector<int> choices;  // indices of the buttons pressed
    QStringList expectedQuestions;
    std::vector<int> expectedTypes;
    bool firstReplaced;
    bool secondReplaced;
  };
  const QString ask = "choose:The following file already exists: \n\n%1.png\n\nDo you wish to overwrite it?";
  const Case cases[] = {
      {"yes to all: no second question", 0, {1}, {ask.arg("one")}, {7, 1, 7, 1}, true, true},
      {"no: only that file is kept", 0, {2, 0}, {ask.arg("one"), ask.arg("two")}, {7, 5, 7, 1}, false, true},
      {"cancel: nothing more is written", 0, {3}, {ask.arg("one")}, {7, 6}, false, false},
      {"a closed box replaces nothing", 0, {-1}, {ask.arg("one")}, {7, 6}, false, false},
      {"automatic export replaces without asking", 1, {}, {}, {7, 1, 7, 1}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Batch b;
    const auto one = b.addPhoto("one");
    const auto two = b.addPhoto("two");
    const QString first = QDir(b.out).filePath("one.png");
    const QString second = QDir(b.out).filePath("two.png");
    ASSERT_TRUE(mtr::app::test::writeFile(first, "earlier"));
    ASSERT_TRUE(mtr::app::test::writeFile(second, "earlier"));

    ScopedHookedPrompter prompts;
    for (int choice : c.choices) prompts->choices.push_back(choice);
    ExportThread thread(c.mode, b.model);
    Reports reports(thread);
    thread.addJob(b.job(one->id(), "one"));
    thread.addJob(b.job(two->id(), "two"));
    thread.startOrWake();
    ASSERT_TRUE(reports.waitFor([&](const Report&) { return reports.all.size() >= c.expectedTypes.size(); }));
    QTest::qWait(50);  // nothing more arrives

    EXPECT_EQ(reports.types(), c.expectedTypes);
    EXPECT_EQ(prompts->log, c.expectedQuestions);
    // "Yes to all" only while more files follow.
    if (!prompts->offered.empty()) {
      EXPECT_EQ(prompts->offered[0], (QStringList{"Yes", "Yes to all", "No", "Cancel"}));
    }
    if (prompts->offered.size() > 1) {
      EXPECT_EQ(prompts->offered[1], (QStringList{"Yes", "No", "Cancel"}));
    }
    EXPECT_EQ(isPng(first), c.firstReplaced);
    EXPECT_EQ(isPng(second), c.secondReplaced);
    if (!c.firstReplaced) {
      EXPECT_EQ(mtr::app::test::readFile(first), QByteArray("earlier"));
    }
    if (!c.secondReplaced) {
      EXPECT_EQ(mtr::app::test::readFile(second), QByteArray("earlier"));
    }
  }
}

TEST(ExportThread, AFailedFileIsReportedAsAFailureAndTheBatchGoesOnOrStopsAsAnswered) {
  struct Case {
    const char* name;
    int answer;  // 0 Yes (abort), 1 No (go on)
    std::vector<int> expectedTypes;
    bool secondWritten;
  };
  const Case cases[] = {
      {"go on", 1, {7, 3, 7, 1}, true},
      {"abort", 0, {7, 4}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Batch b;
    const auto one = b.addPhoto("one");
    const auto two = b.addPhoto("two");
    // A folder where the first file should go: no write can replace it.
    ASSERT_TRUE(QDir(b.out).mkdir("one.png"));

    test::ScopedPrompter prompts;
    prompts->choices.push_back(c.answer);
    ExportThread thread(0, b.model);
    Reports reports(thread);
    thread.addJob(b.job(one->id(), "one"));
    thread.addJob(b.job(two->id(), "two"));
    thread.startOrWake();
    ASSERT_TRUE(reports.waitFor([&](const Report&) { return reports.all.size() >= c.expectedTypes.size(); }));
    QTest::qWait(50);

    EXPECT_EQ(reports.types(), c.expectedTypes);
    EXPECT_EQ(prompts->log,
              QStringList{"choose:The image one.png failed to export, do you wish to abort all processing?\n\n"
                          "The file could not be written"});
    EXPECT_EQ(reports.all[1].path, QDir::toNativeSeparators(QDir(b.out).filePath("one.png")));
    EXPECT_TRUE(QFileInfo(QDir(b.out).filePath("one.png")).isDir());
    EXPECT_EQ(isPng(QDir(b.out).filePath("two.png")), c.secondWritten);
  }
}

// The automatic export asks whether to stop after a failed file; the
// question says why the file failed, on a line of its own, as the list at
// the end of the run does.
TEST(ExportThread, TheQuestionAfterAFailedFileSaysWhy) {
  struct Case {
    const char* name;
    // Breaks the export of `photo` into `out`; false when this machine
    // cannot.
    std::function<bool(Batch&, const QString& photo)> breakIt;
    QString cause;
  };
  std::unique_ptr<test::FilledDisk> disk;
  std::unique_ptr<test::FileSizeLimit> limit;
  const Case cases[] = {
      {"a full disk",
       [&](Batch& b, const QString&) {
         disk = std::make_unique<test::FilledDisk>(b.out);
         return disk->mounted();
       },
       "The file could not be written\n" + QString::fromLocal8Bit(std::strerror(ENOSPC))},
      // A grainy photo, so that its picture outgrows the limit while the
      // copy of the document the export takes still fits.
      {"a file size limit",
       [&](Batch&, const QString& photo) {
         const Magick::Image grain = mtr::app::test::makeImage(400, 300, [](int x, int y) {
           std::uint32_t h = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u;
           h ^= h >> 13;
           h *= 0x5bd1e995u;
           h ^= h >> 15;
           return mtr::app::test::Bgra{std::uint8_t(h), std::uint8_t(h >> 8), std::uint8_t(h >> 16), 255};
         });
         if (!mtr::app::test::writeFile(photo, mtr::app::test::encode(grain, "PNG"))) return false;
         limit = std::make_unique<test::FileSizeLimit>(100 * 1024);
         return true;
       },
       "The file could not be written\n" + QString::fromLocal8Bit(std::strerror(EFBIG))},
      {"a photo that cannot be read",
       [](Batch&, const QString& photo) {
         test::spoil(photo);
         return true;
       },
       "The photo cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Batch b;
    const auto one = b.addPhoto("one", 400, 300);
    if (!c.breakIt(b, one->path())) {
      std::printf("[ SKIPPED  ] %s: only the superuser may mount a small disk\n", c.name);
      continue;
    }
    test::ScopedPrompter prompts;
    prompts->choices.push_back(1);  // go on
    {
      ExportThread thread(1, b.model);
      Reports reports(thread);
      thread.addJob(b.job(one->id(), "one"));
      thread.startOrWake();
      EXPECT_TRUE(reports.waitFor([&](const Report&) { return reports.all.size() >= 2; }));
      limit.reset();
      ASSERT_EQ(reports.types(), (std::vector<int>{7, 3}));
      EXPECT_EQ(prompts->log,
                QStringList{"choose:The image one.png failed to export, do you wish to abort all processing?\n\n" +
                            c.cause});
      // The same words as the end of the run gives.
      EXPECT_EQ(reports.all[1].reason.at(0).toUpper() + reports.all[1].reason.mid(1), c.cause);
    }
    disk.reset();
  }
}

TEST(ExportThread, AStopRequestedWhileAQuestionIsOpenEndsTheBatchThere) {
  Batch b;
  const auto one = b.addPhoto("one");
  const auto two = b.addPhoto("two");
  const auto three = b.addPhoto("three");
  const QString second = QDir(b.out).filePath("two.png");
  ASSERT_TRUE(mtr::app::test::writeFile(second, "earlier"));

  ScopedHookedPrompter prompts;
  {
    ExportThread thread(0, b.model);
    Reports reports(thread);
    // The user presses Cancel on the progress dialog while the question
    // about the second photo is open, then answers Yes.
    prompts->hook = [&] { thread.SlotAbortProcessing(); };
    prompts->choices.push_back(0);
    thread.addJob(b.job(one->id(), "one"));
    thread.addJob(b.job(two->id(), "two"));
    thread.addJob(b.job(three->id(), "three"));
    thread.startOrWake();
    ASSERT_TRUE(reports.waitFor([](const Report& r) { return r.type == ExportThread::Cancelled; }));
    QTest::qWait(100);
    EXPECT_EQ(reports.types(), (std::vector<int>{7, 1, 7, 6}));
    EXPECT_EQ(reports.all.back().id, QUuid());
    EXPECT_TRUE(thread.wait(10000));
  }
  EXPECT_TRUE(isPng(QDir(b.out).filePath("one.png")));
  EXPECT_EQ(mtr::app::test::readFile(second), QByteArray("earlier"));
  EXPECT_FALSE(QFile::exists(QDir(b.out).filePath("three.png")));
}

// Photos that leave the document while their files wait (taken off the
// list, or their files deleted from a hot folder) are asked nothing about
// and get no file: each is reported dropped, counted neither as written nor
// as failed, and an interactive batch ends with the last of them. One the
// thread is told of is dropped before it is rendered; one it is not told of
// once its picture cannot be made. The worker waits in the question about
// the first photo, whose file cannot be written, while they leave.
TEST(ExportThread, PhotosThatLeaveTheDocumentWhileTheyWaitAreDroppedAndTheBatchEnds) {
  Batch b;
  const auto one = b.addPhoto("one");
  const auto two = b.addPhoto("two");
  const auto three = b.addPhoto("three");
  ASSERT_TRUE(QDir(b.out).mkdir("one.png"));

  ScopedHookedPrompter prompts;
  ExportThread thread(0, b.model);
  Reports reports(thread);
  prompts->hook = [&] {
    ASSERT_EQ(b.project->layerManager()->removeForegroundLayer(two->id()), 0);
    thread.photoLeft(two->id());
    ASSERT_TRUE(QFile::remove(three->path()));
    ASSERT_EQ(b.project->layerManager()->removeForegroundLayer(three->id()), 0);
  };
  prompts->choices.push_back(1);  // "No": go on
  thread.addJob(b.job(one->id(), "one"));
  thread.addJob(b.job(two->id(), "two"));
  thread.addJob(b.job(three->id(), "three"));
  thread.startOrWake();
  ASSERT_TRUE(reports.waitForBatchEnd());

  EXPECT_EQ(reports.types(), (std::vector<int>{7, 3, 9, 7, 9}));
  EXPECT_EQ(prompts->log.size(), 1) << prompts->log.join("\n").toStdString();
  EXPECT_EQ(reports.all[2].id, two->id());
  EXPECT_EQ(reports.all[4].id, three->id());
  EXPECT_EQ(reports.all.back().processed, 1);
  EXPECT_FALSE(QFile::exists(QDir(b.out).filePath("two.png")));
  EXPECT_FALSE(QFile::exists(QDir(b.out).filePath("three.png")));
}

TEST(ExportThread, AReleasedThreadEndsTheRunOnceItsWorkerHasLeft) {
  Batch b;
  const auto one = b.addPhoto("one");
  const QString first = QDir(b.out).filePath("one.png");
  ASSERT_TRUE(mtr::app::test::writeFile(first, "earlier"));
  test::Recorder<> records("canvas", nullptr);
  records.setModel(b.model, {DataTypeForegroundLayer});

  ScopedHookedPrompter prompts;
  auto thread = std::make_shared<ExportThread>(0, b.model);
  QPointer<ExportThread> alive(thread.get());
  // The page ends the run while the worker waits for an answer.
  prompts->hook = [&] { ExportThread::release(std::move(thread)); };
  prompts->choices.push_back(0);
  thread->addJob(b.job(one->id(), "one"));
  thread->startOrWake();
  ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 60000));

  ASSERT_EQ(records.records.size(), 2u);
  EXPECT_TRUE(records.records[0].value.toBool());
  EXPECT_FALSE(records.records[1].value.toBool());
  EXPECT_EQ(mtr::app::test::readFile(first), QByteArray("earlier"));
}

TEST(ExportThread, AutomaticExportWaitsForPhotosImportedAfterItStarted) {
  Batch b;
  test::ScopedPrompter prompts;
  ExportThread thread(1, b.model);
  Reports reports(thread);
  thread.addJob(b.job(b.foregroundId(), b.foregroundName()));
  thread.startOrWake();
  ASSERT_TRUE(reports.waitFor([](const Report& r) { return r.type == ExportThread::TargetWrittenJobDone; }));
  EXPECT_TRUE(thread.isRunning());

  // A photo arrives in the hot folder: it is not in the copy the first job
  // rendered.
  const auto late = b.addPhoto("late", 120, 90);
  thread.addJob(b.job(late->id(), "late"));
  thread.startOrWake();
  ASSERT_TRUE(reports.waitFor(
      [&](const Report& r) { return r.type == ExportThread::TargetWrittenJobDone && r.id == late->id(); }));
  EXPECT_TRUE(isPng(QDir(b.out).filePath("late.png")));
  EXPECT_EQ(reports.all.back().processed, 2);
  EXPECT_EQ(reports.all.back().remaining, 0);
  EXPECT_TRUE(thread.isRunning());

  thread.SlotAbortProcessing();
  EXPECT_TRUE(thread.wait(10000));
  EXPECT_TRUE(prompts->log.isEmpty());
}

TEST(ExportThread, ALinkAtTheTargetNameIsRefusedAndWhatItPointsToIsLeftAlone) {
  struct Case {
    const char* name;
    int mode;
    bool outsideExists;  // false: a link to a file not there yet
  };
  const Case cases[] = {
      {"batch, link to a file", 0, true},
      {"automatic, link to a file", 1, true},
      {"automatic, link to nothing yet", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Batch b;
    const auto one = b.addPhoto("one");
    QDir(b.folder.path()).mkdir("elsewhere");
    const QString outside = b.path("elsewhere/target");
    if (c.outsideExists) {
      ASSERT_TRUE(mtr::app::test::writeFile(outside, "outside"));
    }
    const QString planted = QDir(b.out).filePath("one.png");
    ASSERT_TRUE(QFile::link(outside, planted));

    test::ScopedPrompter prompts;
    prompts->choices.push_back(1);  // go on after the failure
    ExportThread thread(c.mode, b.model);
    Reports reports(thread);
    thread.addJob(b.job(one->id(), "one"));
    thread.startOrWake();
    ASSERT_TRUE(reports.waitFor([&](const Report&) { return reports.all.size() >= 2; }));
    QTest::qWait(50);

    EXPECT_EQ(reports.types(), (std::vector<int>{7, 3}));
    EXPECT_EQ(prompts->log,
              QStringList{"choose:The image one.png failed to export, do you wish to abort all processing?\n\n"
                          "The file could not be written"});
    if (c.outsideExists) {
      EXPECT_EQ(mtr::app::test::readFile(outside), QByteArray("outside"));
    } else {
      EXPECT_FALSE(QFileInfo::exists(outside));
    }
    EXPECT_TRUE(QFileInfo(planted).isSymLink());
  }
}

TEST(ExportThread, PhotosWhoseFileNamesMeetGetNumberedNamesThatReplaceNoOtherFile) {
  struct Case {
    const char* name;
    int mode;
    const char* earlierFile;  // there before the run; empty: none
    std::vector<int> choices;  // answers to the overwrite question
    QStringList expectedQuestions;
    QStringList expectedFiles;  // written by the run, in order
  };
  const QString ask = "choose:The following file already exists: \n\na_b.png\n\nDo you wish to overwrite it?";
  const Case cases[] = {
      {"batch", 0, "", {}, {}, {"a_b.png", "a_b (2).png", "a_b (3).png"}},
      {"automatic", 1, "", {}, {}, {"a_b.png", "a_b (2).png", "a_b (3).png"}},
      {"a numbered name already taken", 1, "a_b (2).png", {}, {}, {"a_b.png", "a_b (3).png", "a_b (4).png"}},
      // The answer about the earlier file stands; the run's own files are
      // not asked about.
      {"batch, replacing as answered", 0, "a_b.png", {0}, {ask}, {"a_b.png", "a_b (2).png", "a_b (3).png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Batch b;
    const QString earlier = QDir(b.out).filePath(c.earlierFile);
    if (*c.earlierFile) {
      ASSERT_TRUE(mtr::app::test::writeFile(earlier, "earlier"));
    }
    const auto one = b.addPhoto("one");
    const auto two = b.addPhoto("two");
    const auto three = b.addPhoto("three");

    ScopedHookedPrompter prompts;
    for (int choice : c.choices) prompts->choices.push_back(choice);
    ExportThread thread(c.mode, b.model);
    Reports reports(thread);
    thread.addJob(b.job(one->id(), "a/b"));
    thread.addJob(b.job(two->id(), "a:b"));
    thread.addJob(b.job(three->id(), "a?b"));
    thread.startOrWake();
    ASSERT_TRUE(reports.waitFor([&](const Report&) { return reports.all.size() >= 6; }));
    QTest::qWait(50);

    EXPECT_EQ(reports.types(), (std::vector<int>{7, 1, 7, 1, 7, 1}));
    EXPECT_EQ(prompts->log, c.expectedQuestions);
    QStringList reported;
    for (const Report& r : reports.all) {
      if (r.type == ExportThread::TargetWrittenJobDone) reported << QFileInfo(r.path).fileName();
    }
    EXPECT_EQ(reported, c.expectedFiles);
    for (const QString& name : c.expectedFiles) EXPECT_TRUE(isPng(QDir(b.out).filePath(name))) << name.toStdString();
    if (*c.earlierFile && !c.expectedFiles.contains(c.earlierFile)) {
      EXPECT_EQ(mtr::app::test::readFile(earlier), QByteArray("earlier"));
    }
  }
}

TEST(ExportThread, AutomaticExportOfTheSamePhotoAgainReplacesItsOwnFile) {
  Batch b;
  const auto one = b.addPhoto("one");
  test::ScopedPrompter prompts;
  ExportThread thread(1, b.model);
  Reports reports(thread);
  thread.addJob(b.job(one->id(), "one"));
  thread.startOrWake();
  ASSERT_TRUE(reports.waitFor([](const Report& r) { return r.type == ExportThread::TargetWrittenJobDone; }));
  reports.all.clear();
  thread.addJob(b.job(one->id(), "one"));
  thread.startOrWake();
  ASSERT_TRUE(reports.waitFor([](const Report& r) { return r.type == ExportThread::TargetWrittenJobDone; }));
  EXPECT_EQ(QFileInfo(reports.all.back().path).fileName(), QStringLiteral("one.png"));
  EXPECT_EQ(QDir(b.out).entryList(QDir::Files), QStringList{"one.png"});
  thread.SlotAbortProcessing();
  EXPECT_TRUE(thread.wait(10000));
  EXPECT_TRUE(prompts->log.isEmpty());
}

// A batch run again over photos whose names meet writes each photo's file
// under the name the first run gave it, whatever the order, rather than a
// new numbered copy each time; the files already there are asked about.
TEST(ExportThread, ABatchRunAgainWritesEachPhotoUnderTheNameOfTheFirstRun) {
  Batch b;
  const auto one = b.addPhoto("one");
  const auto two = b.addPhoto("two");
  const auto three = b.addPhoto("three");
  const auto run = [&](const QList<std::shared_ptr<mtr::app::ForegroundImageLayer>>& photos, bool asked) {
    ScopedHookedPrompter prompts;
    if (asked) prompts->choices.push_back(1);  // Yes to all
    ExportThread thread(0, b.model);
    Reports reports(thread);
    for (const auto& photo : photos) thread.addJob(b.job(photo->id(), "a/b"));
    thread.startOrWake();
    EXPECT_TRUE(reports.waitForBatchEnd());
    QHash<QUuid, QString> names;
    for (const Report& r : reports.all) {
      if (r.type == ExportThread::TargetWrittenJobDone) names.insert(r.id, QFileInfo(r.path).fileName());
    }
    return names;
  };
  const QHash<QUuid, QString> first = run({one, two, three}, false);
  EXPECT_EQ(first.value(one->id()), QStringLiteral("a_b.png"));
  EXPECT_EQ(first.value(two->id()), QStringLiteral("a_b (2).png"));
  EXPECT_EQ(first.value(three->id()), QStringLiteral("a_b (3).png"));
  EXPECT_EQ(run({one, two, three}, true), first);
  EXPECT_EQ(run({three, one}, true), (QHash<QUuid, QString>{{three->id(), "a_b (3).png"}, {one->id(), "a_b.png"}}));
  EXPECT_EQ(QDir(b.out).entryList(QDir::Files).size(), 3) << QDir(b.out).entryList(QDir::Files).join(' ').toStdString();
}

// A photo rewritten after its picture was rendered ahead, while the file
// before it is written, is written with its new picture.
TEST(ExportThread, APhotoRewrittenAfterItsPictureWasMadeIsMadeAgainFromTheNewFile) {
  Batch b;
  const auto one = b.addPhoto("one");
  const auto two = b.addPhoto("two");
  test::ThreadGate held;
  ExportThread::setWrittenGate(held.hold());
  struct Ungated {
    ~Ungated() { ExportThread::setWrittenGate({}); }
  } ungated;
  test::ScopedPrompter prompts;
  ExportThread thread(0, b.model);
  Reports reports(thread);
  thread.addJob(b.job(one->id(), "one"));
  thread.addJob(b.job(two->id(), "two"));
  thread.startOrWake();
  ASSERT_TRUE(QTest::qWaitFor([&] { return held.entered() == 1; }, 60000));
  // The next picture was rendered ahead; its photo is written over now.
  // The subject turns from blue to red on the same green backdrop.
  const Magick::Image red = mtr::app::test::makeImage(80, 60, [](int x, int y) {
    const bool subject = x > 20 && x < 60 && y > 20;
    return subject ? mtr::app::test::Bgra{20, 40, 250, 255} : mtr::app::test::Bgra{40, 210, 30, 255};
  });
  EXPECT_TRUE(mtr::app::test::writeFile(two->path(), mtr::app::test::encode(red, "PNG")));
  held.release();
  EXPECT_TRUE(reports.waitForBatchEnd());
  const QImage written(QDir(b.out).filePath("two.png"));
  ASSERT_FALSE(written.isNull());
  EXPECT_GT(qRed(written.pixel(40, 50)), 200) << "the picture made before the rewrite was written";
  EXPECT_TRUE(prompts->log.isEmpty());
}

TEST(ExportThread, ANameWithAControlCharacterFailsNoPhotoOfTheBatch) {
  Batch b;
  const auto one = b.addPhoto("one");
  const auto two = b.addPhoto("two");
  // Typed or pasted into the list's name field.
  one->setName(QStringLiteral("bad\x01name"));

  test::ScopedPrompter prompts;
  ExportThread thread(0, b.model);
  Reports reports(thread);
  thread.addJob(b.job(one->id(), one->name()));
  thread.addJob(b.job(two->id(), two->name()));
  thread.startOrWake();
  ASSERT_TRUE(reports.waitFor([&](const Report&) { return reports.all.size() >= 4; }));
  QTest::qWait(50);

  EXPECT_EQ(reports.types(), (std::vector<int>{7, 1, 7, 1}));
  EXPECT_TRUE(isPng(reports.all[1].path));
  EXPECT_TRUE(isPng(QDir(b.out).filePath("two.png")));
  EXPECT_TRUE(prompts->log.isEmpty()) << prompts->log.join("\n").toStdString();
}

// The worker renders on copies that hold only the photos it takes, a few at
// a time, out of a list of many: every file is the one a render over a copy
// of the whole document writes, for photos on the list's shared settings and
// for a unique one with a background, crop, mask, text and placement of its
// own, while the photo on the canvas (whose background gives a canvas sized
// as the background its resolution) is none of them.
TEST(ExportThread, EachFileHasTheBytesARenderOverACopyOfTheWholeDocumentWrites) {
  Batch b;
  const auto layers = b.project->layerManager();
  const auto photo = layers->foregroundLayer(b.foregroundId());
  std::vector<std::shared_ptr<mtr::app::ForegroundImageLayer>> photos{photo};
  for (int i = 0; i < 30; ++i) {
    const auto row = b.addPhoto(QStringLiteral("row%1").arg(i), 40 + i, 30);
    if (i < 8) photos.push_back(row);
  }
  const auto beach = b.addBackground("beach", {200, 150, 50, 255});
  layers->imageLayerList()->setGlobalBackgroundId(beach->id());
  layers->imageLayerList()->setGlobalBackgroundEnabled(true);
  const auto wood = b.addBackground("wood", {20, 60, 120, 255});
  wood->setDpiX(150);
  wood->setDpiY(150);
  const auto overlay = layers->overlayLayer();
  overlay->setPath(b.path("beach.png"));
  overlay->setEnabled(true);

  const auto own = b.addPhoto("own", 70, 50);
  own->setUnique(true);
  own->setUniqueBackgroundId(wood->id());
  const auto settings = own->settings();
  auto crop = std::make_shared<mtr::app::CropKeyItem>();
  crop->setLeft(0.1);
  settings->keyList().append(crop);
  auto mask = std::make_shared<mtr::app::Mask>(QStringLiteral("Mask #1"), true, false, true, true, 2);
  for (const QPointF& at : {QPointF(5, 5), QPointF(30, 8), QPointF(10, 40)}) {
    mask->addHandle(std::make_shared<mtr::app::MaskHandle>(at));
  }
  ASSERT_EQ(settings->maskList().addMask(mask), 0);
  auto text = std::make_shared<mtr::app::TextItem>();
  text->setTextString("own");
  ASSERT_EQ(settings->textList().addTextItem(text), 0);
  mtr::app::transformationItemOf(settings->transformList())->setTranslateX(0.2);
  photos.push_back(own);
  auto shared = std::make_shared<mtr::app::TextItem>();
  shared->setTextString("shared");
  ASSERT_EQ(layers->foregroundLayerList()->defaultSettings()->textList().addTextItem(shared), 0);

  const auto shown = b.addPhoto("shown");
  shown->setUnique(true);
  shown->setUniqueBackgroundId(wood->id());
  layers->setCurrentForegroundId(shown->id());
  b.project->canvas().setCanvasDimensionType(1);
  mtr::app::ExportSettings& exportSettings = b.project->exportSettings();
  exportSettings.setFormat(4);
  exportSettings.setPreserveExifData(true);
  exportSettings.setEmbedColorProfile(true);
  const ManagedColours colours(*b.document->colorProfileManager());

  test::ScopedPrompter prompts;
  ExportThread thread(0, b.model);
  // Beforehand: the thread writes into the document what its renders
  // learned once it ends.
  int copied = -1;
  std::shared_ptr<mtr::app::RenderProcessor> whole(b.document->renderProcessor()->detachedCopy(&copied));
  ASSERT_TRUE(whole);
  ExportHandler wholeHandler(whole->project(), whole, b.document->colorProfileManager()->snapshot());
  QDir().mkpath(b.path("whole"));
  Reports reports(thread);
  for (const auto& layer : photos) {
    const ExportJob job = pageJob(b, *layer);
    const QString path = thread.targetPath(b.path("whole"), job.foregroundName, QString());
    ASSERT_TRUE(wholeHandler.exportImage(layer->id(), job.backgrounds[0].id, thread.options(), path).written());
    thread.addJob(job);
  }
  thread.startOrWake();
  ASSERT_TRUE(reports.waitForBatchEnd());

  for (const auto& layer : photos) {
    SCOPED_TRACE(layer->name().toStdString());
    const QString name = layer->name() + ".jpg";
    const QByteArray written = mtr::app::test::readFile(QDir(b.out).filePath(name));
    EXPECT_FALSE(written.isEmpty());
    EXPECT_TRUE(written == mtr::app::test::readFile(QDir(b.path("whole")).filePath(name)));
  }
  Magick::Image back;
  back.read(QDir(b.out).filePath(photo->name() + ".jpg").toStdString());
  EXPECT_EQ(back.xResolution(), 150.0);
  EXPECT_TRUE(prompts->log.isEmpty());
}

// The automatic export renders each photo with the colours as they stood
// when it was taken for export, not as the window has them when the worker
// comes to it.
TEST(ExportThread, AutomaticExportRendersWithTheColoursAsTheyStoodWhenThePhotoWasTaken) {
  Batch b;
  const auto broken = b.addPhoto("broken");
  const auto late = b.addPhoto("late");
  test::spoil(broken->path());
  mtr::app::ColorProfileManager& live = *b.document->colorProfileManager();
  b.project->exportSettings().setEmbedColorProfile(true);
  b.project->exportSettings().setPreserveExifData(false);
  const ManagedColours colours(live);
  const ExportOptions options = ExportThread(1, b.model).options();
  const QString managed = b.path("managed.png");
  const QString unmanaged = b.path("unmanaged.png");
  ASSERT_TRUE(runExportJob(b.model, late->id(), QUuid(), options, managed).written());
  live.setEnabled(false);
  ASSERT_TRUE(runExportJob(b.model, late->id(), QUuid(), options, unmanaged).written());
  ASSERT_TRUE(mtr::app::test::readFile(managed) != mtr::app::test::readFile(unmanaged));
  live.setEnabled(true);

  ScopedHookedPrompter prompts;
  prompts->choices.push_back(1);  // go on after the broken photo
  ExportThread thread(1, b.model);
  Reports reports(thread);
  // Both photos are taken before the first renders; while the question
  // about the broken one is open, the user turns colour management off.
  prompts->hook = [&] { live.setEnabled(false); };
  thread.addJob(b.job(broken->id(), "broken"));
  thread.addJob(b.job(late->id(), "late"));
  thread.startOrWake();
  ASSERT_TRUE(reports.waitFor([&](const Report& r) { return r.id == late->id(); }));
  EXPECT_EQ(reports.types(), (std::vector<int>{7, 3, 7, 1}));
  EXPECT_TRUE(mtr::app::test::readFile(QDir(b.out).filePath("late.png")) == mtr::app::test::readFile(managed));
  thread.SlotAbortProcessing();
  EXPECT_TRUE(thread.wait(10000));
}

// The copies the exports render on are made in memory: a temporary folder
// that takes no file fails no export.
TEST(ExportThread, ExportsNeedNoRoomInTheTemporaryFolder) {
  Batch b;
  const QString notAFolder = b.path("not a folder");
  ASSERT_TRUE(mtr::app::test::writeFile(notAFolder, "text"));
  const QByteArray previous = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(notAFolder));
  ExportOptions options;
  options.format = 3;
  const ExportResult single = runExportJob(b.model, b.foregroundId(), QUuid(), options, b.path("single.png"));
  test::ScopedPrompter prompts;
  {
    ExportThread thread(0, b.model);
    Reports reports(thread);
    thread.addJob(b.job(b.foregroundId(), b.foregroundName()));
    thread.startOrWake();
    EXPECT_TRUE(reports.waitForBatchEnd());
    EXPECT_EQ(reports.types(), (std::vector<int>{7, 1}));
  }
  if (previous.isNull()) {
    qunsetenv("TMPDIR");
  } else {
    qputenv("TMPDIR", previous);
  }
  EXPECT_TRUE(single.written());
  EXPECT_TRUE(isPng(b.path("single.png")));
  EXPECT_TRUE(isPng(QDir(b.out).filePath(b.foregroundName() + ".png")));
  EXPECT_TRUE(prompts->log.isEmpty());
}

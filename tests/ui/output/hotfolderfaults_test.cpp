// The unattended automatic export through the faults a real event meets: a
// folder that cannot be read for a while (a card reader or network share
// that drops), photos rewritten by an editor or a sync tool while their
// exports wait, a photo cut short for good, and a folder that goes and comes
// back. Every photo ends exported once with its newest picture, or named
// among the run's failures; nothing is asked and nothing is written twice
// under another name.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "ui/media/hotfolderao.h"
#include "ui/media/thumbnailcreatingthread.h"
#include "ui/output/exifwarningdialog.h"
#include "hotfolderexporttestsupport.h"
#include "../model/modeltestsupport.h"
#include "../../app/filetimestestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

class HotFolderFaults : public test::HotFolderExportTest {
protected:
  // Files are handed over as soon as they stay still a moment; a file that
  // reads but is not complete is handed over after a short while, as the
  // real worker does after a minute.
  static void SetUpTestSuite() {
    HotFolderAO::setTimingOverride(HotFolderAO::Timing{std::chrono::milliseconds(40), std::chrono::milliseconds(10),
                                                       std::chrono::milliseconds(300),
                                                       std::chrono::milliseconds(100)});
  }
  static void TearDownTestSuite() { HotFolderAO::setTimingOverride(std::nullopt); }
  void TearDown() override {
    ThumbnailCreatingThread::setMakeGate({});
    ExportThread::setWrittenGate({});
    test::HotFolderExportTest::TearDown();
  }

  QString shot(const QString& name) const { return QDir(hot).filePath(name); }
  // Whether each named photo was told of with `field`.
  bool allHeard(const std::vector<Notification>& records, const QStringList& names, int field) const {
    for (const QString& name : names) {
      const QUuid id = idOf(name);
      const bool told = std::any_of(records.begin(), records.end(),
                                    [&](const Notification& n) { return n.id == id && n.field == field; });
      if (!told) return false;
    }
    return true;
  }
  // The automatic export stopped, the photos dropped into the hot folder and
  // their thumbnails made, and the export started again with the worker
  // held at `gate` after each file: their jobs are queued together, and the
  // next one's picture is rendered while the first is written.
  void restartWithPhotos(const QStringList& names, const QByteArray& bytes, test::ThreadGate& gate) {
    exports.SlotCancelBatchExport();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !exports.runningThread(); }, test::kHotFolderExportGuardMs));
    test::Recorder<> heard(QStringLiteral("heard"), nullptr);
    heard.setModel(fixture.model, {DataTypeForegroundLayer});
    for (const QString& name : names) drop(name, bytes);
    ASSERT_TRUE(QTest::qWaitFor([&] { return allHeard(heard.records, names, DataFieldThumbnailLoaded); },
                                test::kHotFolderExportGuardMs));
    ExportThread::setWrittenGate(gate.hold());
    startAutoExport();
  }
  int questions() {
    int asked = 0;
    for (const QString& line : prompts->log) asked += line.startsWith("choose:") || line.startsWith("message:");
    return asked;
  }
  // The red of the subject in the photo's last exported file.
  int exportedRed(const QString& base) const {
    const QImage image = exported(base);
    return image.isNull() ? -1 : qRed(image.pixel(32, 24));
  }
  bool settled(std::initializer_list<const char*> names) const {
    for (const char* name : names) {
      const QUuid id = idOf(name);
      if (id.isNull() || !list()->layer(id)->isExported()) return false;
    }
    return exports.runningThread() && exports.runningThread()->pendingTargetCount() == 0;
  }
};

// The folder's path becomes a symbolic-link loop (ELOOP) while the photos'
// thumbnails are due, and is readable again a moment later: every photo is
// exported once, without a question.
TEST_F(HotFolderFaults, PhotosWhoseFolderCouldNotBeReadAreExportedOnceItReadsAgain) {
  test::ThreadGate thumbnails;
  ThumbnailCreatingThread::setMakeGate(thumbnails.hold());
  test::Recorder<> heard(QStringLiteral("heard"), nullptr);
  heard.setModel(fixture.model, {DataTypeForegroundLayer});
  constexpr int kPhotos = 8;
  for (int i = 1; i <= kPhotos; ++i) drop(QStringLiteral("p%1.jpg").arg(i), test::hotFolderShot(std::uint8_t(100 + i)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return int(list()->layers().size()) == kPhotos && thumbnails.entered() > 0; },
                              test::kHotFolderExportGuardMs));

  const QString away = hot + "-away";
  ASSERT_TRUE(QDir().rename(hot, away));
  ASSERT_EQ(::symlink(QFile::encodeName(hot).constData(), QFile::encodeName(hot).constData()), 0);
  thumbnails.release();
  const auto thumbnailsTold = [&] {
    int told = 0;
    for (const Notification& n : heard.records) told += n.field == DataFieldThumbnailLoaded;
    return told;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return thumbnailsTold() >= kPhotos; }, test::kHotFolderExportGuardMs));
  EXPECT_EQ(int(written.size()), 0);

  ASSERT_EQ(::unlink(QFile::encodeName(hot).constData()), 0);
  ASSERT_TRUE(QDir().rename(away, hot));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        int done = 0;
        for (const auto& layer : list()->layers()) done += written.value(layer->id()) >= 1;
        return done == kPhotos;
      },
      test::kHotFolderExportGuardMs))
      << "photos whose thumbnails failed were never exported";
  for (const auto& layer : list()->layers()) EXPECT_EQ(written.value(layer->id()), 1) << layer->name().toStdString();
  EXPECT_EQ(int(list()->layers().size()), kPhotos);
  EXPECT_EQ(questions(), 0) << prompts->log.join('\n').toStdString();
}

// A JPEG cut short inside its picture and never completed makes no picture:
// the run names it among its failures, as the list at its end shows them,
// and asks nothing; the photos beside it are exported.
TEST_F(HotFolderFaults, APhotoBrokenForGoodIsNamedAmongTheRunsFailuresWithoutAQuestion) {
  const Magick::Image big = app::test::makeImage(640, 480, [](int x, int y) {
    return app::test::Bgra{std::uint8_t(x * 7 + y), std::uint8_t(x ^ y), std::uint8_t(y * 3), 255};
  });
  const QByteArray whole = app::test::encode(big, "JPEG");
  drop("cut.jpg", whole.left(whole.size() * 3 / 5));
  dropAndExport("good1.jpg", test::hotFolderShot(200));
  dropAndExport("good2.jpg", test::hotFolderShot(210));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !idOf("cut.jpg").isNull(); }, test::kHotFolderExportGuardMs))
      << "the photo cut short was never imported";
  const QUuid cut = idOf("cut.jpg");
  ASSERT_TRUE(QTest::qWaitFor([&] { return reportsFor(cut, {ExportThread::TargetFailedGoingOn}) == 1; },
                              test::kHotFolderExportGuardMs))
      << "the broken photo was left out without a trace";
  EXPECT_EQ(questions(), 0) << prompts->log.join('\n').toStdString();
  EXPECT_FALSE(list()->layer(cut)->isExported());

  QStringList failures;
  prompts->dialogResults.push_back(0);
  prompts->execSeen = [&](QDialog* dialog) {
    if (auto* warning = qobject_cast<ExifWarningDialog*>(dialog)) failures = warning->failureRows();
  };
  exports.SlotCancelBatchExport();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !exports.runningThread(); }, test::kHotFolderExportGuardMs));
  ASSERT_EQ(failures.size(), 1) << failures.join('\n').toStdString();
  EXPECT_TRUE(failures.first().contains("Ev_cut.png")) << failures.first().toStdString();
}

// Photos rewritten while their exports wait (the next one's picture already
// rendered): in place at the same length with both times put back, replaced
// by a rename that keeps the old times, and written in place in pieces and
// then given an older time, as `rsync -a --inplace` does. Each ends with its
// new picture as its last export; the photo left alone is written once.
TEST_F(HotFolderFaults, APhotoRewrittenWhileItsExportWaitsEndsWithItsNewPicture) {
  test::Recorder<> heard(QStringLiteral("heard"), nullptr);
  heard.setModel(fixture.model, {DataTypeForegroundLayer});
  // BMP files: a new picture has the same length as the old.
  const char* names[] = {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp"};
  // The photos are in the list, their thumbnails made, before the export
  // starts: their jobs are queued together, and the next one's picture is
  // rendered while the first is written.
  QStringList all;
  for (const char* name : names) all << name;
  test::ThreadGate writes;
  ASSERT_NO_FATAL_FAILURE(restartWithPhotos(all, test::hotFolderShot(60, "BMP"), writes));
  ASSERT_TRUE(QTest::qWaitFor([&] { return writes.entered() == 1; }, test::kHotFolderExportGuardMs));
  // The file written first may be of any photo; the others wait, the next
  // one's picture made.
  QStringList waiting;
  for (const char* name : names) {
    if (!QFileInfo::exists(QDir(out).filePath("Ev_" + QFileInfo(name).completeBaseName() + ".png"))) waiting << name;
  }
  ASSERT_EQ(waiting.size(), 4);
  for (const QString& name : waiting) ASSERT_TRUE(app::test::untilFileTimesMove(shot(name)));

  const QByteArray blue = test::hotFolderShot(250, "BMP");
  // Which photo's picture is rendered ahead depends on the list's order:
  // every waiting photo is rewritten, each in one of the three ways.
  for (int i = 0; i < waiting.size(); ++i) {
    SCOPED_TRACE(waiting[i].toStdString());
    const QByteArray path = QFile::encodeName(shot(waiting[i]));
    struct stat was {};
    ASSERT_EQ(::stat(path.constData(), &was), 0);
    const timespec kept[2] = {was.st_atim, was.st_mtim};
    if (i % 3 == 0) {
      // In place, the same length, both times put back.
      QFile file(shot(waiting[i]));
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      ASSERT_EQ(file.write(blue), blue.size());
      file.close();
      ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), kept, 0), 0);
    } else if (i % 3 == 1) {
      // Replaced by a rename, the old times kept.
      const QString staged = fixture.path("staged.bmp");
      ASSERT_TRUE(app::test::writeFile(staged, blue));
      ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(staged).constData(), kept, 0), 0);
      ASSERT_EQ(::rename(QFile::encodeName(staged).constData(), path.constData()), 0);
    } else {
      // In place in pieces, then an older time.
      const int fd = ::open(path.constData(), O_WRONLY);
      ASSERT_GE(fd, 0);
      constexpr int kPiece = 1024;
      for (int at = 0; at < blue.size(); at += kPiece) {
        const int length = std::min<int>(kPiece, int(blue.size()) - at);
        ASSERT_EQ(::pwrite(fd, blue.constData() + at, length, at), length);
      }
      ::close(fd);
      const timespec older[2] = {{1500000000, 0}, {1500000000, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), older, 0), 0);
    }
  }
  // The list hears each rewrite before the worker goes on.
  ASSERT_TRUE(QTest::qWaitFor([&] { return allHeard(heard.records, waiting, DataFieldImageEditedOutside); },
                              test::kHotFolderExportGuardMs))
      << "a rewrite was not heard";
  writes.release();
  ExportThread::setWrittenGate({});

  const auto base = [](const QString& name) { return QFileInfo(name).completeBaseName(); };
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const QString& name : waiting) {
          if (exportedRed(base(name)) < 200) return false;
        }
        return settled({"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp"});
      },
      test::kHotFolderExportGuardMs))
      << "a rewritten photo's last export is its old picture";
  for (const char* name : names) {
    if (!waiting.contains(name)) {
      EXPECT_EQ(written.value(idOf(name)), 1) << "a photo left alone was written again";
    }
  }
  EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 5) << QDir(out).entryList(QDir::Files).join(' ').toStdString();
  EXPECT_EQ(questions(), 0) << prompts->log.join('\n').toStdString();
}

// The hot folder renamed away and back (same files, inodes and times): its
// photos come back as new ones and are exported again, each over its own
// file, with no second copy beside it.
TEST_F(HotFolderFaults, AFolderThatGoesAndComesBackLeavesNoSecondCopy) {
  const QStringList names{"p1.jpg", "p2.jpg", "p3.jpg"};
  for (const QString& name : names) dropAndExport(name, test::hotFolderShot(180));
  const QString away = hot + "-away";
  ASSERT_TRUE(QDir().rename(hot, away));
  ASSERT_TRUE(QTest::qWaitFor([&] { return list()->layers().empty(); }, test::kHotFolderExportGuardMs));
  written.clear();
  ASSERT_TRUE(QDir().rename(away, hot));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        if (int(list()->layers().size()) != names.size()) return false;
        for (const QString& name : names)
          if (written.value(idOf(name)) != 1) return false;
        return true;
      },
      test::kHotFolderExportGuardMs));
  EXPECT_EQ(QDir(out).entryList(QDir::Files), (QStringList{"Ev_p1.png", "Ev_p2.png", "Ev_p3.png"}));
  EXPECT_EQ(questions(), 0) << prompts->log.join('\n').toStdString();
}

// The folder goes out of reach between a picture's render and the copy of
// its photo's metadata, which is read from the photo's file as the picture
// is written: the photo is written again once the folder is back, metadata
// and all, and the run lists no file without its metadata.
TEST_F(HotFolderFaults, APhotoWhoseMetadataCouldNotBeReadIsWrittenAgainOnceItsFolderIsBack) {
  test::ThreadGate writes;
  ASSERT_NO_FATAL_FAILURE(restartWithPhotos({"a.jpg", "b.jpg"}, test::hotFolderShot(190), writes));
  ASSERT_TRUE(QTest::qWaitFor([&] { return writes.entered() == 1; }, test::kHotFolderExportGuardMs));
  const QString away = hot + "-away";
  ASSERT_TRUE(QDir().rename(hot, away));
  ASSERT_EQ(::symlink(QFile::encodeName(hot).constData(), QFile::encodeName(hot).constData()), 0);
  writes.release();
  ExportThread::setWrittenGate({});
  // The second photo's picture, rendered ahead, is written while its file
  // cannot be read.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        int told = 0;
        // A report of each photo's file: the stop of the run before and the
        // starts of jobs are none.
        for (const auto& report : reports) told += !report.id.isNull() && report.type != ExportThread::JobStarting;
        return told >= 2;
      },
      test::kHotFolderExportGuardMs));
  ASSERT_EQ(::unlink(QFile::encodeName(hot).constData()), 0);
  ASSERT_TRUE(QDir().rename(away, hot));
  ASSERT_TRUE(QTest::qWaitFor([&] { return written.value(idOf("a.jpg")) == 1 && written.value(idOf("b.jpg")) == 1; },
                              test::kHotFolderExportGuardMs))
      << "a photo written without its metadata was left so";
  int withoutMetadata = 0;
  for (const auto& report : reports) withoutMetadata += report.type == ExportThread::TargetWrittenWithoutMetadata;
  EXPECT_EQ(withoutMetadata, 0);
  exports.SlotCancelBatchExport();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !exports.runningThread(); }, test::kHotFolderExportGuardMs));
  EXPECT_EQ(questions(), 0) << prompts->log.join('\n').toStdString();
  EXPECT_FALSE(prompts->log.join('\n').contains("exec:")) << "the run listed files written without metadata";
}

}  // namespace

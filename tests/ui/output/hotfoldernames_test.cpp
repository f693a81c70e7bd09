// The names of the automatic export's files as photos come and go through
// the hot folder: a photo moved out once exported (as processed-files
// workflows do) and another arriving under its name are two photos, each
// with a file of its own; the same file back with its folder is the same
// photo. Names that cannot be recorded are listed once at the end of the
// run, without a question while it runs.

#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "ui/output/exifwarningdialog.h"
#include "ui/output/exportnames.h"
#include "hotfolderexporttestsupport.h"
#include "outputtestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

class HotFolderNames : public test::HotFolderExportTest {
protected:
  // The records in a data folder of the test's own, set before the export
  // starts.
  void SetUp() override {
    data = std::make_unique<test::ScopedDataFolder>(fixture.path("data"));
    test::HotFolderExportTest::SetUp();
  }
  void TearDown() override {
    test::HotFolderExportTest::TearDown();
    data.reset();
  }
  QImage exportedFile(const QString& name) const { return QImage(QDir(out).filePath(name)); }
  // The questions asked since the export started.
  QStringList questions() {
    QStringList asked;
    for (const QString& line : prompts->log) {
      if (line.startsWith("choose:") || line.startsWith("message:")) asked << line;
    }
    return asked;
  }

  std::unique_ptr<test::ScopedDataFolder> data;
};

TEST_F(HotFolderNames, ANewPhotoUnderTheNameOfOneThatLeftGetsANumberAndTheSameFileBackKeepsItsName) {
  const QByteArray first = test::hotFolderShot(60), second = test::hotFolderShot(220);
  const QUuid firstId = dropAndExport("p01.jpg", first);
  const QImage firstPicture = exportedFile("Ev_p01.png");
  ASSERT_FALSE(firstPicture.isNull());
  // Processed: moved out of the hot folder.
  ASSERT_TRUE(QFile::rename(QDir(hot).filePath("p01.jpg"), fixture.path("processed-p01.jpg")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return idOf("p01.jpg").isNull(); }, test::kHotFolderExportGuardMs));
  const QUuid secondId = dropAndExport("p01.jpg", second);
  ASSERT_NE(secondId, firstId);
  EXPECT_EQ(exportedFile("Ev_p01.png"), firstPicture) << "the first client's picture was replaced";
  const QImage secondPicture = exportedFile("Ev_p01 (2).png");
  ASSERT_FALSE(secondPicture.isNull());
  EXPECT_NE(secondPicture, firstPicture);

  // The folder moved away and back: the same file, a new photo of the list,
  // keeps its name.
  ASSERT_TRUE(QDir().rename(hot, hot + "-away"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return list()->layers().empty(); }, test::kHotFolderExportGuardMs));
  ASSERT_TRUE(QDir().rename(hot + "-away", hot));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QUuid back = idOf("p01.jpg");
        return !back.isNull() && back != secondId && written.value(back) == 1;
      },
      test::kHotFolderExportGuardMs));
  EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name), (QStringList{"Ev_p01 (2).png", "Ev_p01.png"}));
  EXPECT_EQ(exportedFile("Ev_p01.png"), firstPicture);
  EXPECT_EQ(exportedFile("Ev_p01 (2).png"), secondPicture);
  EXPECT_TRUE(questions().isEmpty()) << questions().join('\n').toStdString();
}

// Every name a new photo could get is another photo's: the plain one a
// file another photo was exported to, every numbered one claimed. The new
// photo is not written, nothing is asked, the other photo's file stays, and
// the end of the run says why.
TEST_F(HotFolderNames, APhotoWithNoNameOfItsOwnLeftIsNotWrittenAndTheEndSaysSo) {
  const QString folder = QDir::cleanPath(out);
  const QString records = ExportNames::defaultRecordFolder();
  ASSERT_TRUE(QDir().mkpath(records));
  const QByteArray key = QCryptographicHash::hash(QFile::encodeName(folder), QCryptographicHash::Sha1).toHex();
  const QByteArray other = QUrl::toPercentEncoding(fixture.path("elsewhere/cap.jpg"));
  QByteArray record = QUrl::toPercentEncoding(folder) + '\n';
  for (int number = 1; number <= ExportNames::kMostNumbers; ++number) {
    const QString name = QFileInfo(ExportNames::numbered(QDir(out).filePath("Ev_cap.png"), number)).fileName();
    record += QUrl::toPercentEncoding(name) + '\t' + other + "\tc\t\t\t\t\n";
  }
  ASSERT_TRUE(app::test::writeFile(records + "/" + QString::fromLatin1(key) + ".names", record));
  ASSERT_TRUE(app::test::writeFile(QDir(out).filePath("Ev_cap.png"), "the other photo's export"));

  drop("cap.jpg", test::hotFolderShot(200));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return reportsFor(idOf("cap.jpg"), {ExportThread::TargetWrittenJobDone, ExportThread::TargetFailedGoingOn}) >
               0;
      },
      test::kHotFolderExportGuardMs));
  EXPECT_EQ(reportsFor(idOf("cap.jpg"), {ExportThread::TargetWrittenJobDone}), 0);
  EXPECT_EQ(app::test::readFile(QDir(out).filePath("Ev_cap.png")), QByteArray("the other photo's export"));
  EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{"Ev_cap.png"});
  EXPECT_TRUE(questions().isEmpty()) << questions().join('\n').toStdString();

  QStringList rows;
  prompts->dialogResults.push_back(0);
  prompts->execSeen = [&](QDialog* dialog) {
    if (auto* warning = qobject_cast<ExifWarningDialog*>(dialog)) rows = warning->failureRows();
  };
  exports.SlotCancelBatchExport();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !exports.runningThread(); }, test::kHotFolderExportGuardMs));
  ASSERT_EQ(rows.size(), 1) << rows.join('\n').toStdString();
  EXPECT_TRUE(rows.first().startsWith("Ev_cap.png: ")) << rows.first().toStdString();
  EXPECT_FALSE(list()->layer(idOf("cap.jpg"))->isExported());
  ExportNames::forgetWhatWasRead();
}

// The data folder full: every photo is exported, nothing is asked, and the
// end of the run names the folder once.
TEST_F(HotFolderNames, NamesThatCannotBeRecordedAreListedOnceAtTheEndOfTheRun) {
  const QString records = ExportNames::defaultRecordFolder();
  ASSERT_TRUE(QDir().mkpath(records));
  test::FilledDisk disk(records);
  if (!disk.mounted()) GTEST_SKIP() << "only the superuser may mount a small disk";
  dropAndExport("p01.jpg", test::hotFolderShot(60));
  dropAndExport("p02.jpg", test::hotFolderShot(120));
  dropAndExport("p03.jpg", test::hotFolderShot(180));
  EXPECT_TRUE(questions().isEmpty()) << questions().join('\n').toStdString();

  QStringList rows;
  prompts->dialogResults.push_back(0);
  prompts->execSeen = [&](QDialog* dialog) {
    if (auto* warning = qobject_cast<ExifWarningDialog*>(dialog)) rows = warning->namesRows();
  };
  exports.SlotCancelBatchExport();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !exports.runningThread(); }, test::kHotFolderExportGuardMs));
  ASSERT_EQ(rows.size(), 1) << rows.join('\n').toStdString();
  EXPECT_TRUE(rows.first().startsWith(QDir::toNativeSeparators(QDir::cleanPath(out)) + ": "))
      << rows.first().toStdString();
  EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 3);
  ExportNames::forgetWhatWasRead();
}

}  // namespace

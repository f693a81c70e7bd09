// A project whose photos were all exported, opened with its hot folder
// while the automatic export runs: the photos' files are read whole in the
// background to learn what they hold, which takes tens of seconds with a
// few thousand camera files. Whatever happens to the files' metadata
// meanwhile exports nothing again; a change of their bytes exports once.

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
#include "hotfolderexporttestsupport.h"
#include "../model/modeltestsupport.h"
#include "../../app/filetimestestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

class HotFolderOpened : public test::HotFolderExportTest {
protected:
  // Files are handed over as soon as they read whole: whatever the list
  // takes for a new picture is handed over in the order it was named.
  static void SetUpTestSuite() {
    HotFolderAO::setTimingOverride(HotFolderAO::Timing{std::chrono::milliseconds(20), std::chrono::milliseconds(10)});
  }
  static void TearDownTestSuite() { HotFolderAO::setTimingOverride(std::nullopt); }

  void SetUp() override { showPages(); }

  // The project as it was saved: its photos in the hot folder, each marked
  // exported. It is set up as the window sets up a project it opened.
  void openProject(int count) {
    for (int i = 1; i <= count; ++i) {
      const QString name = QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0'));
      const QString path = QDir(hot).filePath(name + ".jpg");
      ASSERT_TRUE(app::test::writeFile(path, test::hotFolderShot(std::uint8_t(20 + 9 * i))));
      auto layer = std::make_shared<app::ForegroundImageLayer>(name, QDir::toNativeSeparators(path));
      layer->setExported(true);
      ASSERT_EQ(fixture.project->layerManager()->addForegroundLayer(layer), 0);
      paths.append(QDir::toNativeSeparators(path));
      ids.append(layer->id());
    }
    list()->setUsingHotFolder(true);
    list()->setHotFolderDirectory(hot);
    const QUuid documentId = fixture.model->document()->id();
    fixture.model->notify(Notification(DataTypeApplication, documentId, DataFieldHotFolderSettings));
    fixture.model->notify(Notification(DataTypeApplication, documentId, DataFieldProjectOpened));
  }
  // Writes another picture over the photo in place, as an editor saves it.
  void rewrite(int index, std::uint8_t red) {
    QFile file(paths[index]);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray bytes = test::hotFolderShot(red);
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  QStringList paths;
  QList<QUuid> ids;
};

// A backup's hard-link snapshot of the folder (cp -al), permissions changed
// (chmod) and the photos' own times set again (touch -r) while the photos of
// the project just opened are still being read: each moves the files'
// status-change times alone. None is read or exported again, none loses its
// exported mark. Two photos written over afterwards are exported once each;
// anything taken for a new picture before would have been exported first.
TEST_F(HotFolderOpened, AChangeOfMetadataWhileThePhotosAreStillReadExportsNothingAgain) {
  test::Recorder<> heard(QStringLiteral("heard"), nullptr);
  heard.setModel(fixture.model, {DataTypeForegroundLayer});
  // Every hot-folder worker held before each file it reads whole.
  test::ThreadGate hold;
  HotFolderAO::setReadGate(hold.hold());
  struct Ungated {
    ~Ungated() { HotFolderAO::setReadGate({}); }
  } ungated;
  constexpr int kPhotos = 24;
  openProject(kPhotos);
  ASSERT_EQ(int(list()->layers().size()), kPhotos);
  startAutoExport();
  ASSERT_TRUE(QTest::qWaitFor([&] { return hold.holding(); }, test::kHotFolderExportGuardMs))
      << "the photos are not read";
  ASSERT_TRUE(imports.tree()->isReadingHotFolderPhotos());
  ASSERT_TRUE(app::test::untilFileTimesMove(paths.last()));

  const QString snapshot = hot + "-snapshot";
  ASSERT_TRUE(QDir().mkpath(snapshot));
  for (int i = 0; i < kPhotos; ++i) {
    const QByteArray path = QFile::encodeName(paths[i]);
    ASSERT_EQ(::link(path.constData(),
                     QFile::encodeName(QDir(snapshot).filePath(QFileInfo(paths[i]).fileName())).constData()),
              0);
    if (i % 3 == 0) {
      ASSERT_EQ(::chmod(path.constData(), 0444), 0);
    }
    if (i % 3 == 1) {
      struct stat was {};
      ASSERT_EQ(::stat(path.constData(), &was), 0);
      const timespec own[2] = {was.st_atim, was.st_mtim};
      ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), own, 0), 0);
    }
  }
  // The folder compared with every change made, the reads still held.
  imports.tree()->SlotCheckHotFolderDirectory(hot);
  ASSERT_TRUE(hold.holding());
  heard.records.clear();
  hold.release();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !imports.tree()->isReadingHotFolderPhotos(); }, test::kHotFolderExportGuardMs));

  rewrite(0, 250);
  ASSERT_TRUE(QTest::qWaitFor([&] { return written.value(ids[0]) == 1 && list()->layer(ids[0])->isExported(); },
                              test::kHotFolderExportGuardMs))
      << "the rewrite was missed";
  rewrite(1, 240);
  ASSERT_TRUE(QTest::qWaitFor([&] { return written.value(ids[1]) == 1 && list()->layer(ids[1])->isExported(); },
                              test::kHotFolderExportGuardMs))
      << "the rewrite was missed";

  EXPECT_EQ(written.value(ids[0]), 1) << "exported more than once";
  EXPECT_GT(qRed(exported("p01").pixel(32, 24)), 200) << "the old picture was exported";
  for (int i = 2; i < kPhotos; ++i) {
    SCOPED_TRACE(paths[i].toStdString());
    EXPECT_EQ(written.value(ids[i]), 0) << "exported again";
    EXPECT_TRUE(list()->layer(ids[i])->isExported());
    for (const Notification& n : heard.records) {
      if (n.id != ids[i]) continue;
      EXPECT_NE(n.field, DataFieldImageEditedOutside) << "read again";
      EXPECT_FALSE(n.field == DataFieldExported && !n.value.toBool()) << "its exported mark was cleared";
    }
  }
  EXPECT_EQ(int(list()->layers().size()), kPhotos);
}

}  // namespace

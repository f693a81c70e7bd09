// The foreground list while the hot folder fills it: what its worker found
// reaches the document only while the hot folder is on and the file lies in
// it, and a photo replaced under its name is read anew.

#include <QDir>
#include <QFile>
#include <QTest>

#include <chrono>
#include <optional>

#include "ui/media/hotfolderao.h"
#include "medialisttestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

class HotFolderList : public test::MediaListTest {
protected:
  void SetUp() override {
    test::MediaListTest::SetUp();
    // The list's worker with short waits: its files settle in 50 ms.
    using std::chrono::milliseconds;
    HotFolderAO::setTimingOverride(
        HotFolderAO::Timing{milliseconds(50), milliseconds(10), HotFolderAO::kIncompleteLimit, milliseconds(20)});
    foregrounds = std::make_unique<MediaTreeWidget>(model, DataTypeForegroundLayer, MediaTreeWidget::kToolsetImport);
    HotFolderAO::setTimingOverride(std::nullopt);
    foregrounds->setModel(model, {DataTypeForegroundLayer});
  }

  QString hotFolder(const QString& name) {
    QDir(folder.path()).mkpath(name);
    return folder.filePath(name);
  }

  // As the import page does when a folder is chosen.
  void chooseFolder(const QString& hot) {
    const auto list = layers->foregroundLayerList();
    list->setUsingHotFolder(true);
    list->setHotFolderDirectory(hot);
    model->notify(Notification(DataTypeForegroundLayer, document->id(), DataFieldHotFolderDirectory, hot, 1));
  }

  // As the import page does when the switch is turned off.
  void switchOff() {
    const auto list = layers->foregroundLayerList();
    list->setHotFolderDirectory(QString());
    list->setUsingHotFolder(false);
    model->notify(Notification(DataTypeForegroundLayer, document->id(), DataFieldHotFolderEnabled, false, 1));
  }

  bool holdsPath(const QString& path) const {
    return layers->foregroundLayerList()->containsPath(QDir::toNativeSeparators(path));
  }

  static bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 20000); }
};

// A half-written file the worker waits on when the hot folder is switched off
// or moved is not imported when it is finished, and a file that the worker
// found ready is imported only while the hot folder is on and holds it.
TEST_F(HotFolderList, OnlyFilesOfTheHotFolderInUseArrive) {
  QFile source(photo("model.png", QSize(120, 90)));
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QByteArray whole = source.readAll();
  struct Case {
    const char* what;
    bool moved;
  };
  int round = 0;
  for (const Case& c : {Case{"switched off", false}, Case{"moved", true}}) {
    SCOPED_TRACE(c.what);
    ++round;
    const QString old = hotFolder(QStringLiteral("old%1").arg(round));
    const QString half = old + "/half.png";
    {
      QFile file(half);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(whole.left(whole.size() - 12));
    }
    chooseFolder(old);
    // Long enough for the worker to read the half file and hold it.
    QTest::qWait(150);
    ASSERT_FALSE(holdsPath(half));

    const QString next = hotFolder(QStringLiteral("next%1").arg(round));
    const QString sentinel = photo(QStringLiteral("next%1/sentinel.png").arg(round));
    if (c.moved) {
      chooseFolder(next);
    } else {
      switchOff();
    }
    {
      QFile file(half);
      ASSERT_TRUE(file.open(QIODevice::Append));
      file.write(whole.right(12));
    }
    if (c.moved) ASSERT_TRUE(waitFor([&] { return holdsPath(sentinel); }));
    // The half file, finished, would have settled and arrived by now.
    QTest::qWait(200);
    EXPECT_FALSE(holdsPath(half)) << "a file of the folder left behind was imported";
    EXPECT_EQ(layers->foregroundLayerList()->layers().size(), c.moved ? 1u : 0u);
    switchOff();
  }

  // What the worker hands over is checked again on arrival.
  const QString hot = hotFolder("hot");
  const QString outside = photo("outside.png");
  const QString inside = photo("hot/inside.png");
  foregrounds->SlotAddFilesFromHotFolder({inside});
  QTest::qWait(50);
  EXPECT_FALSE(holdsPath(inside)) << "imported while the hot folder was off";
  chooseFolder(hot);
  ASSERT_TRUE(waitFor([&] { return holdsPath(inside); }));
  foregrounds->SlotAddFilesFromHotFolder({outside});
  QTest::qWait(50);
  EXPECT_FALSE(holdsPath(outside)) << "imported from outside the hot folder";
}

}  // namespace

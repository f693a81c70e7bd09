// An opened project is listed a slice at a time: the current photo and
// background and a first slice at once (the other backgrounds before the
// other photos), the rest on later turns of the event loop, each slice's thumbnails asked of the worker, which hands them
// back as pictures for the screen. Between slices every list holds rows of
// the document's photos only, in their order, the Import and Batch Export
// lists the same ones; a hot-folder photo whose file went while the project
// was closed leaves the document and is never listed.

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <functional>

#include "app/files/thumbnailcreatingdata.h"
#include "medialisttestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

QSet<QUuid> listedIds(const MediaTreeWidget& tree) {
  QSet<QUuid> ids;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) ids << static_cast<TreeWidgetItem*>(tree.topLevelItem(i))->id();
  return ids;
}

// How many layers each slice of populate lists, for the test's lifetime.
struct PopulateSlices {
  explicit PopulateSlices(int rows) { MediaTreeWidget::setPopulateSliceOverride(rows); }
  ~PopulateSlices() { MediaTreeWidget::setPopulateSliceOverride(std::nullopt); }
};

class PopulateList : public test::MediaListTest {
protected:
  void SetUp() override {
    test::MediaListTest::SetUp();
    // Cached thumbnails, as a saved project has them.
    project->setCurrentThumbnailFolder("populate");
    exportList = std::make_unique<MediaTreeWidget>(model, DataTypeForegroundLayer, MediaTreeWidget::kToolsetBatchExport);
    exportList->setModel(model, {DataTypeForegroundLayer});
    watched.push_back(exportList.get());
  }
  void TearDown() override {
    watched.clear();
    exportList.reset();
    test::MediaListTest::TearDown();
  }

  // A photo of the project as read: in the document, heard of by no list.
  app::ForegroundImageLayerPtr readForeground(const QString& name, const QString& path) {
    auto layer = std::make_shared<app::ForegroundImageLayer>(name, path);
    EXPECT_EQ(layers->addForegroundLayer(layer), 0);
    return layer;
  }

  // Serves the event loop turn by turn until the lists hold every layer,
  // checking `between` after each turn; returns how many turns it took.
  int populateTurnByTurn(const std::function<void(int turn)>& between) {
    // Wakes each turn's wait should nothing else come.
    QTimer heartbeat;
    heartbeat.start(50);
    int turns = 0;
    while (foregrounds->isPopulating() && turns < 10000) {
      between(turns);
      if (::testing::Test::HasFatalFailure()) return turns;
      ++turns;
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    EXPECT_FALSE(foregrounds->isPopulating());
    return turns;
  }

  // The rows of both foreground lists name photos the document holds, the
  // same ones, sorted.
  void expectListsAgree(int turn) {
    const QSet<QUuid> listed = listedIds(*foregrounds);
    for (const QUuid& id : listed) ASSERT_TRUE(layers->foregroundLayer(id)) << "turn " << turn;
    ASSERT_EQ(listedIds(*exportList), listed) << "turn " << turn;
    QStringList sorted = order(*foregrounds);
    sorted.sort();
    ASSERT_EQ(order(*foregrounds), sorted) << "turn " << turn;
    ASSERT_EQ(order(*exportList), sorted) << "turn " << turn;
  }

  std::unique_ptr<MediaTreeWidget> exportList;
};

TEST_F(PopulateList, AnOpenedProjectIsListedASliceAtATimeItsThumbnailsComingFromTheWorker) {
  const PopulateSlices threeEach(3);
  QList<app::ForegroundImageLayerPtr> photos;
  QHash<QUuid, QColor> colours;
  for (int i = 0; i < 10; ++i) {
    const QString name = QStringLiteral("p%1").arg(i, 2, 10, QChar('0'));
    const QColor colour(30, 160, 20 * i);
    photos << readForeground(name, photo(name + ".png", QSize(40 + i, 30), colour));
    colours.insert(photos.back()->id(), colour);
  }
  const auto beach = std::make_shared<app::ImageLayer>(app::kBackgroundLayer, "beach", photo("beach.png"));
  const auto sky = std::make_shared<app::ImageLayer>(app::kBackgroundLayer, "sky", photo("sky.png"));
  ASSERT_EQ(layers->addImageLayer(beach), 0);
  ASSERT_EQ(layers->addImageLayer(sky), 0);
  layers->setCurrentForegroundId(photos[7]->id());
  layers->imageLayerList()->setGlobalBackgroundId(sky->id());

  foregrounds->populate();
  // At once: the current photo, the current background and the other
  // background, the current photo's row current and selected.
  EXPECT_EQ(order(*foregrounds), QStringList({"p07"}));
  EXPECT_EQ(order(*exportList), QStringList({"p07"}));
  EXPECT_EQ(order(*backgrounds), QStringList({"beach", "sky"}));
  ASSERT_TRUE(foregrounds->rowForId(photos[7]->id()));
  EXPECT_TRUE(foregrounds->rowForId(photos[7]->id())->isCurrent());
  EXPECT_EQ(foregrounds->selectedIds(), QList<QUuid>({photos[7]->id()}));
  EXPECT_TRUE(foregrounds->isPopulating());

  QSet<QUuid> before = listedIds(*foregrounds);
  int grew = 0;
  const int turns = populateTurnByTurn([&](int turn) {
    expectListsAgree(turn);
    const QSet<QUuid> now = listedIds(*foregrounds);
    ASSERT_TRUE(now.contains(before)) << "a row went, turn " << turn;
    if (now.size() > before.size()) ++grew;
    ASSERT_LE(now.size() - before.size(), 3) << "more than a slice, turn " << turn;
    before = now;
  });
  EXPECT_GE(grew, 2) << "listed in " << turns << " turns";
  QStringList all;
  for (const auto& p : photos) all << p->name();
  EXPECT_EQ(order(*foregrounds), all);
  EXPECT_EQ(order(*exportList), all);
  EXPECT_EQ(order(*backgrounds), QStringList({"beach", "sky"}));

  // Every row's thumbnail came from the worker as a picture for the screen,
  // each photo learning its size from it (the current photo's is asked for
  // first, but the worker's decodes may finish in another order); the
  // current photo was made current and decoded once.
  settle();
  QList<QUuid> thumbnails;
  for (const Notification& n : heard.records) {
    if (n.field != DataFieldThumbnailLoaded || n.type != DataTypeForegroundLayer) continue;
    thumbnails << n.id;
    const auto data = n.value.value<app::ThumbnailCreatingData>();
    EXPECT_EQ(data.result, 1000) << nameOf(n.id).toStdString();
    EXPECT_FALSE(data.thumbnail.isValid()) << "no GraphicsMagick image reaches the window";
    const auto layer = layers->foregroundLayer(n.id);
    ASSERT_TRUE(layer);
    ASSERT_FALSE(data.picture.isNull());
    const QSize fitted = layer->size().scaled(400, 400, Qt::KeepAspectRatio);
    EXPECT_EQ(data.picture.width(), fitted.width()) << nameOf(n.id).toStdString();
    EXPECT_NEAR(data.picture.height(), fitted.height(), 1) << nameOf(n.id).toStdString();
    EXPECT_EQ(data.picture.pixelColor(0, 0), colours.value(n.id)) << nameOf(n.id).toStdString();
  }
  ASSERT_EQ(thumbnails.size(), photos.size());
  EXPECT_TRUE(thumbnails.contains(photos[7]->id()));
  for (int i = 0; i < photos.size(); ++i) {
    EXPECT_EQ(photos[i]->size(), QSize(40 + i, 30)) << photos[i]->name().toStdString();
    const auto* row = foregrounds->rowForId(photos[i]->id());
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->isLoading());
    EXPECT_EQ(row->thumbnailResult(), 1000);
  }
  // Announced by the opening, then made current by its thumbnail and
  // decoded, once each, whichever list's thumbnail comes first.
  QStringList switches = heardRecords({DataFieldCurrentLayer, DataFieldLoadLayerImage});
  switches.sort();
  EXPECT_EQ(switches, QStringList({"1102:1523:p07", "1102:1523:p07", "1103:1523:sky", "1103:1523:sky",
                                   "1109:1315:doc", "1109:1315:doc"}));
}

// A project whose hot folder lost some photos while it was closed: they
// leave the document as it is listed and never get a row, whichever slice
// they were to be listed in; the photos that stay are all listed.
TEST_F(PopulateList, HotFolderPhotosGoneWhileClosedAreNeverListed) {
  const PopulateSlices twoEach(2);
  // One removal a slice, as on a machine too busy for more: the photos gone
  // wait to leave while the list is still laid in.
  MediaTreeWidget::setHotFolderSliceOverride(0);
  struct Restore {
    ~Restore() { MediaTreeWidget::setHotFolderSliceOverride(std::nullopt); }
  } restore;
  QDir(folder.path()).mkdir("hot");
  const QString hot = folder.filePath("hot");
  QList<app::ForegroundImageLayerPtr> photos;
  for (int i = 0; i < 12; ++i) {
    const QString name = QStringLiteral("p%1").arg(i, 2, 10, QChar('0'));
    photos << readForeground(name, photo("hot/" + name + ".png"));
  }
  const auto list = layers->foregroundLayerList();
  list->setUsingHotFolder(true);
  list->setHotFolderDirectory(hot);
  layers->setCurrentForegroundId(photos[4]->id());
  const QSet<int> gone = {1, 6, 11};
  QSet<QUuid> goneIds;
  for (int i : gone) {
    ASSERT_TRUE(QFile::remove(photos[i]->path()));
    goneIds << photos[i]->id();
  }

  foregrounds->populate();
  populateTurnByTurn([&](int turn) {
    expectListsAgree(turn);
    for (const QUuid& id : goneIds) {
      ASSERT_FALSE(foregrounds->rowForId(id)) << nameOf(id).toStdString() << ", turn " << turn;
    }
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return foregrounds->hotFolderPhotosLeaving() == 0; }, 60000));
  QStringList stayed;
  for (int i = 0; i < photos.size(); ++i) {
    if (gone.contains(i)) {
      EXPECT_FALSE(layers->foregroundLayer(photos[i]->id())) << photos[i]->name().toStdString();
    } else {
      stayed << photos[i]->name();
    }
  }
  EXPECT_EQ(order(*foregrounds), stayed);
  EXPECT_EQ(order(*exportList), stayed);
  EXPECT_EQ(layers->currentForegroundId(), photos[4]->id());
  settle();
  for (const QString& name : stayed) {
    const auto* row = foregrounds->rowForId(list->idsWithPath(QDir::toNativeSeparators(hot + "/" + name + ".png")).value(0));
    ASSERT_TRUE(row) << name.toStdString();
    EXPECT_EQ(row->thumbnailResult(), 1000) << name.toStdString();
  }
}

}  // namespace

// Stepping, in the window, onto photos and backdrops whose files broke
// since their rows were made (a copy cut short, a camera still writing): the
// window ends on a photo whose picture the canvas shows, with its row
// current, however fast the "]" key comes; the user is told by one box at a
// time; every row whose file failed to decode says so, the Import page's
// preview shows no picture the file no longer holds; and a photo whose file
// is whole again is shown at the next step. The same through the X
// server's keyboard, with the real boxes, is in brokenphotosteps_xtest.cpp.

#include <QMessageBox>

#include <algorithm>
#include <functional>

#include "../scriptedprompter.h"
#include "brokenphotoswindow.h"

using namespace mtr;
using namespace mtr::ui::common;
using namespace mtr::ui::common::test;

namespace {

constexpr int kWaitMs = kBrokenPhotoWaitMs;
const QString kCannotShow = QStringLiteral("message:") + kCannotShowText;
const QColor kPreviewBackground(26, 26, 26);

class BrokenPhotoSteps : public BrokenPhotosWindow {
protected:
  void SetUp() override {
    openImportPage(QRect(0, 0, 1280, 800));
    if (HasFatalFailure()) return;
    // A message box runs its own event loop until it is answered: the
    // decodes asked for end meanwhile, as they do under a real box.
    prompts->messageSeen = [this](const QString&) {
      ++boxesUp;
      mostBoxesUp = std::max(mostBoxesUp, boxesUp);
      EXPECT_TRUE(QTest::qWaitFor([&] { return !list->isDecoding() && !backdrops->isDecoding(); }, kWaitMs));
      --boxesUp;
    };
  }
  void TearDown() override {
    prompts->messageSeen = nullptr;
    prompts->buttons.clear();
    prompts->buttons.push_back(QMessageBox::Discard);
    closeWindow();
  }

  // A key pressed and let go as the keyboard hands it to the window: to the
  // widget with the keyboard focus.
  void press(char key) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
    QTest::keyClick(target, key);
  }

  // A double-click on the row, as on a photo to show it.
  void doubleClick(MediaTreeWidget* tree, const QUuid& id) {
    QTreeWidgetItem* item = tree->itemForId(id);
    ASSERT_TRUE(item);
    tree->scrollToItem(item);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(item).center());
  }

  ScopedPrompter prompts;
  int boxesUp = 0;
  int mostBoxesUp = 0;
};

// Four photos, each shown once; then the three past the one on show are
// cut halfway in place, and "]" (or "[" from the last photo) comes three
// times in quick succession, as a held key repeats it. However short the
// gaps, the photo on show when the keys came is back, current, with its
// row current and its picture drawn. With the keys all in before the first
// decode ends, the three broken photos cost one box; every row whose file
// failed to decode says so.
TEST_F(BrokenPhotoSteps, QuickStepsAcrossBrokenPhotosEndOnThePhotoTheCanvasShows) {
  const struct {
    int gapMs;
    bool back;
  } runs[] = {{0, false}, {15, false}, {30, false}, {0, true}, {30, true}};
  int round = 0;
  for (const auto& run : runs) {
    const int gapMs = run.gapMs;
    SCOPED_TRACE(testing::Message() << gapMs << " ms between the keys" << (run.back ? ", backwards" : ""));
    ++round;
    QStringList names;
    std::vector<QByteArray> files;
    for (int i = 0; i < 4; ++i) {
      names << QStringLiteral("r%1_shot%2.jpg").arg(round).arg(i);
      files.push_back(studioJpeg(80 + 40 * i, 70 + 10 * i, 30 + 5 * i));
    }
    std::vector<QUuid> ids = import(list, names, files);
    ASSERT_EQ(ids.size(), 4u);
    // In the order the key steps through them.
    if (run.back) {
      std::reverse(ids.begin(), ids.end());
      std::reverse(files.begin(), files.end());
    }
    for (int i = 3; i >= 1; --i) show(ids[std::size_t(i)]);
    const QImage first = show(ids[0]);
    for (int i = 1; i < 4; ++i) {
      ASSERT_TRUE(writeKeepingTime(pathOf(ids[std::size_t(i)]), cutHalfway(files[std::size_t(i)])));
    }

    prompts->log.clear();
    mostBoxesUp = 0;
    for (int i = 0; i < 3; ++i) prompts->buttons.push_back(QMessageBox::Ok);
    for (int i = 0; i < 3; ++i) {
      if (i > 0 && gapMs > 0) QTest::qWait(gapMs);
      press(run.back ? '[' : ']');
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(); }, kWaitMs));

    EXPECT_EQ(layers()->currentForegroundId(), ids[0]);
    EXPECT_EQ(scene->shownPhoto(), ids[0]);
    EXPECT_TRUE(rowIsCurrent(ids[0]));
    EXPECT_EQ(scene->picture(), first) << "the canvas draws another picture than the current photo's";
    EXPECT_EQ(mostBoxesUp, 1) << "a box stacked on another";
    EXPECT_LE(prompts->log.count(kCannotShow), 3) << "more boxes than steps";
    EXPECT_GE(prompts->log.count(kCannotShow), 1);
    EXPECT_EQ(caption(list, ids[1]), "Error: Cannot load file");
    if (gapMs == 0) {
      EXPECT_EQ(prompts->log.count(kCannotShow), 1);
      for (int i = 2; i < 4; ++i) EXPECT_EQ(caption(list, ids[std::size_t(i)]), "Error: Cannot load file") << i;
    }
    prompts->buttons.clear();
  }
}

// A photo refused while its file was half-written (a copy or a camera still
// writing) is judged on the file as it is now: once the file is whole, the
// next step shows it and its row is made again, with its times put back or
// not.
TEST_F(BrokenPhotoSteps, APhotoRefusedWhileHalfWrittenIsShownOnceItsFileIsWhole) {
  const struct {
    const char* what;
    bool keepTime;
  } cases[] = {{"written whole", false}, {"written whole, its time put back", true}};
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ++round;
    const QByteArray whole = studioJpeg(100 + 30 * round, 100, 50);
    const std::vector<QUuid> ids = import(list, {QStringLiteral("r%1_bride.jpg").arg(round),
                                                 QStringLiteral("r%1_groom.jpg").arg(round)},
                                          {whole, studioJpeg(80, 60, 40)});
    ASSERT_EQ(ids.size(), 2u);
    const QUuid bride = ids[0];
    const QUuid groom = ids[1];
    const QImage bridePicture = show(bride);
    const QImage groomPicture = show(groom);
    const QString path = pathOf(bride);

    ASSERT_TRUE(writeKeepingTime(path, cutHalfway(whole)));
    prompts->log.clear();
    prompts->buttons.push_back(QMessageBox::Ok);
    press('[');
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(); }, kWaitMs));
    ASSERT_EQ(prompts->log.count(kCannotShow), 1);
    EXPECT_EQ(layers()->currentForegroundId(), groom);
    EXPECT_EQ(scene->picture(), groomPicture);
    EXPECT_EQ(caption(list, bride), "Error: Cannot load file");

    ASSERT_TRUE(c.keepTime ? writeKeepingTime(path, whole) : app::test::writeFile(path, whole));
    press('[');
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled() && scene->shownPhoto() == bride; }, kWaitMs))
        << "the photo whose file is whole again is still refused";
    EXPECT_EQ(prompts->log.count(kCannotShow), 1);
    EXPECT_EQ(layers()->currentForegroundId(), bride);
    EXPECT_TRUE(rowIsCurrent(bride));
    EXPECT_EQ(scene->picture(), bridePicture);
    EXPECT_EQ(caption(list, bride), "300 x 200 pixels");
    prompts->buttons.clear();
  }
}

// A photo with no photo shown before it to go back to: the one on show,
// cut and then double-clicked again, or reloaded (as after a batch). The
// user is told once, and the canvas no longer draws the picture its file
// held; the row says what the file holds, and the Import page's preview of
// the selected photo shows none of it.
TEST_F(BrokenPhotoSteps, ABrokenPhotoWithNothingToGoBackToIsToldAndNoLongerDrawn) {
  const struct {
    const char* what;
    bool reload;
  } cases[] = {{"double-clicked again", false}, {"reloaded", true}};
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ++round;
    const QByteArray whole = studioJpeg(120, 90, 60);
    const std::vector<QUuid> ids = import(list, {QStringLiteral("r%1_solo.jpg").arg(round)}, {whole});
    ASSERT_EQ(ids.size(), 1u);
    const QUuid solo = ids[0];
    const QImage picture = show(solo);
    list->selectItem(solo);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->preview()->shownIds() == QList<QUuid>{solo}; }, kWaitMs));
    const QPoint middle = page->preview()->rect().center();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->preview()->grab().toImage().pixelColor(middle) != kPreviewBackground; }, kWaitMs));

    ASSERT_TRUE(writeKeepingTime(pathOf(solo), cutHalfway(whole)));
    prompts->log.clear();
    prompts->buttons.push_back(QMessageBox::Ok);
    if (c.reload) {
      list->reloadCurrentForeground();
    } else {
      doubleClick(list, solo);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled() && prompts->log.count(kCannotShow) > 0; }, kWaitMs))
        << "not told";
    EXPECT_EQ(prompts->log.count(kCannotShow), 1);
    EXPECT_NE(layers()->currentForegroundId(), solo);
    EXPECT_TRUE(scene->shownPhoto().isNull());
    EXPECT_NE(scene->picture(), picture) << "the canvas still draws the picture the file held";
    EXPECT_EQ(caption(list, solo), "Error: Cannot load file");
    EXPECT_EQ(page->preview()->grab().toImage().pixelColor(middle), kPreviewBackground)
        << "the preview still shows the picture the file held";
    prompts->buttons.clear();
  }
}

// Hears the list make a photo current and cuts its file there and then:
// after its row was made and before its decode reads it, as a camera still
// writing the file leaves it.
class CutWhenMadeCurrent : public Observer {
public:
  std::function<void(const QUuid&)> cut;

  void notified(const Notification& n) override {
    if (cut && n.type == DataTypeForegroundLayer && int(n.field) == DataFieldCurrentLayer) cut(n.id);
  }
};

// The first photo shown, with none shown before it to go back to: imported
// into the empty window, it is made current once its row is made, and its
// file is cut just then. The user is told once, no photo is current and
// the canvas shows none, and the row says what the file holds.
TEST_F(BrokenPhotoSteps, TheFirstPhotoShownWhoseFileBrokeBeforeItsDecodeIsTold) {
  ASSERT_TRUE(layers()->currentForegroundId().isNull());
  const QByteArray whole = studioJpeg(120, 90, 60);
  int cuts = 0;
  CutWhenMadeCurrent camera;
  camera.cut = [&](const QUuid& id) {
    if (cuts++ == 0) {
      EXPECT_TRUE(writeKeepingTime(pathOf(id), cutHalfway(whole)));
    }
  };
  camera.setModel(model, {DataTypeForegroundLayer});
  prompts->log.clear();
  prompts->buttons.push_back(QMessageBox::Ok);
  const std::vector<QUuid> ids = import(list, {QStringLiteral("first.jpg")}, {whole});
  ASSERT_EQ(ids.size(), 1u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled() && prompts->log.count(kCannotShow) > 0; }, kWaitMs))
      << "not told";
  camera.setModel(nullptr);
  ASSERT_GE(cuts, 1) << "the photo was never made current";
  EXPECT_EQ(prompts->log.count(kCannotShow), 1);
  EXPECT_TRUE(layers()->currentForegroundId().isNull());
  EXPECT_TRUE(scene->shownPhoto().isNull());
  EXPECT_EQ(caption(list, ids[0]), "Error: Cannot load file");
  prompts->buttons.clear();
}

// A backdrop made current on the Background page whose file was cut since
// its row was made: refused as a photo is, the backdrop shown before comes
// back, and its row says what the file holds.
TEST_F(BrokenPhotoSteps, ABackdropThatNoLongerDecodesGivesWayToTheOneShown) {
  const QByteArray sky = app::test::encode(app::test::photoLike(400, 300), "JPEG");
  const std::vector<QUuid> photos = import(list, {QStringLiteral("portrait.jpg")}, {studioJpeg(120, 90, 60)});
  ASSERT_EQ(photos.size(), 1u);
  show(photos[0]);
  const std::vector<QUuid> ids =
      import(backdrops, {QStringLiteral("sky_a.jpg"), QStringLiteral("sky_b.jpg")},
             {sky, app::test::encode(app::test::solid(400, 300, {30, 90, 200, 255}), "JPEG")});
  ASSERT_EQ(ids.size(), 2u);
  for (const QUuid& id : {ids[0], ids[1]}) {
    backdrops->makeCurrent(id);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return settled() && layers()->currentBackgroundLayer() && layers()->currentBackgroundLayer()->id() == id; },
        kWaitMs));
  }
  const QImage shown = scene->picture();

  ASSERT_TRUE(writeKeepingTime(pathOf(ids[0]), cutHalfway(sky)));
  prompts->log.clear();
  prompts->buttons.push_back(QMessageBox::Ok);
  backdrops->makeCurrent(ids[0]);
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled() && prompts->log.count(kCannotShow) > 0; }, kWaitMs))
      << "not told";
  EXPECT_EQ(prompts->log.count(kCannotShow), 1);
  ASSERT_TRUE(layers()->currentBackgroundLayer());
  EXPECT_EQ(layers()->currentBackgroundLayer()->id(), ids[1]);
  EXPECT_EQ(caption(backdrops, ids[0]), "Error: Cannot load file");
  EXPECT_EQ(scene->picture(), shown);
  prompts->buttons.clear();
}

// The backdrop on show, cut and then read again (as after a batch): there
// is no backdrop shown before it to go back to. The user is told once, and
// the canvas no longer draws the picture its file held.
TEST_F(BrokenPhotoSteps, ABrokenBackdropWithNothingToGoBackToIsToldAndNoLongerDrawn) {
  const QByteArray sky = app::test::encode(app::test::photoLike(400, 300), "JPEG");
  const std::vector<QUuid> photos = import(list, {QStringLiteral("portrait.jpg")}, {studioJpeg(120, 90, 60)});
  ASSERT_EQ(photos.size(), 1u);
  show(photos[0]);
  const QImage bare = scene->picture();
  const std::vector<QUuid> ids = import(backdrops, {QStringLiteral("sky.jpg")}, {sky});
  ASSERT_EQ(ids.size(), 1u);
  backdrops->makeCurrent(ids[0]);
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled() && scene->picture() != bare; }, kWaitMs));
  const QImage shown = scene->picture();

  ASSERT_TRUE(writeKeepingTime(pathOf(ids[0]), cutHalfway(sky)));
  prompts->log.clear();
  prompts->buttons.push_back(QMessageBox::Ok);
  backdrops->reloadCurrentBackground();
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled() && prompts->log.count(kCannotShow) > 0; }, kWaitMs))
      << "not told";
  EXPECT_EQ(prompts->log.count(kCannotShow), 1);
  EXPECT_EQ(caption(backdrops, ids[0]), "Error: Cannot load file");
  EXPECT_TRUE(QTest::qWaitFor([&] { return settled() && scene->picture() != shown; }, kWaitMs))
      << "the canvas still draws the picture the file held";
  EXPECT_EQ(layers()->currentForegroundId(), photos[0]);
  prompts->buttons.clear();
}

// A photo with its own backdrop, whose file was cut while another photo was
// on show: the step onto the photo gives way as a step onto a broken photo
// does, the photo on show stays with its picture and its row current, the
// user is told once, and the photo keeps its own backdrop for when the
// file is whole again.
TEST_F(BrokenPhotoSteps, AStepOntoAPhotoWhoseOwnBackdropBrokeGivesWayAndTheBackdropStaysItsOwn) {
  const QByteArray sky = app::test::encode(app::test::photoLike(400, 300), "JPEG");
  const std::vector<QUuid> photos = import(list, {QStringLiteral("p1_plain.jpg"), QStringLiteral("p2_own.jpg")},
                                           {studioJpeg(120, 90, 60), studioJpeg(150, 100, 50)});
  ASSERT_EQ(photos.size(), 2u);
  const std::vector<QUuid> skies =
      import(backdrops, {QStringLiteral("global.jpg"), QStringLiteral("own.jpg")},
             {app::test::encode(app::test::solid(400, 300, {30, 90, 200, 255}), "JPEG"), sky});
  ASSERT_EQ(skies.size(), 2u);
  show(photos[0]);
  backdrops->makeCurrent(skies[0]);
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled() && layers()->currentBackgroundLayer(); }, kWaitMs));
  const auto own = layers()->foregroundLayer(photos[1]);
  ASSERT_TRUE(own);
  own->setUnique(true);
  own->setUniqueBackgroundId(skies[1]);
  show(photos[1]);
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled() && layers()->currentBackgroundLayer() &&
                                           layers()->currentBackgroundLayer()->id() == skies[1]; },
                              kWaitMs));
  const QImage plain = show(photos[0]);

  ASSERT_TRUE(writeKeepingTime(pathOf(skies[1]), cutHalfway(sky)));
  prompts->log.clear();
  prompts->buttons.push_back(QMessageBox::Ok);
  press(']');
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled() && prompts->log.count(kCannotShow) > 0; }, kWaitMs))
      << "not told";
  EXPECT_EQ(prompts->log.count(kCannotShow), 1);
  EXPECT_EQ(layers()->currentForegroundId(), photos[0]);
  EXPECT_EQ(scene->shownPhoto(), photos[0]);
  EXPECT_TRUE(rowIsCurrent(photos[0]));
  EXPECT_EQ(scene->picture(), plain);
  ASSERT_TRUE(layers()->currentBackgroundLayer());
  EXPECT_EQ(layers()->currentBackgroundLayer()->id(), skies[0]);
  EXPECT_EQ(own->uniqueBackgroundId(), skies[1]) << "the photo lost its own backdrop";
  EXPECT_EQ(caption(backdrops, skies[1]), "Error: Cannot load file");

  // The photo's own file cut too: the step is refused once, not once for
  // each file.
  const QString photoPath = pathOf(photos[1]);
  QFile photoFile(photoPath);
  ASSERT_TRUE(photoFile.open(QIODevice::ReadOnly));
  const QByteArray photoBytes = photoFile.readAll();
  photoFile.close();
  ASSERT_TRUE(writeKeepingTime(photoPath, cutHalfway(photoBytes)));
  prompts->buttons.push_back(QMessageBox::Ok);
  press(']');
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled() && prompts->log.count(kCannotShow) > 1; }, kWaitMs))
      << "not told";
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled(); }, kWaitMs));
  EXPECT_EQ(prompts->log.count(kCannotShow), 2);
  EXPECT_EQ(layers()->currentForegroundId(), photos[0]);
  EXPECT_EQ(scene->picture(), plain);
  EXPECT_EQ(own->uniqueBackgroundId(), skies[1]);
  EXPECT_EQ(caption(list, photos[1]), "Error: Cannot load file");
  prompts->buttons.clear();
}

}  // namespace

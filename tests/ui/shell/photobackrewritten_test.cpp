// Going back, in the real window, to a photo whose file was written over
// just as it was left (an editor saving, a camera sending it again): the
// canvas never shows the picture it drew of the file before. A file that
// still decodes shows its new picture; one that no longer does is refused
// as a photo whose file is gone is, and the photo shown before stays.

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/project/foregroundimagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/mediaactions.h"
#include "ui/base/shortcutscontroller.h"
#include "ui/canvas/canvasscene.h"
#include "ui/canvas/canvasview.h"
#include "ui/media/imagelayertreewidgets.h"
#include "ui/media/mediatreewidget.h"
#include "ui/media/multipleimport.h"
#include "ui/media/treewidgetitem.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/panels/importcontrols.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/shell/hostedpages.h"
#include "ui/shell/mainappwindow.h"
#include "ui/shell/mtrapplication.h"
#include "ui/shell/ribbonbar.h"
#include "ui/shell/screens.h"
#include "ui/shell/sections.h"
#include "ui/shell/startup.h"
#include "ui/shell/toolboxdockwidget.h"
#include "ui/shell/toolsetwidget.h"
#include "ui/shell/viewer.h"
#include "ui/model/screentype.h"
#include "../../app/rendertestsupport.h"
#include "../scriptedprompter.h"
#include "shelltestsupport.h"
#include "shellwindow.h"

using namespace mtr;
using namespace mtr::ui::common;
using mtr::ui::MainAppWindow;

namespace {

constexpr int kWaitMs = 60000;
// CanvasScene::pendingRequest() with no render asked for.
constexpr int kNoRenderPending = 1;
const char* const kCannotShow = "message:This item has an error and cannot be shown on the canvas.";

class PhotoBackRewritten : public test::ShellWindowTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(buildWindow());
    window->resize(1280, 800);
    window->show();
    QTest::mouseClick(window->ribbon()->screenButton(ScreenEdit), Qt::LeftButton);
    QTest::mouseClick(window->editScreen()->toolsetWidget()->button(app::ToolsetImport), Qt::LeftButton);
    QCoreApplication::processEvents();
    auto* controls = qobject_cast<ImportControls*>(window->toolbox()->section(app::ToolsetImport)->panel());
    auto* page = controls ? qobject_cast<MultipleImport*>(controls->foregroundPage()) : nullptr;
    ASSERT_TRUE(page);
    list = page->tree();
    auto* view = qobject_cast<CanvasView*>(window->editScreen()->viewer()->view());
    ASSERT_TRUE(view);
    scene = qobject_cast<CanvasScene*>(view->scene());
    ASSERT_TRUE(scene);
  }
  void TearDown() override {
    prompts->buttons.push_back(QMessageBox::Discard);
    window->close();
    window.reset();
    MtrApplication::makeFileMenu(nullptr, nullptr);
  }

  std::shared_ptr<app::LayerManager> layers() const { return document->project()->layerManager(); }

  // Imported as a file chosen in the import dialog; back once its row has
  // its thumbnail.
  QUuid import(const QString& name, const QByteArray& jpeg) {
    const QString path = QDir(folder.path()).filePath(name);
    EXPECT_TRUE(app::test::writeFile(path, jpeg));
    const QUuid id = importImageFiles(model, DataTypeForegroundLayer, {path});
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->rowForId(id) && !list->rowForId(id)->isLoading(); }, kWaitMs));
    return id;
  }

  // The decodes asked for are in, the rows have their thumbnails and the
  // canvas shows all it was asked to.
  bool settled() const {
    if (list->isDecoding() || !scene->isReady() || scene->isKeying() || scene->pendingRequest() != kNoRenderPending) {
      return false;
    }
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      const auto* row = list->rowForId(static_cast<TreeWidgetItem*>(list->topLevelItem(i))->id());
      if (row && row->isLoading()) return false;
    }
    return true;
  }

  // The canvas's next-photo arrow asks the list to show the photo.
  void goTo(const QUuid& id) {
    model->notify(Notification(DataTypeForegroundLayer, id, DataFieldPreviousNextLayer, QVariant(), 1));
  }

  // Shown on the canvas, keyed and drawn at full size.
  void show(const QUuid& id) {
    if (layers()->currentForegroundId() != id) goTo(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled() && scene->shownPhoto() == id; }, kWaitMs))
        << "the photo never reached the canvas";
  }

  QString rowCaption(const QUuid& id) const {
    const auto* row = list->rowForId(id);
    return row ? static_cast<QLabel*>(row->sizeLabel())->text() : QStringLiteral("<no row>");
  }

  QTemporaryDir folder;
  MediaTreeWidget* list = nullptr;
  CanvasScene* scene = nullptr;
  test::ScopedPrompter prompts;
};

QByteArray studioJpeg(int cx, int cy, int r) {
  return app::test::encode(app::test::greenScreenPhoto(300, 200, cx, cy, r), "JPEG");
}

TEST_F(PhotoBackRewritten, APhotoWrittenOverAsItIsLeftIsNeverShownWithItsOldPicture) {
  const struct {
    const char* what;
    QByteArray written;
    bool decodes;
  } cases[] = {
      {"with another picture", studioJpeg(200, 120, 60), true},
      {"cut short", app::test::damagedJpeg(app::test::encode(app::test::photoLike(300, 200), "JPEG"),
                                           app::test::JpegDamage::kCutHalfway),
       false},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ++round;
    const QUuid bride = import(QStringLiteral("bride%1.jpg").arg(round), studioJpeg(100, 100, 50));
    const QUuid groom = import(QStringLiteral("groom%1.jpg").arg(round), studioJpeg(80, 60, 40));
    show(bride);
    const QImage before = scene->picture();
    show(groom);
    const QImage groomPicture = scene->picture();
    ASSERT_NE(groomPicture, before);
    // Unchanged, the photo comes back at once with the picture kept of it.
    goTo(bride);
    EXPECT_EQ(scene->shownPhoto(), bride);
    EXPECT_EQ(scene->picture(), before);
    show(bride);

    ASSERT_TRUE(app::test::writeFile(layers()->foregroundLayer(bride)->path(), c.written));
    show(groom);
    ASSERT_EQ(scene->picture(), groomPicture);

    QList<QImage> drawn;
    const auto watch = QObject::connect(scene, &CanvasScene::SignalRenderSettled, scene,
                                        [&] { drawn << scene->picture(); });
    if (!c.decodes) prompts->buttons.push_back(QMessageBox::Ok);
    goTo(bride);
    EXPECT_NE(scene->picture(), before) << "the picture of the file before came back at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(); }, kWaitMs));
    QObject::disconnect(watch);
    for (const QImage& picture : drawn) EXPECT_NE(picture, before) << "a render drew the file before";
    EXPECT_NE(scene->picture(), before);

    if (c.decodes) {
      EXPECT_EQ(layers()->currentForegroundId(), bride);
      EXPECT_EQ(scene->shownPhoto(), bride);
      EXPECT_NE(scene->picture(), groomPicture);
      EXPECT_EQ(prompts->log.count(kCannotShow), 0);
    } else {
      // Told as for a file that is gone; the photo shown before is back on
      // the canvas and the row says what the file holds now.
      EXPECT_EQ(prompts->log.count(kCannotShow), 1);
      EXPECT_EQ(layers()->currentForegroundId(), groom);
      EXPECT_EQ(scene->shownPhoto(), groom);
      EXPECT_EQ(scene->picture(), groomPicture);
      EXPECT_EQ(rowCaption(bride), "Error: Cannot load file");
      // And it is refused from then on, as a deleted one is.
      prompts->buttons.push_back(QMessageBox::Ok);
      goTo(bride);
      EXPECT_EQ(prompts->log.count(kCannotShow), 2);
      EXPECT_EQ(layers()->currentForegroundId(), groom);
    }
  }
}

}  // namespace

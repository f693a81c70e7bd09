// The two import pages on screen with a few photos, in the icon and the list
// view, the foreground page with its hot folder in use; written as pictures
// to the build folder for a look.

#include <QApplication>
#include <QDir>

#include "ui/base/theme.h"
#include "ui/media/multipleimport.h"
#include "ui/media/previewwidget.h"
#include "ui/widgets/buttonpopupmenu.h"
#include "hotfoldertestsupport.h"
#include "medialisttestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

class ImportPageOnScreen : public test::MediaListTest {
protected:
  void SetUp() override {
    MediaListTest::SetUp();
    foregrounds.reset();
    backgrounds.reset();
    qApp->setStyleSheet(readTextFileCached(QStringLiteral(":/Files/MainWindow.css")));
    project->setCurrentToolset(1);
    // The preview reads the cached thumbnails, which need the project's
    // cache folder, as the started program has.
    project->setCurrentThumbnailFolder(QStringLiteral("importpagexshot"));
  }
  void TearDown() override {
    watched.clear();
    qApp->setStyleSheet(QString());
    MediaListTest::TearDown();
  }

  void shoot(QWidget& page, const QString& name) {
    QCoreApplication::processEvents();
    // Rows replaced when the project was announced go once the event loop
    // runs; here it never returns to the top.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.grab().save(QDir::current().filePath(name)));
  }
};

TEST_F(ImportPageOnScreen, ForegroundPageWithTheHotFolderAndBackgroundPage) {
  QDir(folder.path()).mkdir("hot");
  const auto list = layers->foregroundLayerList();
  list->setUsingHotFolder(true);
  list->setHotFolderDirectory(folder.filePath("hot"));
  portrait("hot/anna_green_01.jpg", {1200, 800}, {40, 190, 70}, {200, 150, 120});
  portrait("hot/bert_green_02.png", {600, 900}, {50, 200, 80}, {90, 60, 40});
  portrait("hot/cleo_green_03.png", {800, 800}, {60, 200, 90}, {230, 220, 210});

  MultipleImport fgPage(model, DataTypeForegroundLayer, nullptr);
  MultipleImport bgPage(model, DataTypeBackgroundLayer, nullptr);
  fgPage.setModel(model, {DataTypeForegroundLayer, DataTypeApplication});
  bgPage.setModel(model, {DataTypeBackgroundLayer, DataTypeApplication});
  watched = {fgPage.tree(), bgPage.tree()};
  fgPage.resize(340, 760);
  bgPage.resize(340, 760);
  fgPage.show();
  bgPage.show();
  addBackground("beach", portrait("beach.jpg", {1600, 1000}, {230, 200, 150}, {40, 120, 200}));
  addBackground("forest", portrait("forest.jpg", {1000, 1500}, {30, 90, 40}, {120, 80, 40}));
  for (DataField field : {DataFieldProjectOpened, DataFieldHotFolderSettings}) {
    model->notify(Notification(DataTypeApplication, document->id(), field, QVariant(), 1));
  }
  QElapsedTimer timer;
  timer.start();
  while (list->layers().size() < 3 && timer.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_EQ(list->layers().size(), 3);
  settle();
  fgPage.tree()->selectAll();
  bgPage.tree()->selectItem(layers->imageLayerList()->globalBackgroundId());
  settle();
  EXPECT_EQ(fgPage.preview()->shownIds().size(), 3);
  EXPECT_FALSE(fgPage.importButton()->isVisible());
  shoot(fgPage, "importpage_foreground_icons.png");
  shoot(bgPage, "importpage_background_icons.png");

  for (auto* page : {&fgPage, &bgPage}) {
    model->notify(Notification(DataType(page->dataType()), document->id(), DataFieldListViewType,
                               QVariant::fromValue(app::kListView), 1));
  }
  shoot(fgPage, "importpage_foreground_list.png");
  shoot(bgPage, "importpage_background_list.png");

  // The notes under the folder when it cannot be watched, or read.
  {
    test::WatchesRefused refused;
    fgPage.tree()->setHotFolderSuspended(true);
    fgPage.tree()->setHotFolderSuspended(false);
  }
  EXPECT_TRUE(fgPage.hotFolderNote()->isVisible());
  shoot(fgPage, "importpage_foreground_unwatched.png");
  {
    test::NoFreeFileDescriptors none;
    fgPage.tree()->SlotCheckHotFolderDirectory(folder.filePath("hot"));
  }
  EXPECT_TRUE(fgPage.hotFolderNote()->isVisible());
  shoot(fgPage, "importpage_foreground_unreadable.png");
  fgPage.setModel(nullptr);
  bgPage.setModel(nullptr);
}

}  // namespace

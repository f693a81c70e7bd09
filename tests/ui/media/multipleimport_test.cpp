// The import pages: what they write into the document and announce, the hot
// folder's switch and folder, and the preview following the selection.

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/files/imagefiles.h"
#include "app/render/renderprocessor.h"
#include "ui/base/settings.h"
#include "ui/media/medialisttoolbar.h"
#include "ui/media/multipleimport.h"
#include "ui/media/previewwidget.h"
#include "ui/widgets/button.h"
#include "ui/widgets/buttonpopupmenu.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/toolbutton.h"
#include "hotfoldertestsupport.h"
#include "medialisttestsupport.h"

namespace mtr::ui::common {
namespace {

class ImportPages : public test::MediaListTest {
protected:
  void SetUp() override {
    MediaListTest::SetUp();
    // The pages bring their own lists.
    foregrounds.reset();
    backgrounds.reset();
    fgPage = std::make_unique<MultipleImport>(model, DataTypeForegroundLayer, nullptr);
    bgPage = std::make_unique<MultipleImport>(model, DataTypeBackgroundLayer, nullptr);
    fgPage->setModel(model, {DataTypeForegroundLayer, DataTypeApplication});
    bgPage->setModel(model, {DataTypeBackgroundLayer, DataTypeApplication});
    watched = {fgPage->tree(), bgPage->tree()};
    heard.records.clear();
  }

  void TearDown() override {
    watched.clear();
    fgPage.reset();
    bgPage.reset();
    MediaListTest::TearDown();
  }

  void application(DataField field) {
    model->notify(Notification(DataTypeApplication, document->id(), field, QVariant(), 1));
  }

  // "type:field=value" of the records heard, in order.
  QStringList values(const QList<int>& fields) const {
    QStringList result;
    for (const Notification& n : heard.records) {
      if (fields.contains(int(n.field))) {
        const bool text = n.value.typeId() == QMetaType::QString || n.value.typeId() == QMetaType::Bool;
        result << QStringLiteral("%1:%2=%3")
                      .arg(int(n.type))
                      .arg(int(n.field))
                      .arg(text ? n.value.toString() : QString::number(n.value.toInt()));
      }
    }
    return result;
  }

  std::unique_ptr<MultipleImport> fgPage;
  std::unique_ptr<MultipleImport> bgPage;
};

TEST_F(ImportPages, TheViewStripWritesTheListsSettingsAndFollowsThemBack) {
  const QList<int> view = {DataFieldListViewType, DataFieldListArrangedBy, DataFieldListSortOrder};
  MediaListToolbar* strip = fgPage->toolbar();
  const auto list = layers->foregroundLayerList();

  strip->listViewButton()->click();
  EXPECT_EQ(list->viewType(), 0);
  EXPECT_EQ(fgPage->tree()->viewType(), app::kListView);
  // Clicking the checked icon button still announces it.
  strip->iconViewButton()->click();
  strip->iconViewButton()->click();
  strip->arrangeAction(app::kArrangedByDateModified)->trigger();
  EXPECT_EQ(list->arrangedBy(), 6);
  EXPECT_EQ(strip->arrangeButton()->text(), "Arrange By: Date Modified");
  strip->directionButton()->click();
  EXPECT_EQ(list->sortOrder(), 1);
  EXPECT_EQ(strip->directionButton()->text(), "Descending");
  strip->directionButton()->click();
  EXPECT_EQ(list->sortOrder(), 0);
  EXPECT_EQ(strip->directionButton()->text(), "Ascending");
  EXPECT_EQ(values(view), QStringList({"1102:1500=0", "1102:1500=1", "1102:1500=1", "1102:1501=6", "1102:1502=1",
                                       "1102:1502=0"}));
  // The background list keeps its own settings.
  EXPECT_EQ(layers->imageLayerList()->viewType(), 1);

  // A project set up announces what it stored, and the strips follow.
  list->setViewType(0);
  list->setArrangedBy(5);
  list->setSortOrder(1);
  layers->imageLayerList()->setArrangedBy(app::kArrangedByExported);
  heard.records.clear();
  application(DataFieldProjectOpened);
  EXPECT_EQ(values(view), QStringList({"1102:1500=0", "1102:1501=5", "1102:1502=1", "1103:1500=1", "1103:1501=3",
                                       "1103:1502=0"}));
  EXPECT_TRUE(strip->listViewButton()->isChecked());
  EXPECT_EQ(strip->arrangeButton()->text(), "Arrange By: Full Path");
  EXPECT_EQ(strip->directionButton()->text(), "Descending");
  // The background list offers neither unique nor exported: nothing is checked.
  EXPECT_FALSE(bgPage->toolbar()->arrangeAction(app::kArrangedByUnique));
  EXPECT_FALSE(bgPage->toolbar()->arrangeAction(app::kArrangedByExported));
  for (int key : {1, 2, 4, 5, 6}) EXPECT_FALSE(bgPage->toolbar()->arrangeAction(key)->isChecked()) << key;
}

TEST_F(ImportPages, TheHotFolderSwitchAsksOverPhotosAndChoosingAFolderFillsTheList) {
  CheckBoxBanner* toggle = fgPage->hotFolderSwitch();
  ASSERT_TRUE(toggle);
  EXPECT_FALSE(bgPage->hotFolderSwitch());
  fgPage->show();
  const QList<int> hot = {DataFieldHotFolderEnabled, DataFieldHotFolderDirectory};
  const auto list = layers->foregroundLayerList();

  // An empty list switches without a question.
  toggle->click();
  EXPECT_TRUE(prompts->log.isEmpty());
  EXPECT_TRUE(list->isUsingHotFolder());
  EXPECT_EQ(values(hot), QStringList({"1102:1511=true"}));
  EXPECT_FALSE(fgPage->importButton()->isVisible());
  EXPECT_FALSE(fgPage->removeButton()->isVisible());
  EXPECT_TRUE(fgPage->hotFolderField()->isVisible());
  EXPECT_TRUE(fgPage->browseButton()->isVisible());

  // Choosing a folder: remembered, announced, and its photos arrive.
  QDir(folder.path()).mkdir("hot");
  photo("hot/anna.png");
  prompts->files.push_back(QString());
  fgPage->browseButton()->click();
  EXPECT_TRUE(list->hotFolderDirectory().isEmpty()) << "a cancelled chooser changes nothing";
  prompts->files.push_back(folder.filePath("hot"));
  fgPage->browseButton()->click();
  EXPECT_EQ(list->hotFolderDirectory(), folder.filePath("hot"));
  EXPECT_EQ(Settings::stringValue("RecentFolders", "hotFolder"), folder.filePath("hot"));
  EXPECT_EQ(fgPage->hotFolderField()->text(), folder.filePath("hot"));
  QElapsedTimer timer;
  timer.start();
  while (list->isEmpty() && timer.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_FALSE(list->isEmpty());
  settle();

  // Over photos the switch asks; Cancel puts it back and announces nothing.
  heard.records.clear();
  prompts->choices.push_back(1);
  toggle->click();
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_TRUE(list->isUsingHotFolder());
  EXPECT_TRUE(values(hot).isEmpty());
  EXPECT_TRUE(prompts->log.last().startsWith("choose:Turning off the hot folder will remove the images"));

  // Continue: the folder is forgotten before the switch is announced, and the
  // photos go.
  QString folderWhenAnnounced = "unset";
  heard.onNotified = [&](const Notification& n) {
    if (n.field == DataFieldHotFolderEnabled) folderWhenAnnounced = list->hotFolderDirectory();
  };
  prompts->choices.push_back(0);
  toggle->click();
  heard.onNotified = nullptr;
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_EQ(folderWhenAnnounced, "");
  EXPECT_EQ(values(hot), QStringList({"1102:1511=false"}));
  EXPECT_TRUE(list->isEmpty());
  EXPECT_TRUE(fgPage->importButton()->isVisible());
  EXPECT_FALSE(fgPage->hotFolderField()->isVisible());
}

TEST_F(ImportPages, AHotFolderThatVanishedIsForgottenAndReportedOnce) {
  QDir(folder.path()).mkdir("gone");
  const auto list = layers->foregroundLayerList();
  list->setUsingHotFolder(true);
  list->setHotFolderDirectory(folder.filePath("gone"));
  application(DataFieldHotFolderSettings);
  EXPECT_TRUE(fgPage->hotFolderSwitch()->isChecked());
  EXPECT_EQ(fgPage->hotFolderField()->text(), folder.filePath("gone"));
  ASSERT_TRUE(QDir(folder.filePath("gone")).removeRecursively());
  heard.records.clear();
  prompts->buttons.push_back(QMessageBox::Ok);
  application(DataFieldApplicationActivated);
  QCoreApplication::processEvents();
  EXPECT_TRUE(list->hotFolderDirectory().isEmpty());
  EXPECT_TRUE(list->isUsingHotFolder());
  EXPECT_EQ(values({DataFieldHotFolderDirectory}), QStringList({"1102:1512="}));
  EXPECT_EQ(prompts->log,
            QStringList({"message:Mattora has stopped watching the chosen hot folder, it became invalid"}));
  EXPECT_TRUE(fgPage->hotFolderField()->text().isEmpty());
  EXPECT_FALSE(fgPage->tree()->hotFolderWatcher());
  // An empty folder is no fault.
  application(DataFieldApplicationActivated);
  QCoreApplication::processEvents();
  EXPECT_EQ(prompts->log.size(), 1);
}

// A hot folder that goes while the program runs is shown as gone under its
// path, until a folder is made there again or the hot folder is switched off.
TEST_F(ImportPages, ThePageSaysWhileTheHotFolderIsGone) {
  QDir(folder.path()).mkdir("hot");
  const QString hot = folder.filePath("hot");
  const auto list = layers->foregroundLayerList();
  list->setUsingHotFolder(true);
  list->setHotFolderDirectory(hot);
  application(DataFieldHotFolderSettings);
  QLabel* note = fgPage->hotFolderNote();
  ASSERT_TRUE(note);
  EXPECT_TRUE(note->isHidden());

  ASSERT_TRUE(QDir(hot).removeRecursively());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !note->isHidden(); }, 60000));
  EXPECT_EQ(note->text(),
            "This folder is gone. Its photos are imported again\nas soon as a folder is made at this path.");
  EXPECT_EQ(fgPage->hotFolderField()->text(), hot);
  EXPECT_TRUE(fgPage->hotFolderSwitch()->isChecked());
  ASSERT_TRUE(QDir().mkdir(hot));
  EXPECT_TRUE(QTest::qWaitFor([&] { return note->isHidden(); }, 60000));

  ASSERT_TRUE(QDir(hot).removeRecursively());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !note->isHidden(); }, 60000));
  fgPage->hotFolderSwitch()->click();
  EXPECT_FALSE(list->isUsingHotFolder());
  EXPECT_TRUE(note->isHidden());
}

// A hot folder with no watch to be had, or that cannot be read for a moment,
// is said to be so under its path until it is watched or read again.
TEST_F(ImportPages, ThePageSaysWhenTheHotFolderCannotBeWatchedOrRead) {
  QDir(folder.path()).mkdir("hot");
  const QString hot = folder.filePath("hot");
  const auto list = layers->foregroundLayerList();
  list->setUsingHotFolder(true);
  list->setHotFolderDirectory(hot);
  QLabel* note = fgPage->hotFolderNote();
  ASSERT_TRUE(note);
  {
    test::WatchesRefused refused;
    application(DataFieldHotFolderSettings);
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(note->text(), "This folder cannot be watched, so it is checked\nby listing it every second.");
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return note->isHidden(); }, 60000));

  {
    test::NoFreeFileDescriptors none;
    ASSERT_TRUE(none.holds());
    fgPage->tree()->SlotCheckHotFolderDirectory(hot);
  }
  EXPECT_FALSE(note->isHidden());
  EXPECT_EQ(note->text(),
            "This folder cannot be read just now. Its photos\nstay, and it is read again as soon as it can be.");
  EXPECT_TRUE(QTest::qWaitFor([&] { return note->isHidden(); }, 60000));
}

TEST_F(ImportPages, TheImportButtonOpensTheChooserInTheLastFolderAndRemoveAsks) {
  QDir(folder.path()).mkdir("shoot");
  prompts->fileLists.push_back({photo("shoot/anna.png")});
  QTest::mouseClick(fgPage->importButton()->mainButton(), Qt::LeftButton);
  EXPECT_EQ(prompts->log, QStringList({"openMany:Import"}));
  EXPECT_EQ(order(*fgPage->tree()), QStringList({"anna"}));
  // The arrow's menu offers the folder now.
  fgPage->importButton()->SlotUpdateRecentPlaceActions();
  EXPECT_EQ(fgPage->importButton()->recentEntries(), QStringList({folder.filePath("shoot")}));
  EXPECT_TRUE(bgPage->importButton()->recentEntries().isEmpty());

  settle();
  prompts->buttons.push_back(QMessageBox::No);
  fgPage->removeButton()->click();
  EXPECT_EQ(prompts->log.last(), "message:Are you sure you wish to remove all selected images?");
  EXPECT_EQ(fgPage->tree()->topLevelItemCount(), 1);
  prompts->buttons.push_back(QMessageBox::Yes);
  fgPage->removeButton()->click();
  EXPECT_EQ(fgPage->tree()->topLevelItemCount(), 0);
}

TEST_F(ImportPages, ThePreviewFollowsTheSelectionOnlyOnTheImportToolset) {
  project->setCurrentToolset(1);
  const auto anna = addForeground("anna");
  const auto bert = addForeground("bert");
  settle();
  fgPage->tree()->selectItem(anna->id());
  EXPECT_EQ(fgPage->preview()->shownIds(), QList<QUuid>({anna->id()}));
  project->setCurrentToolset(10);
  fgPage->tree()->selectItem(bert->id());
  EXPECT_EQ(fgPage->preview()->shownIds(), QList<QUuid>({anna->id()}));
}

// A project opened with a few photos, one of each kind current, while the
// Batch Export toolset is shown: the pages show the current photos in their
// previews once the Import toolset comes into view.
TEST_F(ImportPages, AnOpenedProjectsCurrentPhotosShowWhenThePagesComeIntoView) {
  project->setCurrentToolset(10);
  QList<app::ForegroundImageLayerPtr> photos;
  for (const QString name : {"anna", "bert", "cleo"}) {
    photos << std::make_shared<app::ForegroundImageLayer>(name, photo(name + ".png"));
    ASSERT_EQ(layers->addForegroundLayer(photos.last()), 0);
  }
  QList<app::ImageLayerPtr> backdrops;
  for (const QString name : {"beach", "forest"}) {
    backdrops << std::make_shared<app::ImageLayer>(app::kBackgroundLayer, name, photo(name + ".png"));
    ASSERT_EQ(layers->addImageLayer(backdrops.last()), 0);
  }
  layers->setCurrentForegroundId(photos[1]->id());
  layers->imageLayerList()->setGlobalBackgroundId(backdrops[1]->id());
  for (DataField field : {DataFieldClearViews, DataFieldHotFolderSettings, DataFieldProjectOpened}) application(field);
  settle();
  EXPECT_EQ(fgPage->tree()->topLevelItemCount(), 3);

  project->setCurrentToolset(1);
  fgPage->show();
  bgPage->show();
  EXPECT_EQ(fgPage->preview()->shownIds(), QList<QUuid>({photos[1]->id()}));
  EXPECT_EQ(bgPage->preview()->shownIds(), QList<QUuid>({backdrops[1]->id()}));
}

// A batch lets go of the canvas photo's source while it runs: once the run
// has ended the Import page has the photo decoded and handed over again. A
// run that let go of nothing, or a photo loaded meanwhile, asks for none.
TEST_F(ImportPages, ThePhotoABatchLetGoOfIsLoadedAgainWhenTheRunEnds) {
  document->setRenderProcessor(std::make_shared<app::RenderProcessor>(project, 1, QRect(0, 0, 64, 48), QString()));
  auto* processor = document->renderProcessor().get();
  const auto anna = addForeground("anna");
  settle();
  ASSERT_EQ(layers->currentForegroundId(), anna->id());
  Magick::Image decoded;
  ASSERT_EQ(app::loadPhoto(anna->path(), decoded), app::kIoSuccess);
  ASSERT_EQ(processor->loadLayerImage(anna, decoded), 0);
  const auto jobRunning = [&](bool running) {
    model->notify(Notification(DataTypeForegroundLayer, document->id(), DataFieldJobRunning, running));
  };
  const auto handedOver = [&] {
    QStringList ids;
    for (const QString& record : heardRecords({DataFieldLoadLayerImage})) ids << record;
    return ids;
  };

  heard.records.clear();
  jobRunning(true);
  jobRunning(false);
  EXPECT_TRUE(handedOver().isEmpty()) << "nothing was let go";

  ASSERT_TRUE(processor->letGoOfForegroundSource());
  EXPECT_FALSE(processor->isLayerLoaded(anna->id()));
  EXPECT_EQ(processor->foregroundLetGo(), anna->id());
  jobRunning(true);
  EXPECT_TRUE(handedOver().isEmpty()) << "loaded again while the run goes on";
  jobRunning(false);
  ASSERT_EQ(handedOver(), QStringList{QStringLiteral("1109:1315:doc")});
  const auto record = last(DataFieldLoadLayerImage).value.toList().value(0).value<app::BatchImageData>();
  EXPECT_EQ(record.layerId, anna->id());
  EXPECT_EQ(record.result, 1000);

  // Loaded again, the photo is no longer let go of.
  ASSERT_EQ(processor->loadLayerImage(anna, decoded), 0);
  EXPECT_TRUE(processor->foregroundLetGo().isNull());
  heard.records.clear();
  jobRunning(false);
  EXPECT_TRUE(handedOver().isEmpty());
}

}  // namespace
}  // namespace mtr::ui::common

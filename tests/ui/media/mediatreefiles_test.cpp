// The photo lists and the files behind them: a hand-over image that cannot
// be used, the hot folder's list, files that go and come back, and files
// dragged over a list.

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <unistd.h>

#include "app/files/storedpaths.h"
#include "app/files/thumbnailcreatingdata.h"
#include "ui/base/mediaactions.h"
#include "ui/model/signalslotcontroller.h"
#include "ui/widgets/animatedthumbnail.h"
#include "ui/widgets/textentry.h"
#include "ui/widgets/toolbutton.h"
#include "ui/media/multipleimport.h"
#include "mediatreetestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;
using test::MediaTree;
using namespace test;

namespace {

TEST_F(MediaTree, AHandOverImageThatCannotBeUsedEndsTheProgram) {
  QFile broken(folder.filePath("broken.mtrplugtmp"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("no picture");
  broken.close();
  struct Case {
    QString path;
    QStringList prompts;
  };
  const Case cases[] = {
      {folder.filePath("gone.mtrplugtmp"), {}},
      {broken.fileName(), {"message:Mattora failed to read the image from Photoshop.\n\nMattora will now close"}},
  };
  for (const Case& c : cases) {
    int result = -1;
    document->setProject(std::make_shared<app::Project>(app::ProjectModePlugin, c.path, &result));
    layers = document->project()->layerManager();
    QSignalSpy close(document->signalSlotController().get(), &SignalSlotController::SignalCloseApplication);
    prompts->log.clear();
    prompts->buttons.push_back(QMessageBox::Ok);
    foregrounds->populate();
    EXPECT_EQ(close.count(), 1) << c.path.toStdString();
    EXPECT_EQ(prompts->log, c.prompts);
    // Titled as every box of the program, whatever the process is called.
    if (!c.prompts.isEmpty()) {
      EXPECT_EQ(prompts->lastTitle, QStringLiteral("Mattora 6 Pro"));
    }
    prompts->lastTitle.clear();
    prompts->buttons.clear();
  }
}

TEST_F(MediaTree, TheHotFolderListMirrorsItsFolder) {
  QDir(folder.path()).mkdir("hot");
  const QString hot = folder.filePath("hot");
  const auto kept = addForeground("kept", photo("hot/kept.png"));
  const auto gone = addForeground("gone", photo("elsewhere.png"));
  photo("hot/new.jpg");
  QFile(folder.filePath("hot/notes.txt")).open(QIODevice::WriteOnly);
  const auto list = layers->foregroundLayerList();
  list->setUsingHotFolder(true);
  list->setHotFolderDirectory(hot);

  // Choosing the folder starts over: the old photos go, the folder's stay.
  // The folder is listed off the window's thread, and compared once listed.
  model->notify(Notification(DataTypeForegroundLayer, document->id(), DataFieldHotFolderDirectory, hot, 1));
  EXPECT_TRUE(foregrounds->isListingHotFolder());
  EXPECT_TRUE(layers->foregroundLayer(gone->id())) << "compared before the choice returned";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !foregrounds->isListingHotFolder(); }, 60000));
  ASSERT_TRUE(foregrounds->hotFolderWatcher());
  EXPECT_EQ(foregrounds->hotFolderWatcher()->directories(), QStringList({hot}));
  EXPECT_TRUE(layers->foregroundLayer(kept->id()));
  EXPECT_FALSE(layers->foregroundLayer(gone->id()));
  EXPECT_EQ(order(*foregrounds), QStringList({"kept"}));

  // A file that leaves the folder takes its photo with it.
  QFile::remove(kept->path());
  foregrounds->SlotCheckHotFolderDirectory(hot);
  EXPECT_TRUE(list->isEmpty());

  // Suspended while a photo is edited outside: nothing is watched.
  foregrounds->setHotFolderSuspended(true);
  EXPECT_FALSE(foregrounds->hotFolderWatcher());
  foregrounds->setHotFolderSuspended(false);
  EXPECT_TRUE(foregrounds->hotFolderWatcher());

  // Switching the hot folder drops the watch and every photo.
  addForeground("late");
  model->notify(Notification(DataTypeForegroundLayer, document->id(), DataFieldHotFolderEnabled, false, 1));
  EXPECT_FALSE(foregrounds->hotFolderWatcher());
  EXPECT_TRUE(list->isEmpty());
  EXPECT_EQ(foregrounds->topLevelItemCount(), 0);

  // A project whose folder has gone forgets it and says which it was.
  list->setHotFolderDirectory(folder.filePath("vanished"));
  heard.records.clear();
  prompts->buttons.push_back(QMessageBox::Ok);
  foregrounds->populate();
  EXPECT_TRUE(list->hotFolderDirectory().isEmpty());
  EXPECT_EQ(heardRecords({DataFieldHotFolderDirectory}), QStringList({"1102:1512:doc"}));
  EXPECT_EQ(prompts->log.last(), "message:A folder does not exist at the following location, so the hot folder is "
                                 "not enabled.\n\n" + folder.filePath("vanished"));
  EXPECT_FALSE(foregrounds->hotFolderWatcher());
}

// Pictures the hot folder cannot take (a Latin-1 name from an old camera, a
// name with a newline) are named to the user once, with the reason, instead
// of silently never arriving.
TEST_F(MediaTree, TheHotFolderNamesThePicturesItLeavesOut) {
  QDir(folder.path()).mkdir("hot");
  const QString hot = folder.filePath("hot");
  photo("hot/fine.png");
  const QByteArray latin1 = QFile::encodeName(hot) + QByteArray("/caf\xE9.jpg");
  QFile raw;
  ASSERT_TRUE(raw.open(::fopen(latin1.constData(), "w"), QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
  raw.close();
  QFile(folder.filePath("hot/two\nlines.png")).open(QIODevice::WriteOnly);
  const auto list = layers->foregroundLayerList();
  list->setUsingHotFolder(true);
  list->setHotFolderDirectory(hot);
  prompts->log.clear();
  prompts->buttons.push_back(QMessageBox::Ok);
  model->notify(Notification(DataTypeForegroundLayer, document->id(), DataFieldHotFolderDirectory, hot, 1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !foregrounds->isListingHotFolder(); }, 60000));
  ASSERT_EQ(prompts->log.size(), 1);
  const QString message = prompts->log.first();
  EXPECT_TRUE(message.contains(QString::fromUtf8("café.jpg: its name is not valid UTF-8"))) << message.toStdString();
  EXPECT_TRUE(message.contains("two lines.png: its name holds a character that a project file cannot store"))
      << message.toStdString();
  EXPECT_FALSE(message.contains("fine.png"));
  // Told once: the next change of the folder does not repeat it.
  foregrounds->SlotCheckHotFolderDirectory(hot);
  EXPECT_EQ(prompts->log.size(), 1);
  ::unlink(latin1.constData());
}

TEST_F(MediaTree, APhotoWrittenIntoTheWatchedFolderArrivesWithItsThumbnailAndCached) {
  // A list caches its thumbnails in the folder the project names when the
  // list is made, as the started program's project does.
  project->setCurrentThumbnailFolder("hotfolderproject");
  foregrounds = std::make_unique<MediaTreeWidget>(model, DataTypeForegroundLayer, MediaTreeWidget::kToolsetImport);
  foregrounds->setModel(model, {DataTypeForegroundLayer});
  QDir(folder.path()).mkdir("hot");
  const QString hot = folder.filePath("hot");
  const auto list = layers->foregroundLayerList();
  list->setUsingHotFolder(true);
  list->setHotFolderDirectory(hot);
  model->notify(Notification(DataTypeForegroundLayer, document->id(), DataFieldHotFolderDirectory, hot, 1));
  ASSERT_TRUE(foregrounds->hotFolderWatcher());
  heard.records.clear();

  // Written elsewhere and moved in, as a camera tether program does; also a
  // text file that must be left alone.
  photo("shot.png", QSize(80, 60));
  ASSERT_TRUE(QFile::rename(folder.filePath("shot.png"), folder.filePath("hot/shot.png")));
  QFile(folder.filePath("hot/notes.txt")).open(QIODevice::WriteOnly);

  // The worker waits until the file has settled, then the list imports it
  // and its thumbnail arrives.
  QElapsedTimer timer;
  timer.start();
  auto arrived = [&] {
    if (list->layers().size() != 1) return false;
    const auto* row = foregrounds->rowForId(list->layers().front()->id());
    return row && !row->isLoading();
  };
  while (!arrived() && timer.elapsed() < test::kArrivalWaitMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(arrived()) << "the photo never arrived";
  const auto shot = list->layers().front();
  EXPECT_EQ(shot->path(), QDir::toNativeSeparators(folder.filePath("hot/shot.png")));
  EXPECT_EQ(order(*foregrounds), QStringList({"shot"}));
  const auto* row = foregrounds->rowForId(shot->id());
  EXPECT_EQ(row->thumbnailResult(), 1000);
  EXPECT_FALSE(row->thumbnail()->pixmap().isNull());
  // The layer keeps what the worker learnt: its size and the cached file.
  EXPECT_EQ(shot->size(), QSize(80, 60));
  EXPECT_TRUE(QFileInfo::exists(shot->thumbnailFilename())) << shot->thumbnailFilename().toStdString();
  EXPECT_TRUE(shot->thumbnailFilename().contains("hotfolderproject"));
  // The first photo of an empty list becomes current when its thumbnail is there.
  EXPECT_EQ(layers->currentForegroundId(), shot->id());
  EXPECT_EQ(heardRecords({DataFieldThumbnailLoaded}), QStringList({"1102:1513:shot"}));
}

TEST_F(MediaTree, APressAtARowsLeftEdgeStartsABandInsteadOfSelecting) {
  const auto anna = addForeground("anna");
  const auto bert = addForeground("bert");
  foregrounds->show();
  settle();
  QSignalSpy addMedia(foregrounds.get(), &MediaTreeWidget::SignalAddMedia);
  const QRect annaRect = foregrounds->visualItemRect(foregrounds->itemForId(anna->id()));
  const QRect bertRect = foregrounds->visualItemRect(foregrounds->itemForId(bert->id()));

  QTest::mouseClick(foregrounds->viewport(), Qt::LeftButton, Qt::NoModifier, annaRect.center());
  EXPECT_EQ(foregrounds->selectedForegroundLayers().keys(), QList<QUuid>({anna->id()}));

  // On bert's very first pixel column: the selection goes, no row is taken
  // and a rubber band starts.
  const QPoint edge(bertRect.left(), bertRect.center().y());
  QTest::mousePress(foregrounds->viewport(), Qt::LeftButton, Qt::NoModifier, edge);
  EXPECT_TRUE(foregrounds->selectedItems().isEmpty());
  EXPECT_TRUE(foregrounds->rubberBand()->isVisible());
  EXPECT_FALSE(foregrounds->itemForId(bert->id())->flags() & Qt::ItemIsEnabled);
  QTest::mouseRelease(foregrounds->viewport(), Qt::LeftButton, Qt::NoModifier, edge);
  EXPECT_TRUE(foregrounds->itemForId(bert->id())->flags() & Qt::ItemIsEnabled);

  // A band over both rows selects both.
  foregrounds->selectItemsInRect(QRect(QPoint(10, annaRect.center().y()), QPoint(40, bertRect.center().y())));
  EXPECT_EQ(foregrounds->selectedItems().size(), 2);

  // Double-clicking a row makes it current; below the rows it asks for photos.
  QTest::mouseDClick(foregrounds->viewport(), Qt::LeftButton, Qt::NoModifier, bertRect.center());
  EXPECT_EQ(layers->currentForegroundId(), bert->id());
  EXPECT_EQ(addMedia.count(), 0);
  QTest::mouseDClick(foregrounds->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 380));
  EXPECT_EQ(addMedia.count(), 1);
}

}  // namespace

namespace {

TEST_F(MediaTree, AFileThatGoesAndComesBackIsShownOfflineThenAgain) {
  const auto anna = addForeground("anna");
  settle();
  const QString path = anna->path();
  const QString kept = path + ".kept";
  ASSERT_TRUE(QFile::rename(path, kept));
  heard.records.clear();
  model->notify(Notification(DataTypeForegroundLayer, anna->id(), DataFieldImageCheckCleared, QVariant(), 1));
  auto* row = foregrounds->rowForId(anna->id());
  EXPECT_TRUE(foregrounds->itemForId(anna->id())->isOffline());
  EXPECT_EQ(static_cast<QLabel*>(row->sizeLabel())->text(), "Error: File not found");
  // The canvas re-renders the current photo from its first stage.
  EXPECT_EQ(last(DataFieldLayerRenderUpdated).value.value<RenderLayerData>(),
            RenderLayerData(LayerTypeForeground, 1, CacheTypeFinal));

  // Back again, the row does not wait for good: its thumbnail is made anew.
  ASSERT_TRUE(QFile::rename(kept, path));
  anna->clearImageChecked();
  heard.records.clear();
  model->notify(Notification(DataTypeForegroundLayer, anna->id(), DataFieldImageCheckCleared, QVariant(), 1));
  EXPECT_FALSE(foregrounds->itemForId(anna->id())->isOffline());
  EXPECT_TRUE(row->isLoading());
  settle();
  EXPECT_EQ(heardRecords({DataFieldThumbnailLoaded}), QStringList({"1102:1513:anna"}));
  EXPECT_EQ(static_cast<QLabel*>(row->sizeLabel())->text(), "64 x 48 pixels");
}

}  // namespace

namespace {

TEST_F(MediaTree, ImagesOfAPhotoNoLongerCurrentWhenDecodedAreNotHandedOver) {
  addForeground("anna");
  const auto bert = addForeground("bert");
  const auto cleo = addForeground("cleo");
  settle();
  heard.records.clear();
  // The window stays responsive while a photo is decoded, so the user may
  // move on before it is ready.
  foregrounds->makeCurrent(bert->id());
  EXPECT_TRUE(foregrounds->isDecoding());
  foregrounds->makeCurrent(cleo->id());
  EXPECT_EQ(switches(), QStringList({"1102:1524:anna", "1102:1523:bert", "1102:1524:bert", "1102:1523:cleo",
                                     "1109:1315:doc"}));
  ASSERT_EQ(decoded().size(), 1u);
  EXPECT_EQ(decoded()[0].layerId, cleo->id());
  EXPECT_FALSE(foregrounds->isDecoding());
}

}  // namespace

namespace {

TEST_F(MediaTree, FilesDraggedOverAListAreTakenUnlessTheHotFolderFillsIt) {
  MediaTreeWidget exportList(model, DataTypeForegroundLayer, MediaTreeWidget::kToolsetBatchExport);
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(photo("dropped.png"))});
  QMimeData text;
  text.setText(QStringLiteral("not a file"));
  auto enter = [](MediaTreeWidget& tree, const QMimeData& data) {
    QDragEnterEvent event(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    event.ignore();
    QCoreApplication::sendEvent(tree.viewport(), &event);
    return event.isAccepted() && event.dropAction() == Qt::CopyAction;
  };
  EXPECT_TRUE(enter(*foregrounds, files));
  EXPECT_FALSE(enter(*foregrounds, text));
  EXPECT_FALSE(enter(exportList, files)) << "the Batch Export list takes no photos";
  layers->foregroundLayerList()->setUsingHotFolder(true);
  EXPECT_FALSE(enter(*foregrounds, files)) << "the hot folder fills the foreground list";
  EXPECT_TRUE(enter(*backgrounds, files));

  QDragMoveEvent move(QPoint(20, 20), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(backgrounds->viewport(), &move);
  EXPECT_TRUE(backgrounds->isDropHighlighted());
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(backgrounds->viewport(), &leave);
  EXPECT_FALSE(backgrounds->isDropHighlighted());
}

// A dropped file whose name a project cannot store is refused with the words
// the Import button and the preview use; the others still come in.
TEST_F(MediaTree, ADropSaysWhichFileNameCannotBeStored) {
  const QString bad = photo(QStringLiteral("bad\x01name.png"));
  const QString good = photo(QStringLiteral("good.png"));
  for (MediaTreeWidget* tree : {foregrounds.get(), backgrounds.get()}) {
    SCOPED_TRACE(tree->dataType());
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(bad), QUrl::fromLocalFile(good)});
    prompts->log.clear();
    prompts->buttons.push_back(QMessageBox::Ok);
    // A drop comes to the list its drag entered.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(prompts->log, QStringList{"message:" + app::unstorableFileNameMessage(bad)});
    EXPECT_EQ(order(*tree), QStringList{"good"});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
}

}  // namespace

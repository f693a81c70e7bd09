// The photo lists: rows kept in step with the document, their order and
// search, the current photo and background with the decoded images handed to
// the canvas, and the rows' own switches and names.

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

namespace {

using test::MediaTree;
using namespace test;

TEST_F(MediaTree, EachLayerGetsOneRowAndTheFirstThumbnailMakesItsPhotoCurrent) {
  const auto anna = addForeground("anna", photo("anna.png", QSize(64, 48)));
  const auto bert = addForeground("bert", photo("bert.png", QSize(30, 20)));
  // The foreground list never shows backgrounds, nor the other way round.
  EXPECT_EQ(order(*foregrounds), QStringList({"anna", "bert"}));
  EXPECT_EQ(backgrounds->topLevelItemCount(), 0);
  ASSERT_TRUE(foregrounds->rowForId(anna->id()));
  EXPECT_TRUE(foregrounds->rowForId(anna->id())->isLoading());
  EXPECT_TRUE(layers->currentForegroundId().isNull());

  heard.records.clear();
  settle();
  // Only the first photo to arrive becomes current; every photo learns its
  // size and every list hears of its thumbnail.
  EXPECT_EQ(layers->currentForegroundId(), anna->id());
  EXPECT_EQ(anna->size(), QSize(64, 48));
  EXPECT_EQ(bert->size(), QSize(30, 20));
  EXPECT_EQ(switches(), QStringList({"1102:1523:anna", "1109:1315:doc"}));
  EXPECT_EQ(heardRecords({DataFieldThumbnailLoaded}), QStringList({"1102:1513:anna", "1102:1513:bert"}));
  const auto records = decoded();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, 1);
  EXPECT_EQ(records[0].layerId, anna->id());
  EXPECT_EQ(records[0].path, anna->path());
  EXPECT_EQ(records[0].result, 1000);
  EXPECT_EQ(records[0].image.columns(), 64u);
  EXPECT_EQ(records[0].image.rows(), 48u);
  EXPECT_TRUE(foregrounds->rowForId(anna->id())->isCurrent());
  EXPECT_FALSE(foregrounds->rowForId(bert->id())->isCurrent());
  EXPECT_EQ(neighbours().nextId, bert->id());
  EXPECT_TRUE(neighbours().previousId.isNull());
  auto* row = foregrounds->rowForId(bert->id());
  EXPECT_FALSE(row->isLoading());
  EXPECT_EQ(row->thumbnailResult(), 1000);
  EXPECT_EQ(static_cast<QLabel*>(row->sizeLabel())->text(), "30 x 20 pixels");
}

TEST_F(MediaTree, SwitchingPhotosAnnouncesTheOldThenTheNewAndDecodesOnlyWhatChanged) {
  const auto beach = addBackground("beach");
  const auto forest = addBackground("forest");
  const auto anna = addForeground("anna");
  const auto bert = addForeground("bert");
  const auto cleo = addForeground("cleo");
  settle();
  ASSERT_EQ(layers->currentForegroundId(), anna->id());
  // The first background to arrive became the global one.
  ASSERT_EQ(layers->imageLayerList()->globalBackgroundId(), beach->id());

  // Shared to shared: no background record, only the photo is decoded.
  heard.records.clear();
  foregrounds->makeCurrent(bert->id());
  EXPECT_EQ(switches(), QStringList({"1102:1524:anna", "1102:1523:bert", "1109:1315:doc"}));
  ASSERT_EQ(decoded().size(), 1u);
  EXPECT_EQ(decoded()[0].layerId, bert->id());
  EXPECT_EQ(neighbours().previousId, anna->id());
  EXPECT_EQ(neighbours().nextId, cleo->id());

  // To a unique photo over its own background: the shown background goes,
  // the photo's own comes, and both are decoded, the photo first.
  cleo->setUnique(true);
  cleo->setUniqueBackgroundId(forest->id());
  heard.records.clear();
  foregrounds->makeCurrent(cleo->id());
  EXPECT_EQ(switches(), QStringList({"1102:1524:bert", "1103:1524:beach", "1103:1523:forest", "1102:1523:cleo",
                                     "1109:1315:doc"}));
  ASSERT_EQ(decoded().size(), 2u);
  EXPECT_EQ(decoded()[0].kind, 1);
  EXPECT_EQ(decoded()[1].kind, 0);
  EXPECT_EQ(decoded()[1].layerId, forest->id());
  EXPECT_TRUE(backgrounds->rowForId(forest->id())->isCurrent());
  EXPECT_FALSE(backgrounds->rowForId(beach->id())->isCurrent());

  // From a unique photo over the global background to a shared one: nothing
  // to decode behind it.
  cleo->setUniqueBackgroundId(beach->id());
  heard.records.clear();
  foregrounds->makeCurrent(anna->id());
  EXPECT_EQ(switches(), QStringList({"1102:1524:cleo", "1103:1529:doc", "1102:1523:anna", "1109:1315:doc"}));
  ASSERT_EQ(decoded().size(), 1u);

  // Double-clicking the current photo decodes it again.
  heard.records.clear();
  foregrounds->makeCurrent(anna->id());
  EXPECT_EQ(switches(), QStringList({"1102:1524:anna", "1102:1523:anna", "1109:1315:doc"}));

  // A background made current behind a shared photo becomes the global one.
  heard.records.clear();
  backgrounds->makeCurrent(forest->id());
  EXPECT_EQ(switches(), QStringList({"1103:1524:beach", "1103:1523:forest", "1109:1315:doc"}));
  EXPECT_EQ(layers->imageLayerList()->globalBackgroundId(), forest->id());
}

TEST_F(MediaTree, APhotoThatCannotBeShownNeverBecomesCurrent) {
  const auto anna = addForeground("anna");
  const auto lost = addForeground("lost", folder.filePath("gone.png"));
  QFile broken(folder.filePath("broken.png"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a picture at all");
  broken.close();
  const auto bad = addForeground("bad", broken.fileName());
  settle();
  ASSERT_EQ(layers->currentForegroundId(), anna->id());

  auto* lostRow = foregrounds->rowForId(lost->id());
  EXPECT_EQ(static_cast<QLabel*>(lostRow->sizeLabel())->text(), "Error: File not found");
  EXPECT_TRUE(lostRow->batchedButton()->isVisibleTo(lostRow)) << "an offline photo keeps its switches";
  EXPECT_TRUE(foregrounds->itemForId(lost->id())->isOffline());
  auto* badRow = foregrounds->rowForId(bad->id());
  EXPECT_EQ(static_cast<QLabel*>(badRow->sizeLabel())->text(), "Error: Cannot load file");
  EXPECT_FALSE(badRow->batchedButton()->isVisibleTo(badRow));

  for (const auto& layer : {lost, bad}) {
    heard.records.clear();
    prompts->buttons.push_back(QMessageBox::Ok);
    foregrounds->makeCurrent(layer->id());
    EXPECT_TRUE(switches().isEmpty());
    EXPECT_EQ(layers->currentForegroundId(), anna->id());
  }
  EXPECT_EQ(prompts->log.count("message:This item has an error and cannot be shown on the canvas."), 2);
}

// A JPEG cut off inside its picture, with an end marker after the cut or
// without, is an error row like any photo that cannot be read, not a photo of
// its full size grey from the cut down; one that lacks only its end marker is
// a photo.
TEST_F(MediaTree, AJpegCutOffInsideItsPictureIsAnErrorRow) {
  using app::test::JpegDamage;
  const QByteArray jpeg = app::test::encode(app::test::photoLike(160, 120), "JPEG");
  const struct {
    const char* name;
    JpegDamage damage;
    const char* label;
  } cases[] = {
      {"cut halfway", JpegDamage::kCutHalfway, "Error: Cannot load file"},
      {"cut before the end", JpegDamage::kCutBeforeTheEnd, "Error: Cannot load file"},
      {"no end marker", JpegDamage::kNoEndMarker, "160 x 120 pixels"},
      {"corrupt segment", JpegDamage::kCorruptSegment, "Error: Cannot load file"},
      {"cut halfway, end marker", JpegDamage::kCutHalfwayEndMarked, "Error: Cannot load file"},
      {"cut before the end, end marker", JpegDamage::kCutBeforeTheEndEndMarked, "Error: Cannot load file"},
  };
  std::vector<app::ForegroundImageLayerPtr> added;
  for (const auto& c : cases) {
    const QString path = folder.filePath(QString::fromLatin1(c.name) + ".jpg");
    ASSERT_TRUE(app::test::writeFile(path, app::test::damagedJpeg(jpeg, c.damage)));
    added.push_back(addForeground(c.name, path));
  }
  settle();
  for (std::size_t i = 0; i < added.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    auto* row = foregrounds->rowForId(added[i]->id());
    ASSERT_TRUE(row);
    EXPECT_EQ(static_cast<QLabel*>(row->sizeLabel())->text(), QString::fromLatin1(cases[i].label));
  }
  // The one photo that reads whole is the one made current.
  EXPECT_EQ(layers->currentForegroundId(), added[2]->id());
}

TEST_F(MediaTree, RemovingTheCurrentPhotoMakesTheNearestUsableRowCurrent) {
  const auto anna = addForeground("anna");
  const auto bert = addForeground("bert", folder.filePath("missing.png"));
  const auto cleo = addForeground("cleo");
  settle();
  ASSERT_EQ(layers->currentForegroundId(), anna->id());

  // Below anna, bert cannot be shown, so cleo follows.
  heard.records.clear();
  removeImageLayer(model, anna->id(), DataTypeForegroundLayer);
  EXPECT_EQ(order(*foregrounds), QStringList({"bert", "cleo"}));
  EXPECT_EQ(layers->currentForegroundId(), cleo->id());
  EXPECT_EQ(switches(), QStringList({"1102:1524:anna", "1102:1523:cleo", "1109:1315:doc"}));
  EXPECT_FALSE(foregrounds->rowForId(anna->id()));

  // With nothing usable left, the canvas re-renders without a photo.
  heard.records.clear();
  removeImageLayer(model, cleo->id(), DataTypeForegroundLayer);
  EXPECT_TRUE(layers->currentForegroundId().isNull());
  QStringList renders;
  for (const Notification& n : heard.records) {
    if (n.type != DataTypeDocument) continue;
    const auto data = n.value.value<RenderLayerData>();
    renders << QStringLiteral("%1:{%2,%3,%4}").arg(int(n.field)).arg(data.layer).arg(data.stage).arg(data.cacheType);
  }
  EXPECT_EQ(renders, QStringList({"1305:{1,1,1001}", "1308:{1,1,1000}"}));
  EXPECT_TRUE(neighbours().nextId.isNull());

  // A thumbnail that arrives for a row already gone changes nothing.
  heard.records.clear();
  app::ThumbnailCreatingData late;
  late.id = anna->id();
  late.result = 1000;
  foregrounds->SlotThumbnailLoaded(QVariant::fromValue(late));
  EXPECT_TRUE(heard.records.empty());
}

// A folder of photos gone takes its rows one after the other: the list
// finds the current photo's neighbours (which lays out every row) once for
// them all, when the window is served again, and posts the selection (on
// which the preview reads the selected photos) only when a selected row
// went.
TEST_F(MediaTree, ManyRowsRemovedAtOncePostTheNeighboursOnceAndTheSelectionWhenItChanged) {
  std::vector<app::ForegroundImageLayerPtr> made;
  for (int i = 0; i < 12; ++i) made.push_back(addForeground(QStringLiteral("photo%1").arg(i, 2, 10, QChar('0'))));
  foregrounds->show();
  settle();
  ASSERT_EQ(layers->currentForegroundId(), made[0]->id());
  foregrounds->clearSelection();
  foregrounds->itemForId(made[2]->id())->setSelected(true);
  foregrounds->itemForId(made[3]->id())->setSelected(true);
  heard.records.clear();
  for (int i = 11; i >= 4; --i) removeImageLayer(model, made[i]->id(), DataTypeForegroundLayer);
  EXPECT_EQ(heardRecords({kNeighbours, DataFieldMediaTreeSelection}, true), QStringList()) << "while the rows go";
  QCoreApplication::processEvents();
  EXPECT_EQ(heardRecords({kNeighbours, DataFieldMediaTreeSelection}, true), QStringList({"1102:1527:doc"}));
  EXPECT_EQ(neighbours().nextId, made[1]->id());
  EXPECT_EQ(order(*foregrounds), QStringList({"photo00", "photo01", "photo02", "photo03"}));

  heard.records.clear();
  removeImageLayer(model, made[3]->id(), DataTypeForegroundLayer);
  EXPECT_EQ(heardRecords({DataFieldMediaTreeSelection}, true), QStringList({"1102:1526:doc"}));
  EXPECT_EQ(foregrounds->selectedIds(), QList<QUuid>{made[2]->id()});
  EXPECT_TRUE(foregrounds->rowForId(made[2]->id())->isSelected());
}

// The rows of a list that never showed them belong to no widget: they go
// with the list all the same.
TEST_F(MediaTree, RowsNeverOnScreenGoWithTheirList) {
  addForeground("anna");
  const auto widgets = [] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return QApplication::allWidgets().size();
  };
  const qsizetype before = widgets();
  {
    MediaTreeWidget exportList(model, DataTypeForegroundLayer, MediaTreeWidget::kToolsetBatchExport);
    exportList.setModel(model, {DataTypeForegroundLayer});
    exportList.populate();
    addForeground("bert");
    ASSERT_TRUE(exportList.rowForId(layers->foregroundLayerList()->layers().front()->id()));
  }
  // The fixture's own list keeps the row it made for bert.
  EXPECT_EQ(widgets(), before + 1);
}

TEST_F(MediaTree, RemovingTheCurrentBackgroundBehindAUniquePhotoChoosesNoOther) {
  const auto beach = addBackground("beach");
  const auto forest = addBackground("forest");
  const auto anna = addForeground("anna");
  settle();
  anna->setUnique(true);
  anna->setUniqueBackgroundId(forest->id());
  heard.records.clear();
  removeImageLayer(model, forest->id(), DataTypeBackgroundLayer);
  EXPECT_TRUE(switches().isEmpty());
  EXPECT_EQ(last(DataFieldLayerRenderChanged).value.value<RenderLayerData>(),
            RenderLayerData(LayerTypeBackground, 2, CacheTypeInterim));
  EXPECT_EQ(layers->imageLayerList()->globalBackgroundId(), beach->id());
}

TEST_F(MediaTree, AUniquePhotoTurnedSharedGoesBackToTheGlobalBackground) {
  const auto beach = addBackground("beach");
  const auto forest = addBackground("forest");
  const auto anna = addForeground("anna");
  settle();
  ASSERT_EQ(layers->currentForegroundId(), anna->id());

  // Made unique, it starts over the global background.
  anna->setUnique(true);
  model->notify(Notification(DataTypeForegroundLayer, anna->id(), DataFieldUniqueSettings, true, 1));
  EXPECT_EQ(anna->uniqueBackgroundId(), beach->id());
  EXPECT_TRUE(foregrounds->itemForId(anna->id())->isUnique());
  backgrounds->makeCurrent(forest->id());
  ASSERT_EQ(anna->uniqueBackgroundId(), forest->id());
  ASSERT_EQ(layers->imageLayerList()->globalBackgroundId(), beach->id());

  heard.records.clear();
  anna->setUnique(false);
  model->notify(Notification(DataTypeForegroundLayer, anna->id(), DataFieldUniqueSettings, false, 1));
  EXPECT_EQ(switches(), QStringList({"1103:1524:forest", "1103:1523:beach", "1109:1315:doc"}));
  ASSERT_EQ(decoded().size(), 1u);
  EXPECT_EQ(decoded()[0].layerId, beach->id());
  EXPECT_TRUE(anna->uniqueBackgroundId().isNull());
}

TEST_F(MediaTree, WhileAutoExportingArrivingPhotosAreHandedToTheExportInstead) {
  layers->foregroundLayerList()->setAutoExporting(true);
  const auto anna = addForeground("anna");
  const auto bert = addForeground("bert");
  settle();
  EXPECT_TRUE(layers->currentForegroundId().isNull());
  EXPECT_EQ(heardRecords({DataFieldMediaTreeThumbnailLoaded}), QStringList({"1102:1525:anna", "1102:1525:bert"}));
}

TEST_F(MediaTree, RowsFollowTheArrangementTheOrderAndTheSearch) {
  struct Photo {
    QString name;
    bool unique, batched, exported;
  };
  const std::vector<Photo> photos{
      {"delta", false, true, false}, {"Alpha", true, false, true}, {"bravo", false, true, true},
      {"charlie", true, false, false}};
  std::vector<app::ForegroundImageLayerPtr> made;
  for (const Photo& p : photos) {
    auto layer = addForeground(p.name);
    TreeWidgetItem* item = foregrounds->itemForId(layer->id());
    item->setUnique(p.unique);
    item->setBatched(p.batched);
    item->setExported(p.exported);
    made.push_back(layer);
  }
  struct Case {
    app::ArrangedBySorting key;
    QStringList ascending;
  };
  const Case cases[] = {
      {app::kArrangedByUnique, {"Alpha", "charlie", "bravo", "delta"}},
      {app::kArrangedByBatched, {"bravo", "delta", "Alpha", "charlie"}},
      {app::kArrangedByExported, {"Alpha", "bravo", "charlie", "delta"}},
      {app::kArrangedByName, {"Alpha", "bravo", "charlie", "delta"}},
  };
  for (const Case& c : cases) {
    sendToList(*foregrounds, DataFieldListArrangedBy, QVariant::fromValue(c.key));
    EXPECT_EQ(order(*foregrounds), c.ascending) << int(c.key);
    sendToList(*foregrounds, DataFieldListSortOrder, QVariant::fromValue(Qt::DescendingOrder));
    QStringList reversed = c.ascending;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(order(*foregrounds), reversed) << int(c.key) << " descending";
    sendToList(*foregrounds, DataFieldListSortOrder, QVariant::fromValue(Qt::AscendingOrder));
  }
  // Names that differ only in case compare equal; neither sorts first.
  TreeWidgetItem* alpha = foregrounds->itemForId(made[1]->id());
  TreeWidgetItem upper(QStringLiteral("ALPHA"), DataTypeForegroundLayer);
  EXPECT_FALSE(*alpha < upper);
  EXPECT_FALSE(upper < *alpha);

  // The search hides rows whose name and path both miss the text (the
  // words are long enough not to turn up in the temporary folder's name),
  // and the neighbours skip hidden rows.
  settle();
  foregrounds->makeCurrent(made[0]->id());  // delta, the last row
  foregrounds->SlotSearchTextChanged(QStringLiteral("HARL"));
  EXPECT_EQ(heardRecords({DataFieldListSearchText}), QStringList({"1102:1503:doc"}));
  QStringList shown;
  for (const auto& layer : made) {
    if (!foregrounds->itemForId(layer->id())->isHidden()) shown << layer->name();
  }
  EXPECT_EQ(shown, QStringList({"charlie"}));
  foregrounds->SlotSearchTextChanged(QStringLiteral("elta.png"));
  foregrounds->postNeighbourIds();
  EXPECT_TRUE(neighbours().previousId.isNull());
  foregrounds->SlotSearchTextChanged(QString());
  for (const auto& layer : made) EXPECT_FALSE(foregrounds->itemForId(layer->id())->isHidden());
  foregrounds->postNeighbourIds();
  EXPECT_EQ(neighbours().previousId, made[3]->id());
}

// Every row on screen sits over its item, wherever the list is scrolled and
// however it is sorted; no row shows anywhere else.
TEST_F(MediaTree, RowsOnScreenSitOverTheirItemsAfterScrollingAndSorting) {
  std::vector<app::ForegroundImageLayerPtr> made;
  for (int i = 0; i < 24; ++i) made.push_back(addForeground(QStringLiteral("photo%1").arg(i, 2, 10, QChar('0'))));
  foregrounds->resize(320, 400);
  foregrounds->show();
  settle();
  const auto placedOverTheirItems = [&](const char* when) {
    QCoreApplication::processEvents();
    const QRect area = foregrounds->viewport()->rect();
    int onScreen = 0;
    for (const auto& layer : made) {
      const QRect itemRect = foregrounds->visualItemRect(foregrounds->itemForId(layer->id()));
      ImageLayerTreeWidget* row = foregrounds->rowForId(layer->id());
      if (itemRect.intersects(area)) {
        ++onScreen;
        EXPECT_TRUE(row->isVisible()) << when << ": " << layer->name().toStdString();
        EXPECT_TRUE(row->hasParts()) << when << ": " << layer->name().toStdString();
      } else if (!row->isAncestorOf(QApplication::focusWidget())) {
        // A row nobody sees keeps no editor, labels or switches, unless it
        // holds the focus.
        EXPECT_FALSE(row->hasParts()) << when << ": " << layer->name().toStdString();
      }
      if (row->isVisible()) {
        EXPECT_EQ(row->geometry().top(), itemRect.top()) << when << ": " << layer->name().toStdString();
      }
    }
    EXPECT_GE(onScreen, 3) << when;
  };
  placedOverTheirItems("at the top");
  // Rows that went off screen and came back look as they did.
  made[3]->setBatched(true);
  model->notify(Notification(DataTypeForegroundLayer, made[3]->id(), DataFieldBatched, true, 1));
  foregrounds->selectItem(made[2]->id());
  QCoreApplication::processEvents();
  const QImage first = foregrounds->grab().toImage();
  foregrounds->verticalScrollBar()->setValue(foregrounds->verticalScrollBar()->maximum());
  placedOverTheirItems("at the bottom");
  foregrounds->verticalScrollBar()->setValue(0);
  placedOverTheirItems("back at the top");
  EXPECT_EQ(foregrounds->grab().toImage(), first) << "rows built again look otherwise";
  foregrounds->verticalScrollBar()->setValue(foregrounds->verticalScrollBar()->maximum());
  placedOverTheirItems("at the bottom again");
  sendToList(*foregrounds, DataFieldListSortOrder, QVariant::fromValue(Qt::DescendingOrder));
  placedOverTheirItems("sorted the other way");
  foregrounds->verticalScrollBar()->setValue(foregrounds->verticalScrollBar()->maximum() / 2);
  placedOverTheirItems("in the middle");
  // Rows removed above the screen and on it, one after the other.
  for (int i : {20, 12, 11, 2}) {
    removeImageLayer(model, made[std::size_t(i)]->id(), DataTypeForegroundLayer);
    made.erase(made.begin() + i);
  }
  placedOverTheirItems("photos removed");
}

TEST_F(MediaTree, SelectionIsPostedUnlessPostingIsOffAndThenOnceWhenItComesBack) {
  const auto anna = addForeground("anna");
  const auto bert = addForeground("bert");
  heard.records.clear();
  foregrounds->selectItem(bert->id());
  EXPECT_TRUE(foregrounds->rowForId(bert->id())->isSelected());
  EXPECT_EQ(last(DataFieldMediaTreeSelection).value.value<QList<QUuid>>(), QList<QUuid>({bert->id()}));

  foregrounds->setSelectionPosting(false);
  heard.records.clear();
  foregrounds->selectAll();
  EXPECT_TRUE(heardRecords({DataFieldMediaTreeSelection}).isEmpty());
  EXPECT_TRUE(foregrounds->rowForId(anna->id())->isSelected()) << "the rows still follow";
  foregrounds->setSelectionPosting(true);
  EXPECT_EQ(heardRecords({DataFieldMediaTreeSelection}).size(), 1);
  EXPECT_EQ(last(DataFieldMediaTreeSelection).value.value<QList<QUuid>>().size(), 2);
  EXPECT_EQ(foregrounds->selectedForegroundLayers().size(), 2);

  anna->setBatched(true);
  EXPECT_EQ(foregrounds->batchedForegroundLayers().keys(), QList<QUuid>({anna->id()}));
}

TEST_F(MediaTree, RecordsOfTheOtherKindChangeNothing) {
  const auto anna = addForeground("anna");
  const auto beach = addBackground("beach");
  anna->setBatched(true);
  beach->setBackgroundBatched(true);
  model->notify(Notification(DataTypeBackgroundLayer, anna->id(), DataFieldBatched, true, 1));
  model->notify(Notification(DataTypeForegroundLayer, anna->id(), DataFieldBackgroundBatched, true, 1));
  model->notify(Notification(DataTypeBackgroundLayer, beach->id(), DataFieldBatched, true, 1));
  EXPECT_FALSE(foregrounds->itemForId(anna->id())->isBatched());
  EXPECT_FALSE(backgrounds->itemForId(beach->id())->isBatched());
  model->notify(Notification(DataTypeBackgroundLayer, beach->id(), DataFieldBackgroundBatched, true, 1));
  EXPECT_TRUE(backgrounds->itemForId(beach->id())->isBatched());
  EXPECT_TRUE(backgrounds->rowForId(beach->id())->batchedButton()->isChecked());
}

TEST_F(MediaTree, RowsWriteTheirSwitchesAndNamesIntoTheDocument) {
  const auto anna = addForeground("anna");
  const auto beach = addBackground("beach");
  settle();
  auto* fgRow = dynamic_cast<ForegroundImageLayerTreeWidget*>(foregrounds->rowForId(anna->id()));
  auto* bgRow = backgrounds->rowForId(beach->id());
  ASSERT_TRUE(fgRow && bgRow);

  heard.records.clear();
  fgRow->uniqueButton()->click();
  fgRow->batchedButton()->click();
  fgRow->exportedButton()->click();
  bgRow->batchedButton()->click();
  EXPECT_TRUE(anna->isUnique() && anna->isBatched() && anna->isExported());
  EXPECT_TRUE(beach->isBackgroundBatched());
  EXPECT_EQ(heardRecords({DataFieldUniqueSettings, DataFieldBatched, DataFieldExported, DataFieldBackgroundBatched}),
            QStringList({"1102:1505:anna", "1102:1506:anna", "1102:1507:anna", "1103:1536:beach"}));
  EXPECT_TRUE(foregrounds->itemForId(anna->id())->isExported()) << "the list follows the rows' records";

  // Renaming: spaces keep the old name, the same name posts nothing.
  heard.records.clear();
  InLineEdit* editor = fgRow->nameEditor();
  // A pasted control character, which no project file could store, is
  // refused and the field shows the kept name.
  for (const QString& text : {QStringLiteral("   "), QStringLiteral("anna"), QStringLiteral("  anna 2 "),
                              QStringLiteral("an\x01na")}) {
    editor->setText(text);
    fgRow->SlotNameChanged();
  }
  EXPECT_EQ(anna->name(), "anna 2");
  EXPECT_EQ(editor->text(), "anna 2");
  EXPECT_EQ(heardRecords({DataFieldLayerRenamed}), QStringList({"1102:1504:anna 2"}));
  EXPECT_EQ(foregrounds->itemForId(anna->id())->name(), "anna 2");

  // The list view drops the thumbnail and the size and makes the row low.
  sendToList(*foregrounds, DataFieldListViewType, QVariant::fromValue(app::kListView));
  EXPECT_EQ(fgRow->height(), 22);
  EXPECT_FALSE(fgRow->thumbnail()->isVisibleTo(fgRow));
  EXPECT_FALSE(fgRow->sizeLabel()->isVisibleTo(fgRow));
  EXPECT_EQ(foregrounds->itemForId(anna->id())->sizeHint(0).height(), 22);
  sendToList(*foregrounds, DataFieldListViewType, QVariant::fromValue(app::kIconView));
  EXPECT_EQ(fgRow->height(), 67);
  EXPECT_TRUE(fgRow->thumbnail()->isVisibleTo(fgRow));
}

TEST_F(MediaTree, PopulateAnnouncesEveryLayerAndTheCurrentOnes) {
  auto anna = std::make_shared<app::ForegroundImageLayer>("anna", photo("anna.png"));
  auto beach = std::make_shared<app::ImageLayer>(app::kBackgroundLayer, "beach", photo("beach.png"));
  ASSERT_EQ(layers->addForegroundLayer(anna), 0);
  ASSERT_EQ(layers->addImageLayer(beach), 0);
  layers->setCurrentForegroundId(anna->id());
  layers->imageLayerList()->setGlobalBackgroundId(beach->id());
  heard.records.clear();
  foregrounds->populate();
  EXPECT_EQ(order(*foregrounds), QStringList({"anna"}));
  EXPECT_TRUE(backgrounds->itemForId(beach->id()));
  EXPECT_EQ(heardRecords(QList<int>(std::begin(kSwitchFields), std::end(kSwitchFields)), true),
            QStringList({"1102:1523:anna", "1103:1523:beach"}))
      << "nothing is decoded yet";
  // The images follow their thumbnails: photo and background both.
  heard.records.clear();
  settle();
  EXPECT_EQ(heardRecords({kDecoded}).size(), 2);
  EXPECT_TRUE(foregrounds->rowForId(anna->id())->isCurrent());
  EXPECT_TRUE(backgrounds->rowForId(beach->id())->isCurrent());
}

TEST_F(MediaTree, ReloadingTheCurrentImagesDecodesThemAgain) {
  const auto beach = addBackground("beach");
  const auto anna = addForeground("anna");
  settle();
  heard.records.clear();
  foregrounds->reloadCurrentForeground();
  backgrounds->reloadCurrentBackground();
  EXPECT_EQ(switches(), QStringList({"1102:1523:anna", "1103:1523:beach", "1109:1315:doc", "1109:1315:doc"}));
  QSet<QUuid> reloaded;
  for (const Notification& n : heard.records) {
    if (n.field != kDecoded) continue;
    for (const QVariant& value : n.value.toList()) reloaded << value.value<app::BatchImageData>().layerId;
  }
  EXPECT_EQ(reloaded, QSet<QUuid>({anna->id(), beach->id()}));
}

TEST_F(MediaTree, CanvasNavigationAndThePreviewMoveTheCurrentRow) {
  const auto anna = addForeground("anna");
  const auto bert = addForeground("bert");
  settle();
  model->notify(Notification(DataTypeForegroundLayer, bert->id(), DataFieldPreviousNextLayer, QVariant(), 1));
  EXPECT_EQ(layers->currentForegroundId(), bert->id());
  foregrounds->selectItem(anna->id());
  foregrounds->SlotPreviewDoubleClicked();
  EXPECT_EQ(layers->currentForegroundId(), anna->id());
  // The preview's next and previous move the list's current item.
  model->notify(Notification(DataTypeForegroundLayer, document->id(), DataField(1520), QVariant(), 1));
  EXPECT_EQ(static_cast<TreeWidgetItem*>(foregrounds->currentItem())->id(), bert->id());
  model->notify(Notification(DataTypeForegroundLayer, document->id(), DataField(1519), QVariant(), 1));
  EXPECT_EQ(static_cast<TreeWidgetItem*>(foregrounds->currentItem())->id(), anna->id());
}

TEST_F(MediaTree, TheBatchExportListShowsRowsButDecidesNothing) {
  MediaTreeWidget exportList(model, DataTypeForegroundLayer, MediaTreeWidget::kToolsetBatchExport);
  exportList.setModel(model, {DataTypeForegroundLayer});
  const auto anna = addForeground("anna");
  settle();
  ASSERT_TRUE(exportList.rowForId(anna->id()));
  // It shows the thumbnail the Import list made.
  EXPECT_EQ(exportList.rowForId(anna->id())->thumbnailResult(), 1000);
  EXPECT_FALSE(exportList.rowForId(anna->id())->isLoading());
  EXPECT_EQ(exportList.actionContext(), 2);
  EXPECT_EQ(foregrounds->actionContext(), 0);
  EXPECT_EQ(backgrounds->actionContext(), 1);
  heard.records.clear();
  model->notify(Notification(DataTypeForegroundLayer, anna->id(), DataFieldPreviousNextLayer, QVariant(), 1));
  EXPECT_EQ(heardRecords({kDecoded}).size(), 1) << "only the Import list answers the canvas";
}

// The base list ----------------------------------------------------------------------

TEST(AbstractTreeWidget, RubberBandStartsOnlyWhereTheListAllowsAndKeepsItsAnchorWhileScrolling) {
  struct Banded : AbstractTreeWidget {
    bool acceptsRubberBandAt(const QPoint&) override { return true; }
    void selectItemsInRect(const QRect& r) override { rects << r; }
    QList<QRect> rects;
  };
  Banded tree;
  tree.resize(200, 200);
  for (int i = 0; i < 40; ++i) {
    auto* item = new QTreeWidgetItem(QStringList(QString::number(100 + i)));
    item->setSizeHint(0, QSize(100, 30));
    tree.addTopLevelItem(item);
  }
  tree.show();
  QTest::mousePress(tree.viewport(), Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
  EXPECT_FALSE(tree.rubberBand()->isVisible());
  QTest::mouseRelease(tree.viewport(), Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
  tree.setSelectionMode(QAbstractItemView::SingleSelection);
  QTest::mousePress(tree.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
  EXPECT_FALSE(tree.rubberBand()->isVisible());
  QTest::mouseRelease(tree.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
  tree.setSelectionMode(QAbstractItemView::ExtendedSelection);

  QTest::mousePress(tree.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
  ASSERT_TRUE(tree.rubberBand()->isVisible());
  // At the top of the list the band is clipped at the top edge.
  tree.updateRubberBand(QPoint(60, -20));
  EXPECT_EQ(tree.rubberBand()->geometry().top(), 0);
  // Scrolled down by 90 pixels, the band's anchor moves up with the content.
  tree.verticalScrollBar()->setValue(90);
  tree.updateRubberBand(QPoint(60, 100));
  EXPECT_EQ(tree.rubberBand()->geometry().top(), 50 - 90);
  EXPECT_EQ(tree.rects.last(), tree.rubberBand()->geometry());
  // Deep in the margin the list scrolls by a share of the distance.
  const int before = tree.verticalScrollBar()->value();
  tree.autoScroll(QPoint(60, 199));
  EXPECT_GT(tree.verticalScrollBar()->value(), before);
  tree.autoScroll(QPoint(60, 100));
  QTest::mouseRelease(tree.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 100));
  EXPECT_FALSE(tree.rubberBand()->isVisible());
}

TEST(AbstractTreeWidget, CtrlShortcutsAreLeftToTheParentAndTheOrderSortsOnlyOnChange) {
  AbstractTreeWidget tree;
  for (const char* name : {"b", "a", "c"}) tree.addTopLevelItem(new QTreeWidgetItem(QStringList(name)));
  for (int key : {Qt::Key_A, Qt::Key_Down, Qt::Key_End, Qt::Key_Space}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
    press.accept();
    QCoreApplication::sendEvent(&tree, &press);
    EXPECT_FALSE(press.isAccepted()) << key;
  }
  EXPECT_TRUE(tree.selectedItems().isEmpty());
  EXPECT_EQ(tree.topLevelItem(0)->text(0), "a");
  tree.setSortOrder(Qt::DescendingOrder);
  EXPECT_EQ(tree.topLevelItem(0)->text(0), "c");
  // Setting the same order again does not sort: a row moved by hand stays.
  tree.insertTopLevelItem(0, tree.takeTopLevelItem(2));
  tree.setSortingEnabled(false);
  const QString top = tree.topLevelItem(0)->text(0);
  tree.setSortOrder(Qt::DescendingOrder);
  EXPECT_EQ(tree.topLevelItem(0)->text(0), top);
  tree.setDropHighlighted(true);
  EXPECT_TRUE(tree.isDropHighlighted());
  EXPECT_TRUE(tree.overlay()->isHighlighted());
}

}  // namespace

namespace {

class ImportPage : public test::MediaListTest {};

TEST_F(ImportPage, TheOpenedProjectFillsTheListsWithTheDocumentsViewSettings) {
  // The pages bring their own lists.
  foregrounds.reset();
  backgrounds.reset();
  auto anna = std::make_shared<app::ForegroundImageLayer>("anna", photo("anna.png"));
  auto beach = std::make_shared<app::ImageLayer>(app::kBackgroundLayer, "beach", photo("beach.png"));
  ASSERT_EQ(layers->addForegroundLayer(anna), 0);
  ASSERT_EQ(layers->addImageLayer(beach), 0);
  layers->setCurrentForegroundId(anna->id());
  layers->foregroundLayerList()->setViewType(app::kListView);
  MultipleImport foregroundPage(model, DataTypeForegroundLayer, nullptr);
  MultipleImport backgroundPage(model, DataTypeBackgroundLayer, nullptr);
  watched = {foregroundPage.tree(), backgroundPage.tree()};
  foregroundPage.setModel(model, {DataTypeForegroundLayer, DataTypeApplication});
  backgroundPage.setModel(model, {DataTypeBackgroundLayer, DataTypeApplication});

  // As the main window announces a project that was set up.
  for (DataField field : {DataFieldClearViews, DataFieldHotFolderSettings, DataFieldProjectOpened}) {
    model->notify(Notification(DataTypeApplication, document->id(), field, QVariant(), 1));
  }
  ASSERT_TRUE(foregroundPage.tree()->rowForId(anna->id()));
  ASSERT_TRUE(backgroundPage.tree()->rowForId(beach->id()));
  EXPECT_EQ(foregroundPage.tree()->viewType(), app::kListView);
  EXPECT_EQ(foregroundPage.tree()->rowForId(anna->id())->height(), 22);
  EXPECT_EQ(backgroundPage.tree()->viewType(), app::kIconView);

  // The photo reaches the canvas once its thumbnail is there.
  EXPECT_EQ(heardRecords({DataFieldLoadLayerImage}).size(), 2) << "the photo and the global background";
  EXPECT_TRUE(foregroundPage.tree()->rowForId(anna->id())->isCurrent());

  // The application's reload requests decode the current images again.
  ASSERT_EQ(layers->imageLayerList()->globalBackgroundId(), beach->id());
  heard.records.clear();
  model->notify(Notification(DataTypeApplication, document->id(), DataFieldForegroundColorManagement, QVariant(), 1));
  model->notify(Notification(DataTypeApplication, document->id(), DataFieldBackgroundColorManagement, QVariant(), 1));
  EXPECT_EQ(heardRecords({DataFieldCurrentLayer, DataFieldLoadLayerImage}),
            QStringList({"1102:1523:anna", "1103:1523:beach", "1109:1315:doc", "1109:1315:doc"}));
  foregroundPage.setModel(nullptr);
  backgroundPage.setModel(nullptr);
  watched.clear();
}

}  // namespace

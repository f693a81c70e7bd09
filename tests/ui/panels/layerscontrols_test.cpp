// The Layers toolset: the layer table and the properties of the selected
// plain layer.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include "app/items/fittransformitem.h"
#include "app/items/transformationtransformitem.h"
#include "app/project/documentresources.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/imagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/layergeometry.h"
#include "app/render/renderprocessor.h"
#include "ui/base/prompter.h"
#include "ui/base/resourcebundles.h"
#include "ui/base/settings.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/model/renderlayerdata.h"
#include "ui/panels/layerpropertieswidget.h"
#include "ui/panels/layerscontrols.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/widgets/button.h"
#include "ui/widgets/buttonpopupmenu.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/doublespindial.h"
#include "ui/widgets/doublespinslider.h"
#include "ui/widgets/thumbnailpreview.h"
#include "../model/modeltestsupport.h"
#include "../scriptedprompter.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

using Column = LayersControls::Column;

// What a heard record says: its field and, for render records, the cache type.
struct LayersHeard {
  int field;
  // Zero for a record whose value holds no RenderLayerData, so a plain record can be listed beside
  // render requests in one expected vector.
  int cacheType;
};
// EXPECT_EQ on two vectors of records needs this, and it compares both members.
bool operator==(const LayersHeard& a, const LayersHeard& b) { return a.field == b.field && a.cacheType == b.cacheType; }
// GoogleTest finds this by argument lookup, so it has to stay in the namespace of LayersHeard. A
// failed comparison then prints pairs like {field,cacheType} instead of raw bytes.
void PrintTo(const LayersHeard& h, std::ostream* os) { *os << "{" << h.field << "," << h.cacheType << "}"; }

// Each test gets a new instance, hence its own folder, document, dashboard and record list. Tests
// drive the panel by emitting widget signals or calling its slots, then check three places: the
// project through list() and layer(), the widgets, and the notifications in heard. Questions the
// panel asks are answered from queues in prompts, which must be filled before the action that
// asks.
class LayersPanel : public ::testing::Test {
protected:
  // A fatal assertion in here keeps the test body from running, so tests may use panel, table and
  // properties without checking them for null.
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    // Both variables are set before the resources, settings and project below come into use, so
    // that configuration and cache files looked up through them land in the temporary folder and
    // not in the user's own directories.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath("config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(folder.filePath("cache")));
    app::initDocumentResources();
    registerResourceBundles();
    auto owned = std::make_unique<test::ScriptedPrompter>();
    // The raw pointer has to be taken before the move, which leaves owned empty. The prompter that
    // was installed before is kept for TearDown.
    prompts = owned.get();
    previousPrompter = setPrompter(std::move(owned));
    // Starts at a failing value, so a constructor that never writes its result is caught as well.
    int result = -1;
    document->setProject(std::make_shared<app::Project>(&result));
    ASSERT_EQ(result, 0);
    project = document->project();
    model = dashboard.model();
    // The cast gives null when the dashboard returns another kind of panel for this toolset, which
    // the next assertion turns into a clear failure.
    panel = dynamic_cast<LayersControls*>(dashboard.controls(app::ToolsetLayers, &section));
    ASSERT_TRUE(panel);
    table = panel->table();
    properties = panel->properties();
    // The width of the toolbox, which the title is elided to.
    properties->resize(300, 600);
    // Only notifications of these five data types are asked for, so a test that expects a record
    // of another type has to add it here first.
    heard.setModel(model, {DataTypeApplication, DataTypeForegroundLayer, DataTypeBackgroundLayer,
                           DataTypeImageLayer, DataTypeDocument});
    // Announces the project just set on the document. The records this causes are cleared, so each
    // test starts with an empty list.
    model->notify(Notification(DataTypeApplication, document->id(), DataFieldProjectOpened));
    heard.records.clear();
  }
  void TearDown() override { setPrompter(std::move(previousPrompter)); }

  // Asked from the layer manager at every call rather than kept in a member, so a test sees the
  // present state.
  std::shared_ptr<app::ImageLayerList> list() const { return project->layerManager()->imageLayerList(); }
  std::shared_ptr<app::ImageLayer> layer(const QUuid& id) const { return project->layerManager()->imageLayer(id); }
  // The row must exist and have an item in the name column, since the item is used without a null
  // check.
  QString nameAt(int row) const { return table->item(row, Column::NameColumn)->text(); }
  // Top row first, which is the reverse of compositeOrder(), where the bottom layer comes first.
  QStringList names() const {
    QStringList result;
    for (int row = 0; row < table->rowCount(); ++row) result << nameAt(row);
    return result;
  }
  // Hands out the project's own item, not a copy. Tests also write through it to set up a stored
  // state, going round the widgets, and the mirroring test then calls setLayer() to make the
  // widgets read it.
  std::shared_ptr<app::TransformationTransformItem> placement(const QUuid& id) const {
    return app::transformationItemOf(project->layerManager()->layerSettings(id)->transformList());
  }
  std::shared_ptr<app::FitTransformItem> fit(const QUuid& id) const {
    return app::fitItemOf(project->layerManager()->layerSettings(id)->transformList());
  }

  // The file format follows from the suffix of the name, and an existing file of that name is
  // overwritten. Tests that check a size pass one other than 40 by 30 when they must tell two
  // pictures apart.
  QString writePhoto(const QString& name, int width = 40, int height = 30) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    const QString path = folder.filePath(name);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot be
    // used in a function that returns one.
    EXPECT_TRUE(image.save(path));
    return path;
  }
  // A portable bitmap header claiming a size, without the pixels: enough for
  // any reader that looks at the size first.
  QString writeBitmapHeader(const QString& name, int width, int height) {
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // For 9000 by 9000 the header reads "P4", then "9000 9000". The real pixels, at one bit each,
    // would take 1125 bytes a row and 10125000 in all, while only 16 bytes follow here.
    file.write("P4\n" + QByteArray::number(width) + ' ' + QByteArray::number(height) + "\n" + QByteArray(16, '\0'));
    return path;
  }
  // The name may end in a picture suffix, which gives a file that looks right by its name and
  // fails only when it is decoded. Leaving the function closes the file, so the text is on disk
  // before the caller uses the path.
  QString writeText(const QString& name) {
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no picture in here\n");
    return path;
  }

  // A drag into the table's viewport; true when it was taken.
  bool dragEnter(const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Cleared first, so that a true result can only come from a handler that accepted the event.
    enter.ignore();
    // Drags reach a table through its viewport, not the table widget itself. sendEvent() returns
    // after handling, so event and mime data can live on the stack.
    QCoreApplication::sendEvent(table->viewport(), &enter);
    return enter.isAccepted();
  }
  // As a real drag does, the drop follows a drag enter.
  void drop(const QList<QUrl>& urls) {
    // The result is not looked at, so the drop is sent even when the drag was refused. A test that
    // cares calls dragEnter() itself.
    dragEnter(urls);
    QMimeData data;
    data.setUrls(urls);
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(table->viewport(), &event);
  }

  // Emits only the signal. No mouse event is sent, so the table's own current cell and selection
  // do not change by this call.
  void clickName(int row) { emit table->cellClicked(row, Column::NameColumn); }
  // Gives -1 when no row has the name, and the upper row when two share it.
  int rowOf(const QString& name) const { return names().indexOf(name); }

  // Keeps the order in which the records were heard and drops the fields not asked for, whatever
  // their data type. A flip, for example, comes out as {changed, 1001}, {updated, 1000},
  // {transform, 0}, so one comparison checks fields, cache types and order together.
  std::vector<LayersHeard> heardRecords(std::initializer_list<int> fields) const {
    std::vector<LayersHeard> result;
    for (const Notification& n : heard.records) {
      if (std::find(fields.begin(), fields.end(), int(n.field)) == fields.end()) continue;
      // The type is checked before the value is read, because asking a variant for a type it does
      // not hold yields a default-made object and would hide the difference.
      const bool render = n.value.userType() == qMetaTypeId<RenderLayerData>();
      result.push_back({int(n.field), render ? n.value.value<RenderLayerData>().cacheType : 0});
    }
    return result;
  }
  int count(int type, int field) const {
    int n = 0;
    // The comparison binds tighter than the assignment, so each record adds one or zero.
    for (const Notification& r : heard.records) n += int(r.type) == type && int(r.field) == field;
    return n;
  }

  // Members are destroyed in reverse order of declaration, so standing first keeps the folder on
  // disk until everything that may still use its files is gone.
  QTemporaryDir folder;
  // Not owned here: ownership went to setPrompter() in SetUp.
  test::ScriptedPrompter* prompts = nullptr;
  std::unique_ptr<Prompter> previousPrompter;
  // Must stay above the dashboard, whose initializer uses it.
  std::shared_ptr<MtrDocument> document = std::make_shared<MtrDocument>();
  MtrDashboard dashboard{document};
  std::shared_ptr<app::Project> project;
  std::shared_ptr<MattoraModel> model;
  QWidget section;
  LayersControls* panel = nullptr;
  TableWidget* table = nullptr;
  LayerPropertiesWidget* properties = nullptr;
  // Declared last and so destroyed first, while the fixture still holds the model it listens to.
  test::Recorder<ModelObserverAdaptor<MattoraModel>> heard{QStringLiteral("heard"), nullptr};
};

TEST_F(LayersPanel, ANewProjectShowsTheForegroundAboveTheBackgroundInItalicAndRemovesNothing) {
  ASSERT_EQ(names(), (QStringList{"Foreground", "Background"}));
  for (int row = 0; row < 2; ++row) EXPECT_TRUE(table->item(row, Column::NameColumn)->font().italic());
  EXPECT_EQ(panel->layerTypeAt(0), int(LayerTypeForeground));
  EXPECT_EQ(panel->layerTypeAt(1), int(LayerTypeBackground));
  // The panel is never shown on screen, so isVisible() would be false in any case. isVisibleTo()
  // tells whether the widget would show if the panel did.
  EXPECT_FALSE(properties->isVisibleTo(panel));
  // Neither removal asks anything: the scripted prompter fails any question.
  emit panel->removeLayerButton()->clicked();
  emit panel->resetButton()->clicked();
  EXPECT_TRUE(prompts->log.isEmpty());
  EXPECT_EQ(table->rowCount(), 2);
}

TEST_F(LayersPanel, AddsFivePlainLayersOnTopThenRefusesTheSixth) {
  QList<QUuid> ids;
  for (int i = 0; i < 5; ++i) ids << panel->SlotAddNewLayer();
  EXPECT_EQ(names(), (QStringList{"Layer #5", "Layer #4", "Layer #3", "Layer #2", "Layer #1", "Foreground",
                                  "Background"}));
  // Adding a layer also selects it, so after five additions the last id is the selected one.
  EXPECT_EQ(list()->currentSelectedLayer(), ids.last());
  EXPECT_TRUE(properties->isVisibleTo(panel));
  // The order lists the bottom first.
  EXPECT_EQ(list()->compositeOrder(), (QList<QUuid>{list()->backgroundId(), list()->foregroundId(), ids[0], ids[1],
                                                    ids[2], ids[3], ids[4]}));

  // The answer is queued before the call, since the message is answered while the slot is still
  // running.
  prompts->buttons.push_back(QMessageBox::Ok);
  EXPECT_TRUE(panel->SlotAddNewLayer().isNull());
  EXPECT_EQ(prompts->log, QStringList{"message:You have already added the maximum number of layers to this project."});
  // Five plain layers and the two fixed rows make seven, which is the limit of the table.
  EXPECT_EQ(table->rowCount(), LayersControls::maxLayerRows);
  // Nor does a drop get in.
  EXPECT_FALSE(dragEnter({QUrl::fromLocalFile(writePhoto("more.png"))}));
}

TEST_F(LayersPanel, NamesCountOnUntilTheLastPlainLayerIsRemoved) {
  for (int i = 0; i < 3; ++i) panel->SlotAddNewLayer();
  clickName(rowOf("Layer #2"));
  prompts->buttons.push_back(QMessageBox::Yes);
  emit panel->removeLayerButton()->clicked();
  // Layer #2 leaves a gap in the numbers that is not filled: the next layer below is called #4.
  EXPECT_EQ(names(), (QStringList{"Layer #3", "Layer #1", "Foreground", "Background"}));
  // The nearest layer below the removed one is selected.
  EXPECT_EQ(properties->title(), "Layer #1 Properties");
  panel->SlotAddNewLayer();
  // Row 1 and not row 0: a new layer goes directly above the selected one. With Layer #1 selected
  // the rows become #3, #4, #1, Foreground, Background.
  EXPECT_EQ(rowOf("Layer #4"), 1);

  prompts->buttons.push_back(QMessageBox::Yes);
  emit panel->removeAllAction()->triggered();
  EXPECT_EQ(names(), (QStringList{"Foreground", "Background"}));
  EXPECT_TRUE(list()->currentSelectedLayer().isNull());
  EXPECT_FALSE(properties->isVisibleTo(panel));
  panel->SlotAddNewLayer();
  // Once no plain layer is left the count starts over, so the name is #1 and not #5.
  EXPECT_EQ(nameAt(0), "Layer #1");
}

TEST_F(LayersPanel, RemoveLayerRemovesTheSelectedLayerWhereverTheCurrentCellWentAndAsksFirst) {
  const QUuid first = panel->SlotAddNewLayer();
  const QUuid second = panel->SlotAddNewLayer();
  ASSERT_EQ(list()->currentSelectedLayer(), second);
  // An arrow key moves the current cell without selecting.
  table->setCurrentCell(rowOf("Layer #1"), Column::NameColumn, QItemSelectionModel::NoUpdate);

  prompts->buttons.push_back(QMessageBox::Cancel);
  emit panel->removeLayerButton()->clicked();
  // Two plain layers and the two fixed rows: Cancel removed nothing.
  EXPECT_EQ(table->rowCount(), 4);

  prompts->buttons.push_back(QMessageBox::Yes);
  emit panel->removeLayerButton()->clicked();
  EXPECT_EQ(prompts->log.last(), "message:Are you sure you wish to remove the selected image?");
  EXPECT_FALSE(layer(second));
  EXPECT_TRUE(layer(first));
  EXPECT_EQ(names(), (QStringList{"Layer #1", "Foreground", "Background"}));
  EXPECT_EQ(list()->currentSelectedLayer(), first);
}

TEST_F(LayersPanel, ArrowsMoveAPlainLayerButNeverAboveTheTopNorIntoTheBackgroundRow) {
  const QUuid id = panel->SlotAddNewLayer();
  // Reads the list anew at each call, so the later checks do not compare with an order captured at
  // the start.
  const auto order = [&] { return list()->compositeOrder(); };
  const QUuid fg = list()->foregroundId();
  const QUuid bg = list()->backgroundId();
  heard.records.clear();
  // The layer is already on top. The click must change nothing and also post nothing, or a
  // needless render would follow.
  emit table->cellClicked(0, Column::UpColumn);
  EXPECT_EQ(order(), (QList<QUuid>{bg, fg, id}));
  EXPECT_TRUE(heard.records.empty());

  emit table->cellClicked(0, Column::DownColumn);
  EXPECT_EQ(names(), (QStringList{"Foreground", "Layer #1", "Background"}));
  // The order went from background, foreground, layer to background, layer, foreground, and the
  // single composite request below is what gets the new order drawn.
  EXPECT_EQ(order(), (QList<QUuid>{bg, id, fg}));
  EXPECT_EQ(heardRecords({DataFieldCompositeRenderChanged}), (std::vector<LayersHeard>{{DataFieldCompositeRenderChanged, 1000}}));
  heard.records.clear();
  // The layer now lies directly above the background, so another step down would put it
  // underneath. Again neither the order nor the records may change.
  emit table->cellClicked(1, Column::DownColumn);
  EXPECT_EQ(order(), (QList<QUuid>{bg, id, fg}));
  EXPECT_TRUE(heard.records.empty());
  // The foreground row has no arrows.
  emit table->cellClicked(0, Column::DownColumn);
  EXPECT_EQ(order(), (QList<QUuid>{bg, id, fg}));
}

TEST_F(LayersPanel, OneCheckBoxTogglePostsOnceAndAClickWithoutToggleNothing) {
  struct Case {
    int row;
    int type;
    std::function<bool()> enabled;
  };
  const auto layers = project->layerManager();
  const Case cases[] = {
      {0, DataTypeForegroundLayer, [&] { return layers->foregroundLayerList()->isEnabled(); }},
      {1, DataTypeBackgroundLayer, [&] { return list()->isGlobalBackgroundEnabled(); }},
  };
  for (const Case& c : cases) {
    heard.records.clear();
    // A click on a check box changes the item and then reports the cell, so the test does the two
    // steps in that order.
    table->item(c.row, Column::EnableColumn)->setCheckState(Qt::Unchecked);
    emit table->cellClicked(c.row, Column::EnableColumn);
    EXPECT_FALSE(c.enabled());
    EXPECT_EQ(count(c.type, DataFieldLayerEnabled), 1);
    // The check state is the same as before, so this click stands for one beside the box. The
    // count stays at one because the panel has nothing new to store.
    emit table->cellClicked(c.row, Column::EnableColumn);
    EXPECT_EQ(count(c.type, DataFieldLayerEnabled), 1);
  }
  // Someone else switching the foreground back on shows in the row.
  layers->foregroundLayerList()->setEnabled(true);
  // The list was changed without going through the panel, and this notification tells the panel to
  // read the state again.
  model->notify(Notification(DataTypeForegroundLayer, document->id(), DataFieldLayerEnabled));
  EXPECT_EQ(table->item(0, Column::EnableColumn)->checkState(), Qt::Checked);

  const QUuid id = panel->SlotAddNewLayer();
  heard.records.clear();
  table->item(0, Column::EnableColumn)->setCheckState(Qt::Unchecked);
  emit table->cellClicked(0, Column::EnableColumn);
  // The plain layer sits in row 0. Switching it off also disables its properties, and it is
  // announced as a composite change of the document and not under a layer type of its own.
  EXPECT_FALSE(layer(id)->isEnabled());
  EXPECT_FALSE(properties->isEnabled());
  EXPECT_EQ(count(DataTypeDocument, DataFieldCompositeRenderChanged), 1);
}

TEST_F(LayersPanel, DropsTakeOneLocalImageFileAndRefuseTheRest) {
  // Differs from the default 40 by 30, so the size check further down proves that this file was
  // read.
  const QString photo = writePhoto("sky.png", 48, 32);
  QDir(folder.path()).mkdir("photos");
  struct Case {
    const char* what;
    QList<QUrl> urls;
    bool accepted;
  };
  const Case cases[] = {
      {"one file", {QUrl::fromLocalFile(photo)}, true},
      {"two files", {QUrl::fromLocalFile(photo), QUrl::fromLocalFile(writePhoto("b.png"))}, false},
      {"a folder", {QUrl::fromLocalFile(folder.filePath("photos"))}, false},
      {"a web address", {QUrl("https://example.com/sky.png")}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(dragEnter(c.urls), c.accepted) << c.what;

  drop({QUrl::fromLocalFile(photo)});
  ASSERT_EQ(table->rowCount(), 3);
  const auto added = layer(panel->layerIdAt(0));
  ASSERT_TRUE(added);
  // The stored path may use the separators of the platform, while QTemporaryDir gives forward
  // slashes, so both are brought to one form before they are compared.
  EXPECT_EQ(QDir::fromNativeSeparators(added->path()), photo);
  EXPECT_EQ(added->size(), QSize(48, 32));
  EXPECT_EQ(properties->preview()->state(), int(ThumbnailPreview::ImageState));
  EXPECT_EQ(properties->imageButton()->text(), "Change");

  // Files that get past the drag but not past the reader add nothing.
  const struct {
    QString path;
    QString message;
  } refused[] = {
      {writeBitmapHeader("huge.pbm", 9000, 9000),
       "This image cannot be imported because its dimensions exceed the maximum that is supported."},
      {writeText("notes.png"), "The following file could not be loaded because it isn't a compatible image file."},
  };
  for (const auto& r : refused) {
    prompts->log.clear();
    prompts->buttons.push_back(QMessageBox::Ok);
    // The drag goes by the file and not by its contents, so both are taken here and turned down
    // only when the drop reads them.
    EXPECT_TRUE(dragEnter({QUrl::fromLocalFile(r.path)}));
    drop({QUrl::fromLocalFile(r.path)});
    // The log was cleared before the drag, so this also shows that the drag itself asks nothing
    // and that a failed drop gives exactly one message.
    EXPECT_EQ(prompts->log, QStringList{"message:" + r.message});
    EXPECT_EQ(table->rowCount(), 3);
  }
}

TEST_F(LayersPanel, AMissingFileShowsTheOfflineIconWhichRelinks) {
  const QString photo = writePhoto("gone.png");
  drop({QUrl::fromLocalFile(photo)});
  const QUuid id = panel->layerIdAt(0);
  ASSERT_TRUE(layer(id));
  // The column takes up room only while some layer misses its file.
  EXPECT_TRUE(table->isColumnHidden(Column::OfflineColumn));

  ASSERT_TRUE(QFile::remove(photo));
  // Deleting the file tells the panel nothing. This notification makes it look at the file again
  // and mark the row.
  model->notify(Notification(DataTypeImageLayer, id, DataFieldImageCheckCleared));
  EXPECT_FALSE(table->isColumnHidden(Column::OfflineColumn));
  EXPECT_TRUE(table->item(0, Column::OfflineColumn)->data(Qt::UserRole).toBool());
  EXPECT_EQ(properties->preview()->state(), int(ThumbnailPreview::OfflineState));
  // Nothing was cleared since SetUp, so the count covers the drop as well as the check.
  EXPECT_EQ(count(DataTypeDocument, DataFieldLayerRebuild), 1);

  // Another size than the lost picture, so that a relink which only swapped the path and kept 40
  // by 30 would fail below.
  const QString moved = writePhoto("found.png", 20, 10);
  prompts->files.push_back(moved);
  emit table->cellClicked(0, Column::OfflineColumn);
  EXPECT_EQ(prompts->log.last(), "open:Choose a file to relink 'gone.png'");
  EXPECT_EQ(QDir::fromNativeSeparators(layer(id)->path()), moved);
  EXPECT_EQ(layer(id)->size(), QSize(20, 10));
  EXPECT_TRUE(table->isColumnHidden(Column::OfflineColumn));
  EXPECT_FALSE(table->item(0, Column::OfflineColumn)->data(Qt::UserRole).toBool());
  EXPECT_EQ(properties->preview()->state(), int(ThumbnailPreview::ImageState));

  // With the file present a click on the icon asks nothing.
  prompts->log.clear();
  // The column is hidden now, but the signal can still arrive. The handler has to go by the state
  // of the file, not by the click alone.
  emit table->cellClicked(0, Column::OfflineColumn);
  EXPECT_TRUE(prompts->log.isEmpty());
}

TEST_F(LayersPanel, RenamingKeepsAtLeastTheOldNameAndRetitlesTheProperties) {
  const QUuid id = panel->SlotAddNewLayer();
  QTableWidgetItem* name = table->item(0, Column::NameColumn);
  // The double click followed by a text change stands for editing in place. The same item is used
  // after each rename, so a rename must not rebuild the table, which would delete the item behind
  // this pointer.
  emit table->itemDoubleClicked(name);
  name->setText(QString());
  // The old name is put back into the cell too, not only kept in the layer, or the table and the
  // project would disagree.
  EXPECT_EQ(name->text(), "Layer #1");
  EXPECT_EQ(layer(id)->name(), "Layer #1");
  emit table->itemDoubleClicked(name);
  name->setText("Sky");
  EXPECT_EQ(layer(id)->name(), "Sky");
  EXPECT_EQ(properties->title(), "Sky Properties");
  // The foreground's name is not editable.
  EXPECT_FALSE(table->item(1, Column::NameColumn)->flags() & Qt::ItemIsEditable);
}

TEST_F(LayersPanel, ARebuildKeepsTheSelectedLayerAndReloadsEveryPicture) {
  drop({QUrl::fromLocalFile(writePhoto("a.png"))});
  const QUuid a = panel->layerIdAt(0);
  const QUuid b = panel->SlotAddNewLayer();
  // The layer added last is the selected one, so the other is picked here. A rebuild that fell
  // back to the newest or topmost layer would then be noticed.
  clickName(rowOf("Layer #1"));
  // This notification makes the panel fill its table anew from the project.
  model->notify(Notification(DataTypeForegroundLayer, document->id(), DataFieldCurrentLayer));
  EXPECT_EQ(names(), (QStringList{"Layer #2", "Layer #1", "Foreground", "Background"}));
  EXPECT_EQ(list()->currentSelectedLayer(), a);
  EXPECT_EQ(properties->layerId(), a);
  EXPECT_EQ(properties->preview()->state(), int(ThumbnailPreview::ImageState));
  EXPECT_TRUE(layer(b));
}

// A rebuild takes an unchanged picture as it was loaded (the very pixels the
// renderer holds), but a picture rewritten since is decoded again: the cache
// of decoded layers never serves what the file no longer holds.
TEST_F(LayersPanel, ARebuildReusesUnchangedPicturesAndRereadsRewrittenOnes) {
  auto processor = std::make_shared<app::RenderProcessor>(project, 1, QRect(0, 0, 200, 150), QString());
  document->setRenderProcessor(processor);
  const QString path = writePhoto("kept.png");
  drop({QUrl::fromLocalFile(path)});
  const QUuid id = panel->layerIdAt(0);
  // value() gives null when the level is missing, so a picture that was not handed to the
  // processor fails the assertion instead of crashing.
  const auto loaded = processor->layerSource(id).imagesByLevel.value(0);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->data()[0], 200);  // blue of the first pixel, B G R A

  model->notify(Notification(DataTypeForegroundLayer, document->id(), DataFieldCurrentLayer));
  // Compares pointers and not pixels: the rebuild must hand over the same object, without decoding
  // the file again.
  EXPECT_EQ(processor->layerSource(id).imagesByLevel.value(0), loaded);

  // Keeps the size of 40 by 30, so a cache that told pictures apart by their dimensions would miss
  // the change.
  QImage other(40, 30, QImage::Format_RGB32);
  other.fill(QColor(10, 20, 90));
  ASSERT_TRUE(other.save(path));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // The rewrite may fall within the same tick of the file system's clock as the first write.
  // Moving the time five seconds ahead makes sure the change can be seen.
  ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
  file.close();
  model->notify(Notification(DataTypeForegroundLayer, document->id(), DataFieldCurrentLayer));
  const auto reloaded = processor->layerSource(id).imagesByLevel.value(0);
  ASSERT_TRUE(reloaded);
  // The old picture is still held by loaded, so its address cannot be given to the new one and the
  // pointers differ only if a new object was made.
  EXPECT_NE(reloaded, loaded);
  // The blue of the new colour, where the old picture had 200.
  EXPECT_EQ(reloaded->data()[0], 90);
}

// The properties panel.

TEST_F(LayersPanel, ANewLayerShowsItsDefaults) {
  const QUuid id = panel->SlotAddNewLayer();
  EXPECT_EQ(properties->layerId(), id);
  EXPECT_EQ(properties->imageButton()->text(), "Add");
  EXPECT_EQ(properties->preview()->state(), int(ThumbnailPreview::EmptyState));
  EXPECT_FALSE(properties->fitToCheck()->isChecked());
  // The fit target and the manual placement exclude each other: one of the two is enabled,
  // depending on the check box.
  EXPECT_FALSE(properties->fitCombo()->isEnabled());
  EXPECT_TRUE(properties->transformPanel()->isEnabled());
  EXPECT_DOUBLE_EQ(properties->horizontalSlider()->value(), 0);
  EXPECT_DOUBLE_EQ(properties->verticalSlider()->value(), 0);
  // The slider works in percent, so 100 stands for a stored factor of 1.
  EXPECT_DOUBLE_EQ(properties->scaleSlider()->value(), 100);
  EXPECT_DOUBLE_EQ(properties->rotationDial()->value(), 0);
  EXPECT_EQ(properties->title(), "Layer #1 Properties");
  EXPECT_EQ(fit(id)->fit(), app::FitTransformItem::kFitNone);
}

TEST_F(LayersPanel, MirroringLivesInTheSignsAndFlippingTwiceGivesItBack) {
  const QUuid id = panel->SlotAddNewLayer();
  heard.records.clear();
  emit properties->flipHorizontalButton()->clicked();
  // The order matters as well: the render requests go out first and the transform notice last,
  // with the id of the layer on it.
  EXPECT_EQ(heardRecords({DataFieldLayerRenderChanged, DataFieldLayerRenderUpdated, DataFieldLayerTransform}),
            (std::vector<LayersHeard>{{DataFieldLayerRenderChanged, 1001}, {DataFieldLayerRenderUpdated, 1000},
                                {DataFieldLayerTransform, 0}}));
  EXPECT_EQ(heard.records.back().id, id);
  // Emitting the signal stands for moving the slider. 150 becomes a factor of 1.5, and each axis
  // keeps its own sign: -1.5 for the flipped horizontal one and 1.5 for the vertical. The slider
  // itself goes on showing the plain 150.
  emit properties->scaleSlider()->SignalSliderUpdate(150, CacheTypeFinal);
  EXPECT_DOUBLE_EQ(placement(id)->scaleX(), -1.5);
  EXPECT_DOUBLE_EQ(placement(id)->scaleY(), 1.5);
  EXPECT_DOUBLE_EQ(properties->scaleSlider()->value(), 150);
  emit properties->flipHorizontalButton()->clicked();
  EXPECT_DOUBLE_EQ(placement(id)->scaleX(), 1.5);

  // A drag posts its render request interim, the release final.
  heard.records.clear();
  // The slider works in percent and the item in fractions, so 50 is stored as 0.5.
  emit properties->horizontalSlider()->SignalSliderUpdate(50, CacheTypeInterim);
  EXPECT_DOUBLE_EQ(placement(id)->translateX(), 0.5);
  ASSERT_EQ(heard.records.size(), 2u);
  EXPECT_EQ(heard.records[0].state, 0);
  EXPECT_EQ(heard.records[1].state, 1);

  // A layer stored mirrored shows a magnitude, and its first edit is uniform.
  placement(id)->setScaleX(-0.5);
  placement(id)->setScaleY(2.0);
  // The two factors were written directly to the item, so the layer is set again to make the
  // widgets read them.
  properties->setLayer(layer(id), true);
  // The shown size comes from the horizontal factor without its sign, -0.5 giving 50. The vertical
  // factor of 2.0 is not shown.
  EXPECT_DOUBLE_EQ(properties->scaleSlider()->value(), 50);
  EXPECT_TRUE(properties->isMirroredHorizontally());
  emit properties->scaleSlider()->SignalSliderUpdate(80, CacheTypeFinal);
  // The edit writes one size to both axes and leaves the signs: 80 gives -0.8 and 0.8, and the
  // stored vertical 2.0 is lost.
  EXPECT_DOUBLE_EQ(placement(id)->scaleX(), -0.8);
  EXPECT_DOUBLE_EQ(placement(id)->scaleY(), 0.8);
}

TEST_F(LayersPanel, FitToOnStoresTheTargetAndOffResetsThePlacement) {
  // The fit notifications are posted only while this toolset is current, so without this line the
  // checks on the records would fail.
  project->setCurrentToolset(app::ToolsetLayers);
  const QUuid id = panel->SlotAddNewLayer();
  placement(id)->setTranslateX(0.3);
  placement(id)->setRotation(45);
  // The target is chosen while the box is still off. It is checking the box that stores it, and
  // the records made by this choice are cleared first.
  properties->fitCombo()->setCurrentIndex(properties->fitCombo()->findIntData(app::FitTransformItem::kFitToForeground));
  heard.records.clear();
  properties->fitToCheck()->setChecked(true);
  EXPECT_EQ(fit(id)->fit(), app::FitTransformItem::kFitToForeground);
  EXPECT_FALSE(properties->transformPanel()->isEnabled());
  EXPECT_TRUE(properties->fitCombo()->isEnabled());
  ASSERT_FALSE(heard.records.empty());
  EXPECT_EQ(int(heard.records.front().field), int(DataFieldLayerFit));
  // The fit notice carries false when fitting is switched on and comes first. When it is switched
  // off it carries true and comes last, after the placement has been reset.
  EXPECT_FALSE(heard.records.front().value.toBool());

  heard.records.clear();
  properties->fitToCheck()->setChecked(false);
  EXPECT_EQ(fit(id)->fit(), app::FitTransformItem::kFitNone);
  // The 0.3 and the 45 set at the start are not brought back: switching off gives the neutral
  // placement, not the earlier one.
  EXPECT_DOUBLE_EQ(placement(id)->translateX(), 0);
  EXPECT_DOUBLE_EQ(placement(id)->rotation(), 0);
  EXPECT_DOUBLE_EQ(placement(id)->scaleX(), 1);
  EXPECT_TRUE(properties->transformPanel()->isEnabled());
  EXPECT_FALSE(properties->fitCombo()->isEnabled());
  EXPECT_EQ(int(heard.records.back().field), int(DataFieldLayerFit));
  EXPECT_TRUE(heard.records.back().value.toBool());
}

TEST_F(LayersPanel, TheCanvasItemsFollowOnlyOnTheLayersToolset) {
  // Counted for the document type only. Of these fields, at least one has to be posted on the
  // Layers toolset and none on another.
  const int canvasFields[] = {DataFieldLayerImage, DataFieldLayerFit, DataFieldImageLayersRemoved};
  for (const bool onLayers : {false, true}) {
    project->setCurrentToolset(onLayers ? app::ToolsetLayers : app::ToolsetPosition);
    heard.records.clear();
    panel->SlotAddNewLayer();
    model->notify(Notification(DataTypeForegroundLayer, document->id(), DataFieldCurrentLayer));
    int posted = 0;
    for (const int field : canvasFields) posted += count(DataTypeDocument, field);
    if (onLayers)
      EXPECT_GT(posted, 0);
    else
      EXPECT_EQ(posted, 0) << "a foreground switch on another toolset must leave its canvas items alone";
  }
}

TEST_F(LayersPanel, AFailedLoadKeepsTheOldPictureAndSeveralDroppedFilesAskFirst) {
  panel->SlotAddNewLayer();
  // Held over all the loads below, so the checks see the same layer object whatever happens to its
  // picture.
  const auto shown = layer(properties->layerId());
  const QString good = writePhoto("good.png", 40, 30);
  properties->SlotChangeImage(good);
  ASSERT_EQ(shown->size(), QSize(40, 30));

  prompts->buttons.push_back(QMessageBox::Ok);
  properties->SlotChangeImage(writeText("bad.png"));
  EXPECT_EQ(prompts->log.last(), "message:Unable to import file, invalid type.");
  EXPECT_EQ(QDir::fromNativeSeparators(shown->path()), good);
  EXPECT_EQ(shown->size(), QSize(40, 30));
  EXPECT_EQ(properties->imageButton()->text(), "Change");
  // A failed load has to end the loading state too, or the preview would go on waiting.
  EXPECT_FALSE(properties->preview()->isLoading());

  const QString other = writePhoto("other.png", 16, 16);
  // Passed to two calls in turn, so the slot must neither take nor change the data.
  QMimeData two;
  two.setUrls({QUrl::fromLocalFile(other), QUrl::fromLocalFile(good)});
  prompts->buttons.push_back(QMessageBox::Cancel);
  properties->SlotReplaceImage(&two);
  EXPECT_EQ(prompts->log.last(), "message:The layer only supports one image.");
  EXPECT_EQ(shown->size(), QSize(40, 30));
  prompts->buttons.push_back(QMessageBox::Ok);
  properties->SlotReplaceImage(&two);
  // After Ok the first address of the list is used: 16 by 16 is other.png, while good.png would
  // have left 40 by 30.
  EXPECT_EQ(shown->size(), QSize(16, 16));

  // A layer without a picture keeps offering to add one after a failure.
  panel->SlotAddNewLayer();
  prompts->buttons.push_back(QMessageBox::Ok);
  properties->SlotChangeImage(writeText("bad2.png"));
  EXPECT_EQ(properties->imageButton()->text(), "Add");
}

TEST_F(LayersPanel, TheRecentLayerPicturesHoldTheFiveNewestWithoutRepeats) {
  panel->SlotAddNewLayer();
  QStringList paths;
  for (int i = 0; i < 7; ++i) paths << writePhoto(QStringLiteral("p%1.png").arg(i), 8, 8);
  for (const QString& path : paths) properties->SlotChangeImage(path);
  properties->SlotChangeImage(paths[3]);
  // After seven pictures the list holds p6, p5, p4, p3, p2, with p0 and p1 pushed out. Using p3
  // again moves it to the front instead of adding it twice, so p2 keeps its place at the end.
  EXPECT_EQ(Settings::recentFolderList(QStringLiteral("layer")),
            (QStringList{paths[3], paths[6], paths[5], paths[4], paths[2]}));
}

TEST_F(LayersPanel, RemovingThePictureAsksAndKeepsTheLayer) {
  const QUuid id = panel->SlotAddNewLayer();
  properties->SlotChangeImage(writePhoto("p.png"));
  prompts->buttons.push_back(QMessageBox::Yes);
  emit properties->removeImageButton()->clicked();
  EXPECT_EQ(prompts->log.last(), "message:Are you sure you wish to remove this layer image?");
  ASSERT_TRUE(layer(id));
  EXPECT_TRUE(layer(id)->path().isEmpty());
  EXPECT_EQ(properties->imageButton()->text(), "Add");
  EXPECT_EQ(properties->preview()->state(), int(ThumbnailPreview::EmptyState));
  // The layer's row stays beside the two fixed ones, for only the picture was removed.
  EXPECT_EQ(table->rowCount(), 3);
}

TEST_F(LayersPanel, EnableAndDisableAllReachEveryRowFromTheContextMenu) {
  const QUuid id = panel->SlotAddNewLayer();
  const auto layers = project->layerManager();
  struct Case {
    int menuIndex;
    bool on;
  };
  // The menu lists Enable All, Disable All, a separator and Remove All.
  for (const Case c : {Case{1, false}, Case{0, true}}) {
    heard.records.clear();
    prompts->menuChoices.push_back(c.menuIndex);
    // The menu is answered by the index queued just before, so the order of its entries is part of
    // what is tested here.
    emit table->customContextMenuRequested(QPoint(5, 5));
    EXPECT_EQ(layers->foregroundLayerList()->isEnabled(), c.on);
    EXPECT_EQ(list()->isGlobalBackgroundEnabled(), c.on);
    EXPECT_EQ(layer(id)->isEnabled(), c.on);
    for (int row = 0; row < table->rowCount(); ++row)
      EXPECT_EQ(table->item(row, Column::EnableColumn)->checkState(), c.on ? Qt::Checked : Qt::Unchecked);
    EXPECT_EQ(properties->isEnabled(), c.on);
    // One request for the foreground and one for the composite, however many rows were switched.
    // Requests sent row by row would make this list longer.
    EXPECT_EQ(heardRecords({DataFieldForegroundRenderChanged, DataFieldCompositeRenderChanged}),
              (std::vector<LayersHeard>{{DataFieldForegroundRenderChanged, 1001}, {DataFieldCompositeRenderChanged, 1000}}));
  }
}

TEST_F(LayersPanel, ALongNameIsElidedSoThatPropertiesStaysInTheTitle) {
  const QUuid id = panel->SlotAddNewLayer();
  QTableWidgetItem* name = table->item(0, Column::NameColumn);
  emit table->itemDoubleClicked(name);
  name->setText(QString(80, QLatin1Char('W')));
  // The 80 letters are cut to 64 when they are stored, and even those do not fit the width of 300
  // given in SetUp.
  EXPECT_EQ(layer(id)->name().size(), 64);
  // The ellipsis stands directly before the last word, so only the name is shortened and not the
  // title as a whole.
  EXPECT_TRUE(properties->title().endsWith(QChar(0x2026) + QStringLiteral(" Properties")));
}

TEST_F(LayersPanel, ALayerWhosePictureIsNotKnownNeverShowsAnotherLayersPicture) {
  drop({QUrl::fromLocalFile(writePhoto("a.png"))});
  const QUuid other = panel->SlotAddNewLayer();
  // Stored with a file that is no picture, as an edited project might hold.
  layer(other)->setPath(writeText("b.png"));
  properties->setLayer(layer(other), true);
  // Empty, and not the picture of a.png shown for the other layer before. The button still says
  // Change, since it goes by the path, which is set.
  EXPECT_EQ(properties->preview()->state(), int(ThumbnailPreview::EmptyState));
  EXPECT_EQ(properties->imageButton()->text(), "Change");

  // Removing the last plain layer leaves nothing selected.
  for (int i = 0; i < 2; ++i) {
    // Row 0 is a plain layer both times, because the first removal moves the next one up to the
    // top.
    clickName(0);
    prompts->buttons.push_back(QMessageBox::Yes);
    emit panel->removeLayerButton()->clicked();
  }
  EXPECT_EQ(table->rowCount(), 2);
  EXPECT_TRUE(list()->currentSelectedLayer().isNull());
}

}  // namespace

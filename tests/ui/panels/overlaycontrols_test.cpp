// The Overlay toolset and its image slot: fitting, placement, switching the
// overlay on and off, importing, refusing and relinking its image.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <Magick++.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/files/imagefiles.h"
#include "app/items/fittransformitem.h"
#include "app/items/transformationtransformitem.h"
#include "app/project/documentresources.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/imagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/layergeometry.h"
#include "ui/base/resourcebundles.h"
#include "ui/base/settings.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/model/renderlayerdata.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/panels/overlaycontrols.h"
#include "ui/panels/singleimport.h"
#include "ui/widgets/button.h"
#include "ui/widgets/buttonpopupmenu.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/container.h"
#include "ui/widgets/doublespinslider.h"
#include "ui/widgets/thumbnailpreview.h"
#include "../model/modeltestsupport.h"
#include "../scriptedprompter.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

// Settings of this run live in a folder of their own.
struct ConfigFolder {
  // Declared before the constructor so that the folder exists when its paths are put into the
  // environment. It is deleted with the struct, at the end of the run.
  QTemporaryDir dir;
  ConfigFolder() {
    // The last argument makes setenv overwrite a value already present, so the settings of whoever
    // runs the tests are neither read nor changed.
    setenv("XDG_CONFIG_HOME", dir.filePath("config").toLocal8Bit().constData(), 1);
    setenv("HOME", dir.filePath("home").toLocal8Bit().constData(), 1);
    QDir(dir.path()).mkpath("home/Desktop");
  }
};
// A namespace-scope object is constructed before the tests start, so both variables are in place
// before a test touches the settings.
const ConfigFolder kConfig;

const QString kInvalidType = QStringLiteral("Unable to import file, invalid type.");
const QString kTooLarge =
    QStringLiteral("This image cannot be imported because its dimensions exceed the maximum that is supported.");

// What a heard record says: its kind, field, state and, for render records,
// the cache type; for 1321 the value.
struct OverlayHeard {
  // The struct is a flat copy of the parts worth comparing, so an expected sequence can be written
  // as a list of four numbers per record.
  int type;
  int field;
  int state;
  int extra;
};
// Needed for comparing whole vectors with EXPECT_EQ.
bool operator==(const OverlayHeard& a, const OverlayHeard& b) {
  return a.type == b.type && a.field == b.field && a.state == b.state && a.extra == b.extra;
}
// GoogleTest finds this by argument lookup and prints the four numbers on a failure, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const OverlayHeard& h, std::ostream* os) {
  *os << "{" << h.type << "," << h.field << "," << h.state << "," << h.extra << "}";
}

// Magick must be initialised before the first image is made. The file format follows from the
// extension in the name, and the size is what the panel's caption is later checked against.
QString writePhoto(const QTemporaryDir& dir, const QString& name, int width, int height) {
  app::initializeMagick();
  Magick::Image image(Magick::Geometry(width, height), Magick::Color("red"));
  const QString path = dir.filePath(name);
  image.write(path.toStdString());
  return path;
}

// A header that announces a picture far over the size limit; nothing else.
QString writeHugeHeader(const QTemporaryDir& dir, const QString& name) {
  const QString path = dir.filePath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  // A one-bit picture of this size needs 1125 bytes a row, over ten million in all, and just 16
  // follow. The size message can therefore come from reading the header alone. The file is closed
  // when it goes out of scope, before the path is used.
  file.write("P4\n9000 9000\n" + QByteArray(16, '\0'));
  return path;
}

class OverlayPanel : public ::testing::Test {
protected:
  void SetUp() override {
    app::initDocumentResources();
    registerResourceBundles();
    // The settings folder is shared by all tests of the run, so the recent overlays of an earlier
    // test are wiped before the panel is built.
    Settings::setStringListValue("RecentFolders", "overlay", {});
    int result = -1;
    document->setProject(std::make_shared<app::Project>(&result));
    ASSERT_EQ(result, 0);
    project = document->project();
    model = dashboard.model();
    panel = dynamic_cast<OverlayControls*>(dashboard.controls(app::ToolsetOverlay, &section));
    ASSERT_TRUE(panel);
    slot = panel->imageSlot();
    // The recorder is attached after the panel exists. projectOpened() then lets the panel load
    // the project and drops the records of that.
    heard.setModel(model, {DataTypeApplication, DataTypeOverlayLayer, DataTypeDocument});
    projectOpened();
  }

  // Also called by tests to make the panel look at a changed project again, and it leaves the
  // records empty for what comes next.
  void projectOpened() {
    model->notify(Notification(DataTypeApplication, document->id(), DataFieldProjectOpened));
    heard.records.clear();
  }
  // Looked up on every call. It is null once the overlay layer has been removed, so most tests can
  // use the result directly but the one without an overlay cannot.
  std::shared_ptr<app::ImageLayer> overlay() const { return project->layerManager()->overlayLayer(); }
  std::shared_ptr<app::ImageLayerSettings> settings() const {
    return project->layerManager()->currentLayerSettings(app::kOverlayLayer);
  }
  // Returns the item held in the settings and not a copy, so a test can both read what the panel
  // wrote and plant values for it to read.
  std::shared_ptr<app::TransformationTransformItem> placement() const {
    return app::transformationItemOf(settings()->transformList());
  }
  // Needs a fit item in the overlay's transform list, as a blank project has.
  int fit() const { return app::fitItemOf(settings()->transformList())->fit(); }

  std::vector<OverlayHeard> heardRecords() const {
    std::vector<OverlayHeard> result;
    for (const Notification& n : heard.records) {
      int extra = 0;
      // Render records are recognised by their value type and give their cache type. A fit record
      // gives 0 or 1 for its boolean, and other records leave 0.
      if (n.value.canConvert<RenderLayerData>()) extra = n.value.value<RenderLayerData>().cacheType;
      else if (n.field == DataFieldLayerFit) extra = n.value.toBool();
      result.push_back({int(n.type), int(n.field), n.state, extra});
    }
    return result;
  }

  // The folder is the first member and so is destroyed last, after the panel and the document that
  // refer to the files in it.
  QTemporaryDir dir;
  test::ScopedPrompter prompter;
  std::shared_ptr<MtrDocument> document = std::make_shared<MtrDocument>();
  MtrDashboard dashboard{document};
  std::shared_ptr<app::Project> project;
  std::shared_ptr<MattoraModel> model;
  QWidget section;
  OverlayControls* panel = nullptr;
  SingleImport* slot = nullptr;
  test::Recorder<> heard{QStringLiteral("heard"), nullptr};
};

using H = OverlayHeard;

TEST_F(OverlayPanel, ANewProjectStartsFittedToTheCanvasAndResetReturnsThere) {
  EXPECT_TRUE(panel->fitToCheck()->isChecked());
  EXPECT_EQ(fit(), app::FitTransformItem::kFitToCanvas);
  EXPECT_FALSE(panel->positionBox()->isEnabled());

  // Fitting is switched off, the overlay moved and then mirrored, so that the reset has a fit, a
  // position and a sign to put back.
  panel->fitToCheck()->setChecked(false);
  ASSERT_EQ(fit(), app::FitTransformItem::kFitNone);
  emit panel->horizontalSlider()->SignalSliderUpdate(40, CacheTypeFinal);
  panel->SlotFlipHorizontal();

  panel->resetButton()->click();
  EXPECT_TRUE(panel->fitToCheck()->isChecked());
  EXPECT_EQ(panel->fitCombo()->currentData().toInt(), 0);
  EXPECT_EQ(fit(), app::FitTransformItem::kFitToCanvas);
  for (Container* box : {panel->positionBox(), panel->scaleBox(), panel->rotationBox()})
    EXPECT_FALSE(box->isEnabled());
  EXPECT_DOUBLE_EQ(placement()->translateX(), 0.0);
  // Flipping made the horizontal scale negative. The fit computes a fresh scale, and checking its
  // sign is enough because its size depends on the canvas.
  EXPECT_GT(placement()->scaleX(), 0.0) << "the fit un-mirrors";
}

TEST_F(OverlayPanel, ChoosingBackgroundWhileFittedStoresItsFit) {
  // The entry is found by the number stored with it, not by its position in the combo box.
  panel->fitCombo()->setCurrentIndex(panel->fitCombo()->findIntData(1));
  EXPECT_EQ(panel->fitCombo()->currentText().trimmed(), "Background");
  EXPECT_EQ(fit(), app::FitTransformItem::kFitToBackground);
  EXPECT_EQ(heardRecords(), (std::vector<H>{{1109, 1305, 1, 1001}, {1109, 1308, 1, 1000}, {1109, 1302, 1, 0}}));
}

// Leaving the fit starts the overlay from a neutral placement instead of whatever values were left
// in its item.
TEST_F(OverlayPanel, UncheckingFitToPlacesTheOverlayUntouchedAndShowsItsFrame) {
  project->setCurrentToolset(app::ToolsetOverlay);
  // These three values differ from the neutral 0, 1 and 0, so the checks below fail if one of them
  // is merely kept.
  placement()->setTranslateX(0.3);
  placement()->setScaleX(-2.0);
  placement()->setRotation(45);
  panel->fitToCheck()->setChecked(false);
  EXPECT_DOUBLE_EQ(placement()->translateX(), 0.0);
  EXPECT_DOUBLE_EQ(placement()->translateY(), 0.0);
  EXPECT_DOUBLE_EQ(placement()->scaleX(), 1.0);
  EXPECT_DOUBLE_EQ(placement()->scaleY(), 1.0);
  EXPECT_DOUBLE_EQ(placement()->rotation(), 0.0);
  EXPECT_EQ(fit(), app::FitTransformItem::kFitNone);
  EXPECT_FALSE(panel->fitCombo()->isEnabled());
  EXPECT_TRUE(panel->positionBox()->isEnabled());
  // The last record carries 1, which shows the canvas frame. It depends on the Overlay toolset
  // being current, set at the top.
  EXPECT_EQ(heardRecords().back(), (H{1109, 1321, 1, 1}));

  // Switched on again, the frame hides and the fit comes back.
  heard.records.clear();
  panel->fitToCheck()->setChecked(true);
  // Here the frame record comes first, with 0, so the frame is gone before the overlay is fitted
  // again.
  EXPECT_EQ(heardRecords().front(), (H{1109, 1321, 1, 0}));
  EXPECT_EQ(fit(), app::FitTransformItem::kFitToCanvas);
}

TEST_F(OverlayPanel, SliderDragsPostInterimThenFinalAndRefitNothingElse) {
  panel->fitToCheck()->setChecked(false);
  heard.records.clear();
  // Sliders work in percent, so 30 is stored as 0.3. An interim value posts its render record with
  // state 0 and cache type 1001, a final one with state 1 and 1000.
  emit panel->horizontalSlider()->SignalSliderUpdate(30, CacheTypeInterim);
  EXPECT_DOUBLE_EQ(placement()->translateX(), 0.3);
  EXPECT_EQ(heardRecords(), (std::vector<H>{{1109, 1308, 0, 1001}, {1109, 1302, 1, 0}}));
  // The last record carries the overlay's own id.
  EXPECT_EQ(heard.records.back().id, overlay()->id());
  heard.records.clear();
  emit panel->scaleSlider()->SignalSliderUpdate(50, CacheTypeFinal);
  EXPECT_DOUBLE_EQ(placement()->scaleX(), 0.5);
  EXPECT_EQ(heardRecords(), (std::vector<H>{{1109, 1308, 1, 1000}, {1109, 1302, 1, 0}}));

  // Mirrored, the scale keeps its sign; the slider shows the magnitude.
  panel->SlotFlipVertical();
  // The vertical flip made the vertical scale negative. The slider's 200 sets both scales to a
  // magnitude of 2, and each keeps its own sign.
  emit panel->scaleSlider()->SignalSliderUpdate(200, CacheTypeFinal);
  EXPECT_DOUBLE_EQ(placement()->scaleX(), 2.0);
  EXPECT_DOUBLE_EQ(placement()->scaleY(), -2.0);
}

TEST_F(OverlayPanel, SwitchingTheOverlayOffAndOnPostsAndShowsItsFrameOnlyWhenPlacedByHand) {
  project->setCurrentToolset(app::ToolsetOverlay);
  panel->SlotEnableOverlay(false);
  EXPECT_FALSE(overlay()->isEnabled());
  // The image slot hears 1521 first and has the overlay rebuilt.
  const std::vector<H> rebuild{{1109, 1304, 1, 1001}, {1109, 1307, 1, 1000}};
  // Puts the rebuild pair in front of the records each step expects, since every switch starts
  // with the same two.
  auto with = [&](std::vector<H> tail) {
    std::vector<H> all = rebuild;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  // The overlay is off and still fitted, so the frame record carries 0.
  EXPECT_EQ(heardRecords(), with({{1104, 1521, 1, 0}, {1109, 1321, 1, 0}}));

  panel->fitToCheck()->setChecked(false);
  heard.records.clear();
  panel->SlotEnableOverlay(true);
  EXPECT_TRUE(overlay()->isEnabled());
  // The frame is shown when two things hold together: the overlay is on and it is placed by hand.
  // The step before switched off the fit while the overlay was disabled.
  EXPECT_EQ(heardRecords(), with({{1104, 1521, 1, 0}, {1109, 1321, 1, 1}}));

  // Off the Overlay toolset, the canvas frame is not touched.
  project->setCurrentToolset(app::ToolsetKey);
  heard.records.clear();
  panel->SlotEnableOverlay(false);
  // With another toolset current the overlay is still rebuilt, but no frame record follows.
  EXPECT_EQ(heardRecords(), with({{1104, 1521, 1, 0}}));
}

TEST_F(OverlayPanel, ImportingFitsToTheCanvasOrPlacesByHand) {
  const QString frame = writePhoto(dir, "frame.png", 40, 30);
  // A fitted overlay takes name, path and size from the file and posts two render records, both
  // with the final cache type.
  slot->SlotChangeImage(frame);
  EXPECT_TRUE(prompter->log.isEmpty()) << prompter->log.join("; ").toStdString();
  EXPECT_EQ(overlay()->path(), QDir::toNativeSeparators(frame));
  EXPECT_EQ(overlay()->size(), QSize(40, 30));
  EXPECT_EQ(overlay()->name(), "frame");
  EXPECT_EQ(slot->importButton()->text(), "Change");
  EXPECT_EQ(slot->preview()->caption(), "40 x 30");
  EXPECT_EQ(heardRecords(), (std::vector<H>{{1109, 1305, 1, 1000}, {1109, 1308, 1, 1000}}));

  // The second import runs with the fit off. The records of switching it off are cleared first, so
  // that the list below belongs to the import alone.
  panel->fitToCheck()->setChecked(false);
  project->setCurrentToolset(app::ToolsetOverlay);
  heard.records.clear();
  slot->SlotChangeImage(writePhoto(dir, "frame2.png", 20, 20));
  // Placed by hand, the first render record is interim, and three more records follow the two, the
  // last of them showing the frame around the new image.
  EXPECT_EQ(heardRecords(), (std::vector<H>{{1109, 1305, 1, 1001},
                                            {1109, 1308, 1, 1000},
                                            {1109, 1301, 1, 0},
                                            {1109, 1302, 1, 0},
                                            {1109, 1321, 1, 1}}));
}

TEST_F(OverlayPanel, RecentFilesHoldFiveNewestFirstAndDropsStayOut) {
  QStringList files;
  for (int i = 0; i < 6; ++i) files << writePhoto(dir, QString("f%1.png").arg(i), 8, 8);
  for (const QString& file : files) slot->SlotChangeImage(file);
  // After six imports the list is f5, f4, f3, f2, f1, with f0 pushed out. Importing f3 again moves
  // it to the front instead of adding it twice, giving f3, f5, f4, f2, f1.
  slot->SlotChangeImage(files.at(3));
  EXPECT_EQ(Settings::stringListValue("RecentFolders", "overlay"),
            QStringList({files[3], files[5], files[4], files[2], files[1]}));

  const QString dropped = writePhoto(dir, "dropped.png", 8, 8);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(dropped)});
  slot->SlotReplaceImage(&data);
  EXPECT_EQ(overlay()->path(), dropped);
  // The dropped file became the overlay's image, yet the newest recent entry is still f3.
  EXPECT_EQ(Settings::stringListValue("RecentFolders", "overlay").first(), files[3]);

  // A web address never reaches the loader as an empty path.
  data.setUrls({QUrl("https://example.com/x.png")});
  slot->SlotReplaceImage(&data);
  EXPECT_EQ(overlay()->path(), dropped);
  EXPECT_TRUE(prompter->log.isEmpty());
}

TEST_F(OverlayPanel, AFileThatCannotBeLoadedIsRefusedAndTheOverlayKeepsItsImage) {
  const QString good = writePhoto(dir, "good.png", 40, 30);
  slot->SlotChangeImage(good);
  QFile text(dir.filePath("notes.png"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a picture");
  text.close();
  struct Case {
    QString path;
    QString message;
  };
  // One file is a picture over the size limit, the other has a picture's extension but plain text
  // inside. Each must bring its own message.
  for (const Case& c : {Case{writeHugeHeader(dir, "huge.pbm"), kTooLarge}, Case{text.fileName(), kInvalidType}}) {
    SCOPED_TRACE(c.path.toStdString());
    prompter->log.clear();
    prompter->buttons.push_back(QMessageBox::Ok);
    // Cleared before the import so that the last check can show a refusal posts nothing, neither a
    // render nor a change of the layer.
    heard.records.clear();
    slot->SlotChangeImage(c.path);
    EXPECT_EQ(prompter->log, QStringList({"message:" + c.message}));
    EXPECT_EQ(overlay()->path(), good);
    EXPECT_EQ(overlay()->size(), QSize(40, 30));
    EXPECT_EQ(slot->preview()->caption(), "40 x 30");
    EXPECT_FALSE(slot->preview()->isLoading());
    EXPECT_EQ(slot->importButton()->text(), "Change");
    EXPECT_TRUE(heard.records.empty());
  }

  // Refused into an empty slot, the button still offers to add one.
  prompter->buttons.push_back(QMessageBox::Yes);
  // The Yes confirms the removal, which leaves the slot empty. The next answer is for the refusal
  // message.
  slot->SlotRemoveImage();
  prompter->buttons.push_back(QMessageBox::Ok);
  slot->SlotChangeImage(text.fileName());
  EXPECT_EQ(slot->importButton()->text(), "Add");
  EXPECT_EQ(slot->preview()->state(), ThumbnailPreview::EmptyState);
}

TEST_F(OverlayPanel, AProjectWithoutAnOverlayDoesNotFail) {
  const QUuid overlayId = overlay()->id();
  // Takes the overlay layer out of the project, so each call below runs into a null overlay. The
  // test passes if none of them crashes, asks something or leaves the preview loading.
  project->layerManager()->imageLayerList()->removeLayer(overlayId);
  ASSERT_FALSE(overlay());
  projectOpened();
  project->setCurrentToolset(app::ToolsetOverlay);
  panel->SlotEnableOverlay(false);
  model->notify(Notification(DataTypeOverlayLayer, document->id(), DataFieldLayerEnabled));
  emit panel->horizontalSlider()->SignalSliderUpdate(30, CacheTypeFinal);
  panel->resetButton()->click();
  slot->SlotChangeImage(writePhoto(dir, "frame.png", 8, 8));
  EXPECT_EQ(slot->importButton()->text(), "Add") << "nothing was imported";
  EXPECT_FALSE(slot->preview()->isLoading());
  EXPECT_TRUE(prompter->log.isEmpty());
}

TEST_F(OverlayPanel, AMissingFileGoesOfflineAndAClickRelinksIt) {
  const QString moved = writePhoto(dir, "moved.png", 40, 30);
  const QString original = dir.filePath("original.png");
  // The overlay uses the copy, so the first file is still there to relink to once the copy is
  // deleted.
  ASSERT_TRUE(QFile::copy(moved, original));
  slot->SlotChangeImage(original);
  ASSERT_EQ(overlay()->path(), original);

  // Not offline: a click does nothing.
  slot->SlotRelinkImage();
  EXPECT_TRUE(prompter->log.isEmpty());

  QFile::remove(original);
  // Deleting the file alone is not noticed here. Opening the project again makes the slot check it
  // and go offline.
  projectOpened();
  EXPECT_TRUE(slot->isOffline());
  EXPECT_EQ(slot->preview()->state(), ThumbnailPreview::OfflineState);
  EXPECT_EQ(slot->importButton()->text(), "Change");

  prompter->files.push_back(moved);
  // grab() paints the preview without a visible window, so the offline state has been drawn once
  // before the press is reported.
  slot->preview()->grab();
  emit slot->preview()->SignalMousePressDetected();
  // One log entry means one file dialog and no message. The scripted file is taken as the new
  // path, and preview and caption are loaded from it.
  EXPECT_EQ(prompter->log.size(), 1);
  EXPECT_FALSE(slot->isOffline());
  EXPECT_EQ(overlay()->path(), moved);
  EXPECT_EQ(slot->preview()->state(), ThumbnailPreview::ImageState);
  EXPECT_EQ(slot->preview()->caption(), "40 x 30");
}

TEST_F(OverlayPanel, RemovingAsksAndEmptiesTheSlot) {
  slot->SlotChangeImage(writePhoto(dir, "frame.png", 8, 8));
  // Cancel is tried first, and the image must survive it. Each answer is queued just before the
  // call that uses it.
  prompter->buttons.push_back(QMessageBox::Cancel);
  slot->SlotRemoveImage();
  EXPECT_FALSE(overlay()->path().isEmpty());
  prompter->buttons.push_back(QMessageBox::Yes);
  slot->SlotRemoveImage();
  EXPECT_EQ(prompter->log.last(), "message:Are you sure you wish to remove this overlay image?");
  EXPECT_TRUE(overlay()->path().isEmpty());
  EXPECT_EQ(slot->importButton()->text(), "Add");
  EXPECT_EQ(slot->preview()->state(), ThumbnailPreview::EmptyState);
}

TEST_F(OverlayPanel, TheImportButtonOpensTheDialogWhereTheLastImportCameFrom) {
  const QString first = writePhoto(dir, "first.png", 8, 8);
  slot->SlotChangeImage(first);
  // The button passes the newest entry's folder; cancelling changes nothing.
  prompter->files.push_back(QString());
  slot->importButton()->SlotButtonClicked();
  // The log holds the dialog's title alone. An empty file name counts as cancelling, so image and
  // recent list stay as they were.
  EXPECT_EQ(prompter->log, QStringList({"open:Import overlay image"}));
  EXPECT_EQ(overlay()->path(), first);
  EXPECT_EQ(Settings::stringListValue("RecentFolders", "overlay"), QStringList({first}));

  const QString second = writePhoto(dir, "second.png", 12, 9);
  prompter->files.push_back(second);
  slot->importButton()->SlotButtonClicked();
  EXPECT_EQ(overlay()->path(), second);
  EXPECT_EQ(Settings::stringListValue("RecentFolders", "overlay"), QStringList({second, first}));
  // A null override cursor shows that each cursor set during the loads was also taken back.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy cursor ends with the load";
}

TEST_F(OverlayPanel, AFileThatGoesAndComesBackIsFollowed) {
  const QString path = writePhoto(dir, "frame.png", 40, 30);
  const QString kept = dir.filePath("kept.png");
  ASSERT_TRUE(QFile::copy(path, kept));
  slot->SlotChangeImage(path);
  const QUuid id = overlay()->id();

  QFile::remove(path);
  heard.records.clear();
  // The record tells the slot that a check of the file is due, without opening the project again.
  // It finds the file gone, has the overlay rebuilt and posts a record of its own.
  model->notify(Notification(DataTypeOverlayLayer, id, DataFieldImageCheckCleared));
  EXPECT_TRUE(slot->isOffline());
  EXPECT_EQ(heardRecords(), (std::vector<H>{{1109, 1304, 1, 1001}, {1109, 1307, 1, 1000}, {1104, 1509, 1, 0}}));

  // The same file returns under the same path, so the slot recovers by itself, with no dialog and
  // no relinking.
  ASSERT_TRUE(QFile::copy(kept, path));
  overlay()->clearImageChecked();
  model->notify(Notification(DataTypeOverlayLayer, id, DataFieldImageCheckCleared));
  EXPECT_FALSE(slot->isOffline());
  EXPECT_EQ(slot->preview()->caption(), "40 x 30");
  EXPECT_TRUE(prompter->log.isEmpty());
}

TEST_F(OverlayPanel, AnotherCurrentPhotoShowsItsOwnOverlayPlacement) {
  // Another photo's overlay settings, as a unique photo brings them.
  app::fitItemOf(settings()->transformList())->setFit(app::FitTransformItem::kFitNone);
  // The values are planted in the settings without telling the panel, which learns of them from
  // the change of photo below.
  placement()->setTranslateX(-0.25);
  placement()->setScaleX(-1.5);
  placement()->setScaleY(1.5);
  model->notify(Notification(DataTypeForegroundLayer, document->id(), DataFieldCurrentLayer));
  EXPECT_FALSE(panel->fitToCheck()->isChecked());
  EXPECT_TRUE(panel->positionBox()->isEnabled());
  // The stored -0.25 shows as -25 percent. The scale of -1.5 shows as 150, because the slider
  // gives the magnitude and the sign is kept apart.
  EXPECT_DOUBLE_EQ(panel->horizontalSlider()->value(), -25.0);
  EXPECT_DOUBLE_EQ(panel->scaleSlider()->value(), 150.0);

  // The mirroring was read from the sign: a new scale keeps it.
  emit panel->scaleSlider()->SignalSliderUpdate(200, CacheTypeFinal);
  EXPECT_DOUBLE_EQ(placement()->scaleX(), -2.0);
  EXPECT_DOUBLE_EQ(placement()->scaleY(), 2.0);
}

}  // namespace

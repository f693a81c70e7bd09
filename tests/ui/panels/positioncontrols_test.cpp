// The Position toolset: the foreground and background placement editors.

#include <gtest/gtest.h>

#include "app/items/mask.h"
#include "app/items/masklist.h"
#include "app/items/transformationtransformitem.h"
#include "app/project/documentresources.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/imagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/layergeometry.h"
#include "ui/base/resourcebundles.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/model/renderlayerdata.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/panels/positioncontrols.h"
#include "ui/panels/positionwidget.h"
#include "ui/panels/tabwidget.h"
#include "ui/widgets/button.h"
#include "ui/widgets/container.h"
#include "ui/widgets/doublespindial.h"
#include "ui/widgets/doublespinslider.h"
#include "../model/modeltestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

// What a heard record says: its field, its state and, for render records, the
// cache type.
struct PositionHeard {
  int field;
  int state;
  // Records that carry no render data get 0 here, so the expected rows for mask and transform
  // records end in 0.
  int cacheType;
};
// EXPECT_EQ on vectors of records needs this. All three members count, so a record with the right
// field but the wrong state or cache type is a mismatch.
bool operator==(const PositionHeard& a, const PositionHeard& b) {
  return a.field == b.field && a.state == b.state && a.cacheType == b.cacheType;
}
// GoogleTest finds this by argument-dependent lookup and uses it in failure messages; without it a
// mismatch would be printed as raw bytes.
void PrintTo(const PositionHeard& h, std::ostream* os) { *os << "{" << h.field << "," << h.state << "," << h.cacheType << "}"; }

// Runs the real panel on a fresh project for each test. A test emits a control's signal or sends a
// notification, then compares the placement item in the project with the records heard from the
// model.
class PositionPanel : public ::testing::Test {
protected:
  // The project goes into the document before the panel is asked for, and the recorder is attached
  // last, so nothing posted during set-up is recorded.
  void SetUp() override {
    app::initDocumentResources();
    registerResourceBundles();
    // Starts at a failing value, so the assertion also catches a constructor that leaves it
    // unwritten.
    int result = -1;
    document->setProject(std::make_shared<app::Project>(&result));
    ASSERT_EQ(result, 0);
    project = document->project();
    model = dashboard.model();
    // The cast gives null if the dashboard hands back another kind of panel. The fatal assertion
    // then ends the set-up before the pointer is used, and GoogleTest skips the test body.
    panel = dynamic_cast<PositionControls*>(dashboard.controls(app::ToolsetPosition, &section));
    ASSERT_TRUE(panel);
    foreground = panel->foregroundWidget();
    background = panel->backgroundWidget();
    heard.setModel(model, {DataTypeApplication, DataTypeDocument});
  }

  // Looks the item up anew on each call, so a check reads the placement the project holds now and
  // not one kept from before the edit.
  std::shared_ptr<app::TransformationTransformItem> foregroundPlacement() {
    return app::transformationItemOf(project->layerManager()->currentForegroundSettings()->transformList());
  }
  // The layer is added first and then named by its id as the global background, which is what
  // makes it the current background layer.
  std::shared_ptr<app::ImageLayer> addBackground() {
    auto layer = std::make_shared<app::ImageLayer>(app::kBackgroundLayer, QStringLiteral("bg"), QString());
    EXPECT_EQ(project->layerManager()->addImageLayer(layer), 0);
    project->layerManager()->imageLayerList()->setGlobalBackgroundId(layer->id());
    return layer;
  }
  // Announces the project and then drops what was heard, so a test counts from a clean start.
  // Values the controls should show from the outset must be set before this call, as the mirroring
  // test does.
  void projectOpened() {
    model->notify(Notification(DataTypeApplication, document->id(), DataFieldProjectOpened));
    heard.records.clear();
  }

  // Keeps the order of arrival, which the tests compare as well. Only the two render fields have
  // their value read as render data.
  std::vector<PositionHeard> heardRecords() const {
    std::vector<PositionHeard> result;
    for (const Notification& n : heard.records) {
      const bool render = n.field == DataFieldLayerRenderChanged || n.field == DataFieldLayerRenderUpdated;
      result.push_back({int(n.field), n.state, render ? n.value.value<RenderLayerData>().cacheType : 0});
    }
    return result;
  }

  std::shared_ptr<MtrDocument> document = std::make_shared<MtrDocument>();
  // Must stay below the document, because members are initialised in the order of declaration and
  // the dashboard takes the document in its initialiser.
  MtrDashboard dashboard{document};
  std::shared_ptr<app::Project> project;
  std::shared_ptr<MattoraModel> model;
  QWidget section;
  // Borrowed pointers, filled in by SetUp and not deleted by the fixture.
  PositionControls* panel = nullptr;
  PositionWidget* foreground = nullptr;
  PositionWidget* background = nullptr;
  // Declared after the model pointer, so it is destroyed while the fixture still holds the model.
  test::Recorder<> heard{QStringLiteral("heard"), nullptr};
};

TEST_F(PositionPanel, HorizontalDragWritesTheTranslationAndPostsInterimThenFinal) {
  projectOpened();
  // The slider counts in hundredths of the stored translation, so 50 becomes 0.5.
  emit foreground->horizontalSlider()->SignalSliderUpdate(50, CacheTypeInterim);
  EXPECT_DOUBLE_EQ(foregroundPlacement()->translateX(), 0.5);
  const QUuid foregroundId = project->layerManager()->imageLayerList()->foregroundId();
  using H = PositionHeard;
  // With no photo current, the list's default placement is edited.
  EXPECT_EQ(heardRecords(), (std::vector<H>{{DataFieldAlphaMasksInvalid, 1, 0},
                                            {DataFieldLayerRenderUpdated, 0, CacheTypeInterim},
                                            {DataFieldLayerTransform, 1, 0}}));
  EXPECT_EQ(heard.records.back().id, foregroundId);
  heard.records.clear();
  // The same 50 again, now as a final value. It is posted although the placement already holds
  // 0.5, and the render record now has state 1 instead of 0.
  emit foreground->horizontalSlider()->SignalSliderUpdate(50, CacheTypeFinal);
  // A final value also re-renders the overlay, which may be fitted to the photo.
  const std::vector<H> all = heardRecords();
  // Fewer than three records would put end() - 3 before the start of the vector.
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(std::vector<H>(all.end() - 3, all.end()), (std::vector<H>{{DataFieldAlphaMasksInvalid, 1, 0},
                                            {DataFieldLayerRenderUpdated, 1, CacheTypeFinal},
                                            {DataFieldLayerTransform, 1, 0}}));
  heard.records.clear();
  // Invalidating the cache posts a single render record, with no mask or transform record, because
  // no placement value changes.
  emit foreground->verticalSlider()->SignalInvalidateCache(CacheTypeInterim);
  EXPECT_EQ(heardRecords(), (std::vector<H>{{DataFieldLayerRenderChanged, 1, CacheTypeInterim}}));

  // A drag on the canvas flows back without writing anything.
  foregroundPlacement()->setTranslateY(-0.25);
  // The minus sign stands for the mirror and the slider shows the size alone, so -2.0 reads as 200
  // below.
  foregroundPlacement()->setScaleX(-2.0);
  heard.records.clear();
  model->notify(Notification(DataTypeDocument, foregroundId, DataFieldLayerTransform));
  EXPECT_DOUBLE_EQ(foreground->verticalSlider()->value(), -25.0);
  EXPECT_DOUBLE_EQ(foreground->scaleSlider()->value(), 200.0);
  // The one record is the notification sent above. A second would mean that showing the values had
  // written them back.
  EXPECT_EQ(heard.records.size(), 1u);
}

TEST_F(PositionPanel, MirroringLivesInTheSignsOfTheScale) {
  // The two axes start with opposite signs, so a scale edit that gave both the same sign would
  // show up.
  foregroundPlacement()->setScaleX(-1.2);
  foregroundPlacement()->setScaleY(1.2);
  projectOpened();
  EXPECT_DOUBLE_EQ(foreground->scaleSlider()->value(), 120.0);

  // 150 becomes 1.5 on both axes, and each keeps its own sign: -1.5 and 1.5.
  emit foreground->scaleSlider()->SignalSliderUpdate(150, CacheTypeFinal);
  EXPECT_DOUBLE_EQ(foregroundPlacement()->scaleX(), -1.5);
  EXPECT_DOUBLE_EQ(foregroundPlacement()->scaleY(), 1.5);

  foreground->flipVerticalButton()->click();
  EXPECT_DOUBLE_EQ(foregroundPlacement()->scaleY(), -1.5);
  // Two flips cancel out: -1.5 turns to 1.5 and back to -1.5, while the slider stays at 150.
  foreground->flipHorizontalButton()->click();
  foreground->flipHorizontalButton()->click();
  EXPECT_DOUBLE_EQ(foregroundPlacement()->scaleX(), -1.5);
  EXPECT_DOUBLE_EQ(foreground->scaleSlider()->value(), 150.0);
  emit foreground->scaleSlider()->SignalSliderUpdate(80, CacheTypeFinal);
  EXPECT_DOUBLE_EQ(foregroundPlacement()->scaleX(), -0.8);
  EXPECT_DOUBLE_EQ(foregroundPlacement()->scaleY(), -0.8);

  // The scale reset keeps the mirror; the rotation reset removes it.
  foregroundPlacement()->setRotation(30);
  emit foreground->scaleBox()->SignalReset();
  EXPECT_DOUBLE_EQ(foregroundPlacement()->scaleX(), -1.0);
  EXPECT_DOUBLE_EQ(foregroundPlacement()->scaleY(), -1.0);
  // Both axes are mirrored at this point, so 120 is stored as -1.2 twice. The rotation reset must
  // then drop the signs but keep the size of 1.2.
  emit foreground->scaleSlider()->SignalSliderUpdate(120, CacheTypeFinal);
  heard.records.clear();
  emit foreground->rotationBox()->SignalReset();
  EXPECT_DOUBLE_EQ(foregroundPlacement()->scaleX(), 1.2);
  EXPECT_DOUBLE_EQ(foregroundPlacement()->scaleY(), 1.2);
  EXPECT_DOUBLE_EQ(foregroundPlacement()->rotation(), 0.0);
  EXPECT_DOUBLE_EQ(foreground->scaleSlider()->value(), 120.0);
  const std::vector<PositionHeard> all = heardRecords();
  ASSERT_GE(all.size(), 4u);
  // The reset posts an interim render record first, then the same three records as a final slider
  // value. Earlier records are left out of the comparison.
  EXPECT_EQ(std::vector<PositionHeard>(all.end() - 4, all.end()),
            (std::vector<PositionHeard>{{DataFieldLayerRenderChanged, 1, CacheTypeInterim},
                                {DataFieldAlphaMasksInvalid, 1, 0},
                                {DataFieldLayerRenderUpdated, 1, CacheTypeFinal},
                                {DataFieldLayerTransform, 1, 0}}));

  // The panel's Reset puts everything back at once.
  foregroundPlacement()->setTranslateX(0.3);
  // Turns scaleX from 1.2 to -1.2, so Reset has a shift, a mirror and a size to undo together.
  foreground->flipHorizontalButton()->click();
  foreground->resetButton()->click();
  EXPECT_DOUBLE_EQ(foregroundPlacement()->translateX(), 0.0);
  EXPECT_DOUBLE_EQ(foregroundPlacement()->scaleX(), 1.0);
  EXPECT_DOUBLE_EQ(foregroundPlacement()->scaleY(), 1.0);
}

TEST_F(PositionPanel, TheBackgroundTabEditsTheBackgroundOrNothing) {
  projectOpened();
  // No background: the tab still switches, edits change and post nothing.
  emit panel->tabs()->SignalTabClicked(1, app::kBackgroundLayer);
  EXPECT_EQ(project->currentLayerType(), int(app::kBackgroundLayer));
  // Switching the tab posts the new layer type and nothing else.
  ASSERT_EQ(heard.records.size(), 1u);
  EXPECT_EQ(int(heard.records[0].field), int(DataFieldCurrentLayerType));
  EXPECT_EQ(panel->tabs()->currentTabType(), int(app::kBackgroundLayer));
  heard.records.clear();
  emit background->horizontalSlider()->SignalSliderUpdate(40, CacheTypeFinal);
  background->flipHorizontalButton()->click();
  EXPECT_TRUE(heard.records.empty());

  auto layer = addBackground();
  // Checked first, since the edit below has a target only when the new layer really is the current
  // background.
  ASSERT_EQ(project->layerManager()->currentBackgroundLayer(), layer);
  emit background->horizontalSlider()->SignalSliderUpdate(40, CacheTypeFinal);
  auto placement = app::transformationItemOf(project->layerManager()->currentLayerSettings(0)->transformList());
  EXPECT_DOUBLE_EQ(placement->translateX(), 0.4);
  ASSERT_FALSE(heard.records.empty());
  EXPECT_EQ(heard.records.back().id, layer->id());
  EXPECT_EQ(heard.records.back().value.isValid(), false);
  // Invalidating the alpha masks belongs to foreground edits, so a background edit must not post
  // it.
  for (const Notification& n : heard.records) EXPECT_NE(int(n.field), int(DataFieldAlphaMasksInvalid));
}

TEST_F(PositionPanel, AnOpenedProjectShowsForegroundAndClaimsTheLayerTypeOnlyOnItsToolset) {
  for (const bool onPosition : {true, false}) {
    project->setCurrentToolset(onPosition ? app::ToolsetPosition : app::ToolsetLayers);
    // Starting from a third type makes the claim visible: on the Position toolset it turns to
    // foreground, elsewhere it must stay overlay.
    project->setCurrentLayerType(app::kOverlayLayer);
    heard.records.clear();
    model->notify(Notification(DataTypeApplication, document->id(), DataFieldProjectOpened));
    EXPECT_EQ(panel->tabs()->currentTabType(), int(app::kForegroundLayer));
    EXPECT_EQ(project->currentLayerType(), onPosition ? int(app::kForegroundLayer) : int(app::kOverlayLayer));
    int posted = 0;
    // The comparison adds 1 for a match and 0 otherwise, which counts the layer type records.
    for (const Notification& n : heard.records) posted += n.field == DataFieldCurrentLayerType;
    EXPECT_EQ(posted, onPosition ? 1 : 0);
  }
}

TEST_F(PositionPanel, ForegroundScaleEditsScaleItsMasksAndTheBackgroundNeverDoes) {
  auto mask = std::make_shared<app::Mask>();
  ASSERT_EQ(project->layerManager()->currentForegroundSettings()->maskList().add(mask), 0);
  addBackground();
  projectOpened();
  // An interim value already rescales the mask, to 1.5, without waiting for the final one.
  emit foreground->scaleSlider()->SignalSliderUpdate(150, CacheTypeInterim);
  EXPECT_FLOAT_EQ(mask->scale(), 1.5f);
  // 300 on the background would show in the mask at once if the two widgets shared this step; it
  // must stay at 1.5.
  emit background->scaleSlider()->SignalSliderUpdate(300, CacheTypeFinal);
  EXPECT_FLOAT_EQ(mask->scale(), 1.5f);
  emit foreground->scaleBox()->SignalReset();
  EXPECT_FLOAT_EQ(mask->scale(), 1.0f);
}

}  // namespace

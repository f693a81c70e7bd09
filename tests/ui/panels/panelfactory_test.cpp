// The panel factory, the section activations and the key, filter and effect
// stacks over the built-in default project.

#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/items/abstractfilteritem.h"
#include "app/items/compositelist.h"
#include "app/items/filterlist.h"
#include "app/items/keylist.h"
#include "app/items/mirrorfilteritem.h"
#include "app/project/documentresources.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/resourcebundles.h"
#include "ui/base/theme.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/panels/effectscontrols.h"
#include "ui/panels/effectswidget.h"
#include "ui/panels/filterscontrols.h"
#include "ui/panels/filterswidget.h"
#include "ui/panels/keycontrols.h"
#include "ui/panels/keywidget.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/panels/tabwidget.h"
#include "ui/widgets/button.h"
#include "ui/widgets/container.h"
#include "../model/modeltestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

// Reads the titles in the order the stack holds its panels, so comparing the result with a literal
// list checks both which panels exist and their order.
QStringList titles(const EffectStackWidget* stack) {
  QStringList result;
  for (AbstractFilterBase* panel : stack->panels()) result << panel->title()->label()->text();
  return result;
}

// The fields of the document-wide records a recorder heard, in order.
QList<int> fields(const std::vector<Notification>& records) {
  QList<int> result;
  // Only the field survives here. A test that also cares about a record's payload reads
  // heard.records itself.
  for (const Notification& n : records) result << int(n.field);
  return result;
}

// Holds one blank project, a dashboard over its document and a recorder on the same model. Members
// are destroyed in reverse order of declaration, so section, the parent widget of the panels, goes
// before dashboard, and dashboard before document. dashboard is built from document, so document
// has to be declared first.
class PanelFactory : public ::testing::Test {
protected:
  void SetUp() override {
    app::initDocumentResources();
    registerResourceBundles();
    // Starts at a value other than success, so the check for 0 below passes only if the
    // constructor really wrote its result.
    int result = -1;
    document->setProject(std::make_shared<app::Project>(&result));
    // A fatal failure here makes gtest skip the test body, so no test runs with project or model
    // still null.
    ASSERT_EQ(result, 0);
    project = document->project();
    // The dashboard's own model is the one its panels observe, so a record a test sends through it
    // reaches them directly.
    model = dashboard.model();
    heard.setModel(model, {DataTypeApplication, DataTypeDocument});
  }

  // Opens the project as far as the panels are concerned, then drops what was recorded, including
  // anything posted in reply. Tests that compare records after it see just the effects of their
  // own actions.
  void projectOpened() {
    model->notify(Notification(DataTypeApplication, document->id(), DataFieldProjectOpened));
    heard.records.clear();
  }

  std::shared_ptr<MtrDocument> document = std::make_shared<MtrDocument>();
  MtrDashboard dashboard{document};
  std::shared_ptr<app::Project> project;
  std::shared_ptr<MattoraModel> model;
  QWidget section;
  test::Recorder<> heard{QStringLiteral("heard"), nullptr};
};

TEST_F(PanelFactory, MakesOnePanelPerToolsetAndReleasesIt) {
  QWidget* position = dashboard.controls(5, &section);
  ASSERT_TRUE(position);
  EXPECT_EQ(dashboard.controls(5, &section), position);
  // The second request for toolset 5 must not register the panel again. A count of 2 would mean it
  // handles each record twice.
  EXPECT_EQ(model->immediateObservers().count(dynamic_cast<Observer*>(position)), 1);
  EXPECT_EQ(position->parent(), &section);
  EXPECT_EQ(dashboard.controls(11, &section), nullptr);
  EXPECT_EQ(dashboard.controls(-1, &section), nullptr);
  // Both ends of the valid range are covered: 0 and 10 give a panel, while -1 and 11 above give
  // null.
  for (int toolset = 0; toolset <= 10; ++toolset) EXPECT_TRUE(dashboard.controls(toolset, &section)) << toolset;

  // A QPointer turns null when its object is destroyed. No event loop runs in between, so the
  // check below shows that releaseControls deletes the panel at once rather than later.
  QPointer<QWidget> released = position;
  // The cast has to happen while the panel is alive. After the release this pointer is only
  // compared as an address and not dereferenced.
  Observer* observer = dynamic_cast<Observer*>(position);
  dashboard.releaseControls(5);
  EXPECT_TRUE(released.isNull());
  EXPECT_FALSE(model->immediateObservers().contains(observer));
  dashboard.releaseControls(5);  // nothing left to release
  // If the released panel were still registered, this record would be delivered to a deleted
  // object. The next line shows that the toolset can be made again afterwards.
  model->notify(Notification(DataTypeForegroundLayer, document->id(), DataFieldCurrentLayer));
  EXPECT_TRUE(dashboard.controls(5, &section));
}

TEST_F(PanelFactory, PanelsHearTheDocumentButNotTheWindowSystem) {
  auto* key = dynamic_cast<KeyControls*>(dashboard.controls(2, &section));
  ASSERT_TRUE(key);
  // Asking for a stack normally builds it, but until the project-opened record has arrived the
  // answer stays null.
  EXPECT_FALSE(key->stack());
  // Carries the same field as the real opening and differs only in its data type, so the type
  // alone must keep it from the panel.
  model->notify(Notification(DataTypeWindowSystem, document->id(), DataFieldProjectOpened));
  EXPECT_FALSE(key->stack());
  projectOpened();
  EXPECT_TRUE(key->stack());
}

// A stack is a hundred widgets: one out of sight is only made when shown or
// asked for, one in sight at once, and none outlives the items it showed.
TEST_F(PanelFactory, StacksOutOfSightWaitUntilShownAndInSightAreMadeAtOnce) {
  auto* key = dynamic_cast<KeyControls*>(dashboard.controls(2, &section));
  auto* filters = dynamic_cast<FiltersControls*>(dashboard.controls(4, &section));
  auto* effects = dynamic_cast<EffectsControls*>(dashboard.controls(7, &section));
  ASSERT_TRUE(key && filters && effects);
  // Counts the child widgets instead of calling stack() or foregroundPage(), because asking for a
  // stack would itself create it and spoil the count.
  const auto built = [&] {
    return QList<qsizetype>{key->findChildren<KeyWidget*>().size(), filters->findChildren<FiltersWidget*>().size(),
                            effects->findChildren<EffectsWidget*>().size()};
  };
  projectOpened();
  EXPECT_EQ(built(), QList<qsizetype>({0, 0, 0}));

  section.show();
  // The filters panel counts two because it holds a foreground and a background page. Showing the
  // section makes both, not just the page in front.
  EXPECT_EQ(built(), QList<qsizetype>({1, 2, 1}));
  const KeyWidget* shown = key->findChild<KeyWidget*>();
  // Equal counts before and after could also mean that nothing happened. The changed KeyWidget
  // pointer proves that the old stack was replaced; shown is only compared, since its widget may
  // be gone.
  model->notify(Notification(DataTypeForegroundLayer, QUuid(), DataFieldCurrentLayer));
  EXPECT_EQ(built(), QList<qsizetype>({1, 2, 1}));
  EXPECT_NE(key->findChild<KeyWidget*>(), shown);

  section.hide();
  // Out of sight, the same record drops the old stacks without building new ones.
  model->notify(Notification(DataTypeForegroundLayer, QUuid(), DataFieldCurrentLayer));
  EXPECT_EQ(built(), QList<qsizetype>({0, 0, 0}));
  // From here each stack is made by being asked for. The effects stack is not asked for, which is
  // why the last count ends in 0, while asking the filters panel brings back both of its pages.
  EXPECT_EQ(titles(key->stack()).size(), 10);
  EXPECT_EQ(filters->foregroundPage()->panels().size(), 24);
  EXPECT_EQ(filters->tabs()->currentPage(), filters->foregroundPage());
  EXPECT_EQ(built(), QList<qsizetype>({1, 2, 0}));
}

TEST_F(PanelFactory, SectionActivation) {
  auto* filters = dynamic_cast<FiltersControls*>(dashboard.controls(4, &section));
  auto* layers = dynamic_cast<AbstractControls*>(dashboard.controls(6, &section));
  auto* canvas = dynamic_cast<AbstractControls*>(dashboard.controls(0, &section));
  ASSERT_TRUE(filters && layers && canvas);
  projectOpened();

  // One activation: the layer type set beforehand, the type expected afterwards, and whether a
  // layer type record must be posted.
  struct Case {
    AbstractControls* panel;
    int typeBefore;
    int typeAfter;
    bool posts;
  };
  // Filters has tabs for types 0 and 1 and leaves those alone; from 2 or 3 it goes to 1 and posts.
  // Layers goes to 3 silently. Canvas goes to 1 and posts even when the type already was 1.
  const Case cases[] = {
      {filters, 2, 1, true},  {filters, 3, 1, true},  {filters, 0, 0, false}, {filters, 1, 1, false},
      {layers, 1, 3, false},  {layers, 0, 3, false},  {canvas, 1, 1, true},   {canvas, 3, 1, true},
  };
  for (const Case& c : cases) {
    project->setCurrentLayerType(c.typeBefore);
    heard.records.clear();
    // As the section shell calls it.
    ASSERT_TRUE(QMetaObject::invokeMethod(c.panel, "activate", Qt::DirectConnection));
    // The direct connection runs activate inside the call, so its effects can be read straight
    // away. invokeMethod finds the method by name and returns false if there is none, which the
    // assertion above catches.
    EXPECT_EQ(project->currentLayerType(), c.typeAfter) << c.typeBefore;
    EXPECT_EQ(fields(heard.records), c.posts ? QList<int>{DataFieldCurrentLayerType} : QList<int>{}) << c.typeBefore;
    if (c.panel == filters) { EXPECT_EQ(filters->tabs()->currentTabType(), c.typeAfter); }
  }
}

TEST_F(PanelFactory, StacksShowTheDefaultListsInDocumentOrder) {
  auto* key = dynamic_cast<KeyControls*>(dashboard.controls(2, &section));
  auto* filters = dynamic_cast<FiltersControls*>(dashboard.controls(4, &section));
  auto* effects = dynamic_cast<EffectsControls*>(dashboard.controls(7, &section));
  projectOpened();
  EXPECT_EQ(titles(key->stack()), QStringList({"Red Eye", "UV Blur", "Auto Color Difference", "Auto Chroma Key", "Erode",
                                               "Alpha Levels", "Alpha Blur", "Crop", "Spill Suppression", "Light Wrap"}));
  EXPECT_EQ(titles(effects->stack()), QStringList({"Three Strip Color", "Bleach Bypass", "Focus Blur", "Soft Focus",
                                                   "Vignette", "Tint"}));
  EXPECT_EQ(titles(filters->foregroundPage()),
            QStringList({"Transparency", "White Balance", "Auto Levels", "Auto Contrast", "Auto Color", "Brightness",
                         "Contrast", "Saturation", "Levels", "Color Temperature", "Color Balance", "Hue Colorize",
                         "Hue Shift", "Sharpen", "Blur", "Bilateral Blur", "Defocus", "Diffuse", "Vibrance",
                         "Leave Color", "Half Tone", "Half Tone Color", "Silhouette", "Shadow Cast"}));
  // No background in a blank project: the page holds only "Reset All", which
  // still posts its three records.
  ASSERT_TRUE(filters->backgroundPage());
  // The page exists although it has no rows, so its "Reset All" button can still be clicked.
  EXPECT_TRUE(filters->backgroundPage()->panels().isEmpty());
  filters->backgroundPage()->resetAllButton()->click();
  EXPECT_EQ(fields(heard.records), QList<int>({DataFieldCompositeInvalid, DataFieldLayerRenderChanged,
                                               DataFieldCompositeRenderChanged}));
  // The first number is the layer type of the page: 0 for the background here, while moving a
  // panel on the foreground page gives 1.
  EXPECT_EQ(heard.records[1].value.value<RenderLayerData>(), RenderLayerData(0, 3, CacheTypeInterim));

  // A mirror filter has no panel and takes no row.
  auto settings = project->layerManager()->currentForegroundSettings();
  settings->filterList().append(std::make_shared<app::MirrorFilterItem>());
  // Makes the page be built again from the longer list. Without it the old page would still show
  // 24 rows and the check would prove nothing.
  model->notify(Notification(DataTypeForegroundLayer, QUuid(), DataFieldCurrentLayer));
  EXPECT_EQ(filters->foregroundPage()->panels().size(), 24);
}

TEST_F(PanelFactory, ResetAllPostsOneSetPerStack) {
  auto* key = dynamic_cast<KeyControls*>(dashboard.controls(2, &section));
  auto* effects = dynamic_cast<EffectsControls*>(dashboard.controls(7, &section));
  projectOpened();
  auto composites = project->layerManager()->currentForegroundSettings()->compositeList();
  // Switches the effects on first, so that finding them off at the end can only come from the
  // reset.
  for (const auto& item : project->layerManager()->currentForegroundSettings()->compositeList()) item->setEnabled(true);

  key->stack()->resetAllButton()->click();
  EXPECT_EQ(fields(heard.records), QList<int>({DataFieldCompositeInvalid, DataFieldLayerRenderChanged,
                                               DataFieldLayerRenderUpdated}));
  heard.records.clear();
  effects->stack()->resetAllButton()->click();
  // One record covers the whole stack, however many effects were reset.
  EXPECT_EQ(fields(heard.records), QList<int>({DataFieldCompositeRenderChanged}));
  for (const auto& item : project->layerManager()->currentForegroundSettings()->compositeList()) {
    EXPECT_FALSE(item->isEnabled());
  }
}

TEST_F(PanelFactory, MovingAPanelSwapsRowAndListEntry) {
  auto* filters = dynamic_cast<FiltersControls*>(dashboard.controls(4, &section));
  auto* effects = dynamic_cast<EffectsControls*>(dashboard.controls(7, &section));
  auto* key = dynamic_cast<KeyControls*>(dashboard.controls(2, &section));
  projectOpened();
  const auto settings = project->layerManager()->currentForegroundSettings();
  // Reads the order from the document, while panelIds reads it from the widgets. A move has to
  // change both in the same way.
  const auto listIds = [&] {
    QList<QUuid> ids;
    for (const auto& item : settings->compositeList()) ids << item->id();
    return ids;
  };
  const auto panelIds = [](const EffectStackWidget* stack) {
    QList<QUuid> ids;
    for (AbstractFilterBase* panel : stack->panels()) ids << panel->id();
    return ids;
  };
  const QList<QUuid> before = listIds();
  QList<AbstractFilterBase*> panels = effects->stack()->panels();
  // Sends the signal a panel gives when asked to move. The entry at row 1 goes down to row 2, so
  // the expected order is the old one with 1 and 2 swapped.
  emit panels[1]->SignalMove(panels[1]->id(), MoveDown);
  QList<QUuid> expected = before;
  expected.swapItemsAt(1, 2);
  EXPECT_EQ(listIds(), expected);
  EXPECT_EQ(panelIds(effects->stack()), expected);
  // The copied list still points to the moved panel, which shows that the same widget was kept and
  // its index updated from 1 to 2.
  EXPECT_EQ(panels[1]->index(), 2);
  EXPECT_EQ(fields(heard.records), QList<int>({DataFieldCompositeRenderChanged}));

  heard.records.clear();
  // Fetched again because the earlier copy has the order from before the move. The first panel
  // cannot go up nor the last one down, so neither the list nor the records change.
  panels = effects->stack()->panels();
  emit panels.first()->SignalMove(panels.first()->id(), MoveUp);
  emit panels.last()->SignalMove(panels.last()->id(), MoveDown);
  EXPECT_EQ(listIds(), expected);
  EXPECT_TRUE(heard.records.empty());

  // The filter page posts its layer's filter stage, then the composite.
  QList<AbstractFilterBase*> filterPanels = filters->foregroundPage()->panels();
  emit filterPanels[3]->SignalMove(filterPanels[3]->id(), MoveUp);
  // The copy in filterPanels has the old order, so its entry 3 must now be found at row 2 of the
  // page.
  EXPECT_EQ(filters->foregroundPage()->panels()[2]->id(), filterPanels[3]->id());
  EXPECT_EQ(fields(heard.records), QList<int>({DataFieldLayerRenderChanged, DataFieldCompositeRenderChanged}));
  EXPECT_EQ(heard.records[0].value.value<RenderLayerData>(), RenderLayerData(1, 3, CacheTypeInterim));

  // Keys keep the order their chain needs.
  heard.records.clear();
  QList<AbstractFilterBase*> keys = key->stack()->panels();
  emit keys[0]->SignalMove(keys[0]->id(), MoveDown);
  EXPECT_EQ(key->stack()->panels(), keys);
  EXPECT_TRUE(heard.records.empty());
}

TEST_F(PanelFactory, TheFilterTabsFollowTheDocumentsLayerType) {
  auto* filters = dynamic_cast<FiltersControls*>(dashboard.controls(4, &section));
  ASSERT_TRUE(filters);
  // A project opened on the Filters toolset with an image layer current
  // comes back to the foreground, and says so.
  project->setCurrentToolset(4);
  project->setCurrentLayerType(3);
  // Sent directly instead of through projectOpened(), which would clear the very records compared
  // below. The opening comes first and the layer type change it causes comes second.
  model->notify(Notification(DataTypeApplication, document->id(), DataFieldProjectOpened));
  EXPECT_EQ(project->currentLayerType(), 1);
  EXPECT_EQ(fields(heard.records), QList<int>({DataFieldProjectOpened, DataFieldCurrentLayerType}));
  EXPECT_EQ(filters->tabs()->currentPage(), filters->foregroundPage());
  // On another toolset the type stays; the Foreground page shows all the same.
  project->setCurrentToolset(2);
  project->setCurrentLayerType(2);
  heard.records.clear();
  model->notify(Notification(DataTypeApplication, document->id(), DataFieldProjectOpened));
  EXPECT_EQ(project->currentLayerType(), 2);
  EXPECT_EQ(filters->tabs()->currentPage(), filters->foregroundPage());

  // A click stores the type and posts it; the page follows from the record.
  emit filters->tabs()->SignalTabClicked(1, app::kBackgroundLayer);
  EXPECT_EQ(project->currentLayerType(), 0);
  EXPECT_EQ(filters->tabs()->currentPage(), filters->backgroundPage());
  // Types without a tab change nothing.
  filters->tabs()->setCurrentTab(app::kPlainImageLayer);
  EXPECT_EQ(filters->tabs()->currentPage(), filters->backgroundPage());
  // The tab type still reads 0, the background, so the refused request left no half-made change
  // behind.
  EXPECT_EQ(filters->tabs()->currentTabType(), 0);
}

}  // namespace

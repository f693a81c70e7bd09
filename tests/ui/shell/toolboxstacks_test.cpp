// The key, filter and effect stacks in the toolbox at its smallest width,
// under the program's style sheet, with every panel ticked open as a
// photographer opens them: the stack keeps the toolbox's width and scrolls
// only up and down, so every panel's enable box stays whole and in reach.

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/theme.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/model/windowsystemmodel.h"
#include "ui/panels/effects/abstractfilterbase.h"
#include "ui/panels/effectscontrols.h"
#include "ui/panels/effectswidget.h"
#include "ui/panels/filterscontrols.h"
#include "ui/panels/filterswidget.h"
#include "ui/panels/keycontrols.h"
#include "ui/panels/keywidget.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/panels/tabwidget.h"
#include "ui/shell/sections.h"
#include "ui/shell/startup.h"
#include "ui/shell/toolboxdockwidget.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/toolbutton.h"
#include "shelltestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

// Climbs from the widget's parent, so the nearest enclosing area wins and a widget that is itself
// a scroll area is not its own answer. A null widget, or one with no scroll area above it, gives
// null.
QScrollArea* enclosingScrollArea(QWidget* widget) {
  for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(w)) return area;
  }
  return nullptr;
}

// Ticks every panel on and opens it, as clicks on the title bars do.
void openEveryPanel(const QList<AbstractFilterBase*>& panels) {
  for (AbstractFilterBase* panel : panels) {
    ContainerTitle* title = panel->title();
    ASSERT_TRUE(title);
    // click() toggles, so only unchecked boxes are clicked: a panel already on or open stays that
    // way, and a second call on the same panels changes nothing. A title without an enable box or
    // expand toggle is passed over here; expectEnableBoxesInReach is what insists on the box.
    if (CheckBox* enable = title->enableCheckBox(); enable && !enable->isChecked()) enable->click();
    if (ToolButton* expand = title->expandToggle(); expand && !expand->isChecked()) expand->click();
  }
  // Lets the posted layout requests run, so that the caller measures the panels at their opened
  // size.
  QCoreApplication::processEvents();
}

// Holds a toolbox without a main window, built over a fresh project and shown at its smallest
// width. A test chooses a toolset with showToolset, opens its panels with openEveryPanel and then
// measures them with expectEnableBoxesInReach; the order matters, because the measuring expects
// visible, opened panels.
class ToolboxStacks : public ::testing::Test {
protected:
  void SetUp() override {
    // Set before the toolbox is built, because the style sheet's paddings and fonts count in the
    // size hint that gives the toolbox its width below.
    qApp->setStyleSheet(readTextFileCached(QStringLiteral(":/Files/MainWindow.css")));
    ASSERT_TRUE(folder.isValid());
    document = std::make_shared<MtrDocument>();
    ASSERT_EQ(createStartupProject(*document, app::kOpenProjectFile, QString()), 0);
    // A background, so that the Background filter page has its stack.
    const QString path = QDir(folder.path()).filePath(QStringLiteral("beach.png"));
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(path, "PNG"));
    const auto layers = document->project()->layerManager();
    const auto background = std::make_shared<app::ImageLayer>(app::kBackgroundLayer, QStringLiteral("beach"), path);
    // The layer joins the list first and is then named by its id as the global background. The
    // assert after it confirms that the layer manager finds a current background through these two
    // steps.
    ASSERT_EQ(layers->addImageLayer(background), 0);
    layers->imageLayerList()->setGlobalBackgroundId(background->id());
    ASSERT_TRUE(layers->currentBackgroundLayer());
    dashboard = std::make_shared<MtrDashboard>(document);
    windowSystem = std::make_shared<ui::WindowSystemModel>(document);
    toolbox = std::make_unique<ui::ToolboxDockWidget>(QStringLiteral("Toolbox"), ui::WindowOwner{windowSystem, dashboard});
    // Sent once the toolbox exists, so that whatever in it listens to the dashboard's model can
    // hear that the project is open.
    dashboard->model()->notify(Notification(DataTypeApplication, document->id(), DataFieldProjectOpened));
    // The width is the least the layout allows, the tightest case for the enable boxes. The height
    // of 900 has to stay below that of each opened stack, since the checks expect a vertical
    // scroll bar.
    toolbox->resize(toolbox->minimumSizeHint().width(), 900);
    toolbox->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(toolbox.get()));
  }

  // The toolbox goes first, while the document and models it was built on still live. The style
  // sheet belongs to the application object, so it is cleared or it would carry over into later
  // tests of the process.
  void TearDown() override {
    toolbox.reset();
    qApp->setStyleSheet(QString());
  }

  // The project gets the new toolset before the notification goes out, so a listener that asks the
  // project finds the same value that the notification carries.
  void showToolset(int toolset) {
    document->project()->setCurrentToolset(toolset);
    windowSystem->notify(Notification(DataTypeWindowSystem, document->id(), DataFieldToolset, QVariant::fromValue(toolset)));
    QCoreApplication::processEvents();
  }

  // Every enable box lies whole inside its scroll area's viewport across,
  // and nothing scrolls sideways.
  void expectEnableBoxesInReach(const QList<AbstractFilterBase*>& panels, const QString& shot) {
    ASSERT_FALSE(panels.isEmpty());
    // The first panel stands for the whole stack: the boxes of the other panels are measured
    // against this same viewport.
    QScrollArea* area = enclosingScrollArea(panels.first());
    ASSERT_TRUE(area);
    QWidget* viewport = area->viewport();
    EXPECT_LE(toolbox->sectionStack()->width(), ui::common::toolboxMinimumWidth() + 1) << "not at its smallest width";
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << "scrolls sideways";
    // Checked besides the scroll bar, because a scroll area whose horizontal bar is switched off
    // hides the bar and still cuts off content that is too wide.
    EXPECT_LE(area->widget()->width(), viewport->width()) << "wider than the toolbox";
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());
    for (AbstractFilterBase* panel : panels) {
      CheckBox* enable = panel->title()->enableCheckBox();
      ASSERT_TRUE(enable);
      // Confirms that the panel is really open; a closed one could pass the width checks without
      // its body taking part in the layout.
      EXPECT_TRUE(panel->container()->body()->isVisible()) << panel->title()->label()->text().toStdString();
      // The box in viewport coordinates. QRect::right() is left + width - 1, so the last column
      // allowed is the viewport's width - 1: in a viewport 200 wide, a box 20 wide at 180 ends at
      // 199 and passes, at 181 it ends at 200 and fails. Only the horizontal edges are compared,
      // as a panel further down is reached by scrolling.
      const QRect box(enable->mapTo(viewport, QPoint(0, 0)), enable->size());
      EXPECT_GE(box.left(), 0) << panel->title()->label()->text().toStdString();
      EXPECT_LE(box.right(), viewport->width() - 1)
          << panel->title()->label()->text().toStdString() << ": box ends at " << box.right() << " in a viewport "
          << viewport->width() << " wide";
    }
    // For the eye, beside the test's other output: the top of the stack and
    // its widest panel.
    EXPECT_TRUE(toolbox->grab().save(QDir::current().filePath(shot + ".png"), "PNG"));
    // The widest panel by minimum size hint; of equals, the first in the stack stays. Scrolling to
    // it comes after the measurements and serves the second picture only.
    AbstractFilterBase* widest = panels.first();
    for (AbstractFilterBase* panel : panels) {
      if (panel->minimumSizeHint().width() > widest->minimumSizeHint().width()) widest = panel;
    }
    area->ensureWidgetVisible(widest);
    QCoreApplication::processEvents();
    EXPECT_TRUE(toolbox->grab().save(QDir::current().filePath(shot + "_widest.png"), "PNG"));
  }

  // Members are destroyed in reverse order, so the folder with the background picture outlives the
  // document whose layer refers to it.
  QTemporaryDir folder;
  std::shared_ptr<MtrDocument> document;
  std::shared_ptr<MtrDashboard> dashboard;
  std::shared_ptr<ui::WindowSystemModel> windowSystem;
  std::unique_ptr<ui::ToolboxDockWidget> toolbox;
};

TEST_F(ToolboxStacks, EveryPanelOpenKeepsTheToolboxWidthAndEveryEnableBoxInReach) {
  showToolset(app::ToolsetKey);
  auto* key = dynamic_cast<KeyControls*>(toolbox->section(app::ToolsetKey)->panel());
  ASSERT_TRUE(key && key->stack());
  openEveryPanel(key->stack()->panels());
  expectEnableBoxesInReach(key->stack()->panels(), QStringLiteral("toolbox_key_open"));

  showToolset(app::ToolsetFilters);
  auto* filters = qobject_cast<FiltersControls*>(toolbox->section(app::ToolsetFilters)->panel());
  ASSERT_TRUE(filters);
  // The two pages share one panel and are reached by tab, 0 for the foreground and 1 for the
  // background. The slot is called directly in place of a click, and the visibility assert shows
  // that the page did change before its panels are opened.
  for (int layerType : {int(app::kForegroundLayer), int(app::kBackgroundLayer)}) {
    SCOPED_TRACE(layerType);
    filters->SlotTabClicked(layerType == app::kForegroundLayer ? 0 : 1, app::LayerType(layerType));
    QCoreApplication::processEvents();
    FiltersWidget* page = layerType == app::kForegroundLayer ? filters->foregroundPage() : filters->backgroundPage();
    ASSERT_TRUE(page && page->isVisible());
    openEveryPanel(page->panels());
    expectEnableBoxesInReach(page->panels(), layerType == app::kForegroundLayer
                                                 ? QStringLiteral("toolbox_filters_foreground_open")
                                                 : QStringLiteral("toolbox_filters_background_open"));
  }

  showToolset(app::ToolsetEffects);
  auto* effects = dynamic_cast<EffectsControls*>(toolbox->section(app::ToolsetEffects)->panel());
  ASSERT_TRUE(effects && effects->stack());
  openEveryPanel(effects->stack()->panels());
  expectEnableBoxesInReach(effects->stack()->panels(), QStringLiteral("toolbox_effects_open"));
}

}  // namespace

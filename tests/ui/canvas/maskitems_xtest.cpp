// A curved, feathered mask on the Masks toolset on a real X server: the
// outline with its selected point, control points and feather band over the
// render it shapes. Screenshots go into the build folder (masks-*.png).

#include <QHBoxLayout>
#include <QLineF>
#include <QMouseEvent>
#include <QTableWidget>

#include "app/items/dualcontrolmaskhandle.h"
#include "app/items/mask.h"
#include "app/items/masklist.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "ui/canvas/maskhandlegraphicsitem.h"
#include "ui/canvas/maskitemshandler.h"
#include "ui/canvas/maskshapegraphicsitem.h"
#include "ui/panels/maskpropertieswidget.h"
#include "ui/panels/maskscontrols.h"
#include "ui/widgets/button.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/spinslider.h"
#include "canvastestsupport.h"

namespace mtr::ui::common::test {
namespace {

constexpr int kMasksToolset = 3;

class MasksOnScreen : public CanvasHarness {
protected:
  QImage shoot(const char* name) {
    QCoreApplication::processEvents();
    const QImage shot = view->grab().toImage();
    shot.save(QStringLiteral(MATTORA_BUILD_DIR "/masks-%1.png").arg(QLatin1String(name)));
    return shot;
  }

  void rerender() {
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(), QPointF(), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    view->maskItemsHandler()->mouseRelease(&release);
    settle();
  }
};

int brightnessSpread(const QColor& c) {
  return std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
}

TEST_F(MasksOnScreen, CurvedFeatheredMaskCutsTheSubjectWhereTheOutlineLies) {
  loadPhotos();
  project->layerManager()->imageLayerList()->setGlobalBackgroundEnabled(false);
  project->setCurrentToolset(kMasksToolset);
  model->notify(Notification(DataTypeApplication, document->id(), DataFieldProjectOpened));
  settle();

  auto settings = project->layerManager()->currentForegroundSettings();
  auto mask = std::make_shared<app::Mask>(QStringLiteral("Mask #1"), true, false, true, true, 20);
  using Dual = app::DualControlMaskHandle;
  mask->addHandle(std::make_shared<Dual>(QPointF(150, 40), QPointF(-40, 0), QPointF(40, 0)));
  mask->addHandle(std::make_shared<Dual>(QPointF(240, 100), QPointF(0, -35), QPointF(0, 35)));
  mask->addHandle(std::make_shared<Dual>(QPointF(150, 160), QPointF(40, 0), QPointF(-40, 0)));
  mask->addHandle(std::make_shared<Dual>(QPointF(60, 100), QPointF(0, 35), QPointF(0, -35)));
  settings->maskList().addMask(mask);
  settings->maskList().setCurrentSelectedMaskIndex(mask->id());
  view->maskItemsHandler()->addMaskItems(mask->id());
  MaskShapeGraphicsItem* shape = view->maskItemsHandler()->maskShape();
  ASSERT_TRUE(shape);
  shape->handles()[1]->setSelected(true);
  rerender();

  const QPoint centre = view->mapFromScene(shape->mapToScene(QPointF(150, 100)));
  QImage shot = shoot("removed");
  // Inside the outline the subject is gone and the grey checkerboard shows.
  EXPECT_LT(brightnessSpread(shot.pixelColor(centre)), 30);

  mask->setInverted(true);
  view->maskItemsHandler()->setInverted(true);
  model->notifyAlphaMasksInvalid(mask->id());
  rerender();
  shot = shoot("inverted");
  EXPECT_GT(brightnessSpread(shot.pixelColor(centre)), 30) << "the subject stays inside an inverted outline";
}


// The Masks toolset as on the Edit screen: the panel beside the canvas,
// driving the outline and the render through the model.
class MasksToolsetOnScreen : public MasksOnScreen {
protected:
  void SetUp() override {
    MasksOnScreen::SetUp();
    QPalette dark = window.palette();
    dark.setColor(QPalette::Window, QColor(38, 38, 38));
    window.setPalette(dark);
    window.setAutoFillBackground(true);
    masks = new MasksControls(model, &window);
    // The narrowest toolbox, less the Masks section's frame.
    masks->setFixedWidth(350);
    masks->setModel(model, {DataTypeApplication, DataTypeForegroundLayer, DataTypeMask});
    showBeside(window, masks, QSize(1150, 760));
  }

  void TearDown() override { view->setParent(nullptr); }

  QImage shootWindow(const char* name) {
    QCoreApplication::processEvents();
    const QImage shot = window.grab().toImage();
    shot.save(QStringLiteral(MATTORA_BUILD_DIR "/masks-%1.png").arg(QLatin1String(name)));
    return shot;
  }

  QWidget window;
  MasksControls* masks = nullptr;
};

TEST_F(MasksToolsetOnScreen, PanelShowsTheSelectedCurvedMaskAndInvertsIt) {
  loadPhotos();
  project->layerManager()->imageLayerList()->setGlobalBackgroundEnabled(false);
  project->setCurrentToolset(kMasksToolset);
  auto settings = project->layerManager()->currentForegroundSettings();
  auto& list = settings->maskList();
  list.addMask(std::make_shared<app::Mask>(QStringLiteral("Mask #1"), true, false, false, true, 0));
  auto mask = std::make_shared<app::Mask>(QStringLiteral("Hair and shoulders"), true, false, true, true, 20);
  using Dual = app::DualControlMaskHandle;
  // A round outline over the left edge of the subject (a disc of radius 60
  // about (150, 100)), taking in some backdrop.
  mask->addHandle(std::make_shared<Dual>(QPointF(105, 55), QPointF(-25, 0), QPointF(25, 0)));
  mask->addHandle(std::make_shared<Dual>(QPointF(150, 100), QPointF(0, -25), QPointF(0, 25)));
  mask->addHandle(std::make_shared<Dual>(QPointF(105, 145), QPointF(25, 0), QPointF(-25, 0)));
  mask->addHandle(std::make_shared<Dual>(QPointF(60, 100), QPointF(0, 25), QPointF(0, -25)));
  list.addMask(mask);
  list.setNameSuffix(3);
  model->notify(Notification(DataTypeApplication, document->id(), DataFieldProjectOpened));
  settle();

  // Choosing the mask in the table brings its outline onto the canvas.
  ASSERT_EQ(masks->table()->rowCount(), 2);
  emit masks->table()->cellClicked(0, MasksControls::ColumnName);
  MaskShapeGraphicsItem* shape = view->maskItemsHandler()->maskShape();
  ASSERT_TRUE(shape);
  ASSERT_EQ(shape->handles().size(), 4u);
  EXPECT_TRUE(masks->properties()->closeButton()->isEnabled());
  EXPECT_EQ(masks->properties()->closeButton()->text(), "Open Mask");
  EXPECT_TRUE(masks->properties()->invertBox()->isEnabled());
  shape->handles()[1]->setSelected(true);
  // The panel's own render request, as any property edit makes.
  emit masks->properties()->featherSlider()->SignalSliderUpdate(20, CacheTypeFinal);
  settle();

  // Probes in the mask's coordinates: subject inside and outside the
  // outline, backdrop inside and outside it.
  const std::vector<QPointF> probes = {{120, 100}, {205, 100}, {75, 100}, {280, 20}};
  struct Case {
    int type;  // the Type box: 0 "Remove Alpha", 1 "Retain Alpha"
    bool inverted;
    std::vector<bool> opaque;  // per probe
    const char* shot;
  };
  // Removing cuts the subject away where the outline applies; retaining
  // brings the photo back there, backdrop and all.
  for (const Case& c : {Case{0, false, {false, true, false, false}, "toolset"},
                        Case{0, true, {true, false, false, false}, "toolset-inverted"},
                        Case{1, true, {true, true, false, true}, "toolset-retain-inverted"},
                        Case{1, false, {true, true, true, false}, "toolset-retain"}}) {
    SCOPED_TRACE(c.shot);
    masks->properties()->typeBox()->setCurrentIndex(c.type);
    if (masks->properties()->invertBox()->isChecked() != c.inverted) masks->properties()->invertBox()->click();
    settle();
    const QImage shot = shootWindow(c.shot);
    for (std::size_t i = 0; i < probes.size(); ++i) {
      const QPoint at = view->mapTo(&window, view->mapFromScene(shape->mapToScene(probes[i])));
      EXPECT_EQ(brightnessSpread(shot.pixelColor(at)) > 30, c.opaque[i]) << "probe " << i;
    }
  }
}

TEST_F(MasksToolsetOnScreen, ANewUserClicksRoundTheSubjectClosesAndInverts) {
  loadPhotos();
  project->layerManager()->imageLayerList()->setGlobalBackgroundEnabled(false);
  project->setCurrentToolset(kMasksToolset);
  model->notify(Notification(DataTypeApplication, document->id(), DataFieldProjectOpened));
  view->updateToolItems();
  settle();

  masks->addButton()->click();
  ASSERT_EQ(masks->table()->rowCount(), 1);
  MaskShapeGraphicsItem* shape = view->maskItemsHandler()->maskShape();
  ASSERT_TRUE(shape);
  Button* close = masks->properties()->closeButton();
  EXPECT_FALSE(close->isEnabled());

  const QPointF centre = scene->canvasRect().center();
  const std::vector<QPoint> clicks = {(centre + QPointF(-60, -50)).toPoint(), (centre + QPointF(60, -50)).toPoint(),
                                      (centre + QPointF(60, 50)).toPoint(), (centre + QPointF(-60, 50)).toPoint()};
  for (std::size_t i = 0; i < clicks.size(); ++i) {
    if (i + 1 < clicks.size()) {
      QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, clicks[i]);
    } else {
      // The last point is pulled into a curve as it is placed.
      QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, clicks[i]);
      QTest::mouseMove(view->viewport(), clicks[i] + QPoint(15, 0));
      QTest::mouseMove(view->viewport(), clicks[i] + QPoint(30, 0));
      QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, clicks[i] + QPoint(30, 0));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(close->isEnabled(), i >= 2) << "after point " << i + 1;
  }
  ASSERT_EQ(shape->handles().size(), clicks.size());
  EXPECT_TRUE(shape->handles().back()->isCurved());
  EXPECT_FALSE(shape->handles().front()->isCurved());
  EXPECT_FALSE(masks->properties()->invertBox()->isEnabled());

  // Back on the first point closes the outline, and the panel follows.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, clicks.front());
  QCoreApplication::processEvents();
  EXPECT_TRUE(shape->isClosed());
  EXPECT_EQ(close->text(), "Open Mask");
  ASSERT_TRUE(masks->properties()->invertBox()->isEnabled());
  app::MaskPtr mask;
  ASSERT_EQ(project->layerManager()->currentForegroundSettings()->maskList().mask(
                masks->properties()->maskId(), mask), 0);
  EXPECT_TRUE(mask->isClosed());
  EXPECT_EQ(mask->handleCount(), clicks.size());

  // A click on the top edge splits it there; Delete takes the new point away.
  const QPoint onTopEdge = (centre + QPointF(0, -50)).toPoint();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, onTopEdge);
  QCoreApplication::processEvents();
  ASSERT_EQ(shape->handles().size(), clicks.size() + 1);
  MaskHandleGraphicsItem* split = shape->handles()[1];
  EXPECT_LT(QLineF(view->mapFromScene(split->scenePos()), onTopEdge).length(), 1.0);
  for (MaskHandleGraphicsItem* point : shape->handles()) point->setSelected(point == split);
  view->setFocus();
  QTest::keyClick(view.get(), Qt::Key_Delete);
  QCoreApplication::processEvents();
  EXPECT_EQ(shape->handles().size(), clicks.size());
  EXPECT_TRUE(shape->isClosed());

  masks->properties()->featherSlider()->setValue(12);
  emit masks->properties()->featherSlider()->SignalSliderUpdate(12, CacheTypeFinal);
  EXPECT_EQ(shape->feather(), 12);
  EXPECT_EQ(mask->feather(), 12);
  masks->properties()->invertBox()->click();
  EXPECT_TRUE(mask->isInverted());
  EXPECT_TRUE(shape->isInverted());
  settle();
  shootWindow("new-user-inverted");
}

}  // namespace
}  // namespace mtr::ui::common::test

// A curved, feathered mask on the Masks toolset on a real X server: the
// outline with its selected point, control points and feather band over the
// render it shapes. Screenshots go into the build folder (masks-*.png).

#include <QMouseEvent>

#include "app/items/dualcontrolmaskhandle.h"
#include "app/items/mask.h"
#include "app/items/masklist.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "ui/canvas/maskhandlegraphicsitem.h"
#include "ui/canvas/maskitemshandler.h"
#include "ui/canvas/maskshapegraphicsitem.h"
#include "canvastestsupport.h"

namespace mtr::ui::common::test {
namespace {

constexpr int kMasksToolset = 3;

class MasksOnScreen : public CanvasHarness {
protected:
  void settle() {
    QTest::qWait(50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene->isReady() && !scene->isZooming(); }, 3000));
    QTest::qWait(150);
  }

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

}  // namespace
}  // namespace mtr::ui::common::test

// The Position toolset on a real X server: the photo's frame with its scale
// and rotate handles on the canvas beside the Position panel. Screenshots go
// into the build folder (position-*.png).

#include <QHBoxLayout>

#include "app/items/transformationtransformitem.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/render/layergeometry.h"
#include "canvastestsupport.h"
#include "ui/base/theme.h"
#include "ui/canvas/layergraphicsitems.h"
#include "ui/canvas/layeritemshandler.h"
#include "ui/model/projectmetatypes.h"
#include "ui/panels/positioncontrols.h"
#include "ui/panels/positionwidget.h"
#include "ui/widgets/doublespindial.h"
#include "ui/widgets/doublespinslider.h"

namespace mtr::ui::common::test {
namespace {

class PositionOnScreen : public CanvasHarness {
protected:
  void SetUp() override {
    CanvasHarness::SetUp();
    project->setCurrentToolset(app::ToolsetPosition);
    project->setCurrentLayerType(LayerTypeForeground);
    panel = new PositionControls(model, &window);
    panel->setFixedWidth(toolboxMinimumWidth());
    panel->setModel(model, {DataTypeApplication, DataTypeForegroundLayer, DataTypeBackgroundLayer, DataTypeDocument});
    showBeside(window, panel, QSize(1100, 700));
    loadPhotos();
    model->notify(Notification(DataTypeApplication, document->id(), DataFieldProjectOpened));
    settle();
  }
  void TearDown() override { view->setParent(nullptr); }

  QImage shoot(const char* name) {
    QCoreApplication::processEvents();
    const QImage shot = window.grab().toImage();
    shot.save(QStringLiteral(MATTORA_BUILD_DIR "/position-%1.png").arg(QLatin1String(name)));
    return shot;
  }

  QWidget window;
  PositionControls* panel = nullptr;
};

TEST_F(PositionOnScreen, TheFrameAndHandlesFollowThePanel) {
  LayerItemsHandler* handler = view->layerItemsHandler();
  ASSERT_TRUE(handler->quadItem());
  ASSERT_TRUE(handler->quadItem()->isVisible());
  shoot("placed");

  // Turned and scaled from the panel; the frame follows.
  PositionWidget* fg = panel->foregroundWidget();
  emit fg->rotationDial()->SignalDialUpdate(20, CacheTypeFinal);
  emit fg->scaleSlider()->SignalSliderUpdate(80, CacheTypeFinal);
  emit fg->horizontalSlider()->SignalSliderUpdate(-20, CacheTypeFinal);
  settle();
  EXPECT_DOUBLE_EQ(handler->quadItem()->handleRotation(), 20.0);
  const QImage shot = shoot("turned");
  // The frame's lime outline passes through the scene where the layer's
  // corner was mapped.
  const QPointF corner = handler->quadItem()->mapToScene(handler->quadItem()->rect().topLeft());
  const QPoint onWindow = view->mapTo(&window, view->mapFromScene(corner));
  bool lime = false;
  for (int dx = -2; dx <= 2 && !lime; ++dx) {
    for (int dy = -2; dy <= 2 && !lime; ++dy) {
      const QColor c = shot.pixelColor(onWindow + QPoint(dx, dy));
      lime = c.green() > 150 && c.red() < 190 && c.blue() < 80;
    }
  }
  EXPECT_TRUE(lime) << "the frame's corner is drawn";
  EXPECT_DOUBLE_EQ(fg->scaleSlider()->value(), 80.0);
}

}  // namespace
}  // namespace mtr::ui::common::test

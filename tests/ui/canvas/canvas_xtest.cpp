// The Edit screen's canvas and its Key stack on a real X server, used the
// way a new user would: decoded photos arrive as the import code hands them
// over, then a wheel zoom, a drag and a window resize. Screenshots go into
// the build folder (canvas-*.png).

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QWheelEvent>

#include "app/project/canvas.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "ui/base/theme.h"
#include "ui/canvas/canvascolorwidget.h"
#include "ui/canvas/canvaszoomwidget.h"
#include "ui/panels/canvassizecontrols.h"
#include "ui/panels/keycontrols.h"
#include "ui/widgets/button.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/toolbutton.h"
#include "../scriptedprompter.h"
#include "canvastestsupport.h"

namespace mtr::ui::common::test {
namespace {

class CanvasOnScreen : public CanvasHarness {
protected:
  void SetUp() override {
    CanvasHarness::SetUp();
    // The harness's own view goes into a window beside the Key toolset's
    // panel, as on the Edit screen.
    keys = new KeyControls(model, &window);
    keys->setFixedWidth(260);
    keys->setModel(model, {DataTypeApplication, DataTypeForegroundLayer});
    showBeside(window, keys, QSize(1100, 700));
    model->notify(Notification(DataTypeApplication, document->id(), DataFieldProjectOpened));
    settle();
  }

  void TearDown() override {
    view->setParent(nullptr);  // the harness owns it
  }

  QImage shoot(const char* name) {
    QCoreApplication::processEvents();
    // The window paints itself into the picture: other tests' windows may lie
    // over it on a shared X server.
    const QImage shot = window.grab().toImage();
    shot.save(QStringLiteral(MATTORA_BUILD_DIR "/canvas-%1.png").arg(QLatin1String(name)));
    return shot;
  }

  QPoint canvasCentre() const { return view->mapTo(&window, scene->canvasRect().center().toPoint()); }

  QWidget window;
  KeyControls* keys = nullptr;
};

TEST_F(CanvasOnScreen, ShowsTheKeyedSubjectZoomsPansAndRefits) {
  handDecodedPhotos();
  settle();
  QImage shot = shoot("edit");
  const QColor subject = shot.pixelColor(canvasCentre());
  EXPECT_GT(subject.red(), subject.green()) << "the keyed subject in the middle";
  const QColor around = shot.pixelColor(view->mapTo(&window, QPoint(view->width() - 5, view->height() / 2)));
  EXPECT_LT(around.red() + around.green() + around.blue(), 60) << "darkened outside the canvas";
  ASSERT_EQ(keys->stack()->panels().size(), 10);
  EXPECT_EQ(keys->stack()->panels().first()->title()->label()->text(), QStringLiteral("Red Eye"));

  const float fitted = project->canvas().scale();
  const QPointF at = scene->canvasRect().center();
  QWheelEvent notch(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(view->viewport(), &notch);
  EXPECT_GT(project->canvas().scale(), fitted);
  settle();
  shoot("zoomed");

  const QPoint from = scene->canvasRect().center().toPoint();
  const QPoint to = from + QPoint(120, 60);
  QMouseEvent press(QEvent::MouseButtonPress, from, view->viewport()->mapToGlobal(from), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view->viewport(), &press);
  QMouseEvent move(QEvent::MouseMove, to, view->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(view->viewport(), &move);
  QMouseEvent release(QEvent::MouseButtonRelease, to, view->viewport()->mapToGlobal(to), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view->viewport(), &release);
  EXPECT_NE(project->canvas().positionX(), 0);
  settle();
  shoot("panned");

  // Without the background the checkerboard shows where the backdrop was.
  project->layerManager()->imageLayerList()->setGlobalBackgroundEnabled(false);
  model->notifyForegroundRenderChanged(CacheTypeFinal);
  model->notifyCompositeRenderChanged(CacheTypeFinal);
  settle();
  shoot("transparent");

  // A smaller window refits the canvas once the size holds still.
  project->setZoomMode(0);
  const int wide = view->width();
  window.resize(900, 560);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->width() < wide; }, kEventWaitMs));
  settle();
  shot = shoot("refitted");
  EXPECT_LE(scene->canvasRect().width(), view->width() - 150);
}

// As a new user would: A4 landscape at 300 dpi, zoom to 50 % from the menu,
// back to fit with Home, and the matte view on and off with Insert.
TEST_F(CanvasOnScreen, SetsAPaperCanvasZoomsAndTogglesTheMatte) {
  ScopedPrompter scripted;
  keys->hide();
  auto* canvasPanel = new CanvasSizeControls(model, nullptr, &window);
  canvasPanel->setFixedWidth(260);
  canvasPanel->setModel(model, {DataTypeApplication, DataTypeCanvas, DataTypeForegroundLayer, DataTypeBackgroundLayer});
  static_cast<QHBoxLayout*>(window.layout())->insertWidget(0, canvasPanel);
  project->canvas().setDpi(300);
  canvasPanel->resolutionCombo()->setCurrentIndex(3);
  canvasPanel->presetCombo()->setCurrentIndex(3);  // A4
  canvasPanel->landscapeButton()->click();
  EXPECT_EQ(project->canvas().actualWidth(), 3508);
  EXPECT_EQ(project->canvas().actualHeight(), 2480);
  settle();
  shoot("a4-landscape");

  CanvasZoomWidget* zoom = view->zoomWidget();
  for (QAction* entry : zoom->button()->menu()->actions())
    if (entry->text() == QStringLiteral("50.0%")) entry->trigger();
  EXPECT_FLOAT_EQ(project->canvas().scale(), 0.5f);
  EXPECT_EQ(zoom->button()->text(), QStringLiteral("50.0%"));
  settle();
  shoot("zoom-50");
  zoom->actions()[0]->trigger();  // Home
  settle();
  EXPECT_EQ(project->zoomMode(), 0);
  EXPECT_TRUE(zoom->button()->text().startsWith(QLatin1Char('(')));

  QAction* insert = view->findChild<CanvasColorWidget*>()->actions()[0];
  insert->trigger();
  settle();
  shoot("matte");
  EXPECT_EQ(project->canvasColorType(), 0);
  insert->trigger();
  EXPECT_EQ(project->canvasColorType(), 1);
  canvasPanel->setModel(nullptr);
}

}  // namespace
}  // namespace mtr::ui::common::test

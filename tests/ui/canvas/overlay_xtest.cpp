// The Overlay toolset beside the canvas on a real X server: a framing
// overlay imported through the panel's image slot and fitted over the
// canvas. The screenshot goes into the build folder (overlay-*.png).

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/project/documentresources.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "ui/base/resourcebundles.h"
#include "ui/base/theme.h"
#include "ui/canvas/canvasscene.h"
#include "ui/canvas/canvasview.h"
#include "ui/model/projectmetatypes.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/panels/overlaycontrols.h"
#include "ui/panels/singleimport.h"
#include "ui/widgets/thumbnailpreview.h"
#include "../../app/rendertestsupport.h"
#include "../scriptedprompter.h"
#include "canvastestsupport.h"

namespace mtr::ui::common::test {
namespace {

// Points XDG_CONFIG_HOME at a temporary folder, overwriting a value already set. The folder member
// is constructed before the constructor body runs, so its path exists by then, and it is removed
// when the object is destroyed.
struct ConfigFolder {
  QTemporaryDir dir;
  ConfigFolder() { setenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit().constData(), 1); }
};
// At namespace scope, so the variable is set before the test body runs and the folder outlasts it.
const ConfigFolder kConfig;

// A white frame with a thin dark inner line round a transparent window.
Magick::Image framingOverlay(int w, int h) {
  // For the 1200 x 800 overlay the border is 80 pixels: distances 0 to 79 are white, 80 to 82
  // dark, and from 83 inwards transparent.
  const int border = h / 10;
  return app::test::makeImage(w, h, [=](int x, int y) {
    // Distance to the nearest side, counted from 0 at the outermost pixel, so the corners join
    // without special cases.
    const int edge = std::min({x, y, w - 1 - x, h - 1 - y});
    if (edge < border) return app::test::Bgra{245, 245, 245, 255};
    if (edge < border + 3) return app::test::Bgra{40, 40, 40, 255};
    return app::test::Bgra{0, 0, 0, 0};
  });
}

TEST(OverlayOnScreen, AFramingOverlayFittedOverTheCanvas) {
  app::initDocumentResources();
  registerResourceBundles();
  // The style sheet has a resource path, so the bundles are registered before it is read.
  qApp->setStyleSheet(readTextFileCached(QStringLiteral(":/Files/MainWindow.css")));
  QTemporaryDir dir;
  auto project = app::test::blankProject(600, 400);
  const QString fgPath = app::test::writePng(dir, "fg", app::test::greenScreenPhoto(600, 400, 300, 210, 120));
  const QString bgPath = app::test::writePng(dir, "bg", app::test::solid(600, 400, {200, 120, 60, 255}));
  // Twice the canvas in both directions and of the same 3:2 shape, so a fit brings its edges onto
  // the canvas's edges without cropping or gaps.
  const QString framePath = app::test::writePng(dir, "frame", framingOverlay(1200, 800));
  auto fg = app::test::addForeground(*project, fgPath, QSize(600, 400));
  auto bg = app::test::addBackground(*project, bgPath, QSize(600, 400));
  project->setCurrentToolset(app::ToolsetOverlay);
  auto document = std::make_shared<MtrDocument>();
  document->setProject(project);
  document->setRenderProcessor(std::make_shared<app::RenderProcessor>(project, 1, QRect(0, 0, 1920, 1080), QString()));
  ASSERT_EQ(document->renderProcessor()->loadLayerImage(fg, app::test::decoded(fgPath)), 0);
  ASSERT_EQ(document->renderProcessor()->loadLayerImage(bg, app::test::decoded(bgPath)), 0);

  MtrDashboard dashboard(document);
  // The panel, view and scene share this one model, which is how an import in the panel reaches
  // the canvas.
  const auto model = dashboard.model();
  QWidget window;
  window.resize(1100, 760);
  auto* layout = new QHBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Framed and scrolled as the toolbox shows the Overlay toolset.
  auto* frame = new QFrame;
  frame->setObjectName(QStringLiteral("ToolboxFrame"));
  auto* panel = dynamic_cast<OverlayControls*>(dashboard.controls(app::ToolsetOverlay, frame));
  ASSERT_TRUE(panel);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(panel);
  auto* scroll = new QScrollArea;
  // Lets the scroll area size the frame to its own width instead of leaving it at its size hint.
  scroll->setWidgetResizable(true);
  scroll->setWidget(frame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFixedWidth(360);
  layout->addWidget(scroll);
  CanvasView view(model);
  auto* scene = new CanvasScene(document, &view);
  view.setScene(scene);
  view.setModel(model, {DataTypeApplication, DataTypeDocument, DataTypeForegroundLayer, DataTypeBackgroundLayer,
                        DataTypeOverlayLayer});
  scene->setModel(model, {DataTypeApplication, DataTypeDocument, DataTypeForegroundLayer, DataTypeBackgroundLayer,
                          DataTypeOverlayLayer},
                  NotificationModel::kThrottled);
  // The stretch gives the view what the fixed 360 pixel toolbox leaves: about 740 of the window's
  // 1100.
  layout->addWidget(&view, 1);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Sent only once the view and scene have their model, so both are there to receive it.
  model->notify(Notification(DataTypeApplication, document->id(), DataFieldProjectOpened));

  ASSERT_TRUE(waitForCanvas(*scene));
  window.grab().save(QStringLiteral(MATTORA_BUILD_DIR "/overlay-empty.png"));

  // In place before the import, so that a prompt raised by it would land in the log checked below.
  ScopedPrompter prompter;
  panel->imageSlot()->SlotChangeImage(framePath);
  EXPECT_TRUE(prompter->log.isEmpty());
  // The caption gives the file's own size, not the 600 x 400 it is fitted to.
  EXPECT_EQ(panel->imageSlot()->preview()->caption(), "1200 x 800");
  // The import changes the render, so the canvas is waited for again before the grab.
  ASSERT_TRUE(waitForCanvas(*scene));
  const QImage shot = window.grab().toImage();
  shot.save(QStringLiteral(MATTORA_BUILD_DIR "/overlay-panel.png"));

  // The frame lies over the canvas: its white border where the canvas's
  // edge is, the keyed subject through its window.
  const QRect canvas = scene->canvasRect().toRect().translated(view.mapTo(&window, QPoint(0, 0)));
  // Four pixels in from the left and halfway down lies within the white border, a tenth of the
  // overlay's height. White of 245 passes the bound of 220; the plain background, with a lightness
  // of 130, would not.
  const QColor border = shot.pixelColor(canvas.left() + 4, canvas.center().y());
  EXPECT_GT(border.lightness(), 220);

  // The file goes missing: the slot invites a click to relink it.
  QFile::remove(framePath);
  // Removing the file changes nothing in the model, so the overlay layer's notification is what
  // prompts the slot to show it as missing.
  model->notify(Notification(DataTypeOverlayLayer, project->layerManager()->overlayLayer()->id(),
                             DataFieldImageCheckCleared));
  EXPECT_TRUE(panel->imageSlot()->isOffline());
  panel->grab().save(QStringLiteral(MATTORA_BUILD_DIR "/overlay-offline.png"));
  // The layout made the window the view's parent. Detaching it leaves this stack variable as the
  // view's only owner.
  view.setParent(nullptr);
}

}  // namespace
}  // namespace mtr::ui::common::test

// The canvas view and scene over a small green-screen document: wheel zoom,
// press routing, panning, the render requests and the background pass, and
// the view's reactions to the document's records.

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include "app/project/canvas.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/prompter.h"
#include "ui/base/settings.h"
#include "ui/canvas/canvascolorwidget.h"
#include "ui/canvas/canvasdownsamplewidget.h"
#include "ui/canvas/canvasnavigation.h"
#include "ui/canvas/canvaszoomwidget.h"
#include "ui/canvas/graphicsitemdeleter.h"
#include "ui/canvas/graphicsitemtype.h"
#include "../scriptedprompter.h"
#include "canvastestsupport.h"

namespace mtr::ui::common::test {
namespace {

// A step goes to the next multiple of five beyond the current percentage, not five points on: 37 %
// goes up to 40 or down to 35, while 100 %, already a multiple, goes to 105 or 95.
TEST(CanvasWheel, StepsFromTheNextMultipleOfFivePercent) {
  struct Case {
    float scale;
    int delta;
    float percent;
  };
  // The ends are clamped: 400 % stays at 400 going up, and 3 % going down stops at 1. A scale of
  // 0.3499999 has to count as 35 %, giving 40 and 30; taken literally, a step up would only reach
  // 35 and seem to do nothing.
  const Case cases[] = {
      {0.37f, 120, 40.0f},  {0.37f, -120, 35.0f}, {1.0f, 120, 105.0f}, {1.0f, -120, 95.0f},
      {4.0f, 120, 400.0f},  {0.03f, -120, 1.0f},  {0.3499999f, 120, 40.0f}, {0.3499999f, -120, 30.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(CanvasView::wheelZoomPercent(c.scale, c.delta), c.percent) << c.scale << " " << c.delta;
  }
}

TEST(CanvasRouting, PressesGoByTheKindOfTheTopItem) {
  struct Case {
    int type;
    CanvasView::PressRoute route;
  };
  // Type 0 stands for no item under the pointer. The canvas outline, text layers and crop items
  // pan like the bare canvas, and types without a route of their own, plain Qt items included,
  // fall back to PressBase.
  const Case cases[] = {
      {0, CanvasView::PressNowhere},
      {CanvasOutlineItemType, CanvasView::PressPan},  {TextLayerItemType, CanvasView::PressPan},
      {CropItemType, CanvasView::PressPan},           {MaskShapeItemType, CanvasView::PressMask},
      {MaskHandleItemType, CanvasView::PressMask},    {MaskControllerItemType, CanvasView::PressBase},
      {ShadowEdgeItemType, CanvasView::PressShadow},  {ShadowHandleItemType, CanvasView::PressShadow},
      {ShadowQuadItemType, CanvasView::PressShadow},  {LayerQuadItemType, CanvasView::PressLayer},
      {LayerScaleItemType, CanvasView::PressLayer},   {LayerRotateItemType, CanvasView::PressLayer},
      {TextQuadItemType, CanvasView::PressText},      {TextScaleItemType, CanvasView::PressText},
      {TextRotateItemType, CanvasView::PressText},    {QGraphicsItem::UserType, CanvasView::PressBase},
      {QGraphicsRectItem::Type, CanvasView::PressBase},
  };
  for (const Case& c : cases) EXPECT_EQ(CanvasView::pressRoute(c.type), c.route) << c.type;
}

TEST(GraphicsItemDeleter, ReleasesTheItemOnlyWhenControlIsBack) {
  QGraphicsScene scene;
  auto* item = new QGraphicsRectItem(0, 0, 10, 10);
  scene.addItem(item);
  QPointer<QObject> deleter;
  {
    QGraphicsRectItem* held = item;
    // Taking the item out of the scene hands its ownership to the caller; otherwise the scene
    // would delete it a second time.
    scene.removeItem(held);
    deleter = new GraphicsItemDeleter<QGraphicsRectItem>(held);
    // The constructor takes the pointer by reference and clears it, so the caller cannot go on
    // using an item that is about to be deleted.
    EXPECT_EQ(held, nullptr);
  }
  EXPECT_FALSE(deleter.isNull()) << "still alive inside the event that released it";
  // Deferred deletes wait for the event loop, which does not run here, so they are delivered by
  // hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(deleter.isNull());
  // A null item is accepted too, and its deleter still has to go through the deferred delete
  // without trouble.
  QGraphicsRectItem* none = nullptr;
  new GraphicsItemDeleter<QGraphicsRectItem>(none);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Records carry their value in a QVariant, so a listener may meet an empty or foreign one. Reading
// it must give the type's default, here layer 1, stage 5 and cache type 1000, and not zeros.
TEST(CanvasValues, AValueOfAnotherTypeReadsAsTheDefault) {
  registerCanvasMetaTypes();
  EXPECT_EQ(renderLayerDataOf(QVariant()), RenderLayerData(1, 5, 1000));
  EXPECT_EQ(renderLayerDataOf(QVariant(QStringLiteral("x"))), RenderLayerData(1, 5, 1000));
  EXPECT_EQ(renderLayerDataOf(QVariant::fromValue(RenderLayerData(0, 3, 1001))), RenderLayerData(0, 3, 1001));
  EXPECT_EQ(notificationValue<app::CanvasColorType>(QVariant(QStringLiteral("x"))), app::CanvasColorForegroundAlpha);
  EXPECT_EQ(notificationValue<app::BatchImageData>(QVariant(3)).result, 1000);
  EXPECT_EQ(QMetaType::fromName("mtr::app::BatchImageData"), QMetaType::fromType<app::BatchImageData>());
}

using CanvasViewTest = CanvasHarness;

// Delivers one wheel event synchronously, at a fixed point and with only a vertical angle delta. A
// delta of 120 is one notch; touchpads send smaller parts of it.
void wheel(QWidget* target, int delta) {
  const QPointF at(400, 300);
  QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(target, &event);
}

TEST_F(CanvasViewTest, TouchpadDeltasAddUpToOneStep) {
  project->canvas().setScale(1.0f);
  // Three deltas of 30 make 90, short of the 120 a step needs, so neither the scale nor the
  // records may change. The fourth completes the step from 100 % to 105 %.
  for (int i = 0; i < 3; ++i) wheel(view->viewport(), 30);
  EXPECT_FLOAT_EQ(project->canvas().scale(), 1.0f);
  EXPECT_TRUE(heard.records.empty());
  wheel(view->viewport(), 30);
  EXPECT_FLOAT_EQ(project->canvas().scale(), 1.05f);
  EXPECT_EQ(project->zoomMode(), 1);
  // The same field marks both ends of a burst: it is posted here at the start, ahead of the zoom
  // itself, and again when the wheel has been still for a while.
  EXPECT_EQ(heardFields(), QList<int>({DataFieldWheelZoomFinished, DataFieldCanvasZoom}));
  EXPECT_TRUE(scene->isZooming()) << "the burst hides the picture";
  // A notched wheel in the same burst: one step a notch, no second burst start.
  wheel(view->viewport(), -240);
  // A delta of -240 is two steps, from 105 % through 100 % to 95 %.
  EXPECT_FLOAT_EQ(project->canvas().scale(), 0.95f);
  EXPECT_EQ(heardFields().count(DataFieldWheelZoomFinished), 1);

  heard.records.clear();
  // The burst ends by itself after a pause, so the test has to let the event loop run. Its end
  // posts the field a second time and then asks for fresh masks and renders.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !scene->isZooming(); }, kEventWaitMs));
  EXPECT_EQ(heardFields(), QList<int>({DataFieldWheelZoomFinished, DataFieldAlphaMasksInvalid,
                                       DataFieldForegroundRenderChanged, DataFieldCompositeRenderChanged}));
  EXPECT_EQ(scene->pendingRequest(), 4);
}

// Follows Qt's rule for the two button arguments: button is the one that changed, buttons are
// those still down. A move therefore has no button but keeps the left one in buttons, and a
// release is the reverse.
void mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &event);
}

TEST_F(CanvasViewTest, ADragOnTheCanvasPansItAndAShortOneDoesNothing) {
  project->canvas().setScale(0.5f);
  project->canvas().setPosition(0, 0);
  QWidget* port = view->viewport();
  const QPoint start(400, 300);
  // Half the platform's drag distance, so this movement must still count as a click: no pan and no
  // record, not even on release.
  const int tiny = QApplication::startDragDistance() / 2;
  mouse(port, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(view->isPanning());
  mouse(port, QEvent::MouseMove, start + QPoint(tiny, 0), Qt::NoButton, Qt::LeftButton);
  mouse(port, QEvent::MouseButtonRelease, start + QPoint(tiny, 0), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(project->canvas().positionX(), 0);
  EXPECT_TRUE(heard.records.empty());

  mouse(port, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
  mouse(port, QEvent::MouseMove, start + QPoint(40, -20), Qt::NoButton, Qt::LeftButton);
  // Mouse pixels are divided by the scale to give canvas units: at 0.5, a drag of (40, -20) moves
  // the position by (80, -40).
  EXPECT_EQ(project->canvas().positionX(), 80);
  EXPECT_EQ(project->canvas().positionY(), -40);
  EXPECT_EQ(heardFields(), QList<int>({DataFieldAlphaMasksInvalid, DataFieldCompositeRenderChanged}));
  // While the button is down the composite is asked for at interim quality; the release below asks
  // for the final one.
  EXPECT_EQ(heard.records.back().value.value<RenderLayerData>().cacheType, CacheTypeInterim);
  heard.records.clear();
  mouse(port, QEvent::MouseButtonRelease, start + QPoint(40, -20), Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(view->isPanning());
  EXPECT_EQ(heardFields(), QList<int>({DataFieldForegroundRenderChanged, DataFieldCompositeRenderChanged}));
  EXPECT_EQ(heard.records.back().value.value<RenderLayerData>().cacheType, CacheTypeFinal);
  // A pan must leave no override cursor behind, because it would stay over the whole application.
  EXPECT_FALSE(QApplication::overrideCursor());
}

// Kept outside the test because a Qt message handler is a plain function pointer and cannot
// capture a local list.
QStringList canvasKeyMessages;

void keepCanvasKeyMessages(QtMsgType, const QMessageLogContext&, const QString& message) {
  canvasKeyMessages << message;
}

// The program prints nothing in normal use: typing on the canvas, the Space
// key's hand included, leaves stderr empty.
TEST_F(CanvasViewTest, KeyPressesPrintNothing) {
  canvasKeyMessages.clear();
  const QtMessageHandler previous = qInstallMessageHandler(keepCanvasKeyMessages);
  // Each key goes to the view and to its viewport, since the two widgets receive key events
  // separately.
  for (int key : {Qt::Key_Space, Qt::Key_A, Qt::Key_Left, Qt::Key_Escape}) {
    QTest::keyPress(view.get(), Qt::Key(key));
    QTest::keyRelease(view.get(), Qt::Key(key));
    QTest::keyPress(view->viewport(), Qt::Key(key));
    QTest::keyRelease(view->viewport(), Qt::Key(key));
  }
  QTest::keyPress(view.get(), Qt::Key_Space);
  // Read between press and release, the only time it can be true, and checked after the previous
  // message handler is back.
  const bool held = view->isSpaceHeld();
  QTest::keyRelease(view.get(), Qt::Key_Space);
  qInstallMessageHandler(previous);
  EXPECT_TRUE(held);
  EXPECT_FALSE(view->isSpaceHeld());
  EXPECT_TRUE(canvasKeyMessages.isEmpty()) << canvasKeyMessages.join('\n').toStdString();
}

TEST_F(CanvasViewTest, ResizingKeepsTheSceneOnTheViewAndRecentresTheCanvas) {
  view->resize(700, 500);
  EXPECT_EQ(scene->sceneRect(), QRectF(0, 0, 700, 500));
  // The centre lies in the area left free by the panel and the margins, cut to whole pixels: (700
  // - 150 - 19) / 2 + 160 = 425.5 gives 425 across, and 241.5 gives 241 down.
  EXPECT_EQ(project->canvas().viewOriginX(), int((700 - 150 - 19) * 0.5 + 150 + 10));
  EXPECT_EQ(project->canvas().viewOriginY(), int((500 - 43 - 25 - 19) * 0.5 + 25 + 10));
  EXPECT_EQ(project->viewportWidth(), 700);
  EXPECT_FALSE(scene->isReady()) << "black until the size holds still";
  // The scene becomes ready only after a pause without resizing, so the fitted scale is checked
  // after the wait: 530 free pixels over a canvas 400 wide give 1.325.
  ASSERT_TRUE(QTest::qWaitFor([&] { return scene->isReady(); }, kEventWaitMs));
  // The fit leaves room for the toolset panel and the margins.
  EXPECT_FLOAT_EQ(project->canvas().scale(), float(700 - 150 - 20) / 400.0f);
}

// The control row along the top and the navigation bar along the bottom sit
// left, right or centred as the setting says, each at its size hint.
TEST_F(CanvasViewTest, TheControlRowAndTheNavigationBarSitWhereTheSettingSays) {
  view->resize(800, 600);
  auto* colour = view->findChild<CanvasColorWidget*>();
  auto* downsample = view->findChild<CanvasDownsampleWidget*>();
  auto* zoom = view->findChild<CanvasZoomWidget*>();
  auto* navigation = view->findChild<CanvasNavigation*>();
  ASSERT_TRUE(colour && downsample && zoom && navigation);
  const QSize c = colour->sizeHint(), s = downsample->sizeHint(), z = zoom->sizeHint(), n = navigation->sizeHint();
  const int row = c.width() + s.width() + z.width();
  // The setting outlives this test, so its old value is kept and put back at the end.
  const int before = Settings::viewerControlsPosition();
  // Position 0 is left, 1 right and 2 centred. On the right the control row touches the edge while
  // the navigation bar keeps one pixel free; centred positions are cut to whole pixels.
  const struct {
    int position;
    int x;
    int nx;
  } cases[] = {{0, 1, 1}, {1, 800 - row, 800 - 1 - n.width()}, {2, int(400 - row * 0.5), int(400 - n.width() * 0.5)}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.position);
    Settings::setViewerControlsPosition(k.position);
    view->layoutControls();
    // The three controls join without gaps, each starting where the one before it ends, one pixel
    // below the top. The navigation bar ends exactly at the view's bottom edge.
    EXPECT_EQ(colour->geometry(), QRect(k.x, 1, c.width(), c.height()));
    EXPECT_EQ(downsample->geometry(), QRect(k.x + c.width(), 1, s.width(), s.height()));
    EXPECT_EQ(zoom->geometry(), QRect(k.x + c.width() + s.width(), 1, z.width(), z.height()));
    EXPECT_EQ(navigation->geometry(), QRect(k.nx, 600 - n.height(), n.width(), n.height()));
  }
  Settings::setViewerControlsPosition(before);
  view->layoutControls();
}

using CanvasSceneTest = CanvasHarness;

TEST_F(CanvasSceneTest, TheLastRequestBeforeAPaintWins) {
  // From here the test judges the scene by its list of renders, one entry for each render a paint
  // sets off.
  scene->watchOnly = true;
  post(DataFieldCompositeRenderChanged, QVariant::fromValue(RenderLayerData(1, 5, CacheTypeInterim)));
  // Replaces the full composite request above instead of joining it: the one render covers only
  // layer 1, the foreground, from stage 3. The interim cache type becomes level 3, and the final
  // type below becomes level 0.
  post(DataFieldLayerRenderUpdated, QVariant::fromValue(RenderLayerData(1, 3, CacheTypeInterim)));
  paint();
  ASSERT_EQ(scene->renders.size(), 1u);
  EXPECT_FALSE(scene->renders[0].all);
  EXPECT_EQ(scene->renders[0].id, project->layerManager()->imageLayerList()->foregroundId());
  EXPECT_EQ(scene->renders[0].stage, 3);
  EXPECT_EQ(scene->renders[0].level, 3);

  scene->renders.clear();
  post(DataFieldCompositeRenderChanged, QVariant::fromValue(RenderLayerData(1, 5, CacheTypeFinal)));
  paint();
  paint();  // a repaint without a request renders nothing
  ASSERT_EQ(scene->renders.size(), 1u);
  EXPECT_TRUE(scene->renders[0].all);
  EXPECT_EQ(scene->renders[0].level, 0);

  // A burst start and end leave the scene as it was; during it, no render.
  scene->renders.clear();
  // Posting the field once starts a burst and posting it again ends it. A render asked for in
  // between is held back, and the first paint after the end renders once.
  post(DataFieldWheelZoomFinished);
  post(DataFieldCompositeRenderChanged);
  paint();
  EXPECT_TRUE(scene->renders.empty());
  post(DataFieldWheelZoomFinished);
  paint();
  EXPECT_EQ(scene->renders.size(), 1u);

  // An output job keeps the render pipeline to itself.
  scene->renders.clear();
  scene->watchOnly = false;
  // The value is the job's state: true suspends the scene at once and false releases it.
  post(DataFieldJobRunning, true, DataTypeForegroundLayer);
  EXPECT_TRUE(scene->isSuspended());
  post(DataFieldJobRunning, false, DataTypeForegroundLayer);
  EXPECT_FALSE(scene->isSuspended());
}

TEST_F(CanvasSceneTest, StaleRecordsMarkTheNamedLayersFromTheirStage) {
  loadPhotos();
  auto* processor = document->renderProcessor().get();
  // Brings both layers back to fully valid interim caches before each case, so that what one case
  // made stale cannot show up in the next.
  const auto rendered = [&] {
    post(DataFieldCompositeRenderChanged, QVariant::fromValue(RenderLayerData(1, 5, CacheTypeInterim)));
    paintSettled();
    // An in and out argument: it goes in as the last stage wanted and, when the cache is not
    // valid, comes back as the first stale stage.
    int stage = 5;
    return processor->isLayerCacheValid(fg, 3, stage) && processor->isLayerCacheValid(bg, 3, stage);
  };
  struct Case {
    int field;
    RenderLayerData data;
    int fgStage;  // first stale stage, 0 when still valid
    int bgStage;
  };
  // A layer record marks only the layer it names, from its stage on. A foreground record reaches
  // further than its data says: given stage 5, it makes the foreground stale from stage 1 and the
  // background from stage 2.
  const Case cases[] = {
      {DataFieldLayerRenderChanged, RenderLayerData(1, 2, CacheTypeInterim), 2, 0},
      {DataFieldLayerRenderChanged, RenderLayerData(0, 3, CacheTypeInterim), 0, 3},
      {DataFieldLayerRenderChanged, RenderLayerData(1, 2, CacheTypeFinal), 0, 0},  // level 0 only
      {DataFieldForegroundRenderChanged, RenderLayerData(1, 5, CacheTypeInterim), 1, 2},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(rendered());
    post(c.field, QVariant::fromValue(c.data));
    // Both start at 5 again because the calls below overwrite them.
    int fgStage = 5, bgStage = 5;
    const bool fgValid = processor->isLayerCacheValid(fg, 3, fgStage);
    const bool bgValid = processor->isLayerCacheValid(bg, 3, bgStage);
    EXPECT_EQ(fgValid ? 0 : fgStage, c.fgStage) << c.field << " " << c.data.layer;
    EXPECT_EQ(bgValid ? 0 : bgStage, c.bgStage) << c.field << " " << c.data.layer;
  }
}

TEST_F(CanvasSceneTest, DrawsTheKeyedSubjectOverTheBackground) {
  loadPhotos();
  post(DataFieldCompositeRenderChanged, QVariant::fromValue(RenderLayerData(1, 5, CacheTypeFinal)));
  const QImage shot = paintSettled();
  ASSERT_FALSE(scene->picture().isNull());
  const QPointF centre = scene->canvasRect().center();
  // Colours are tested by comparison and with wide limits, not exact values, as keying, scaling
  // and blending all shift them a little.
  const QColor subject = shot.pixelColor(centre.toPoint());
  EXPECT_GT(subject.red(), subject.green()) << "the subject, not the backdrop";
  // Four pixels inside the canvas corner, where the photo has only backdrop, so the blue
  // background has to show through.
  const QColor backdrop = shot.pixelColor((scene->canvasRect().topLeft() + QPointF(4, 4)).toPoint());
  EXPECT_GT(backdrop.blue(), 150) << "the background shows where the backdrop was keyed out";
  EXPECT_LT(backdrop.green(), 120);
  const QColor outside = shot.pixelColor(QPoint(2, 300));
  EXPECT_LT(outside.red() + outside.green() + outside.blue(), 60) << "darkened outside the canvas";
}

TEST_F(CanvasSceneTest, RunningOutOfMemoryKeepsThePictureAndSaysSoOnce) {
  auto prompts = std::make_unique<ScriptedPrompter>();
  prompts->buttons.push_back(QMessageBox::Ok);
  // Ownership moves into setPrompter on the next line; this plain pointer stays usable only until
  // the previous prompter is put back at the end.
  ScriptedPrompter* script = prompts.get();
  auto previous = setPrompter(std::move(prompts));
  loadPhotos();
  post(DataFieldCompositeRenderChanged);
  paintSettled();
  const QImage before = scene->picture();
  ASSERT_FALSE(before.isNull());

  // Two paints now fail in a row, yet the log may hold one message only. The last good picture
  // stays on show and the request stays pending.
  scene->failWith = 56;
  post(DataFieldCompositeRenderChanged);
  paint();
  paint();
  // Lets queued work run before the log is read, so a message shown later than the paint is
  // counted too.
  QCoreApplication::processEvents();
  EXPECT_EQ(script->log, QStringList({QStringLiteral("message:Render out of memory")}));
  EXPECT_EQ(scene->picture(), before);
  EXPECT_EQ(scene->pendingRequest(), 4);

  // No new request is posted: the one kept from the failed paints is what renders now.
  scene->failWith = 0;
  paintSettled();
  EXPECT_EQ(scene->pendingRequest(), 1) << "renders again on rebuilt buffers";
  EXPECT_FALSE(scene->picture().isNull());
  setPrompter(std::move(previous));
}

TEST_F(CanvasViewTest, DecodedPhotosLoadDespiteFailedAndUnknownEntries) {
  auto* processor = document->renderProcessor().get();
  // Builds one decoded photo as the import code would hand it over. Only result 1000 carries an
  // image; a failed entry arrives without one.
  const auto entry = [](int kind, const QUuid& id, const QString& path, int result) {
    app::BatchImageData data;
    data.kind = kind;
    data.layerId = id;
    data.path = path;
    data.result = result;
    if (result == 1000) data.image = app::test::decoded(path);
    return QVariant::fromValue(data);
  };
  // The failed entry and the one of unknown kind 2 stand before the good background, so giving up
  // at the first bad entry would leave the background unloaded.
  const QVariantList list = {entry(1, fg->id(), fgPath, 1000), entry(0, bg->id(), bgPath, 1005),
                             entry(2, bg->id(), bgPath, 1000), entry(0, bg->id(), bgPath, 1000)};
  post(DataFieldLoadLayerImage, list);
  // Only the two photos that loaded post a layer record; the foreground, mask and composite
  // records follow once for the whole list.
  EXPECT_TRUE(processor->isLayerLoaded(fg->id()));
  EXPECT_TRUE(processor->isLayerLoaded(bg->id()));
  // The view hears the record first; its own posts reach everybody before
  // the record itself reaches the recorder.
  EXPECT_EQ(heardFields(), QList<int>({DataFieldLayerRenderChanged, DataFieldLayerRenderChanged,
                                       DataFieldForegroundRenderChanged, DataFieldAlphaMasksInvalid,
                                       DataFieldCompositeRenderChanged, DataFieldLoadLayerImage}));
}

TEST_F(CanvasViewTest, TheMatteSwitchAndThePickModeAskForAFullRender) {
  auto* processor = document->renderProcessor().get();
  post(DataFieldCanvasColorView, QVariant::fromValue(app::CanvasColorForegroundAlpha));
  EXPECT_TRUE(processor->isForegroundAlphaView());
  // Both switches change what the render produces, so each one discards the composite and the
  // masks before asking for new renders. The view posts these four while handling the record,
  // which is why the record itself is heard last.
  const QList<int> matte = {DataFieldCompositeInvalid, DataFieldAlphaMasksInvalid, DataFieldForegroundRenderChanged,
                            DataFieldCompositeRenderChanged};
  EXPECT_EQ(heardFields(), matte + QList<int>{DataFieldCanvasColorView});
  post(DataFieldCanvasColorView, QVariant::fromValue(app::CanvasColorFullColor));
  EXPECT_FALSE(processor->isForegroundAlphaView());

  // Switching back to full colour has posted records of its own, which would otherwise mix with
  // those of the pick mode.
  heard.records.clear();
  post(DataFieldColorPickMode, true);
  EXPECT_TRUE(processor->isPickMode());
  EXPECT_EQ(heardFields(), matte + QList<int>{DataFieldColorPickMode});
}

TEST_F(CanvasViewTest, ARemovedPhotoGivesBackItsOwnBuffers) {
  auto* processor = document->renderProcessor().get();
  loadPhotos();
  auto other = std::make_shared<app::ForegroundImageLayer>(QStringLiteral("other"), fgPath);
  other->setSize(QSize(300, 200));
  ASSERT_EQ(project->layerManager()->addForegroundLayer(other), 0);
  ASSERT_EQ(processor->loadLayerImage(other, app::test::decoded(fgPath)), 0);
  // Makes the first photo current again, so the removal below concerns a loaded photo that is not
  // on show.
  project->layerManager()->setCurrentForegroundId(fg->id());

  // The buffers are released by the id in the notification, not by what is current: the other
  // photo loses its own and the one on show keeps them.
  model->notifyRemoved(Notification(DataTypeForegroundLayer, other->id(), DataFieldObject));
  EXPECT_FALSE(processor->isLayerLoaded(other->id())) << "not the photo on show, yet its memory goes";
  EXPECT_TRUE(processor->isLayerLoaded(fg->id()));
  model->notifyRemoved(Notification(DataTypeBackgroundLayer, bg->id(), DataFieldObject));
  EXPECT_FALSE(processor->isLayerLoaded(bg->id()));
}

// A photo with its own settings is framed in yellow along the view's edge
// for as long as it is current and keeps them.
TEST_F(CanvasSceneTest, APhotoWithItsOwnSettingsIsFramedInYellow) {
  loadPhotos();
  const QColor yellow(251, 243, 27);
  // One pixel in the middle of each edge of the 800 by 600 view, so a frame missing on one side
  // gives a count below four.
  const QPoint edges[] = {QPoint(0, 300), QPoint(799, 300), QPoint(400, 0), QPoint(400, 599)};
  // Paints afresh at each call and compares exact colours, so a blended or half transparent frame
  // would not count.
  auto frameShown = [&] {
    const QImage picture = paint();
    int yellowEdges = 0;
    for (const QPoint& p : edges) yellowEdges += picture.pixelColor(p) == yellow ? 1 : 0;
    return yellowEdges;
  };
  EXPECT_EQ(frameShown(), 0);
  // The layer's flag and the record go together here: the flag holds the state and the record
  // tells the scene about the change. Both are undone below, and the frame must then be gone from
  // all four edges.
  fg->setUnique(true);
  post(DataFieldUniqueSettings, true, DataTypeForegroundLayer, fg->id());
  EXPECT_TRUE(scene->showsUniqueFrame());
  EXPECT_EQ(frameShown(), 4);
  fg->setUnique(false);
  post(DataFieldUniqueSettings, false, DataTypeForegroundLayer, fg->id());
  EXPECT_EQ(frameShown(), 0);
}

}  // namespace
}  // namespace mtr::ui::common::test

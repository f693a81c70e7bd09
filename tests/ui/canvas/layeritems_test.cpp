/*
 * Drives the canvas frame of a layer and its scale and rotate handles with synthetic mouse and
 * keyboard input, then reads the result back from three places: the placement stored in the
 * project, the notifications the model posts, and, for a foreground drag, the rendered picture.
 * The fixture fetches the view's handler, and its helpers feed presses, moves and releases
 * straight into it. The last test goes through the viewport instead, so that the view chooses the
 * item. A drag is written as interim on each move and as final on release. Recorded notifications
 * are cleared before a gesture, because the checks read them by position from the front.
 */
#include <QApplication>
#include <QGraphicsSceneHoverEvent>
#include <QMouseEvent>
#include <QTest>

#include <cmath>

#include "app/items/transformationtransformitem.h"
#include "app/project/imagelayerlist.h"
#include "app/project/imagelayersettings.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/render/layergeometry.h"
#include "canvastestsupport.h"
#include "ui/canvas/graphicsitemtype.h"
#include "ui/canvas/layergraphicsitems.h"
#include "ui/canvas/layeritemshandler.h"
#include "ui/model/projectmetatypes.h"

using namespace mtr::ui::common;
using namespace mtr::ui::common::test;
using mtr::app::TransformationTransformItem;

namespace {

class LayerItemsTest : public CanvasHarness {
protected:
  void SetUp() override {
    CanvasHarness::SetUp();
    // Half zoom makes the division by the zoom visible in the expected numbers: 100 px over a 400
    // unit gives 0.5 here, where leaving the zoom out would give 0.25.
    project->canvas().setScale(0.5f);
    handler = view->layerItemsHandler();
  }
  void TearDown() override {
    // The foreground drag test installs a clock that reads clockMs of this fixture, so it is taken
    // out while the fixture still exists.
    model->setClock(nullptr);
    // The modifier state belongs to the application and outlives a test. Releasing Ctrl here also
    // covers a test that a failed ASSERT ended while the key was down.
    QTest::keyRelease(view.get(), Qt::Key_Control);
    CanvasHarness::TearDown();
  }

  // Looks the stored item up afresh on each call, so a check after a gesture reads what the
  // project holds then. The foreground is reached through the current foreground settings, other
  // layers by id. Callers dereference the result directly, so the id has to name an existing
  // layer.
  std::shared_ptr<TransformationTransformItem> placement(const QUuid& id) {
    const auto layers = project->layerManager();
    if (id == layers->imageLayerList()->foregroundId())
      return mtr::app::transformationItemOf(layers->currentForegroundSettings()->transformList());
    return mtr::app::transformationItemOf(layers->layerSettings(id)->transformList());
  }
  // The background's frame, placed.
  void showBackground() {
    // The frame is added first and then placed by the update. The records are dropped last, so a
    // test's first recorded entry comes from its own gesture.
    handler->addLayerItems(bg->id());
    handler->updateLayerItems();
    ASSERT_TRUE(handler->quadItem());
    heard.records.clear();
  }

  // The result tells whether the handler took the press; false leaves it to the view, which may
  // then pan.
  bool press(QGraphicsItem* item, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent event(QEvent::MouseButtonPress, at, at, button, button, Qt::NoModifier);
    return handler->mousePress(item, &event);
  }
  void move(QPointF at) {
    // As Qt reports a move during a drag, no button caused the event, while the left one is listed
    // as held.
    QMouseEvent event(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    handler->mouseMove(&event);
  }
  void release(QPointF at) {
    QMouseEvent event(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    handler->mouseRelease(&event);
  }
  // The events built by press, move and release carry no modifier, so Ctrl can reach the handler
  // only through the keyboard state set here. The assertion makes sure the key press really
  // changed that state.
  void holdCtrl() {
    QTest::keyPress(view.get(), Qt::Key_Control, Qt::ControlModifier);
    ASSERT_TRUE(QApplication::keyboardModifiers() & Qt::ControlModifier);
  }

  // Each write posts the transform, then the layer's render records.
  void expectWritePosted(const QUuid& layerId, int kind, int cacheType) {
    // At least three rather than exactly three: a foreground write is followed by a further
    // record, which its test checks separately.
    ASSERT_GE(heard.records.size(), 3u);
    EXPECT_EQ(int(heard.records[0].field), int(DataFieldLayerTransform));
    EXPECT_EQ(heard.records[0].id, layerId);
    for (size_t i : {1u, 2u}) {
      EXPECT_EQ(int(heard.records[i].field), i == 1 ? int(DataFieldLayerRenderChanged) : int(DataFieldLayerRenderUpdated));
      // Only the transform record carries the layer's id. The two render records carry the
      // document's id and name the layer by its kind inside the value.
      EXPECT_EQ(heard.records[i].id, document->id());
      EXPECT_EQ(heard.records[i].value.value<RenderLayerData>(), RenderLayerData(kind, 2, cacheType));
    }
    // Interim and final differ only in the cache type inside the value. The notification state
    // itself is final on every record, even for the moves in the middle of a drag.
    for (const Notification& n : heard.records) EXPECT_EQ(n.state, NotificationModel::kFinal);
  }

  LayerItemsHandler* handler = nullptr;
  // The model's clock, where a test sets it.
  qint64 clockMs = 0;
};

TEST_F(LayerItemsTest, TheFrameCoversThePlacedImageAndTheHandlesSitAtItsCentre) {
  auto item = placement(bg->id());
  // The placement is changed before the frame exists, so the frame has to take its transform from
  // the stored item and not from an earlier drag.
  item->setTranslateX(0.25);
  item->setRotation(30);
  showBackground();
  auto* quad = handler->quadItem();
  EXPECT_EQ(quad->type(), int(LayerQuadItemType));
  EXPECT_EQ(quad->rect(), QRectF(0, 0, 400, 300));

  // The expected matrix is the layer's placement followed by the canvas transform. With QTransform
  // the left operand applies first, so swapping the two would rotate and shift the layer after the
  // zoom instead of before it.
  QTransform expected;
  mtr::app::buildLayerTransform(item.get(), 400, 300, 400, 300, expected, orv::image::OvDownsampleFactor(0));
  expected *= project->canvas().transform();
  EXPECT_EQ(quad->sceneTransform(), expected);
  EXPECT_EQ(quad->sceneCentre(), expected.map(QPointF(200, 150)));
  EXPECT_EQ(handler->rotateItem()->pos(), quad->sceneCentre());
  EXPECT_DOUBLE_EQ(quad->handleRotation(), 30.0);
  // Ignoring transformations keeps the handle at the same pixel size at any zoom.
  EXPECT_TRUE(quad->scaleHandle()->flags() & QGraphicsItem::ItemIgnoresTransformations);

  // Hovered, each handle draws more than its square and circle: the 66 px
  // arrows and the 82 px arc must lie inside what the scene repaints.
  auto* scaleHandle = quad->scaleHandle();
  auto* rotateHandle = handler->rotateItem();
  for (QGraphicsItem* handle : std::initializer_list<QGraphicsItem*>{scaleHandle, rotateHandle}) {
    QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
    scene->sendEvent(handle, &enter);
  }
  EXPECT_TRUE(scaleHandle->isHovered());
  EXPECT_TRUE(scaleHandle->boundingRect().contains(QRectF(-33, -33, 66, 66)));
  EXPECT_TRUE(rotateHandle->boundingRect().contains(QRectF(-82, -82, 164, 164)));
  QGraphicsSceneHoverEvent leave(QEvent::GraphicsSceneHoverLeave);
  // Only the scale handle is left; the rotate handle stays hovered. Its shape is still the 22 px
  // square around (0, -81), so the larger area it repaints does not become clickable.
  scene->sendEvent(scaleHandle, &leave);
  EXPECT_FALSE(scaleHandle->isHovered());
  EXPECT_EQ(scaleHandle->boundingRect(), QRectF(-9, -9, 18, 18));
  EXPECT_EQ(rotateHandle->shape().boundingRect(), QRectF(-11, -92, 22, 22));

  // Hiding keeps both items, which can still be queried, while removing them makes both getters
  // return null.
  handler->setLayerItemsVisible(false);
  EXPECT_FALSE(quad->isVisible());
  EXPECT_FALSE(handler->rotateItem()->isVisible());
  handler->removeLayerItems();
  EXPECT_FALSE(handler->quadItem());
  EXPECT_FALSE(handler->rotateItem());

  // A layer that no longer exists gives an empty frame, and presses write nothing.
  handler->addLayerItems(QUuid::createUuid());
  ASSERT_TRUE(handler->quadItem());
  EXPECT_TRUE(handler->quadItem()->rect().isEmpty());
  heard.records.clear();
  // The press on an empty frame is still taken, so it does not fall through to panning, yet the
  // whole gesture posts nothing because there is no placement to write.
  EXPECT_TRUE(press(handler->quadItem(), QPointF(10, 10)));
  move(QPointF(50, 10));
  release(QPointF(50, 10));
  EXPECT_TRUE(heard.records.empty());
}

TEST_F(LayerItemsTest, ADragMovesByTheCanvasUnitAtTheZoomAndPostsInterimThenFinal) {
  showBackground();
  const QPointF start(400, 300);
  ASSERT_TRUE(press(handler->quadItem(), start));
  move(start + QPointF(100, -30));
  // unit = int(400 x 0.5 + 1 x 400 x 0.5) = 400 across, 300 down; zoom 0.5.
  EXPECT_DOUBLE_EQ(placement(bg->id())->translateX(), 100.0 / (400 * 0.5));
  // Up on screen is negative: -30 / 150 = -0.2. Across, 100 / 200 gives 0.5, which is the starting
  // value for the second drag below.
  EXPECT_DOUBLE_EQ(placement(bg->id())->translateY(), -30.0 / (300 * 0.5));
  expectWritePosted(bg->id(), LayerTypeBackground, CacheTypeInterim);

  heard.records.clear();
  // The release is at the position of the last move, so the placement does not change, but the
  // final record must be posted all the same to end the interim state.
  release(start + QPointF(100, -30));
  expectWritePosted(bg->id(), LayerTypeBackground, CacheTypeFinal);

  // The next drag starts from where the last one left the layer; a mirrored
  // scale measures the unit by its size.
  placement(bg->id())->setScaleX(-2.0);
  // The unit is now int(400 x 0.5 + 2 x 400 x 0.5) = 600, so 60 px add 60 / 300 = 0.2 and the
  // result is 0.7. There is no move in between: the release alone applies the whole distance.
  ASSERT_TRUE(press(handler->quadItem(), start));
  release(start + QPointF(60, 0));
  EXPECT_DOUBLE_EQ(placement(bg->id())->translateX(), 0.5 + 60.0 / (600 * 0.5));

  // With no zoom to divide by, the layer stays where it was rather than
  // being sent to infinity.
  project->canvas().setScale(0.0f);
  ASSERT_TRUE(press(handler->quadItem(), start));
  release(start + QPointF(60, 10));
  EXPECT_DOUBLE_EQ(placement(bg->id())->translateX(), 0.5 + 60.0 / (600 * 0.5));
  EXPECT_TRUE(std::isfinite(placement(bg->id())->translateY()));
}

TEST_F(LayerItemsTest, CtrlLocksTheAxisAfterTheFirstLongStep) {
  showBackground();
  holdCtrl();
  const QPointF start(400, 300);
  struct Case {
    QPointF firstStep;
    QPointF then;
    double x, y;  // expected translation
  };
  // The expected values divide by 200 and 150, the 400 and 300 units at half zoom. In the first
  // case (3, 4) is exactly 5 px from the start, so both axes count. In the second, 20 px down
  // picks the vertical axis, and the later 40 px across are dropped. In the third, a step to the
  // left locks the horizontal axis for later movement to the right as well.
  const Case cases[] = {
      // steps of at most 5 px leave the axis free
      {{3, 3}, {3, 4}, 3 / 200.0, 4 / 150.0},
      // straight down: vertical only
      {{1, 20}, {40, 30}, 0.0, 30 / 150.0},
      // to the right: horizontal only
      {{-20, 2}, {40, 30}, 40 / 200.0, 0.0},
  };
  for (const Case& c : cases) {
    // Each drag adds to the stored translation, so without this reset a case would start from the
    // result of the one before.
    placement(bg->id())->setTranslateX(0);
    placement(bg->id())->setTranslateY(0);
    ASSERT_TRUE(press(handler->quadItem(), start));
    move(start + c.firstStep);
    move(start + c.then);
    release(start + c.then);
    EXPECT_DOUBLE_EQ(placement(bg->id())->translateX(), c.x) << c.firstStep.x() << "," << c.firstStep.y();
    EXPECT_DOUBLE_EQ(placement(bg->id())->translateY(), c.y) << c.firstStep.x() << "," << c.firstStep.y();
  }
  // The lock goes with Ctrl.
  placement(bg->id())->setTranslateX(0);
  placement(bg->id())->setTranslateY(0);
  ASSERT_TRUE(press(handler->quadItem(), start));
  move(start + QPointF(0, 20));
  // Ctrl goes up in the middle of the drag. The next move counts its full 40 px from the press,
  // not just the part after the key was released, which gives 40 / 200 = 0.2.
  QTest::keyRelease(view.get(), Qt::Key_Control);
  move(start + QPointF(40, 20));
  release(start + QPointF(40, 20));
  EXPECT_DOUBLE_EQ(placement(bg->id())->translateX(), 40 / 200.0);
}

TEST_F(LayerItemsTest, RotationFollowsThePointerAndCtrlSnapsTo45) {
  showBackground();
  auto* rotate = handler->rotateItem();
  const QPointF c = handler->quadItem()->sceneCentre();
  // At this radius one pixel is about 0.03 degrees, so rounding a pointer position to whole pixels
  // stays within the 0.05 tolerance used below.
  const double r = 2000;
  // The press straight above the centre; the pointer then turned by `degrees`
  // clockwise on screen.
  auto at = [&](double degrees) {
    const double a = (90.0 - degrees) * M_PI / 180.0;
    // Screen y grows downwards, hence the minus before the sine. 0 degrees gives (0, -r), straight
    // above the centre, and 90 gives (r, 0), to its right, which is a clockwise turn.
    return c + QPointF(r * std::cos(a), -r * std::sin(a));
  };
  struct Case {
    double turn;
    bool ctrl;
    double expected;
  };
  // The snap rounds to the nearest multiple of 45: 22.4 is under the halfway mark of 22.5 and
  // gives 0, 23 gives 45, and 200 gives 180. A snapped 359 becomes 360 and is not wrapped to 0,
  // while a free turn of -90 is stored as 270.
  const Case cases[] = {{22.4, false, 22.4}, {22.4, true, 0}, {23, true, 45},
                        {359, true, 360},   {-90, false, 270}, {200, true, 180}};
  for (const Case& c2 : cases) {
    placement(bg->id())->setRotation(0);
    if (c2.ctrl) holdCtrl();
    ASSERT_TRUE(press(rotate, at(0)));
    // The handle is selected only for the time between press and release.
    EXPECT_TRUE(rotate->isSelected());
    move(at(c2.turn));
    release(at(c2.turn));
    EXPECT_FALSE(rotate->isSelected());
    EXPECT_NEAR(placement(bg->id())->rotation(), c2.expected, 0.05) << c2.turn << (c2.ctrl ? " ctrl" : "");
    QTest::keyRelease(view.get(), Qt::Key_Control);
  }
  // A right click turns it back.
  heard.records.clear();
  // The last case left the layer at 180 degrees, so the reset is a real change. It is written as
  // final by the press itself, with no release needed.
  EXPECT_TRUE(press(rotate, at(0), Qt::RightButton));
  EXPECT_DOUBLE_EQ(placement(bg->id())->rotation(), 0.0);
  expectWritePosted(bg->id(), LayerTypeBackground, CacheTypeFinal);
}

TEST_F(LayerItemsTest, TheScaleHandleScalesUniformlyWithinItsLimitsAndResetsKeepingTheMirror) {
  showBackground();
  auto* scale = handler->quadItem()->scaleHandle();
  const QPointF start(400, 300);
  struct Case {
    QPointF from;  // scale at the press
    double dy;
    QPointF expected;
  };
  // Vertical travel alone scales, 0.01 per pixel here, and the 30 px sideways in each move have no
  // effect. An uneven 2.0 and 0.5 becomes 2.0 on both axes at once. The result stays within 0.1
  // and 5: 2.0 - 10 ends at 0.1 and 2.0 + 10 at 5. A mirrored axis keeps its sign, so -1.0 grows
  // to -1.5.
  const Case cases[] = {{{2.0, 0.5}, 0, {2.0, 2.0}},     {{2.0, 0.5}, 50, {2.5, 2.5}},
                        {{2.0, 1.0}, -1000, {0.1, 0.1}}, {{2.0, 1.0}, 1000, {5.0, 5.0}},
                        {{-1.0, 1.0}, 50, {-1.5, 1.5}}};
  for (const Case& c : cases) {
    placement(bg->id())->setScaleX(c.from.x());
    placement(bg->id())->setScaleY(c.from.y());
    ASSERT_TRUE(press(scale, start));
    EXPECT_TRUE(scale->isSelected());
    move(start + QPointF(30, c.dy));
    // Checked before the release, because the stored placement already has to follow each move.
    EXPECT_DOUBLE_EQ(placement(bg->id())->scaleX(), c.expected.x()) << c.dy;
    EXPECT_DOUBLE_EQ(placement(bg->id())->scaleY(), c.expected.y()) << c.dy;
    release(start + QPointF(30, c.dy));
    EXPECT_FALSE(scale->isSelected());
  }

  placement(bg->id())->setScaleX(-1.3);
  placement(bg->id())->setScaleY(0.8);
  heard.records.clear();
  EXPECT_TRUE(press(scale, start, Qt::RightButton));
  // The reset restores the size and not the sign, so -1.3 becomes -1 and the layer stays mirrored.
  EXPECT_DOUBLE_EQ(placement(bg->id())->scaleX(), -1.0);
  EXPECT_DOUBLE_EQ(placement(bg->id())->scaleY(), 1.0);
  expectWritePosted(bg->id(), LayerTypeBackground, CacheTypeFinal);
}

TEST_F(LayerItemsTest, MiddlePressesAndTheSpaceBarLeaveTheViewToPan) {
  showBackground();
  QGraphicsItem* items[] = {handler->quadItem(), handler->quadItem()->scaleHandle(), handler->rotateItem()};
  for (QGraphicsItem* item : items) EXPECT_FALSE(press(item, QPointF(400, 300), Qt::MiddleButton));
  // A right press on the frame pans too.
  EXPECT_FALSE(press(handler->quadItem(), QPointF(400, 300), Qt::RightButton));

  QTest::keyPress(view.get(), Qt::Key_Space);
  ASSERT_TRUE(view->isSpaceHeld());
  // With Space held, the frame gives up the left press, but both handles still take theirs. Even
  // so, the move and release that follow with Space down must write nothing.
  EXPECT_FALSE(press(handler->quadItem(), QPointF(400, 300)));
  EXPECT_TRUE(press(handler->quadItem()->scaleHandle(), QPointF(400, 300)));
  EXPECT_TRUE(press(handler->rotateItem(), QPointF(400, 300)));
  move(QPointF(500, 400));
  release(QPointF(500, 400));
  QTest::keyRelease(view.get(), Qt::Key_Space);
  EXPECT_TRUE(heard.records.empty());
  EXPECT_DOUBLE_EQ(placement(bg->id())->translateX(), 0.0);
}

TEST_F(LayerItemsTest, DraggingTheForegroundOnThePositionToolsetRerendersItAndMovesThePicture) {
  loadPhotos();
  project->canvas().setScale(1.0f);
  project->setCurrentToolset(mtr::app::ToolsetPosition);
  project->setCurrentLayerType(LayerTypeForeground);
  // No layer is added by hand here: the toolset and the current layer type, set just before,
  // decide that the foreground gets the frame.
  view->updateToolItems();
  ASSERT_TRUE(handler->quadItem());
  const QUuid fgId = project->layerManager()->imageLayerList()->foregroundId();
  EXPECT_EQ(handler->quadItem()->layerId(), fgId);
  ASSERT_TRUE(QTest::qWaitFor([&] { return scene->isReady(); }, kEventWaitMs));
  const QImage before = paintSettled();
  // The drag's moves are interim records, which the throttled scene hears
  // at most once an interval: on the model's clock, held here, the interval
  // since the canvas's last interim record has passed when the drag starts,
  // however quickly the machine got here.
  model->setClock([this] { return clockMs; });
  clockMs += 1000;

  // Through the view, as the user drags: press inside the photo, off the handles.
  const QPoint start = view->mapFromScene(handler->quadItem()->mapToScene(QPointF(40, 40)));
  // A graphics view receives its mouse events on the viewport widget, so events meant to take the
  // user's path have to be sent there.
  QWidget* port = view->viewport();
  auto mouse = [port](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), port->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(port, &event);
  };
  scene->renders.clear();
  heard.records.clear();
  mouse(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
  EXPECT_FALSE(view->isPanning());
  mouse(QEvent::MouseMove, start + QPoint(20, 0), Qt::NoButton, Qt::LeftButton);
  // unit = int(400 x 0.5 + 300 x 0.5) = 350 at zoom 1.
  EXPECT_DOUBLE_EQ(placement(fgId)->translateX(), 20.0 / 350);
  expectWritePosted(fgId, LayerTypeForeground, CacheTypeInterim);
  // The moved foreground also makes the alpha masks stale, which is posted after the three records
  // common to each write.
  EXPECT_EQ(int(heard.records[3].field), int(DataFieldAlphaMasksInvalid));
  // While dragging, the photo re-renders from the key stage at the quick level.
  auto renderedAt = [&](int level) {
    // Searches all renders so far instead of the last one, since others may arrive around the one
    // wanted.
    for (const auto& r : scene->renders) {
      if (!r.all && r.stage == 2 && r.level == level) return true;
    }
    return false;
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return renderedAt(3); }, kEventWaitMs));
  mouse(QEvent::MouseMove, start + QPoint(70, 0), Qt::NoButton, Qt::LeftButton);
  scene->renders.clear();
  mouse(QEvent::MouseButtonRelease, start + QPoint(70, 0), Qt::LeftButton, Qt::NoButton);
  // The distance is measured from the press, so the earlier 20 px are not added again: 70 / 350 =
  // 0.2.
  EXPECT_DOUBLE_EQ(placement(fgId)->translateX(), 70.0 / 350);
  // A quick render asked for by the last move may still arrive after the list was cleared, so the
  // wait lasts until the newest entry is at full level.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !scene->renders.empty() && scene->renders.back().level == 0; }, kEventWaitMs));
  EXPECT_FALSE(scene->renders.back().all);
  EXPECT_EQ(scene->renders.back().stage, 2);
  EXPECT_EQ(scene->renders.back().level, 0);

  // The subject moved 70 px on screen, and the frame with it.
  const QPoint origin = view->mapFromScene(project->canvas().transform().map(QPointF(0, 0)));
  // Walks right along the row through the canvas origin and returns the first x whose colour
  // differs from the starting pixel, or -1 if the row is uniform. The start, 180 px left of the
  // origin, therefore has to lie on the backdrop in both pictures.
  auto subjectLeftEdge = [&](const QImage& picture) {
    const QRgb backdrop = picture.pixel(origin.x() - 180, origin.y());
    for (int x = origin.x() - 180; x < origin.x() + 190; ++x) {
      if (picture.pixel(x, origin.y()) != backdrop) return x;
    }
    return -1;
  };
  const QImage after = paintSettled();
  ASSERT_GT(subjectLeftEdge(before), 0);
  EXPECT_NEAR(subjectLeftEdge(after) - subjectLeftEdge(before), 70, 1);
  EXPECT_NEAR(handler->quadItem()->sceneCentre().x() - origin.x(), 70, 1);
}

}  // namespace

// The mask outline on the canvas: its geometry edits, and the handler that
// builds it from the document, turns clicks into points and writes it back.

#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QMouseEvent>

#include <cmath>

#include "app/items/dualcontrolmaskhandle.h"
#include "app/items/mask.h"
#include "app/items/maskhandle.h"
#include "app/items/masklist.h"
#include "app/items/monocontrolmaskhandle.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/render/maskoutline.h"
#include "ui/canvas/graphicsitemtype.h"
#include "ui/canvas/maskcontrollergraphicsitem.h"
#include "ui/canvas/maskhandlegraphicsitem.h"
#include "ui/canvas/maskitemshandler.h"
#include "ui/canvas/maskshapegraphicsitem.h"
#include "ui/model/signalslotcontroller.h"
#include "../scriptedprompter.h"
#include "canvastestsupport.h"

namespace mtr::ui::common::test {
namespace {

constexpr int kMasksToolset = 3;

// Largest distance from a dense sampling of `a` to the polyline of `b`.
double pathDistance(const QPainterPath& a, const QPainterPath& b) {
  // The measure is one-sided: if `a` covers just a part of `b`, the result is still near 0.
  // Callers that want equal curves measure both ways. `b` is sampled ten times as densely as `a`,
  // so that its polyline stays close to the true curve.
  QPolygonF polygon;
  for (int i = 0; i <= 4000; ++i) polygon << b.pointAtPercent(i / 4000.0);
  double worst = 0;
  for (int i = 0; i <= 400; ++i) {
    const QPointF p = a.pointAtPercent(i / 400.0);
    double best = 1e9;
    for (int k = 0; k + 1 < polygon.size(); ++k) {
      const QPointF u = polygon[k];
      const QPointF v = polygon[k + 1];
      const QPointF d = v - u;
      const double len = QPointF::dotProduct(d, d);
      // Projects p onto the segment and clamps to its ends; `len` is the squared length. For u (0,
      // 0), v (10, 0) and p (12, 5), t is 120 / 100, clamped to 1, and the distance is taken to
      // (10, 0), about 5.4. A segment of zero length uses its start, which avoids dividing by
      // zero.
      const double t = len > 0 ? std::clamp(QPointF::dotProduct(p - u, d) / len, 0.0, 1.0) : 0.0;
      const QPointF q = u + t * d;
      best = std::min(best, std::hypot(p.x() - q.x(), p.y() - q.y()));
    }
    worst = std::max(worst, best);
  }
  return worst;
}

class MaskItemsTest : public CanvasHarness {
protected:
  void SetUp() override {
    CanvasHarness::SetUp();
    project->setCurrentToolset(kMasksToolset);
    settings = project->layerManager()->currentForegroundSettings();
    ASSERT_TRUE(settings);
    handler = view->maskItemsHandler();
    hub = document->signalSlotController().get();
    // Both signals are written as text into one list, so a single comparison checks their values
    // and also the order in which they came.
    QObject::connect(hub, &SignalSlotController::SignalCanvasMaskDragDropClosed,
                     [this](bool c) { emitted << QStringLiteral("closed:%1").arg(c ? "true" : "false"); });
    QObject::connect(hub, &SignalSlotController::SignalCanvasMaskEnableClosed,
                     [this](bool c) { emitted << QStringLiteral("enable:%1").arg(c ? "true" : "false"); });
    // The recorder takes mask and document records here; the exact field lists compared in the
    // tests depend on this choice.
    heard.setModel(model, {DataTypeMask, DataTypeDocument});
  }

  // Stores a mask the way the document holds it and makes it the selected one. The selection
  // matters because the write-back on release finds its mask through it. Tests that loop leave
  // their earlier masks in the list; these share a name and are told apart by id.
  app::MaskPtr addMask(std::vector<app::MaskHandlePtr> handles, bool closed) {
    auto mask = std::make_shared<app::Mask>(QStringLiteral("Mask #1"), true, false, closed, true, 0);
    for (auto& h : handles) mask->addHandle(h);
    settings->maskList().addMask(mask);
    settings->maskList().setCurrentSelectedMaskIndex(mask->id());
    return mask;
  }

  static app::MaskHandlePtr corner(double x, double y) { return std::make_shared<app::MaskHandle>(QPointF(x, y)); }

  // Three points, the middle one curved.
  static std::vector<app::MaskHandlePtr> cornerCurveCorner() {
    // The control positions are offsets from the point, not canvas positions: the curve's controls
    // here lie at (90, 0) and (150, 40).
    return {corner(10, 10),
            std::make_shared<app::DualControlMaskHandle>(QPointF(120, 20), QPointF(-30, -20), QPointF(30, 20)),
            corner(100, 150)};
  }

  // Building the outline already posts whether it can be closed, so the records are cleared
  // afterwards and a test sees only what its own edits post. The result is null if the handler
  // finds no such mask.
  MaskShapeGraphicsItem* show(const app::MaskPtr& mask) {
    handler->addMaskItems(mask->id());
    heard.records.clear();
    return handler->maskShape();
  }

  // Sends only the press. Adding a point or closing the outline happens on it, but the stored mask
  // changes on the release, so a test that checks the mask has to call release() too. Without an
  // item the press goes to the outline itself.
  void click(const QPointF& viewPosition, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             QGraphicsItem* item = nullptr) {
    QMouseEvent press(QEvent::MouseButtonPress, viewPosition, view->viewport()->mapToGlobal(viewPosition),
                      Qt::LeftButton, Qt::LeftButton, modifiers);
    handler->mousePress(item ? item : handler->maskShape(), &press);
  }

  void release() {
    // The position is left at the origin because the release is used only to trigger the
    // write-back.
    QMouseEvent event(QEvent::MouseButtonRelease, QPointF(), QPointF(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    handler->mouseRelease(&event);
  }

  // Reduces the records to their fields in the order posted, so a test can compare a whole
  // sequence and would notice an extra record as well as a missing one.
  QList<int> maskFields() const {
    QList<int> fields;
    for (const Notification& n : heard.records) fields << int(n.field);
    return fields;
  }

  app::ForegroundImageLayerSettingsPtr settings;
  MaskItemsHandler* handler = nullptr;
  SignalSlotController* hub = nullptr;
  QStringList emitted;
};

TEST_F(MaskItemsTest, OutlineMatchesTheRenderedCurveOfTheMask) {
  auto mask = addMask(cornerCurveCorner(), true);
  MaskShapeGraphicsItem* shape = show(mask);
  ASSERT_TRUE(shape);
  // The expected path is built from the stored mask by the application's own outline functions, so
  // the canvas cannot drift from them unnoticed.
  EXPECT_EQ(shape->outlinePath(), app::maskOutlinePath(app::maskOutlinePoints(*mask), true));
}

TEST_F(MaskItemsTest, SplitPutsThePointOnTheClickAndKeepsTheCurve) {
  struct Case {
    const char* name;
    bool curved;
    double percent;
  };
  for (const Case& c : {Case{"straight", false, 0.3}, Case{"curved", true, 0.37}, Case{"curved end", true, 0.81}}) {
    SCOPED_TRACE(c.name);
    std::vector<app::MaskHandlePtr> handles;
    if (c.curved) {
      handles = {std::make_shared<app::DualControlMaskHandle>(QPointF(20, 100), QPointF(-10, 60), QPointF(10, -60)),
                 std::make_shared<app::DualControlMaskHandle>(QPointF(220, 100), QPointF(-40, -90), QPointF(40, 90))};
    } else {
      handles = {corner(20, 100), corner(220, 40)};
    }
    // The mask is open, so its two points span a single segment and the inserted point has to end
    // up at index 1, between them.
    auto mask = addMask(handles, false);
    MaskShapeGraphicsItem* shape = show(mask);
    ASSERT_TRUE(shape);
    const QPainterPath before = shape->outlinePath();
    // Takes the click position from the drawn path itself, so the click is on the outline by
    // construction, whatever the curve looks like.
    const QPointF onCurve = before.pointAtPercent(c.percent);
    click(shape->mapToScene(onCurve));
    ASSERT_EQ(shape->handles().size(), 3);
    const QPointF placed = shape->handles()[1]->pos();
    EXPECT_LT(std::hypot(placed.x() - onCurve.x(), placed.y() - onCurve.y()), 0.5);
    // The new point takes after the segment it splits: a corner on a straight one, a curved point
    // on a curve. A corner put into a curve would flatten it and fail the distance checks below.
    EXPECT_EQ(shape->handles()[1]->isCurved(), c.curved);
    EXPECT_TRUE(shape->handles()[1]->isPlaced());
    // Measured in both directions, so neither a lost piece nor an added detour of the outline can
    // pass.
    EXPECT_LT(pathDistance(before, shape->outlinePath()), 0.05);
    EXPECT_LT(pathDistance(shape->outlinePath(), before), 0.05);
  }
}

TEST_F(MaskItemsTest, ClickAwayFromAClosedOutlineAddsNothingAndOnAnOpenOneAppendsAnUnplacedPoint) {
  auto mask = addMask({corner(0, 0), corner(100, 0), corner(100, 100)}, true);
  MaskShapeGraphicsItem* shape = show(mask);
  click(shape->mapToScene(QPointF(250, 250)));
  EXPECT_EQ(shape->handles().size(), 3);
  // Opening goes through the handler and acts on the outline already shown; the same click that
  // did nothing before now appends a point.
  handler->setClosed(false);
  click(shape->mapToScene(QPointF(250, 250)));
  ASSERT_EQ(shape->handles().size(), 4);
  EXPECT_FALSE(shape->handles().back()->isPlaced());
}

TEST_F(MaskItemsTest, CurvingTreatsANeighbourAtTheOriginAsANeighbour) {
  // QPointF::isNull() is true for (0, 0), so a lookup that took a null position to mean "no
  // neighbour" would treat the middle point as an open end.
  auto mask = addMask({corner(0, 0), corner(100, 0), corner(200, 100)}, false);
  MaskShapeGraphicsItem* shape = show(mask);
  shape->handles()[1]->setSelected(true);
  shape->makeSelectedHandlesCurved();
  MaskHandleGraphicsItem* middle = shape->handles()[1];
  ASSERT_TRUE(middle->isCurved());
  // Both neighbours count: the controls lie on opposite sides of the point,
  // the left one towards (0, 0).
  EXPECT_LT(middle->leftControlPosition().x(), 0);
  EXPECT_GT(middle->rightControlPosition().x(), 0);
  const QPointF l = middle->leftControlPosition();
  const QPointF r = middle->rightControlPosition();
  // The cross product of the two offsets is zero just when they lie on one line through the point,
  // which keeps the outline smooth there.
  EXPECT_NEAR(l.x() * r.y() - l.y() * r.x(), 0, 1e-9);  // collinear through the point

  // The open end uses its one neighbour only; a point already curved stays.
  shape->handles()[0]->setSelected(true);
  shape->makeSelectedHandlesCurved();
  // The end at (0, 0) has its only neighbour at (100, 0). The control goes halfway towards it, to
  // (50, 0), and the other one mirrors it. Wrapping round to the last point at (200, 100) would
  // tilt both.
  EXPECT_EQ(shape->handles()[0]->rightControlPosition(), QPointF(50, 0));
  EXPECT_EQ(shape->handles()[0]->leftControlPosition(), QPointF(-50, 0));
  // The middle point is still selected during this second call, so this shows that a repeated
  // conversion leaves existing controls alone.
  EXPECT_EQ(middle->leftControlPosition(), l);
}

TEST_F(MaskItemsTest, ThreeClicksThenClosingOnTheFirstPointThenDeletingToTwoReopens) {
  auto mask = addMask({}, false);
  MaskShapeGraphicsItem* shape = show(mask);
  ASSERT_TRUE(shape);
  QList<bool> closable;
  for (const QPointF& p : {QPointF(100, 100), QPointF(300, 100), QPointF(200, 300)}) {
    click(view->mapFromScene(shape->mapToScene(p)));
    release();
    // The press posts the outline record before the release adds those of the write-back, so it is
    // the first one in the list.
    ASSERT_EQ(heard.records.front().field, DataFieldMaskOutlineEdited);
    closable << heard.records.front().value.toBool();
    heard.records.clear();
  }
  EXPECT_EQ(closable, (QList<bool>{false, false, true}));
  // The write-back on release stored the three points, still open.
  EXPECT_EQ(mask->handleCount(), 3u);
  EXPECT_FALSE(mask->isClosed());

  // Closing is tied to the first point: a press on another one, even with three points present,
  // leaves the outline open.
  click(QPointF(), Qt::NoModifier, shape->handles()[1]);
  EXPECT_FALSE(shape->isClosed());
  click(QPointF(), Qt::NoModifier, shape->handles()[0]);
  EXPECT_TRUE(shape->isClosed());
  EXPECT_EQ(emitted, QStringList{"closed:true"});
  release();
  EXPECT_TRUE(mask->isClosed());
  // The write comes first, then the render, which is asked for because the mask is now closed. No
  // outline record appears in the list; the closing itself was announced through the signal
  // checked above.
  EXPECT_EQ(maskFields(), (QList<int>{DataFieldAlphaMasksInvalid, DataFieldCompositeInvalid, DataFieldLayerRenderChanged,
                                      DataFieldLayerRenderUpdated}));

  emitted.clear();
  heard.records.clear();
  // Three points are the fewest that enclose an area, so deleting one must reopen the outline. The
  // panel hears first that it is open, then that it cannot be closed.
  shape->handles()[2]->setSelected(true);
  handler->deleteSelectedHandles();
  EXPECT_EQ(emitted, (QStringList{"closed:false", "enable:false"}));
  // The stored mask has already changed although no release was sent, so deleting points writes
  // back by itself.
  EXPECT_FALSE(mask->isClosed());
  EXPECT_EQ(mask->handleCount(), 2u);
  // The write of the changed mask, then the render every point operation asks.
  EXPECT_EQ(maskFields(), (QList<int>{DataFieldAlphaMasksInvalid, DataFieldCompositeInvalid, DataFieldAlphaMasksInvalid,
                                      DataFieldCompositeInvalid, DataFieldLayerRenderChanged,
                                      DataFieldLayerRenderUpdated}));
}

// Building the outline of a stored mask tells the panel once whether its
// Close Mask button can act: an outline of three points or more can close,
// and a mask stored closed can always be opened, whatever its points.
TEST_F(MaskItemsTest, AStoredMaskPostsWhetherItCanBeClosedOrOpened) {
  struct Case {
    int points;
    bool closed;
    bool closable;
  };
  const Case cases[] = {{0, false, false}, {1, false, false}, {2, false, false}, {3, false, true},
                        {4, false, true},  {0, true, true},   {2, true, true},   {3, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 points, %2").arg(c.points).arg(c.closed ? "closed" : "open").toStdString());
    std::vector<app::MaskHandlePtr> handles;
    // Spaces the points 40 apart and alternates y between 10 and 35, so that they are distinct and
    // three or more do not fall on one line.
    for (int i = 0; i < c.points; ++i) handles.push_back(corner(10 + 40 * i, 10 + 25 * (i % 2)));
    auto mask = addMask(handles, c.closed);
    heard.records.clear();
    // Calls the handler directly instead of show(), which would clear the very record this test
    // looks for.
    handler->addMaskItems(mask->id());
    ASSERT_TRUE(handler->maskShape());
    QList<bool> posted;
    for (const Notification& n : heard.records) {
      if (n.field != DataFieldMaskOutlineEdited) continue;
      posted << n.value.toBool();
      EXPECT_EQ(n.state, 1) << "final";
    }
    // Comparing with a list of one element also checks that the record is posted exactly once.
    EXPECT_EQ(posted, QList<bool>{c.closable});
  }
}

// Two points make a line, not an area: a click on the first point leaves
// the outline open and offers no closing.
TEST_F(MaskItemsTest, TwoPointsNeverClose) {
  auto mask = addMask({corner(10, 10), corner(120, 40)}, false);
  MaskShapeGraphicsItem* shape = show(mask);
  ASSERT_TRUE(shape);
  ASSERT_EQ(shape->handles().size(), 2u);
  EXPECT_FALSE(shape->canClose());
  // The outline refuses on its own account, before the handler is involved; the click below then
  // checks that the handler accepts that refusal and emits no signal.
  EXPECT_FALSE(shape->closeOnHandle(shape->handles()[0]->id()));
  click(QPointF(), Qt::NoModifier, shape->handles()[0]);
  release();
  EXPECT_FALSE(shape->isClosed());
  EXPECT_FALSE(mask->isClosed());
  EXPECT_TRUE(emitted.isEmpty());
  // Other records may be present after the release, so only those that say whether closing is
  // possible are examined.
  for (const Notification& n : heard.records) {
    if (n.field == DataFieldMaskOutlineEdited) {
      EXPECT_FALSE(n.value.toBool()) << "offered closing";
    }
  }
}

TEST_F(MaskItemsTest, ReleaseWritesOnlyAChangedMaskAndRendersOnlyAClosedOne) {
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed);
    auto mask = addMask({corner(10, 10), corner(100, 10), std::make_shared<app::MonoControlMaskHandle>(
                                                              QPointF(50, 80), QPointF(5, 5))},
                        closed);
    MaskShapeGraphicsItem* shape = show(mask);
    // This first release uses up the change made by converting the single-control handle. Without
    // it, the next release would not be a test of an unchanged mask.
    release();
    // The single-control handle comes back as a plain one: a change.
    EXPECT_EQ(mask->handleCount(), 3u);
    heard.records.clear();
    release();
    // With nothing changed there are no invalid records in either case, but a closed mask still
    // asks for its render, while an open one posts nothing.
    EXPECT_EQ(maskFields(), closed ? (QList<int>{DataFieldLayerRenderChanged, DataFieldLayerRenderUpdated}) : QList<int>());

    heard.records.clear();
    shape->handles()[1]->setPos(120, 30);
    release();
    QList<int> expected{DataFieldAlphaMasksInvalid, DataFieldCompositeInvalid};
    if (closed) expected << DataFieldLayerRenderChanged << DataFieldLayerRenderUpdated;
    EXPECT_EQ(maskFields(), expected);
    // The first record carries the id of the written mask as its value, so a listener can tell
    // which mask became stale.
    EXPECT_EQ(heard.records.front().value.toUuid(), mask->id());

    // Written back and read again gives the same mask.
    const app::Mask written(*mask);
    // Builds the outline anew from the stored mask and writes it back without an edit. A
    // difference would mean that the conversion loses or shifts something on each round.
    handler->addMaskItems(mask->id());
    release();
    EXPECT_FALSE(*mask != written);
  }
}

TEST_F(MaskItemsTest, AMaskThePhotoDoesNotHoldShowsNothingAndWritesNothing) {
  auto mask = addMask({corner(10, 10), corner(100, 10), corner(50, 80)}, true);
  MaskShapeGraphicsItem* shape = show(mask);
  ASSERT_TRUE(shape);
  // An unknown id also takes away the outline that was on show; it does not leave the previous
  // mask's points on the canvas.
  handler->addMaskItems(QUuid::createUuid());
  EXPECT_EQ(handler->maskShape(), nullptr);

  // The selection names a mask that has gone from the list.
  show(mask);
  // The outline is still on the canvas, but the selection now names an id that is not in the list.
  // The point is moved as well, so there is a change that could be written by mistake.
  settings->maskList().setCurrentSelectedMaskIndex(QUuid::createUuid());
  heard.records.clear();
  handler->maskShape()->handles()[0]->setPos(0, 0);
  release();
  // The release finds no mask for the selection, so it drops the outline, posts nothing and leaves
  // the stored point at (10, 10) and not at the moved position.
  EXPECT_EQ(handler->maskShape(), nullptr);
  EXPECT_TRUE(heard.records.empty());
  EXPECT_EQ(mask->begin()->get()->position(), QPointF(10, 10));
}

// A press and drag on a fresh point, in the point's coordinates.
void drag(QGraphicsScene* scene, MaskHandleGraphicsItem* point, const QPointF& to, Qt::KeyboardModifiers mods = {}) {
  // The events go to the item through the scene, without the view or the handler. The press lands
  // on the centre of the point, and no release follows, so the effect has to show on the move
  // itself.
  QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
  press.setButton(Qt::LeftButton);
  press.setButtons(Qt::LeftButton);
  press.setPos(QPointF());
  press.setScenePos(point->mapToScene(QPointF()));
  scene->sendEvent(point, &press);
  QGraphicsSceneMouseEvent move(QEvent::GraphicsSceneMouseMove);
  move.setButtons(Qt::LeftButton);
  move.setModifiers(mods);
  move.setPos(to);
  move.setScenePos(point->mapToScene(to));
  move.setLastScenePos(press.scenePos());
  scene->sendEvent(point, &move);
}

TEST_F(MaskItemsTest, PullingOutControlsNeedsMoreThanTenViewPixelsAtTheZoom) {
  struct Case {
    double zoom;
    double distance;
    bool curved;
  };
  // The drag goes to (distance - 5, 5), so the two parts add up to the distance, and it is this
  // sum that is compared. At zoom 0.5, 21 makes 10.5 view pixels and still leaves a corner, while
  // 22 makes 11 and curves. The straight-line length for 22 would be only about 8.9 view pixels.
  for (const Case& c : {Case{0.5, 21, false}, Case{0.5, 22, true}, Case{1.0, 10, false}, Case{1.0, 11, true}}) {
    SCOPED_TRACE(c.distance);
    project->canvas().setScale(float(c.zoom));
    auto mask = addMask({}, false);
    MaskShapeGraphicsItem* shape = show(mask);
    // Adds the point directly to the outline, because the drag pulls out controls on a fresh
    // point.
    shape->addPoint(shape->mapToScene(QPointF(100, 100)));
    MaskHandleGraphicsItem* point = shape->handles().back();
    drag(scene, point, QPointF(c.distance - 5, 5));
    EXPECT_EQ(point->isCurved(), c.curved);
  }
}

TEST_F(MaskItemsTest, DraggingAControlTurnsItsPartnerAndCtrlMirrorsIt) {
  auto mask = addMask({std::make_shared<app::DualControlMaskHandle>(QPointF(100, 100), QPointF(-10, 0),
                                                                    QPointF(30, 0))},
                      false);
  MaskShapeGraphicsItem* shape = show(mask);
  MaskHandleGraphicsItem* point = shape->handles()[0];
  point->dragRightControl(QPointF(0, 40));
  // The partner turns to the opposite direction but keeps its own length: the right control at (0,
  // 40) sends the left one, 10 long, to (0, -10).
  EXPECT_NEAR(point->leftControlPosition().x(), 0, 1e-9);
  EXPECT_NEAR(point->leftControlPosition().y(), -10, 1e-9);
  point->dragRightControl(QPointF(0, 0));  // onto the point: the partner stays
  EXPECT_NEAR(point->leftControlPosition().y(), -10, 1e-9);

  point->setSelected(true);
  drag(scene, point, QPointF(20, 0), Qt::ControlModifier);
  // Pressed on the point itself, not on a control: it moved nothing of the
  // controls. Now press on the right control, with Ctrl.
  point->setRightControlPosition(QPointF(0, 40));
  // Built by hand because drag() presses on the centre of the point, while this press has to hit
  // the control at (0, 40).
  QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
  press.setButton(Qt::LeftButton);
  press.setModifiers(Qt::ControlModifier);
  press.setPos(QPointF(0, 40));
  press.setScenePos(point->mapToScene(QPointF(0, 40)));
  scene->sendEvent(point, &press);
  QGraphicsSceneMouseEvent move(QEvent::GraphicsSceneMouseMove);
  move.setModifiers(Qt::ControlModifier);
  move.setPos(QPointF(30, 40));
  move.setScenePos(point->mapToScene(QPointF(30, 40)));
  scene->sendEvent(point, &move);
  // With Ctrl the partner takes over the length too and becomes the exact mirror of (30, 40).
  // Turned without Ctrl, it would keep its length of 10 and end at (-6, -8).
  EXPECT_NEAR(point->leftControlPosition().x(), -30, 1e-9);
  EXPECT_NEAR(point->leftControlPosition().y(), -40, 1e-9);
}

TEST_F(MaskItemsTest, PointMenuOffersTheConversionsThatApply) {
  auto mask = addMask(cornerCurveCorner(), true);
  MaskShapeGraphicsItem* shape = show(mask);
  // A null entry in the list stands for a separator and is shown as "-", so the expected texts
  // also fix its place.
  auto texts = [](const QList<QAction*>& actions) {
    QStringList out;
    for (QAction* a : actions) out << (a ? a->text() : QStringLiteral("-"));
    return out;
  };
  struct Case {
    QList<int> selected;
    int rightClicked;
    QStringList expected;
  };
  // Points 0 and 2 are corners and point 1 is curved. A mixed selection offers both conversions, a
  // uniform one only the conversion that changes something. The wording for several points appears
  // only when more than one is selected.
  const QList<Case> cases{
      {{}, 0, {"Make curved", "-", "Delete"}},
      {{}, 1, {"Make straight", "-", "Delete"}},
      {{0, 2}, 0, {"Make all selected curved", "-", "Delete all selected"}},
      {{0, 1}, 1, {"Make all selected straight", "Make all selected curved", "-", "Delete all selected"}},
      {{1}, 1, {"Make straight", "-", "Delete"}},
  };
  for (const Case& c : cases) {
    // The menu acts on the selection, and the previous case left its points selected.
    scene->clearSelection();
    for (int i : c.selected) shape->handles()[i]->setSelected(true);
    EXPECT_EQ(texts(shape->handles()[c.rightClicked]->menuActions()), c.expected);
    // Holds for the cases with no selection too: asking for the menu selects the point under the
    // pointer, so the chosen action has something to act on.
    EXPECT_TRUE(shape->handles()[c.rightClicked]->isSelected());
  }
}

TEST_F(MaskItemsTest, ChoosingDeleteInAPointMenuDeletesThroughTheHandler) {
  ScopedPrompter script;
  auto mask = addMask(cornerCurveCorner(), false);
  MaskShapeGraphicsItem* shape = show(mask);
  // The choice is an index into the menu's entries that counts the separator, so Delete is 2 and
  // not 1.
  script->menuChoices = {2};  // "Make curved", separator, "Delete"
  QGraphicsSceneContextMenuEvent event(QEvent::GraphicsSceneContextMenu);
  event.setScreenPos(QPoint(10, 10));
  scene->sendEvent(shape->handles()[2], &event);
  EXPECT_EQ(script->log, QStringList{"menu"});
  ASSERT_EQ(shape->handles().size(), 2);
  // The stored mask is already down to two points without a mouse release, since the menu action
  // runs the handler's own deletion.
  EXPECT_EQ(mask->handleCount(), 2u);
}

TEST_F(MaskItemsTest, CtrlClickInCreateModeStartsARubberBandInsteadOfAPoint) {
  auto mask = addMask({}, false);
  MaskShapeGraphicsItem* shape = show(mask);
  // Ctrl is passed in the event here, not held on the keyboard. The view has to switch to its
  // rubber band, and the empty outline must not gain a first point.
  click(QPointF(100, 100), Qt::ControlModifier);
  EXPECT_TRUE(shape->handles().isEmpty());
  EXPECT_EQ(view->dragMode(), QGraphicsView::RubberBandDrag);
}

TEST_F(MaskItemsTest, FeatherKeepsItsValueOnANegativeOne) {
  auto mask = addMask({corner(0, 0), corner(10, 0)}, false);
  MaskShapeGraphicsItem* shape = show(mask);
  handler->setFeather(12);
  // A negative feather is ignored instead of being clamped to 0, so the earlier 12 remains.
  handler->setFeather(-1);
  EXPECT_EQ(shape->feather(), 12);
}

}  // namespace
}  // namespace mtr::ui::common::test

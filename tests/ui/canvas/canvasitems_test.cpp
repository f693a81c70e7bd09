// The canvas items the effect panels drive: the crop overlay, the red-eye
// marking, the depth-of-field cross-hair and the cast shadow's quad.

#include <QApplication>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimeLine>
#include <QTimer>

#include <cmath>

#include "app/items/cropkeyitem.h"
#include "app/items/filterlist.h"
#include "app/items/keylist.h"
#include "app/items/shadowcastfilteritem.h"
#include "app/items/transformationtransformitem.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/render/layergeometry.h"
#include "ui/canvas/cropgraphicsitem.h"
#include "ui/canvas/cropitemhandler.h"
#include "ui/canvas/crosshairgraphicsitem.h"
#include "ui/canvas/crosshairhandler.h"
#include "ui/canvas/graphicsitemtype.h"
#include "ui/canvas/redeyehandler.h"
#include "ui/canvas/shadowgraphicsitems.h"
#include "ui/canvas/shadowitemshandler.h"
#include "ui/model/signalslotcontroller.h"
#include "canvastestsupport.h"

namespace mtr::ui::common::test {
namespace {

// Toolset numbers for showToolset(). The items a handler keeps on the canvas depend on them: the
// crop overlay is there on 2 and gone on 5, the shadow quad needs 4 together with a foreground
// layer.
constexpr int kKeyToolset = 2;
constexpr int kFiltersToolset = 4;
constexpr int kPositionToolset = 5;
constexpr int kEffectsToolset = 7;

// Base fixture for the item tests. It reaches the current foreground's settings and the document's
// signal hub, lets a test fill in key and filter items before the canvas items are built, and
// sends mouse events to the viewport. Scene positions are passed on as viewport positions
// throughout, so the tests rely on the two coordinate systems coinciding.
class CanvasItemsTest : public CanvasHarness {
protected:
  // The base set-up has to run first, as project and document are used right after it. The
  // settings are those of the foreground that is current now; a later change of the current
  // foreground does not change this pointer.
  void SetUp() override {
    CanvasHarness::SetUp();
    settings = project->layerManager()->currentForegroundSettings();
    ASSERT_TRUE(settings);
    hub = document->signalSlotController().get();
    ASSERT_TRUE(hub);
  }

  std::shared_ptr<app::TransformationTransformItem> placement() {
    return app::transformationItemOf(settings->transformList());
  }

  // Gets the foreground's crop key. A non-zero result from item() is taken as "not in the list",
  // and a new key is then appended, so repeated calls reach the same key. It is shared with the
  // list: what a test sets on it is what the overlay and the shadow presets read.
  std::shared_ptr<app::CropKeyItem> crop() {
    std::shared_ptr<app::AbstractKeyItem> item;
    if (settings->keyList().item(app::kCropKeyItem, item) != 0) {
      item = std::make_shared<app::CropKeyItem>();
      settings->keyList().append(item);
    }
    return std::dynamic_pointer_cast<app::CropKeyItem>(item);
  }

  // Works as crop() does, on the filter list: the first call may append the filter, later ones
  // find it.
  std::shared_ptr<app::ShadowCastFilterItem> shadow() {
    std::shared_ptr<app::AbstractFilterItem> item;
    if (settings->filterList().item(app::kShadowCastFilterItem, item) != 0) {
      item = std::make_shared<app::ShadowCastFilterItem>();
      settings->filterList().append(item);
    }
    return std::dynamic_pointer_cast<app::ShadowCastFilterItem>(item);
  }

  // The toolset and the layer type must both be set before updateToolItems(), which creates or
  // drops the items according to them. Without a second argument this also switches back to the
  // foreground layer.
  void showToolset(int toolset, int layerType = LayerTypeForeground) {
    project->setCurrentToolset(toolset);
    project->setCurrentLayerType(layerType);
    view->updateToolItems();
  }

  // Mouse work on the canvas as the window system delivers it.
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
    // The position is in viewport pixels and the global one is derived from it. "button" is the
    // one that changed and "held" the state after the event, so a press names its button in both,
    // a move has no changed button, and a release holds none. sendEvent() delivers at once, so the
    // effects can be checked on the next line.
    QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &event);
  }
  void press(QPointF at, Qt::MouseButton button = Qt::LeftButton) {
    mouse(QEvent::MouseButtonPress, at, button, button);
  }
  void moveTo(QPointF at, Qt::MouseButtons held = Qt::LeftButton) {
    mouse(QEvent::MouseMove, at, Qt::NoButton, held);
  }
  void release(QPointF at, Qt::MouseButton button = Qt::LeftButton) {
    mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
  }
  // Moves in four equal steps with the button held, the last exactly on the target, and releases
  // there. A drag of 10 pixels arrives as moves to 2.5, 5, 7.5 and 10, so a handler that adds up
  // rounded steps ends somewhere else than one that works from the press point.
  void drag(QPointF from, QPointF to, Qt::MouseButton button = Qt::LeftButton) {
    press(from, button);
    for (int i = 1; i <= 4; ++i) moveTo(from + (to - from) * (i / 4.0), button);
    release(to, button);
  }

  // Where a pixel of the photo appears, through the same transform as foregroundTransform(). It
  // reads the canvas and the placement at the time of the call, so it must be called after a test
  // has changed them.
  QPointF photoToView(QPointF photo) {
    return app::canvasLayerTransform(project->canvas(), fg->size(), settings->transformList(),
                                     orv::image::OvDownsampleFull)
        .map(photo);
  }

  // The transform the render pipeline places the foreground with.
  QTransform foregroundTransform() {
    return app::canvasLayerTransform(project->canvas(), fg->size(), settings->transformList(),
                                     orv::image::OvDownsampleFull);
  }

  // Searches the whole scene, not what a handler remembers, and so finds items left behind after a
  // handler has dropped its pointer.
  int itemsOfType(int type) const {
    int n = 0;
    for (QGraphicsItem* item : scene->items()) n += item->type() == type;
    return n;
  }

  app::ForegroundImageLayerSettingsPtr settings;
  // Not owned: only the raw pointer is kept, so it is good for as long as the document keeps its
  // controller.
  SignalSlotController* hub = nullptr;
};

// ---- crop ------------------------------------------------------------------

TEST(CropGraphicsItemTest, FractionsCutFromEachSide) {
  CropGraphicsItem item(QRectF(0, 0, 1000, 800));
  // The order is left, right, top, bottom, each a fraction cut from that side. On 1000 x 800, 0.1
  // puts the left edge at 100, 0.2 the right edge at 800, 0 leaves the top at 0, and 0.5 puts the
  // bottom edge at 400.
  item.setCropRect(0.1, 0.2, 0, 0.5);
  EXPECT_EQ(item.cropRect(), QRectF(QPointF(100, 0), QPointF(800, 400)));
  EXPECT_EQ(item.activeSide(), CropSideNone);

  struct Case {
    void (CropGraphicsItem::*show)(double);
    double value;
    int side;
    QRectF expected;
  };
  // The rows build on each other: each call changes one side and keeps the other three, so their
  // order matters. Left 0.25 gives x = 250, right 0.5 gives 500, top 0.1 gives y = 80, and bottom
  // 0 brings the lower edge back to 800.
  const Case cases[] = {
      {&CropGraphicsItem::showLeft, 0.25, CropSideLeft, QRectF(QPointF(250, 0), QPointF(800, 400))},
      {&CropGraphicsItem::showRight, 0.5, CropSideRight, QRectF(QPointF(250, 0), QPointF(500, 400))},
      {&CropGraphicsItem::showTop, 0.1, CropSideTop, QRectF(QPointF(250, 80), QPointF(500, 400))},
      {&CropGraphicsItem::showBottom, 0.0, CropSideBottom, QRectF(QPointF(250, 80), QPointF(500, 800))},
  };
  for (const Case& c : cases) {
    (item.*c.show)(c.value);
    EXPECT_EQ(item.cropRect(), c.expected);
    EXPECT_EQ(item.activeSide(), c.side);
    EXPECT_TRUE(item.isVisible());
  }
}

// The test steps the hold timer and the fade's time line itself.
TEST(CropGraphicsItemTest, HoldsTwoSecondsThenFadesAndAMoveStartsTheHoldAgain) {
  CropGraphicsItem item(QRectF(0, 0, 1000, 800));
  // Hidden first, so that the visibility checked below can only come from showLeft().
  item.setVisible(false);
  item.showLeft(0.1);
  EXPECT_TRUE(item.isVisible());
  EXPECT_EQ(item.overlayOpacity(), 1.0);
  EXPECT_TRUE(item.holdTimer()->isActive());
  EXPECT_EQ(item.holdTimer()->interval(), CropGraphicsItem::kHoldMs);
  EXPECT_EQ(item.fadeTimeLine()->duration(), CropGraphicsItem::kFadeMs);

  item.SlotBeginToFadeOut();  // the hold ran out
  EXPECT_FALSE(item.holdTimer()->isActive());
  EXPECT_EQ(item.fadeTimeLine()->state(), QTimeLine::Running);
  // No event loop runs here, so the fade stands still until it is moved by hand. At 300 ms the
  // overlay has to be weaker but not yet hidden.
  item.fadeTimeLine()->setCurrentTime(300);
  EXPECT_LT(item.overlayOpacity(), 1.0);
  EXPECT_TRUE(item.isVisible());

  // A slider move during the fade: full strength, fade paused, hold again.
  item.showBottom(0.5);
  EXPECT_EQ(item.overlayOpacity(), 1.0);
  EXPECT_EQ(item.activeSide(), CropSideBottom);
  EXPECT_NE(item.fadeTimeLine()->state(), QTimeLine::Running);
  EXPECT_TRUE(item.holdTimer()->isActive());

  item.SlotBeginToFadeOut();
  int hiddenAt = -1;
  // Walks the fade in steps of 40 ms and notes the first one at which the item is hidden. That has
  // to come before the time line ends, with the opacity already down to zero or below.
  for (int t = 40; t <= CropGraphicsItem::kFadeMs && hiddenAt < 0; t += 40) {
    item.fadeTimeLine()->setCurrentTime(t);
    if (!item.isVisible()) hiddenAt = t;
  }
  EXPECT_GT(hiddenAt, 0);
  EXPECT_LT(hiddenAt, CropGraphicsItem::kFadeMs);
  EXPECT_LE(item.overlayOpacity(), 0.0);
}

TEST_F(CanvasItemsTest, CropOverlayLiesOnTheForegroundFollowsTheSlidersAndGoesWithTheToolset) {
  auto item = placement();
  ASSERT_TRUE(item);
  // A turn, a mirrored scale and a shift together: an overlay placed with only part of the
  // foreground's transform would not match it below.
  item->setRotation(30);
  item->setScaleX(-0.75);
  item->setTranslateX(0.2);
  const auto key = crop();
  key->setLeft(0.1);
  key->setBottom(0.5);
  showToolset(kKeyToolset);
  CropGraphicsItem* overlay = view->cropItemHandler()->cropItem();
  ASSERT_TRUE(overlay);
  // Showing the toolset creates the overlay but keeps it hidden; a posted crop side makes it
  // appear.
  EXPECT_FALSE(overlay->isVisible());
  EXPECT_EQ(overlay->rect(), QRectF(0, 0, 300, 200));
  EXPECT_TRUE(qFuzzyCompare(overlay->sceneTransform(), foregroundTransform()));

  post(DataFieldCropSide, QVariant::fromValue(CropSideLeft));
  EXPECT_TRUE(overlay->isVisible());
  // The fractions apply to the photo's own 300 x 200 pixels, before the placement: 0.1 of 300
  // moves the left edge to 30, and 0.5 of 200 the bottom edge to 100.
  EXPECT_EQ(overlay->cropRect(), QRectF(QPointF(30, 0), QPointF(300, 100)));
  EXPECT_EQ(overlay->activeSide(), CropSideLeft);

  // It never takes a click: the press goes past it.
  const QPointF middle = overlay->sceneTransform().map(QPointF(150, 50));
  // The photo point (150, 50) lies inside the visible crop rectangle of 30 to 300 by 0 to 100, so
  // the press lands on the overlay itself.
  press(middle);
  EXPECT_NE(scene->mouseGrabberItem(), overlay);
  release(middle);

  // Zoom re-places it.
  project->canvas().setScale(0.5f);
  post(DataFieldCanvasZoom);
  EXPECT_TRUE(qFuzzyCompare(overlay->sceneTransform(), foregroundTransform()));

  showToolset(kPositionToolset);
  // Both ends are checked: the handler has forgotten its overlay, and the scene has none left.
  EXPECT_EQ(view->cropItemHandler()->cropItem(), nullptr);
  EXPECT_EQ(itemsOfType(CropItemType), 0);
}

// ---- red eye ---------------------------------------------------------------

class RedEyeTest : public CanvasItemsTest {
protected:
  // Switches marking on and then empties the record, so that the tests count only what follows.
  // The "manual" list is not emptied: switching on is expected to send nothing there.
  void SetUp() override {
    CanvasItemsTest::SetUp();
    QObject::connect(hub, &SignalSlotController::SignalRedEyeManualEnabled,
                     [this](bool on) { manual << on; });
    post(1326, true);
    ASSERT_TRUE(view->redEyeHandler()->isActive());
    heard.records.clear();
  }

  // Hands a release straight to the handler, with no press and without the view. The result says
  // whether the handler kept the event, which is not the same as having added an eye.
  bool clickRelease(QPointF at, Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent event(QEvent::MouseButtonRelease, at, at, button, Qt::NoButton, Qt::NoModifier);
    return view->redEyeHandler()->mouseRelease(&event);
  }

  QList<bool> manual;
};

TEST_F(RedEyeTest, AClickMarksThePhotoPixelUnderItWhateverThePlacement) {
  struct Case {
    const char* name;
    double rotation, scaleX, scaleY, translateX, translateY;
    float zoom;
  };
  const Case cases[] = {
      {"as placed", 0, 1, 1, 0, 0, 1.0f},
      {"turned a quarter", 90, 1, 1, 0, 0, 1.0f},
      {"mirrored", 0, -1, 1, 0, 0, 1.0f},
      {"half size", 0, 0.5, 0.5, 0, 0, 1.0f},
      {"all at once, moved and zoomed", 90, -0.5, 0.5, 0.3, -0.2, 0.75f},
  };
  // Away from the photo's centre (150, 100) on both axes, so a turn or a mirroring that was left
  // out would put the mark somewhere else.
  const QPointF feature(70, 45);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto item = placement();
    item->setRotation(c.rotation);
    item->setScaleX(c.scaleX);
    item->setScaleY(c.scaleY);
    item->setTranslateX(c.translateX);
    item->setTranslateY(c.translateY);
    project->canvas().setScale(c.zoom);
    // Eyes add up on the photo; without this the count of one would fail from the second case on.
    fg->clearEyeDetection();
    const QPointF at = photoToView(feature);
    // The click is a whole pixel: the mark is within a pixel of the feature
    // at the photo's own scale.
    EXPECT_TRUE(clickRelease(QPointF(std::round(at.x()), std::round(at.y()))));
    ASSERT_EQ(fg->eyes().size(), 1u);
    // How many photo pixels one view pixel covers. The last case gives 1 / (0.75 x 0.5), about
    // 2.7; fabs() keeps a mirrored scale from making the tolerance negative.
    const double reach = 1.0 / (c.zoom * std::min(std::fabs(c.scaleX), std::fabs(c.scaleY)));
    EXPECT_NEAR(fg->eyes()[0].originX, feature.x(), reach);
    EXPECT_NEAR(fg->eyes()[0].originY, feature.y(), reach);
    EXPECT_EQ(fg->eyes()[0].radius, -1.0);
  }
}

// One click sends three things: the signal to the panel, a "changed" record with the interim
// cache, and then an "updated" record with the final cache, both for index 1 of the foreground.
// Posting that the markers were cleared empties the eyes and sends the panel false.
TEST_F(RedEyeTest, AnEyeAsksForTheForegroundFromItsKeyAndTellsThePanel) {
  clickRelease(photoToView(QPointF(150, 100)));
  EXPECT_EQ(manual, QList<bool>{true});
  ASSERT_EQ(heard.records.size(), 2u);
  EXPECT_EQ(int(heard.records[0].field), int(DataFieldLayerRenderChanged));
  EXPECT_EQ(heard.records[0].value.value<RenderLayerData>(), RenderLayerData(LayerTypeForeground, 1, CacheTypeInterim));
  EXPECT_EQ(int(heard.records[1].field), int(DataFieldLayerRenderUpdated));
  EXPECT_EQ(heard.records[1].value.value<RenderLayerData>(), RenderLayerData(LayerTypeForeground, 1, CacheTypeFinal));
  for (const Notification& n : heard.records) EXPECT_EQ(n.state, NotificationModel::kFinal);

  post(DataFieldRedEyeMarkersCleared);
  EXPECT_TRUE(fg->eyes().empty());
  EXPECT_EQ(manual, (QList<bool>{true, false}));
}

// QRect's right() and bottom() are the last pixels inside, so the margin is counted from those:
// bottom() + 5 still adds an eye and bottom() + 6 does not. A click beyond the margin is still
// kept by the handler.
TEST_F(RedEyeTest, ClicksCountUpToFivePixelsOutsideTheCanvas) {
  const QRect r = project->canvas().sceneRect();
  const QPoint middle = r.center();
  struct Case {
    QPoint at;
    bool adds;
  };
  const Case cases[] = {
      {QPoint(r.left() - 4, middle.y()), true},   {QPoint(r.left() - 6, middle.y()), false},
      {QPoint(r.right() + 4, middle.y()), true},  {QPoint(r.right() + 6, middle.y()), false},
      {QPoint(middle.x(), r.top() - 5), true},    {QPoint(middle.x(), r.top() - 6), false},
      {QPoint(middle.x(), r.bottom() + 5), true}, {QPoint(middle.x(), r.bottom() + 6), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
    fg->clearEyeDetection();
    EXPECT_TRUE(clickRelease(c.at));
    EXPECT_EQ(fg->eyes().size(), c.adds ? 1u : 0u);
  }
}

TEST_F(RedEyeTest, OnlyLeftClicksWhileMarkingAddAndMarkingKeepsTheRelease) {
  const QPointF at = photoToView(QPointF(150, 100));
  // While marking is on, a right release is kept too but adds nothing. Once it is switched off,
  // the handler returns false and leaves the release to others.
  EXPECT_TRUE(clickRelease(at, Qt::RightButton));
  EXPECT_TRUE(fg->eyes().empty());
  post(1326, false);
  EXPECT_FALSE(clickRelease(at));
  EXPECT_TRUE(fg->eyes().empty());
  EXPECT_TRUE(heard.records.size() == 1u && manual.isEmpty());  // only the switch itself

  // Through the view: a click on the canvas marks an eye.
  post(1326, true);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
  EXPECT_EQ(fg->eyes().size(), 1u);
}

TEST_F(RedEyeTest, ClearingWithoutAForegroundDoesNothing) {
  fg->addEye(app::EyeRegion{1, 2, -1});
  // A null id leaves the project with no current foreground. The test still holds the photo
  // through fg, so it can see that its one eye is neither removed nor joined by another.
  project->layerManager()->setCurrentForegroundId(QUuid());
  post(DataFieldRedEyeMarkers);
  EXPECT_TRUE(manual.isEmpty());
  EXPECT_EQ(fg->eyes().size(), 1u);
  EXPECT_TRUE(clickRelease(QPointF(project->canvas().sceneRect().center())));
  EXPECT_EQ(fg->eyes().size(), 1u);
}

// ---- cross-hair ------------------------------------------------------------

class CrossHairTest : public CanvasItemsTest {
protected:
  void SetUp() override {
    CanvasItemsTest::SetUp();
    handler = view->crossHairHandler();
    // Replaces the moving of the real pointer by a list of targets, converted back to viewport
    // pixels so that they compare directly with the canvas rectangle.
    handler->setPointerWarp([this](const QPoint& global) { warps << view->viewport()->mapFromGlobal(global); });
    // Both signals go into one list, each with its own prefix, so a single comparison shows which
    // panel heard the point and that the other did not.
    QObject::connect(hub, &SignalSlotController::SignalBackgroundDofOriginChanged,
                     [this](QPointF f) { picked << QStringLiteral("background %1 %2").arg(f.x()).arg(f.y()); });
    QObject::connect(hub, &SignalSlotController::SignalEffectsDofOriginChanged,
                     [this](QPointF f) { picked << QStringLiteral("effects %1 %2").arg(f.x()).arg(f.y()); });
  }

  // Starts a picking at a point given in percent of the canvas, (50, 50) being the middle. The
  // signals answer in fractions, where the middle is 0.5.
  void pick(QPointF percent) { post(1320, percent); }

  CrossHairHandler* handler = nullptr;
  QList<QPoint> warps;
  QStringList picked;
};

TEST_F(CrossHairTest, PlacedAtTheFocusPointWithThePointer) {
  showToolset(kEffectsToolset);
  pick(QPointF(50, 50));
  const QRect r = project->canvas().sceneRect();
  // The pointer can only go to whole pixels, so its target is truncated, while the crossing
  // checked below keeps its fraction.
  const QPoint centre(int(r.left() + (r.width()) * 0.5), int(r.top() + r.height() * 0.5));
  ASSERT_TRUE(handler->isActive());
  ASSERT_TRUE(handler->crossHairItem());
  EXPECT_EQ(handler->crossHairItem()->crossing(), QPointF(r.left() + r.width() * 0.5, r.top() + r.height() * 0.5));
  EXPECT_EQ(warps, QList<QPoint>{centre});

  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
  EXPECT_FALSE(handler->isActive());
  EXPECT_EQ(handler->crossHairItem(), nullptr);
  // The fraction comes from the pixel clicked, not from the percentage asked for, so it is only
  // near 0.5 when the middle falls between two pixels.
  const double fx = (centre.x() - r.left()) / double(r.width());
  const double fy = (centre.y() - r.top()) / double(r.height());
  EXPECT_EQ(picked, QStringList{QStringLiteral("effects %1 %2").arg(fx).arg(fy)});
  EXPECT_NEAR(fx, 0.5, 0.01);
  EXPECT_NEAR(fy, 0.5, 0.01);
}

TEST_F(CrossHairTest, TheReleaseReachesThePanelOfTheToolsetOnly) {
  struct Case {
    int toolset;
    int layerType;
    const char* heard;
  };
  // Filters answers only on the background layer, and Key not at all. In the silent rows the click
  // must still end the picking.
  const Case cases[] = {
      {kFiltersToolset, LayerTypeBackground, "background"},
      {kFiltersToolset, LayerTypeForeground, nullptr},
      {kEffectsToolset, LayerTypeForeground, "effects"},
      {kKeyToolset, LayerTypeBackground, nullptr},
  };
  const QRect r = project->canvas().sceneRect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toolset);
    showToolset(c.toolset, c.layerType);
    picked.clear();
    pick(QPointF(0, 100));
    // Within the five-pixel margin the fraction runs past the canvas.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.left() - 3, r.bottom() + 2));
    EXPECT_FALSE(handler->isActive());
    if (c.heard) {
      // The click is at left - 3 and bottom + 2. As QRect's bottom() is top + height - 1, the
      // vertical distance is height + 1, which gives a fraction just above 1; the horizontal one
      // is negative. Neither is clamped.
      EXPECT_EQ(picked, QStringList{QStringLiteral("%1 %2 %3")
                                         .arg(QLatin1String(c.heard))
                                         .arg(-3.0 / r.width())
                                         .arg((r.height() + 1.0) / r.height())});
    } else {
      EXPECT_TRUE(picked.isEmpty());
    }
  }
  // Outside the margin the picking ends without a point.
  showToolset(kEffectsToolset);
  picked.clear();
  pick(QPointF(50, 50));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.left() - 6, r.top()));
  EXPECT_FALSE(handler->isActive());
  EXPECT_TRUE(picked.isEmpty());
}

TEST_F(CrossHairTest, ThePointerIsKeptOnTheCanvasAndTheLinesStay) {
  showToolset(kEffectsToolset);
  pick(QPointF(50, 50));
  const QRect r = project->canvas().sceneRect();
  const QPoint inside(r.left() + 40, r.top() + 30);
  // No button is held: the cross-hair follows a plain hover.
  moveTo(inside, Qt::NoButton);
  EXPECT_EQ(handler->crossHairItem()->crossing(), QPointF(inside));
  warps.clear();
  moveTo(QPoint(r.left() - 20, r.top() + 60), Qt::NoButton);
  // Only the coordinate that left the canvas is brought back: x goes to the left edge and y stays
  // at 60 below the top. The lines stay at the last point inside.
  EXPECT_EQ(warps, QList<QPoint>{QPoint(r.left(), r.top() + 60)});
  EXPECT_EQ(handler->crossHairItem()->crossing(), QPointF(inside));
  // A target off the screen leaves the pointer alone.
  handler->setScreenGeometry(QRect(0, 0, 1, 1));
  warps.clear();
  moveTo(QPoint(r.right() + 30, r.top() + 60), Qt::NoButton);
  EXPECT_TRUE(warps.isEmpty());
}

TEST_F(CrossHairTest, EscapeEndsThePickingWithoutAPointAndTheNextClickIsOrdinary) {
  showToolset(kEffectsToolset);
  pick(QPointF(25, 75));
  pick(QPointF(50, 50));  // a second request replaces the first
  int crossHairs = 0;
  for (QGraphicsItem* item : scene->items()) crossHairs += dynamic_cast<CrossHairGraphicsItem*>(item) != nullptr;
  EXPECT_EQ(crossHairs, 1);
  // The key goes to the view, whereas the mouse events go to its viewport.
  QTest::keyClick(view.get(), Qt::Key_Escape);
  EXPECT_FALSE(handler->isActive());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, project->canvas().sceneRect().center());
  EXPECT_TRUE(picked.isEmpty());

  // The toolset's tool items end the picking too.
  pick(QPointF(50, 50));
  showToolset(kKeyToolset);
  EXPECT_FALSE(handler->isActive());
}

// The picking ends inside a release; the item goes later, and a scene torn
// down in between (the Edit screen closing) must not take it with it first.
TEST_F(CrossHairTest, ASceneGoneBeforeTheDeferredReleaseLeavesNothingToDeleteTwice) {
  showToolset(kEffectsToolset);
  pick(QPointF(50, 50));
  // A QPointer turns null when the item is destroyed, so it can be asked afterwards whether the
  // item still exists.
  QPointer<CrossHairGraphicsItem> item = handler->crossHairItem();
  ASSERT_TRUE(item);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, project->canvas().sceneRect().center());
  // The click takes the item out of the scene at once, while its deletion is still waiting in the
  // event queue.
  EXPECT_EQ(item->scene(), nullptr);
  // The view lets go of the scene before it is deleted, and the fixture's pointer is cleared
  // after, so neither refers to a destroyed scene.
  view->setScene(nullptr);
  delete scene;
  scene = nullptr;
  EXPECT_TRUE(item) << "the scene did not own it any more";
  // Deferred deletions normally wait for the event loop; naming the event type here carries them
  // out at once.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(item);
}

// ---- shadow ----------------------------------------------------------------

class ShadowTest : public CanvasItemsTest {
protected:
  void SetUp() override {
    CanvasItemsTest::SetUp();
    // With a photo of 400 x 300, scale 1 and zoom 1, one photo pixel is one view pixel, so drags
    // and corners can be written in the same numbers. The crop key is switched off; the tests that
    // need it switch it on.
    fg->setSize(QSize(400, 300));
    crop()->setEnabled(false);
    filter = shadow();
    filter->setEnabled(true);
    // The photo at its own size in the middle of the canvas, at 100 %.
    placement()->setScaleX(1.0);
    placement()->setScaleY(1.0);
    project->canvas().setScale(1.0f);
    handler = view->shadowItemsHandler();
  }

  // Stores the corners before the toolset is shown, because the quad takes them over when it is
  // set up. The record is emptied last, so only a test's own actions are counted. Showing can
  // replace the quad: take the returned pointer, or ask the handler again, after a second call.
  ShadowQuadGraphicsItem* show(const ShadowQuadGraphicsItem::Corners& stored) {
    filter->setShadowQuad(stored[0], stored[1], stored[2], stored[3]);
    showToolset(kFiltersToolset);
    heard.records.clear();
    return handler->shadowQuad();
  }

  QPointF viewOf(QGraphicsItem* item) { return item->scenePos(); }

  // The corners run top left, top right, bottom right, bottom left. Edge i joins corner i to the
  // next one, so edge 0 is the top, 1 the right and 2 the bottom.
  static ShadowQuadGraphicsItem::Corners box() {
    return {QPointF(100, 100), QPointF(300, 100), QPointF(300, 250), QPointF(100, 250)};
  }

  std::shared_ptr<app::ShadowCastFilterItem> filter;
  ShadowItemsHandler* handler = nullptr;
};

using Corners = ShadowQuadGraphicsItem::Corners;

TEST_F(ShadowTest, PresetsLayTheQuadOutAndStoreIt) {
  ASSERT_TRUE(show(box()));
  struct Case {
    int shape;
    Corners expected;
  };
  // On the uncropped 400 x 300 photo, shapes 0 and 1 stand on its bottom edge, with the upper side
  // at half height, half as wide, and shifted right or left. Shape 2 moves the whole outline by a
  // tenth of each size, 40 and 30. Shape 3 puts the other side 300 below the middle, at 450, and a
  // quarter of the width wider at each end.
  const Case cases[] = {
      {0, {QPointF(400, 150), QPointF(600, 150), QPointF(400, 300), QPointF(0, 300)}},
      {1, {QPointF(-200, 150), QPointF(0, 150), QPointF(400, 300), QPointF(0, 300)}},
      {2, {QPointF(40, 30), QPointF(440, 30), QPointF(440, 330), QPointF(40, 330)}},
      {3, {QPointF(-100, 450), QPointF(500, 450), QPointF(400, 300), QPointF(0, 300)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    post(DataFieldShadowCastShape, c.shape);
    EXPECT_EQ(handler->shadowQuad()->corners(), c.expected);
    EXPECT_EQ(filter->shadowQuad(), c.expected);
    for (int i = 0; i < 4; ++i) {
      const auto* e = handler->shadowQuad()->edge(i);
      EXPECT_EQ(e->pos(), (e->cornerA()->pos() + e->cornerB()->pos()) / 2);
    }
  }
  // The preset is placed as the foreground is, and asks for no render.
  EXPECT_TRUE(qFuzzyCompare(handler->shadowQuad()->sceneTransform(), foregroundTransform()));
  EXPECT_TRUE(heard.records.size() == 4u);  // only the four shape records
}

TEST_F(ShadowTest, ANullQuadTakesItsShapeAtOnceAndACornerAtTheOriginChangesNothing) {
  // The shape is set while the stored quad is still null, so the corners can only come from that
  // preset being laid out as the quad is shown, and they are stored straight away.
  filter->setShape(2);
  ShadowQuadGraphicsItem* quad = show(Corners{});
  ASSERT_TRUE(quad);
  const Corners drop{QPointF(40, 30), QPointF(440, 30), QPointF(440, 330), QPointF(40, 330)};
  EXPECT_EQ(quad->corners(), drop);
  EXPECT_EQ(filter->shadowQuad(), drop);

  // With the crop on and the bottom cut away entirely, "Shadow Right" puts
  // its bottom left corner on the origin.
  crop()->setEnabled(true);
  crop()->setBottom(1.0);
  handler->applyShapePreset(0);
  EXPECT_EQ(quad->corners(), drop);
  EXPECT_EQ(filter->shadowQuad(), drop);

  // The crop moves the presets in.
  crop()->setBottom(0.1);
  crop()->setLeft(0.25);
  handler->applyShapePreset(0);
  // L 100, B 30: visible width 300, middle 135, bottom 270.
  EXPECT_EQ(quad->corners(), (Corners{QPointF(400, 135), QPointF(550, 135), QPointF(400, 270), QPointF(100, 270)}));
}

// With the crop on, every preset keeps to the visible part of the 400 x 300
// photo: left 50, right 100, top 75 and bottom trunc(37.5) = 37 pixels cut
// away, so the visible width is 250, its vertical middle 169 and its bottom
// 263. Each side differs, so a sign or a side mixed up moves a corner.
TEST_F(ShadowTest, PresetsWithTheCropOnKeepToTheVisiblePart) {
  ASSERT_TRUE(show(box()));
  crop()->setEnabled(true);
  crop()->setLeft(0.125);
  crop()->setRight(0.25);
  crop()->setTop(0.25);
  crop()->setBottom(0.125);
  struct Case {
    int shape;
    Corners expected;
  };
  // Drop Shadow: dx = (400 - 50 + 100) x 0.1 = 45, dy = (300 - 75 + 37) x 0.1 = 26.2.
  const Case cases[] = {
      {0, {QPointF(300, 169), QPointF(425, 169), QPointF(300, 263), QPointF(50, 263)}},
      {1, {QPointF(-75, 169), QPointF(50, 169), QPointF(300, 263), QPointF(50, 263)}},
      {2, {QPointF(95, 101.2), QPointF(345, 101.2), QPointF(345, 289.2), QPointF(95, 289.2)}},
      {3, {QPointF(-12.5, 469), QPointF(362.5, 469), QPointF(300, 263), QPointF(50, 263)}},
  };
  // For shape 0 the upper side starts at the visible right edge, 400 - 100 = 300, and is half of
  // 250 wide, so it ends at 425; its height 169 is halfway between 75 and 263. Shape 3 adds the
  // full photo height to that, 169 + 300 = 469, and widens by a quarter of 250: 50 - 62.5 = -12.5.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    handler->applyShapePreset(c.shape);
    EXPECT_EQ(handler->shadowQuad()->corners(), c.expected);
    EXPECT_EQ(filter->shadowQuad(), c.expected);
  }
}

TEST_F(ShadowTest, ShownOnlyOnTheFiltersToolsetForAForegroundWithTheFilter) {
  ASSERT_TRUE(show(box()));
  EXPECT_TRUE(handler->shadowQuad()->isVisible());
  showToolset(kFiltersToolset, LayerTypeBackground);
  EXPECT_EQ(handler->shadowQuad(), nullptr);
  filter->setEnabled(false);
  showToolset(kFiltersToolset);
  // A filter that is switched off hides the quad but does not remove it; the wrong layer or
  // toolset removes it. So the posted switch only has to show the item that is already there.
  ASSERT_TRUE(handler->shadowQuad());
  EXPECT_FALSE(handler->shadowQuad()->isVisible());
  post(DataFieldFilterSwitched, true);
  EXPECT_TRUE(handler->shadowQuad()->isVisible());
  showToolset(kKeyToolset);
  EXPECT_EQ(handler->shadowQuad(), nullptr);
  // The handles and edge grips must leave with the quad.
  EXPECT_EQ(itemsOfType(ShadowQuadItemType) + itemsOfType(ShadowHandleItemType) + itemsOfType(ShadowEdgeItemType), 0);
}

TEST_F(ShadowTest, DraggingACornerTheQuadOrAnEdgeMovesTheCornersAndTheReleaseStoresThem) {
  ShadowQuadGraphicsItem* quad = show(box());
  ASSERT_TRUE(quad);
  const QPointF toView = photoToView(QPointF(1, 0)) - photoToView(QPointF(0, 0));
  ASSERT_EQ(toView, QPointF(1, 0));  // 100 % zoom, the photo as it is

  // A corner.
  drag(viewOf(quad->corner(2)), viewOf(quad->corner(2)) + QPointF(20, 10));
  EXPECT_EQ(quad->corners()[2], QPointF(320, 260));
  EXPECT_EQ(filter->shadowQuad()[2], QPointF(320, 260));
  // One record for the whole drag: the moves change the corners without asking for a render, and
  // the release asks for a single final one.
  ASSERT_EQ(heard.records.size(), 1u);
  EXPECT_EQ(int(heard.records[0].field), int(DataFieldCompositeRenderChanged));
  EXPECT_EQ(heard.records[0].value.value<RenderLayerData>(), RenderLayerData(LayerTypeForeground, 5, CacheTypeFinal));
  // The right edge's grip is back in the middle of its two corners, (300, 100) and (320, 260).
  EXPECT_EQ(quad->edge(1)->pos(), QPointF(310, 180));

  // The whole quad, from inside it.
  const QPointF inside = quad->mapToScene(QPointF(200, 180));
  drag(inside, inside + QPointF(-10, 5));
  EXPECT_EQ(filter->shadowQuad(),
            (Corners{QPointF(90, 105), QPointF(290, 105), QPointF(310, 265), QPointF(90, 255)}));

  // The top edge's grip, left: both its corners move.
  drag(viewOf(quad->edge(0)), viewOf(quad->edge(0)) + QPointF(0, -15));
  // The previous drag left both top corners at y = 105, and 15 up makes 90. With the left button x
  // does not change.
  EXPECT_EQ(filter->shadowQuad()[0], QPointF(90, 90));
  EXPECT_EQ(filter->shadowQuad()[1], QPointF(290, 90));

  // The bottom edge's grip, right, 10 down: both ends move 10 away from its
  // middle, each step truncated.
  const Corners before = quad->corners();
  drag(viewOf(quad->edge(2)), viewOf(quad->edge(2)) + QPointF(0, 10), Qt::RightButton);
  const QPointF middle = (before[2] + before[3]) / 2;
  // After four moves the corners equal one offset of 10 from where they were before the press, so
  // a move has to reckon from the start of the drag. Adding up steps of 2.5, each truncated to 2,
  // would give 8 and leave the corner at 82, not 81.
  EXPECT_EQ(quad->corners()[2], offsetAlongDirection(middle, before[2], 10));
  EXPECT_EQ(quad->corners()[3], offsetAlongDirection(middle, before[3], 10));
  EXPECT_EQ(quad->corners()[3], QPointF(81, 255));  // (-9.99, -0.45) truncated to (-9, 0)

  // A click on a corner without moving still asks for the final render.
  heard.records.clear();
  press(viewOf(quad->corner(0)));
  release(viewOf(quad->corner(0)));
  ASSERT_EQ(heard.records.size(), 1u);
  EXPECT_EQ(int(heard.records[0].field), int(DataFieldCompositeRenderChanged));
}

TEST_F(ShadowTest, RightDraggingTheQuadScalesItAboutThePressPointAndNeverCollapsesOrTurnsIt) {
  ShadowQuadGraphicsItem* quad = show(box());
  ASSERT_TRUE(quad);
  const QPointF pressAt = quad->mapToScene(QPointF(200, 200));
  // Dragging 200 down doubles the distances from the press point (200, 200): the corner (100, 100)
  // goes to 200 - 2 x 100 = 0 on both axes, and (300, 250) to (400, 300).
  drag(pressAt, pressAt + QPointF(0, 200), Qt::RightButton);
  EXPECT_EQ(quad->corners(),
            (Corners{QPointF(0, 0), QPointF(400, 0), QPointF(400, 300), QPointF(0, 300)}));

  // Far upward: the quad shrinks about the press point but keeps its shape
  // and its sense.
  show(box());
  quad = handler->shadowQuad();
  drag(pressAt, pressAt + QPointF(0, -1000), Qt::RightButton);
  const Corners c = quad->corners();
  // The scale stops at this smallest factor. At zero the corners would fall together, and a
  // negative factor would swap left with right and top with bottom, which the two order checks
  // below would catch.
  const double f = ShadowQuadGraphicsItem::kMinimumScale;
  EXPECT_EQ(c[0], QPointF(200 - 100 * f, 200 - 100 * f));
  EXPECT_EQ(c[2], QPointF(200 + 100 * f, 200 + 50 * f));
  EXPECT_LT(c[0].x(), c[1].x());
  EXPECT_LT(c[1].y(), c[2].y());
  EXPECT_EQ(filter->shadowQuad(), c);
}

TEST_F(ShadowTest, BothButtonsFreezeTheDragAndSpacePansInstead) {
  ShadowQuadGraphicsItem* quad = show(box());
  ASSERT_TRUE(quad);
  const QPointF inside = quad->mapToScene(QPointF(200, 180));
  press(inside);
  moveTo(inside + QPointF(5, 0));
  // With the second button down this move is ignored: the corner stays at 105, where the 5 pixels
  // before it had put it, and does not go on to 130.
  moveTo(inside + QPointF(30, 0), Qt::LeftButton | Qt::RightButton);
  EXPECT_EQ(quad->corners()[0], QPointF(105, 100));
  release(inside + QPointF(30, 0));

  show(box());
  quad = handler->shadowQuad();
  QTest::keyPress(view.get(), Qt::Key_Space);
  ASSERT_TRUE(view->isSpaceHeld());
  const QPointF corner = viewOf(quad->corner(1));
  // The press is right on a corner's grip, which would otherwise start a drag. With the space bar
  // held the view pans, so the stored corner stays at (300, 100) and the canvas position changes.
  press(corner);
  EXPECT_TRUE(view->isPanning());
  moveTo(corner + QPointF(40, 40));
  release(corner + QPointF(40, 40));
  QTest::keyRelease(view.get(), Qt::Key_Space);
  EXPECT_EQ(filter->shadowQuad()[1], QPointF(300, 100));
  EXPECT_NE(project->canvas().positionX(), 0);
}

TEST_F(ShadowTest, GripsKeepTheirSizeInViewPixelsAtEveryZoom) {
  ShadowQuadGraphicsItem* quad = show(box());
  ASSERT_TRUE(quad);
  for (float zoom : {0.25f, 1.0f, 3.0f}) {
    SCOPED_TRACE(zoom);
    project->canvas().setScale(zoom);
    post(DataFieldCanvasZoom);
    for (QGraphicsItem* grip : {static_cast<QGraphicsItem*>(quad->corner(0)), static_cast<QGraphicsItem*>(quad->edge(1))}) {
      // Takes the grip's shape through its device transform into viewport pixels, so 12 x 12 is
      // what the user sees at each zoom.
      const QRectF onScreen = grip->deviceTransform(view->viewportTransform()).mapRect(grip->shape().boundingRect());
      EXPECT_EQ(onScreen.size(), QSizeF(12, 12));
    }
    // The photo is placed at scale 1, so only the zoom counts: 0.25 gives 4 and 3 gives a third.
    // The grips keep their size, but their positions still follow the photo.
    EXPECT_FLOAT_EQ(quad->inverseScale(), 1.0f / zoom);
    EXPECT_EQ(viewOf(quad->corner(2)), photoToView(box()[2]));
  }
}

}  // namespace
}  // namespace mtr::ui::common::test

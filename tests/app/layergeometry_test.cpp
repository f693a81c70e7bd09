/*
 * Checks the geometry that places a layer image on a canvas, and the fitting that rewrites a
 * placement so that a layer covers a chosen reference. Small helpers build a placement item and a
 * list, the transform functions turn them into a QTransform, and the tests map known points
 * through it and compare hand-worked coordinates. The fit tests reduce a canvas or another layer
 * to a FitReference, apply it to an item and read the item back. The project-level test drives the
 * same fitting through applyLayerFit on one overlay item, so each step starts from the values the
 * step before left.
 */
#include "app/render/layergeometry.h"

#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "app/items/fittransformitem.h"
#include "app/items/transformationtransformitem.h"
#include "app/items/transformlist.h"
#include "app/project/canvas.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/quad.h"
#include "app/render/transformimage.h"
#include "../imaging/testsupport.h"

namespace mtr::app {
namespace {

using orv::image::OvDownsampleFull;
using orv::image::OvDownsampleThird;

// Translations are fractions of the reach, not pixels: 0.5 moves the image centre half of the way
// to the position where the image just leaves the canvas. Scales are signed, a negative one
// mirrors, and the rotation is in degrees.
std::shared_ptr<TransformationTransformItem> placement(double tx, double ty, double sx, double sy, double rotation) {
  auto item = std::make_shared<TransformationTransformItem>();
  item->setTranslateX(tx);
  item->setTranslateY(ty);
  item->setScaleX(sx);
  item->setScaleY(sy);
  item->setRotation(rotation);
  return item;
}

// The fit item comes first, so a lookup that took the head of the list instead of searching by
// type would miss the placement.
TransformList listWith(std::shared_ptr<TransformationTransformItem> item) {
  TransformList list;
  list.append(std::make_shared<FitTransformItem>());
  list.append(std::move(item));
  return list;
}

// Scaling and rotating in doubles leaves rounding errors, so an exact comparison could fail on a
// correct result.
void expectPoint(const QPointF& got, double x, double y) {
  EXPECT_NEAR(got.x(), x, 1e-9);
  EXPECT_NEAR(got.y(), y, 1e-9);
}

TEST(LayerGeometryTest, OutputPlacementCentresScalesRotatesThenMoves) {
  const QSize image(200, 100), canvas(1000, 800);
  // Unplaced: the image centre lands on the picture's centre.
  const QTransform plain = outputLayerTransform(image, canvas, canvas, listWith(placement(0, 0, 1, 1, 0)));
  expectPoint(plain.map(QPointF(100, 50)), 500, 400);
  // Half the image back from the centre: 500 - 100 = 400 and 400 - 50 = 350.
  expectPoint(plain.map(QPointF(0, 0)), 400, 350);

  // Reach trunc(500 + 2 x 200 x 0.5) = 700, times 0.5 = 350. The bottom-right
  // corner: (100, 50) from the centre, scaled (200, 50), turned a quarter
  // (-50, 200), moved (300, 200), on the centre (800, 600).
  const QTransform placed = outputLayerTransform(image, canvas, canvas, listWith(placement(0.5, 0, 2, 1, 90)));
  // The unequal scales 2 and 1 expose a wrong order. Turning before scaling would take (100, 50)
  // to (-50, 100), then to (-100, 100), and the corner would end at (750, 500).
  expectPoint(placed.map(QPointF(200, 100)), 800, 600);
  // Scaling and rotation leave the image centre in place, so only the move shows: 500 + 350 = 850,
  // with y still 400.
  expectPoint(placed.map(QPointF(100, 50)), 850, 400);

  // Position 1: the image's centre half the canvas plus half the image out,
  // so its left edge touches the canvas's right edge.
  const QTransform outside = outputLayerTransform(image, canvas, canvas, listWith(placement(1, -1, 1, 1, 0)));
  // The reach is 500 + 100 = 600 across and 400 + 50 = 450 down, so the centre goes to (1100,
  // -50). The bottom-left corner lies (-100, 50) from it, exactly on the canvas's top-right
  // corner.
  expectPoint(outside.map(QPointF(0, 100)), 1000, 0);

  // No transformation item: the identity.
  TransformList fitOnly;
  fitOnly.append(std::make_shared<FitTransformItem>());
  // Even the centring is skipped here, so the image's top-left corner stays on the origin.
  EXPECT_TRUE(outputLayerTransform(image, canvas, canvas, fitOnly).isIdentity());
}

TEST(LayerGeometryTest, NegativeScaleMirrorsAboutTheCentreWithoutMovingIt) {
  const QSize image(300, 120), canvas(900, 900);
  // The reach must use the magnitude of the scale. With the sign kept it would be 450 - 150 = 300,
  // a quarter of that 75, and the centre would land on 525 instead of 600.
  const QTransform t = outputLayerTransform(image, canvas, canvas, listWith(placement(0.25, 0, -1, 1, 0)));
  // Reach trunc(450 + 150) = 600, a quarter of it 150.
  expectPoint(t.map(QPointF(150, 60)), 600, 450);
  // The left edge, 150 left of the centre in the image, comes out 150 to its right. Only the x
  // scale is negative, so the top stays at 450 - 60 = 390.
  expectPoint(t.map(QPointF(0, 0)), 750, 390);
  expectPoint(t.map(QPointF(300, 0)), 450, 390);
}

TEST(LayerGeometryTest, CanvasTermUsesTheLevelScaleOfPointThreeThree) {
  // 3000 x 0.33 x 0.5 = 495 (not 500) plus half the level image 50 = 545.
  const auto item = placement(1, 1, 1, 1, 0);
  QTransform t;
  // The image size is passed already reduced to the level, but the canvas size is the full one,
  // because the function applies the level factor to it. A reduced canvas size would be shrunk
  // twice.
  buildLayerTransform(item.get(), 100, 60, 3000, 2000, t, OvDownsampleThird);
  // Unlike outputLayerTransform, this adds no canvas centre: the result is the offset alone, 545
  // across and 2000 x 0.33 x 0.5 + 30 = 360 down.
  expectPoint(t.map(QPointF(50, 30)), 545, 330 + 30);
  QTransform none;
  buildLayerTransform(nullptr, 100, 60, 3000, 2000, none, OvDownsampleThird);
  EXPECT_TRUE(none.isIdentity());
}

TEST(LayerGeometryTest, CanvasViewPlacementFollowsTheCanvasRuleAtEveryLevel) {
  Canvas canvas;
  canvas.setSize(1200, 800);
  canvas.setViewOrigin(101, -7);
  canvas.setPosition(33, 17);
  canvas.setScale(1.5f);
  // Uneven scales, one of them negative, together with a rotation and a shifted, scaled view make
  // the order matter: applying the view before the placement would move the mapped points.
  const auto item = placement(-0.5, 0.25, 0.5, -2, 30);
  const TransformList list = listWith(item);
  for (int level = 0; level < 4; ++level) {
    const auto factor = orv::image::OvDownsampleFactor(level);
    QTransform view;
    projectCanvasTransform(canvas, view, factor);
    // The comparison is exact, so both functions have to do the same arithmetic; a difference in
    // the last bit fails.
    EXPECT_EQ(view, canvas.transformFor(level)) << level;

    QTransform layer;
    buildLayerTransform(item.get(), 400, 300, 1200, 800, layer, factor);
    // Layer placement first, then the view (rounding of the product aside).
    const QTransform both = canvasLayerTransform(canvas, QSize(400, 300), list, factor);
    for (const QPointF p : {QPointF(0, 0), QPointF(400, 0), QPointF(130, 290)}) {
      const QPointF expected = view.map(layer.map(p));
      expectPoint(both.map(p), expected.x(), expected.y());
    }
  }
  TransformList empty;
  // The canvas still has its own scale and position, yet without a transformation item the view is
  // left out too.
  EXPECT_TRUE(canvasLayerTransform(canvas, QSize(400, 300), empty, OvDownsampleFull).isIdentity());
}

TEST(LayerGeometryTest, PlacementsFromAFileNeverCrashTheGeometryOrTheDrawing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // One field at a time takes an extreme value while the other four stay ordinary. 1e308 is finite
  // but overflows to infinity once multiplied by a size such as 40, and 1e-308 as a scale leaves a
  // matrix with a determinant of almost zero.
  const double values[] = {nan, inf, -inf, 1e308, -1e308, 1e-308};
  const auto source = orv::image::test::noiseImage(40, 30, 3);
  for (double v : values) {
    for (int field = 0; field < 5; ++field) {
      // The order follows the parameters of placement(): both translations, both scales, then the
      // rotation.
      double p[5] = {0.1, -0.2, 1.5, 0.75, 12};
      p[field] = v;
      const QTransform t =
          outputLayerTransform(QSize(40, 30), QSize(64, 48), QSize(64, 48), listWith(placement(p[0], p[1], p[2], p[3], p[4])));
      for (bool highQuality : {false, true}) {
        auto destination = orv::image::test::solidImage(64, 48, {9, 9, 9, 9});
        // Drawing has to report success in both quality modes even if the transform is unusable.
        // The resulting pixels are not compared.
        EXPECT_TRUE(helper::transform::transformImage(source, destination, t, highQuality)) << field << " " << v;
      }
    }
  }
}

TEST(LayerFitTest, FitToCanvasStretchesToItsSizeAndIsStableOnTheSecondCall) {
  Canvas canvas;
  canvas.setSize(2000, 2000);
  auto item = placement(0.3, -0.1, 1, 1, 45);
  // Each axis is fitted on its own, 2000 / 1000 = 2 and 2000 / 500 = 4, so the aspect ratio is not
  // kept. The earlier offset and the 45 degrees are cleared.
  EXPECT_TRUE(fitTransformationItem(canvasFitReference(canvas), QSize(1000, 500), *item));
  EXPECT_EQ(item->scaleX(), 2.0);
  EXPECT_EQ(item->scaleY(), 4.0);
  EXPECT_EQ(item->translateX(), 0.0);
  EXPECT_EQ(item->translateY(), 0.0);
  EXPECT_EQ(item->rotation(), 0.0);
  // The return value tells whether the item changed, and here it already holds the fitted values.
  EXPECT_FALSE(fitTransformationItem(canvasFitReference(canvas), QSize(1000, 500), *item));
}

TEST(LayerFitTest, FitToALayerTakesItsPlacementScaledSizeAndMirroring) {
  // Reference 300 x 200 at scale (-0.5, 2): 150 x 400, mirrored left to right.
  const auto reference = placement(0.2, 0.4, -0.5, 2, 12.5);
  auto item = placement(0, 0, 1, 1, 0);
  // 150 / 100 = 1.5 takes the minus sign from the mirroring, and 400 / 100 = 4 stays positive.
  EXPECT_TRUE(fitTransformationItem(layerFitReference(reference.get(), QSize(300, 200), true), QSize(100, 100), *item));
  EXPECT_EQ(item->scaleX(), -1.5);
  EXPECT_EQ(item->scaleY(), 4.0);
  EXPECT_EQ(item->translateX(), 0.2);
  EXPECT_EQ(item->translateY(), 0.4);
  EXPECT_EQ(item->rotation(), 12.5);

  // A reference without a usable image (missing file, no current photo):
  // scale 1, but its position and rotation.
  EXPECT_TRUE(fitTransformationItem(layerFitReference(reference.get(), QSize(300, 200), false), QSize(100, 100), *item));
  // The mirroring is dropped along with the size: the scale is +1 although the reference's x scale
  // is -0.5.
  EXPECT_EQ(item->scaleX(), 1.0);
  EXPECT_EQ(item->scaleY(), 1.0);
  EXPECT_EQ(item->rotation(), 12.5);
  // No reference item at all: the start values.
  EXPECT_TRUE(fitTransformationItem(layerFitReference(nullptr, QSize(300, 200), true), QSize(100, 100), *item));
  EXPECT_EQ(item->translateX(), 0.0);
  EXPECT_EQ(item->rotation(), 0.0);
  // A target without a size keeps scale 1.
  auto sizeless = placement(0, 0, 3, 3, 0);
  // A width of 0 cannot be a divisor, so the scale of 3 is replaced by 1 rather than by infinity.
  EXPECT_TRUE(fitTransformationItem(layerFitReference(reference.get(), QSize(300, 200), true), QSize(0, 10), *sizeless));
  EXPECT_EQ(sizeless->scaleX(), 1.0);
}

TEST(LayerFitTest, ReferencesFromAFileAreBoundedAndANaNAlwaysDiffers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto huge = placement(0, 0, 1e300, -1e300, 0);
  // 4000 x 1e300 is far beyond int, and converting such a double is undefined in C++, so the width
  // has to be clamped before the conversion.
  const FitReference big = layerFitReference(huge.get(), QSize(4000, 3000), true);
  EXPECT_EQ(big.width, std::numeric_limits<int>::max());
  EXPECT_TRUE(big.mirroredY);
  const auto broken = placement(nan, 0, nan, 1, nan);
  const FitReference none = layerFitReference(broken.get(), QSize(4000, 3000), true);
  EXPECT_EQ(none.width, 0);  // no size: the fitted layer keeps scale 1
  auto item = placement(0, 0, 1, 1, 0);
  EXPECT_TRUE(fitTransformationItem(none, QSize(10, 10), *item));
  EXPECT_EQ(item->scaleX(), 1.0);
  // Unlike the scale, the rotation is not filtered: the NaN reaches the item. Code that repeats a
  // fit until it returns false would never finish with such a reference.
  EXPECT_TRUE(std::isnan(item->rotation()));
  EXPECT_TRUE(fitTransformationItem(none, QSize(10, 10), *item));  // NaN != NaN: set again
}

TEST(LayerGeometryTest, TransformItemDownCastsAndQuadCorners) {
  const std::shared_ptr<AbstractTransformItem> transformation = std::make_shared<TransformationTransformItem>();
  const std::shared_ptr<AbstractTransformItem> fit = std::make_shared<FitTransformItem>();
  // Each cast yields the item only if it is of the matching kind, and null otherwise, also for a
  // null input.
  EXPECT_TRUE(toTransformationItem(transformation));
  EXPECT_FALSE(toTransformationItem(fit));
  EXPECT_TRUE(toFitItem(fit));
  EXPECT_FALSE(toFitItem(transformation));
  EXPECT_FALSE(toFitItem(nullptr));

  const Quad quad(QPointF(1, 2), QPointF(3, 4), QPointF(5, 6), QPointF(7, 8));
  const Quad copy(quad);
  EXPECT_EQ(copy.topLeft(), QPointF(1, 2));
  EXPECT_EQ(copy.topRight(), QPointF(3, 4));
  EXPECT_EQ(copy.bottomRight(), QPointF(5, 6));
  EXPECT_EQ(copy.bottomLeft(), QPointF(7, 8));
  EXPECT_FALSE(copy.isNull());
  EXPECT_TRUE(Quad().isNull());
  // Exact: a coordinate of 1e-300 is not null, which a fuzzy compare would say.
  EXPECT_FALSE(Quad(QPointF(), QPointF(), QPointF(0, 1e-300), QPointF()).isNull());

  // QRect's right and bottom are the last pixels inside, 9 and 4, so the centre is (9 / 2, 4 / 2)
  // and not (5, 2.5). QRect::center() would cut it to whole numbers.
  EXPECT_EQ(rectCenterF(QRect(0, 0, 10, 5)), QPointF(4.5, 2.0));
}

}  // namespace
}  // namespace mtr::app

namespace mtr::app {
namespace {

// The start value -1 makes a result that was never written fail as well. EXPECT is needed because
// ASSERT macros only compile in functions returning void.
std::shared_ptr<Project> blankGeometryProject() {
  int result = -1;
  auto project = std::make_shared<Project>(&result);
  EXPECT_EQ(result, 0);
  return project;
}

// Gives null if the overlay has no settings, so the caller has to assert before using the item.
std::shared_ptr<TransformationTransformItem> overlayPlacement(const Project& project) {
  const auto settings = project.layerManager()->currentLayerSettings(kOverlayLayer);
  return settings ? transformationItemOf(settings->transformList()) : nullptr;
}

TEST(LayerFitTest, OverlayFitsTheCanvasTheForegroundAndAMissingBackground) {
  const auto project = blankGeometryProject();
  const auto layers = project->layerManager();
  const auto overlay = layers->overlayLayer();
  ASSERT_TRUE(overlay);
  const auto item = overlayPlacement(*project);
  ASSERT_TRUE(item);
  overlay->setSize(QSize(1000, 500));
  project->canvas().setSize(2000, 2000);

  EXPECT_FALSE(applyLayerFit(project, FitTransformItem::kFitNone));
  // A number that is no known fit mode is treated like kFitNone: nothing is fitted and no change
  // is reported.
  EXPECT_FALSE(applyLayerFit(project, 7));
  EXPECT_TRUE(applyLayerFit(project, FitTransformItem::kFitToCanvas));
  EXPECT_EQ(item->scaleX(), 2.0);
  EXPECT_EQ(item->scaleY(), 4.0);
  EXPECT_FALSE(applyLayerFit(project, FitTransformItem::kFitToCanvas));

  // No current foreground: scale 1 and the foreground settings' placement.
  EXPECT_TRUE(applyLayerFit(project, FitTransformItem::kFitToForeground));
  EXPECT_EQ(item->scaleX(), 1.0);
  EXPECT_EQ(item->scaleY(), 1.0);

  // A current photo of 400 x 300 placed at scale (-0.5, 1): 200 x 300, mirrored.
  auto photo = std::make_shared<ForegroundImageLayer>(QStringLiteral("p"), QString());
  photo->setSize(QSize(400, 300));
  ASSERT_EQ(layers->addForegroundLayer(photo), 0);
  // The photo has to be added and made current before its settings are fetched, since
  // currentForegroundSettings() follows the current id.
  layers->setCurrentForegroundId(photo->id());
  const auto photoItem = transformationItemOf(layers->currentForegroundSettings()->transformList());
  ASSERT_TRUE(photoItem);
  photoItem->setScaleX(-0.5);
  photoItem->setTranslateX(0.125);
  photoItem->setRotation(-8);
  // 200 / 1000 = 0.2, negated for the mirroring, and 300 / 500 = 0.6. The photo has an empty path,
  // so its size alone is enough here, unlike for the background below.
  EXPECT_TRUE(applyLayerFit(project, FitTransformItem::kFitToForeground));
  EXPECT_EQ(item->scaleX(), -0.2);
  EXPECT_EQ(item->scaleY(), 0.6);
  EXPECT_EQ(item->translateX(), 0.125);
  EXPECT_EQ(item->rotation(), -8.0);

  // A background whose file is missing: its placement, but scale 1.
  auto background = std::make_shared<ImageLayer>(kBackgroundLayer, QStringLiteral("b"),
                                                 QStringLiteral("/nonexistent/mattora/background.jpg"));
  background->setSize(QSize(800, 600));
  ASSERT_EQ(layers->addImageLayer(background), 0);
  layers->imageLayerList()->setGlobalBackgroundId(background->id());
  const auto backgroundSettings = layers->currentLayerSettings(kBackgroundLayer);
  ASSERT_TRUE(backgroundSettings);
  const auto backgroundItem = transformationItemOf(backgroundSettings->transformList());
  ASSERT_TRUE(backgroundItem);
  backgroundItem->setTranslateY(0.3);
  backgroundItem->setRotation(20);
  backgroundItem->setScaleX(2);
  EXPECT_TRUE(applyLayerFit(project, FitTransformItem::kFitToBackground));
  // Using the recorded size in spite of the missing file would give 800 x 2 / 1000 = 1.6 and 600 /
  // 500 = 1.2.
  EXPECT_EQ(item->scaleX(), 1.0);
  EXPECT_EQ(item->scaleY(), 1.0);
  EXPECT_EQ(item->translateY(), 0.3);
  EXPECT_EQ(item->rotation(), 20.0);

  // The layer form reads the overlay's own fit item.
  const auto fit = fitItemOf(layers->layerSettings(overlay->id())->transformList());
  ASSERT_TRUE(fit);
  fit->setFit(FitTransformItem::kFitToCanvas);
  // The pointer type selects the overload that takes a layer; the mode then comes from the fit
  // item set just above.
  EXPECT_TRUE(applyLayerFit(project, std::shared_ptr<ImageLayer>(overlay)));
  EXPECT_EQ(item->scaleY(), 4.0);
  fit->setFit(FitTransformItem::kFitNone);
  EXPECT_FALSE(applyLayerFit(project, std::shared_ptr<ImageLayer>(overlay)));
  EXPECT_FALSE(applyLayerFit(project, std::shared_ptr<ImageLayer>()));
  EXPECT_FALSE(applyLayerFit(std::shared_ptr<Project>(), FitTransformItem::kFitToCanvas));

  // A project that is gone places nothing.
  std::weak_ptr<Project> gone;
  {
    // The only owner named here ends with the inner block, so the weak pointer can no longer be
    // locked when the transform is asked for.
    auto other = blankGeometryProject();
    gone = other;
  }
  EXPECT_TRUE(canvasLayerTransform(gone, QSize(10, 10), TransformList(), orv::image::OvDownsampleFull).isIdentity());
}

}  // namespace
}  // namespace mtr::app

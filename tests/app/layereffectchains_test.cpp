/*
 * Tests that run chains of key, filter and composite items over small pictures and compare the
 * resulting bytes with a reference. In most chain tests the reference is built by driving the
 * imaging library's keyer or processor directly, with the calls the chain is expected to make, in
 * the same order. Result codes are tested beside the pixels, because several calls succeed without
 * writing anything. The fixture tests go through a project's current photo, whose settings own the
 * key list and whose detection results feed the red-eye and spill steps. The last tests cover
 * fill, copy and transform helpers.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTransform>

#include <memory>
#include <vector>

#include "../imaging/testsupport.h"
#include "app/items/autochromakeyitem.h"
#include "app/items/autocolordifferencekeyitem.h"
#include "app/items/backgrounddepthoffieldfilteritem.h"
#include "app/items/brightnessfilteritem.h"
#include "app/items/compositelist.h"
#include "app/items/contrastfilteritem.h"
#include "app/items/depthoffieldcompositeitem.h"
#include "app/items/erodekeyitem.h"
#include "app/items/filterlist.h"
#include "app/items/keylist.h"
#include "app/items/lightspillkeyitem.h"
#include "app/items/redeyekeyitem.h"
#include "app/items/shadowcastfilteritem.h"
#include "app/items/spillsuppressionkeyitem.h"
#include "app/items/tintcompositeitem.h"
#include "app/items/transparencyfilteritem.h"
#include "app/items/yuvblurkeyitem.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/imageoperations.h"
#include "app/render/layereffectchains.h"
#include "app/render/transformimage.h"
#include "imaging/core/blendtable.h"
#include "imaging/core/ovimagekeyer.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/keyers/redeyecorrection.h"
#include "imaging/keyers/spillsuppressor.h"

namespace mtr::app {
namespace {

using orv::image::OvImage8;
using orv::image::OvImage8Ptr;
using orv::image::OvImageKeyer;
using orv::image::OvImageProcessor;
using orv::image::uchar;
using orv::image::test::bytesOf;
using orv::image::test::noiseImage;
using orv::image::test::solidImage;

// Both sides are odd, so at half resolution neither divides evenly and the last column and row
// take part in the comparison.
constexpr int kChainWidth = 17;
constexpr int kChainHeight = 11;

// The table is built on first use and lives until the process ends, so its address can be handed
// to every keyer, processor and chain here without any ownership.
const orv::image::BlendTable& chainTables() {
  static const orv::image::BlendTable table(true);
  return table;
}

// The defaults give the layout of the source photos. Tests pass other sizes when they want the
// chain to meet a destination that does not match.
OvImage8Ptr blank(int width = kChainWidth, int height = kChainHeight) {
  return std::make_shared<OvImage8>(width, height, orv::image::kFormatBGRA, true);
}

// A greenish photo with noise, so that keyers and spill suppression have work.
OvImage8Ptr greenPhoto() {
  // The seed is fixed, so separate calls give equal pictures. Tests depend on this when they
  // process one copy through the pipeline and another directly, or call again for an untouched
  // original.
  OvImage8Ptr image = noiseImage(kChainWidth, kChainHeight, 77u, true);
  uchar* p = image->data();
  // Byte 1 of a BGRA pixel is green. It is raised to at least 200 and never lowered: 120 becomes
  // 200, while 230 stays. Stepping 4 bytes per pixel across width times height relies on rows
  // without padding.
  for (int i = 0; i < kChainWidth * kChainHeight; ++i, p += 4) p[1] = uchar(std::max<int>(p[1], 200));
  return image;
}

// The backdrop is 1 for green, 2 for blue and 0 for automatic, as the spill colour cases below
// show. The three detail values appear again as literals in the direct keyer call of the first
// test, so change them together.
std::shared_ptr<AutoColorDifferenceKeyItem> colorDifference(int backdrop) {
  auto item = std::make_shared<AutoColorDifferenceKeyItem>();
  item->setKeyColor(backdrop);
  item->setKeyDetail(0.4);
  item->setGreyDetail(0.3);
  item->setGreyThreshold(0.2);
  return item;
}

// An erode item takes part in a chain when it is both enabled and renderable; the two flags let a
// test switch off either one alone. A negative distance makes an active item that adds no
// renderer.
std::shared_ptr<ErodeKeyItem> erode(int distance, bool enabled = true, bool renderable = true) {
  auto item = std::make_shared<ErodeKeyItem>();
  item->setDirection(0);
  item->setDistance(distance);
  item->setEnabled(enabled);
  item->setRenderable(renderable);
  return item;
}

// The apply method is reported to the caller by spillSuppressionApplyMethod, while type and
// transparency go into the suppressor's settings. Full transparency is set here so that different
// key colours leave different pixels.
std::shared_ptr<SpillSuppressionKeyItem> spillItem(int applyMethod = 0) {
  auto item = std::make_shared<SpillSuppressionKeyItem>();
  item->setApplyMethod(applyMethod);
  item->setSpillType(0);
  item->setTransparency(1.0);
  return item;
}

// ---- Keyer and filter chains -------------------------------------------------

TEST(LayerEffectChainsTest, KeyChainMatchesTheLibraryChainOfTheActiveKeyersAtEachLevel) {
  // Of the six items two should reach the keyer: the colour difference and the last erode. The
  // skipped erodes have distances 4 and 5, so if one slipped in, the result would differ from the
  // reference, which erodes by 2.
  KeyList keys;
  keys.append(colorDifference(1));
  keys.append(spillItem());                        // runs at a stage of its own
  keys.append(std::make_shared<LightSpillKeyItem>());  // becomes the composite's light spill
  keys.append(erode(4, false));                    // disabled
  keys.append(erode(5, true, false));              // not renderable
  keys.append(erode(2));
  for (auto level : {orv::image::OvDownsampleFull, orv::image::OvDownsampleHalf}) {
    const OvImage8Ptr source = greenPhoto();
    const OvImage8Ptr viaList = blank();
    // The 2.0 passed here must not alter the erode: the reference uses distance 2 at both levels.
    ASSERT_EQ(runKeyChain(source, viaList, keys, &chainTables(), 2.0, level), 0);

    const OvImage8Ptr direct = blank();
    OvImageKeyer keyer(source, direct, &chainTables(), level);
    // Renderers are added in list order, since the erode works on the matte the colour difference
    // key has made. Nothing is rendered until process is called.
    ASSERT_EQ(keyer.addColorDifferenceKeyer(1, 0.4, 0.3, 0.2), 0);
    ASSERT_EQ(keyer.addWhiteErode(0, 2), 0);
    ASSERT_EQ(keyer.process(), 0);
    EXPECT_EQ(bytesOf(*viaList), bytesOf(*direct)) << "level " << level;
  }
}

// When no renderer gets added, the chain falls back to a plain copy and still reports success. An
// item whose add is refused does not fail the chain; it counts as contributing nothing.
TEST(LayerEffectChainsTest, KeyChainWithNothingToApplyCopiesTheSource) {
  KeyList keys;
  keys.append(spillItem());
  keys.append(std::make_shared<LightSpillKeyItem>());
  keys.append(erode(3, false));
  // Active items that add no renderer: a blur of radius 0, a refused erode.
  auto noBlur = std::make_shared<YuvBlurKeyItem>();
  noBlur->setBlur(0.5);
  keys.append(noBlur);
  keys.append(erode(-1));
  const OvImage8Ptr source = greenPhoto();
  const OvImage8Ptr destination = blank();
  EXPECT_EQ(runKeyChain(source, destination, keys, &chainTables(), 1.0, orv::image::OvDownsampleFull), 0);
  EXPECT_EQ(bytesOf(*destination), bytesOf(*source));

  // A destination of another layout keeps its pixels.
  const OvImage8Ptr other = solidImage(5, 5, {1, 2, 3, 4});
  const auto before = bytesOf(*other);
  EXPECT_EQ(runKeyChain(source, other, keys, &chainTables(), 1.0, orv::image::OvDownsampleFull), 0);
  EXPECT_EQ(bytesOf(*other), before);
}

// Both lists hold an item that adds a renderer. This matters for the mismatch cases: with nothing
// to render, a destination of another size would give 0 instead of a failure.
TEST(LayerEffectChainsTest, ChainResultCodes) {
  KeyList keys;
  keys.append(erode(2));
  FilterList filters;
  auto brightness = std::make_shared<BrightnessFilterItem>();
  brightness->setBrightness(0.2);
  filters.append(brightness);
  const OvImage8Ptr empty = std::make_shared<OvImage8>(0, 0, orv::image::kFormatBGRA, true);
  const OvImage8Ptr wrongSize = blank(4, 4);
  struct Case {
    const char* name;
    OvImage8Ptr source;
    OvImage8Ptr destination;
    int expected;
  } cases[] = {
      {"no source", nullptr, blank(), kMtRenderNoSource},
      {"empty source", empty, blank(), kMtRenderNoSource},
      // The chain refuses a destination of another layout: a failed process.
      {"destination of another size", greenPhoto(), wrongSize, kMtRenderChainFailed},
      {"no destination", greenPhoto(), nullptr, kMtRenderChainFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runKeyChain(c.source, c.destination, keys, &chainTables(), 1.0, orv::image::OvDownsampleFull), c.expected);
    EXPECT_EQ(runFilterChain(c.source, c.destination, filters, &chainTables(), 1.0, QSize(40, 40),
                             orv::image::OvDownsampleFull),
              c.expected);
    // Here the case's destination is the intermediate keyed picture, and the final destination is
    // a fresh one that fits. Without a red-eye item the keyed picture is not used, so a wrong size
    // or null there is harmless and the expected code becomes 0. A missing or empty source still
    // gives the no-source code.
    EXPECT_EQ(runRedEyeOnlyChain(c.source, c.destination, blank(), keys, &chainTables(), 1.0, QTransform(),
                                 orv::image::OvDownsampleFull),
              c.expected == kMtRenderChainFailed ? 0 : c.expected)
        << "without an active red-eye item nothing runs in the chain";
  }
}

// Transparency, shadow cast and background depth of field are enabled here and must still not
// reach the processor. That leaves brightness and then contrast.
TEST(LayerEffectChainsTest, FilterChainLeavesOutTheFiltersTheCompositeDraws) {
  FilterList filters;
  auto brightness = std::make_shared<BrightnessFilterItem>();
  brightness->setBrightness(0.25);
  auto transparency = std::make_shared<TransparencyFilterItem>();
  auto contrast = std::make_shared<ContrastFilterItem>();
  contrast->setContrast(0.4);
  auto disabled = std::make_shared<ContrastFilterItem>();
  disabled->setContrast(-0.9);
  disabled->setEnabled(false);
  filters.append(brightness);
  filters.append(transparency);
  filters.append(std::make_shared<ShadowCastFilterItem>());
  filters.append(std::make_shared<BackgroundDepthOfFieldFilterItem>());
  filters.append(disabled);
  filters.append(contrast);
  // The loop makes every filter but one active, whatever state a new item starts in, so the three
  // left-out filters are skipped for their kind and not because they are off.
  for (auto& item : filters) item->setEnabled(item != disabled);

  const OvImage8Ptr source = noiseImage(kChainWidth, kChainHeight, 5u, false);
  const OvImage8Ptr viaList = blank();
  ASSERT_EQ(runFilterChain(source, viaList, filters, &chainTables(), 1.0, QSize(400, 400), orv::image::OvDownsampleFull), 0);
  const OvImage8Ptr direct = blank();
  OvImageProcessor processor(source, direct, &chainTables(), orv::image::OvDownsampleFull);
  // The colour-or-alpha choice is read from the item since the test does not set it; the reference
  // then follows whatever a new item holds.
  ASSERT_EQ(processor.addBrightness(0.25, brightness->colorOrAlpha()), 0);
  ASSERT_EQ(processor.addContrast(0.4), 0);
  ASSERT_EQ(processor.process(), 0);
  EXPECT_EQ(bytesOf(*viaList), bytesOf(*direct));
}

// An empty list takes the same route as a key chain with nothing to apply: the copy is skipped for
// a 3 x 8 destination and the call succeeds.
TEST(LayerEffectChainsTest, EmptyFilterListLeavesADestinationOfAnotherSizeUnchanged) {
  const OvImage8Ptr destination = solidImage(3, 8, {9, 8, 7, 6});
  const auto before = bytesOf(*destination);
  EXPECT_EQ(runFilterChain(greenPhoto(), destination, FilterList(), &chainTables(), 1.0, QSize(10, 10),
                           orv::image::OvDownsampleFull),
            0);
  EXPECT_EQ(bytesOf(*destination), before);
}

// ---- Composite items and depth of field --------------------------------------

TEST(LayerEffectChainsTest, CompositeItemsRunInPlaceOneAfterAnother) {
  CompositeList composites;
  auto sepia = std::make_shared<TintCompositeItem>();
  sepia->setType(0);
  sepia->setStrength(0.7);
  auto second = std::make_shared<TintCompositeItem>();
  second->setType(1);
  second->setStrength(0.4);
  auto off = std::make_shared<TintCompositeItem>();
  off->setStrength(1.0);
  off->setEnabled(false);
  // The disabled tint stands between the two active ones, so the run must step over it and go on,
  // not stop there.
  for (const auto& item : {sepia, off, second}) composites.append(item);
  for (const auto& item : {sepia, second}) item->setEnabled(true);

  const OvImage8Ptr target = noiseImage(kChainWidth, kChainHeight, 9u, true);
  // A second picture from the same seed starts with the same bytes as the target, so the two can
  // be processed in place separately and compared afterwards.
  const OvImage8Ptr expected = noiseImage(kChainWidth, kChainHeight, 9u, true);
  const QRect bounds(0, 0, kChainWidth, kChainHeight);
  ASSERT_EQ(runCompositeItems(nullptr, target.get(), kChainWidth, kChainHeight, composites, &chainTables(),
                              orv::image::OvDownsampleFull, bounds, 1.0, true),
            0);
  // Each tint gets its own processor with one picture as both source and destination, so the
  // second tint reads what the first has written. Swapping the two pairs would describe another
  // order of items.
  for (auto [type, strength] : {std::pair{0, 0.7}, std::pair{1, 0.4}}) {
    OvImageProcessor processor(expected, expected, &chainTables(), orv::image::OvDownsampleFull);
    ASSERT_EQ(processor.addTint(type, strength), 0);
    ASSERT_EQ(processor.process(), 0);
  }
  EXPECT_EQ(bytesOf(*target), bytesOf(*expected));

  // A composite item whose process fails ends the run with 36.
  EXPECT_EQ(runCompositeItems(nullptr, nullptr, kChainWidth, kChainHeight, composites, &chainTables(), orv::image::OvDownsampleFull,
                              bounds, 1.0, true),
            kMtRenderChainFailed);
}

// The focus point is given as fractions of the canvas, measured from the centre of the picture. At
// full resolution the size scale changes neither the point nor the blur, so both passes expect the
// same values for them.
TEST(LayerEffectChainsTest, DepthOfFieldAtFullResolutionFocusesAboutTheWorkingImageCentre) {
  auto item = std::make_shared<DepthOfFieldCompositeItem>();
  item->setEnabled(true);
  item->setType(1);
  item->setPosition(QPointF(0.25, -0.1));
  item->setBlur(3);
  item->setRange(0.3);
  CompositeList composites;
  composites.append(item);

  constexpr unsigned kCanvasWidth = 20;
  constexpr unsigned kCanvasHeight = 12;
  // These bounds have their centre at (2 + 26 / 2, 2 + 20 / 2) = (15, 12), which is also the
  // centre of the 30 x 24 picture.
  const QRect bounds(2, 2, 26, 20);
  for (const double sizeScale : {1.0, 0.5}) {
    const OvImage8Ptr target = noiseImage(30, 24, 13u, true);
    const OvImage8Ptr expected = noiseImage(30, 24, 13u, true);
    ASSERT_EQ(runCompositeItems(nullptr, target.get(), kCanvasWidth, kCanvasHeight, composites, &chainTables(),
                                orv::image::OvDownsampleFull, bounds, sizeScale, true),
              0);
    // Canvas point (20 x 0.25, 12 x -0.1) about the centre (15, 12); the
    // renderer's vertical axis points up. Full resolution keeps the blur.
    OvImageProcessor processor(expected, expected, &chainTables(), orv::image::OvDownsampleFull);
    // The point is (15 + 20 x 0.25, 12 + 12 x -0.1) = (20, 10.8), passed with y negated as -10.8.
    // The size scale does enter the 20.0 argument, which becomes 10 in the second pass.
    ASSERT_EQ(processor.addDepthOfField(1, QPointF(15.0 + 5.0, -(12.0 - 1.2)), 90.0, 3, 0.0, 0.3, 0.0,
                                        20.0 * sizeScale, bounds, sizeScale),
              0);
    ASSERT_EQ(processor.process(), 0);
    EXPECT_EQ(bytesOf(*target), bytesOf(*expected)) << "sizeScale " << sizeScale;
    // Guards against a comparison of two untouched pictures, which would be equal even if neither
    // side had blurred anything.
    EXPECT_NE(bytesOf(*target), bytesOf(*noiseImage(30, 24, 13u, true)));
  }
}

TEST(LayerEffectChainsTest, BackgroundDepthOfFieldInThePreviewFollowsTheCanvasView) {
  // Starting at -1 shows that the constructor really reported success and did not just leave the
  // variable alone.
  int result = -1;
  auto project = std::make_shared<Project>(&result);
  ASSERT_EQ(result, 0);
  // Origin, position and scale all differ from neutral values, so leaving out one of them, or
  // applying them in another order, moves the expected focus point.
  project->canvas().setViewOrigin(8, 6);
  project->canvas().setPosition(4, 2);
  project->canvas().setScale(0.5f);

  auto item = std::make_shared<BackgroundDepthOfFieldFilterItem>();
  item->setEnabled(true);
  item->setPosition(QPointF(0.5, 0.5));
  item->setBlur(4);
  const QRect bounds(0, 0, 30, 24);
  const auto level = orv::image::OvDownsampleHalf;
  const OvImage8Ptr target = noiseImage(30, 24, 21u, true);
  const OvImage8Ptr expected = noiseImage(30, 24, 21u, true);
  EXPECT_EQ(runBackgroundDepthOfField(item, target.get(), 40, 20, project, 0.5, bounds, &chainTables(), level, false), 0);

  // Canvas point (40 x 0.5 x 0.5, 20 x 0.5 x 0.5) = (10, 5) through the view
  // at half scale: origin (4, 3), zoom 0.5, position (2, 1) -> (10, 6).
  OvImageProcessor processor(expected, expected, &chainTables(), level);
  // The view adds the position, then zooms, then adds the origin: x is (10 + 2) x 0.5 + 4 = 10 and
  // y is (5 + 1) x 0.5 + 3 = 6, negated to -6. The blur of 4 is halved to 2 along with the
  // preview. Type and range are not set on the item, so the 0 and 0.5 here depend on what a new
  // item holds.
  ASSERT_EQ(processor.addDepthOfField(0, QPointF(10.0, -6.0), 90.0, 2, 0.0, 0.5, 0.0, 20.0 * 0.5, bounds, 0.5), 0);
  ASSERT_EQ(processor.process(), 0);
  EXPECT_EQ(bytesOf(*target), bytesOf(*expected));

  // A missing item has a code of its own, whereas a disabled one counts as success with nothing
  // drawn. The picture is the already blurred one, so a second run of the effect would show.
  EXPECT_EQ(runBackgroundDepthOfField(nullptr, target.get(), 40, 20, project, 0.5, bounds, &chainTables(), level, false),
            kMtNoCompositeItem);
  item->setEnabled(false);
  const auto before = bytesOf(*target);
  EXPECT_EQ(runBackgroundDepthOfField(item, target.get(), 40, 20, project, 0.5, bounds, &chainTables(), level, false), 0);
  EXPECT_EQ(bytesOf(*target), before);
}

// ---- Red-eye chain and preparation -------------------------------------------

TEST(LayerEffectChainsTest, RedEyeOnlyChainCorrectsThenPlacesTheForeground) {
  // The eye lies in the photo's own pixels. Correction therefore has to come before the transform;
  // after a shift by (3, 2) the same coordinates would point at another part of the picture.
  const orv::image::EyeRegion eye{8.0, 5.0, 3.0};
  auto redEye = std::make_shared<RedEyeKeyItem>();
  redEye->eyes() = {eye};
  KeyList keys;
  keys.append(colorDifference(1));  // left out: only red-eye correction runs
  keys.append(redEye);

  // The bytes are in BGRA order, so this is a strongly red picture, which gives the correction
  // something to change. The check against the source near the end of this block depends on it.
  OvImage8Ptr source = solidImage(kChainWidth, kChainHeight, {40, 40, 200, 255});
  QTransform t;
  t.translate(3, 2);
  const OvImage8Ptr keyed = blank();
  const OvImage8Ptr destination = blank();
  ASSERT_EQ(runRedEyeOnlyChain(source, keyed, destination, keys, &chainTables(), 1.0, t, orv::image::OvDownsampleFull), 0);

  const OvImage8Ptr expectedKeyed = blank();
  OvImageKeyer keyer(source, expectedKeyed, &chainTables(), orv::image::OvDownsampleFull);
  orv::image::RedEyeSettings settings;
  settings.eyes = {eye};
  ASSERT_EQ(keyer.addRedEyeCorrection(settings), 0);
  ASSERT_EQ(keyer.process(), 0);
  const OvImage8Ptr expected = blank();
  ASSERT_TRUE(helper::transform::transformImage(expectedKeyed, expected, t, true));
  EXPECT_EQ(bytesOf(*keyed), bytesOf(*expectedKeyed));
  EXPECT_EQ(bytesOf(*destination), bytesOf(*expected));
  EXPECT_NE(bytesOf(*expectedKeyed), bytesOf(*source));

  // Without an active red-eye item the source itself is placed.
  redEye->setEnabled(false);
  const OvImage8Ptr plain = blank();
  ASSERT_EQ(runRedEyeOnlyChain(source, blank(), plain, keys, &chainTables(), 1.0, QTransform(), orv::image::OvDownsampleFull),
            0);
  EXPECT_EQ(bytesOf(*plain), bytesOf(*source));
}

// A blank project's layer manager with one current photo whose key list is
// the test's own.
class ForegroundKeyStepsTest : public ::testing::Test {
protected:
  // A fatal assertion here keeps the test body from running, so the tests can use the photo's
  // settings without checking them again.
  void SetUp() override {
    int result = -1;
    project = std::make_unique<Project>(&result);
    ASSERT_EQ(result, 0);
    manager = project->layerManager();
    photo = std::make_shared<ForegroundImageLayer>(QStringLiteral("one"), QStringLiteral("/photos/one.jpg"));
    ASSERT_EQ(manager->addForegroundLayer(photo), 0);
    ASSERT_TRUE(photo->settings());
    // Starts from an empty list, so item positions and "first item of its kind" depend on what the
    // test appends and on nothing the project put there.
    keys().clear();
  }

  // Returns the photo's own list by reference. Calls that look the photo up through the manager
  // see the same items, which is what the sync tests need. Valid only once the photo has settings.
  KeyList& keys() { return photo->settings()->keyList(); }

  // Members are destroyed in reverse order, so the photo and manager references are dropped before
  // the project goes.
  std::unique_ptr<Project> project;
  std::shared_ptr<LayerManager> manager;
  std::shared_ptr<ForegroundImageLayer> photo;
};

// One photo and one item pass through four states in turn, and each step relies on what the one
// before has left. The item's flags decide whether the photo's eye list is measured, replaced or
// left alone.
TEST_F(ForegroundKeyStepsTest, PrepareRedEyesMeasuresManualPointsAndDetectsOncePerPhoto) {
  auto redEye = std::make_shared<RedEyeKeyItem>();
  keys().append(redEye);
  const OvImage8Ptr image = solidImage(40, 30, {30, 30, 220, 255});

  // Manual mode without unmeasured points: the list stays as it is.
  redEye->setAutoDetect(false);
  photo->setEyes({{5.0, 5.0, 2.0}});
  prepareRedEyes(photo, image, QString());
  ASSERT_EQ(photo->eyes().size(), 1u);
  EXPECT_EQ(photo->eyes()[0].radius, 2.0);

  // A placed point (radius below 0) is measured in the list itself.
  photo->setEyes({{5.0, 5.0, 2.0}, {20.0, 15.0, -1.0}});
  prepareRedEyes(photo, image, QString());
  ASSERT_EQ(photo->eyes().size(), 2u);
  // The test asks just that the negative marker is gone, since the measured size depends on the
  // picture's content.
  EXPECT_GE(photo->eyes()[1].radius, 0.0);

  // Automatic mode: detection (no cascades here: nothing found) replaces the
  // list once; afterwards the list is left alone until the flag is cleared.
  redEye->setAutoDetect(true);
  photo->clearEyeDetection();
  prepareRedEyes(photo, image, QStringLiteral("/nonexistent-cascades"));
  EXPECT_TRUE(photo->hasDetection());
  EXPECT_TRUE(photo->eyes().empty());
  // Setting eyes by hand keeps the detection flag. If the next call detected again, it would find
  // nothing and empty the list, so the one remaining eye proves that it did not.
  photo->setEyes({{1.0, 2.0, 3.0}});
  prepareRedEyes(photo, image, QStringLiteral("/nonexistent-cascades"));
  ASSERT_EQ(photo->eyes().size(), 1u);

  // An inactive item prepares nothing.
  photo->clearEyeDetection();
  // The item is still in automatic mode and the flag has just been cleared, so detection would run
  // if the enabled state were ignored.
  redEye->setEnabled(false);
  prepareRedEyes(photo, image, QString());
  EXPECT_FALSE(photo->hasDetection());
}

// Syncing is a copy from the photo into its key list. The first item of the matching kind receives
// the values even when disabled, so they are already there when it is switched on; later items of
// that kind get none.
TEST_F(ForegroundKeyStepsTest, SyncCopiesEyesAndDetectedKeyColourIntoTheFirstItemsEnabledOrNot) {
  auto first = std::make_shared<RedEyeKeyItem>();
  first->setEnabled(false);
  auto second = std::make_shared<RedEyeKeyItem>();
  auto chroma = std::make_shared<AutoChromaKeyItem>();
  chroma->setEnabled(false);
  keys().append(first);
  keys().append(second);
  keys().append(chroma);
  photo->setEyes({{3.0, 4.0, 5.0}});
  photo->setDetectedKeyColor(10, 200, 30);

  syncRedEyeItemEyes(photo->id(), manager);
  syncAutoKeyColor(photo->id(), manager);
  ASSERT_EQ(first->eyes().size(), 1u);
  EXPECT_EQ(first->eyes()[0].radius, 5.0);
  EXPECT_TRUE(second->eyes().empty());
  const RgbTriple color = chroma->autoKeyColor();
  EXPECT_EQ(color.red, 10);
  EXPECT_EQ(color.green, 200);
  EXPECT_EQ(color.blue, 30);

  // An unknown photo or a list without such items changes nothing.
  syncRedEyeItemEyes(QUuid::createUuid(), manager);
  syncAutoKeyColor(QUuid::createUuid(), nullptr);
  keys().clear();
  syncRedEyeItemEyes(photo->id(), manager);
  syncAutoKeyColor(photo->id(), manager);
}

// ---- Spill suppression --------------------------------------------------------

// What the suppressor makes of the photo with the item's settings and a key.
std::vector<uchar> suppressedWith(const SpillSuppressionKeyItem& item, const RgbTriple& key) {
  // A fresh photo is processed in place on each call, so results for different keys can be
  // compared directly.
  const OvImage8Ptr image = greenPhoto();
  OvImageKeyer keyer(image, image, &chainTables(), orv::image::OvDownsampleFull);
  orv::image::SpillSuppressionSettings settings;
  settings.keyColor[0] = key.red;
  settings.keyColor[1] = key.green;
  settings.keyColor[2] = key.blue;
  settings.spillType = item.spillType();
  settings.transparency = item.transparency();
  settings.advancedBias = item.advancedBias();
  settings.simulateAmount = item.simulateAmount();
  // This helper returns a value, and googletest's fatal ASSERT macros need a void function, so
  // failures are recorded here and the helper carries on.
  EXPECT_EQ(keyer.addSpillSuppressor(settings), 0);
  EXPECT_EQ(keyer.process(), 0);
  return bytesOf(*image);
}

// Type, transparency and red strength are moved away from the values spillItem sets or leaves, so
// a pipeline that used fixed settings would give other pixels than the item does.
TEST_F(ForegroundKeyStepsTest, SpillSuppressionRunsWithTheItemsOwnSettings) {
  // With a green key the result must be what the item's own apply builds.
  auto spill = spillItem();
  spill->setSpillType(1);
  spill->setTransparency(0.3);
  spill->setRedStrength(0.2);
  keys().append(spill);
  const OvImage8Ptr viaPipeline = greenPhoto();
  ASSERT_EQ(runSpillSuppression(photo, viaPipeline, keys(), &chainTables()), 0);

  const OvImage8Ptr viaItem = greenPhoto();
  OvImageKeyer keyer(viaItem, viaItem, &chainTables(), orv::image::OvDownsampleFull);
  ASSERT_EQ(spill->apply(keyer, 1.0), 0);
  ASSERT_EQ(keyer.process(), 0);
  EXPECT_EQ(bytesOf(*viaPipeline), bytesOf(*viaItem));
  // Without this, both sides could agree simply because neither had changed the photo.
  EXPECT_NE(bytesOf(*viaPipeline), bytesOf(*greenPhoto()));
}

// An enabled chroma key decides first, giving its automatic or its chosen colour. Next comes an
// enabled colour difference key with a fixed backdrop. If that is absent, disabled or automatic,
// the photo's detected backdrop is used.
TEST_F(ForegroundKeyStepsTest, SpillColourComesFromChromaKeyThenColourDifferenceThenDetection) {
  constexpr RgbTriple kGreen{0, 255, 0};
  constexpr RgbTriple kBlue{0, 0, 255};
  // The suppressor works on the key's dominant channel: red, green or blue.
  constexpr RgbTriple kAuto{230, 40, 10};
  // Its dominant channel is blue, as with kBlue, so it is not among the colours checked for
  // distinct results below. Its case sets both detection and difference to green, so falling
  // through to either would still show.
  constexpr RgbTriple kChosen{10, 40, 230};
  struct Case {
    const char* name;
    int detectedBackdrop;
    int differenceBackdrop;  // -1: no colour-difference item
    bool differenceEnabled;
    int chroma;  // 0 none, 1 automatic, 2 chosen colour
    bool chromaEnabled;
    RgbTriple expected;
  } cases[] = {
      {"nothing but detection: green", 1, -1, true, 0, true, kGreen},
      {"nothing but detection: blue", 2, -1, true, 0, true, kBlue},
      {"difference says blue", 1, 2, true, 0, true, kBlue},
      {"difference says green over a blue detection", 2, 1, true, 0, true, kGreen},
      {"automatic difference keeps the detection", 2, 0, true, 0, true, kBlue},
      {"disabled difference is not asked", 1, 2, false, 0, true, kGreen},
      {"automatic chroma key wins over difference", 1, 2, true, 1, true, kAuto},
      {"chosen chroma colour", 1, 1, true, 2, true, kChosen},
      {"disabled chroma key is not asked", 1, 2, true, 1, false, kBlue},
  };
  // Each candidate colour must leave its own trace in the picture.
  const SpillSuppressionKeyItem reference = *spillItem();
  // If two colours gave the same bytes, a case could pass with the wrong one chosen. Settings
  // match those of the spill item used in each case, so the check holds for them too.
  const std::vector<std::vector<uchar>> byColour{suppressedWith(reference, kGreen), suppressedWith(reference, kBlue),
                                                  suppressedWith(reference, kAuto)};
  for (std::size_t i = 0; i < byColour.size(); ++i)
    for (std::size_t j = i + 1; j < byColour.size(); ++j) ASSERT_NE(byColour[i], byColour[j]) << i << " " << j;

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list and the detected backdrop are set anew for each case; a chroma key left over from
    // the case before would otherwise win over the items under test.
    keys().clear();
    photo->setDetectedBackdrop(c.detectedBackdrop);
    if (c.differenceBackdrop >= 0) {
      auto difference = colorDifference(c.differenceBackdrop);
      difference->setEnabled(c.differenceEnabled);
      difference->setRenderable(false);  // renderability is not asked
      keys().append(difference);
    }
    if (c.chroma != 0) {
      auto chroma = std::make_shared<AutoChromaKeyItem>();
      chroma->setAutoKey(c.chroma == 1);
      chroma->setAutoKeyColor(kAuto);
      chroma->setKeyColor(kChosen);
      chroma->setEnabled(c.chromaEnabled);
      keys().append(chroma);
    }
    auto spill = spillItem();
    keys().append(spill);
    const OvImage8Ptr image = greenPhoto();
    ASSERT_EQ(runSpillSuppression(photo, image, keys(), &chainTables()), 0);
    // For example, with detection 1 and difference 2 the expected key is blue, but once that
    // difference is disabled the same detection gives green.
    EXPECT_EQ(bytesOf(*image), suppressedWith(*spill, c.expected));
  }
}

// No spill item at all is reported with a code, while an inactive one is a success that leaves the
// photo as it was. Without an item the apply method reads as 0.
TEST_F(ForegroundKeyStepsTest, SpillSuppressionWithoutItemOrInactive) {
  keys().append(colorDifference(2));
  const OvImage8Ptr image = greenPhoto();
  const auto before = bytesOf(*image);
  EXPECT_EQ(runSpillSuppression(photo, image, keys(), &chainTables()), kMtNoKeyItem);
  EXPECT_EQ(spillSuppressionApplyMethod(keys()), 0);

  auto disabled = spillItem(1);
  disabled->setEnabled(false);
  keys().append(disabled);
  // This enabled item must be ignored. Had the search looked for the first enabled one, the photo
  // would change and the method would be 0 instead of 1.
  keys().append(spillItem(0));
  EXPECT_EQ(runSpillSuppression(photo, image, keys(), &chainTables()), 0);
  EXPECT_EQ(bytesOf(*image), before) << "the first spill item decides, and it is disabled";
  EXPECT_EQ(spillSuppressionApplyMethod(keys()), 1) << "enabled or not";
}

// ---- Image operations ---------------------------------------------------------

TEST(ImageOperationsTest, FillImage) {
  const OvImage8Ptr image = blank(3, 2);
  fillImage(*image, 255, 0, 0, 255);
  // The arguments come as red, green, blue, alpha but are stored as blue, green, red, alpha. Four
  // equal values hide that order, so the 24 bytes of the next fill are simply all 7.
  EXPECT_EQ(bytesOf(*image), bytesOf(*solidImage(3, 2, {0, 0, 255, 255})));
  fillImage(*image, 7, 7, 7, 7);
  EXPECT_EQ(bytesOf(*image), std::vector<uchar>(24, 7));
  // Values are cut to a byte, not clamped: 300 becomes 300 - 256 = 44, and -1 becomes 255.
  fillImage(*image, 300, 10, 20, -1);  // low 8 bits
  EXPECT_EQ(bytesOf(*image), bytesOf(*solidImage(3, 2, {20, 10, 44, 255})));
  clearImage(image);
  EXPECT_EQ(bytesOf(*image), std::vector<uchar>(24, 0));
  clearImage(nullptr);

  // Unequal values leave an image of another format alone.
  auto other = std::make_shared<OvImage8>(2, 2, 0, true);
  fillImage(*other, 1, 2, 3, 4);
  EXPECT_EQ(bytesOf(*other), std::vector<uchar>(16, 0));
}

TEST(ImageOperationsTest, CopyAndTransformStage) {
  const OvImage8Ptr source = noiseImage(6, 5, 3u, false);
  const OvImage8Ptr same = blank(6, 5);
  EXPECT_EQ(copyImage(source, same), 0);
  EXPECT_EQ(bytesOf(*same), bytesOf(*source));
  // 5 x 6 and 6 x 5 hold the same number of pixels, so the copy has to compare the sides and not
  // just the amount of data.
  EXPECT_EQ(copyImage(source, blank(5, 6)), orv::image::kOvLayoutMismatch);
  EXPECT_EQ(copyImage(nullptr, same), orv::image::kOvLayoutMismatch);

  // The identity copies the common top-left block into a cleared destination.
  const OvImage8Ptr wider = solidImage(8, 3, {1, 1, 1, 1});
  EXPECT_TRUE(applyTransformStage(source, wider, QTransform(), false));
  EXPECT_EQ(orv::image::test::pixelAt(*wider, 7, 0).a, 0);
  EXPECT_EQ(orv::image::test::pixelAt(*wider, 5, 2).r, orv::image::test::pixelAt(*source, 5, 2).r);

  QTransform shift;
  shift.translate(2, 1);
  const OvImage8Ptr viaStage = blank(9, 9);
  const OvImage8Ptr direct = blank(9, 9);
  // Any transform other than the identity is expected to match the general routine exactly, here
  // with room to spare around the shifted picture.
  EXPECT_TRUE(applyTransformStage(source, viaStage, shift, true));
  ASSERT_TRUE(helper::transform::transformImage(source, direct, shift, true));
  EXPECT_EQ(bytesOf(*viaStage), bytesOf(*direct));
  EXPECT_FALSE(applyTransformStage(nullptr, direct, shift, true));
}

TEST(ImageOperationsTest, TransformQImageIntoWorksOnThePicturesInPlace) {
  QImage source(7, 5, QImage::Format_ARGB32);
  source.fill(QColor(10, 20, 30, 200));
  source.setPixel(1, 1, qRgba(250, 0, 0, 255));
  QImage destination(12, 9, QImage::Format_ARGB32);
  destination.fill(Qt::transparent);
  QTransform t;
  t.translate(4, 3);
  ASSERT_TRUE(transformQImageInto(source, destination, t, false));
  // The marked pixel moves from (1, 1) by (4, 3) to (5, 4). The corner (0, 0) is not reached by
  // the shifted picture and stays transparent.
  EXPECT_EQ(destination.pixel(5, 4), qRgba(250, 0, 0, 255));
  EXPECT_EQ(destination.pixel(0, 0), 0u);

  // A picture that is not packed 32-bit is refused, untouched.
  QImage narrow(12, 9, QImage::Format_RGB888);
  narrow.fill(Qt::white);
  // A deep copy is needed: plain QImage assignment shares the pixel data, so a write that went
  // round the detaching would change both and go unnoticed.
  const QImage before = narrow.copy();
  EXPECT_FALSE(transformQImageInto(source, narrow, t, false));
  EXPECT_EQ(narrow, before);
  EXPECT_FALSE(transformQImageInto(QImage(), destination, t, false));
}

}  // namespace
}  // namespace mtr::app

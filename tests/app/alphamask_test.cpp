/*
 * Checks how mask outlines change the alpha channel of 8-bit images, through the uncached
 * functions and through AlphaMaskRenderer, which keeps a raster of each mask for full resolution
 * and one reduced level. An image goes into a render call together with masks, a transform and a
 * crop path, is changed in place, and is then probed at pixels whose result can be worked out by
 * hand. Where no such value exists, two renders that must agree are compared byte for byte. The
 * render calls return 0 on success.
 */
#include <gtest/gtest.h>

#include <QPainterPath>
#include <QTransform>

#include <functional>
#include <memory>
#include <vector>

#include "../imaging/testsupport.h"
#include "app/items/dualcontrolmaskhandle.h"
#include "app/items/mask.h"
#include "app/items/maskhandle.h"
#include "app/items/monocontrolmaskhandle.h"
#include "app/render/alphamask.h"
#include "app/render/alphamaskrenderer.h"
#include "app/render/layereffectchains.h"
#include "imaging/core/blendtable.h"
#include "imaging/core/thread.h"

namespace mtr::app {
namespace {

using orv::image::OvImage8;
using orv::image::OvImage8Ptr;
using orv::image::uchar;
using orv::image::test::bytesOf;
using orv::image::test::noiseImage;
using orv::image::test::pixelAt;
using orv::image::test::solidImage;

// Side of the default image, so its pixels run from 0 to 19 in both directions.
constexpr int kSize = 20;

// Built on first use and shared by the tests, which pass only its address to the render calls.
const orv::image::BlendTable& maskTables() {
  static const orv::image::BlendTable table(true);
  return table;
}

MaskPtr polygonMask(bool remove, bool inverted, int feather, const std::vector<QPointF>& corners) {
  auto mask = std::make_shared<Mask>(QStringLiteral("m"), remove, inverted, true, true, feather);
  // Handles are joined in the order they are added, so the corners have to go round the outline.
  // The mask starts closed and enabled; otherwise it would take no part in a render.
  for (const QPointF& p : corners) mask->addHandle(std::make_shared<MaskHandle>(p));
  return mask;
}

// The square of pixels 5..14 in both directions.
MaskPtr squareMask(bool remove, bool inverted, int feather = 0) {
  // The corners lie on pixel edges, not on pixel centres: x = 15 is the right-hand side of pixel
  // 14, so exactly 10 x 10 pixels are covered and none is cut in part.
  return polygonMask(remove, inverted, feather, {{5, 5}, {15, 5}, {15, 15}, {5, 15}});
}

QPainterPath rectPath(const QRectF& r) {
  QPainterPath path;
  path.addRect(r);
  return path;
}

const QPainterPath& wholeImage() {
  static const QPainterPath path = rectPath(QRectF(0, 0, kSize, kSize));
  return path;
}

// The third value is the one that reads back as red, which is why the colour check below expects r
// to be 30.
OvImage8Ptr imageWithAlpha(uchar alpha, int size = kSize) { return solidImage(size, size, {10, 20, 30, alpha}); }

// Goes row by row, so pixel (x, y) is found at index y * width + x; the feather test relies on
// that order.
std::vector<uchar> alphaOf(const OvImage8& image) {
  std::vector<uchar> alpha;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) alpha.push_back(pixelAt(image, x, y).a);
  return alpha;
}

// Makes every thread start fail while it lives: the chain of the feather
// blur then cannot run its workers.
class ThreadStartFailure {
public:
  ThreadStartFailure() { orv::image::failThreadStartsAfter(0); }
  // -1 lets threads start again. Doing it in the destructor restores them even when a failed
  // assertion leaves the block early, so later tests are not affected.
  ~ThreadStartFailure() { orv::image::failThreadStartsAfter(-1); }
};

// ---- Rasterising and combining -----------------------------------------------

TEST(AlphaMaskTest, KeepAndRemoveRulesInsideOutsideAndBeyondTheCrop) {
  // Crop area: the left 12 columns. Sharp mask (no feather) on pixel edges.
  const QPainterPath clip = rectPath(QRectF(0, 0, 12, kSize));
  // The crop limits keep masks but not remove masks. Pixel (13, 8) lies inside the outline and
  // beyond the crop: "remove" still clears it from 200 to 0, while "keep" leaves it at 50 and
  // raises only the part within the crop to 255.
  struct Case {
    const char* name;
    bool remove;
    bool inverted;
    uchar start;
    // Alpha expected inside / outside the outline, within and beyond the crop.
    int insideClip, insideBeyond, outsideClip, outsideBeyond;
  } cases[] = {
      {"remove", true, false, 200, 0, 0, 200, 200},
      {"remove inverted", true, true, 200, 200, 200, 0, 0},
      {"keep", false, false, 50, 255, 50, 50, 50},
      {"keep inverted", false, true, 50, 50, 50, 255, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OvImage8Ptr image = imageWithAlpha(c.start);
    ASSERT_EQ(applyMasksFullResolution({squareMask(c.remove, c.inverted)}, image, &maskTables(), QTransform(), clip), 0);
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const bool inside = x >= 5 && x < 15 && y >= 5 && y < 15;
        const bool inClip = x < 12;
        const int expected = inside ? (inClip ? c.insideClip : c.insideBeyond) : (inClip ? c.outsideClip : c.outsideBeyond);
        ASSERT_EQ(pixelAt(*image, x, y).a, expected) << x << "," << y;
        ASSERT_EQ(pixelAt(*image, x, y).r, 30) << "colour is never touched";
      }
    }
  }
}

TEST(AlphaMaskTest, FeatherSoftensTheEdgeAndRemoveNeverRaisesAlpha) {
  const OvImage8Ptr noisy = noiseImage(kSize, kSize, 31u, false);
  const std::vector<uchar> before = alphaOf(*noisy);
  ASSERT_EQ(applyMasksFullResolution({squareMask(true, false, 3)}, noisy, &maskTables(), QTransform(), wholeImage()), 0);
  const std::vector<uchar> after = alphaOf(*noisy);
  // Comparing with each pixel's own starting alpha catches a mask that writes its soft edge value
  // instead of lowering what is there: an alpha of 10 under an edge value of 100 would then rise.
  for (std::size_t i = 0; i < after.size(); ++i) ASSERT_LE(after[i], before[i]) << i;
  // The outline runs from 5 to 15 and the feather is 3. Pixel 0 ends 4 short of the outline and
  // pixel 19 begins 4 past it, so neither may change.
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // Farther than the feather outside the outline: unchanged.
      const bool far = x < 1 || x > 18 || y < 1 || y > 18;
      if (far) { ASSERT_EQ(after[std::size_t(y * kSize + x)], before[std::size_t(y * kSize + x)]) << x << "," << y; }
    }
  }
  EXPECT_EQ(pixelAt(*noisy, 10, 10).a, 0);

  const OvImage8Ptr solid = imageWithAlpha(200);
  ASSERT_EQ(applyMasksFullResolution({squareMask(true, false, 3)}, solid, &maskTables(), QTransform(), wholeImage()), 0);
  // Pixel 5 is the first one inside the left edge. A sharp mask would take it to 0; the feather
  // leaves it partly opaque, and pixel 6, one step further in, has to be lower.
  const uchar edge = pixelAt(*solid, 5, 10).a;
  EXPECT_GT(edge, 0);
  EXPECT_LT(edge, 200);
  EXPECT_LT(pixelAt(*solid, 6, 10).a, edge) << "deeper inside is more transparent";

  // A keep mask brings a keyed-out layer back softly.
  const OvImage8Ptr keyedOut = imageWithAlpha(0);
  ASSERT_EQ(applyMasksFullResolution({squareMask(false, false, 3)}, keyedOut, &maskTables(), QTransform(), wholeImage()), 0);
  EXPECT_EQ(pixelAt(*keyedOut, 10, 10).a, 255);
  EXPECT_EQ(pixelAt(*keyedOut, 0, 10).a, 0);
  // Pixel 4 is the first one outside the outline, so the feather must reach outwards as well as
  // inwards, while pixel 0 above is out of its reach.
  EXPECT_GT(pixelAt(*keyedOut, 4, 10).a, 0);
  EXPECT_LT(pixelAt(*keyedOut, 4, 10).a, 255);
}

TEST(AlphaMaskTest, MasksThatTakeNoPartChangeNothing) {
  auto open = squareMask(true, false);
  open->setClosed(false);
  auto disabled = squareMask(true, false);
  disabled->setEnabled(false);
  // Closed and enabled but without handles: it has no outline to start from.
  // An inverted keep mask drawn as empty would make the whole crop opaque.
  auto empty = std::make_shared<Mask>(QStringLiteral("empty"), false, true, true, true, 2);
  for (const MaskPtr& mask : {open, disabled, empty}) {
    const OvImage8Ptr image = imageWithAlpha(0);
    EXPECT_EQ(applyMasksFullResolution({mask}, image, &maskTables(), QTransform(), wholeImage()), 0);
    EXPECT_EQ(alphaOf(*image), std::vector<uchar>(kSize * kSize, 0));
    // The same image serves the cached path too, since the uncached call has just been shown to
    // leave it at 0 throughout.
    AlphaMaskRenderer renderer(kSize, kSize, orv::image::OvDownsampleFull);
    EXPECT_EQ(renderer.renderMasks({mask}, image, &maskTables(), QTransform(), wholeImage(), orv::image::OvDownsampleFull), 0);
    EXPECT_EQ(alphaOf(*image), std::vector<uchar>(kSize * kSize, 0));
    // A mask that is skipped gets no cache entry either.
    EXPECT_EQ(renderer.cacheSize(), 0);
  }
}

TEST(AlphaMaskTest, ControlHandlesTurnNeighbouringSegmentsIntoCurves) {
  // Draws on a fresh image each time, so one probe cannot influence the next. Only an alpha of
  // exactly 0 counts as removed; a pixel the outline merely cuts does not.
  const auto removedAt = [](const MaskPtr& mask, int x, int y) {
    const OvImage8Ptr image = imageWithAlpha(200);
    EXPECT_EQ(applyMasksFullResolution({mask}, image, &maskTables(), QTransform(), wholeImage()), 0);
    return pixelAt(*image, x, y).a == 0;
  };
  const MaskPtr polygon = squareMask(true, false);
  // The top-right corner pulls the segment arriving from the left upwards and
  // the one leaving downwards out to the right.
  auto dual = std::make_shared<Mask>(QStringLiteral("dual"), true, false, true, true, 0);
  dual->addHandle(std::make_shared<MaskHandle>(QPointF(5, 5)));
  // The last two points are offsets from the handle, first for the arriving segment, then for the
  // leaving one. They put the controls at (15, 1) and (23, 10), so the leaving segment bulges over
  // pixel (16, 9), which the straight edge at x = 15 leaves out.
  dual->addHandle(std::make_shared<DualControlMaskHandle>(QPointF(15, 5), QPointF(0, -4), QPointF(8, 5)));
  dual->addHandle(std::make_shared<MaskHandle>(QPointF(15, 15)));
  dual->addHandle(std::make_shared<MaskHandle>(QPointF(5, 15)));
  EXPECT_FALSE(removedAt(polygon, 16, 9));
  EXPECT_FALSE(removedAt(polygon, 11, 4));
  EXPECT_TRUE(removedAt(dual, 16, 9));
  EXPECT_TRUE(removedAt(dual, 11, 4));
  EXPECT_FALSE(removedAt(dual, 4, 10)) << "segments between corners stay straight";

  // A single control serves both sides of its handle.
  auto mono = std::make_shared<Mask>(QStringLiteral("mono"), true, false, true, true, 0);
  mono->addHandle(std::make_shared<MaskHandle>(QPointF(5, 5)));
  // The offset (8, 5) again puts a control at (23, 10), so the leaving segment covers pixel (16,
  // 9) as it does with the dual handle.
  mono->addHandle(std::make_shared<MonoControlMaskHandle>(QPointF(15, 5), QPointF(8, 5)));
  mono->addHandle(std::make_shared<MaskHandle>(QPointF(15, 15)));
  mono->addHandle(std::make_shared<MaskHandle>(QPointF(5, 15)));
  EXPECT_TRUE(removedAt(mono, 16, 9));
}

TEST(AlphaMaskTest, SeveralMasksApplyInListOrder) {
  // The remove square covers pixels 2 to 11 and the keep square 8 to 17. Pixel (10, 10) lies in
  // both, so the later mask decides it; (4, 4) lies only in the first, (16, 16) only in the
  // second, and (16, 3) in neither, so it keeps its 120.
  const MaskPtr remove = polygonMask(true, false, 0, {{2, 2}, {12, 2}, {12, 12}, {2, 12}});
  const MaskPtr keep = polygonMask(false, false, 0, {{8, 8}, {18, 8}, {18, 18}, {8, 18}});
  struct Case {
    const char* name;
    std::vector<MaskPtr> masks;
    int overlap;
  } cases[] = {{"remove then keep", {remove, keep}, 255}, {"keep then remove", {keep, remove}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OvImage8Ptr image = imageWithAlpha(120);
    ASSERT_EQ(applyMasksFullResolution(c.masks, image, &maskTables(), QTransform(), wholeImage()), 0);
    EXPECT_EQ(pixelAt(*image, 10, 10).a, c.overlap);
    EXPECT_EQ(pixelAt(*image, 4, 4).a, 0);
    EXPECT_EQ(pixelAt(*image, 16, 16).a, 255);
    EXPECT_EQ(pixelAt(*image, 16, 3).a, 120);
  }
}

TEST(AlphaMaskTest, TransformPlacesHandlesAndSmallerImagesAreCombinedSafely) {
  // Handles live in full-resolution coordinates; t maps them into the image.
  QTransform half;
  // The square from 5 to 15 becomes 2.5 to 7.5. Pixel 3 is then wholly inside and pixels 1 and 8
  // wholly outside; the half-covered pixels 2 and 7 are not probed.
  half.scale(0.5, 0.5);
  const OvImage8Ptr small = imageWithAlpha(90, 10);
  ASSERT_EQ(applyMasksAtLevel({squareMask(true, false)}, small, &maskTables(), half, rectPath(QRectF(0, 0, 10, 10)),
                              orv::image::OvDownsampleHalf),
            0);
  EXPECT_EQ(pixelAt(*small, 3, 3).a, 0);
  EXPECT_EQ(pixelAt(*small, 1, 1).a, 90);
  EXPECT_EQ(pixelAt(*small, 8, 8).a, 90);

  // A mask raster larger or smaller than the image: only the common block.
  auto raster = std::make_shared<AlphaMask>(4, 30);
  std::fill(raster->data, raster->data + 4 * 30, uchar(255));
  const OvImage8Ptr image = imageWithAlpha(70, 6);
  // The raster is 4 wide and 30 high, the image 6 x 6, so they share 4 columns and 6 rows. Pixel
  // (3, 5) is the last corner of that block and is cleared; (4, 0) is just right of it and keeps
  // its 70.
  EXPECT_TRUE(applyMaskToAlpha(raster, image, true, false));
  EXPECT_EQ(pixelAt(*image, 3, 5).a, 0);
  EXPECT_EQ(pixelAt(*image, 4, 0).a, 70);
}

TEST(AlphaMaskTest, SameBytesAtEveryWorkerCount) {
  auto curved = std::make_shared<Mask>(QStringLiteral("c"), true, true, true, true, 2);
  curved->addHandle(std::make_shared<DualControlMaskHandle>(QPointF(3, 3), QPointF(-2, 4), QPointF(6, -1)));
  curved->addHandle(std::make_shared<MaskHandle>(QPointF(20, 6)));
  curved->addHandle(std::make_shared<MaskHandle>(QPointF(12, 17)));
  const std::vector<MaskPtr> masks{squareMask(true, false, 4), squareMask(false, true, 1), curved};
  const QPainterPath clip = rectPath(QRectF(1, 2, 19, 15));
  // The callback runs again for each worker count, so it makes its own images and a new renderer;
  // a renderer kept between runs would hand back cached rasters instead of drawing them. As 23 and
  // 19 are prime, no count from 2 to 18 can divide the rows or columns evenly.
  const auto runs = orv::image::test::bytesAtEveryWorkerCount([&] {
    const OvImage8Ptr uncached = noiseImage(23, 19, 5u, false);
    EXPECT_EQ(applyMasksFullResolution(masks, uncached, &maskTables(), QTransform(), clip), 0);
    AlphaMaskRenderer renderer(23, 19, orv::image::OvDownsampleFull);
    const OvImage8Ptr cached = noiseImage(23, 19, 6u, false);
    EXPECT_EQ(renderer.renderMasks(masks, cached, &maskTables(), QTransform(), clip, orv::image::OvDownsampleFull), 0);
    // Joins the results of both paths, so a difference in either one shows up in the comparison of
    // the runs.
    std::vector<uchar> bytes = bytesOf(*uncached);
    const std::vector<uchar> more = bytesOf(*cached);
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
  });
  for (std::size_t i = 1; i < runs.size(); ++i) EXPECT_EQ(runs[i], runs[0]) << "run " << i;
}

// ---- Feather failures ---------------------------------------------------------

TEST(AlphaMaskTest, AFailedFeatherLeavesTheAlphaAsItWasAndIsReported) {
  // A keep mask whose raster kept the unprepared shape would make everything
  // outside its outline opaque.
  const OvImage8Ptr image = imageWithAlpha(0);
  {
    // The feather of 2 is what makes this call need the blur. The guard ends with the inner block,
    // so the alpha is checked after thread starts work again.
    ThreadStartFailure failure;
    EXPECT_EQ(applyMasksFullResolution({squareMask(false, false, 2)}, image, &maskTables(), QTransform(), wholeImage()),
              kMtRenderChainFailed);
  }
  EXPECT_EQ(alphaOf(*image), std::vector<uchar>(kSize * kSize, 0));
}

TEST(AlphaMaskTest, CachedRasterWhoseFeatherFailedIsNeitherKeptNorApplied) {
  AlphaMaskRenderer renderer(kSize, kSize, orv::image::OvDownsampleFull);
  const MaskPtr keep = squareMask(false, false, 2);
  const OvImage8Ptr image = imageWithAlpha(0);
  {
    ThreadStartFailure failure;
    EXPECT_EQ(renderer.renderMasks({keep}, image, &maskTables(), QTransform(), wholeImage(), orv::image::OvDownsampleFull),
              kMtRenderChainFailed);
  }
  EXPECT_EQ(alphaOf(*image), std::vector<uchar>(kSize * kSize, 0));
  // The entry stays in the cache after the failure with its valid flag down, and that flag is what
  // makes the next render draw the raster again.
  ASSERT_TRUE(renderer.cacheData(keep->id()));
  EXPECT_FALSE(renderer.cacheData(keep->id())->fullValid);

  // The next render draws it afresh.
  EXPECT_EQ(renderer.renderMasks({keep}, image, &maskTables(), QTransform(), wholeImage(), orv::image::OvDownsampleFull), 0);
  EXPECT_TRUE(renderer.cacheData(keep->id())->fullValid);
  EXPECT_EQ(pixelAt(*image, 10, 10).a, 255);
  EXPECT_EQ(pixelAt(*image, 0, 0).a, 0);
  // Pixels of 24 bits have no alpha byte, so featherMask has to return nothing for them, even now
  // that its threads could run.
  EXPECT_FALSE(featherMask(2, std::make_shared<QImage>(4, 4, QImage::Format_RGB888), &maskTables(), true, false,
                           wholeImage()))
      << "a shape that is not 32-bit ARGB is refused";
}

// ---- The preview's cache ------------------------------------------------------

TEST(AlphaMaskRendererTest, RastersAreReusedUntilInvalidatedPerLevel) {
  AlphaMaskRenderer renderer(kSize, kSize, orv::image::OvDownsampleHalf);
  EXPECT_EQ(renderer.scale(), 0.5);
  const MaskPtr mask = squareMask(true, false);
  QTransform half;
  half.scale(0.5, 0.5);
  // Probes pixel (2, 2), and renderHalf the matching (1, 1). Both lie outside the square but
  // inside the outline once its first corner moves to (0, 0), so 200 means the old raster was used
  // and 0 means a new one.
  const auto renderFull = [&] {
    const OvImage8Ptr image = imageWithAlpha(200);
    EXPECT_EQ(renderer.renderMasks({mask}, image, &maskTables(), QTransform(), wholeImage(), orv::image::OvDownsampleFull), 0);
    return pixelAt(*image, 2, 2).a;
  };
  const auto renderHalf = [&] {
    const OvImage8Ptr image = imageWithAlpha(200, 10);
    EXPECT_EQ(renderer.renderMasks({mask}, image, &maskTables(), half, rectPath(QRectF(0, 0, 10, 10)),
                                   orv::image::OvDownsampleHalf),
              0);
    return pixelAt(*image, 1, 1).a;
  };

  EXPECT_EQ(renderFull(), 200);
  // This is the renderer's own entry, not a snapshot, so the flags read through it below follow
  // the later renders and invalidations.
  const CacheDataPtr entry = renderer.cacheData(mask->id());
  ASSERT_TRUE(entry);
  EXPECT_TRUE(entry->fullValid);
  EXPECT_FALSE(entry->levelValid);
  EXPECT_EQ(entry->fullMask->width, kSize);
  // Both rasters get their size when the entry is made, so the level raster is already 20 x 0.5 =
  // 10 wide although nothing valid has been drawn into it.
  EXPECT_EQ(entry->levelMask->width, 10);
  EXPECT_EQ(renderHalf(), 200);
  EXPECT_TRUE(entry->levelValid);

  // Grow the outline to the corner: the cached rasters still hold the old one.
  mask->begin()->get()->setPosition(QPointF(0, 0));
  // Moving a handle does not reach the renderer. Whoever edits a mask has to call invalidateMask,
  // or the old shape stays on show.
  EXPECT_EQ(renderFull(), 200);
  EXPECT_EQ(renderHalf(), 200);

  renderer.invalidateMask(mask->id());
  EXPECT_FALSE(entry->fullValid);
  EXPECT_FALSE(entry->levelValid);
  EXPECT_EQ(renderHalf(), 0) << "redrawn at the rendered level";
  EXPECT_FALSE(entry->fullValid) << "the other level waits until it is rendered";
  EXPECT_EQ(renderFull(), 0);

  renderer.invalidateMask(QUuid::createUuid());  // unknown: nothing happens
  // Invalidating lowers the flags but keeps the entries; removeMask drops the entry itself.
  renderer.invalidateAllMasks();
  EXPECT_FALSE(entry->fullValid || entry->levelValid);
  renderer.removeMask(mask->id());
  EXPECT_FALSE(renderer.cacheData(mask->id()));

  // Fills the cache again so that the change of factor has an entry to discard.
  renderHalf();
  renderer.setDownsampleFactor(orv::image::OvDownsampleThird);
  EXPECT_EQ(renderer.cacheSize(), 0);
  EXPECT_EQ(renderer.scale(), 0.33);
  // The call still names the half level, but the level raster is sized by the renderer's own
  // factor: 20 x 0.33 = 6.6, rounded up to 7.
  renderHalf();
  EXPECT_EQ(renderer.cacheData(mask->id())->levelMask->width, 7) << "ceil(20 x 0.33)";
}

TEST(AlphaMaskRendererTest, CachedFeatherFollowsLayerScaleZoomAndLevel) {
  // feather 2 x |-1.5| x zoom 2 = 6 pixels of the screen image at full
  // resolution, 3 at half.
  auto scaled = squareMask(true, false, 2);
  scaled->setScale(-1.5f);
  scaled->setZoom(2.0f);
  // The reference: the same square with the worked-out feather of 6 written in directly and drawn
  // by the uncached path.
  const MaskPtr six = squareMask(true, false, 6);
  AlphaMaskRenderer renderer(kSize, kSize, orv::image::OvDownsampleHalf);

  const OvImage8Ptr cached = noiseImage(kSize, kSize, 8u, false);
  // The same size and seed give the same starting bytes, without which the comparison below would
  // mean nothing.
  const OvImage8Ptr expected = noiseImage(kSize, kSize, 8u, false);
  ASSERT_EQ(renderer.renderMasks({scaled}, cached, &maskTables(), QTransform(), wholeImage(), orv::image::OvDownsampleFull), 0);
  ASSERT_EQ(applyMasksFullResolution({six}, expected, &maskTables(), QTransform(), wholeImage()), 0);
  EXPECT_EQ(bytesOf(*cached), bytesOf(*expected));

  // At a level with layer scale and zoom 1 the cached and uncached paths agree.
  QTransform half;
  half.scale(0.5, 0.5);
  // A feather of 4 shrinks to 2 at the half level, and both paths have to arrive at that.
  const MaskPtr plain = squareMask(false, true, 4);
  const QPainterPath clip = rectPath(QRectF(0, 0, 8, 10));
  const OvImage8Ptr levelCached = noiseImage(10, 10, 9u, false);
  const OvImage8Ptr levelUncached = noiseImage(10, 10, 9u, false);
  ASSERT_EQ(renderer.renderMasks({plain}, levelCached, &maskTables(), half, clip, orv::image::OvDownsampleHalf), 0);
  ASSERT_EQ(applyMasksAtLevel({plain}, levelUncached, &maskTables(), half, clip, orv::image::OvDownsampleHalf), 0);
  EXPECT_EQ(bytesOf(*levelCached), bytesOf(*levelUncached));
  // Compares with the untouched noise as well, because two paths that both did nothing would agree
  // too.
  EXPECT_NE(bytesOf(*levelCached), bytesOf(*noiseImage(10, 10, 9u, false)));
}

}  // namespace
}  // namespace mtr::app

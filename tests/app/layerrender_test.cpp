#include <gtest/gtest.h>

#include "app/items/filterlist.h"
#include "app/items/keylist.h"
#include "app/items/mask.h"
#include "app/items/masklist.h"
#include "app/items/maskhandle.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/render/layereffectchains.h"
#include "app/render/renderprocessor.h"
#include "rendertestsupport.h"

namespace mtr::app::test {
namespace {

using orv::image::OvImage8Ptr;

const uchar* at(const OvImage8Ptr& image, int x, int y) { return image->data() + y * image->stride() + x * 4; }

class LayerRenderTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    project = blankProject(48, 36);
    // The view puts the canvas centre in the middle of the 64 x 48 screen.
    project->canvas().setViewOrigin(32, 24);
    fgPath = writePng(dir, QStringLiteral("fg"), greenScreenPhoto(40, 30, 20, 15, 8));
    bgPath = writePng(dir, QStringLiteral("bg"), solid(48, 36, {10, 20, 230, 255}));
    overlayPath = writePng(dir, QStringLiteral("overlay"), makeImage(48, 36, [](int x, int) {
                             return x < 24 ? Bgra{255, 255, 255, 255} : Bgra{0, 0, 0, 0};
                           }));
    fg = addForeground(*project, fgPath, QSize(40, 30));
    bg = addBackground(*project, bgPath, QSize(48, 36));
    overlay = setOverlay(*project, overlayPath, QSize(48, 36));
    processor = std::make_unique<RenderProcessor>(project, 1, QRect(0, 0, 64, 48), QString());
    ASSERT_EQ(processor->loadLayerImage(fg, decoded(fgPath)), 0);
    ASSERT_EQ(processor->loadLayerImage(bg, decoded(bgPath)), 0);
    ASSERT_EQ(processor->loadLayerImage(overlay, decoded(overlayPath)), 0);
  }

  bool valid(const std::shared_ptr<ImageLayer>& layer, int level, int* first = nullptr) {
    int stage = 1;
    const bool result = processor->isLayerCacheValid(layer, level, stage);
    if (first) *first = stage;
    return result;
  }

  QTemporaryDir dir;
  std::shared_ptr<Project> project;
  QString fgPath, bgPath, overlayPath;
  std::shared_ptr<ForegroundImageLayer> fg;
  std::shared_ptr<ImageLayer> bg, overlay;
  std::unique_ptr<RenderProcessor> processor;
};

TEST_F(LayerRenderTest, EveryLayerKindRendersIntoScreenSpace) {
  for (const auto& layer : std::vector<std::shared_ptr<ImageLayer>>{fg, bg, overlay}) {
    EXPECT_EQ(processor->renderLayer(layer, 1, 0), 0);
    EXPECT_TRUE(valid(layer, 0)) << layer->type();
  }
  // The 48 x 36 background is centred on the 64 x 48 screen.
  const OvImage8Ptr background = processor->layerResult(bg->id(), 0);
  EXPECT_EQ(at(background, 32, 24)[2], 230);
  EXPECT_EQ(at(background, 32, 24)[3], 255);
  EXPECT_EQ(at(background, 2, 2)[3], 0);
  // The overlay keeps its own transparency.
  const OvImage8Ptr over = processor->layerResult(overlay->id(), 0);
  EXPECT_EQ(at(over, 20, 24)[3], 255);
  EXPECT_EQ(at(over, 44, 24)[3], 0);
  // The foreground is keyed: its backdrop is gone and its subject stays.
  const OvImage8Ptr keyed = processor->keyedImage(0);
  EXPECT_EQ(at(keyed, 2, 2)[3], 0);
  EXPECT_EQ(at(keyed, 20, 15)[3], 255);
  const OvImage8Ptr result = processor->layerResult(fg->id(), 0);
  EXPECT_EQ(at(result, 32, 24)[3], 255);  // the subject's centre
  EXPECT_EQ(at(result, 15, 12)[3], 0);    // backdrop, inside the photo's frame
}

TEST_F(LayerRenderTest, PreviewLevelsRenderAtTheirScale) {
  ASSERT_EQ(processor->renderLayer(bg, 2, 3), 0);
  const OvImage8Ptr background = processor->layerResult(bg->id(), 3);
  ASSERT_EQ(background->width(), 16);
  EXPECT_EQ(at(background, 8, 6)[2], 230);
  ASSERT_EQ(processor->renderLayer(fg, 1, 3), 0);
  EXPECT_TRUE(valid(fg, 3));
  EXPECT_FALSE(valid(fg, 0));
  EXPECT_EQ(at(processor->layerResult(fg->id(), 3), 8, 6)[3], 255);
}

TEST_F(LayerRenderTest, SkippedLayersLeaveImagesAndFlagsAlone) {
  // A missing file: nothing happens.
  QFile::remove(bgPath);
  EXPECT_EQ(processor->renderLayer(bg, 2, 0), 0);
  EXPECT_FALSE(valid(bg, 0));
  EXPECT_EQ(at(processor->layerResult(bg->id(), 0), 32, 24)[3], 0);

  // Pick mode: the foreground shows its red-eye view, no flag changes.
  processor->setPickMode(true);
  EXPECT_EQ(processor->renderLayer(fg, 1, 0), 0);
  int first = 0;
  EXPECT_FALSE(valid(fg, 0, &first));
  EXPECT_EQ(first, 1);
  // Unkeyed: the backdrop shows.
  EXPECT_EQ(at(processor->layerResult(fg->id(), 0), 15, 12)[3], 255);
  // Overlays are not drawn in pick mode.
  EXPECT_EQ(processor->renderLayer(overlay, 2, 0), 0);
  EXPECT_FALSE(valid(overlay, 0));
}

TEST_F(LayerRenderTest, AnyStaleStageRendersTheWholeLayer) {
  ASSERT_EQ(processor->renderLayer(fg, 1, 0), 0);
  // Spoil the keyed image; only the final stage is marked stale.
  std::memset(processor->keyedImage(0)->data(), 0, processor->keyedImage(0)->byteSize());
  processor->setLayerCacheFlag(fg->id(), kForegroundLayer, 4, 0, false);
  int first = 0;
  ASSERT_FALSE(valid(fg, 0, &first));
  ASSERT_EQ(first, 4);
  ASSERT_EQ(processor->renderLayer(fg, first, 0), 0);
  EXPECT_EQ(at(processor->keyedImage(0), 20, 15)[3], 255);
  EXPECT_TRUE(valid(fg, 0));
}

TEST_F(LayerRenderTest, AlphaViewShowsTheMatteAndMasksCutIt) {
  // A remove mask over the left half of the photo (full-resolution photo
  // coordinates).
  auto mask = std::make_shared<Mask>(QStringLiteral("m"), true, false, true, true, 0);
  for (const QPointF& p : {QPointF(-5, -5), QPointF(20, -5), QPointF(20, 35), QPointF(-5, 35)}) {
    mask->addHandle(std::make_shared<MaskHandle>(p));
  }
  ASSERT_EQ(fg->settings()->maskList().add(mask), 0);
  processor->setForegroundAlphaView(true);
  ASSERT_EQ(processor->renderLayer(fg, 1, 0), 0);
  const OvImage8Ptr result = processor->layerResult(fg->id(), 0);
  // The matte is shown opaque, as grey levels of the alpha. Right half of
  // the subject: white. Left half: cut away, black.
  const uchar* right = at(result, 35, 24);
  EXPECT_EQ(right[0], 255);
  EXPECT_EQ(right[1], 255);
  EXPECT_EQ(right[2], 255);
  EXPECT_EQ(right[3], 255);
  EXPECT_EQ(at(result, 29, 24)[0], 0);
  EXPECT_EQ(at(result, 29, 24)[3], 255);
}

}  // namespace
}  // namespace mtr::app::test

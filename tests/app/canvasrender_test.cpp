#include <algorithm>
#include <string>

#include <QFile>

#include <gtest/gtest.h>

#include "app/items/filterlist.h"
#include "app/items/mask.h"
#include "app/items/maskhandle.h"
#include "app/items/shadowcastfilteritem.h"
#include "app/items/transformationtransformitem.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/render/layergeometry.h"
#include "app/render/renderprocessor.h"
#include "rendertestsupport.h"

namespace mtr::app::test {
namespace {

QRgb canvasPx(const QImage& image, int x, int y) { return image.pixel(x, y); }

class CanvasRenderTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    project = blankProject(48, 36);
    project->canvas().setViewOrigin(32, 24);
    project->setDownsampleFactor(0);
    fgPath = writePng(dir, QStringLiteral("fg"), greenScreenPhoto(40, 30, 20, 15, 8));
    bgPath = writePng(dir, QStringLiteral("bg"), solid(48, 36, {10, 20, 230, 255}));
    overlayPath = writePng(dir, QStringLiteral("overlay"), makeImage(48, 36, [](int x, int) {
                             return x < 12 ? Bgra{255, 255, 255, 255} : Bgra{0, 0, 0, 0};
                           }));
    fg = addForeground(*project, fgPath, QSize(40, 30));
    bg = addBackground(*project, bgPath, QSize(48, 36));
    overlay = setOverlay(*project, overlayPath, QSize(48, 36));
    processor = std::make_unique<RenderProcessor>(project, 1, QRect(0, 0, 64, 48), QString());
  }

  void loadAll() {
    ASSERT_EQ(processor->loadLayerImage(fg, decoded(fgPath)), 0);
    ASSERT_EQ(processor->loadLayerImage(bg, decoded(bgPath)), 0);
    ASSERT_EQ(processor->loadLayerImage(overlay, decoded(overlayPath)), 0);
  }

  std::shared_ptr<ShadowCastFilterItem> shadowItem() {
    FilterList& filters = fg->settings()->filterList();
    const auto found = findItemByType(filters.begin(), filters.end(), kShadowCastFilterItem, false);
    return found == filters.end() ? nullptr : std::dynamic_pointer_cast<ShadowCastFilterItem>(*found);
  }

  QTemporaryDir dir;
  std::shared_ptr<Project> project;
  QString fgPath, bgPath, overlayPath;
  std::shared_ptr<ForegroundImageLayer> fg;
  std::shared_ptr<ImageLayer> bg, overlay;
  std::unique_ptr<RenderProcessor> processor;
};

TEST_F(CanvasRenderTest, ComposesBackgroundForegroundAndOverlayInScreenSpace) {
  loadAll();
  QImage out;
  ASSERT_EQ(processor->renderCanvas(nullptr, 0, out), 0);
  ASSERT_EQ(out.size(), QSize(64, 48));
  EXPECT_EQ(canvasPx(out, 10, 24), qRgba(255, 255, 255, 255));  // overlay, canvas x 2
  EXPECT_EQ(canvasPx(out, 45, 10), qRgba(230, 20, 10, 255));   // background around the subject
  EXPECT_GT(qRed(canvasPx(out, 32, 24)), 150);                  // the subject
  EXPECT_LT(qBlue(canvasPx(out, 32, 24)), 120);
  EXPECT_EQ(qAlpha(canvasPx(out, 2, 2)), 0);                    // outside the canvas
}

// A pass asks each layer whether its file is usable; the layer answers from
// its remembered check instead of reading the photo again, until the file
// is known to have changed.
TEST_F(CanvasRenderTest, PassesDoNotReadThePhotosAgain) {
  loadAll();
  QImage first;
  ASSERT_EQ(processor->renderCanvas(nullptr, 0, first), 0);
  // Every file now reads as no picture: a pass that read them would drop
  // every layer.
  for (const QString& path : {fgPath, bgPath, overlayPath}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not a picture any more\n");
  }
  processor->invalidateComposite(0);
  QImage again;
  ASSERT_EQ(processor->renderCanvas(nullptr, 0, again), 0);
  EXPECT_EQ(again, first);

  for (const auto& layer : {std::static_pointer_cast<ImageLayer>(fg), bg, overlay}) layer->clearImageChecked();
  processor->invalidateComposite(0);
  QImage rechecked;
  ASSERT_EQ(processor->renderCanvas(nullptr, 0, rechecked), 0);
  EXPECT_EQ(qAlpha(canvasPx(rechecked, 32, 24)), 0);  // no subject, no background
  EXPECT_EQ(qAlpha(canvasPx(rechecked, 10, 24)), 0);  // no overlay
}

TEST_F(CanvasRenderTest, AlphaViewShowsOnlyTheForegroundMatte) {
  loadAll();
  project->canvas().setUseCanvasColor(true);
  project->canvas().setCanvasColor(QColor(0, 0, 255));
  processor->setForegroundAlphaView(true);
  QImage out;
  ASSERT_EQ(processor->renderCanvas(nullptr, 0, out), 0);
  EXPECT_EQ(canvasPx(out, 32, 24), qRgba(255, 255, 255, 255));  // subject: white matte
  EXPECT_EQ(canvasPx(out, 15, 12), qRgba(0, 0, 0, 255));        // backdrop: black matte, no overlay, no background
  // The matte view turns the whole layer image opaque: black beyond the
  // photo too, so the canvas colour is covered.
  EXPECT_EQ(canvasPx(out, 2, 2), qRgba(0, 0, 0, 255));
}

TEST_F(CanvasRenderTest, WithoutAForegroundTheOtherLayersStillCompose) {
  project->layerManager()->setCurrentForegroundId(QUuid());
  loadAll();
  QImage out;
  ASSERT_EQ(processor->renderCanvas(nullptr, 0, out), 0);
  EXPECT_EQ(canvasPx(out, 32, 24), qRgba(230, 20, 10, 255));
}

TEST_F(CanvasRenderTest, ALayerStillLoadingLeavesThePictureAsItWas) {
  ASSERT_EQ(processor->loadLayerImage(fg, decoded(fgPath)), 0);
  ASSERT_EQ(processor->loadLayerImage(overlay, decoded(overlayPath)), 0);
  QImage out(3, 3, QImage::Format_ARGB32);
  out.fill(Qt::red);
  const QImage before = out;
  EXPECT_EQ(processor->renderCanvas(nullptr, 0, out), 0);
  EXPECT_EQ(out, before);
}

// The canvas hands its older picture back for each render: its memory is
// written again, unless another holder shares the picture, whose pixels
// stay as they were.
TEST_F(CanvasRenderTest, APictureIsRenderedIntoInPlaceOnlyWhileNobodyElseHoldsIt) {
  loadAll();
  QImage out;
  ASSERT_EQ(processor->renderCanvas(nullptr, 0, out), 0);
  const QImage first = out.copy();
  const uchar* memory = out.constBits();
  project->canvas().setUseCanvasColor(true);
  project->canvas().setCanvasColor(QColor(40, 200, 90));
  ASSERT_EQ(processor->renderCanvas(nullptr, 0, out), 0);
  EXPECT_EQ(out.constBits(), memory);
  EXPECT_EQ(qAlpha(canvasPx(out, 2, 2)), 255) << "the canvas colour outside the photos";
  const QImage second = out.copy();

  const QImage held = out;
  project->canvas().setUseCanvasColor(false);
  ASSERT_EQ(processor->renderCanvas(nullptr, 0, out), 0);
  EXPECT_EQ(held, second);
  EXPECT_EQ(out, first);
}

TEST_F(CanvasRenderTest, TheShadowSourceFollowsTheShadowItem) {
  loadAll();
  const auto shadow = shadowItem();
  ASSERT_TRUE(shadow);
  shadow->setEnabled(true);
  shadow->setBlur(0);
  shadow->setShadowQuad(QPointF(12, 0), QPointF(52, 0), QPointF(52, 30), QPointF(12, 30));
  QImage out;
  ASSERT_EQ(processor->renderCanvas(nullptr, 0, out), 0);
  ASSERT_TRUE(processor->shadowImage(0));
  EXPECT_LT(qRed(canvasPx(out, 44, 24)), 180);  // the shifted disc darkens the background
  shadow->setEnabled(false);
  ASSERT_EQ(processor->renderCanvas(nullptr, 0, out), 0);
  EXPECT_FALSE(processor->shadowImage(0));
  EXPECT_EQ(canvasPx(out, 44, 24), qRgba(230, 20, 10, 255));
  shadow->setEnabled(true);
  processor->invalidateComposite(0);
  ASSERT_EQ(processor->renderCanvas(nullptr, 0, out), 0);
  ASSERT_TRUE(processor->shadowImage(0));
  EXPECT_LT(qRed(canvasPx(out, 44, 24)), 180);
}

// A reopened project shows its feathered mask as it was drawn: the mask's
// feather follows the photo's placed scale and the canvas zoom, which the
// file does not hold, so the first picture after opening must not take them
// as 1 (a blur several times too wide, the subject showing through the
// removed area), and no later pass may keep such a raster.
TEST_F(CanvasRenderTest, AReopenedFeatheredMaskLooksAsItDidBeforeSaving) {
  const auto placement = transformationItemOf(fg->settings()->transformList());
  ASSERT_TRUE(placement);
  placement->setScaleX(0.5);
  placement->setScaleY(0.5);
  project->canvas().setScale(1.5f);
  // A four-point remove mask over the left half of the subject, feathered.
  auto mask = std::make_shared<Mask>(QStringLiteral("m"), true, false, true, true, 10);
  for (const QPointF& p : {QPointF(4, 2), QPointF(20, 2), QPointF(20, 28), QPointF(4, 28)}) {
    mask->addHandle(std::make_shared<MaskHandle>(p));
  }
  ASSERT_EQ(fg->settings()->maskList().add(mask), 0);
  // While the mask was drawn the program knew the placement and the zoom.
  mask->setScale(0.5f);
  mask->setZoom(1.5f);
  loadAll();
  QImage drawn;
  ASSERT_EQ(processor->renderCanvas(nullptr, 0, drawn), 0);

  const QString file = dir.filePath(QStringLiteral("masked.mtr6pro"));
  ASSERT_EQ(project->save(file, QStringLiteral("6.0.0024"), false, QStringLiteral("6.0")), 0);
  int result = -1;
  auto reopened = std::make_shared<Project>(0, file, &result);
  ASSERT_EQ(result, 0);
  // Where the canvas sits on the screen belongs to the view, not the file.
  reopened->canvas().setViewOrigin(32, 24);
  const auto layers = reopened->layerManager();
  const auto fgAgain = layers->foregroundLayer(layers->currentForegroundId());
  ASSERT_TRUE(fgAgain);
  RenderProcessor canvas(reopened, 1, QRect(0, 0, 64, 48), QString());
  ASSERT_EQ(canvas.loadLayerImage(fgAgain, decoded(fgPath)), 0);
  ASSERT_EQ(canvas.loadLayerImage(layers->currentBackgroundLayer(), decoded(bgPath)), 0);
  ASSERT_EQ(canvas.loadLayerImage(layers->overlayLayer(), decoded(overlayPath)), 0);
  QImage shown;
  ASSERT_EQ(canvas.renderCanvas(nullptr, 0, shown), 0);
  EXPECT_EQ(shown, drawn);

  // Showing the mask's outline stores the zoom in the mask without any
  // invalidation; the next pass (the composite redone) must still agree with
  // a render from fresh caches.
  const auto maskAgain = *fgAgain->settings()->maskList().begin();
  maskAgain->setZoom(reopened->canvas().scale());
  canvas.invalidateComposite(0);
  QImage next;
  ASSERT_EQ(canvas.renderCanvas(nullptr, 0, next), 0);
  canvas.setDownsampleFactor(0);
  QImage fresh;
  ASSERT_EQ(canvas.renderCanvas(nullptr, 0, fresh), 0);
  EXPECT_EQ(next, fresh);
  EXPECT_EQ(fresh, drawn);
}

// The share of a picture's pixels in the green of the studio's backdrop: a
// photo shown unkeyed.
double backdropShare(const QImage& picture) {
  qint64 green = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb p = picture.pixel(x, y);
      if (qGreen(p) > qRed(p) + 60 && qGreen(p) > qBlue(p) + 60) ++green;
    }
  }
  return double(green) / double(std::max<qint64>(1, qint64(picture.width()) * picture.height()));
}

// The picture of a photo whose full-resolution key is still to come: at one
// device pixel to the pixel the view's full-resolution picture, on a denser
// screen the preview level's composite, as a render at that level draws it;
// keyed either way. The full-resolution picture rendered afterwards is the
// one a pipeline that never drew early renders, at the screen's pixels.
TEST(EarlyCanvasPicture, IsKeyedAtTheViewsSizeOrOnADenserScreenAtThePreviewLevel) {
  struct Case {
    double ratio;
    QSize early;
  };
  for (const Case& c : {Case{1.0, QSize(640, 360)}, Case{2.0, QSize(320, 180)}}) {
    SCOPED_TRACE("device pixel ratio " + std::to_string(c.ratio));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto project = blankProject(400, 300);
    project->setDownsampleFactor(3);
    const QString fgPath = writePng(dir, QStringLiteral("fg"), greenScreenPhoto(300, 200, 150, 100, 60));
    const QString bgPath = writePng(dir, QStringLiteral("bg"), solid(400, 300, {200, 60, 30, 255}));
    const auto fg = addForeground(*project, fgPath, QSize(300, 200));
    const auto bg = addBackground(*project, bgPath, QSize(400, 300));
    const auto pipeline = [&] {
      auto made = std::make_unique<RenderProcessor>(project, 1, QRect(0, 0, 640, 360), QString());
      EXPECT_EQ(made->setDevicePixelRatio(c.ratio), 0);
      EXPECT_EQ(made->loadLayerImage(fg, decoded(fgPath)), 0);
      EXPECT_EQ(made->loadLayerImage(bg, decoded(bgPath)), 0);
      return made;
    };
    const auto processor = pipeline();
    QImage early;
    ASSERT_EQ(processor->renderCanvasBeforeKey(nullptr, early), 0);
    EXPECT_EQ(early.size(), c.early);
    EXPECT_EQ(backdropShare(early), 0.0);
    if (c.ratio > 1.0) {
      QImage atLevel;
      ASSERT_EQ(pipeline()->renderCanvas(nullptr, 3, atLevel), 0);
      EXPECT_EQ(early, atLevel);
    }
    QImage finished;
    ASSERT_EQ(processor->renderCanvas(nullptr, 0, finished), 0);
    QImage fresh;
    ASSERT_EQ(pipeline()->renderCanvas(nullptr, 0, fresh), 0);
    EXPECT_EQ(finished.size(), (QSizeF(640, 360) * c.ratio).toSize());
    EXPECT_EQ(finished, fresh);
    EXPECT_EQ(backdropShare(finished), 0.0);
  }
}

}  // namespace
}  // namespace mtr::app::test

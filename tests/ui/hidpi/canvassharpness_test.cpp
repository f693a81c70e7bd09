// The canvas picture on a screen of more than one device pixel to the pixel:
// drawn from a picture of the screen's own pixels, it is as sharp there as
// the text and handles laid over it, not the picture of a screen of one with
// each pixel enlarged. A photo of fine noise shows the difference: scaled
// down into the view, no two neighbouring device pixels of it are alike,
// where an enlarged picture repeats every pixel two by two (at scale 2) or
// every other one (at 1.5).

#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "app/project/canvas.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "ui/base/resourcebundles.h"
#include "ui/canvas/canvasscene.h"
#include "ui/canvas/canvasview.h"
#include "ui/model/canvastypes.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "../../app/rendertestsupport.h"
#include "../canvas/canvastestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

// Every pixel its own colour, as far as the eye can tell.
Magick::Image fineNoise(int w, int h, std::uint32_t seed) {
  return app::test::makeImage(w, h, [seed](int x, int y) {
    std::uint32_t v = std::uint32_t(x) * 0x9E3779B1u ^ std::uint32_t(y) * 0x85EBCA77u ^ seed;
    v ^= v >> 15;
    v *= 0x2C1B3C6Du;
    v ^= v >> 12;
    return app::test::Bgra{uchar(v), uchar(v >> 8), uchar(v >> 16), 255};
  });
}

// The share of the 2x2 device-pixel blocks inside `area` whose four pixels
// are one colour.
double uniformBlocks(const QImage& shot, const QRect& area) {
  int blocks = 0;
  int uniform = 0;
  for (int y = area.top(); y + 1 <= area.bottom(); y += 2) {
    for (int x = area.left(); x + 1 <= area.right(); x += 2) {
      const QRgb p = shot.pixel(x, y);
      ++blocks;
      if (shot.pixel(x + 1, y) == p && shot.pixel(x, y + 1) == p && shot.pixel(x + 1, y + 1) == p) ++uniform;
    }
  }
  return blocks ? double(uniform) / blocks : 1.0;
}

// The share of the pixels inside `area` that have the colour of their right
// neighbour: every other one at scale 2 enlarged, every third at 1.5.
double repeatedPixels(const QImage& shot, const QRect& area) {
  int pairs = 0;
  int repeated = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x + 1 <= area.right(); ++x) {
      ++pairs;
      if (shot.pixel(x, y) == shot.pixel(x + 1, y)) ++repeated;
    }
  }
  return pairs ? double(repeated) / pairs : 1.0;
}

class HighDensityCanvasPicture : public ::testing::Test {
protected:
  void SetUp() override {
    registerResourceBundles();
    ASSERT_TRUE(dir.isValid());
    // A photo larger than the view, so that the fit scales it down even at
    // two device pixels to the pixel.
    project = app::test::blankProject(1800, 1200);
    project->setDownsampleFactor(3);
    const QString fgPath = app::test::writePng(dir, QStringLiteral("fg"), fineNoise(1800, 1200, 11));
    const QString bgPath = app::test::writePng(dir, QStringLiteral("bg"), fineNoise(1800, 1200, 23));
    fg = app::test::addForeground(*project, fgPath, QSize(1800, 1200));
    bg = app::test::addBackground(*project, bgPath, QSize(1800, 1200));
    document->setProject(project);
    document->setRenderProcessor(
        std::make_shared<app::RenderProcessor>(project, 1, QRect(0, 0, 1920, 1080), QString()));
    ASSERT_EQ(document->renderProcessor()->loadLayerImage(fg, app::test::decoded(fgPath)), 0);
    ASSERT_EQ(document->renderProcessor()->loadLayerImage(bg, app::test::decoded(bgPath)), 0);
    model = std::make_shared<MattoraModel>(document);
    view = std::make_unique<CanvasView>(model);
    scene = new CanvasScene(document, view.get());
    view->setScene(scene);
    view->setModel(model, {DataTypeApplication, DataTypeDocument, DataTypeForegroundLayer, DataTypeBackgroundLayer});
    scene->setModel(model, {DataTypeApplication, DataTypeDocument, DataTypeForegroundLayer, DataTypeBackgroundLayer},
                    NotificationModel::kThrottled);
    view->resize(800, 600);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene->isReady(); }, test::kEventWaitMs));
  }

  // The view as the screen shows it, once the canvas shows all it was
  // asked for.
  QImage settledShot() {
    QImage shot;
    for (;;) {
      shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
      if (test::canvasSettled(*scene)) break;
      if (!QTest::qWaitFor([&] { return !scene->isKeying(); }, test::kEventWaitMs)) {
        ADD_FAILURE() << "the photo's key never arrived";
        break;
      }
    }
    return shot;
  }

  QTemporaryDir dir;
  std::shared_ptr<app::Project> project;
  std::shared_ptr<app::ForegroundImageLayer> fg;
  std::shared_ptr<app::ImageLayer> bg;
  std::shared_ptr<MtrDocument> document = std::make_shared<MtrDocument>();
  std::shared_ptr<MattoraModel> model;
  std::unique_ptr<CanvasView> view;
  CanvasScene* scene = nullptr;
};

// At the screen's density, at the fit and zoomed in and out: at most one
// block in ten of the canvas area is one colour, and at most one pixel in
// ten repeats its neighbour (next to none, but for chance, at one device
// pixel to the pixel). The picture has the screen's pixels.
TEST_F(HighDensityCanvasPicture, HasTheScreensOwnPixelsAtEveryZoom) {
  const qreal density = view->viewport()->devicePixelRatioF();
  for (const float zoom : {0.0f, 0.2f, 0.45f}) {
    SCOPED_TRACE("zoom " + std::to_string(zoom) + " (0: the fit), density " + std::to_string(density));
    if (zoom > 0.0f) {
      project->canvas().setScale(zoom);
      model->notifyForegroundRenderChanged(CacheTypeInterim);
      model->notifyCompositeRenderChanged(CacheTypeFinal);
    } else {
      model->notifyCompositeRenderChanged(CacheTypeFinal);
    }
    const QImage shot = settledShot();
    ASSERT_EQ(shot.size(), (QSizeF(view->viewport()->size()) * density).toSize());
    // The canvas in device pixels, a few pixels inside its edges, and
    // within the view.
    const QRectF canvas = scene->canvasRect();
    QRect area = QRectF(canvas.topLeft() * density, canvas.size() * density).toRect().adjusted(4, 4, -4, -4);
    area &= QRect(QPoint(0, 0), shot.size()).adjusted(0, 0, -1, -1);
    ASSERT_GT(area.width() * area.height(), 10000);
    EXPECT_LE(uniformBlocks(shot, area), 0.10);
    EXPECT_LE(repeatedPixels(shot, area), 0.10);
    EXPECT_EQ(scene->picture().size(), (QSizeF(1920, 1080) * density).toSize());
  }
}

}  // namespace

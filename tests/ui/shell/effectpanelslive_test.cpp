// The auto chroma key panel live over the real canvas scene: a synthetic
// green-screen photo, the Gain slider dragged and released.

#include <QGraphicsView>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include "app/items/autochromakeyitem.h"
#include "app/items/keylist.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/render/renderprocessor.h"
#include "ui/canvas/canvasscene.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/panels/effects/autochromakeywidget.h"
#include "ui/widgets/doublespinslider.h"
#include "../../app/rendertestsupport.h"

namespace mtr::ui::common {
namespace {

constexpr int kWidth = 120;
constexpr int kHeight = 90;

// The scene as the canvas view holds it, noting the level of each render
// and the render records it is delivered.
class RecordingScene : public CanvasScene {
public:
  using CanvasScene::CanvasScene;
  void notified(const Notification& n) override {
    if (n.field == DataFieldLayerRenderUpdated) delivered.push_back(n.state);
    CanvasScene::notified(n);
  }
  std::vector<int> levels;
  std::vector<int> delivered;

protected:
  int renderLayerAndCanvas(QImage& picture, const QUuid& id, int stage, int level) override {
    levels.push_back(level);
    return CanvasScene::renderLayerAndCanvas(picture, id, stage, level);
  }
  int renderAllLayers(QImage& picture, int level) override {
    levels.push_back(level);
    return CanvasScene::renderAllLayers(picture, level);
  }
};

void paint(QGraphicsScene& scene) {
  QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&target);
  scene.render(&painter);
}

// Paints until the scene shows what was asked for: the photo's first key at
// a level is made on the canvas's worker and drawn by the paint after it.
void paintSettled(CanvasScene& scene) {
  paint(scene);
  while (scene.isKeying()) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.isKeying(); }, 60000));
    paint(scene);
  }
}

TEST(EffectPanelsLive, DraggingGainRendersThePreviewAndTheReleaseTheFullPicture) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  int result = -1;
  auto project = std::make_shared<app::Project>(&result);
  ASSERT_EQ(result, 0);
  project->canvas().setSize(kWidth, kHeight);
  const QString path = app::test::writePng(dir, QStringLiteral("studio"), app::test::greenScreenPhoto(kWidth, kHeight, 60, 45, 25));
  const auto fg = app::test::addForeground(*project, path, QSize(kWidth, kHeight));
  auto processor = std::make_shared<app::RenderProcessor>(project, 1, QRect(0, 0, kWidth, kHeight), QString());
  ASSERT_EQ(processor->loadLayerImage(fg, app::test::decoded(path)), 0);

  auto document = std::make_shared<MtrDocument>();
  document->setProject(project);
  document->setRenderProcessor(processor);
  auto model = std::make_shared<MattoraModel>(document);
  qint64 now = 1000;
  model->setClock([&now] { return now; });
  RecordingScene scene(document);
  scene.setSceneRect(0, 0, kWidth, kHeight);
  scene.setModel(model, {DataTypeDocument}, NotificationModel::kThrottled);
  // The scene renders only for a visible view.
  QGraphicsView view(&scene);
  view.resize(kWidth + 20, kHeight + 20);
  view.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return scene.isReady(); }, 60000));
  paintSettled(scene);
  scene.levels.clear();
  scene.delivered.clear();

  std::shared_ptr<app::AutoChromaKeyItem> key;
  for (const auto& item : fg->settings()->keyList())
    if (auto typed = std::dynamic_pointer_cast<app::AutoChromaKeyItem>(item)) key = typed;
  ASSERT_TRUE(key);
  key->setEnabled(true);
  AutoChromaKeyWidget panel(model, key, nullptr);
  auto* gain = qobject_cast<DoubleSpinSlider*>(panel.control(3));
  ASSERT_TRUE(gain);

  // The throttle counts from the clock's setting.
  now += NotificationModel::kThrottleIntervalMs;
  emit gain->SignalInvalidateCache(CacheTypeInterim);
  // Three steps within one throttle interval reach the scene once.
  for (double value : {110.0, 120.0, 130.0}) emit gain->SignalSliderUpdate(value, CacheTypeInterim);
  EXPECT_EQ(scene.delivered, std::vector<int>({NotificationModel::kInterim}));
  paintSettled(scene);
  ASSERT_FALSE(scene.levels.empty());
  EXPECT_EQ(scene.levels.back(), project->downsampleFactor()) << "the preview level while dragging";
  now += NotificationModel::kThrottleIntervalMs;
  emit gain->SignalSliderUpdate(140, CacheTypeInterim);
  EXPECT_EQ(scene.delivered.size(), 2u);

  emit gain->SignalInvalidateCache(CacheTypeInterim);
  emit gain->SignalSliderUpdate(150, CacheTypeFinal);
  EXPECT_EQ(scene.delivered.back(), NotificationModel::kFinal);
  paintSettled(scene);
  EXPECT_EQ(scene.levels.back(), 0) << "the release renders at full resolution";
  EXPECT_EQ(key->gain(), 150);

  const QImage picture = scene.picture();
  ASSERT_FALSE(picture.isNull());
  // Photo pixels to picture pixels: the picture covers the processor's
  // screen rectangle of the view, the canvas lies at its rectangle there.
  const QRectF canvas = scene.canvasRect();
  const QRect screen = processor->screenRect();
  const auto at = [&](int x, int y) {
    const QPointF p = canvas.topLeft() - QPointF(screen.topLeft()) +
                      QPointF((x + 0.5) * canvas.width() / kWidth, (y + 0.5) * canvas.height() / kHeight);
    EXPECT_TRUE(picture.rect().contains(p.toPoint())) << x << "," << y;
    return picture.pixel(std::clamp(int(p.x()), 0, picture.width() - 1), std::clamp(int(p.y()), 0, picture.height() - 1));
  };
  const QRgb backdrop = at(110, 85);
  const QRgb subject = at(65, 50);
  EXPECT_LT(qAlpha(backdrop), 16) << "the backdrop is keyed out";
  EXPECT_EQ(qAlpha(subject), 255) << "the subject stays";
}

}  // namespace
}  // namespace mtr::ui::common

#pragma once

// The Edit screen's canvas as the viewer sets it up: a view and a scene over
// a document with a 300x200 green-screen foreground over a 400x300
// background, the view an immediate and the scene a throttled observer of
// the document's model.

#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/render/renderprocessor.h"
#include "ui/base/resourcebundles.h"
#include "ui/canvas/canvasscene.h"
#include "ui/canvas/canvasview.h"
#include "ui/model/canvastypes.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "../../app/rendertestsupport.h"
#include "../model/modeltestsupport.h"

namespace mtr::ui::common::test {

// How long a wait for something the canvas is sure to do may take before the
// test gives it up as never coming: far beyond what any loaded machine takes.
inline constexpr int kEventWaitMs = 60000;

// CanvasScene::pendingRequest() with no render asked for.
inline constexpr int kNoRenderPending = 1;

// Whether the canvas shows all it was asked to: its size has held still and
// been fitted, no wheel zoom is under way, no render waits for its paint
// and no photo's key is being made on the worker. A picture taken before
// may hold an older frame.
inline bool canvasSettled(const CanvasScene& scene) {
  return scene.isReady() && !scene.isZooming() && !scene.isKeying() && scene.pendingRequest() == kNoRenderPending;
}

// Lets the window paint until the canvas has settled (a photo keyed on the
// worker shows in the paint after its key arrives); false if it never does.
inline bool waitForCanvas(const CanvasScene& scene) {
  return QTest::qWaitFor([&] { return canvasSettled(scene); }, kEventWaitMs);
}

// A scene whose render steps can be watched, and made to fail.
class WatchedScene : public CanvasScene {
public:
  using CanvasScene::CanvasScene;

  struct Render {
    bool all;
    QUuid id;
    int stage;
    int level;
  };
  std::vector<Render> renders;
  int failWith = 0;  // a result code the render steps answer instead of rendering
  bool watchOnly = false;  // record without rendering

  int renderAllLayers(QImage& picture, int level) override {
    renders.push_back({true, QUuid(), 0, level});
    if (failWith) return failWith;
    return watchOnly ? 0 : CanvasScene::renderAllLayers(picture, level);
  }
  int renderLayerAndCanvas(QImage& picture, const QUuid& id, int stage, int level) override {
    renders.push_back({false, id, stage, level});
    if (failWith) return failWith;
    return watchOnly ? 0 : CanvasScene::renderLayerAndCanvas(picture, id, stage, level);
  }
};

class CanvasHarness : public ::testing::Test {
protected:
  static constexpr int kPixelFormatBgra8 = 1;

  void SetUp() override {
    registerResourceBundles();
    ASSERT_TRUE(dir.isValid());
    project = app::test::blankProject(400, 300);
    project->setDownsampleFactor(3);
    fgPath = app::test::writePng(dir, QStringLiteral("fg"), app::test::greenScreenPhoto(300, 200, 150, 100, 60));
    bgPath = app::test::writePng(dir, QStringLiteral("bg"), app::test::solid(400, 300, {200, 60, 30, 255}));
    fg = app::test::addForeground(*project, fgPath, QSize(300, 200));
    bg = app::test::addBackground(*project, bgPath, QSize(400, 300));
    document->setProject(project);
    document->setRenderProcessor(
        std::make_shared<app::RenderProcessor>(project, kPixelFormatBgra8, QRect(0, 0, 1920, 1080), QString()));
    model = std::make_shared<MattoraModel>(document);

    view = std::make_unique<CanvasView>(model);
    scene = new WatchedScene(document, view.get());
    view->setScene(scene);
    view->setModel(model, {DataTypeApplication, DataTypeDocument, DataTypeForegroundLayer, DataTypeBackgroundLayer,
                           DataTypeOverlayLayer, DataTypeImageLayer, DataTypeMask, DataTypeTextItem});
    scene->setModel(model, {DataTypeApplication, DataTypeDocument, DataTypeForegroundLayer, DataTypeBackgroundLayer,
                            DataTypeOverlayLayer, DataTypeImageLayer},
                    NotificationModel::kThrottled);
    heard.setModel(model, {DataTypeDocument});
    view->resize(800, 600);
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene->isReady(); }, kEventWaitMs));
    heard.records.clear();
    scene->renders.clear();
  }

  void loadPhotos() {
    auto* processor = document->renderProcessor().get();
    ASSERT_EQ(processor->loadLayerImage(fg, app::test::decoded(fgPath)), 0);
    ASSERT_EQ(processor->loadLayerImage(bg, app::test::decoded(bgPath)), 0);
  }

  void post(int field, const QVariant& value = QVariant(), int type = DataTypeDocument, QUuid id = QUuid()) {
    model->notify(Notification(DataType(type), id.isNull() ? document->id() : id, DataField(field), value, 1));
  }

  // The photo and the backdrop decoded and handed to the canvas as the list
  // hands them, then the project announced as opened.
  void openDecodedPhotos() {
    handDecodedPhotos();
    model->notify(Notification(DataTypeApplication, document->id(), DataFieldProjectOpened));
  }
  // The same hand-over alone.
  void handDecodedPhotos() {
    app::BatchImageData photo;
    photo.kind = 1;
    photo.layerId = fg->id();
    photo.path = fgPath;
    photo.image = app::test::decoded(fgPath);
    app::BatchImageData backdrop;
    backdrop.kind = 0;
    backdrop.layerId = bg->id();
    backdrop.path = bgPath;
    backdrop.image = app::test::decoded(bgPath);
    post(DataFieldLoadLayerImage, QVariantList{QVariant::fromValue(photo), QVariant::fromValue(backdrop)});
  }

  // Shows the harness's view in `window`, to the right of `panel`, as on the
  // Edit screen. The caller takes the view back out of the window before
  // the window goes.
  void showBeside(QWidget& window, QWidget* panel, QSize size) {
    window.resize(size);
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel);
    view->setParent(&window);
    layout->addWidget(view.get(), 1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // Lets the window paint until the canvas shows all it was asked for.
  void settle() { ASSERT_TRUE(waitForCanvas(*scene)) << "the canvas never settled"; }

  // Paints the view once, as a repaint would.
  QImage paint() { return view->viewport()->grab().toImage(); }

  // Paints the view until it shows what was asked for: a photo keyed on the
  // worker shows in the first paint after its key arrived.
  QImage paintSettled() {
    QImage shot = paint();
    while (scene->isKeying()) {
      if (!QTest::qWaitFor([&] { return !scene->isKeying(); }, 60000)) {
        ADD_FAILURE() << "the photo's key never arrived";
        break;
      }
      shot = paint();
    }
    return shot;
  }

  QList<int> heardFields() const {
    QList<int> fields;
    for (const Notification& n : heard.records) fields << int(n.field);
    return fields;
  }

  QTemporaryDir dir;
  std::shared_ptr<app::Project> project;
  QString fgPath, bgPath;
  std::shared_ptr<app::ForegroundImageLayer> fg;
  std::shared_ptr<app::ImageLayer> bg;
  std::shared_ptr<MtrDocument> document = std::make_shared<MtrDocument>();
  std::shared_ptr<MattoraModel> model;
  std::unique_ptr<CanvasView> view;
  WatchedScene* scene = nullptr;
  Recorder<> heard{QStringLiteral("heard"), nullptr};
};

}  // namespace mtr::ui::common::test

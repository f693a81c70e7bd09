// The photo on the canvas while the automatic export runs: the window holds
// its decoded pixels, and every copy of the document an export job takes
// shares them. When its file is replaced after the job took its copy and
// before the picture is made, the file written must show what the file
// holds then, not the pixels the window decoded before.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "app/render/renderprocessor.h"
#include "ui/canvas/canvasscene.h"
#include "ui/canvas/canvasview.h"
#include "ui/model/canvastypes.h"
#include "ui/output/exportrenderahead.h"
#include "hotfolderexporttestsupport.h"
#include "../model/modeltestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

// CanvasScene::pendingRequest() with no render asked for.
constexpr int kNoRenderPending = 1;

class HotFolderCurrentPhoto : public test::HotFolderExportTest {
protected:
  void SetUp() override {
    // The Edit screen's canvas beside the pages, as the window has it.
    view = std::make_unique<CanvasView>(fixture.model);
    scene = new CanvasScene(fixture.document, view.get());
    view->setScene(scene);
    view->setModel(fixture.model, {DataTypeApplication, DataTypeDocument, DataTypeForegroundLayer,
                                   DataTypeBackgroundLayer, DataTypeOverlayLayer, DataTypeImageLayer, DataTypeMask,
                                   DataTypeTextItem});
    scene->setModel(fixture.model, {DataTypeApplication, DataTypeDocument, DataTypeForegroundLayer,
                                    DataTypeBackgroundLayer, DataTypeOverlayLayer, DataTypeImageLayer},
                    NotificationModel::kThrottled);
    view->resize(400, 300);
    view->show();
    test::HotFolderExportTest::SetUp();
  }
  void TearDown() override {
    setRenderStartGate({});
    ExportThread::setWrittenGate({});
    test::HotFolderExportTest::TearDown();
  }

  QString shot(const QString& name) const { return QDir(hot).filePath(name); }
  // Whether the canvas shows the photo, its decoded pixels held as the
  // current photo's, with nothing more to render.
  bool onCanvas(const QUuid& id) const {
    const auto processor = fixture.document->renderProcessor();
    return fixture.project->layerManager()->currentForegroundId() == id &&
           processor->layerSource(id).imagesByLevel.value(0) != nullptr && scene->isReady() && !scene->isKeying() &&
           scene->pendingRequest() == kNoRenderPending;
  }

  std::unique_ptr<CanvasView> view;
  CanvasScene* scene = nullptr;
};

TEST_F(HotFolderCurrentPhoto, ReplacedBetweenItsJobsCopyAndItsRenderItIsExportedWithItsNewPicture) {
  // The export stopped while the photo arrives and is shown, so that its job
  // takes its copy of the document once the canvas holds its pixels.
  exports.SlotCancelBatchExport();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !exports.runningThread(); }, test::kHotFolderExportGuardMs));
  // BMP files: the new picture has the same length as the old.
  drop("zz_cur.bmp", test::hotFolderShot(60, "BMP"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !idOf("zz_cur.bmp").isNull(); }, test::kHotFolderExportGuardMs));
  const QUuid id = idOf("zz_cur.bmp");
  // The canvas's next-photo arrow asks the list to show it.
  if (fixture.project->layerManager()->currentForegroundId() != id) {
    fixture.model->notify(Notification(DataTypeForegroundLayer, id, DataFieldPreviousNextLayer, QVariant(), 1));
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return onCanvas(id); }, test::kHotFolderExportGuardMs))
      << "the photo never reached the canvas";

  // Its render waits once the job has its copy; each file written for the
  // photo is read as it is written.
  test::ThreadGate render;
  const auto hold = render.hold();
  setRenderStartGate([hold](const QString& photo) {
    if (photo.endsWith(QStringLiteral("zz_cur.bmp"))) hold(photo);
  });
  auto reds = std::make_shared<std::vector<int>>();
  auto redsMutex = std::make_shared<std::mutex>();
  ExportThread::setWrittenGate([reds, redsMutex](const QString& path) {
    if (!path.endsWith(QStringLiteral("Ev_zz_cur.png"))) return;
    const QImage image(path);
    const std::lock_guard<std::mutex> lock(*redsMutex);
    reds->push_back(image.isNull() ? -1 : qRed(image.pixel(32, 24)));
  });
  startAutoExport();
  ASSERT_TRUE(QTest::qWaitFor([&] { return render.entered() == 1; }, test::kHotFolderExportGuardMs));

  // Replaced by a rename, with another picture.
  const QString staged = fixture.path("staged.bmp");
  ASSERT_TRUE(app::test::writeFile(staged, test::hotFolderShot(250, "BMP")));
  ASSERT_EQ(std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(shot("zz_cur.bmp")).constData()),
            0);
  render.release();
  setRenderStartGate({});

  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QImage image = exported("zz_cur");
        return !image.isNull() && qRed(image.pixel(32, 24)) >= 200 && list()->layer(id)->isExported() &&
               exports.runningThread() && exports.runningThread()->pendingTargetCount() == 0;
      },
      test::kHotFolderExportGuardMs))
      << "the photo's last export is its old picture";
  const std::lock_guard<std::mutex> lock(*redsMutex);
  ASSERT_FALSE(reds->empty());
  for (int red : *reds) EXPECT_GE(red, 200) << "a file was written from the pixels decoded before the file changed";
}

}  // namespace

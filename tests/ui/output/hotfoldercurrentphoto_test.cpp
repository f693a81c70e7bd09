// The photo on the canvas while the automatic export runs: the window holds
// its decoded pixels, and every copy of the document an export job takes
// shares them. When its file is replaced after the job took its copy and
// before the picture is made, the file written must show what the file
// holds then, not the pixels the window decoded before; and since it shows
// the photo as it is, the photo is not written a second time when the list
// hears of the change.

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

  // The red of the subject of each file written for the photo, read as it
  // was written.
  struct Written {
    std::mutex mutex;
    std::vector<int> reds;
  };
  // The export stopped while the photo "zz_cur.bmp" arrives and is shown on
  // the canvas, then started again, so that its job takes its copy of the
  // document once the canvas holds its pixels: its render waits at `render`
  // once the job has its copy, and each file written for it is read into
  // `written`. Its id in `id`.
  void startHeldAtTheRenderOfThePhotoOnCanvas(test::ThreadGate& render, const std::shared_ptr<Written>& written,
                                             QUuid& id) {
    exports.SlotCancelBatchExport();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !exports.runningThread(); }, test::kHotFolderExportGuardMs));
    // BMP files: the new picture has the same length as the old.
    drop("zz_cur.bmp", test::hotFolderShot(60, "BMP"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !idOf("zz_cur.bmp").isNull(); }, test::kHotFolderExportGuardMs));
    id = idOf("zz_cur.bmp");
    // The canvas's next-photo arrow asks the list to show it.
    if (fixture.project->layerManager()->currentForegroundId() != id) {
      fixture.model->notify(Notification(DataTypeForegroundLayer, id, DataFieldPreviousNextLayer, QVariant(), 1));
    }
    const QUuid shown = id;
    ASSERT_TRUE(QTest::qWaitFor([&] { return onCanvas(shown); }, test::kHotFolderExportGuardMs))
        << "the photo never reached the canvas";
    const auto hold = render.hold();
    setRenderStartGate([hold](const QString& photo) {
      if (photo.endsWith(QStringLiteral("zz_cur.bmp"))) hold(photo);
    });
    ExportThread::setWrittenGate([written](const QString& path) {
      if (!path.endsWith(QStringLiteral("Ev_zz_cur.png"))) return;
      const QImage image(path);
      const std::lock_guard<std::mutex> lock(written->mutex);
      written->reds.push_back(image.isNull() ? -1 : qRed(image.pixel(32, 24)));
    });
    startAutoExport();
    ASSERT_TRUE(QTest::qWaitFor([&] { return render.entered() == 1; }, test::kHotFolderExportGuardMs));
  }
  // The photo replaced by a rename, with another picture: its subject's red.
  void replacePhoto(int red) {
    const QString staged = fixture.path("staged.bmp");
    ASSERT_TRUE(app::test::writeFile(staged, test::hotFolderShot(red, "BMP")));
    ASSERT_EQ(std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(shot("zz_cur.bmp")).constData()),
              0);
  }

  std::unique_ptr<CanvasView> view;
  CanvasScene* scene = nullptr;
};

TEST_F(HotFolderCurrentPhoto, ReplacedBetweenItsJobsCopyAndItsRenderItIsExportedWithItsNewPicture) {
  test::ThreadGate render;
  auto written = std::make_shared<Written>();
  QUuid id;
  ASSERT_NO_FATAL_FAILURE(startHeldAtTheRenderOfThePhotoOnCanvas(render, written, id));
  ASSERT_NO_FATAL_FAILURE(replacePhoto(250));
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
  const std::lock_guard<std::mutex> lock(written->mutex);
  ASSERT_FALSE(written->reds.empty());
  for (int red : written->reds) {
    EXPECT_GE(red, 200) << "a file was written from the pixels decoded before the file changed";
  }
}

// The photo rewritten after its job was queued and before its picture is
// rendered: the file written shows the new picture, the photo as it is, so
// the photo is written once and counts as exported, whether the list hears
// of the change before the file is written (it asks for the photo again
// while the job is in hand) or only after the file's report (its hot folder
// worker still waiting for the writer to finish, as here with its watch
// suspended).
class HotFolderCurrentPhotoRewritten : public HotFolderCurrentPhoto, public ::testing::WithParamInterface<bool> {};

TEST_P(HotFolderCurrentPhotoRewritten, BetweenQueueingAndRenderingItIsWrittenOnce) {
  const bool heardBeforeWritten = GetParam();
  test::ThreadGate render;
  auto written = std::make_shared<Written>();
  QUuid id;
  ASSERT_NO_FATAL_FAILURE(startHeldAtTheRenderOfThePhotoOnCanvas(render, written, id));
  test::Recorder<> heard(QStringLiteral("heard"), nullptr);
  heard.setModel(fixture.model, {DataTypeForegroundLayer});
  // The list has heard of the change and handed the photo over again.
  const auto listHeard = [&] {
    bool edited = false;
    for (const Notification& n : heard.records) {
      if (n.id != id) continue;
      if (n.field == DataFieldImageEditedOutside) edited = true;
      if (edited && n.field == DataFieldMediaTreeThumbnailLoaded) return true;
    }
    return false;
  };

  if (!heardBeforeWritten) imports.tree()->setHotFolderSuspended(true);
  ASSERT_NO_FATAL_FAILURE(replacePhoto(250));
  if (heardBeforeWritten) {
    ASSERT_TRUE(QTest::qWaitFor(listHeard, test::kHotFolderExportGuardMs));
  }
  render.release();
  setRenderStartGate({});
  if (!heardBeforeWritten) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return reportsFor(id, {ExportThread::TargetWrittenJobDone}) == 1; },
                                test::kHotFolderExportGuardMs));
    imports.tree()->setHotFolderSuspended(false);
    ASSERT_TRUE(QTest::qWaitFor(listHeard, test::kHotFolderExportGuardMs));
  }

  // Settled: the photo exported, and nothing queued for it.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return list()->layer(id)->isExported() && exports.runningThread() &&
               exports.runningThread()->pendingTargetCount() == 0;
      },
      test::kHotFolderExportGuardMs));
  const std::lock_guard<std::mutex> lock(written->mutex);
  EXPECT_EQ(written->reds.size(), 1u) << "the photo was written again for the version already written";
  for (int red : written->reds) EXPECT_GE(red, 200);
  EXPECT_EQ(reportsFor(id, {ExportThread::TargetWrittenJobDone}), 1);
}

INSTANTIATE_TEST_SUITE_P(, HotFolderCurrentPhotoRewritten, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "HeardBeforeTheFileIsWritten" : "HeardAfterItsReport";
                         });

}  // namespace

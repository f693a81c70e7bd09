// The hot folder and the automatic export working together for a while, on
// an X server: the Import pages and the batch export page as the toolsets
// hold them, 300 small photos written into the folder in pieces by another
// thread while the export runs, and then every photo looked at file by file:
// imported once, exported once, none lost.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/project/exportsettings.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "ui/media/multipleimport.h"
#include "ui/output/exportthread.h"
#include "ui/output/multipleexport.h"
#include "outputtestsupport.h"
#include "../scriptedprompter.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

constexpr int kSoakPhotos = 300;

QString soakName(int i) { return QStringLiteral("shot%1").arg(i, 3, 10, QChar('0')); }

// A 64 x 48 JPEG whose colours tell the photos apart.
QByteArray soakPhoto(int i) {
  const Magick::Image image = app::test::makeImage(64, 48, [i](int x, int y) {
    const bool subject = x > 20 && x < 44 && y > 10 && y < 40;
    return subject ? app::test::Bgra{20, 20, std::uint8_t(120 + i % 100), 255}
                   : app::test::Bgra{40, std::uint8_t(150 + i % 100), 30, 255};
  });
  return app::test::encode(image, "JPEG");
}

TEST(HotFolderSoak, EveryPhotoWrittenIntoTheHotFolderIsImportedAndExportedOnce) {
  test::ExportFixture fixture(64, 48);
  test::ScopedPrompter prompts;
  const QString hot = fixture.path("hot");
  const QString out = fixture.path("out");
  ASSERT_TRUE(QDir().mkpath(hot) && QDir().mkpath(out));
  const auto model = fixture.model;
  const auto layers = fixture.project->layerManager();
  const auto list = layers->foregroundLayerList();
  const QUuid documentId = model->document()->id();
  fixture.project->exportSettings().setFormat(4);
  fixture.project->exportSettings().setPrefix(L"Soak_");

  // The pages as the Import and Batch Export toolsets register them.
  MultipleImport foregrounds(model, DataTypeForegroundLayer, nullptr);
  foregrounds.setModel(model, {DataTypeForegroundLayer, DataTypeApplication});
  MultipleImport backgrounds(model, DataTypeBackgroundLayer, nullptr);
  backgrounds.setModel(model, {DataTypeBackgroundLayer, DataTypeApplication});
  MultipleExport exports(model, nullptr);
  exports.setModel(model, {DataTypeApplication, DataTypeForegroundLayer});
  for (QWidget* page : {static_cast<QWidget*>(&foregrounds), static_cast<QWidget*>(&exports)}) {
    page->resize(330, 800);
    page->show();
  }

  // One background under every photo.
  const QString sky = fixture.path("sky.png");
  ASSERT_TRUE(app::test::writeFile(
      sky, app::test::encode(app::test::makeImage(64, 48, [](int, int) { return app::test::Bgra{220, 150, 90, 255}; }),
                             "PNG")));
  auto backdrop = std::make_shared<app::ImageLayer>(app::kBackgroundLayer, QStringLiteral("backdrop"), sky);
  ASSERT_EQ(layers->addImageLayer(backdrop), 0);
  layers->imageLayerList()->setGlobalBackgroundId(backdrop->id());
  model->notifyInserted(
      Notification(DataTypeBackgroundLayer, backdrop->id(), DataFieldObject, QVariant::fromValue(backdrop), 1));

  // The hot folder on, then the automatic export into its own folder.
  list->setUsingHotFolder(true);
  model->notify(Notification(DataTypeForegroundLayer, documentId, DataFieldHotFolderEnabled, true, 1));
  list->setHotFolderDirectory(hot);
  model->notify(Notification(DataTypeForegroundLayer, documentId, DataFieldHotFolderDirectory, hot, 1));
  ASSERT_TRUE(list->layers().empty());
  prompts->files.push_back(out);
  exports.SlotStartAutoExport();
  ASSERT_TRUE(exports.runningThread());
  ASSERT_TRUE(list->isAutoExporting());
  QHash<QUuid, int> written;
  QObject::connect(exports.runningThread().get(), &ExportThread::SignalExportCallback, &exports,
                   [&](const QVariant& v) {
                     const auto report = v.value<ExportThread::CallbackData>();
                     if (report.type == ExportThread::TargetWrittenJobDone) ++written[report.id];
                   });

  // A camera tether writes each photo in two pieces; every twentieth
  // pauses between them long enough for the folder's watch to see it
  // half written.
  std::vector<QByteArray> photos;
  for (int i = 0; i < kSoakPhotos; ++i) photos.push_back(soakPhoto(i));
  std::thread writer([&] {
    for (int i = 0; i < kSoakPhotos; ++i) {
      QFile file(QDir(hot).filePath(soakName(i) + ".jpg"));
      if (!file.open(QIODevice::WriteOnly)) return;
      const QByteArray& bytes = photos[std::size_t(i)];
      file.write(bytes.left(bytes.size() / 2));
      file.flush();
      std::this_thread::sleep_for(std::chrono::milliseconds(i % 20 == 0 ? 150 : 2));
      file.write(bytes.mid(bytes.size() / 2));
    }
  });
  const auto allExported = [&] {
    if (int(list->layers().size()) < kSoakPhotos) return false;
    for (const auto& layer : list->layers()) {
      if (!layer->isExported()) return false;
    }
    return true;
  };
  const bool finished = QTest::qWaitFor(allExported, 180000);
  writer.join();
  ASSERT_TRUE(finished) << list->layers().size() << " photos imported, " << written.size() << " exported";
  // Late doubles would come now.
  QTest::qWait(300);

  QHash<QString, int> imported;
  for (const auto& layer : list->layers()) ++imported[QFileInfo(layer->path()).fileName()];
  QStringList missing;
  for (int i = 0; i < kSoakPhotos; ++i) {
    const QString name = soakName(i);
    EXPECT_EQ(imported.value(name + ".jpg"), 1) << name.toStdString() << " imported";
    const QString exported = QDir(out).filePath("Soak_" + name + ".jpg");
    const QImage picture(exported);
    if (picture.size() != QSize(64, 48)) missing << name;
  }
  EXPECT_TRUE(missing.isEmpty()) << "not exported: " << missing.join(' ').toStdString();
  EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), kSoakPhotos);
  EXPECT_EQ(written.size(), kSoakPhotos);
  for (auto it = written.constBegin(); it != written.constEnd(); ++it) {
    EXPECT_EQ(it.value(), 1) << "written " << it.value() << " times";
    EXPECT_TRUE(layers->foregroundLayer(it.key()));
  }
  EXPECT_TRUE(prompts->buttons.empty() && prompts->choices.empty());

  exports.SlotCancelBatchExport();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !exports.runningThread(); }, 60000));
  EXPECT_FALSE(list->isAutoExporting());
}

}  // namespace

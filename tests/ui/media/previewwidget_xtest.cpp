// The import preview as a photographer sees it, in screenshots left in the
// test's working folder (build/tests): one photo with its size, a grid of
// four out of six with the count, a photo whose file is gone, and the drop
// placeholder of an empty selection.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

#include "app/color/colorprofilemanager.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "mediatestsupport.h"
#include "ui/base/mediaactions.h"
#include "ui/media/previewwidget.h"
#include "ui/media/thumbnailcreatingthread.h"

namespace mtr::ui::common {
namespace {

using app::test::Bgra;

// A green-screen shot: a backdrop whose green falls off to the corners and
// a round subject whose hue follows `hue`.
QString writeShot(const QString& path, int width, int height, int hue) {
  const QColor subject = QColor::fromHsv(hue, 160, 220);
  const Magick::Image image = app::test::makeImage(width, height, [&](int x, int y) {
    const double dx = x - width / 2.0, dy = y - height * 0.55;
    const double r = std::sqrt(dx * dx + dy * dy) / (height * 0.3);
    if (r < 1.0) return Bgra{uchar(subject.blue()), uchar(subject.green()), uchar(subject.red()), 255};
    const double fall = 1.0 - 0.35 * std::hypot(x - width / 2.0, y - height / 2.0) / width;
    return Bgra{uchar(40 * fall), uchar(190 * fall), uchar(60 * fall), 255};
  });
  app::test::writeFile(path, app::test::encode(image, "JPEG"));
  return QFileInfo(path).absoluteFilePath();
}

class PreviewShots : public ::testing::Test {
protected:
  PreviewShots() : manager_(QStringList()) {}

  QList<QUuid> importShots(int count) {
    QStringList paths;
    for (int i = 0; i < count; ++i) {
      const bool portrait = i % 3 == 1;
      paths.append(writeShot(dir_.filePath(QStringLiteral("shot%1.jpg").arg(i)), portrait ? 600 : 900,
                             portrait ? 900 : 600, 30 + 50 * i));
    }
    importImageFiles(f_.model, DataTypeForegroundLayer, paths);
    QList<QUuid> ids;
    for (const QString& path : paths)
      for (const auto& [id, layer] : *f_.layers->foregroundLayerList())
        if (layer->path() == path) ids.append(id);
    return ids;
  }

  // The worker's answer for each photo, handed over as the list would.
  void deliverThumbnails(PreviewWidget& preview, const QList<QUuid>& ids) {
    for (const QUuid& id : ids) {
      const auto layer = f_.layers->foregroundLayer(id);
      app::ThumbnailCreatingData request(layer->path(), id, false, QString(), false);
      ThumbnailCreatingThread::createThumbnail(request, QString());
      ASSERT_EQ(request.result, app::kIoSuccess);
      layer->setSize(request.size);
      // The worker read the header: the list marks the photo checked.
      layer->setImageChecked();
      preview.setImage(manager_, id, app::magickToQImage(request.thumbnail));
    }
  }

  QImage shoot(PreviewWidget& preview, const char* name) {
    preview.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&preview));
    const QImage shot = preview.grab().toImage();
    const QString path = QDir::current().filePath(QStringLiteral("previewwidget-%1.png").arg(QLatin1String(name)));
    EXPECT_TRUE(shot.save(path)) << path.toStdString();
    return shot;
  }

  test::DocumentFixture f_;
  app::ColorProfileManager manager_;
  QTemporaryDir dir_;
};

bool hasColourNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 24) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
          std::abs(c.blue() - colour.blue()) <= tolerance)
        return true;
    }
  return false;
}

TEST_F(PreviewShots, OnePhotoWithItsSize) {
  PreviewWidget preview(f_.model, DataTypeForegroundLayer, true);
  preview.resize(360, 270);
  const QList<QUuid> ids = importShots(1);
  preview.showImages(manager_, ids);
  deliverThumbnails(preview, ids);
  const QImage shot = shoot(preview, "single");
  // The backdrop fills the middle; the caption box sits bottom right.
  EXPECT_TRUE(hasColourNear(shot, QRect(170, 20, 20, 10), QColor(60, 190, 40), 60));
  EXPECT_EQ(shot.pixelColor(360 - 13, 270 - 13), QColor(50, 50, 50));
}

TEST_F(PreviewShots, FourOfSixInAGridWithTheCount) {
  PreviewWidget preview(f_.model, DataTypeForegroundLayer, true);
  preview.resize(360, 270);
  const QList<QUuid> ids = importShots(6);
  preview.showImages(manager_, ids);
  deliverThumbnails(preview, ids.mid(0, 4));
  const QImage shot = shoot(preview, "grid");
  // The count's box in the middle, left of the digit.
  EXPECT_EQ(shot.pixelColor(168, 135), QColor(50, 50, 50));
}

TEST_F(PreviewShots, ThreePhotos) {
  PreviewWidget preview(f_.model, DataTypeForegroundLayer, true);
  preview.resize(360, 270);
  const QList<QUuid> ids = importShots(3);
  preview.showImages(manager_, ids);
  deliverThumbnails(preview, ids);
  shoot(preview, "three");
}

TEST_F(PreviewShots, OfflinePhotoAndEmptySelection) {
  PreviewWidget preview(f_.model, DataTypeForegroundLayer, true);
  preview.resize(360, 270);
  const QImage empty = shoot(preview, "drop");
  EXPECT_TRUE(hasColourNear(empty, QRect(60, 60, 240, 150), QColor(151, 151, 151), 40)) << "the drop picture";

  const QList<QUuid> ids = importShots(1);
  preview.showImages(manager_, ids);
  deliverThumbnails(preview, ids);
  ASSERT_TRUE(QFile::remove(f_.layers->foregroundLayer(ids[0])->path()));
  preview.update();
  const QImage offline = shoot(preview, "offline");
  EXPECT_TRUE(hasColourNear(offline, QRect(100, 40, 160, 160), QColor(214, 48, 49))) << "the offline sign";
  EXPECT_NE(offline.pixelColor(360 - 13, 270 - 13), QColor(50, 50, 50)) << "no size for a missing file";
}

}  // namespace
}  // namespace mtr::ui::common

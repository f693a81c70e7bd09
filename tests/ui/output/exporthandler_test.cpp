#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "app/color/colorprofilemanager.h"
#include "app/project/canvas.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/layermanager.h"
#include "ui/base/settings.h"
#include "ui/output/exporthandler.h"
#include "outputtestsupport.h"

using namespace mtr::ui::common;
using mtr::ui::common::test::ExportFixture;
namespace test = mtr::ui::common::test;

namespace {

std::unique_ptr<ExportHandler> handlerFor(ExportFixture& f) {
  return std::make_unique<ExportHandler>(f.project, f.document->renderProcessor(), f.document->colorProfileManager());
}

Magick::Image readBack(const QString& path) {
  Magick::Image image;
  image.read(path.toStdString());
  return image;
}

ExportOptions optionsFor(int format) {
  ExportOptions options;
  options.format = format;
  return options;
}

bool hasMake(const QString& path) {
  auto file = mtr::app::test::openExiv2(mtr::app::test::readFile(path));
  auto make = file->exifData().findKey(Exiv2::ExifKey("Exif.Image.Make"));
  return make != file->exifData().end() && make->toString() == "Mattora Test";
}

}  // namespace

TEST(ExportHandler, WritesEachFormatWithItsAlphaCompressionAndResolution) {
  ExportFixture f;
  f.project->canvas().setCanvasDimensionType(3);
  f.project->canvas().setDpi(200);
  struct Case {
    const char* name;
    int format;
    int tiffCompression;
    bool alpha;
    int tiffCompressionTag;  // 1 none, 5 LZW
    const char* magick;
  };
  const Case cases[] = {
      {"png", 3, 0, true, 0, "PNG"},
      {"jpg", 4, 0, false, 0, "JPEG"},
      {"tiff", 2, 0, true, 1, "TIFF"},
      {"tiff", 2, 1, true, 5, "TIFF"},
  };
  auto handler = handlerFor(f);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.tiffCompression));
    ExportOptions options = optionsFor(c.format);
    options.tiffCompressionType = c.tiffCompression;
    const QString path = f.path(QStringLiteral("out%1.%2").arg(c.tiffCompression).arg(c.name));
    const ExportResult result = handler->exportImage(f.foregroundId(), QUuid(), options, path);
    ASSERT_EQ(result.kind, ExportResult::Written) << result.renderCode;
    Magick::Image image = readBack(path);
    EXPECT_EQ(image.magick(), c.magick);
    EXPECT_EQ(image.matte(), c.alpha);
    if (c.tiffCompressionTag) {
      // GraphicsMagick does not report a TIFF's compression when reading it:
      // the tags tell, and the alpha is marked unassociated (2).
      auto tiff = mtr::app::test::openExiv2(mtr::app::test::readFile(path));
      EXPECT_EQ(tiff->exifData()["Exif.Image.Compression"].toLong(), c.tiffCompressionTag);
      EXPECT_EQ(tiff->exifData()["Exif.Image.ExtraSamples"].toLong(), 2);
    }
    EXPECT_EQ(image.depth(), 8u);
    const double perInch = image.resolutionUnits() == Magick::PixelsPerCentimeterResolution ? 2.54 : 1.0;
    EXPECT_NEAR(image.xResolution() * perInch, 200.0, 0.5);
    EXPECT_GT(image.columns(), 0u);
    EXPECT_EQ(test::profileLength(image, "ICM"), 0u);
  }
}

TEST(ExportHandler, FormatsWithoutAWriterFailAndWriteNothing) {
  ExportFixture f;
  auto handler = handlerFor(f);
  for (int format : {0, 1, 7}) {
    const QString path = f.path(QStringLiteral("none%1").arg(format));
    EXPECT_EQ(handler->exportImage(f.foregroundId(), QUuid(), optionsFor(format), path).kind,
              ExportResult::WriteFailed);
    EXPECT_FALSE(QFile::exists(path));
  }
  EXPECT_EQ(exportFileExtension(0), "tga");
  EXPECT_EQ(exportFileExtension(1), "bmp");
  EXPECT_EQ(exportFileExtension(7), "png");
}

TEST(ExportHandler, JpegIsFlattenedOnWhite) {
  ExportFixture f;
  auto handler = handlerFor(f);
  QImage clear(40, 30, QImage::Format_ARGB32);
  clear.fill(Qt::transparent);
  const QString path = f.path("white.jpg");
  ASSERT_TRUE(handler->exportRenderedImage(QUuid(), clear, optionsFor(4), path).written());
  const std::vector<unsigned char> pixels = mtr::app::test::bgraOf(readBack(path));
  EXPECT_GE(pixels[0], 250);
  EXPECT_GE(pixels[2], 250);
  EXPECT_EQ(clear.pixel(5, 5), qRgba(255, 255, 255, 255));
}

TEST(ExportHandler, PngLevelNineCompressesMoreThanLevelZero) {
  ExportFixture f;
  auto handler = handlerFor(f);
  QImage picture(200, 120, QImage::Format_ARGB32);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgba(x, y, (x * y) & 255, 255));
  ExportOptions options = optionsFor(3);
  options.pngCompressionLevel = 0;
  ASSERT_TRUE(handler->exportRenderedImage(QUuid(), picture, options, f.path("l0.png")).written());
  options.pngCompressionLevel = 9;
  ASSERT_TRUE(handler->exportRenderedImage(QUuid(), picture, options, f.path("l9.png")).written());
  EXPECT_LT(QFileInfo(f.path("l9.png")).size() * 2, QFileInfo(f.path("l0.png")).size());
}

TEST(ExportHandler, MetadataIsCopiedOrTheFileIsWrittenWithoutIt) {
  ExportFixture f;
  auto handler = handlerFor(f);
  ExportOptions options = optionsFor(4);
  options.preserveExifData = true;
  ASSERT_EQ(handler->exportImage(f.foregroundId(), QUuid(), options, f.path("exif.jpg")).kind, ExportResult::Written);
  EXPECT_TRUE(hasMake(f.path("exif.jpg")));

  // A foreground that is not in the project has no metadata to give.
  QImage picture(30, 20, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  EXPECT_EQ(handler->exportRenderedImage(QUuid::createUuid(), picture, options, f.path("nolayer.jpg")).kind,
            ExportResult::Written);

  // The photo vanished: the picture is still written, without metadata.
  f.project->layerManager()->foregroundLayer(f.foregroundId())->setPath(f.path("gone.jpg"));
  QImage again(30, 20, QImage::Format_ARGB32);
  again.fill(Qt::red);
  EXPECT_EQ(handler->writeImage(again, f.foregroundId(), f.path("lost.jpg"), options), 1);
  EXPECT_TRUE(QFile::exists(f.path("lost.jpg")));
  again.fill(Qt::red);
  EXPECT_EQ(handler->exportRenderedImage(f.foregroundId(), again, options, f.path("lost2.jpg")).kind,
            ExportResult::Written);
}

TEST(ExportHandler, TheProfileIsEmbeddedOnlyWhenColourManagementAsksForIt) {
  ExportFixture f;
  mtr::app::ColorProfileManager& colors = *f.document->colorProfileManager();
  QImage picture(20, 20, QImage::Format_ARGB32);
  picture.fill(Qt::blue);
  struct Case {
    bool enabled;
    int profileType;
    bool embed;
    bool expected;
  };
  const Case cases[] = {
      {true, 1, true, true}, {false, 1, true, false}, {true, 0, true, false}, {true, 1, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.enabled << c.profileType << c.embed);
    colors.setEnabled(c.enabled);
    Settings::setColorProfileType(c.profileType);
    auto handler = handlerFor(f);
    ExportOptions options = optionsFor(3);
    options.embedColorProfile = c.embed;
    ASSERT_TRUE(handler->exportRenderedImage(QUuid(), picture, options, f.path("icc.png")).written());
    Magick::Image image = readBack(f.path("icc.png"));
    EXPECT_EQ(test::profileLength(image, "ICM") > 0, c.expected);
  }
  Settings::setColorProfileType(0);
}

TEST(ExportHandler, ALongerSideAboveTheLimitIsScaledDown) {
  ExportFixture f;
  auto handler = handlerFor(f);
  struct Case {
    QSize picture;
    int limit;
    QSize expected;
  };
  const Case cases[] = {{{400, 300}, 64, {64, 48}}, {{300, 400}, 64, {48, 64}}, {{64, 30}, 64, {64, 30}}};
  for (const Case& c : cases) {
    QImage picture(c.picture, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    handler->setMaximumSize(true, c.limit);
    ASSERT_TRUE(handler->exportRenderedImage(QUuid(), picture, optionsFor(3), f.path("small.png")).written());
    const Magick::Image image = readBack(f.path("small.png"));
    EXPECT_EQ(QSize(int(image.columns()), int(image.rows())), c.expected);
  }
}

TEST(ExportHandler, TheCardSheetCarriesThePictureTurnedOnOneHalf) {
  ExportFixture f;
  mtr::app::Canvas& canvas = f.project->canvas();
  canvas.setPrintAsCard(true);
  QImage picture(60, 40, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  auto handler = handlerFor(f);

  canvas.setCanvasDimensionType(0);
  canvas.setOrientation(1);
  canvas.setActualSize(80, 120);
  QImage sheet = handler->layOutForCard(picture);
  ASSERT_EQ(sheet.size(), QSize(80, 120));
  EXPECT_EQ(qAlpha(sheet.pixel(40, 20)), 0);
  EXPECT_EQ(qAlpha(sheet.pixel(40, 90)), 255);
  EXPECT_EQ(qAlpha(sheet.pixel(40, 90 - 28)), 255);  // turned: 60 pixels tall
  EXPECT_EQ(qAlpha(sheet.pixel(40 - 25, 90)), 0);     // and 40 wide

  canvas.setCanvasDimensionType(3);
  canvas.setOrientation(0);
  canvas.setActualSize(120, 80);
  sheet = handler->layOutForCard(picture);
  ASSERT_EQ(sheet.size(), QSize(120, 80));
  EXPECT_EQ(qAlpha(sheet.pixel(20, 40)), 0);
  EXPECT_EQ(qAlpha(sheet.pixel(90, 40)), 255);

  for (int type : {1, 2}) {
    canvas.setCanvasDimensionType(type);
    EXPECT_EQ(handler->layOutForCard(picture).size(), picture.size());
  }
}

TEST(ExportHandler, TheResolutionComesFromTheLayerTheCanvasIsSizedBy) {
  ExportFixture f;
  mtr::app::Canvas& canvas = f.project->canvas();
  canvas.setDpi(123);
  auto foreground = f.project->layerManager()->foregroundLayer(f.foregroundId());
  foreground->setDpiX(300);
  foreground->setDpiY(240);
  auto handler = handlerFor(f);
  int x = 0;
  int y = 0;
  canvas.setCanvasDimensionType(2);
  handler->exportResolution(f.foregroundId(), x, y);
  EXPECT_EQ(QPoint(x, y), QPoint(300, 240));
  handler->exportResolution(QUuid::createUuid(), x, y);
  EXPECT_EQ(QPoint(x, y), QPoint(123, 123));
  canvas.setCanvasDimensionType(0);
  handler->exportResolution(f.foregroundId(), x, y);
  EXPECT_EQ(QPoint(x, y), QPoint(123, 123));
  // An offline photo gives the canvas's resolution.
  canvas.setCanvasDimensionType(2);
  foreground->setPath(f.path("offline.jpg"));
  handler->exportResolution(f.foregroundId(), x, y);
  EXPECT_EQ(QPoint(x, y), QPoint(123, 123));
}

TEST(ExportHandler, FailuresAreReportedAndLeaveTheEarlierFileWhole) {
  ExportFixture f;
  auto handler = handlerFor(f);
  // A folder that does not exist.
  EXPECT_EQ(handler->exportImage(f.foregroundId(), QUuid(), optionsFor(3), f.path("missing/out.png")).kind,
            ExportResult::WriteFailed);

  // A disk that fills up while writing.
  QDir(f.folder.path()).mkdir("full");
  const QString earlier = f.path("full/out.png");
  ASSERT_TRUE(mtr::app::test::writeFile(earlier, "earlier"));
  ExportResult full;
  {
    test::FileSizeLimit limit(100);
    full = handler->exportImage(f.foregroundId(), QUuid(), optionsFor(3), earlier);
  }
  EXPECT_EQ(full.kind, ExportResult::WriteFailed);
  EXPECT_EQ(mtr::app::test::readFile(earlier), QByteArray("earlier"));
  EXPECT_EQ(QDir(f.path("full")).entryList(QDir::Files | QDir::Hidden).size(), 1);

  // A render failure is its own kind, with the pipeline's code.
  test::spoil(f.photo);
  const ExportResult render = handler->exportImage(f.foregroundId(), QUuid(), optionsFor(3), f.path("r.png"));
  EXPECT_EQ(render.kind, ExportResult::RenderFailed);
  EXPECT_NE(render.renderCode, 0);
  EXPECT_FALSE(QFile::exists(f.path("r.png")));
}

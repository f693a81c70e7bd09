#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#include "app/color/colorprofilemanager.h"
#include "app/files/exifwriter.h"
#include "app/files/exportencoder.h"
#include "app/files/heapretention.h"
#include "imaging/core/thread.h"
#include "app/project/canvas.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/layermanager.h"
#include "imaging/core/ovimage8.h"
#include "ui/base/settings.h"
#include "ui/output/exporthandler.h"
#include "outputtestsupport.h"
#include "../../app/writerprocess.h"
#include "../../sanitizedbuild.h"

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

// A JPEG or PNG with the photo's metadata streams into its file, only its
// head passing through Exiv2; a TIFF is written into its file and given
// the metadata there: the bytes are those of the file made whole in memory
// and given the metadata afterwards, for a picture within the encoder's
// first chunk and one far past it.
TEST(ExportHandler, AFileWithMetadataStreamsTheBytesOfTheFileMadeInMemory) {
  ExportFixture f;
  auto handler = handlerFor(f);
  handler->setEmbedResolution(false);
  const QString photo = f.project->layerManager()->foregroundLayer(f.foregroundId())->path();
  // A TIFF's in LZW too, whose strips are of odd lengths.
  for (const auto& [format, lzw] : {std::pair(4, false), std::pair(3, false), std::pair(2, false), std::pair(2, true)}) {
    ExportOptions options = optionsFor(format);
    options.preserveExifData = true;
    options.tiffCompressionType = lzw ? 1 : 0;
    for (const QSize size : {QSize(40, 30), QSize(1400, 1000)}) {
      SCOPED_TRACE(testing::Message() << format << (lzw ? " LZW " : " ") << size.width() << "x" << size.height());
      QImage picture(size, QImage::Format_ARGB32);
      std::uint32_t seed = 12345;
      for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
          seed = seed * 1664525u + 1013904223u;
          row[x] = qRgba(int(seed >> 24), (x + y) & 255, int(seed >> 16) & 255, format != 4 ? (x * 7) & 255 : 255);
        }
      }
      mtr::app::ExportEncoding encoding;
      encoding.format = format;
      encoding.quality = options.quality;
      encoding.pngLevel = options.pngCompressionLevel;
      encoding.tiffLzw = lzw;
      QByteArray encoded;
      QSize encodedSize;
      ASSERT_EQ(mtr::app::encodeExportDirect(picture, encoding, encoded, encodedSize), mtr::app::kExportEncoded);
      std::unique_ptr<Exiv2::Image> out;
      ASSERT_EQ(mtr::app::copyExifToExport(photo, encoded.constData(), std::size_t(encoded.size()), encodedSize,
                                           applicationDisplayName(), out),
                mtr::app::kExifWritten);
      const QString target = f.path(QStringLiteral("streamed.") + exportFileExtension(format));
      QImage written = picture;
      ASSERT_EQ(handler->writeImage(written, f.foregroundId(), target, options), 0);
      EXPECT_TRUE(mtr::app::test::readFile(target) == mtr::app::exportedBytes(*out));
      EXPECT_TRUE(hasMake(target));
    }
  }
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
  // A folder that does not exist: the system's reason comes along.
  const ExportResult missing = handler->exportImage(f.foregroundId(), QUuid(), optionsFor(3), f.path("missing/out.png"));
  EXPECT_EQ(missing.kind, ExportResult::WriteFailed);
  EXPECT_EQ(missing.writeError, QString::fromLocal8Bit(std::strerror(ENOENT)));
  EXPECT_FALSE(missing.targetReadOnly);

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
  EXPECT_EQ(full.writeError, QString::fromLocal8Bit(std::strerror(EFBIG)));
  EXPECT_EQ(mtr::app::test::readFile(earlier), QByteArray("earlier"));
  EXPECT_EQ(QDir(f.path("full")).entryList(QDir::Files | QDir::Hidden).size(), 1);

  // A render failure is its own kind, with the pipeline's code.
  test::spoil(f.photo);
  const ExportResult render = handler->exportImage(f.foregroundId(), QUuid(), optionsFor(3), f.path("r.png"));
  EXPECT_EQ(render.kind, ExportResult::RenderFailed);
  EXPECT_NE(render.renderCode, 0);
  EXPECT_FALSE(QFile::exists(f.path("r.png")));
}

// A link planted at the target name the moment after the export looked
// there: the race an export folder that others may write into allows. Every
// lstat of the watched name goes on as usual; the first one plants the link.
namespace {

struct PlantedLink {
  std::mutex mutex;
  QByteArray at;  // the watched name, encoded
  QByteArray to;  // where the link points
  bool planted = false;

  void arm(const QString& name, const QString& target) {
    std::lock_guard<std::mutex> lock(mutex);
    at = QFile::encodeName(name);
    to = QFile::encodeName(target);
    planted = false;
  }
  bool disarm() {
    std::lock_guard<std::mutex> lock(mutex);
    at.clear();
    return planted;
  }
  void looked(const char* path) {
    std::lock_guard<std::mutex> lock(mutex);
    if (planted || at.isEmpty() || at != path) return;
    planted = ::symlink(to.constData(), at.constData()) == 0;
  }
};

PlantedLink plantedLink;

template <class Status>
int realLstat(const char* name, const char* path, Status* status) {
  using Lstat = int (*)(const char*, Status*);
  const auto real = reinterpret_cast<Lstat>(dlsym(RTLD_NEXT, name));
  const int result = real(path, status);
  plantedLink.looked(path);
  return result;
}

}  // namespace

extern "C" int lstat(const char* path, struct stat* status) noexcept { return realLstat("lstat", path, status); }
extern "C" int lstat64(const char* path, struct stat64* status) noexcept {
  return realLstat("lstat64", path, status);
}

TEST(ExportHandler, ALinkPlantedAtTheNameWhileWritingIsReplacedNeverWrittenThrough) {
  ExportFixture f;
  const mode_t mask = ::umask(022);
  ::umask(mask);
  QDir(f.folder.path()).mkdir("elsewhere");
  QDir(f.folder.path()).mkdir("out");
  struct Case {
    const char* name;
    int format;
    bool metadata;
    int maxSide;  // scaled: GraphicsMagick's encoder instead of the direct one
    const char* magick;
  };
  const Case cases[] = {
      {"png", 3, false, 0, "PNG"},         {"jpg", 4, false, 0, "JPEG"},
      {"tiff", 2, false, 0, "TIFF"},       {"png, scaled", 3, false, 40, "PNG"},
      {"jpg, scaled", 4, false, 40, "JPEG"}, {"tiff, scaled", 2, false, 40, "TIFF"},
      {"png, metadata", 3, true, 0, "PNG"}, {"jpg, metadata", 4, true, 0, "JPEG"},
      {"tiff, metadata", 2, true, 0, "TIFF"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString outside = f.path(QStringLiteral("elsewhere/precious%1").arg(++number));
    ASSERT_TRUE(mtr::app::test::writeFile(outside, "precious"));
    ASSERT_EQ(::chmod(QFile::encodeName(outside).constData(), 0600), 0);
    const QString target = f.path(QStringLiteral("out/picture%1.%2").arg(number).arg(exportFileExtension(c.format)));
    auto handler = handlerFor(f);
    handler->setMaximumSize(c.maxSide > 0, c.maxSide);
    ExportOptions options = optionsFor(c.format);
    options.preserveExifData = c.metadata;

    plantedLink.arm(target, outside);
    const ExportResult result = handler->exportImage(f.foregroundId(), QUuid(), options, target);
    ASSERT_TRUE(plantedLink.disarm()) << "the link was never planted";

    EXPECT_EQ(result.kind, ExportResult::Written);
    EXPECT_EQ(mtr::app::test::readFile(outside), QByteArray("precious"));
    const QFileInfo written(target);
    EXPECT_FALSE(written.isSymLink());
    EXPECT_TRUE(written.isFile());
    // The new file has the user's permissions: neither the link's own
    // (anyone may write) nor those of what it pointed to, which keeps its.
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, mode_t(0666 & ~mask));
    ASSERT_EQ(::stat(QFile::encodeName(outside).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, mode_t(0600));
    Magick::Image image = readBack(target);
    EXPECT_EQ(image.magick(), c.magick);
    EXPECT_EQ(image.columns(), c.maxSide > 0 ? unsigned(c.maxSide) : 96u);
    EXPECT_EQ(hasMake(target), c.metadata);
  }
  EXPECT_EQ(QDir(f.path("out")).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), int(std::size(cases)));
}

TEST(ExportHandler, ANewPictureGetsTheUsersPermissionsAndAReplacedOneKeepsItsOwn) {
  ExportFixture f;
  auto handler = handlerFor(f);
  const mode_t mask = ::umask(022);
  ::umask(mask);
  constexpr uid_t kOtherUser = 65534;
  struct Case {
    const char* name;
    int format;
    bool metadata;
    int earlierMode;  // -1: no file there before
    bool strangers = false;  // the earlier file belongs to another user: only the superuser can make one
  };
  const Case cases[] = {
      {"new png", 3, false, -1}, {"new jpg with metadata", 4, true, -1},
      {"png over a private file", 3, false, 0600}, {"tiff over a shared one", 2, false, 0664},
      {"jpg with metadata over a group-readable one", 4, true, 0640},
      // Another user's permissions are not the user's choice: a stranger's
      // file anyone may write must not make the user's picture so.
      {"png over a stranger's file anyone may write", 3, false, 0666, true},
      {"jpg with metadata over a stranger's private file", 4, true, 0600, true},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.strangers && ::geteuid() != 0) continue;
    const QString target = f.path(QStringLiteral("mode%1.%2").arg(++number).arg(exportFileExtension(c.format)));
    if (c.earlierMode >= 0) {
      ASSERT_TRUE(mtr::app::test::writeFile(target, "earlier"));
      ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), mode_t(c.earlierMode)), 0);
      if (c.strangers) {
        ASSERT_EQ(::chown(QFile::encodeName(target).constData(), kOtherUser, kOtherUser), 0);
      }
    }
    ExportOptions options = optionsFor(c.format);
    options.preserveExifData = c.metadata;
    ASSERT_EQ(handler->exportImage(f.foregroundId(), QUuid(), options, target).kind, ExportResult::Written);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &status), 0);
    EXPECT_EQ(status.st_uid, ::geteuid());
    const mode_t expected = c.earlierMode >= 0 && !c.strangers ? mode_t(c.earlierMode) : mode_t(0666 & ~mask);
    EXPECT_EQ(status.st_mode & 07777, expected);
    EXPECT_NE(mtr::app::test::readFile(target), QByteArray("earlier"));
  }
}

// The rename that puts a picture in place needs only the folder's
// permission; a file the user made read-only still stays, for the superuser
// too, on every road a picture is written by.
TEST(ExportHandler, AFileTheUserMayNotWriteIsLeftAsItWas) {
  ExportFixture f;
  constexpr uid_t kOtherUser = 65534;
  struct Case {
    const char* name;
    int format;
    bool metadata;
    int maxSide;  // scaled: GraphicsMagick's encoder instead of the direct one
    bool strangers = false;  // another user's file: only the superuser can make one
  };
  const Case cases[] = {
      {"png", 3, false, 0},           {"jpg", 4, false, 0},
      {"tiff, scaled", 2, false, 40}, {"png, metadata", 3, true, 0},
      {"jpg, metadata", 4, true, 0},  {"png, another user's", 3, false, 0, true},
  };
  QDir(f.folder.path()).mkdir("out");
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.strangers && ::geteuid() != 0) continue;
    const QString target = f.path(QStringLiteral("out/kept%1.%2").arg(++number).arg(exportFileExtension(c.format)));
    const QByteArray name = QFile::encodeName(target);
    ASSERT_TRUE(mtr::app::test::writeFile(target, "earlier"));
    ASSERT_EQ(::chmod(name.constData(), 0444), 0);
    if (c.strangers) {
      ASSERT_EQ(::chown(name.constData(), kOtherUser, kOtherUser), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(name.constData(), &before), 0);
    auto handler = handlerFor(f);
    handler->setMaximumSize(c.maxSide > 0, c.maxSide);
    ExportOptions options = optionsFor(c.format);
    options.preserveExifData = c.metadata;

    const ExportResult result = handler->exportImage(f.foregroundId(), QUuid(), options, target);
    EXPECT_EQ(result.kind, ExportResult::WriteFailed);
    EXPECT_TRUE(result.targetReadOnly);
    EXPECT_EQ(mtr::app::test::readFile(target), QByteArray("earlier"));
    struct stat after {};
    ASSERT_EQ(::stat(name.constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
  }
  EXPECT_EQ(QDir(f.path("out")).entryList(QDir::Files | QDir::Hidden).size(), number) << "no temporary file left";

  // Once the user allows it again, the picture replaces the file.
  const QString again = f.path("out/kept1.png");
  ASSERT_EQ(::chmod(QFile::encodeName(again).constData(), 0644), 0);
  EXPECT_EQ(handlerFor(f)->exportImage(f.foregroundId(), QUuid(), optionsFor(3), again).kind, ExportResult::Written);
}

// An export killed half-way through its file (a crash, the system out of
// memory) leaves its temporary beside the name; the next export of that
// name removes it at once, whenever the program was started, on every road
// a picture is written by.
TEST(ExportHandler, AKilledExportsTemporaryGoesWithTheNextExportOfItsName) {
  ExportFixture f;
  struct Case {
    const char* name;
    int format;
    bool metadata;
    int maxSide;  // scaled: GraphicsMagick's encoder instead of the direct one
  };
  const Case cases[] = {
      {"png", 3, false, 0}, {"jpg, metadata", 4, true, 0}, {"tiff, scaled", 2, false, 40},
      {"png, metadata", 3, true, 0},
  };
  QDir(f.folder.path()).mkdir("out");
  QStringList names;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = QStringLiteral("killed%1.%2").arg(names.size() + 1).arg(exportFileExtension(c.format));
    const QString target = f.path("out/" + name);
    names << name;
    {
      mtr::app::test::WriterInAnotherProcess killed(target, 4 << 20);
      ASSERT_TRUE(killed.writing());
      ASSERT_TRUE(killed.kill());
    }
    EXPECT_FALSE(QFileInfo::exists(target));
    ASSERT_EQ(QDir(f.path("out")).entryList(QDir::Files | QDir::Hidden).size(), names.size())
        << "the killed export left nothing to sweep";
    auto handler = handlerFor(f);
    handler->setMaximumSize(c.maxSide > 0, c.maxSide);
    ExportOptions options = optionsFor(c.format);
    options.preserveExifData = c.metadata;
    EXPECT_EQ(handler->exportImage(f.foregroundId(), QUuid(), options, target).kind, ExportResult::Written);
    EXPECT_EQ(QDir(f.path("out")).entryList(QDir::Files | QDir::Hidden, QDir::Name), names)
        << "the killed export's file outlived the next export of its name";
  }
}

// A camera photo whose EXIF block is full: the export's own tags no longer
// fit a JPEG's or PNG's 64 KiB with it, and what would be left out to fit
// makes the picture one written without the metadata.
TEST(ExportHandler, MetadataThatFitsOnlyInPartCountsAsNotPreserved) {
  ExportFixture f;
  const QByteArray full = mtr::app::test::withFullExif(mtr::app::test::readFile(f.photo));
  ASSERT_TRUE(mtr::app::test::writeFile(f.photo, full));
  const std::string comment = mtr::app::test::userComment(mtr::app::test::openExiv2(full)->exifData());
  ASSERT_GT(comment.size(), 60000u);
  struct Case {
    int format;
    ExportResult::Kind kind;
  } const cases[] = {
      {4, ExportResult::WrittenWithoutMetadata},
      {3, ExportResult::WrittenWithoutMetadata},
      {2, ExportResult::Written},
  };
  auto handler = handlerFor(f);
  for (const Case& c : cases) {
    SCOPED_TRACE(exportFileExtension(c.format).toStdString());
    ExportOptions options = optionsFor(c.format);
    options.preserveExifData = true;
    const QString path = f.path(QStringLiteral("full.%1").arg(exportFileExtension(c.format)));
    EXPECT_EQ(handler->exportImage(f.foregroundId(), QUuid(), options, path).kind, c.kind);
    const bool whole = c.kind == ExportResult::Written;
    EXPECT_EQ(hasMake(path), whole);
    const auto file = mtr::app::test::openExiv2(mtr::app::test::readFile(path));
    EXPECT_EQ(mtr::app::test::userComment(file->exifData()), whole ? comment : std::string("<none>"));
  }
}

namespace {

// The address space the process holds now, which RLIMIT_AS bounds.
rlim_t addressSpaceInUse() {
  unsigned long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
}

QImage grainyPicture(int width, int height) {
  QImage picture(width, height, QImage::Format_ARGB32);
  std::uint32_t seed = 2024;
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      row[x] = qRgba((x >> 4) + int(seed >> 29), (y >> 4) + int((seed >> 26) & 7), int(seed >> 24), 255);
    }
  }
  return picture;
}

// The child's half of the test below: writes a picture in every format
// with ever more address space to spare above what the process holds, from
// none until the file is written, and reports each attempt as a line "case
// headroom kind stray-files exists". It writes as the batch export does:
// once the encoder has read the picture, the next render takes the memory
// the picture gave back. It runs on a thread of its own, as the export
// worker does, so that an exception it lets out ends the process.
void exportUnderAddressSpaceLimits(ExportFixture& f, int report) {
  const auto say = [report](const std::string& line) {
    const std::string text = line + "\n";
    if (::write(report, text.data(), text.size()) < 0) _exit(3);
  };
  // Large enough that a file made whole in memory outgrows what malloc
  // keeps in reserve and takes fresh address space.
  const QImage picture = grainyPicture(3000, 2000);
  struct Case {
    const char* name;
    int format;
    bool metadata;
    int stepMb;
  } const cases[] = {
      {"jpeg", 4, false, 4},
      {"jpeg-metadata", 4, true, 8},
      {"png", 3, false, 2},
      {"png-metadata", 3, true, 2},
      {"tiff", 2, false, 2},
      {"tiff-metadata", 2, true, 2},
  };
  constexpr int kMaxAttempts = 40;
  const auto prepare = [&](const Case& c, const QImage& image) {
    PreparedExport prepared;
    prepared.picture = image.copy();  // the write's own picture, as the render gives it
    prepared.encoding.format = c.format;
    prepared.preserveMetadata = c.metadata;
    prepared.metadataSource = f.photo;
    prepared.software = QStringLiteral("Mattora");
    prepared.writable = true;
    return prepared;
  };
  // Every worker and encoder has run once before any limit: the limit then
  // bounds the write, not the pool's start.
  for (const Case& c : cases) {
    PreparedExport warm = prepare(c, picture.copy(0, 0, 640, 480));
    ExportHandler::writePreparedExport(warm, f.path(QStringLiteral("warm-%1").arg(c.name)));
  }
  const QDir folder(f.path(QString()));
  rlimit unlimited{};
  getrlimit(RLIMIT_AS, &unlimited);
  for (const Case& c : cases) {
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
      const QString target =
          f.path(QStringLiteral("%1-%2.%3").arg(c.name).arg(attempt).arg(exportFileExtension(c.format)));
      PreparedExport prepared = prepare(c, picture);
      const std::size_t pictureBytes = std::size_t(prepared.picture.sizeInBytes());
      std::unique_ptr<char[]> nextRender;
      const auto filesBefore = folder.entryList(QDir::Files | QDir::Hidden).size();
      // The mappings the pixel memory keeps from the writes before go back
      // first, or the write could draw on them and never meet the limit.
      orv::image::releaseKeptPixelMemory();
      rlimit limited = unlimited;
      limited.rlim_cur = addressSpaceInUse() + rlim_t(attempt) * c.stepMb * (rlim_t(1) << 20);
      if (setrlimit(RLIMIT_AS, &limited) != 0) _exit(4);
      const ExportResult result = ExportHandler::writePreparedExport(
          prepared, target, [&] { nextRender.reset(new char[pictureBytes]); });
      setrlimit(RLIMIT_AS, &unlimited);
      nextRender.reset();
      const bool exists = QFile::exists(target);
      const auto stray = folder.entryList(QDir::Files | QDir::Hidden).size() - filesBefore - (exists ? 1 : 0);
      std::ostringstream line;
      line << c.name << ' ' << attempt * c.stepMb << ' ' << int(result.kind) << ' ' << stray << ' ' << exists;
      say(line.str());
      if (result.kind != ExportResult::OutOfMemory) break;
    }
  }
  say("end");
}

// The variable that makes a process of this executable the child of the
// test below, naming the file it reports to.
constexpr char kLimitsReportVariable[] = "MATTORA_TEST_LIMITED_WRITES_REPORT";

}  // namespace

// Memory running out anywhere in a write fails the export with "not enough
// memory" and writes nothing; the program goes on. A child process writes
// under ever larger address-space limits. It is this executable started
// afresh to run this test alone: a fork would inherit what the tests before
// it left in the process (the pool's kept mappings, the heaps' free memory
// and their raised thresholds), which serve a write without new address
// space, so that no limit would ever be short.
TEST(ExportHandler, RunningOutOfMemoryFailsTheWriteAndLeavesNoFile) {
#ifdef MATTORA_TEST_SANITIZED
  // The sanitizers reserve terabytes of shadow memory up front: no
  // address-space limit leaves them room.
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space limit";
#endif
  if (qEnvironmentVariableIsSet(kLimitsReportVariable)) {
    // The child's part.
    const int report = ::open(qgetenv(kLimitsReportVariable).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(report, 0);
    // The program bounds its heaps before any thread starts, and the sweep
    // runs on a laptop's two workers whatever the machine: each worker of a
    // many-core machine reserves heap and stack address space that the limit
    // then counts as in use, and the write never ran short there.
    mtr::app::limitHeapRetention();
    orv::image::setWorkerCountOverride(2);
    ExportFixture f;
    std::thread worker([&] { exportUnderAddressSpaceLimits(f, report); });
    worker.join();
    ::close(report);
    return;
  }
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString reportPath = folder.filePath(QStringLiteral("report"));
  {
    QFile created(reportPath);
    ASSERT_TRUE(created.open(QIODevice::WriteOnly));
  }
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The child runs this test and nothing else, whatever the run around it
  // asked for (shards, shuffling, repeats, an output file).
  for (const QString& name : environment.keys()) {
    if (name.startsWith(QLatin1String("GTEST_"))) environment.remove(name);
  }
  environment.insert(QString::fromLatin1(kLimitsReportVariable), reportPath);
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=ExportHandler.RunningOutOfMemoryFailsTheWriteAndLeavesNoFile")});
  ASSERT_TRUE(child.waitForStarted(-1)) << child.errorString().toStdString();
  ASSERT_TRUE(child.waitForFinished(-1)) << child.errorString().toStdString();
  const std::string output = child.readAll().toStdString();
  QFile reportFile(reportPath);
  ASSERT_TRUE(reportFile.open(QIODevice::ReadOnly));
  const std::string report = reportFile.readAll().toStdString();
  ASSERT_EQ(child.exitStatus(), QProcess::NormalExit)
      << "the export ended the process (signal " << child.exitCode() << ") after:\n"
      << report << output;
  EXPECT_EQ(child.exitCode(), 0) << report << output;

  std::istringstream lines(report);
  std::map<std::string, std::pair<int, int>> outcomes;  // case: attempts out of memory, files written
  std::string name;
  bool ended = false;
  while (lines >> name) {
    if (name == "end") {
      ended = true;
      break;
    }
    int headroom = 0, kind = 0, stray = 0, exists = 0;
    lines >> headroom >> kind >> stray >> exists;
    SCOPED_TRACE(name + " with " + std::to_string(headroom) + " MB to spare");
    EXPECT_TRUE(kind == ExportResult::Written || kind == ExportResult::OutOfMemory) << kind;
    EXPECT_EQ(stray, 0);
    EXPECT_EQ(exists != 0, kind == ExportResult::Written);
    if (kind == ExportResult::OutOfMemory) ++outcomes[name].first;
    if (kind == ExportResult::Written) ++outcomes[name].second;
  }
  EXPECT_TRUE(ended) << report;
  for (const char* name : {"jpeg", "jpeg-metadata", "png", "png-metadata", "tiff", "tiff-metadata"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(outcomes[name].second, 1) << "never written with room to spare";
  }
  // A JPEG's coefficients take tens of megabytes: the sweep runs out of
  // memory several times on the way. A PNG, with its metadata or without,
  // streams into its file and may need no more than the heap keeps.
  EXPECT_GE(outcomes["jpeg"].first, 3);
}

// A whole job: a green-screen photo, a background and an overlay in a
// project made from the blank default project, rendered to a full-size
// picture written as PNG and JPEG, and to the preview at level 3.

#include <gtest/gtest.h>

#include "app/items/mask.h"
#include "app/items/maskhandle.h"
#include "app/items/masklist.h"
#include "app/items/textitem.h"
#include "app/items/textlist.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/render/outputfinishing.h"
#include "app/render/renderprocessor.h"
#include "imaging/core/blendtable.h"
#include "rendertestsupport.h"

namespace mtr::app::test {
namespace {

constexpr int kEndWidth = 160;
constexpr int kEndHeight = 120;
const QRgb kEndBackground = qRgba(40, 90, 170, 255);
const QRgb kFrame = qRgba(250, 250, 250, 255);
const QColor kTextColour(255, 220, 0);

bool near(QRgb a, QRgb b, int tolerance) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance && std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

::testing::AssertionResult colourNear(const QImage& image, int x, int y, QRgb expected, int tolerance) {
  const QRgb p = image.pixel(x, y);
  if (near(p, expected, tolerance)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "at (" << x << ", " << y << "): " << qRed(p) << "," << qGreen(p) << ","
                                       << qBlue(p) << "," << qAlpha(p) << " expected " << qRed(expected) << ","
                                       << qGreen(expected) << "," << qBlue(expected) << "," << qAlpha(expected);
}

// A subject's warm colour: red clearly above green and blue.
bool isSubject(QRgb p) { return qRed(p) > 150 && qGreen(p) < 150 && qBlue(p) < 120 && qAlpha(p) == 255; }

bool isText(QRgb p) { return qRed(p) > 200 && qGreen(p) > 170 && qBlue(p) < 80; }

int textPixels(const QImage& image, const QRect& area) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) count += isText(image.pixel(x, y)) ? 1 : 0;
  }
  return count;
}

Magick::Image toMagick(const QImage& image) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  // ARGB32 holds each pixel as the bytes blue, green, red, alpha.
  return Magick::Image(unsigned(argb.width()), unsigned(argb.height()), "BGRA", Magick::CharPixel, argb.constBits());
}

QImage readBack(const QString& path) {
  Magick::Image image;
  EXPECT_EQ(loadPhoto(path, image), kIoSuccess);
  return magickToQImage(image);
}

class RenderEndToEndTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    int result = -1;
    project = std::make_shared<Project>(&result);
    ASSERT_EQ(result, 0);
    // As the canvas editor sets it when the photo is added: the canvas takes
    // the photo's size (dimension type 2, the default) and the view centres it.
    project->canvas().setSize(kEndWidth, kEndHeight);
    project->canvas().setViewOrigin(100, 80);
    ASSERT_EQ(project->downsampleFactor(), 3);

    fgPath = writePng(dir, QStringLiteral("studio"), greenScreenPhoto(kEndWidth, kEndHeight, 80, 60, 35));
    bgPath = writePng(dir, QStringLiteral("beach"), makeImage(200, 150, [](int, int) {
                        return Bgra{uchar(qBlue(kEndBackground)), uchar(qGreen(kEndBackground)), uchar(qRed(kEndBackground)), 255};
                      }));
    // A frame of 10 pixels with a transparent window.
    overlayPath = writePng(dir, QStringLiteral("frame"), makeImage(kEndWidth, kEndHeight, [](int x, int y) {
                             const bool frame = x < 10 || y < 10 || x >= kEndWidth - 10 || y >= kEndHeight - 10;
                             return frame ? Bgra{250, 250, 250, 255} : Bgra{0, 0, 0, 0};
                           }));
    fg = addForeground(*project, fgPath, QSize(kEndWidth, kEndHeight));
    bg = addBackground(*project, bgPath, QSize(200, 150));
    overlay = setOverlay(*project, overlayPath, QSize(kEndWidth, kEndHeight));

    // The right part of the subject is removed by a mask (photo coordinates).
    auto mask = std::make_shared<Mask>(QStringLiteral("cut"), true, false, true, true, 0);
    for (const QPointF& p : {QPointF(100, 0), QPointF(170, 0), QPointF(170, 130), QPointF(100, 130)}) {
      mask->addHandle(std::make_shared<MaskHandle>(p));
    }
    ASSERT_EQ(fg->settings()->maskList().add(mask), 0);

    // A caption centred a little below the middle of the picture.
    auto text = std::make_shared<TextItem>();
    text->setEnabled(true);
    text->setUseOption(0);
    text->setTextString(QByteArrayLiteral("SUMMER").toBase64());
    text->setFontName(QStringLiteral("Arial"));
    text->setBold(true);
    text->setFontSize(12);
    text->setColor(kTextColour);
    text->setOpacity(1.0);
    text->setAlignment(1);
    text->setPosition(QPointF(0.0, 0.5));
    ASSERT_EQ(fg->settings()->textList().add(text), 0);

    processor = std::make_unique<RenderProcessor>(project, 1, QRect(0, 0, 200, 160), QString());
    for (const auto& layer : std::vector<std::shared_ptr<ImageLayer>>{fg, bg, overlay}) {
      ASSERT_EQ(processor->loadLayerImage(layer, decoded(layer->path())), 0);
    }
  }

  QTemporaryDir dir;
  std::shared_ptr<Project> project;
  QString fgPath, bgPath, overlayPath;
  std::shared_ptr<ForegroundImageLayer> fg;
  std::shared_ptr<ImageLayer> bg, overlay;
  std::unique_ptr<RenderProcessor> processor;
};

TEST_F(RenderEndToEndTest, FullSizeOutputWrittenAsPngAndJpeg) {
  QImage out;
  ASSERT_EQ(processor->renderOutput(nullptr, fg->id(), bg->id(), out), 0);
  ASSERT_EQ(out.size(), QSize(kEndWidth, kEndHeight));

  // Backdrop replaced by the background, also where the backdrop was darker.
  for (const QPoint p : {QPoint(20, 20), QPoint(140, 100), QPoint(20, 100)}) {
    EXPECT_TRUE(colourNear(out, p.x(), p.y(), kEndBackground, 2));
  }
  // The subject kept where the mask leaves it, removed where it cuts.
  EXPECT_TRUE(isSubject(out.pixel(70, 60)));
  EXPECT_TRUE(isSubject(out.pixel(95, 45)));
  EXPECT_TRUE(colourNear(out, 108, 60, kEndBackground, 2));
  // The overlay's frame on top of everything but the text.
  EXPECT_TRUE(colourNear(out, 3, 60, kFrame, 0));
  EXPECT_TRUE(colourNear(out, 80, 117, kFrame, 0));
  // The caption: below the line at 0.5 (y = 90), centred, not above it.
  EXPECT_GT(textPixels(out, QRect(40, 90, 80, 20)), 20);
  EXPECT_EQ(textPixels(out, QRect(0, 0, kEndWidth, 89)), 0);

  // PNG keeps the picture exactly.
  const QString png = dir.filePath(QStringLiteral("out.png"));
  Magick::Image pngImage = toMagick(out);
  ASSERT_EQ(writeImageFile(png, pngImage), kIoSuccess);
  EXPECT_EQ(readBack(png), out.convertToFormat(QImage::Format_ARGB32));

  // JPEG: flattened onto white first; the points survive the compression.
  QImage flat = out;
  orv::image::BlendTable tables(true);
  flattenOnWhite(&tables, flat);
  const QString jpeg = dir.filePath(QStringLiteral("out.jpg"));
  Magick::Image jpegImage = toMagick(flat);
  jpegImage.quality(95);
  ASSERT_EQ(writeImageFile(jpeg, jpegImage), kIoSuccess);
  const QImage decodedJpeg = readBack(jpeg);
  ASSERT_EQ(decodedJpeg.size(), out.size());
  EXPECT_TRUE(colourNear(decodedJpeg, 20, 20, kEndBackground, 12));
  EXPECT_TRUE(isSubject(decodedJpeg.pixel(70, 60)));
  EXPECT_TRUE(colourNear(decodedJpeg, 108, 60, kEndBackground, 12));
  EXPECT_TRUE(colourNear(decodedJpeg, 3, 60, kFrame, 12));
}

TEST_F(RenderEndToEndTest, PreviewAtLevelThree) {
  QImage out;
  ASSERT_EQ(processor->renderCanvas(nullptr, 3, out), 0);
  ASSERT_EQ(out.size(), QSize(50, 40));  // ceil(200 x 0.25) x ceil(160 x 0.25)
  // Photo point (x, y) lies at (25 + (x - 80) / 4, 20 + (y - 60) / 4).
  const auto screen = [](int x, int y) { return QPoint(25 + (x - 80) / 4, 20 + (y - 60) / 4); };
  for (const QPoint p : {screen(20, 20), screen(140, 100)}) {
    EXPECT_TRUE(colourNear(out, p.x(), p.y(), kEndBackground, 2));
  }
  EXPECT_TRUE(isSubject(out.pixel(screen(68, 60).x(), screen(68, 60).y())));
  EXPECT_TRUE(colourNear(out, screen(112, 60).x(), screen(112, 60).y(), kEndBackground, 2));
  EXPECT_TRUE(colourNear(out, screen(2, 60).x(), screen(2, 60).y(), kFrame, 0));
  // Beyond the background (200 x 150 around the centre): nothing.
  EXPECT_EQ(qAlpha(out.pixel(0, 0)), 0);
  // The preview carries no text.
  EXPECT_EQ(textPixels(out, out.rect()), 0);
}

}  // namespace
}  // namespace mtr::app::test

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "app/items/cropkeyitem.h"
#include "app/items/filterlist.h"
#include "app/items/fittransformitem.h"
#include "app/items/keylist.h"
#include "app/items/mask.h"
#include "app/items/maskhandle.h"
#include "app/items/masklist.h"
#include "app/items/shadowcastfilteritem.h"
#include "app/items/spillsuppressionkeyitem.h"
#include "app/items/textitem.h"
#include "app/items/textlist.h"
#include "app/items/transformationtransformitem.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/imagelayersettings.h"
#include "app/render/layergeometry.h"
#include "app/color/colorprofilemanager.h"
#include "app/color/colortransform.h"
#include "app/render/outputfinishing.h"
#include "app/render/renderprocessor.h"
#include "app/render/transformimage.h"
#include "imaging/compositors/ovimagecompositor.h"
#include "imaging/core/blendtable.h"
#include "imaging/core/thread.h"
#include "colortestsupport.h"
#include "rendertestsupport.h"

namespace mtr::app::test {
namespace {

QRgb outputPx(const QImage& image, int x, int y) { return image.pixel(x, y); }

class OutputRenderTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    project = blankProject(60, 40);
    project->canvas().setViewOrigin(32, 24);
    fgPath = writePng(dir, QStringLiteral("fg"), greenScreenPhoto(40, 30, 20, 15, 8));
    bgPath = writePng(dir, QStringLiteral("bg"), solid(60, 40, {10, 20, 230, 255}));
    overlayPath = writePng(dir, QStringLiteral("overlay"), makeImage(30, 20, [](int x, int) {
                             return x < 15 ? Bgra{255, 255, 255, 255} : Bgra{0, 0, 0, 0};
                           }));
    fg = addForeground(*project, fgPath, QSize(40, 30));
    bg = addBackground(*project, bgPath, QSize(60, 40));
    overlay = setOverlay(*project, overlayPath, QSize(30, 20));
    processor = std::make_unique<RenderProcessor>(project, 1, QRect(0, 0, 64, 48), QString());
    ASSERT_EQ(processor->loadLayerImage(fg, decoded(fgPath)), 0);
    ASSERT_EQ(processor->loadLayerImage(bg, decoded(bgPath)), 0);
    ASSERT_EQ(processor->loadLayerImage(overlay, decoded(overlayPath)), 0);
  }

  std::shared_ptr<TransformationTransformItem> overlayPlacement() {
    return transformationItemOf(project->layerManager()->layerSettingsFor(overlay->id(), fg->id())->transformList());
  }

  QTemporaryDir dir;
  std::shared_ptr<Project> project;
  QString fgPath, bgPath, overlayPath;
  std::shared_ptr<ForegroundImageLayer> fg;
  std::shared_ptr<ImageLayer> bg, overlay;
  std::unique_ptr<RenderProcessor> processor;
};

TEST_F(OutputRenderTest, LayersStackInCompositeOrderWithTheOverlayFittedToTheCanvas) {
  QImage out;
  OutputWriteBack learned;
  ASSERT_EQ(processor->renderOutput(nullptr, fg->id(), bg->id(), out, &learned), 0);
  ASSERT_EQ(out.size(), QSize(60, 40));
  // The overlay is fitted to the canvas (its default fit): its opaque white
  // left half covers the canvas's left half.
  EXPECT_EQ(outputPx(out, 10, 20), qRgba(255, 255, 255, 255));
  // Right half: the subject in the middle over the background.
  EXPECT_EQ(qAlpha(outputPx(out, 31, 20)), 255);
  EXPECT_GT(qRed(outputPx(out, 32, 20)), 150);
  EXPECT_EQ(outputPx(out, 55, 5), qRgba(230, 20, 10, 255));
  // Inside the photo's frame but on the backdrop: the background shows.
  EXPECT_EQ(outputPx(out, 48, 10), qRgba(230, 20, 10, 255));

  // The fit is returned, not written.
  ASSERT_EQ(learned.placements.size(), 1u);
  EXPECT_EQ(learned.placements[0].layerId, overlay->id());
  EXPECT_DOUBLE_EQ(learned.placements[0].scaleX, 2.0);
  EXPECT_DOUBLE_EQ(learned.placements[0].scaleY, 2.0);
  EXPECT_DOUBLE_EQ(overlayPlacement()->scaleX(), 1.0);
  applyOutputWriteBack(project, nullptr, learned);
  EXPECT_DOUBLE_EQ(overlayPlacement()->scaleX(), 2.0);
}

TEST_F(OutputRenderTest, ProcessorsOverAProjectAndItsCopyRenderTheSameBytes) {
  QImage original;
  ASSERT_EQ(processor->renderOutput(nullptr, fg->id(), bg->id(), original), 0);
  int result = -1;
  const auto copy = processor->detachedCopy(&result);
  ASSERT_EQ(result, 0);
  QImage copied;
  ASSERT_EQ(copy->renderOutput(nullptr, fg->id(), bg->id(), copied), 0);
  EXPECT_EQ(copied, original);

  // A copy built without any cached source reads every photo from its file.
  int made = -1;
  const auto projectCopy = copyProject(*project, &made);
  ASSERT_EQ(made, 0);
  RenderProcessor fresh(projectCopy, 1, QRect(0, 0, 64, 48), QString());
  QImage fromFiles;
  OutputWriteBack learned;
  ASSERT_EQ(fresh.renderOutput(nullptr, fg->id(), bg->id(), fromFiles, &learned), 0);
  EXPECT_EQ(fromFiles, original);
  EXPECT_EQ(learned.layerImages.size(), 3u);
}

// A snapshot holds the photos a job renders and the one on the canvas, out of
// a list of many: what a processor made of it renders is what a copy of the
// whole document renders, for a unique photo with a background, crop, mask,
// text and placement of its own as for one on the list's shared settings,
// though the document is edited while the processor is made.
TEST_F(OutputRenderTest, AProcessorMadeFromASnapshotRendersAsACopyOfTheWholeDocument) {
  const std::shared_ptr<LayerManager> layers = project->layerManager();
  std::vector<QUuid> rows;
  for (int i = 0; i < 12; ++i) {
    auto row = std::make_shared<ForegroundImageLayer>(QStringLiteral("row%1").arg(i), fgPath);
    ASSERT_EQ(layers->addForegroundLayer(row), 0);
    rows.push_back(row->id());
  }
  const QString woodPath = writePng(dir, QStringLiteral("wood"), solid(50, 44, {30, 90, 140, 255}));
  auto wood = std::make_shared<ImageLayer>(kBackgroundLayer, QStringLiteral("wood"), woodPath);
  wood->setSize(QSize(50, 44));
  wood->setDpiX(150);
  wood->setDpiY(150);
  ASSERT_EQ(layers->addImageLayer(wood), 0);

  const QString ownPath = writePng(dir, QStringLiteral("own"), greenScreenPhoto(36, 28, 14, 12, 9));
  auto own = std::make_shared<ForegroundImageLayer>(QStringLiteral("own"), ownPath);
  ASSERT_EQ(layers->addForegroundLayer(own), 0);
  own->setUnique(true);
  own->setUniqueBackgroundId(wood->id());
  const ForegroundImageLayerSettingsPtr ownSettings = own->settings();
  auto crop = std::make_shared<CropKeyItem>();
  crop->setLeft(0.1);
  crop->setTop(0.05);
  ownSettings->keyList().append(crop);
  auto mask = std::make_shared<Mask>(QStringLiteral("Mask #1"), true, false, true, true, 2);
  for (const QPointF& at : {QPointF(4, 4), QPointF(20, 6), QPointF(8, 22)}) {
    mask->addHandle(std::make_shared<MaskHandle>(at));
  }
  ASSERT_EQ(ownSettings->maskList().addMask(mask), 0);
  auto ownText = std::make_shared<TextItem>();
  ownText->setTextString("own");
  ownText->setColor(Qt::yellow);
  ASSERT_EQ(ownSettings->textList().addTextItem(ownText), 0);
  transformationItemOf(ownSettings->transformList())->setTranslateX(0.15);
  // The list's shared settings, which every other photo renders with.
  auto sharedText = std::make_shared<TextItem>();
  sharedText->setTextString("shared");
  ASSERT_EQ(fg->settings()->textList().addTextItem(sharedText), 0);
  // The photo on the canvas, which no job names, decides which background
  // is current.
  auto shown = std::make_shared<ForegroundImageLayer>(QStringLiteral("shown"), ownPath);
  ASSERT_EQ(layers->addForegroundLayer(shown), 0);
  shown->setUnique(true);
  shown->setUniqueBackgroundId(wood->id());
  layers->setCurrentForegroundId(shown->id());
  project->canvas().setCanvasDimensionType(1);

  const std::vector<std::pair<QUuid, QUuid>> pictures{
      {fg->id(), bg->id()}, {own->id(), wood->id()}, {own->id(), bg->id()}, {fg->id(), wood->id()}};
  const auto renderAll = [&](RenderProcessor& renderer) {
    std::vector<QImage> out;
    for (const auto& [photo, background] : pictures) {
      QImage picture;
      EXPECT_EQ(renderer.renderOutput(nullptr, photo, background, picture), 0);
      out.push_back(picture);
    }
    return out;
  };
  int copied = -1;
  const auto whole = processor->detachedCopy(&copied);
  ASSERT_EQ(copied, 0);
  const std::vector<QImage> expected = renderAll(*whole);

  int taken = -1;
  const auto snapshot = processor->takeSnapshot({fg->id(), own->id(), QUuid::createUuid()}, &taken);
  ASSERT_EQ(taken, 0);
  ASSERT_TRUE(snapshot);
  for (const QUuid& id : {fg->id(), own->id(), shown->id(), bg->id(), wood->id(), overlay->id()}) {
    EXPECT_TRUE(snapshot->holds(id));
  }
  for (const QUuid& id : rows) EXPECT_FALSE(snapshot->holds(id));

  // Made on a thread of its own while the user edits what was taken.
  std::unique_ptr<RenderProcessor> made;
  int madeResult = -1;
  std::thread job([&] { made = RenderProcessor::fromSnapshot(*snapshot, &madeResult); });
  for (int i = 0; i < 20; ++i) {
    crop->setLeft(0.2 + 0.01 * i);
    transformationItemOf(fg->settings()->transformList())->setTranslateX(0.01 * i);
    ownText->setTextString(QByteArray::number(i));
  }
  layers->setCurrentForegroundId(fg->id());
  job.join();
  ASSERT_EQ(madeResult, 0);
  ASSERT_TRUE(made);
  EXPECT_EQ(renderAll(*made), expected);
  EXPECT_FALSE(made->project()->layerManager()->foregroundLayer(rows.front()));
}

TEST_F(OutputRenderTest, ACopyRendersOnItsOwnThreadWhileTheDocumentIsEdited) {
  QImage expected;
  ASSERT_EQ(processor->renderOutput(nullptr, fg->id(), bg->id(), expected), 0);
  int result = -1;
  const auto copy = processor->detachedCopy(&result);
  ASSERT_TRUE(copy);
  QImage copied;
  int copyResult = -1;
  std::thread job([&] { copyResult = copy->renderOutput(nullptr, fg->id(), bg->id(), copied); });
  // The user keeps working meanwhile: another placement, another level.
  const auto placement = transformationItemOf(fg->settings()->transformList());
  for (int i = 0; i < 20; ++i) {
    placement->setTranslateX(0.01 * i);
    fg->setSize(QSize(40 + i, 30));
    QImage preview;
    processor->setLayerCacheFlag(fg->id(), kForegroundLayer, 2, 3, false);
    EXPECT_EQ(processor->renderCanvas(nullptr, 3, preview), 0);
  }
  project->setDownsampleFactor(1);
  processor->setDownsampleFactor(1);
  job.join();
  EXPECT_EQ(copyResult, 0);
  EXPECT_EQ(copied, expected);
}

TEST_F(OutputRenderTest, SameBytesAtEveryWorkerCount) {
  QImage reference;
  for (int workers : {1, 2, 3, 8}) {
    orv::image::setWorkerCountOverride(workers);
    QImage out;
    EXPECT_EQ(processor->renderOutput(nullptr, fg->id(), bg->id(), out), 0);
    if (reference.isNull()) reference = out;
    EXPECT_EQ(out, reference) << workers;
  }
  orv::image::setWorkerCountOverride(0);
}

// A photo or background moved by whole pixels is laid over the work picture
// as it is, without a margin-size copy of it; with the row copy off, every
// layer is drawn into such a copy through the sampling modes, which land on
// the same pixels. Both must give the same bytes: with the photo inside the
// canvas, partly off it, on a canvas colour, suppressed by each kind of
// spill suppression at each stage, and without a background.
TEST_F(OutputRenderTest, ALayerLaidAtItsPlaceRendersAsItsMarginCopy) {
  KeyList& keys = fg->settings()->keyList();
  auto found = findItemByType(keys.begin(), keys.end(), kSpillSuppressionKeyItem, false);
  if (found == keys.end()) {
    keys.append(std::make_shared<SpillSuppressionKeyItem>());
    found = findItemByType(keys.begin(), keys.end(), kSpillSuppressionKeyItem, false);
  }
  const auto spill = std::dynamic_pointer_cast<SpillSuppressionKeyItem>(*found);
  ASSERT_TRUE(spill);
  const auto photoPlace = transformationItemOf(fg->settings()->transformList());
  const auto backgroundPlace = transformationItemOf(
      project->layerManager()->layerSettingsFor(bg->id(), fg->id())->transformList());
  ASSERT_TRUE(photoPlace && backgroundPlace);
  overlay->setEnabled(false);
  struct Case {
    const char* name;
    QPointF photoMove;  // in pixels
    QPointF backgroundMove;
    bool canvasColour;
    int spillType;
    int applyMethod;
    bool withBackground;
  };
  const Case cases[] = {
      {"centred", {0, 0}, {0, 0}, false, 1, 0, true},
      {"partly off the left and the bottom", {-37, 21}, {0, 0}, false, 1, 0, true},
      {"background moved, canvas colour", {12, -9}, {-17, 6}, true, 0, 0, true},
      {"advanced spill after the masks", {3, 4}, {0, 0}, true, 2, 1, true},
      {"simulated despill", {-5, 2}, {0, 0}, false, 3, 0, true},
      {"no background", {8, -3}, {0, 0}, false, 1, 1, false},
  };
  for (const Case& c : cases) {
    // A move is a fraction of the layer's reach: half the canvas and half
    // the layer (50 x 35 for the photo, 60 x 40 for the background).
    photoPlace->setTranslateX(c.photoMove.x() / 50.0);
    photoPlace->setTranslateY(c.photoMove.y() / 35.0);
    backgroundPlace->setTranslateX(c.backgroundMove.x() / 60.0);
    backgroundPlace->setTranslateY(c.backgroundMove.y() / 40.0);
    project->canvas().setUseCanvasColor(c.canvasColour);
    project->canvas().setCanvasColor(QColor(40, 90, 160));
    spill->setEnabled(true);
    spill->setSpillType(c.spillType);
    spill->setApplyMethod(c.applyMethod);
    const QUuid background = c.withBackground ? bg->id() : QUuid();
    QImage drawn;
    helper::transform::setRowCopyForWholePixelMoves(false);
    const int drawnResult = processor->renderOutput(nullptr, fg->id(), background, drawn);
    helper::transform::setRowCopyForWholePixelMoves(true);
    QImage laid;
    ASSERT_EQ(processor->renderOutput(nullptr, fg->id(), background, laid), 0) << c.name;
    ASSERT_EQ(drawnResult, 0) << c.name;
    EXPECT_EQ(laid, drawn) << c.name;
    // The subject shows where it was moved to: not the background alone.
    const QPoint subject = QPoint(30, 20) + c.photoMove.toPoint();
    if (laid.rect().contains(subject)) {
      EXPECT_GT(qRed(outputPx(laid, subject.x(), subject.y())), 150) << c.name;
    }
  }
}

TEST_F(OutputRenderTest, OutputSizeFollowsTheCanvasDimensionType) {
  struct Case {
    int type;
    QSize expected;
  };
  fg->setSize(QSize(30, 20));  // the recorded size decides
  for (const Case c : {Case{3, QSize(60, 40)}, Case{2, QSize(30, 20)}, Case{1, QSize(60, 40)}}) {
    project->canvas().setCanvasDimensionType(c.type);
    QImage out;
    ASSERT_EQ(processor->renderOutput(nullptr, fg->id(), bg->id(), out), 0);
    EXPECT_EQ(out.size(), c.expected) << c.type;
  }
}

TEST_F(OutputRenderTest, APhotoThatIsNotCurrentIsReadFromItsFile) {
  const QString otherPath = writePng(dir, QStringLiteral("other"), greenScreenPhoto(20, 16, 10, 8, 4));
  auto other = std::make_shared<ForegroundImageLayer>(QStringLiteral("other"), otherPath);
  ASSERT_EQ(project->layerManager()->addForegroundLayer(other), 0);
  QImage out;
  OutputWriteBack learned;
  ASSERT_EQ(processor->renderOutput(nullptr, other->id(), bg->id(), out, &learned), 0);
  ASSERT_EQ(learned.layerImages.size(), 1u);
  EXPECT_EQ(learned.layerImages[0].size, QSize(20, 16));
  EXPECT_EQ(learned.layerImages[0].dpiX, kScreenDotsPerInch);
  EXPECT_EQ(other->size(), QSize(0, 0));  // the document is not written

  // A file whose header reads but whose pixels do not decode (its second
  // half zeroed; a file cut short is refused by the header check already):
  // the render fails and out is left as it was.
  QByteArray bytes = readFile(otherPath);
  std::fill(bytes.begin() + bytes.size() / 2, bytes.end(), '\0');
  ASSERT_TRUE(writeFile(otherPath, bytes));
  QImage failed(2, 2, QImage::Format_ARGB32);
  failed.fill(Qt::green);
  const QImage before = failed;
  EXPECT_EQ(processor->renderOutput(nullptr, other->id(), bg->id(), failed), kMtOutputPhotoUnreadable);
  EXPECT_EQ(failed, before);

  // A missing file, or one that is no picture, does not pass the image
  // check: there is no picture of the photo, not the background alone.
  for (const QByteArray& content : {QByteArray(), QByteArray("just some words\n")}) {
    QFile::remove(otherPath);
    if (!content.isEmpty()) {
      ASSERT_TRUE(writeFile(otherPath, content));
    }
    other->clearImageChecked();
    QImage without = before;
    EXPECT_EQ(processor->renderOutput(nullptr, other->id(), bg->id(), without), kMtOutputPhotoUnreadable);
    EXPECT_EQ(without, before);
  }
  // Without a foreground asked for, the background alone is the picture.
  QImage background;
  EXPECT_EQ(processor->renderOutput(nullptr, QUuid(), bg->id(), background), 0);
  EXPECT_EQ(outputPx(background, 45, 20), qRgba(230, 20, 10, 255));
}

// The photo on the canvas is exported from the pixels the window decoded
// only while its file still holds the version they were decoded from: once
// it was replaced (a tether program or an editor writing it again), the
// output reads the file, on the window's processor and on a copy taken for
// an export before the file changed. A file gone for the moment leaves the
// decoded pixels to serve.
TEST_F(OutputRenderTest, TheCurrentPhotoIsReadAgainOnceItsFileHoldsAnotherVersion) {
  ASSERT_EQ(project->layerManager()->currentForegroundId(), fg->id());
  processor->noteSourceFile(fg->id(), FileStamp::of(fgPath));
  QImage loaded;
  OutputWriteBack fromCache;
  ASSERT_EQ(processor->renderOutput(nullptr, fg->id(), bg->id(), loaded, &fromCache), 0);
  EXPECT_TRUE(fromCache.layerImages.empty()) << "the photo's file was read although it did not change";
  int result = -1;
  const auto copy = processor->takeSnapshot({fg->id()}, &result);
  ASSERT_TRUE(copy);

  // Replaced by a rename, the subject moved to a corner.
  QTemporaryDir staging;
  const QString staged = writePng(staging, QStringLiteral("fg"), greenScreenPhoto(40, 30, 6, 6, 5));
  ASSERT_EQ(std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(fgPath).constData()), 0);
  RenderProcessor fresh(project, 1, QRect(0, 0, 64, 48), QString());
  ASSERT_EQ(fresh.loadLayerImage(fg, decoded(fgPath)), 0);
  ASSERT_EQ(fresh.loadLayerImage(bg, decoded(bgPath)), 0);
  ASSERT_EQ(fresh.loadLayerImage(overlay, decoded(overlayPath)), 0);
  QImage expected;
  ASSERT_EQ(fresh.renderOutput(nullptr, fg->id(), bg->id(), expected), 0);
  ASSERT_NE(expected, loaded);

  QImage out;
  ASSERT_EQ(processor->renderOutput(nullptr, fg->id(), bg->id(), out), 0);
  EXPECT_EQ(out, expected) << "the photo on the canvas was exported with its old picture";
  const std::unique_ptr<RenderProcessor> copied = RenderProcessor::fromSnapshot(*copy, &result);
  ASSERT_TRUE(copied);
  QImage fromCopy;
  ASSERT_EQ(copied->renderOutput(nullptr, fg->id(), bg->id(), fromCopy), 0);
  EXPECT_EQ(fromCopy, expected) << "a copy taken before the file changed exported the old picture";

  // The file gone: the pixels the window holds are the photo's picture.
  ASSERT_TRUE(QFile::remove(fgPath));
  QImage gone;
  ASSERT_EQ(processor->renderOutput(nullptr, fg->id(), bg->id(), gone), 0);
  EXPECT_EQ(gone, loaded);
}

// Exports, prints and e-mails read a photo that is not on the canvas from
// its file: a CMYK JPEG, as image editors write it or as plain ink amounts,
// or a CMYK TIFF of any layout comes in its true colours, opaque, not as a
// negative whose black ink is transparency.
TEST_F(OutputRenderTest, ACmykPhotoReadFromItsFileHasItsTrueColours) {
  const Bgra colour{10, 20, 230, 255};
  const Magick::Image picture = solid(60, 40, colour);
  CmykTiffWriting planar;
  planar.bits = 16;
  planar.planar = true;
  CmykTiffWriting magick;
  magick.magick = true;
  magick.compression = COMPRESSION_LZW;
  const struct {
    const char* name;
    QByteArray bytes;
  } files[] = {
      {"adobe.jpg", cmykJpeg(picture, true, false)},
      {"plain.jpg", cmykJpeg(picture, false, false)},
      {"libtiff planar 16 bits.tif", cmykTiff(picture, planar)},
      {"magick lzw.tif", cmykTiff(picture, magick)},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    const QString path = dir.filePath(QString::fromLatin1(file.name));
    ASSERT_TRUE(writeFile(path, file.bytes));
    const auto cmyk = addBackground(*project, path, QSize(60, 40));
    QImage out;
    ASSERT_EQ(processor->renderOutput(nullptr, QUuid(), cmyk->id(), out), 0);
    const QRgb px = outputPx(out, 30, 20);
    EXPECT_NEAR(qRed(px), colour.r, 3);
    EXPECT_NEAR(qGreen(px), colour.g, 3);
    EXPECT_NEAR(qBlue(px), colour.b, 3);
    EXPECT_EQ(qAlpha(px), 255);
  }
}

// A studio photo stored as a CMYK TIFF is keyed and exported as its RGB
// twin is: its subject stays, its backdrop goes, and no ink is taken for
// backdrop or transparency.
TEST_F(OutputRenderTest, ACmykTiffForegroundExportsAsItsRgbTwin) {
  const Magick::Image photo = greenScreenPhoto(40, 30, 20, 15, 8);
  CmykTiffWriting how;
  how.compression = COMPRESSION_ADOBE_DEFLATE;
  const QString tiffPath = dir.filePath(QStringLiteral("studio.tif"));
  ASSERT_TRUE(writeFile(tiffPath, cmykTiff(photo, how)));
  const QString twinPath = writePng(dir, QStringLiteral("studio twin"), photo);
  QImage outputs[2];
  for (int i = 0; i < 2; ++i) {
    const auto layer = std::make_shared<ForegroundImageLayer>(QStringLiteral("studio"), i == 0 ? tiffPath : twinPath);
    ASSERT_EQ(project->layerManager()->addForegroundLayer(layer), 0);
    ASSERT_EQ(processor->renderOutput(nullptr, layer->id(), bg->id(), outputs[i]), 0);
  }
  ASSERT_EQ(outputs[0].size(), outputs[1].size());
  int largest = 0;
  for (int y = 0; y < outputs[0].height(); ++y) {
    for (int x = 0; x < outputs[0].width(); ++x) {
      const QRgb a = outputs[0].pixel(x, y);
      const QRgb b = outputs[1].pixel(x, y);
      largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
    }
  }
  EXPECT_LE(largest, 4);
}

// A BigTIFF foreground stored a quarter turned, with Orientation 6, is
// exported (and printed, by the same render) as its upright twin.
TEST_F(OutputRenderTest, ATurnedBigTiffForegroundExportsUpright) {
  const Magick::Image photo = greenScreenPhoto(40, 30, 20, 15, 8);
  Magick::Image stored(photo);
  stored.rotate(-90);
  RgbTiffWriting how;
  how.bigTiff = true;
  how.compression = COMPRESSION_LZW;
  how.orientation = 6;
  const QString tiffPath = dir.filePath(QStringLiteral("turned.tif"));
  ASSERT_TRUE(writeFile(tiffPath, rgbTiff(stored, how)));
  const QString twinPath = writePng(dir, QStringLiteral("upright twin"), photo);
  QImage outputs[2];
  for (int i = 0; i < 2; ++i) {
    const auto layer = std::make_shared<ForegroundImageLayer>(QStringLiteral("studio"), i == 0 ? tiffPath : twinPath);
    ASSERT_EQ(project->layerManager()->addForegroundLayer(layer), 0);
    ASSERT_EQ(processor->renderOutput(nullptr, layer->id(), bg->id(), outputs[i]), 0);
  }
  EXPECT_EQ(outputs[0].size(), outputs[1].size());
  EXPECT_TRUE(outputs[0] == outputs[1]);
}

// A photo that is not on the canvas is read from its file for the output
// in the colours its decoded picture has on the canvas: converted from its
// own profile (sRGB without one) to the one pictures are worked in (with
// "always use embedded", its own), or left as it is. The picture is the
// same to the byte as when that converted picture stands on the canvas, and
// the output learns the photo's size, resolution and, with "always use
// embedded", its profile.
TEST_F(OutputRenderTest, APhotoReadFromItsFileHasTheColoursOfItsPictureOnTheCanvas) {
  const Magick::Blob wide = rgbDisplayBlob(L"Wide test RGB");
  const QString wideFile = dir.filePath(QStringLiteral("wide.icc"));
  ASSERT_TRUE(writeFile(wideFile, blobBytes(wide)));
  const auto jpeg = [&](const QString& name, const Magick::Blob& profile, int orientation) {
    Magick::Image picture = greenScreenPhoto(40, 30, 20, 15, 8);
    picture.density(Magick::Geometry(300, 150));
    picture.resolutionUnits(Magick::PixelsPerInchResolution);
    if (profile.length() != 0) picture.iccColorProfile(profile);
    QByteArray bytes = encode(picture, "JPEG");
    if (orientation != 1) bytes = withOrientation(bytes, orientation);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(writeFile(path, bytes));
    return path;
  };
  const QString files[] = {
      jpeg(QStringLiteral("plain.jpg"), Magick::Blob(), 1),
      jpeg(QStringLiteral("srgb.jpg"), sRgbProfileBlob(), 1),
      jpeg(QStringLiteral("wide.jpg"), wide, 1),
      jpeg(QStringLiteral("wide turned.jpg"), wide, 6),
      fgPath,
  };
  const struct {
    const char* name;
    bool enabled;
    bool wideWorkspace;
    bool embedded;
  } settings[] = {
      {"colour management off", false, false, false},
      {"built-in workspace", true, false, false},
      {"wide workspace", true, true, false},
      {"always use embedded", true, false, true},
  };
  for (const auto& setting : settings) {
    SCOPED_TRACE(setting.name);
    ColorProfileManager profiles{QStringList()};
    profiles.setEnabled(setting.enabled);
    profiles.setAlwaysUseEmbedded(setting.embedded);
    if (setting.wideWorkspace) {
      ASSERT_EQ(profiles.setWorkingProfile(wideFile), kProfileAccepted);
    }
    for (const QString& path : files) {
      SCOPED_TRACE(path.toStdString());
      // The photo's picture as it stands on the canvas.
      Magick::Image picture;
      ASSERT_EQ(loadPhoto(path, picture, setting.enabled), kIoSuccess);
      Magick::Blob own;
      const bool hasOwn = readImageProfile(picture, own) == kProfileAccepted;
      if (setting.enabled) {
        transformMagickImage(picture, setting.embedded ? (hasOwn ? own : profiles.outputProfile())
                                                       : profiles.workingProfile(),
                             profiles.renderIntent());
      }
      const QSize size(int(picture.columns()), int(picture.rows()));
      const auto onFile = std::make_shared<ForegroundImageLayer>(QStringLiteral("on file"), path);
      ASSERT_EQ(project->layerManager()->addForegroundLayer(onFile), 0);
      const auto shown = addForeground(*project, path, size);
      ASSERT_EQ(processor->loadLayerImage(shown, picture), 0);

      QImage expected;
      ASSERT_EQ(processor->renderOutput(&profiles, shown->id(), QUuid(), expected), 0);
      QImage out;
      OutputWriteBack learned;
      ASSERT_EQ(processor->renderOutput(&profiles, onFile->id(), QUuid(), out, &learned), 0);
      EXPECT_TRUE(out == expected);
      const auto keyColour = [](const ImageLayer& layer) {
        const auto c = layer.detectedKeyColor();
        return std::vector<int>{c.red, c.green, c.blue, layer.detectedBackdrop()};
      };
      EXPECT_EQ(keyColour(*onFile), keyColour(*shown));
      // The overlay is read from its file too when its profile is not the
      // output's.
      const auto image = std::find_if(learned.layerImages.begin(), learned.layerImages.end(),
                                      [&](const auto& learnt) { return learnt.layerId == onFile->id(); });
      ASSERT_NE(image, learned.layerImages.end());
      EXPECT_EQ(image->size, size);
      EXPECT_EQ(image->dpiX, path == fgPath ? kScreenDotsPerInch : 300);
      EXPECT_EQ(image->dpiY, path == fgPath ? kScreenDotsPerInch : 150);
      EXPECT_EQ(learned.hasOutputProfile, setting.embedded && hasOwn);
      if (learned.hasOutputProfile) {
        EXPECT_TRUE(blobBytes(learned.outputProfile) == blobBytes(own));
      }
    }
  }
}

TEST_F(OutputRenderTest, TextIsDrawnOverEverythingAtTheCanvasCentre) {
  auto text = std::make_shared<TextItem>();
  text->setEnabled(true);
  text->setUseOption(0);
  text->setTextString(QByteArrayLiteral("Mattora").toBase64());
  text->setFontName(QStringLiteral("Arial"));
  text->setFontSize(20);
  text->setColor(QColor(0, 0, 255));
  text->setOpacity(1.0);
  text->setAlignment(1);
  text->setPosition(QPointF(0, 0));
  ASSERT_EQ(fg->settings()->textList().add(text), 0);
  project->canvas().setSize(200, 100);
  QImage out;
  ASSERT_EQ(processor->renderOutput(nullptr, fg->id(), bg->id(), out), 0);
  // Blue text in the rows just below the centre line, centred; nothing of
  // it above the line.
  int blueBelow = 0, blueAbove = 0, left = 200, right = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; ++x) {
      const QRgb p = outputPx(out, x, y);
      if (qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60) {
        (y >= 50 ? blueBelow : blueAbove)++;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  EXPECT_GT(blueBelow, 30);
  EXPECT_EQ(blueAbove, 0);
  EXPECT_NEAR((left + right) / 2.0, 100.0, 4.0);
}

TEST(OutputFinishingTest, FlattenOnWhiteMakesTransparencyWhite) {
  orv::image::BlendTable tables(true);
  QImage image(4, 2, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  image.setPixel(1, 1, qRgba(0, 0, 0, 255));
  flattenOnWhite(&tables, image);
  EXPECT_EQ(image.pixel(0, 0), qRgba(255, 255, 255, 255));
  EXPECT_EQ(image.pixel(1, 1), qRgba(0, 0, 0, 255));
}

// The flatten works in place from a table; every alpha and colour byte must
// come out as the layer compositor lays it over a separate white picture.
TEST(OutputFinishingTest, FlattenOnWhiteGivesTheCompositorsBytes) {
  orv::image::BlendTable tables(true);
  // Every (alpha, byte) pair in each channel, at odd offsets, in rows of a
  // width that is no multiple of the compositor's four-pixel steps.
  QImage image(263, 257, QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      image.setPixel(x, y, qRgba((x + 85) & 255, x & 255, (x * 7 + y) & 255, y & 255));
    }
  }
  QImage expected(image.size(), QImage::Format_ARGB32);
  expected.fill(0xffffffffu);
  QImage layerCopy = image.copy();
  orv::image::OvImage8 base(expected.bits(), expected.width(), expected.height(), orv::image::kFormatBGRA);
  orv::image::OvImage8 layer(layerCopy.bits(), layerCopy.width(), layerCopy.height(), orv::image::kFormatBGRA);
  orv::image::OvImageCompositor compositor(&base, 1.0, &tables, orv::image::OvDownsampleFull);
  ASSERT_EQ(compositor.addLayerImage(&layer, 1.0, 1), 0);
  ASSERT_EQ(compositor.process(), 0);

  const uchar* before = image.constBits();
  flattenOnWhite(&tables, image);
  EXPECT_EQ(image.constBits(), before);  // flattened where it lies
  EXPECT_TRUE(image == expected);
}

TEST_F(OutputRenderTest, FitsForTheOutputReferToCanvasBackgroundOrForeground) {
  const auto sizeOf = [](const ImageLayer& layer) { return layer.size(); };
  const auto settings = project->layerManager()->layerSettingsFor(overlay->id(), fg->id());
  const auto fit = fitItemOf(settings->transformList());
  ASSERT_TRUE(fit);
  overlay->setSize(QSize(1000, 500));
  OutputWriteBack::Placement placement;
  fit->setFit(0);
  ASSERT_TRUE(fitOverlayForOutput(project, fg, bg, 2000, 2000, sizeOf, placement));
  EXPECT_DOUBLE_EQ(placement.scaleX, 2.0);
  EXPECT_DOUBLE_EQ(placement.scaleY, 4.0);
  EXPECT_DOUBLE_EQ(placement.translateX, 0.0);
  EXPECT_DOUBLE_EQ(placement.rotation, 0.0);

  // A background whose file is gone: its position and rotation, no size.
  const auto bgPlacement =
      transformationItemOf(project->layerManager()->layerSettingsFor(bg->id(), fg->id())->transformList());
  bgPlacement->setTranslateX(0.25);
  bgPlacement->setRotation(30);
  QFile::remove(bgPath);
  fit->setFit(1);
  ASSERT_TRUE(fitOverlayForOutput(project, fg, bg, 2000, 2000, sizeOf, placement));
  EXPECT_DOUBLE_EQ(placement.scaleX, 1.0);
  EXPECT_DOUBLE_EQ(placement.translateX, 0.25);
  EXPECT_DOUBLE_EQ(placement.rotation, 30.0);

  fit->setFit(3);
  EXPECT_FALSE(fitOverlayForOutput(project, fg, bg, 2000, 2000, sizeOf, placement));
}

TEST_F(OutputRenderTest, ShadowNeedsACropItemAndDrawsBelowTheForeground) {
  // The default settings hold a disabled shadow item: switch it on.
  FilterList& filters = fg->settings()->filterList();
  const auto found = findItemByType(filters.begin(), filters.end(), kShadowCastFilterItem, false);
  ASSERT_NE(found, filters.end());
  auto shadow = std::dynamic_pointer_cast<ShadowCastFilterItem>(*found);
  shadow->setEnabled(true);
  shadow->setColor(QColor(0, 0, 0));
  shadow->setTransparency(0.0);
  shadow->setBlur(0);
  // The photo's own frame moved 12 pixels to the right.
  shadow->setShadowQuad(QPointF(12, 0), QPointF(52, 0), QPointF(52, 30), QPointF(12, 30));
  QImage out;
  ASSERT_EQ(processor->renderOutput(nullptr, fg->id(), bg->id(), out), 0);
  // Right of the subject, where the shifted disc falls on the background.
  const QRgb shaded = outputPx(out, 42, 20);
  EXPECT_LT(qRed(shaded), 100);

  orv::image::BlendTable tables(true);
  auto settings = fg->settings();
  auto image = std::make_shared<orv::image::OvImage8>(8, 8, 1, true);
  auto target = std::make_shared<orv::image::OvImage8>(16, 16, 1, true);
  // The default key list holds a crop item; without it the shadow is refused.
  ForegroundImageLayerSettings bare(*settings);
  bare.keyList().clear();
  EXPECT_EQ(runShadowCast(shadow, bare, image, target.get(), project, &tables, orv::image::OvDownsampleFull, true), 20);
  bare.transformList().clear();
  EXPECT_EQ(runShadowCast(shadow, bare, image, target.get(), project, &tables, orv::image::OvDownsampleFull, true), 22);
}

}  // namespace
}  // namespace mtr::app::test

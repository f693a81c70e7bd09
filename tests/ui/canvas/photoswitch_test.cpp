// The canvas between photos: the source it builds for a foreground photo is
// kept, and a switch back to that photo shows it from the kept source with
// the very picture its decode gave.

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "app/color/colorprofilemanager.h"
#include "app/files/imagefiles.h"
#include "app/files/recentphotosources.h"
#include "app/items/erodekeyitem.h"
#include "app/items/keylist.h"
#include "app/items/renderitemfactory.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "canvastestsupport.h"
#include "../../app/colortestsupport.h"
#include "../../app/imagefiletestsupport.h"

namespace mtr::ui::common::test {
namespace {

class CanvasPhotoSwitch : public CanvasHarness {
protected:
  void SetUp() override {
    CanvasHarness::SetUp();
    app::RecentPhotoSources::instance().release();
    ASSERT_EQ(document->renderProcessor()->loadLayerImage(bg, app::test::decoded(bgPath)), 0);
  }
  void TearDown() override { app::RecentPhotoSources::instance().release(); }

  // Makes `layer` the current photo as the Import list does: the photo on
  // show gives back its images, and the new one arrives decoded, or with
  // the source kept for its file. Paints until the canvas shows it.
  app::BatchImageData show(const std::shared_ptr<app::ForegroundImageLayer>& layer) {
    const app::BatchImageData data = switchTo(layer);
    paintSettled();
    return data;
  }

  // show() up to the paint.
  app::BatchImageData switchTo(const std::shared_ptr<app::ForegroundImageLayer>& layer) {
    const auto layers = project->layerManager();
    post(DataFieldForegroundBackground, QVariant(), DataTypeForegroundLayer, layers->currentForegroundId());
    layers->setCurrentForegroundId(layer->id());
    app::BatchImageData data = loadRecord(layer);
    if (!app::RecentPhotoSources::instance().find(data.stamp, data.sourceVariant, data.kept)) {
      data.image = app::test::decoded(data.path);
    }
    postLoaded(data);
    return data;
  }

  // What the list hands the canvas for the photo, its picture still to add.
  app::BatchImageData loadRecord(const std::shared_ptr<app::ForegroundImageLayer>& layer) {
    app::BatchImageData data;
    data.kind = 1;
    data.layerId = layer->id();
    data.path = layer->path();
    data.sourceVariant =
        app::foregroundSourceVariant(document->colorProfileManager().get(), *document->renderProcessor());
    data.stamp = app::RecentPhotoSources::stampOf(data.path);
    return data;
  }
  void postLoaded(const app::BatchImageData& data) {
    post(DataFieldLoadLayerImage, QVariantList{QVariant::fromValue(data)});
    post(DataFieldCompositeRenderChanged, QVariant::fromValue(RenderLayerData(1, 5, CacheTypeFinal)));
  }

  // The Import list's click on a photo's row, up to the decode it asks
  // for: the photo on show is left and `layer` made current.
  void makeCurrent(const std::shared_ptr<app::ForegroundImageLayer>& layer) {
    const auto layers = project->layerManager();
    post(DataFieldForegroundBackground, QVariant(), DataTypeForegroundLayer, layers->currentForegroundId());
    layers->setCurrentForegroundId(layer->id());
    post(DataFieldCurrentLayer, QVariant(), DataTypeForegroundLayer, layer->id());
  }

  // The decode of the current photo arrives, as for a photo whose kept
  // source went for memory.
  void arriveDecoded(const std::shared_ptr<app::ForegroundImageLayer>& layer) {
    app::BatchImageData data = loadRecord(layer);
    data.image = app::test::decoded(data.path);
    postLoaded(data);
  }

  std::shared_ptr<app::ForegroundImageLayer> addPhoto(const QString& name, Magick::Image picture) {
    const QString path = app::test::writePng(dir, name, std::move(picture));
    auto layer = std::make_shared<app::ForegroundImageLayer>(name, path);
    layer->setSize(QSize(300, 200));
    EXPECT_EQ(project->layerManager()->addForegroundLayer(layer), 0);
    return layer;
  }

  // The canvas as a render pipeline of its own draws the document as it
  // stands, keying the current photo in the render.
  QImage renderedInThePaint() {
    app::RenderProcessor fresh(project, kPixelFormatBgra8, QRect(0, 0, 1920, 1080), QString());
    const auto layers = project->layerManager();
    const auto current = layers->foregroundLayer(layers->currentForegroundId());
    EXPECT_EQ(fresh.loadLayerImage(bg, app::test::decoded(bgPath)), 0);
    EXPECT_EQ(fresh.loadLayerImage(current, app::test::decoded(current->path())), 0);
    QImage picture;
    EXPECT_EQ(fresh.renderCanvas(document->colorProfileManager().get(), 0, picture), 0);
    return picture;
  }
};

// The share of the picture's pixels in the green of the studio's backdrop:
// a photo shown unkeyed.
double backdropShare(const QImage& picture) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  qint64 green = 0;
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) {
      if (qGreen(line[x]) > qRed(line[x]) + 60 && qGreen(line[x]) > qBlue(line[x]) + 60) ++green;
    }
  }
  return double(green) / double(std::max<qint64>(1, qint64(rgb.width()) * rgb.height()));
}

// The mean difference of two pictures of one size, per channel.
double meanDifference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  double sum = 0.0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
             std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
  }
  return sum / (3.0 * std::max(1, x.width() * x.height()));
}

// A photo made current is keyed on the worker, not in the paint. The paint
// that asks for the key shows the photo at once, keyed from its preview-level
// copy as the full-resolution key would key it: the new photo, never the one
// before, never its green backdrop, and never kept as its finished picture.
// Once the key has arrived the canvas shows the very picture a render in the
// paint makes, and that render keys nothing.
TEST_F(CanvasPhotoSwitch, ANewPhotoShowsKeyedEarlyAndSettlesOnThePaintsPicture) {
  auto* processor = document->renderProcessor().get();
  const auto other = addPhoto(QStringLiteral("other"), app::test::greenScreenPhoto(300, 200, 80, 60, 40));
  show(fg);
  const QImage first = scene->picture();

  switchTo(other);
  const int runs = processor->keyChainRuns();
  const QImage earlyShot = paint();
  EXPECT_TRUE(scene->isKeying());
  EXPECT_EQ(scene->pendingRequest(), 4);
  EXPECT_EQ(scene->shownPhoto(), other->id());
  EXPECT_EQ(scene->shownLevel(), -1);
  const QImage early = scene->picture();
  ASSERT_EQ(early.size(), first.size());
  EXPECT_EQ(backdropShare(early), 0.0);
  EXPECT_EQ(backdropShare(earlyShot), 0.0);

  paintSettled();
  EXPECT_EQ(scene->pendingRequest(), 1);
  EXPECT_EQ(scene->shownLevel(), 0);
  // One chain at the preview level for the early picture, one at full
  // resolution.
  EXPECT_EQ(processor->keyChainRuns() - runs, 2);
  const QImage finished = renderedInThePaint();
  EXPECT_EQ(scene->picture(), finished);
  // Of the new photo: nearer its finished picture than the photo before is.
  EXPECT_LT(meanDifference(early, finished), meanDifference(first, finished) / 4);
}

// A preview level of full resolution has no copy to key early from: the
// paint that asks for the key shows the picture before until the key
// arrives.
TEST_F(CanvasPhotoSwitch, AtFullResolutionTheLastPictureStaysUntilTheKey) {
  project->setDownsampleFactor(0);
  document->renderProcessor()->setDownsampleFactor(0);
  const auto other = addPhoto(QStringLiteral("other"), app::test::greenScreenPhoto(300, 200, 80, 60, 40));
  show(fg);
  const QImage first = scene->picture();
  const QImage firstShot = paint();

  switchTo(other);
  EXPECT_EQ(paint(), firstShot);
  EXPECT_TRUE(scene->isKeying());
  EXPECT_EQ(scene->picture(), first);
  paintSettled();
  EXPECT_EQ(scene->picture(), renderedInThePaint());
}

// The key items change while the photo's key is made: that key is never
// shown, and the one made again for the items as they stand is.
TEST_F(CanvasPhotoSwitch, AKeyForItemsChangedMeanwhileIsMadeAgainAndNeverShown) {
  auto* processor = document->renderProcessor().get();
  const auto other = addPhoto(QStringLiteral("other"), app::test::greenScreenPhoto(300, 200, 80, 60, 40));
  show(fg);
  QList<QImage> shown;
  QObject::connect(scene, &CanvasScene::SignalRenderSettled, scene, [&] { shown << scene->picture(); });

  switchTo(other);
  const int runs = processor->keyChainRuns();
  paint();
  ASSERT_TRUE(scene->isKeying());
  auto erode = std::dynamic_pointer_cast<app::ErodeKeyItem>(app::createKeyItem(QStringLiteral("erodeKeyItem")));
  erode->setDistance(6);
  other->settings()->keyList().append(erode);
  post(DataFieldLayerRenderChanged, QVariant::fromValue(RenderLayerData(LayerTypeForeground, 1, CacheTypeFinal)));
  post(DataFieldCompositeRenderChanged, QVariant::fromValue(RenderLayerData(1, 5, CacheTypeFinal)));

  paintSettled();
  // The early picture's chain at the preview level, and the full-resolution
  // key made again.
  EXPECT_EQ(processor->keyChainRuns() - runs, 2) << "the stale key taken, or a key made in the paint";
  const QImage expected = renderedInThePaint();
  EXPECT_EQ(scene->picture(), expected);
  ASSERT_FALSE(shown.isEmpty());
  for (const QImage& picture : shown) EXPECT_EQ(picture, expected);
}

TEST_F(CanvasPhotoSwitch, BackToThePhotoShownBeforeShowsItFromItsKeptSourceAsDecoded) {
  auto* processor = document->renderProcessor().get();
  const QString otherPath =
      app::test::writePng(dir, QStringLiteral("other"), app::test::greenScreenPhoto(300, 200, 80, 60, 40));
  auto other = std::make_shared<app::ForegroundImageLayer>(QStringLiteral("other"), otherPath);
  other->setSize(QSize(300, 200));
  ASSERT_EQ(project->layerManager()->addForegroundLayer(other), 0);

  ASSERT_TRUE(show(fg).kept.isEmpty());
  const QImage first = scene->picture();
  ASSERT_FALSE(first.isNull());
  const orv::image::OvImage8Ptr built = processor->sourceImage(fg->id(), 0);
  ASSERT_TRUE(built);
  const int backdrop = fg->detectedBackdrop();

  ASSERT_TRUE(show(other).kept.isEmpty());
  EXPECT_NE(scene->picture(), first);
  EXPECT_FALSE(processor->sourceImage(fg->id(), 0));
  fg->setDetectedBackdrop(backdrop == 1 ? 2 : 1);

  const app::BatchImageData back = show(fg);
  ASSERT_FALSE(back.kept.isEmpty()) << "the source built on its first showing was not kept";
  EXPECT_FALSE(back.image.isValid());
  EXPECT_EQ(processor->sourceImage(fg->id(), 0), built);
  EXPECT_EQ(fg->detectedBackdrop(), backdrop);
  EXPECT_EQ(scene->picture(), first);

  // The preview level changed between the request, which found the other
  // photo's kept source, and its arrival: that source is not what would be
  // built now, so the canvas decodes the file itself.
  app::BatchImageData stale;
  stale.layerId = other->id();
  stale.path = otherPath;
  stale.sourceVariant =
      app::foregroundSourceVariant(document->colorProfileManager().get(), *document->renderProcessor());
  stale.stamp = app::RecentPhotoSources::stampOf(otherPath);
  ASSERT_TRUE(app::RecentPhotoSources::instance().find(stale.stamp, stale.sourceVariant, stale.kept));
  post(DataFieldForegroundBackground, QVariant(), DataTypeForegroundLayer, fg->id());
  project->layerManager()->setCurrentForegroundId(other->id());
  project->setDownsampleFactor(2);
  processor->setDownsampleFactor(2);
  post(DataFieldLoadLayerImage, QVariantList{QVariant::fromValue(stale)});
  ASSERT_TRUE(processor->sourceImage(other->id(), 2));
  EXPECT_NE(processor->sourceImage(other->id(), 0), stale.kept.source.imagesByLevel.value(0));
}

// Going back to the photo shown before when its source went for memory:
// the canvas shows the picture it kept of it in the paint after the click,
// before anything of the photo is decoded or keyed; the decode and key that
// follow, as for a new photo, give that very picture.
TEST_F(CanvasPhotoSwitch, BackToAPhotoWhoseSourceWentShowsItsKeptPictureBeforeItsDecode) {
  auto* processor = document->renderProcessor().get();
  const auto other = addPhoto(QStringLiteral("other"), app::test::greenScreenPhoto(300, 200, 80, 60, 40));
  show(fg);
  const QImage first = scene->picture();
  const QImage firstShot = paint();
  show(other);
  ASSERT_NE(scene->picture(), first);
  EXPECT_EQ(scene->shownPhoto(), other->id());

  const int runs = processor->keyChainRuns();
  makeCurrent(fg);
  EXPECT_EQ(scene->shownPhoto(), fg->id());
  EXPECT_EQ(paint(), firstShot);
  EXPECT_FALSE(processor->isLayerLoaded(fg->id()));
  EXPECT_EQ(processor->keyChainRuns(), runs);

  arriveDecoded(fg);
  paintSettled();
  EXPECT_EQ(processor->keyChainRuns() - runs, 1);
  EXPECT_EQ(scene->shownPhoto(), fg->id());
  EXPECT_EQ(scene->picture(), first);
  EXPECT_EQ(scene->picture(), renderedInThePaint());
}

// A kept picture is shown only while it is what the document would draw:
// once the photo's key items, its file or the canvas's placement changed
// while another photo was on show, the view keeps the other photo's picture
// until the photo's own render is done, which then shows the change. So
// too for a file written just as the photo is left (an editor saving, a
// camera sending it again): the picture on show then is of the file before.
TEST_F(CanvasPhotoSwitch, AKeptPictureIsNotShownOnceWhatItWasDrawnFromChanged) {
  const auto other = addPhoto(QStringLiteral("other"), app::test::greenScreenPhoto(300, 200, 80, 60, 40));
  int rewrites = 0;
  const auto rewrite = [&] {
    ++rewrites;
    app::test::writePng(dir, QStringLiteral("fg"), app::test::greenScreenPhoto(300, 200, 100 + 20 * rewrites, 90, 50));
  };
  struct Change {
    const char* what;
    bool asItIsLeft;  // else while the other photo is on show
    std::function<void()> change;
  };
  const std::vector<Change> changes = {
      {"key items", false,
       [&] {
         auto erode =
             std::dynamic_pointer_cast<app::ErodeKeyItem>(app::createKeyItem(QStringLiteral("erodeKeyItem")));
         erode->setDistance(6);
         fg->settings()->keyList().append(erode);
       }},
      {"file rewritten", false, rewrite},
      {"file rewritten as it is left", true, rewrite},
      {"canvas moved", false, [&] { project->canvas().setPosition(project->canvas().positionX() + 7, 3); }},
  };
  for (const auto& [what, asItIsLeft, change] : changes) {
    SCOPED_TRACE(what);
    show(fg);
    const QImage before = scene->picture();
    if (asItIsLeft) change();
    show(other);
    const QImage otherPicture = scene->picture();
    if (!asItIsLeft) change();

    makeCurrent(fg);
    paint();
    EXPECT_EQ(scene->shownPhoto(), other->id());
    EXPECT_EQ(scene->picture(), otherPicture);

    arriveDecoded(fg);
    paintSettled();
    EXPECT_EQ(scene->shownPhoto(), fg->id());
    EXPECT_NE(scene->picture(), before);
    EXPECT_EQ(scene->picture(), renderedInThePaint());
  }
}

// A backdrop written over just as the photo in front of it is left (an
// editor saving it): the picture on show was drawn over the backdrop as it
// was, and is not kept as the picture of the file that is there now, so a
// switch back does not bring the old backdrop back on screen.
TEST_F(CanvasPhotoSwitch, APictureOverABackdropWrittenAsItsPhotoIsLeftIsNotKept) {
  const auto other = addPhoto(QStringLiteral("other"), app::test::greenScreenPhoto(300, 200, 80, 60, 40));
  // The backdrop handed over as the list hands it: decoded, with the
  // version of its file taken before the decode.
  app::BatchImageData backdrop;
  backdrop.kind = 0;
  backdrop.layerId = bg->id();
  backdrop.path = bgPath;
  backdrop.stamp = app::RecentPhotoSources::stampOf(bgPath);
  backdrop.image = app::test::decoded(bgPath);
  post(DataFieldLoadLayerImage, QVariantList{QVariant::fromValue(backdrop)});
  show(fg);
  app::test::writePng(dir, QStringLiteral("bg"), app::test::solid(400, 300, {30, 60, 200, 255}));
  show(other);
  const QImage otherPicture = scene->picture();

  makeCurrent(fg);
  paint();
  EXPECT_EQ(scene->shownPhoto(), other->id()) << "the picture over the backdrop before came back";
  EXPECT_EQ(scene->picture(), otherPicture);
}

// The key the photo shown before keeps for a switch back holds only what
// the key made: its colours are the photo's own, and that second copy of
// them is given back once another photo is on show. The switch back shows
// the very picture it showed, keying nothing.
TEST_F(CanvasPhotoSwitch, TheKeyKeptForASwitchBackHoldsItsAlphaAlone) {
  auto* processor = document->renderProcessor().get();
  const auto other = addPhoto(QStringLiteral("other"), app::test::greenScreenPhoto(300, 200, 80, 60, 40));
  show(fg);
  const QImage first = scene->picture();
  const std::weak_ptr<orv::image::OvImage8> keyed = processor->keyedImage(0);
  ASSERT_FALSE(keyed.expired());

  show(other);
  EXPECT_TRUE(keyed.expired()) << "the photo shown before still holds its whole keyed picture";
  app::KeptPhotoSource kept;
  ASSERT_TRUE(app::RecentPhotoSources::instance().find(
      app::RecentPhotoSources::stampOf(fg->path()),
      app::foregroundSourceVariant(document->colorProfileManager().get(), *processor), kept));
  EXPECT_GE(kept.source.mattes->packedCount(), 1);

  const int runs = processor->keyChainRuns();
  show(fg);
  EXPECT_EQ(processor->keyChainRuns(), runs);
  EXPECT_EQ(scene->picture(), first);
}

// A photo the Import list decoded to its pixels alone (no conversion was to
// change its colours) gets the source its picture would have given: at full
// size the pixels themselves, at the preview level the copy the picture's
// scale makes (the photo's odd size leaves no whole blocks), and, when the
// colour settings changed meanwhile and now convert it, the conversion of
// the picture made of those pixels.
TEST_F(CanvasPhotoSwitch, APhotoDecodedToItsPixelsAloneGetsItsPicturesSource) {
  auto* processor = document->renderProcessor().get();
  const Magick::Blob wide = app::test::rgbDisplayBlob(L"Wide test RGB");
  const int level = 3;
  const auto bytes = [](const orv::image::OvImage8Ptr& image) {
    if (!image) return std::vector<unsigned char>();
    const std::size_t size = std::size_t(image->stride()) * std::size_t(image->height());
    return std::vector<unsigned char>(image->data(), image->data() + size);
  };
  for (const bool profiled : {false, true}) {
    Magick::Image picture = app::test::greenScreenPhoto(301, 203, 150, 100, 60);
    if (profiled) picture.iccColorProfile(wide);
    const QString path = dir.filePath(profiled ? QStringLiteral("wide.jpg") : QStringLiteral("plain.jpg"));
    app::test::writeFile(path, app::test::encode(picture, "JPEG"));
    auto layer = std::make_shared<app::ForegroundImageLayer>(QStringLiteral("photo"), path);
    layer->setSize(QSize(301, 203));
    ASSERT_EQ(project->layerManager()->addForegroundLayer(layer), 0);
    for (const bool managed : {false, true}) {
      SCOPED_TRACE(testing::Message() << (profiled ? "wide profile" : "no profile")
                                      << (managed ? ", colour managed" : ", unmanaged"));
      document->colorProfileManager()->setEnabled(managed);
      const auto showAs = [&](const app::BatchImageData& data) {
        project->layerManager()->setCurrentForegroundId(layer->id());
        post(DataFieldLoadLayerImage, QVariantList{QVariant::fromValue(data)});
        const auto full = processor->sourceImage(layer->id(), 0);
        const auto copy = processor->sourceImage(layer->id(), level);
        EXPECT_TRUE(full && copy);
        return std::make_pair(full, copy);
      };
      app::BatchImageData whole;
      whole.layerId = layer->id();
      whole.path = path;
      ASSERT_EQ(app::loadPhoto(path, whole.image, managed), app::kIoSuccess);
      const auto expected = showAs(whole);

      app::DecodedPhoto photo;
      ASSERT_EQ(app::loadPhotoOrItsPixels(path, managed, true, [](const Magick::Blob&) { return true; }, photo),
                app::kIoSuccess);
      ASSERT_FALSE(photo.image.isValid());
      app::BatchImageData alone = whole;
      alone.image = Magick::Image();
      alone.pixels = photo.pixels;
      alone.embeddedProfile = photo.embeddedProfile;
      const auto got = showAs(alone);
      EXPECT_EQ(bytes(got.first), bytes(expected.first));
      EXPECT_EQ(bytes(got.second), bytes(expected.second));
      const bool converted = managed && profiled;
      EXPECT_EQ(got.first == photo.pixels.image, !converted) << "the pixels themselves are the source";
    }
  }
}

}  // namespace
}  // namespace mtr::ui::common::test

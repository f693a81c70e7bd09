#include "app/render/renderprocessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <QDomDocument>
#include <QStringList>

#include "app/color/colorprofilemanager.h"
#include "app/items/autochromakeyitem.h"
#include "app/items/cropkeyitem.h"
#include "app/items/erodekeyitem.h"
#include "app/items/keylist.h"
#include "app/items/mask.h"
#include "app/items/maskhandle.h"
#include "app/items/masklist.h"
#include "app/items/redeyekeyitem.h"
#include "app/items/renderitemfactory.h"
#include "app/items/transformationtransformitem.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/render/layergeometry.h"
#include "rendertestsupport.h"
#include "xmltestsupport.h"

namespace mtr::app::test {
namespace {

using orv::image::OvImage8Ptr;

// What the processor holds of a photo, with the backdrop and key colour
// found in it, as the window keeps it when it moves on to another photo.
KeptPhotoSource keptOf(const RenderProcessor& processor, const ForegroundImageLayerPtr& photo) {
  KeptPhotoSource kept;
  kept.source = processor.layerSource(photo->id());
  kept.detectedBackdrop = photo->detectedBackdrop();
  kept.detectedKeyColor = photo->detectedKeyColor();
  return kept;
}

// Sources that never find the system short of memory.
class TestedSources : public RecentPhotoSources {
public:
  using RecentPhotoSources::RecentPhotoSources;
  std::int64_t availableMemory() const override { return -1; }
};

bool allZero(const OvImage8Ptr& image) {
  const uchar* p = image->data();
  for (std::uint32_t i = 0; i < image->byteSize(); ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

class RenderProcessorTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    project = blankProject(40, 30);
    fgPath = writePng(dir, QStringLiteral("fg"), solid(23, 17, {0, 200, 0, 255}));
    bgPath = writePng(dir, QStringLiteral("bg"), solid(50, 40, {200, 0, 0, 255}));
    // The recorded size is stale on purpose: the file changed since.
    fg = addForeground(*project, fgPath, QSize(1000, 800));
    bg = addBackground(*project, bgPath, QSize(50, 40));
  }

  QTemporaryDir dir;
  std::shared_ptr<Project> project;
  QString fgPath, bgPath;
  std::shared_ptr<ForegroundImageLayer> fg;
  std::shared_ptr<ImageLayer> bg;
  const QRect screen{0, 0, 64, 48};
};

TEST_F(RenderProcessorTest, ConstructionBuildsTheCompositePairAndRefusesInvertedScreens) {
  RenderProcessor processor(project, 1, screen, QString());
  // Level 3 is the blank project's preview level: 64 x 48 and ceil(x 0.25).
  ASSERT_TRUE(processor.compositeImage(0));
  ASSERT_TRUE(processor.compositeImage(3));
  EXPECT_EQ(processor.compositeImage(0)->width(), 64);
  EXPECT_EQ(processor.compositeImage(3)->width(), 16);
  EXPECT_EQ(processor.compositeImage(3)->height(), 12);
  EXPECT_TRUE(allZero(processor.compositeImage(3)));

  project->setDownsampleFactor(2);
  RenderProcessor third(project, 1, QRect(0, 0, 10, 7), QString());
  EXPECT_EQ(third.compositeImage(2)->width(), 4);  // ceil(10 x 0.33)
  EXPECT_EQ(third.compositeImage(2)->height(), 3);

  for (const QRect& bad : {QRect(QPoint(10, 0), QPoint(5, 10)), QRect(QPoint(0, 10), QPoint(10, 5))}) {
    try {
      RenderProcessor refused(project, 1, bad, QString());
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Invalid screen dimensions");
    }
  }
}

TEST_F(RenderProcessorTest, CacheFlagsFollowLayerTypeAndStage) {
  RenderProcessor processor(project, 1, screen, QString());
  int first = 1;
  EXPECT_FALSE(processor.isLayerCacheValid(fg, 3, first));
  EXPECT_EQ(first, 1);

  // Foreground stages in order: the first stale one is reported.
  for (int stage = 1; stage <= 4; ++stage) processor.setLayerCacheFlag(fg->id(), kForegroundLayer, stage, 3, true);
  first = 1;
  EXPECT_TRUE(processor.isLayerCacheValid(fg, 3, first));
  processor.setLayerCacheFlag(fg->id(), kForegroundLayer, 3, 3, false);
  first = 1;
  EXPECT_FALSE(processor.isLayerCacheValid(fg, 3, first));
  EXPECT_EQ(first, 3);
  // Other levels are separate.
  first = 1;
  EXPECT_FALSE(processor.isLayerCacheValid(fg, 0, first));

  // Combinations without a flag change nothing.
  processor.setLayerCacheFlag(bg->id(), kBackgroundLayer, 2, 3, true);
  processor.setLayerCacheFlag(bg->id(), kBackgroundLayer, 3, 3, true);
  first = 1;
  ASSERT_TRUE(processor.isLayerCacheValid(bg, 3, first));
  struct Case {
    int type;
    int stage;
  };
  for (const Case c : {Case{kBackgroundLayer, 1}, Case{kBackgroundLayer, 4}, Case{kBackgroundLayer, 5},
                       Case{kOverlayLayer, 3}, Case{7, 2}}) {
    processor.setLayerCacheFlag(bg->id(), c.type, c.stage, 3, false);
    first = 1;
    EXPECT_TRUE(processor.isLayerCacheValid(bg, 3, first)) << c.type << "/" << c.stage;
  }
  // A background reports its transform stage as the first one it has.
  processor.setLayerCacheFlag(bg->id(), kBackgroundLayer, 2, 3, false);
  first = 1;
  EXPECT_FALSE(processor.isLayerCacheValid(bg, 3, first));
  EXPECT_EQ(first, 2);
}

TEST_F(RenderProcessorTest, LoadingSizesTheKeyedImagesFromTheDecodedPhoto) {
  RenderProcessor processor(project, 1, screen, QString());
  ASSERT_EQ(processor.loadLayerImage(fg, decoded(fgPath)), 0);
  EXPECT_TRUE(processor.isLayerLoaded(fg->id()));
  ASSERT_TRUE(processor.sourceImage(fg->id(), 0));
  ASSERT_TRUE(processor.sourceImage(fg->id(), 3));
  for (int level : {0, 3}) {
    const OvImage8Ptr keyed = processor.keyedImage(level);
    ASSERT_TRUE(keyed);
    EXPECT_EQ(keyed->width(), processor.sourceImage(fg->id(), level)->width());
    EXPECT_EQ(keyed->height(), processor.sourceImage(fg->id(), level)->height());
    EXPECT_TRUE(allZero(keyed));
  }
  EXPECT_EQ(processor.layerResult(fg->id(), 3)->width(), 16);
  EXPECT_EQ(processor.transformedImage(fg->id(), 0)->width(), 64);
}

TEST_F(RenderProcessorTest, UnknownLayerTypesAreRefusedButCountAsLoaded) {
  RenderProcessor processor(project, 1, screen, QString());
  auto odd = std::make_shared<ImageLayer>(4, QStringLiteral("odd"), bgPath);
  EXPECT_EQ(processor.loadLayerImage(odd, decoded(bgPath)), kMtRenderInvalidLayerType);
  EXPECT_TRUE(processor.isLayerLoaded(odd->id()));
  EXPECT_EQ(processor.removeLayer(odd->id(), 4), kMtRenderInvalidLayerType);
  EXPECT_FALSE(processor.isLayerLoaded(odd->id()));
}

TEST_F(RenderProcessorTest, RemovingTheForegroundMakesEveryLayerStale) {
  RenderProcessor processor(project, 1, screen, QString());
  ASSERT_EQ(processor.loadLayerImage(bg, decoded(bgPath)), 0);
  ASSERT_EQ(processor.loadLayerImage(fg, decoded(fgPath)), 0);
  processor.setLayerCacheFlag(bg->id(), kBackgroundLayer, 2, 3, true);
  processor.setLayerCacheFlag(bg->id(), kBackgroundLayer, 3, 3, true);
  int first = 1;
  ASSERT_TRUE(processor.isLayerCacheValid(bg, 3, first));
  EXPECT_EQ(processor.removeLayer(fg->id(), kForegroundLayer), 0);
  first = 1;
  EXPECT_FALSE(processor.isLayerCacheValid(bg, 3, first));
  EXPECT_FALSE(processor.keyedImage(3));
  EXPECT_FALSE(processor.sourceImage(fg->id(), 0));
  EXPECT_FALSE(processor.isLayerLoaded(fg->id()));
  EXPECT_TRUE(processor.sourceImage(bg->id(), 0));
}

TEST_F(RenderProcessorTest, LevelChangeRescalesSourcesAndRebuildsBuffers) {
  RenderProcessor processor(project, 1, screen, QString());
  ASSERT_EQ(processor.loadLayerImage(fg, decoded(fgPath)), 0);
  ASSERT_EQ(processor.loadLayerImage(bg, decoded(bgPath)), 0);
  for (int stage = 1; stage <= 4; ++stage) processor.setLayerCacheFlag(fg->id(), kForegroundLayer, stage, 0, true);

  project->setDownsampleFactor(0);
  processor.setDownsampleFactor(0);
  EXPECT_FALSE(processor.sourceImage(fg->id(), 3));
  EXPECT_FALSE(processor.compositeImage(3));
  EXPECT_FALSE(processor.keyedImage(3));
  ASSERT_TRUE(processor.keyedImage(0));
  EXPECT_EQ(processor.keyedImage(0)->width(), 23);
  EXPECT_EQ(processor.layerResult(bg->id(), 0)->width(), 64);
  int first = 1;
  EXPECT_FALSE(processor.isLayerCacheValid(fg, 0, first));
  EXPECT_EQ(first, 1);

  project->setDownsampleFactor(1);
  processor.setDownsampleFactor(1);
  ASSERT_TRUE(processor.sourceImage(fg->id(), 1));
  EXPECT_EQ(processor.sourceImage(fg->id(), 1)->width(), 12);  // ceil(23 x 0.5)
  EXPECT_EQ(processor.sourceImage(fg->id(), 1)->height(), 9);
  EXPECT_EQ(processor.keyedImage(1)->width(), 12);
  EXPECT_EQ(processor.compositeImage(1)->width(), 32);
  // The scaled source is the photo's green, drawn in full.
  const uchar* centre = processor.sourceImage(fg->id(), 1)->data() + (4 * 12 + 6) * 4;
  EXPECT_EQ(centre[1], 200);
  EXPECT_EQ(centre[3], 255);
}

// Back to the photo shown before, on the source its first showing built: the
// very picture of that showing, with what its detection found although the
// layer has forgotten it since.
TEST_F(RenderProcessorTest, AKeptForegroundSourceShowsThePhotoAsItsDecodeDid) {
  const QString greenPath = writePng(dir, QStringLiteral("green"), greenScreenPhoto(40, 30, 20, 15, 8));
  const QString bluePath = writePng(dir, QStringLiteral("blue"), makeImage(40, 30, [](int x, int y) {
                                      const bool subject = std::hypot(x - 12, y - 10) < 6;
                                      return subject ? Bgra{40, 160, 220, 255} : Bgra{200, 60, 30, 255};
                                    }));
  const auto green = addForeground(*project, greenPath, QSize(40, 30));
  const auto blue = addForeground(*project, bluePath, QSize(40, 30));
  const auto layers = project->layerManager();
  const int level = project->downsampleFactor();
  layers->setCurrentForegroundId(green->id());
  RenderProcessor processor(project, 1, screen, QString());
  ASSERT_EQ(processor.loadLayerImage(bg, decoded(bgPath)), 0);
  ASSERT_EQ(processor.loadLayerImage(green, decoded(greenPath)), 0);
  QImage first;
  ASSERT_EQ(processor.renderCanvas(nullptr, level, first), 0);
  const KeptPhotoSource kept = keptOf(processor, green);

  // Another photo shown meanwhile, as the canvas switches photos.
  processor.removeLayer(green->id(), kForegroundLayer);
  layers->setCurrentForegroundId(blue->id());
  ASSERT_EQ(processor.loadLayerImage(blue, decoded(bluePath)), 0);
  QImage other;
  ASSERT_EQ(processor.renderCanvas(nullptr, level, other), 0);
  ASSERT_NE(other, first);
  ASSERT_NE(blue->detectedBackdrop(), kept.detectedBackdrop);

  processor.removeLayer(blue->id(), kForegroundLayer);
  green->setDetectedBackdrop(blue->detectedBackdrop());
  green->setDetectedKeyColor(1, 2, 3);
  layers->setCurrentForegroundId(green->id());
  ASSERT_EQ(processor.loadForegroundSource(green, kept), 0);
  EXPECT_EQ(processor.sourceImage(green->id(), 0), kept.source.imagesByLevel.value(0));
  EXPECT_EQ(green->detectedBackdrop(), kept.detectedBackdrop);
  EXPECT_EQ(green->detectedKeyColor().green, kept.detectedKeyColor.green);
  QImage back;
  ASSERT_EQ(processor.renderCanvas(nullptr, level, back), 0);
  EXPECT_EQ(back, first);

  EXPECT_EQ(processor.loadForegroundSource(bg, kept), kMtRenderInvalidLayerType);
  EXPECT_EQ(processor.loadForegroundSource(green, KeptPhotoSource()), kMtRenderFailed);
}

std::shared_ptr<AutoChromaKeyItem> chromaKeyOf(ForegroundImageLayer& layer) {
  KeyList& keys = layer.settings()->keyList();
  const auto found = findItemByType(keys.begin(), keys.end(), kAutoChromaKeyItem, false);
  if (found != keys.end()) return std::dynamic_pointer_cast<AutoChromaKeyItem>(*found);
  auto made = std::dynamic_pointer_cast<AutoChromaKeyItem>(createKeyItem(QStringLiteral("autoChromaKeyItem")));
  keys.append(made);
  return made;
}

// Going back to a photo whose source was kept: the key made at its last
// showing comes back with it and no chain runs, unless something that makes
// the key changed meanwhile. Either way the picture is the one a render of
// the freshly decoded photo shows.
TEST_F(RenderProcessorTest, AKeptMatteComesBackOnlyForTheKeyItWasMadeBy) {
  const QString greenPath = writePng(dir, QStringLiteral("green"), greenScreenPhoto(40, 30, 20, 15, 8));
  const QString otherPath = writePng(dir, QStringLiteral("other"), greenScreenPhoto(40, 30, 12, 10, 6));
  struct Change {
    const char* name;
    std::function<void(ForegroundImageLayer&)> apply;
    bool keyedAgain;
    bool decodedAgain;
  };
  const std::vector<Change> changes = {
      {"nothing", [](ForegroundImageLayer&) {}, false, false},
      {"a key parameter", [](ForegroundImageLayer& l) { chromaKeyOf(l)->setGain(40.0); }, true, false},
      {"the key colour",
       [](ForegroundImageLayer& l) {
         chromaKeyOf(l)->setAutoKey(false);
         chromaKeyOf(l)->setKeyColor(RgbTriple{200, 40, 40});
       },
       true, false},
      {"the keyer switched off", [](ForegroundImageLayer& l) { chromaKeyOf(l)->setEnabled(false); }, true, false},
      {"a crop",
       [](ForegroundImageLayer& l) {
         auto crop = std::dynamic_pointer_cast<CropKeyItem>(createKeyItem(QStringLiteral("cropKeyItem")));
         crop->setLeft(0.6);
         l.settings()->keyList().append(crop);
       },
       true, false},
      {"an erode refinement",
       [](ForegroundImageLayer& l) {
         auto erode = std::dynamic_pointer_cast<ErodeKeyItem>(createKeyItem(QStringLiteral("erodeKeyItem")));
         erode->setDistance(3);
         l.settings()->keyList().append(erode);
       },
       true, false},
      // Masks act after the key: it stays, and the mask still shows.
      {"a mask",
       [](ForegroundImageLayer& l) {
         auto mask = std::make_shared<Mask>(QStringLiteral("m"), true, false, true, true, 0);
         for (const QPointF& p : {QPointF(-5, -5), QPointF(20, -5), QPointF(20, 35), QPointF(-5, 35)}) {
           mask->addHandle(std::make_shared<MaskHandle>(p));
         }
         ASSERT_EQ(l.settings()->maskList().add(mask), 0);
       },
       false, false},
      // The file decoded again (written since): a new source, nothing kept.
      {"a new decode", [](ForegroundImageLayer&) {}, true, true},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    const auto document = blankProject(40, 30);
    const int level = document->downsampleFactor();
    const auto green = addForeground(*document, greenPath, QSize(40, 30));
    const auto other = addForeground(*document, otherPath, QSize(40, 30));
    const auto layers = document->layerManager();
    TestedSources sources(2, 0);
    layers->setCurrentForegroundId(green->id());
    RenderProcessor processor(document, 1, screen, QString());
    ASSERT_EQ(processor.loadLayerImage(green, decoded(greenPath)), 0);
    const KeptPhotoSource kept = keptOf(processor, green);
    sources.keep(RecentPhotoSources::stampOf(greenPath), "v", kept);
    QImage first[2];
    ASSERT_EQ(processor.renderCanvas(nullptr, level, first[0]), 0);
    ASSERT_EQ(processor.renderCanvas(nullptr, 0, first[1]), 0);

    layers->setCurrentForegroundId(other->id());
    ASSERT_EQ(processor.loadLayerImage(other, decoded(otherPath)), 0);
    QImage shown;
    ASSERT_EQ(processor.renderCanvas(nullptr, 0, shown), 0);
    EXPECT_EQ(kept.source.mattes->count(), 2);

    change.apply(*green);
    layers->setCurrentForegroundId(green->id());
    const int runs = processor.keyChainRuns();
    if (change.decodedAgain) {
      ASSERT_EQ(processor.loadLayerImage(green, decoded(greenPath)), 0);
    } else {
      ASSERT_EQ(processor.loadForegroundSource(green, kept), 0);
    }
    QImage back[2];
    ASSERT_EQ(processor.renderCanvas(nullptr, level, back[0]), 0);
    ASSERT_EQ(processor.renderCanvas(nullptr, 0, back[1]), 0);
    EXPECT_EQ(processor.keyChainRuns() - runs, change.keyedAgain ? 2 : 0);

    RenderProcessor fresh(document, 1, screen, QString());
    ASSERT_EQ(fresh.loadLayerImage(green, decoded(greenPath)), 0);
    QImage expected[2];
    ASSERT_EQ(fresh.renderCanvas(nullptr, level, expected[0]), 0);
    ASSERT_EQ(fresh.renderCanvas(nullptr, 0, expected[1]), 0);
    EXPECT_EQ(back[0], expected[0]);
    EXPECT_EQ(back[1], expected[1]);
    // A change that makes another picture: a stale key would have shown.
    if (change.keyedAgain != change.decodedAgain) {
      EXPECT_NE(back[1], first[1]);
    }
  }
}

// Going back to a photo with its key kept: the key is not made again, but
// the picture follows whatever else changed meanwhile, the view's zoom and
// pan and the placements of the photo and of the backdrop, as a fresh render
// of the photo shows it.
TEST_F(RenderProcessorTest, AKeptPhotoIsDrawnAgainForAViewOrPlacementChangedMeanwhile) {
  const QString greenPath = writePng(dir, QStringLiteral("green"), greenScreenPhoto(40, 30, 20, 15, 8));
  const QString otherPath = writePng(dir, QStringLiteral("other"), greenScreenPhoto(40, 30, 12, 10, 6));
  const Magick::Image greenPhoto = decoded(greenPath);
  const Magick::Image backdropPhoto = decoded(bgPath);
  struct Change {
    const char* name;
    std::function<void(Project&, ForegroundImageLayer& photo, const QUuid& backdrop)> apply;
  };
  const std::vector<Change> changes = {
      {"nothing", [](Project&, ForegroundImageLayer&, const QUuid&) {}},
      {"the zoom",
       [](Project& d, ForegroundImageLayer&, const QUuid&) { d.canvas().setScale(d.canvas().scale() * 0.7f); }},
      {"the pan", [](Project& d, ForegroundImageLayer&, const QUuid&) { d.canvas().setPosition(5, -3); }},
      {"the photo's placement",
       [](Project&, ForegroundImageLayer& photo, const QUuid&) {
         transformationItemOf(photo.settings()->transformList())->setTranslateX(6.0);
       }},
      {"the backdrop's placement",
       [](Project& d, ForegroundImageLayer& photo, const QUuid& backdrop) {
         const ImageLayerSettingsPtr settings = d.layerManager()->layerSettingsFor(backdrop, photo.id());
         const auto placement = settings ? transformationItemOf(settings->transformList()) : nullptr;
         ASSERT_TRUE(placement);
         placement->setScaleX(placement->scaleX() * 1.5);
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    const auto document = blankProject(40, 30);
    const int levels[2] = {document->downsampleFactor(), 0};
    const auto backdrop = addBackground(*document, bgPath, QSize(50, 40));
    const auto green = addForeground(*document, greenPath, QSize(40, 30));
    const auto other = addForeground(*document, otherPath, QSize(40, 30));
    // Placed, so that the view's zoom and pan move the photo too.
    TransformList& placements = green->settings()->transformList();
    if (!transformationItemOf(placements)) placements.append(createTransformItem(QStringLiteral("transformationTransformItem")));
    const auto layers = document->layerManager();
    TestedSources sources(2, 0);
    layers->setCurrentForegroundId(green->id());
    RenderProcessor processor(document, 1, screen, QString());
    ASSERT_EQ(processor.loadLayerImage(backdrop, backdropPhoto), 0);
    ASSERT_EQ(processor.loadLayerImage(green, greenPhoto), 0);
    const KeptPhotoSource kept = keptOf(processor, green);
    sources.keep(RecentPhotoSources::stampOf(greenPath), "v", kept);
    QImage first[2];
    for (int i : {0, 1}) ASSERT_EQ(processor.renderCanvas(nullptr, levels[i], first[i]), 0);

    // Each switch drops the photo shown before, as the canvas does.
    processor.removeLayer(green->id(), kForegroundLayer);
    layers->setCurrentForegroundId(other->id());
    ASSERT_EQ(processor.loadLayerImage(other, decoded(otherPath)), 0);
    QImage shown;
    ASSERT_EQ(processor.renderCanvas(nullptr, 0, shown), 0);
    change.apply(*document, *green, backdrop->id());

    processor.removeLayer(other->id(), kForegroundLayer);
    layers->setCurrentForegroundId(green->id());
    const int runs = processor.keyChainRuns();
    ASSERT_EQ(processor.loadForegroundSource(green, kept), 0);
    RenderProcessor fresh(document, 1, screen, QString());
    ASSERT_EQ(fresh.loadLayerImage(backdrop, backdropPhoto), 0);
    ASSERT_EQ(fresh.loadLayerImage(green, greenPhoto), 0);
    for (int i : {0, 1}) {
      QImage back;
      QImage expected;
      ASSERT_EQ(processor.renderCanvas(nullptr, levels[i], back), 0);
      ASSERT_EQ(fresh.renderCanvas(nullptr, levels[i], expected), 0);
      EXPECT_EQ(back, expected) << "level " << levels[i];
      if (std::string(change.name) != "nothing") {
        EXPECT_NE(back, first[i]) << "level " << levels[i];
      }
    }
    EXPECT_EQ(processor.keyChainRuns(), runs);
  }
}

// Red-eye picking writes the red-eye pass alone into the keyed images. Going
// to another photo and back must show the photo's key again, as a fresh
// render of it does, never the picture the pick left there: in the same view
// (where the drawing kept from before the pick serves), and in a view moved
// meanwhile (where the photo is drawn again from its keyed image).
TEST_F(RenderProcessorTest, APickedRedEyePassIsNotKeptAsThePhotosKey) {
  const QString greenPath = writePng(dir, QStringLiteral("green"), greenScreenPhoto(40, 30, 20, 15, 8));
  const QString otherPath = writePng(dir, QStringLiteral("other"), greenScreenPhoto(40, 30, 12, 10, 6));
  struct Change {
    const char* name;
    std::function<void(Project&)> apply;
  };
  const std::vector<Change> changes = {
      {"the same view", [](Project&) {}},
      {"the view panned", [](Project& d) { d.canvas().setPosition(5, -3); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    const auto document = blankProject(40, 30);
    const int level = document->downsampleFactor();
    const auto green = addForeground(*document, greenPath, QSize(40, 30));
    const auto other = addForeground(*document, otherPath, QSize(40, 30));
    auto redEye = std::dynamic_pointer_cast<RedEyeKeyItem>(createKeyItem(QStringLiteral("redEyeKeyItem")));
    ASSERT_TRUE(redEye);
    redEye->setAutoDetect(false);
    KeyList& keys = green->settings()->keyList();
    keys.clear();
    keys.append(redEye);
    keys.append(createKeyItem(QStringLiteral("autoChromaKeyItem")));
    green->setEyes({orv::image::EyeRegion{20.0, 15.0, 5.0}});
    // Placed, so that the view's pan moves the photo too.
    TransformList& placements = green->settings()->transformList();
    if (!transformationItemOf(placements)) placements.append(createTransformItem(QStringLiteral("transformationTransformItem")));
    const auto layers = document->layerManager();
    TestedSources sources(2, 0);
    layers->setCurrentForegroundId(green->id());
    RenderProcessor processor(document, 1, screen, QString());
    ASSERT_EQ(processor.loadLayerImage(green, decoded(greenPath)), 0);
    const KeptPhotoSource kept = keptOf(processor, green);
    sources.keep(RecentPhotoSources::stampOf(greenPath), "v", kept);
    const int levels[2] = {level, 0};
    QImage first[2];
    QImage picked[2];
    for (int i : {0, 1}) ASSERT_EQ(processor.renderCanvas(nullptr, levels[i], first[i]), 0);

    // The red-eye panel's pick, as the canvas renders it: the key stage again.
    processor.setPickMode(true);
    for (int i : {0, 1}) {
      processor.setLayerCacheFlag(green->id(), kForegroundLayer, kRenderStageKey, levels[i], false);
      ASSERT_EQ(processor.renderCanvas(nullptr, levels[i], picked[i]), 0);
    }
    ASSERT_NE(picked[1], first[1]);
    processor.setPickMode(false);

    layers->setCurrentForegroundId(other->id());
    ASSERT_EQ(processor.loadLayerImage(other, decoded(otherPath)), 0);
    QImage shown;
    ASSERT_EQ(processor.renderCanvas(nullptr, 0, shown), 0);
    change.apply(*document);

    layers->setCurrentForegroundId(green->id());
    ASSERT_EQ(processor.loadForegroundSource(green, kept), 0);
    RenderProcessor fresh(document, 1, screen, QString());
    ASSERT_EQ(fresh.loadLayerImage(green, decoded(greenPath)), 0);
    for (int i : {0, 1}) {
      SCOPED_TRACE(levels[i]);
      QImage back;
      QImage expected;
      ASSERT_EQ(processor.renderCanvas(nullptr, levels[i], back), 0);
      ASSERT_EQ(fresh.renderCanvas(nullptr, levels[i], expected), 0);
      EXPECT_EQ(back, expected);
      EXPECT_EQ(back == first[i], std::string(change.name) == "the same view");
    }
  }
}

// A saved setting of a key item: an attribute of its element, or the text
// of an element without child elements, reached through child positions.
struct SavedSetting {
  QString name;
  std::vector<int> path;
  QString attribute;
  QString text;
};

void collectSettings(const QDomElement& element, const std::vector<int>& path, const QString& name,
                     std::vector<SavedSetting>& out) {
  const QDomNamedNodeMap attributes = element.attributes();
  for (int i = 0; i < attributes.count(); ++i) {
    const QDomAttr attribute = attributes.item(i).toAttr();
    out.push_back({name + '@' + attribute.name(), path, attribute.name(), attribute.value()});
  }
  bool leaf = true;
  const QDomNodeList children = element.childNodes();
  for (int i = 0; i < children.count(); ++i) {
    if (!children.at(i).isElement()) continue;
    leaf = false;
    std::vector<int> childPath = path;
    childPath.push_back(i);
    const QDomElement child = children.at(i).toElement();
    collectSettings(child, childPath, name + '/' + child.tagName(), out);
  }
  if (leaf && attributes.isEmpty() && !path.empty()) out.push_back({name, path, QString(), element.text()});
}

QString savedItem(AbstractKeyItem& item) {
  return writtenBy([&](QXmlStreamWriter& w) { EXPECT_EQ(item.save(w), 0); });
}

// Loads the item from `xml`, with the setting's text replaced by `value`
// when a setting is given: the load's result.
int loadWith(AbstractKeyItem& item, const QString& xml, const SavedSetting* setting, const QString& value) {
  QDomDocument document;
  QDomElement root = parseRoot(xml, document);
  if (root.isNull()) return -1;
  if (setting) {
    QDomElement element = root;
    for (int i : setting->path) element = element.childNodes().at(i).toElement();
    if (!setting->attribute.isEmpty()) {
      element.setAttribute(setting->attribute, value);
    } else {
      while (element.hasChildNodes()) element.removeChild(element.firstChild());
      element.appendChild(document.createTextNode(value));
    }
  }
  return item.load(root);
}

// Values to try in place of a setting: near and far from it, and the usual
// switch and range ends.
QStringList replacementsFor(const QString& text) {
  bool number = false;
  const double v = text.toDouble(&number);
  QStringList values;
  if (!number) return values;
  for (double c : {v + 1, v - 1, v * 2, v / 2, v + 0.25, v - 0.25, v + 5, v - 5, v + 25, v - 25, 0.0, 1.0, 2.0,
                   3.0, 50.0, 100.0, 255.0}) {
    const QString candidate = QString::number(c);
    if (c != v && !values.contains(candidate)) values << candidate;
  }
  return values;
}

// Every saved setting of every key item, changed while another photo is
// shown: going back on the photo's kept source shows what a fresh render of
// the changed photo shows. A setting the kept key's signature left out would
// bring back the key made before the change. The settings are read from the
// items' saved form, so one added later joins the table by itself; each must
// change the picture in this fixture, or be listed below with the reason it
// cannot.
TEST_F(RenderProcessorTest, EverySavedKeySettingReachesTheKeptKey) {
  const QString greenPath = writePng(dir, QStringLiteral("green"), greenScreenPhoto(40, 30, 20, 15, 8));
  const QString otherPath = writePng(dir, QStringLiteral("other"), greenScreenPhoto(40, 30, 12, 10, 6));
  const Magick::Image greenPhoto = decoded(greenPath);
  const Magick::Image otherPhoto = decoded(otherPath);
  const Magick::Image backdropPhoto = decoded(bgPath);
  const QStringList unseen = {
      // Kept for the panels alone.
      QStringLiteral("@collapsed"),
      // The colour the panel offered; the keyer is given keyColor.
      QStringLiteral("autoColorDifferenceKeyItem/autoKeyColor"),
      // Whether the photo's eyes are looked for; the eyes found are the
      // photo's, and they reach the key (the last row below).
      QStringLiteral("redEyeKeyItem/autoDetect"),
      // Where the suppression runs; the same picture without masks.
      QStringLiteral("spillSuppressionKeyItem/applyMethod"),
  };
  // What makes an item act, so that its other settings show: tried in turn
  // after the item's defaults.
  using Overrides = QList<QPair<QString, QString>>;
  const QHash<QString, QList<Overrides>> actingBases = {
      {QStringLiteral("yuvBlurKeyItem"), {{{QStringLiteral("/blur"), QStringLiteral("3")}}}},
      {QStringLiteral("alphaBlurKeyItem"), {{{QStringLiteral("/blur"), QStringLiteral("2")}}}},
      {QStringLiteral("alphaSuperContrastKeyItem"), {{{QStringLiteral("/blackLevel"), QStringLiteral("0.3")}}}},
      {QStringLiteral("erodeKeyItem"), {{{QStringLiteral("/distance"), QStringLiteral("2")}}}},
      {QStringLiteral("cropKeyItem"), {{{QStringLiteral("/right"), QStringLiteral("0.5")}}}},
      {QStringLiteral("autoChromaKeyItem"), {{{QStringLiteral("/isAutoKey"), QStringLiteral("0")}}}},
      {QStringLiteral("spillSuppressionKeyItem"),
       {{{QStringLiteral("/spillType"), QStringLiteral("2")}, {QStringLiteral("/greenStrength"), QStringLiteral("-0.5")}},
        {{QStringLiteral("/spillType"), QStringLiteral("3")}}}},
  };
  const int levels[2] = {3, 0};

  struct Scene {
    std::shared_ptr<Project> document;
    std::shared_ptr<ImageLayer> backdrop;
    std::shared_ptr<ForegroundImageLayer> green;
    std::shared_ptr<ForegroundImageLayer> other;
    KeyItemPtr item;
  };
  // The photo keyed by the item: a matte-making item alone, any other after
  // the chroma keyer. The backdrop gives light spill something to fall on.
  const auto sceneFor = [&](const QString& tag, const QString& xml) {
    Scene scene;
    scene.document = blankProject(40, 30);
    scene.document->setDownsampleFactor(levels[0]);
    scene.backdrop = addBackground(*scene.document, bgPath, QSize(50, 40));
    scene.green = addForeground(*scene.document, greenPath, QSize(40, 30));
    scene.other = addForeground(*scene.document, otherPath, QSize(40, 30));
    scene.green->setEyes({orv::image::EyeRegion{20.0, 15.0, 5.0}});
    KeyList& keys = scene.green->settings()->keyList();
    keys.clear();
    const int type = keyItemTypeOfTag(tag);
    if (type != kAutoChromaKeyItem && type != kAutoColorDifferenceKeyItem) {
      keys.append(createKeyItem(QStringLiteral("autoChromaKeyItem")));
    }
    scene.item = createKeyItem(tag);
    EXPECT_EQ(loadWith(*scene.item, xml, nullptr, QString()), 0);
    keys.append(scene.item);
    scene.document->layerManager()->setCurrentForegroundId(scene.green->id());
    return scene;
  };
  const auto freshPictures = [&](const Scene& scene, QImage (&out)[2]) {
    RenderProcessor fresh(scene.document, 1, screen, QString());
    ASSERT_EQ(fresh.loadLayerImage(scene.backdrop, backdropPhoto), 0);
    ASSERT_EQ(fresh.loadLayerImage(scene.green, greenPhoto), 0);
    for (int i : {0, 1}) ASSERT_EQ(fresh.renderCanvas(nullptr, levels[i], out[i]), 0);
  };
  // Shows the green photo, then the other one; `change` acts meanwhile; then
  // back to the green photo on its kept source, as a fresh render shows it.
  const auto switchBack = [&](const Scene& scene, const std::function<void()>& change) {
    const auto layers = scene.document->layerManager();
    TestedSources sources(2, 0);
    RenderProcessor processor(scene.document, 1, screen, QString());
    ASSERT_EQ(processor.loadLayerImage(scene.backdrop, backdropPhoto), 0);
    ASSERT_EQ(processor.loadLayerImage(scene.green, greenPhoto), 0);
    const KeptPhotoSource kept = keptOf(processor, scene.green);
    sources.keep(RecentPhotoSources::stampOf(greenPath), "v", kept);
    QImage first[2];
    for (int i : {0, 1}) ASSERT_EQ(processor.renderCanvas(nullptr, levels[i], first[i]), 0);
    layers->setCurrentForegroundId(scene.other->id());
    ASSERT_EQ(processor.loadLayerImage(scene.other, otherPhoto), 0);
    QImage shown;
    ASSERT_EQ(processor.renderCanvas(nullptr, 0, shown), 0);
    change();
    layers->setCurrentForegroundId(scene.green->id());
    ASSERT_EQ(processor.loadForegroundSource(scene.green, kept), 0);
    QImage expected[2];
    freshPictures(scene, expected);
    QImage back[2];
    for (int i : {0, 1}) {
      ASSERT_EQ(processor.renderCanvas(nullptr, levels[i], back[i]), 0);
      EXPECT_EQ(back[i], expected[i]) << "level " << levels[i];
    }
    // The change shows: the picture from before it would be wrong.
    EXPECT_TRUE(back[0] != first[0] || back[1] != first[1]);
  };

  int kinds = 0;
  for (int type = 0; type < 64; ++type) {
    const QString tag = keyItemTag(type);
    const KeyItemPtr probe = tag.isEmpty() ? nullptr : createKeyItem(tag);
    if (!probe) continue;
    ++kinds;
    const QString defaults = savedItem(*probe);
    QDomDocument parsed;
    std::vector<SavedSetting> settings;
    collectSettings(parseRoot(defaults, parsed), {}, QString(), settings);
    ASSERT_FALSE(settings.empty()) << tag.toStdString();
    // The item's defaults and the acting bases, as saved forms.
    QStringList bases = {defaults};
    for (const Overrides& overrides : actingBases.value(tag)) {
      const auto item = createKeyItem(tag);
      QString xml = defaults;
      for (const auto& override : overrides) {
        const auto& name = override.first;
        const auto found = std::find_if(settings.begin(), settings.end(),
                                        [&](const SavedSetting& s) { return s.name == name; });
        ASSERT_NE(found, settings.end()) << name.toStdString();
        ASSERT_EQ(loadWith(*item, xml, &*found, override.second), 0);
        xml = savedItem(*item);
      }
      bases << xml;
    }
    // One probe per base: each load of the photo builds a new source, so
    // nothing keyed before is used again.
    struct Probe {
      QString xml;
      Scene scene;
      std::unique_ptr<RenderProcessor> processor;
      QImage before[2];
    };
    std::vector<Probe> probes;
    for (const QString& xml : bases) {
      Probe& probe = probes.emplace_back();
      probe.xml = xml;
      probe.scene = sceneFor(tag, xml);
      probe.processor = std::make_unique<RenderProcessor>(probe.scene.document, 1, screen, QString());
      ASSERT_EQ(probe.processor->loadLayerImage(probe.scene.backdrop, backdropPhoto), 0);
    }
    const auto picturesOf = [&](Probe& probe, QImage (&out)[2]) {
      ASSERT_EQ(probe.processor->loadLayerImage(probe.scene.green, greenPhoto), 0);
      for (int i : {0, 1}) ASSERT_EQ(probe.processor->renderCanvas(nullptr, levels[i], out[i]), 0);
    };
    for (Probe& probe : probes) picturesOf(probe, probe.before);

    for (const SavedSetting& setting : settings) {
      const QString row = tag + setting.name;
      SCOPED_TRACE(row.toStdString());
      // The first base and value that change the picture.
      const Probe* base = nullptr;
      QString changed;
      for (Probe& probe : probes) {
        for (const QString& value : replacementsFor(setting.text)) {
          if (loadWith(*probe.scene.item, probe.xml, &setting, value) != 0) continue;
          QImage after[2];
          picturesOf(probe, after);
          if (after[0] != probe.before[0] || after[1] != probe.before[1]) {
            changed = value;
            break;
          }
        }
        ASSERT_EQ(loadWith(*probe.scene.item, probe.xml, nullptr, QString()), 0);
        if (!changed.isNull()) {
          base = &probe;
          break;
        }
      }
      if (!base) {
        EXPECT_TRUE(unseen.contains(setting.name) || unseen.contains(row)) << "no value tried changes the picture";
        continue;
      }
      EXPECT_FALSE(unseen.contains(row)) << "listed as unseen, yet it changes the picture";
      const Scene scene = sceneFor(tag, base->xml);
      switchBack(scene, [&] { ASSERT_EQ(loadWith(*scene.item, base->xml, &setting, changed), 0); });
    }
  }
  EXPECT_GT(kinds, 0);

  // The red-eye item's eyes are the photo's, found or placed by hand.
  SCOPED_TRACE("the photo's eyes");
  const Scene scene = sceneFor(QStringLiteral("redEyeKeyItem"), savedItem(*createKeyItem(QStringLiteral("redEyeKeyItem"))));
  switchBack(scene, [&] { scene.green->setEyes({orv::image::EyeRegion{14.0, 12.0, 4.0}}); });
}

TEST_F(RenderProcessorTest, RebuildWithoutAForegroundBuildsOnlyTheOthers) {
  project->layerManager()->setCurrentForegroundId(QUuid());
  RenderProcessor processor(project, 1, screen, QString());
  ASSERT_EQ(processor.loadLayerImage(bg, decoded(bgPath)), 0);
  processor.clearCaches();
  EXPECT_FALSE(processor.layerResult(bg->id(), 3));
  EXPECT_TRUE(processor.sourceImage(bg->id(), 3));
  EXPECT_EQ(processor.rebuildCaches(), 0);
  EXPECT_TRUE(processor.layerResult(bg->id(), 3));
  EXPECT_FALSE(processor.layerResult(fg->id(), 3));
  EXPECT_FALSE(processor.keyedImage(3));
}

TEST_F(RenderProcessorTest, DetachedCopyOwnsACopyOfTheDocumentAndSharesSources) {
  RenderProcessor processor(project, 1, screen, QString());
  ASSERT_EQ(processor.loadLayerImage(fg, decoded(fgPath)), 0);
  fg->setDetectedKeyColor(1, 2, 3);
  project->canvas().setScale(0.5f);
  project->setDownsampleFactor(2);
  int result = -1;
  const auto copy = processor.detachedCopy(&result);
  ASSERT_EQ(result, 0);
  ASSERT_TRUE(copy);
  ASSERT_NE(copy->project(), project);
  const auto copiedFg = copy->project()->layerManager()->foregroundLayer(fg->id());
  ASSERT_TRUE(copiedFg);
  EXPECT_NE(copiedFg.get(), fg.get());
  EXPECT_EQ(copiedFg->path(), fg->path());
  EXPECT_EQ(copiedFg->detectedKeyColor().green, 2);
  EXPECT_EQ(copy->project()->canvas().scale(), 0.5f);
  EXPECT_EQ(copy->project()->downsampleFactor(), 2);
  EXPECT_EQ(copy->project()->layerManager()->currentForegroundId(), fg->id());
  EXPECT_EQ(copy->sourceImage(fg->id(), 0), processor.sourceImage(fg->id(), 0));
  EXPECT_TRUE(copy->isLayerLoaded(fg->id()));
  // Edits of the user's document do not reach the copy.
  fg->setSize(QSize(5, 5));
  EXPECT_EQ(copiedFg->size(), QSize(1000, 800));
}

// GraphicsMagick counts a blob's users without a lock. A profile handed from
// one thread to another must share no count with the one the first thread
// keeps: the two threads copy and drop their own while the pixels stay
// shared. With a shared count the hammering below loses counts and frees a
// profile still in use, which usually crashes; the check after it tells even
// when it does not.
TEST_F(RenderProcessorTest, ProfilesHandedBetweenThreadsShareNoCount) {
  RenderProcessor processor(project, 1, screen, QString());
  ASSERT_EQ(processor.loadLayerImage(fg, decoded(fgPath)), 0);
  const LayerSource source = processor.layerSource(fg->id());
  ASSERT_GT(source.iccProfile.length(), 0u);
  TestedSources recent(2, 0);
  const RecentPhotoSources::Stamp stamp = RecentPhotoSources::stampOf(fgPath);
  ColorProfileManager profiles;
  OutputWriteBack learned;
  learned.hasOutputProfile = true;
  learned.outputProfile = source.iccProfile;
  // Each case: the blob this thread keeps, and the one the other thread gets.
  const struct {
    const char* name;
    std::function<std::pair<Magick::Blob, Magick::Blob>()> hand;
  } cases[] = {
      {"a render job's copy of the processor",
       [&] {
         int result = -1;
         const auto copy = processor.detachedCopy(&result);
         return std::make_pair(source.iccProfile, copy ? copy->layerSource(fg->id()).iccProfile : Magick::Blob());
       }},
      {"a kept source as the photo decodes find it",
       [&] {
         KeptPhotoSource made;
         made.source = processor.layerSource(fg->id());
         recent.keep(stamp, "v", made);
         KeptPhotoSource found;
         return std::make_pair(source.iccProfile, recent.find(stamp, "v", found) ? found.source.iccProfile : Magick::Blob());
       }},
      {"the output profile a render job learned, once the window applied it",
       [&] {
         applyOutputWriteBack(project, &profiles, learned);
         return std::make_pair(profiles.outputProfile(), learned.outputProfile);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [kept, handed] = c.hand();
    ASSERT_EQ(handed.length(), kept.length());
    constexpr int kRounds = 200000;
    std::thread other([&theirs = handed] {
      for (int i = 0; i < kRounds; ++i) {
        Magick::Blob copy = theirs;
        Magick::Blob another(copy);
      }
    });
    for (int i = 0; i < kRounds; ++i) {
      Magick::Blob copy = kept;
      Magick::Blob another(copy);
    }
    other.join();
    EXPECT_NE(handed.data(), kept.data());
    EXPECT_EQ(std::memcmp(handed.data(), kept.data(), kept.length()), 0);
  }
}

}  // namespace
}  // namespace mtr::app::test

// A foreground's key made off the GUI thread: which renders hand their key
// to a job, that an adopted job's key renders exactly as the render keys
// the photo itself, and that a job whose photo, source or key items changed
// before it came back is never taken.

#include "app/render/foregroundkeyjob.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/files/recentphotosources.h"
#include "app/items/autochromakeyitem.h"
#include "app/items/cropkeyitem.h"
#include "app/items/erodekeyitem.h"
#include "app/items/keylist.h"
#include "app/items/renderitemfactory.h"
#include "app/items/transformationtransformitem.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/render/layergeometry.h"
#include "app/render/renderprocessor.h"
#include "rendertestsupport.h"

namespace mtr::app::test {
namespace {

// Sources that never find the system short of memory.
class TestedSources : public RecentPhotoSources {
public:
  using RecentPhotoSources::RecentPhotoSources;
  std::int64_t availableMemory() const override { return -1; }
};

std::shared_ptr<AutoChromaKeyItem> chromaKeyOf(ForegroundImageLayer& layer) {
  KeyList& keys = layer.settings()->keyList();
  const auto found = findItemByType(keys.begin(), keys.end(), kAutoChromaKeyItem, false);
  if (found != keys.end()) return std::dynamic_pointer_cast<AutoChromaKeyItem>(*found);
  auto made = std::dynamic_pointer_cast<AutoChromaKeyItem>(createKeyItem(QStringLiteral("autoChromaKeyItem")));
  keys.append(made);
  return made;
}

// Runs the job on a thread of its own, as the canvas does.
int runOffThread(ForegroundKeyJob& job) {
  int result = -1;
  std::thread worker([&] { result = job.run(); });
  worker.join();
  return result;
}

// Public: the cases' set-ups are lambdas over the fixture.
class ForegroundKeyJobTest : public ::testing::Test {
public:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    greenPath = writePng(dir, QStringLiteral("green"), greenScreenPhoto(40, 30, 20, 15, 8));
    otherPath = writePng(dir, QStringLiteral("other"), greenScreenPhoto(40, 30, 12, 10, 6));
    bgPath = writePng(dir, QStringLiteral("bg"), solid(50, 40, {200, 0, 0, 255}));
    reset();
  }

  // A document of its own for each case: the backdrop loaded, two photos,
  // the first current and not loaded.
  void reset() {
    document = blankProject(40, 30);
    backdrop = addBackground(*document, bgPath, QSize(50, 40));
    green = addForeground(*document, greenPath, QSize(40, 30));
    other = addForeground(*document, otherPath, QSize(40, 30));
    document->layerManager()->setCurrentForegroundId(green->id());
    backdropPhoto = decoded(bgPath);
    processor = std::make_unique<RenderProcessor>(document, 1, screen, QString());
    ASSERT_EQ(processor->loadLayerImage(backdrop, backdropPhoto), 0);
  }

  // The picture a render pipeline of its own makes of the document as it
  // stands, keying the current photo itself.
  QImage renderedAfresh(int level) {
    RenderProcessor fresh(document, 1, screen, QString());
    const auto current = document->layerManager()->foregroundLayer(document->layerManager()->currentForegroundId());
    EXPECT_EQ(fresh.loadLayerImage(backdrop, backdropPhoto), 0);
    EXPECT_EQ(fresh.loadLayerImage(current, decoded(current->path())), 0);
    QImage picture;
    EXPECT_EQ(fresh.renderCanvas(nullptr, level, picture), 0);
    return picture;
  }

  // Every job the render asks for made and taken, as the canvas does; the
  // number taken.
  int keyOffThread(int level) {
    int adopted = 0;
    while (const std::shared_ptr<ForegroundKeyJob> job = processor->foregroundKeyJob(level)) {
      EXPECT_EQ(runOffThread(*job), 0);
      if (!processor->adoptForegroundKey(*job) || ++adopted > 3) break;
    }
    return adopted;
  }

  // The photo shown, then another, then the photo again from the source
  // kept for it with its key parked there; `meanwhile` runs while the other
  // photo is on show.
  void showAgainFromItsKeptSource(TestedSources& sources, const std::function<void()>& meanwhile) {
    const auto layers = document->layerManager();
    ASSERT_EQ(processor->loadLayerImage(green, decoded(greenPath)), 0);
    QImage shown;
    ASSERT_EQ(processor->renderCanvas(nullptr, 0, shown), 0);
    KeptPhotoSource kept;
    kept.source = processor->layerSource(green->id());
    kept.detectedBackdrop = green->detectedBackdrop();
    kept.detectedKeyColor = green->detectedKeyColor();
    sources.keep(RecentPhotoSources::stampOf(greenPath), "v", kept);
    processor->removeLayer(green->id(), kForegroundLayer);
    layers->setCurrentForegroundId(other->id());
    ASSERT_EQ(processor->loadLayerImage(other, decoded(otherPath)), 0);
    ASSERT_EQ(processor->renderCanvas(nullptr, 0, shown), 0);
    meanwhile();
    processor->removeLayer(other->id(), kForegroundLayer);
    layers->setCurrentForegroundId(green->id());
    ASSERT_EQ(processor->loadForegroundSource(green, kept), 0);
  }

  QTemporaryDir dir;
  QString greenPath, otherPath, bgPath;
  std::shared_ptr<Project> document;
  std::shared_ptr<ImageLayer> backdrop;
  std::shared_ptr<ForegroundImageLayer> green, other;
  Magick::Image backdropPhoto;
  std::unique_ptr<RenderProcessor> processor;
  const QRect screen{0, 0, 64, 48};
};

// The settled picture is the render's own, to the byte, for a photo at
// full size and at the preview level, placed and keyed by several items,
// and the render then keys nothing.
TEST_F(ForegroundKeyJobTest, AnAdoptedKeyRendersAsTheRenderKeysThePhoto) {
  struct Case {
    const char* name;
    int level;
    std::function<void(ForegroundImageLayer&)> setUp;
  };
  const std::vector<Case> cases = {
      {"full size", 0, [](ForegroundImageLayer&) {}},
      {"preview level", 3, [](ForegroundImageLayer&) {}},
      {"placed, cropped and eroded", 0,
       [](ForegroundImageLayer& photo) {
         TransformList& placements = photo.settings()->transformList();
         if (!transformationItemOf(placements)) {
           placements.append(createTransformItem(QStringLiteral("transformationTransformItem")));
         }
         const auto placement = transformationItemOf(placements);
         placement->setTranslateX(0.2);
         placement->setScaleX(0.8);
         placement->setRotation(12.0);
         auto crop = std::dynamic_pointer_cast<CropKeyItem>(createKeyItem(QStringLiteral("cropKeyItem")));
         crop->setLeft(0.3);
         photo.settings()->keyList().append(crop);
         auto erode = std::dynamic_pointer_cast<ErodeKeyItem>(createKeyItem(QStringLiteral("erodeKeyItem")));
         erode->setDistance(2);
         photo.settings()->keyList().append(erode);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    c.setUp(*green);
    ASSERT_EQ(processor->loadLayerImage(green, decoded(greenPath)), 0);
    const int runs = processor->keyChainRuns();
    EXPECT_EQ(keyOffThread(c.level), 1);
    QImage picture;
    ASSERT_EQ(processor->renderCanvas(nullptr, c.level, picture), 0);
    EXPECT_EQ(processor->keyChainRuns() - runs, 1) << "keyed again in the render";
    EXPECT_EQ(picture, renderedAfresh(c.level));
  }
}

// The canvas takes a key back as soon as it comes, while the task of the
// worker that made it may still hold the job: the render uses the key
// taken all the same, and does not key the photo again inside the paint.
TEST_F(ForegroundKeyJobTest, AKeyTakenWhileItsJobIsStillHeldIsNotMadeAgain) {
  for (const int level : {0, 3}) {
    SCOPED_TRACE(level);
    reset();
    ASSERT_EQ(processor->loadLayerImage(green, decoded(greenPath)), 0);
    const std::shared_ptr<ForegroundKeyJob> held = processor->foregroundKeyJob(level);
    ASSERT_TRUE(held);
    ASSERT_EQ(runOffThread(*held), 0);
    ASSERT_TRUE(processor->adoptForegroundKey(*held));
    const int runs = processor->keyChainRuns();
    QImage picture;
    ASSERT_EQ(processor->renderCanvas(nullptr, level, picture), 0);
    EXPECT_EQ(processor->keyChainRuns(), runs) << "keyed again in the render";
    EXPECT_EQ(picture, renderedAfresh(level));
  }
}

// Only a photo the render would key from a source it has not keyed with
// these items gets a job; an edit of the photo on show keys in the render,
// where the user sees it at once.
TEST_F(ForegroundKeyJobTest, OnlyAPhotoNotKeyedWithItsItemsGetsAJob) {
  struct Case {
    const char* name;
    std::function<void(ForegroundKeyJobTest&)> setUp;
    bool job;
  };
  const auto load = [](ForegroundKeyJobTest& t) {
    ASSERT_EQ(t.processor->loadLayerImage(t.green, decoded(t.greenPath)), 0);
  };
  const auto loadAndRender = [load](ForegroundKeyJobTest& t) {
    load(t);
    QImage picture;
    ASSERT_EQ(t.processor->renderCanvas(nullptr, 0, picture), 0);
  };
  const std::vector<Case> cases = {
      {"just decoded", load, true},
      {"keyed by a render", loadAndRender, false},
      {"edited after its key",
       [loadAndRender](ForegroundKeyJobTest& t) {
         loadAndRender(t);
         chromaKeyOf(*t.green)->setGain(40.0);
         t.processor->setLayerCacheFlag(t.green->id(), kForegroundLayer, kRenderStageKey, 0, false);
       },
       false},
      {"in pick mode",
       [load](ForegroundKeyJobTest& t) {
         load(t);
         t.processor->setPickMode(true);
       },
       false},
      {"with the photos switched off",
       [load](ForegroundKeyJobTest& t) {
         load(t);
         t.document->layerManager()->foregroundLayerList()->setEnabled(false);
       },
       false},
      {"not loaded", [](ForegroundKeyJobTest&) {}, false},
      {"shown again with its parked key",
       [](ForegroundKeyJobTest& t) {
         TestedSources sources(2, 0);
         t.showAgainFromItsKeptSource(sources, [] {});
       },
       false},
      {"shown again, its key items changed meanwhile",
       [](ForegroundKeyJobTest& t) {
         TestedSources sources(2, 0);
         t.showAgainFromItsKeptSource(sources, [&t] { chromaKeyOf(*t.green)->setGain(40.0); });
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    c.setUp(*this);
    EXPECT_EQ(processor->foregroundKeyJob(0) != nullptr, c.job);
  }

  // The job of a photo shown again with other items renders as a fresh key.
  reset();
  TestedSources sources(2, 0);
  showAgainFromItsKeptSource(sources, [this] { chromaKeyOf(*green)->setGain(40.0); });
  EXPECT_EQ(keyOffThread(0), 1);
  QImage picture;
  ASSERT_EQ(processor->renderCanvas(nullptr, 0, picture), 0);
  EXPECT_EQ(picture, renderedAfresh(0));
}

// The key is made in the photo's own keyed image, as the render makes it:
// a second picture of the photo's size would stand beside it (96 MB for a
// camera photo) and take the window past its memory budget.
TEST_F(ForegroundKeyJobTest, TheKeyIsMadeInThePhotosOwnKeyedImage) {
  ASSERT_EQ(processor->loadLayerImage(green, decoded(greenPath)), 0);
  const orv::image::OvImage8* own = processor->keyedImage(0).get();
  ASSERT_TRUE(own);
  EXPECT_EQ(keyOffThread(0), 1);
  EXPECT_EQ(processor->keyedImage(0).get(), own);
  QImage picture;
  ASSERT_EQ(processor->renderCanvas(nullptr, 0, picture), 0);
  EXPECT_EQ(picture, renderedAfresh(0));
}

// The paint that follows the key draws into the view's buffers: the job
// has every page of them backed first, off the GUI thread, so that a big
// window's first paint takes no page fault for them.
TEST_F(ForegroundKeyJobTest, TheJobBacksTheViewBuffersThePaintDrawsInto) {
  processor = std::make_unique<RenderProcessor>(document, 1, QRect(0, 0, 1400, 900), QString());
  ASSERT_EQ(processor->loadLayerImage(backdrop, backdropPhoto), 0);
  ASSERT_EQ(processor->loadLayerImage(green, decoded(greenPath)), 0);
  const std::vector<orv::image::OvImage8Ptr> buffers = {processor->transformedImage(green->id(), 0),
                                                        processor->layerResult(green->id(), 0),
                                                        processor->compositeImage(0)};
  const long page = sysconf(_SC_PAGESIZE);
  const auto unbacked = [page](const orv::image::OvImage8& buffer) {
    std::vector<unsigned char> resident((buffer.byteSize() + page - 1) / page);
    EXPECT_EQ(mincore(buffer.data(), buffer.byteSize(), resident.data()), 0);
    return std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) == 0; });
  };
  for (const auto& buffer : buffers) {
    ASSERT_TRUE(buffer);
    ASSERT_GE(buffer->byteSize(), orv::image::kPixelMemoryMappedFrom);
    // Cleared and not yet drawn into, so giving the pages back changes
    // nothing they hold; a mapping kept from an earlier case may still be
    // backed otherwise.
    ASSERT_EQ(madvise(buffer->data(), buffer->byteSize(), MADV_DONTNEED), 0);
    ASSERT_GT(unbacked(*buffer), 0);
  }
  const std::shared_ptr<ForegroundKeyJob> job = processor->foregroundKeyJob(0);
  ASSERT_TRUE(job);
  ASSERT_EQ(runOffThread(*job), 0);
  for (const auto& buffer : buffers) EXPECT_EQ(unbacked(*buffer), 0);
  ASSERT_TRUE(processor->adoptForegroundKey(*job));
  QImage picture;
  ASSERT_EQ(processor->renderCanvas(nullptr, 0, picture), 0);
  RenderProcessor fresh(document, 1, QRect(0, 0, 1400, 900), QString());
  ASSERT_EQ(fresh.loadLayerImage(backdrop, backdropPhoto), 0);
  ASSERT_EQ(fresh.loadLayerImage(green, decoded(greenPath)), 0);
  QImage expected;
  ASSERT_EQ(fresh.renderCanvas(nullptr, 0, expected), 0);
  EXPECT_EQ(picture, expected);
}

// Whatever changes on the GUI thread while the job runs, a key that is no
// longer the one the render would make is dropped, and the picture that
// follows is the render's own of the document as it stands.
TEST_F(ForegroundKeyJobTest, AKeyThatNoLongerFitsIsDropped) {
  struct Case {
    const char* name;
    std::function<void(ForegroundKeyJobTest&)> change;
  };
  const std::vector<Case> cases = {
      {"a key item changed", [](ForegroundKeyJobTest& t) { chromaKeyOf(*t.green)->setGain(40.0); }},
      {"a key item added",
       [](ForegroundKeyJobTest& t) {
         auto erode = std::dynamic_pointer_cast<ErodeKeyItem>(createKeyItem(QStringLiteral("erodeKeyItem")));
         erode->setDistance(2);
         t.green->settings()->keyList().append(erode);
       }},
      {"another photo made current",
       [](ForegroundKeyJobTest& t) {
         t.processor->removeLayer(t.green->id(), kForegroundLayer);
         t.document->layerManager()->setCurrentForegroundId(t.other->id());
         ASSERT_EQ(t.processor->loadLayerImage(t.other, decoded(t.otherPath)), 0);
       }},
      {"the photo decoded again",
       [](ForegroundKeyJobTest& t) { ASSERT_EQ(t.processor->loadLayerImage(t.green, decoded(t.greenPath)), 0); }},
      {"keyed by a render",
       [](ForegroundKeyJobTest& t) {
         QImage picture;
         ASSERT_EQ(t.processor->renderCanvas(nullptr, 0, picture), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    ASSERT_EQ(processor->loadLayerImage(green, decoded(greenPath)), 0);
    const std::shared_ptr<ForegroundKeyJob> job = processor->foregroundKeyJob(0);
    ASSERT_TRUE(job);
    // The change is made while the job runs: it reads nothing of it.
    std::thread worker([&] { job->run(); });
    c.change(*this);
    worker.join();
    ASSERT_EQ(job->result(), 0);
    EXPECT_FALSE(processor->adoptForegroundKey(*job));
    keyOffThread(0);
    QImage picture;
    ASSERT_EQ(processor->renderCanvas(nullptr, 0, picture), 0);
    EXPECT_EQ(picture, renderedAfresh(0));
  }
}

// A job for a photo the canvas has left (another shown, or the photo loaded
// again) before it ran keys nothing and lets go of the photo's key at once:
// finished as it would have been, it would have held a key, a drawing and
// their scratch beside the next photo's decode and key.
TEST_F(ForegroundKeyJobTest, AJobForAPhotoLeftBeforeItRanKeysNothing) {
  const std::vector<std::pair<const char*, std::function<void(ForegroundKeyJobTest&)>>> cases = {
      {"another photo made current",
       [](ForegroundKeyJobTest& t) {
         t.processor->removeLayer(t.green->id(), kForegroundLayer);
         t.document->layerManager()->setCurrentForegroundId(t.other->id());
         ASSERT_EQ(t.processor->loadLayerImage(t.other, decoded(t.otherPath)), 0);
       }},
      {"the photo decoded again",
       [](ForegroundKeyJobTest& t) { ASSERT_EQ(t.processor->loadLayerImage(t.green, decoded(t.greenPath)), 0); }},
  };
  for (const auto& [name, leave] : cases) {
    SCOPED_TRACE(name);
    reset();
    ASSERT_EQ(processor->loadLayerImage(green, decoded(greenPath)), 0);
    const std::shared_ptr<ForegroundKeyJob> job = processor->foregroundKeyJob(0);
    ASSERT_TRUE(job);
    const std::weak_ptr<orv::image::OvImage8> target = processor->keyedImage(0);
    leave(*this);
    const int runs = processor->keyChainRuns();
    EXPECT_EQ(runOffThread(*job), 0);
    EXPECT_TRUE(target.expired()) << "the key the photo no longer needs is still held";
    EXPECT_FALSE(processor->adoptForegroundKey(*job));
    EXPECT_EQ(processor->keyChainRuns(), runs);
    // The render makes the key of the photo shown now, as it stands.
    keyOffThread(0);
    QImage picture;
    ASSERT_EQ(processor->renderCanvas(nullptr, 0, picture), 0);
    EXPECT_EQ(picture, renderedAfresh(0));
  }
}

}  // namespace
}  // namespace mtr::app::test

// Switching photos in the Import list: a photo shown a moment ago comes back
// with the source the canvas kept of it, without a decode, unless its file
// changed since.

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

#include "app/color/colorprofilemanager.h"
#include "app/files/recentphotosources.h"
#include "app/render/renderprocessor.h"
#include "medialisttestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

class PhotoSwitch : public test::MediaListTest {
protected:
  void SetUp() override {
    test::MediaListTest::SetUp();
    document->setRenderProcessor(std::make_shared<app::RenderProcessor>(project, 1, QRect(0, 0, 64, 48), QString()));
    app::RecentPhotoSources::instance().release();
  }
  void TearDown() override {
    app::RecentPhotoSources::instance().release();
    test::MediaListTest::TearDown();
  }

  // The single record of the last decode hand-over.
  app::BatchImageData handedOver() const {
    const QVariantList list = last(DataFieldLoadLayerImage).value.toList();
    EXPECT_EQ(list.size(), 1);
    return list.value(0).value<app::BatchImageData>();
  }

  // What the canvas keeps once it has built a record's source.
  static app::KeptPhotoSource builtFrom(const app::BatchImageData& record) {
    app::KeptPhotoSource kept;
    auto image = std::make_shared<orv::image::OvImage8>(int(record.image.columns()), int(record.image.rows()), 1, true);
    kept.source.imagesByLevel.insert(0, image);
    kept.detectedBackdrop = 2;
    return kept;
  }
};

TEST_F(PhotoSwitch, BackToThePhotoShownJustBeforeTakesItsKeptSourceUntilItsFileChanges) {
  const auto anna = addForeground("anna", photo("anna.png", QSize(64, 48), QColor(40, 180, 60)));
  const auto bert = addForeground("bert");
  settle();
  ASSERT_EQ(layers->currentForegroundId(), anna->id());
  const app::BatchImageData first = handedOver();
  ASSERT_EQ(first.layerId, anna->id());
  ASSERT_TRUE(first.image.isValid());
  EXPECT_TRUE(first.kept.isEmpty());
  // The request says how sources are made now and which file was decoded.
  EXPECT_EQ(first.sourceVariant,
            app::foregroundSourceVariant(document->colorProfileManager().get(), *document->renderProcessor()));
  ASSERT_FALSE(first.sourceVariant.isEmpty());
  EXPECT_EQ(first.stamp, app::RecentPhotoSources::stampOf(anna->path()));
  const app::KeptPhotoSource kept = builtFrom(first);
  app::RecentPhotoSources::instance().keep(first.stamp, first.sourceVariant, kept);

  foregrounds->makeCurrent(bert->id());
  const app::BatchImageData other = handedOver();
  EXPECT_EQ(other.layerId, bert->id());
  EXPECT_TRUE(other.image.isValid());
  EXPECT_TRUE(other.kept.isEmpty());

  foregrounds->makeCurrent(anna->id());
  const app::BatchImageData back = handedOver();
  EXPECT_EQ(back.layerId, anna->id());
  EXPECT_EQ(back.result, 1000);
  EXPECT_FALSE(back.image.isValid()) << "decoded although its source was kept";
  EXPECT_EQ(back.kept.source.imagesByLevel.value(0), kept.source.imagesByLevel.value(0));
  EXPECT_EQ(back.kept.detectedBackdrop, 2);

  // Rewritten with other pixels, its time a nanosecond on: decoded afresh.
  photo("anna.png", QSize(64, 48), QColor(200, 30, 30));
  const std::int64_t seconds = first.stamp.file.modifiedNs / 1000000000;
  const long nanoseconds = long(first.stamp.file.modifiedNs % 1000000000);
  const struct timespec times[2] = {{seconds, 0}, {seconds, (nanoseconds + 1) % 1000000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(anna->path()).constData(), times, 0), 0);
  foregrounds->makeCurrent(bert->id());
  foregrounds->makeCurrent(anna->id());
  const app::BatchImageData rewritten = handedOver();
  EXPECT_EQ(rewritten.layerId, anna->id());
  EXPECT_TRUE(rewritten.kept.isEmpty());
  ASSERT_TRUE(rewritten.image.isValid());
  const Magick::Color centre = rewritten.image.pixelColor(32, 24);
  EXPECT_GT(centre.redQuantum(), centre.greenQuantum()) << "the new pixels, not the kept ones";
  EXPECT_NE(rewritten.stamp, first.stamp);

  // Colours converted to another profile, or always to the photo's own:
  // nothing is looked up.
  document->colorProfileManager()->setEnabled(true);
  document->colorProfileManager()->setAlwaysUseEmbedded(true);
  app::RecentPhotoSources::instance().keep(rewritten.stamp, rewritten.sourceVariant, builtFrom(rewritten));
  foregrounds->makeCurrent(bert->id());
  foregrounds->makeCurrent(anna->id());
  EXPECT_TRUE(handedOver().sourceVariant.isEmpty());
  EXPECT_TRUE(handedOver().kept.isEmpty());
  EXPECT_TRUE(handedOver().image.isValid());
}

}  // namespace

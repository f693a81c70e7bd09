// Switching photos in the Import list: a photo shown a moment ago comes back
// with the source the canvas kept of it, without a decode, unless its file
// changed since.

#include <QFile>
#include <QImage>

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

  // Rewritten with other pixels: decoded afresh, whether its time moved on by
  // a nanosecond or its writer put its size and time back (a copy that keeps
  // times, `touch -r`), which only the status-change time tells. The BMP's
  // length depends on its size alone.
  QImage green(64, 48, QImage::Format_RGB32);
  green.fill(QColor(40, 180, 60));
  ASSERT_TRUE(green.save(folder.filePath("cleo.bmp"), "BMP"));
  const auto cleo = addForeground("cleo", folder.filePath("cleo.bmp"));
  settle();
  struct Case {
    const char* what;
    app::ForegroundImageLayerPtr photo;
    const char* format;
    bool timePutBack;
  };
  app::BatchImageData rewritten;
  for (const Case& c : {Case{"its time a nanosecond on", anna, "PNG", false},
                        Case{"its size and time put back", cleo, "BMP", true}}) {
    SCOPED_TRACE(c.what);
    foregrounds->makeCurrent(c.photo->id());
    const app::BatchImageData shown = handedOver();
    ASSERT_EQ(shown.layerId, c.photo->id());
    app::RecentPhotoSources::instance().keep(shown.stamp, shown.sourceVariant,
                                             shown.kept.isEmpty() ? builtFrom(shown) : shown.kept);
    foregrounds->makeCurrent(bert->id());
    foregrounds->makeCurrent(c.photo->id());
    ASSERT_FALSE(handedOver().kept.isEmpty()) << "not kept before the rewrite";

    const QByteArray path = QFile::encodeName(c.photo->path());
    struct stat before {};
    ASSERT_EQ(::stat(path.constData(), &before), 0);
    QImage red(64, 48, QImage::Format_RGB32);
    red.fill(QColor(200, 30, 30));
    ASSERT_TRUE(red.save(c.photo->path(), c.format));
    timespec times[2] = {before.st_atim, before.st_mtim};
    if (!c.timePutBack) times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    if (c.timePutBack) {
      struct stat after {};
      ASSERT_EQ(::stat(path.constData(), &after), 0);
      ASSERT_EQ(after.st_size, before.st_size);
      ASSERT_EQ(after.st_ino, before.st_ino);
      ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
      ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }

    foregrounds->makeCurrent(bert->id());
    foregrounds->makeCurrent(c.photo->id());
    rewritten = handedOver();
    EXPECT_EQ(rewritten.layerId, c.photo->id());
    EXPECT_TRUE(rewritten.kept.isEmpty()) << "the kept source of the file before came back";
    ASSERT_TRUE(rewritten.image.isValid());
    const Magick::Color centre = rewritten.image.pixelColor(32, 24);
    EXPECT_GT(centre.redQuantum(), centre.greenQuantum()) << "the new pixels, not the kept ones";
    EXPECT_NE(rewritten.stamp, shown.stamp);
  }

  // Colours converted to another profile, or always to the photo's own:
  // nothing is looked up.
  document->colorProfileManager()->setEnabled(true);
  document->colorProfileManager()->setAlwaysUseEmbedded(true);
  app::RecentPhotoSources::instance().keep(rewritten.stamp, rewritten.sourceVariant, builtFrom(rewritten));
  foregrounds->makeCurrent(bert->id());
  foregrounds->makeCurrent(cleo->id());
  EXPECT_TRUE(handedOver().sourceVariant.isEmpty());
  EXPECT_TRUE(handedOver().kept.isEmpty());
  EXPECT_TRUE(handedOver().image.isValid());
}

}  // namespace

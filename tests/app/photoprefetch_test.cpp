#include "app/files/photoprefetch.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "imagefiletestsupport.h"

namespace mtr::app {
namespace {

QByteArray prefetchJpeg(int width, int height, unsigned char shade) {
  return test::encode(test::makeImage(width, height,
                          [&](int x, int y) {
                            return test::Bgra{shade, static_cast<unsigned char>(x * 7), static_cast<unsigned char>(y * 5),
                                              255};
                          }),
                "JPEG");
}

TEST(PhotoPrefetchTest, HandsItsDecodeOverOnceAndOnlyForItsOwnFile) {
  QTemporaryDir dir;
  const QString photo = dir.filePath("photo.jpg");
  const QString other = dir.filePath("other.jpg");
  ASSERT_TRUE(test::writeFile(photo, prefetchJpeg(40, 30, 90)));
  ASSERT_TRUE(test::writeFile(other, prefetchJpeg(40, 30, 20)));
  Magick::Image expected;
  ASSERT_EQ(loadPhoto(photo, expected), kIoSuccess);

  PhotoPrefetch prefetch;
  prefetch.start(photo);
  Magick::Image image;
  int result = 0;
  EXPECT_FALSE(prefetch.take(other, image, result));
  EXPECT_TRUE(prefetch.isHolding());
  ASSERT_TRUE(prefetch.take(photo, image, result));
  EXPECT_EQ(result, kIoSuccess);
  EXPECT_EQ(test::bgraOf(image), test::bgraOf(expected));
  EXPECT_FALSE(prefetch.isHolding());
  EXPECT_FALSE(prefetch.take(photo, image, result));

  // A file that cannot be read is handed over as the decode found it.
  const QString broken = dir.filePath("broken.jpg");
  ASSERT_TRUE(test::writeFile(broken, QByteArray("\xff\xd8 not a photo")));
  prefetch.start(broken);
  ASSERT_TRUE(prefetch.take(broken, image, result));
  EXPECT_NE(result, kIoSuccess);
}

TEST(PhotoPrefetchTest, NothingIsHandedOverForAFileWrittenOrRemovedSinceOrAfterRelease) {
  QTemporaryDir dir;
  const QString photo = dir.filePath("photo.jpg");
  ASSERT_TRUE(test::writeFile(photo, prefetchJpeg(40, 30, 90)));
  PhotoPrefetch prefetch;
  Magick::Image image;
  int result = 0;

  prefetch.start(photo);
  // Another size and another length: the decode under way is not its pixels.
  ASSERT_TRUE(test::writeFile(photo, prefetchJpeg(64, 48, 200)));
  EXPECT_FALSE(prefetch.take(photo, image, result));
  EXPECT_FALSE(prefetch.isHolding());

  // Gone since: dropped by the first request for it.
  prefetch.start(photo);
  ASSERT_TRUE(QFile::remove(photo));
  EXPECT_FALSE(prefetch.take(photo, image, result));
  EXPECT_FALSE(prefetch.isHolding());

  ASSERT_TRUE(test::writeFile(photo, prefetchJpeg(40, 30, 90)));
  prefetch.start(photo);
  prefetch.release();
  EXPECT_FALSE(prefetch.isHolding());
  EXPECT_FALSE(prefetch.take(photo, image, result));

  // A file that is gone starts nothing.
  prefetch.start(dir.filePath("missing.jpg"));
  EXPECT_FALSE(prefetch.isHolding());
}

}  // namespace
}  // namespace mtr::app

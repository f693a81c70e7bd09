#include "app/files/photoprefetch.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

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
  prefetch.start(photo, false);
  Magick::Image image;
  int result = 0;
  EXPECT_FALSE(prefetch.take(other, false, image, result));
  EXPECT_TRUE(prefetch.isHolding());
  // Decoded without colour management: a CMYK photo's colours would differ.
  EXPECT_FALSE(prefetch.take(photo, true, image, result));
  EXPECT_TRUE(prefetch.isHolding());
  ASSERT_TRUE(prefetch.take(photo, false, image, result));
  EXPECT_EQ(result, kIoSuccess);
  EXPECT_EQ(test::bgraOf(image), test::bgraOf(expected));
  EXPECT_FALSE(prefetch.isHolding());
  EXPECT_FALSE(prefetch.take(photo, false, image, result));

  // A file that cannot be read is handed over as the decode found it.
  const QString broken = dir.filePath("broken.jpg");
  ASSERT_TRUE(test::writeFile(broken, QByteArray("\xff\xd8 not a photo")));
  prefetch.start(broken, false);
  ASSERT_TRUE(prefetch.take(broken, false, image, result));
  EXPECT_NE(result, kIoSuccess);
}

TEST(PhotoPrefetchTest, NothingIsHandedOverForAFileWrittenOrRemovedSinceOrAfterRelease) {
  QTemporaryDir dir;
  const QString photo = dir.filePath("photo.jpg");
  ASSERT_TRUE(test::writeFile(photo, prefetchJpeg(40, 30, 90)));
  PhotoPrefetch prefetch;
  Magick::Image image;
  int result = 0;

  prefetch.start(photo, false);
  // Another size and another length: the decode under way is not its pixels.
  ASSERT_TRUE(test::writeFile(photo, prefetchJpeg(64, 48, 200)));
  EXPECT_FALSE(prefetch.take(photo, false, image, result));
  EXPECT_FALSE(prefetch.isHolding());

  // Gone since: dropped by the first request for it.
  prefetch.start(photo, false);
  ASSERT_TRUE(QFile::remove(photo));
  EXPECT_FALSE(prefetch.take(photo, false, image, result));
  EXPECT_FALSE(prefetch.isHolding());

  ASSERT_TRUE(test::writeFile(photo, prefetchJpeg(40, 30, 90)));
  prefetch.start(photo, false);
  prefetch.release();
  EXPECT_FALSE(prefetch.isHolding());
  EXPECT_FALSE(prefetch.take(photo, false, image, result));

  // A file that is gone starts nothing.
  prefetch.start(dir.filePath("missing.jpg"), false);
  EXPECT_FALSE(prefetch.isHolding());
}

// Sets the file's modification time to the nanosecond.
bool prefetchSetModified(const QString& path, const timespec& when) {
  const timespec times[2] = {when, when};
  return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// Another picture of the same length that even keeps the time to the
// second, or to the millisecond: only the file or its time to the
// nanosecond tells that the decode under way is not of it.
TEST(PhotoPrefetchTest, NothingIsHandedOverForAnotherPictureOfTheSameLengthAndSecond) {
  struct Case {
    const char* what;
    bool renamedOver;  // a new file renamed over the name, else rewritten in place
    long laterNs;      // the new version's time after the old one's
  };
  for (const Case& c : {Case{"renamed over it, the same time kept", true, 0},
                        Case{"rewritten in place within the millisecond", false, 1000}}) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString photo = dir.filePath("photo.bmp");
    // Two BMPs of one size are of one length.
    const QByteArray first = test::encode(test::solid(40, 30, test::Bgra{90, 60, 30, 255}), "BMP");
    const QByteArray second = test::encode(test::solid(40, 30, test::Bgra{20, 200, 240, 255}), "BMP");
    ASSERT_EQ(first.size(), second.size());
    ASSERT_TRUE(test::writeFile(photo, first));
    const timespec when{1700000000, 500000000};
    ASSERT_TRUE(prefetchSetModified(photo, when));

    PhotoPrefetch prefetch;
    prefetch.start(photo, false);
    if (c.renamedOver) {
      const QString incoming = dir.filePath("incoming.bmp");
      ASSERT_TRUE(test::writeFile(incoming, second));
      ASSERT_TRUE(prefetchSetModified(incoming, when));
      ASSERT_EQ(std::rename(QFile::encodeName(incoming).constData(), QFile::encodeName(photo).constData()), 0);
    } else {
      ASSERT_TRUE(test::writeFile(photo, second));
      ASSERT_TRUE(prefetchSetModified(photo, timespec{when.tv_sec, when.tv_nsec + c.laterNs}));
    }
    Magick::Image image;
    int result = 0;
    EXPECT_FALSE(prefetch.take(photo, false, image, result)) << "the decode of the earlier version was handed over";
    EXPECT_FALSE(prefetch.isHolding());
  }
}

}  // namespace
}  // namespace mtr::app

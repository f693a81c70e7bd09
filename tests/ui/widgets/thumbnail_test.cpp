// The animated thumbnail's picture and clicks, and the fade.

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "kittestsupport.h"
#include "ui/widgets/animatedthumbnail.h"
#include "ui/widgets/fadeoverlay.h"

using namespace mtr::ui::common;
using namespace mtr::ui::common::test;

namespace {

// Red on the outer quarter of the long side, green in the middle, so the
// centre square is all green.
QPixmap bandedPicture(QSize size) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QPainter painter(&image);
  // For 120 x 80 the side is 80 and the square starts at (120 - 80) / 2 = 20, which leaves red
  // bands 20 pixels wide at the left and right. For 80 x 120 the bands lie at the top and bottom.
  const bool wide = size.width() > size.height();
  const int side = qMin(size.width(), size.height());
  const QRect centre = wide ? QRect((size.width() - side) / 2, 0, side, side)
                            : QRect(0, (size.height() - side) / 2, side, side);
  painter.fillRect(centre, Qt::green);
  // Painting has to be finished before the image is turned into a pixmap.
  painter.end();
  return QPixmap::fromImage(image);
}

}  // namespace

TEST(AnimatedThumbnail, ShowsTheCentreSquareOfThePicture) {
  for (QSize size : {QSize(120, 80), QSize(80, 120)}) {
    SCOPED_TRACE(size.width());
    AnimatedThumbnail thumbnail(QSize(60, 60));
    EXPECT_TRUE(thumbnail.isLoading());
    thumbnail.setThumbnail(bandedPicture(size));
    EXPECT_FALSE(thumbnail.isLoading());
    const QImage shown = thumbnail.pixmap().toImage();
    ASSERT_EQ(shown.size(), QSize(60, 60));
    // The points near the corners are the telling ones: if the whole 120 x 80 picture were
    // squeezed into 60 x 60, the red bands would still be 10 pixels wide and (1, 1) would be red,
    // whose green part is 0.
    for (QPoint p : {QPoint(1, 1), QPoint(58, 58), QPoint(30, 30), QPoint(1, 58)})
      EXPECT_EQ(shown.pixelColor(p).green(), 255) << p.x() << "," << p.y();
  }
  AnimatedThumbnail exact(QSize(60, 60));
  const QPixmap same = bandedPicture(QSize(60, 60));
  exact.setThumbnail(same);
  // An equal cache key means the same pixmap data, so a picture that already fits was not scaled
  // or copied.
  EXPECT_EQ(exact.pixmap().cacheKey(), same.cacheKey()) << "shown unchanged";
  exact.setThumbnail(QPixmap());
  EXPECT_TRUE(exact.isLoading());
}

TEST(AnimatedThumbnail, ClickNeedsPressAndReleaseInside) {
  AnimatedThumbnail thumbnail(QSize(60, 60));
  QSignalSpy clicked(&thumbnail, &AnimatedThumbnail::SignalClicked);
  press(&thumbnail, QPoint(30, 30));
  move(&thumbnail, QPoint(90, 30));
  release(&thumbnail, QPoint(90, 30));
  EXPECT_EQ(clicked.count(), 0);
  press(&thumbnail, QPoint(30, 30));
  release(&thumbnail, QPoint(31, 30));
  EXPECT_EQ(clicked.count(), 1);
  // The press before was used up by the click just counted.
  release(&thumbnail, QPoint(31, 30));
  EXPECT_EQ(clicked.count(), 1) << "a release without a press";
}

TEST(AnimatedThumbnail, IndicatorTurnsWhileLoading) {
  AnimatedThumbnail thumbnail(QSize(60, 60));
  const QImage first = thumbnail.grab().toImage();
  // The slot is stepped by hand, so the test need not wait for a timer.
  for (int i = 0; i < 5; ++i) thumbnail.SlotUpdateAnimation();
  EXPECT_NE(thumbnail.grab().toImage(), first);
}

TEST(FadeOverlay, FadeAlwaysStartsFromTheFixedValueAndReportsTheEnd) {
  FadeOverlay overlay;
  overlay.setBrush(QColor(48, 48, 48));
  EXPECT_EQ(overlay.property("Opacity").toReal(), 0.0);
  QSignalSpy done(&overlay, &FadeOverlay::SignalFadeComplete);
  startFadeAnimation(&overlay, true);
  // The start value is set as the animation starts.
  EXPECT_EQ(overlay.opacity(), 1.0) << "runs from 1, not from the current 0";
  // The wait runs the event loop that drives the animation and ends with the signal; 60 seconds is
  // just the upper limit.
  ASSERT_TRUE(done.wait(60000));
  EXPECT_EQ(overlay.opacity(), 0.0);
  startFadeAnimation(&overlay, false);
  ASSERT_TRUE(done.wait(60000));
  EXPECT_EQ(overlay.opacity(), 1.0);
  EXPECT_TRUE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
  overlay.resize(100, 100);
  // The bottom, 11, lies above the top, 30, so this rectangle has a height of 11 - 30 + 1 = -18.
  // The overlay must still paint its brush at y = 50 and leave y = 10 free.
  overlay.setRect(QRect(QPoint(11, 30), QPoint(11, 11)));
  const QImage image = overlay.grab().toImage();
  EXPECT_EQ(image.pixelColor(50, 50), QColor(48, 48, 48));
  EXPECT_NE(image.pixelColor(50, 10), QColor(48, 48, 48));
}

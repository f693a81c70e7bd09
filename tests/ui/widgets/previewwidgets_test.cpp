// The single-image slot's preview and its import button with the list of
// recent places.

#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>

#include "kittestsupport.h"
#include "ui/base/settings.h"
#include "ui/widgets/button.h"
#include "ui/widgets/buttonpopupmenu.h"
#include "ui/widgets/menu.h"
#include "ui/widgets/thumbnailpreview.h"

using namespace mtr::ui::common;
using namespace mtr::ui::common::test;

namespace {

// The settings of this run live in a folder of their own.
struct ConfigFolder {
  // Deleted with its contents when kConfig is destroyed at program exit, so the path put in the
  // environment stays valid through the whole run.
  QTemporaryDir dir;
  // Runs during static initialisation, so the variable is set before main and before a test body
  // can touch the settings. The final 1 makes setenv replace a value inherited from the shell.
  ConfigFolder() { setenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit().constData(), 1); }
};
const ConfigFolder kConfig;

// Opening for writing creates the file, and the local QFile closes it on return. A failed open is
// recorded as a test failure but does not stop the function, because ASSERT macros cannot be used
// where a value is returned.
QString makeFile(const QTemporaryDir& dir, const QString& name) {
  QFile file(dir.filePath(name));
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("x");
  return QFileInfo(file).absoluteFilePath();
}

// A QImage made from a size alone has undefined pixels, so the fill has to come before any use.
QImage solidImage(QSize size, QColor colour) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

// Sends a drag enter and, when it was taken, a drop; answers whether the
// drag was taken.
bool dragAndDrop(ThumbnailPreview& preview, QMimeData& data) {
  // The event is built by hand and sent synchronously, so its accepted flag can be read as soon as
  // sendEvent returns. Both events keep just a pointer to data, which the caller must keep alive.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&preview, &enter);
  // As in a real drag, a refused enter is followed by no drop. A refused case therefore cannot
  // reach the preview's drop handling.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&preview, &drop);
  return drop.isAccepted();
}

}  // namespace

// One widget goes through the states in turn, so each step also shows that nothing of the state
// before it lingers.
TEST(ThumbnailPreview, ShowsTheStateItIsGiven) {
  ThumbnailPreview preview;
  preview.resize(400, 300);
  EXPECT_EQ(preview.state(), ThumbnailPreview::EmptyState);

  // The caption is made from the third argument, not from the 40 x 30 picture handed over with it.
  preview.setImage(0, solidImage(QSize(40, 30), Qt::red), QSize(6000, 4000));
  EXPECT_EQ(preview.state(), ThumbnailPreview::ImageState);
  EXPECT_TRUE(preview.isCaptionShown());
  EXPECT_EQ(preview.caption(), "6000 x 4000");

  // Loading hides the caption and animates until the next picture.
  preview.setLoading(true);
  EXPECT_TRUE(preview.isLoading());
  EXPECT_FALSE(preview.isCaptionShown());
  // The new picture ends the loading by itself; setLoading(false) is not called here.
  preview.setImage(0, solidImage(QSize(40, 30), Qt::blue), QSize(0, 0));
  EXPECT_FALSE(preview.isLoading());
  EXPECT_FALSE(preview.isCaptionShown()) << "a picture without a size has no caption";

  // Offline wins over any image, and invites a click.
  preview.setImage(2, solidImage(QSize(40, 30), Qt::blue), QSize(10, 10));
  EXPECT_EQ(preview.state(), ThumbnailPreview::OfflineState);
  EXPECT_FALSE(preview.isCaptionShown());
  EXPECT_EQ(preview.cursor().shape(), Qt::PointingHandCursor);

  // The first argument is back to 0, so the null image alone leads to the empty state, although
  // the size is 10 x 10. The arrow shows that the offline state's hand cursor was taken back.
  preview.setImage(0, QImage(), QSize(10, 10));
  EXPECT_EQ(preview.state(), ThumbnailPreview::EmptyState);
  EXPECT_EQ(preview.cursor().shape(), Qt::ArrowCursor);

  // The placeholder really is drawn: the frame is not left blank.
  preview.show();
  const QImage shown = preview.grab().toImage();
  int drawn = 0;
  // The outermost pixel on each side is skipped, so a border cannot be what makes the count pass.
  // Each comparison adds 0 or 1 to the count.
  for (int y = 1; y < shown.height() - 1; ++y)
    for (int x = 1; x < shown.width() - 1; ++x) drawn += shown.pixelColor(x, y) != QColor(26, 26, 26);
  EXPECT_GT(drawn, 1000);
}

TEST(ThumbnailPreview, KeepsAFourByThreeFrameAndWrapsItsAnimation) {
  ThumbnailPreview preview;
  preview.show();
  preview.resize(400, 100);
  // A width of 400 calls for a height of 400 * 3 / 4 = 300, so the 100 asked for must not last.
  // Pending events are handled first, so that a correction made through them has taken effect.
  QApplication::processEvents();
  EXPECT_EQ(preview.height(), 300);

  preview.setLoading(true);
  // The slot is called directly, with no event loop in between, so no timer can add steps. Each
  // call adds 0.1: 31 calls reach 3.1, and the 32nd goes back to exactly 0 instead of 3.2. The sum
  // of tenths needs a tolerance, the reset does not.
  for (int step = 0; step < 31; ++step) preview.SlotUpdateAnimation();
  EXPECT_NEAR(preview.animationPhase(), 3.1, 1e-9);
  preview.SlotUpdateAnimation();
  EXPECT_EQ(preview.animationPhase(), 0.0);
  preview.setLoading(false);
  EXPECT_FALSE(preview.isLoading());
}

TEST(ThumbnailPreview, TakesADragOfOneLocalFileOnly) {
  QTemporaryDir dir;
  const QString photo = makeFile(dir, "frame.png");
  const QString other = makeFile(dir, "other.png");
  struct Case {
    const char* what;
    QList<QUrl> urls;
    bool taken;
  };
  const Case cases[] = {
      {"one local file", {QUrl::fromLocalFile(photo)}, true},
      {"two files", {QUrl::fromLocalFile(photo), QUrl::fromLocalFile(other)}, false},
      {"a folder", {QUrl::fromLocalFile(dir.path())}, false},
      {"a web address", {QUrl("https://example.com/frame.png")}, false},
      {"no addresses", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ThumbnailPreview preview;
    // Pointers are collected because the test wants the very object that was dropped, not one with
    // equal contents.
    QList<const QMimeData*> dropped;
    QObject::connect(&preview, &ThumbnailPreview::SignalDragDropDataAdded,
                     [&](const QMimeData* given) { dropped << given; });
    QMimeData data;
    // The case without addresses carries plain text instead of an empty URL list. Its text is a
    // file name, which must not be taken for a file.
    if (c.urls.isEmpty()) data.setText("frame.png");
    else data.setUrls(c.urls);
    EXPECT_EQ(dragAndDrop(preview, data), c.taken);
    EXPECT_EQ(dropped.count(), c.taken ? 1 : 0);
    if (c.taken) {
      EXPECT_EQ(dropped.first(), &data);
    }
  }
}

TEST(ThumbnailPreview, ReportsLeftPressesOnly) {
  ThumbnailPreview preview;
  QSignalSpy pressed(&preview, &ThumbnailPreview::SignalMousePressDetected);
  press(&preview, QPoint(5, 5), Qt::RightButton);
  EXPECT_EQ(pressed.count(), 0);
  press(&preview, QPoint(5, 5), Qt::LeftButton);
  EXPECT_EQ(pressed.count(), 1);
}

class ButtonPopupMenuTest : public ::testing::Test {
protected:
  // The tests share the one settings folder of kConfig, so entries left by an earlier test would
  // show up in the next without this reset.
  void SetUp() override { Settings::setStringListValue("RecentFolders", "overlay", {}); }
  // Reads the settings anew on each call, so it tells what was written back and not what the
  // button holds in memory.
  QStringList stored() const { return Settings::stringListValue("RecentFolders", "overlay"); }
  QTemporaryDir dir;
};

TEST_F(ButtonPopupMenuTest, PrunesVanishedPlacesAndKeepsTheOrder) {
  const QString a = makeFile(dir, "a.png");
  const QString b = makeFile(dir, "b.png");
  // Just a path: no file is created for it, nor for gone2.
  const QString gone1 = dir.filePath("gone1.png");
  const QString gone2 = dir.filePath("gone2.png");
  QDir(dir.path()).mkdir("sub");
  const QString folder = dir.filePath("sub");
  // Two vanished entries in a row must both go.
  Settings::setStringListValue("RecentFolders", "overlay", {a, gone1, gone2, folder, b});

  ButtonPopupMenu button(QPixmap(), "Add", "Overlay");
  // If entry 1 is removed, gone2 moves from index 2 to index 1; a loop that went straight on to
  // index 2 would miss it. The folder between the files shows that directories count as existing
  // places and keep their position.
  button.SlotUpdateRecentPlaceActions();
  EXPECT_EQ(button.recentEntries(), QStringList({a, folder, b}));
  EXPECT_EQ(stored(), QStringList({a, folder, b}));
}

TEST_F(ButtonPopupMenuTest, TheButtonGivesTheNewestFolderAndAnEntryItsPath) {
  ButtonPopupMenu button(QPixmap(), "Add", "Overlay");
  QSignalSpy chosen(&button, &ButtonPopupMenu::SignalPopupMenuItemChosen);
  button.resize(200, 36);

  // Nothing remembered: an empty folder.
  press(button.mainButton(), QPoint(5, 5));
  release(button.mainButton(), QPoint(5, 5));
  ASSERT_EQ(chosen.count(), 1);
  // takeFirst also empties the spy, so the next click is counted from 0 again.
  EXPECT_EQ(chosen.takeFirst().first().toString(), QString());

  const QString a = makeFile(dir, "a.png");
  const QString b = makeFile(dir, "b.png");
  // The newest entry stands first. The list is changed after the button was built, so the click
  // below cannot answer from what was stored at construction.
  Settings::setStringListValue("RecentFolders", "overlay", {b, a});
  press(button.mainButton(), QPoint(5, 5));
  release(button.mainButton(), QPoint(5, 5));
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen.takeFirst().first().toString(), QFileInfo(b).absolutePath());

  // A release off the button takes the press back.
  press(button.mainButton(), QPoint(5, 5));
  // x = -50 lies left of the button, so this release must not complete the click.
  release(button.mainButton(), QPoint(-50, 5));
  EXPECT_EQ(chosen.count(), 0);

  button.SlotUpdateRecentPlaceActions();
  const QList<QAction*> actions = button.menu()->actions();
  ASSERT_TRUE(actions.at(1)->isVisible());
  // Index 1 is the second entry, and the numbering in the text starts at 1. The ampersand makes
  // the digit the entry's keyboard mnemonic.
  EXPECT_EQ(actions.at(1)->text(), QString("&2 - %1").arg(a));
  actions.at(1)->trigger();
  ASSERT_EQ(chosen.count(), 1);
  // An entry gives its own full path, whereas the main button gave the folder around the newest
  // one.
  EXPECT_EQ(chosen.first().first().toString(), a);

  button.setText("Change");
  EXPECT_EQ(button.text(), "Change");
}

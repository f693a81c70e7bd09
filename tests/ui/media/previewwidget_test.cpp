/*
 * Drives a PreviewWidget without the list around it: real image files are imported through the
 * model, their ids are shown, and the outcome is read from return values, grabbed pixels and the
 * notifications the recorder collected. Mouse and drop input is sent as synthetic events, and what
 * the widget makes of it shows in the posted fields. Records pile up during a test, so they are
 * cleared before each step whose messages are counted. The last test also runs the event loop,
 * because a worker's answer has to arrive before the second paint can be judged.
 */
#include "ui/media/previewwidget.h"

#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

#include "../model/modeltestsupport.h"
#include "app/color/colorprofilemanager.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "mediatestsupport.h"
#include "ui/base/mediaactions.h"

namespace mtr::ui::common {
namespace {

using app::test::Bgra;
using test::writePhoto;

// Channels run blue, green, red, alpha, so this is red 60, green 200, blue 40.
constexpr Bgra kPreviewGreen{40, 200, 60, 255};

class PreviewTest : public ::testing::Test {
protected:
  // The recorder listens from the start, so the messages of an import made by a test are recorded
  // as well.
  PreviewTest() : manager_(QStringList()) { recorder_.setModel(f_.model); }

  // Photos on real files, imported as the list imports them.
  QList<QUuid> photos(int count) {
    QStringList paths;
    for (int i = 0; i < count; ++i)
      paths.append(writePhoto(dir_.filePath(QStringLiteral("p%1.png").arg(i)), 40 + i, 30, kPreviewGreen));
    importImageFiles(f_.model, DataTypeForegroundLayer, paths);
    QList<QUuid> ids;
    // Looking up path by path returns the ids in file order, whatever order the list iterates in,
    // so ids[0] belongs to p0.png.
    for (const QString& path : paths) {
      for (const auto& [id, layer] : *f_.layers->foregroundLayerList())
        if (layer->path() == path) ids.append(id);
    }
    return ids;
  }
  // The field is compared as an int, so tests can pass plain numbers such as 1520.
  std::vector<Notification> posted(int field) const {
    std::vector<Notification> found;
    for (const Notification& n : recorder_.records)
      if (int(n.field) == field) found.push_back(n);
    return found;
  }

  // Members are destroyed in reverse order: the recorder goes first, while the fixture that holds
  // its model still exists.
  test::DocumentFixture f_;
  app::ColorProfileManager manager_;
  QTemporaryDir dir_;
  test::Recorder<> recorder_{QStringLiteral("r"), nullptr};
};

TEST_F(PreviewTest, ShowsTheFirstFourOfASelectionAndForgetsTheRest) {
  PreviewWidget preview(f_.model, DataTypeForegroundLayer, true);
  const QList<QUuid> ids = photos(6);
  preview.showImages(manager_, ids);
  // Six ids are requested and four shown, but the requested count stays at six.
  EXPECT_EQ(preview.shownIds(), ids.mid(0, 4));
  EXPECT_EQ(preview.requestedCount(), 6);

  // A narrower selection drops the others' entries; a removed photo goes at once.
  preview.showImages(manager_, {ids[1], ids[2]});
  // The return value tells how many shown photos went: 0 for one the narrower selection had
  // already dropped, 1 for a shown one, and 0 again when it is removed twice.
  EXPECT_EQ(preview.removeImage(ids[0]), 0);
  EXPECT_EQ(preview.removeImage(ids[1]), 1);
  EXPECT_EQ(preview.removeImage(ids[1]), 0);
  // Removing a photo leaves the count of the last request alone, so it is still 2 with one photo
  // left.
  EXPECT_EQ(preview.requestedCount(), 2);
}

TEST_F(PreviewTest, SwipesStepThroughThePhotos) {
  PreviewWidget preview(f_.model, DataTypeForegroundLayer, true);
  preview.resize(300, 200);
  const QPoint start(150, 100);
  // Offsets are taken from the press at (150, 100): (140, 100) is 10 pixels left and too short,
  // (120, 102) is 30 left and 2 down and counts as left. (120, 70) is 30 both ways, so neither
  // axis wins. Left and up post 1520, right and down 1519.
  const struct {
    const char* what;
    QList<QPoint> moves;
    int direction;
    int field;  // posted on release; 0 for nothing
  } cases[] = {
      {"too short", {{140, 100}}, PreviewWidget::NoSwipe, 0},
      {"left", {{120, 102}}, PreviewWidget::SwipeLeft, 1520},
      {"up", {{151, 60}}, PreviewWidget::SwipeUp, 1520},
      {"right", {{190, 98}}, PreviewWidget::SwipeRight, 1519},
      {"down", {{149, 140}}, PreviewWidget::SwipeDown, 1519},
      {"diagonal, then turning left", {{130, 80}, {60, 82}}, PreviewWidget::SwipeLeft, 1520},
      {"diagonal only", {{120, 70}}, PreviewWidget::NoSwipe, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    recorder_.records.clear();
    QTest::mousePress(&preview, Qt::LeftButton, Qt::NoModifier, start);
    for (const QPoint& to : c.moves) QTest::mouseMove(&preview, to);
    // The direction can be read only between press and release; the release posts the step and
    // resets it.
    EXPECT_EQ(preview.swipeDirection(), c.direction);
    QTest::mouseRelease(&preview, Qt::LeftButton, Qt::NoModifier, c.moves.last());
    EXPECT_EQ(preview.swipeDirection(), PreviewWidget::NoSwipe);
    // A case that expects nothing looks at 1520 here and at 1519 below, so a step either way would
    // fail it.
    const auto steps = posted(c.field ? c.field : 1520);
    const auto back = posted(1519);
    if (c.field == 0) {
      EXPECT_TRUE(steps.empty() && back.empty());
      continue;
    }
    ASSERT_EQ(posted(c.field).size(), 1u);
    // The message carries the document's id, not that of a photo.
    EXPECT_EQ(posted(c.field)[0].id, f_.document->id());
    EXPECT_EQ(int(posted(c.field)[0].type), int(DataTypeForegroundLayer));
  }

  QSignalSpy doubleClicks(&preview, &PreviewWidget::SignalMouseDoubleClicked);
  QTest::mouseDClick(&preview, Qt::LeftButton, Qt::NoModifier, start);
  EXPECT_EQ(doubleClicks.count(), 1);
}

TEST_F(PreviewTest, DroppedFilesAreImportedAndTheFirstIsSelected) {
  const QString a = writePhoto(dir_.filePath(QStringLiteral("a.png")), 10, 10, kPreviewGreen);
  const QString b = writePhoto(dir_.filePath(QStringLiteral("b.png")), 10, 10, kPreviewGreen);
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
  QMimeData text;
  text.setText(QStringLiteral("no files"));

  for (const int kind : {int(DataTypeForegroundLayer), int(DataTypeBackgroundLayer)}) {
    PreviewWidget preview(f_.model, kind, true);
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&preview, &refused);
    EXPECT_FALSE(refused.isAccepted());
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&preview, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The source offers a move too, but the widget must settle on a copy: a source told of a move
    // may delete its files.
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);

    recorder_.records.clear();
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&preview, &drop);
    EXPECT_TRUE(drop.isAccepted());
    const auto selected = posted(1522);
    // Two files are dropped but one selection is posted, and it names the first of them.
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(int(selected[0].type), kind);
    if (kind == DataTypeForegroundLayer) {
      EXPECT_EQ(f_.layers->foregroundLayer(selected[0].id)->path(), a);
    } else {
      EXPECT_EQ(f_.layers->imageLayer(selected[0].id)->path(), a);
    }
  }
  // The same two files went into each list once, so a drop that landed in the wrong list would
  // show in these counts.
  EXPECT_EQ(f_.layers->layerCount(app::kForegroundLayer), 2);
  EXPECT_EQ(f_.layers->layerCount(app::kBackgroundLayer), 2);

  // While the hot folder fills the foreground list, drops there are refused.
  f_.layers->foregroundLayerList()->setUsingHotFolder(true);
  PreviewWidget foreground(f_.model, DataTypeForegroundLayer, true);
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&foreground, &enter);
  EXPECT_FALSE(enter.isAccepted());
}

TEST_F(PreviewTest, CaptionOnlyForAPhotoOfKnownSize) {
  PreviewWidget preview(f_.model, DataTypeForegroundLayer, false);
  preview.resize(320, 240);
  const QUuid id = photos(1).first();
  // Its header checked, as the thumbnail worker's answer marks it.
  f_.layers->foregroundLayer(id)->setImageChecked();
  preview.showImages(manager_, {id});
  preview.setImage(manager_, id, QImage());
  // Inside the caption box, at its lower right corner.
  const QPoint corner(320 - 10 - 3, 240 - 10 - 3);
  EXPECT_NE(preview.grab().toImage().pixelColor(corner), QColor(50, 50, 50)) << "size still 0 x 0";
  f_.layers->foregroundLayer(id)->setSize(QSize(4000, 3000));
  // The image handed over is null both times, so the caption depends on the photo's size alone.
  preview.setImage(manager_, id, QImage());
  EXPECT_EQ(preview.grab().toImage().pixelColor(corner), QColor(50, 50, 50));
}

// A paint asks the disk only whether a photo's file is there: the header of
// a file nobody has checked yet is read on a worker, and the preview paints
// again with the answer, drawing the photo whose file is a picture and not
// the one whose file is none.
TEST_F(PreviewTest, PaintsWithoutReadingAFileAndAgainWithTheWorkersAnswer) {
  const QList<QUuid> ids = photos(2);
  const auto unreadable = f_.layers->foregroundLayer(ids[0]);
  const auto readable = f_.layers->foregroundLayer(ids[1]);
  // Overwritten after the import, so the file is still there and only reading its header can tell
  // that it is no picture.
  ASSERT_TRUE(app::test::writeFile(unreadable->path(), QByteArray("no picture at all")));
  ASSERT_FALSE(readable->isImageChecked());
  PreviewWidget preview(f_.model, DataTypeForegroundLayer, false);
  preview.resize(320, 240);
  preview.showImages(manager_, ids);
  QImage green(40, 30, QImage::Format_ARGB32);
  green.fill(QColor(40, 200, 60));
  // Both photos get the same thumbnail, so a cell left empty is due to the file check and not to a
  // missing image.
  for (const QUuid& id : ids) preview.setImage(manager_, id, green);
  // The middles of the two cells side by side.
  const QPoint left(80, 120);
  // The widget is 320 wide, which gives two cells of 160 with their middles at 80 and 240.
  const QPoint right(240, 120);
  const QColor background(26, 26, 26);

  const QImage first = preview.grab().toImage();
  EXPECT_FALSE(readable->isImageChecked()) << "the paint read the photo's file";
  EXPECT_EQ(first.pixelColor(right), background) << "drawn before its file was checked";

  // Both files are checked in turn on one worker: once the readable one's
  // answer is in, so is the other's.
  class PaintWatch : public QObject {
  public:
    explicit PaintWatch(std::function<bool()> condition) : m_condition(std::move(condition)) {}
    bool seen = false;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
      // The condition is asked at the moment of the paint, so paints before the answer don't
      // count; once set, the flag stays.
      if (event->type() == QEvent::Paint && m_condition()) seen = true;
      // False lets the event through to the preview, which still has to paint itself.
      return false;
    }

  private:
    std::function<bool()> m_condition;
  } paintedChecked([&] { return readable->isImageChecked(); });
  // Installed before the window is shown, so no paint caused by showing it is missed.
  preview.installEventFilter(&paintedChecked);
  preview.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
  // Limits the wait to 60 seconds, so a missing repaint fails the test instead of hanging it.
  QElapsedTimer guard;
  guard.start();
  while (!paintedChecked.seen && guard.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_TRUE(paintedChecked.seen) << "no paint after the worker's answer";
  const QImage answered = preview.grab().toImage();
  EXPECT_NE(answered.pixelColor(right), background) << "the readable photo is not drawn";
  EXPECT_EQ(answered.pixelColor(left), background) << "a file that is no picture is drawn";
  // A failed header check leaves the photo unchecked, which is why the wait above watches the
  // readable one.
  EXPECT_FALSE(unreadable->isImageChecked());
}

}  // namespace
}  // namespace mtr::ui::common

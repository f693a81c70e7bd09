// Stepping onto photos whose files broke since their rows were made, with
// the "[" and "]" keys as the user's hand sends them (XTEST, through the X
// server to the window that has the keyboard) and the program's own message
// boxes, answered with the Return key the same way. On an X server of its
// own: the keys go to the window the server gives the keyboard, where no
// other test's window may take it.

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "../scriptedprompter.h"
#include "brokenphotoswindow.h"
// Xlib's macros (None, CursorShape, ...) would clash with the names above.
#include "../../plugin/xtestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;
using namespace mtr::ui::common::test;

namespace {

constexpr int kWaitMs = kBrokenPhotoWaitMs;

// The program's boxes that a photo cannot be shown, as they come on screen:
// how many came, how many stood at once, and each answered with Return
// once the X server gives it the keyboard.
class CannotShowBoxes : public QObject {
public:
  explicit CannotShowBoxes(mattoraplug::test::TestDisplay& x) : m_x(x) {
    qApp->installEventFilter(this);
    // Boxes run their own event loops: the timer fires inside them too.
    connect(&m_answer, &QTimer::timeout, this, [this] { answer(); });
    m_answer.start(20);
  }
  ~CannotShowBoxes() override { qApp->removeEventFilter(this); }

  int shown = 0;
  int mostAtOnce = 0;

  int standing() const {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box && box->isVisible() && box->text() == QLatin1String(kCannotShowText)) ++count;
    }
    return count;
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      auto* box = qobject_cast<QMessageBox*>(watched);
      if (box && box->text() == QLatin1String(kCannotShowText) && !m_seen.contains(box)) {
        m_seen << box;
        ++shown;
        mostAtOnce = std::max(mostAtOnce, standing());
      }
    }
    return false;
  }

private:
  void answer() {
    mostAtOnce = std::max(mostAtOnce, standing());
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || box == m_answered) return;
    if (QApplication::activeWindow() != box) {
      box->activateWindow();
      return;
    }
    m_answered = box;
    m_x.pressKey(XK_Return);
  }

  mattoraplug::test::TestDisplay& m_x;
  QTimer m_answer;
  QList<QPointer<QMessageBox>> m_seen;
  QPointer<QMessageBox> m_answered;
};

class BrokenPhotoKeys : public BrokenPhotosWindow {
protected:
  void SetUp() override {
    ASSERT_TRUE(x.open());
    openImportPage(QRect(0, 0, 1200, 780));
    if (HasFatalFailure()) return;
    boxes = std::make_unique<CannotShowBoxes>(x);
  }
  void TearDown() override {
    boxes.reset();
    // The project imported into is not saved.
    ScopedPrompter closing;
    closing->buttons.push_back(QMessageBox::Discard);
    closeWindow();
  }

  // The window takes the keyboard, as the user's click on it gives it, and
  // the key goes down and up through the X server.
  void press(KeySym key) {
    if (QApplication::activeWindow() != window.get()) {
      window->activateWindow();
      ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }, kWaitMs))
          << "the X server gives the window the keyboard";
    }
    x.pressKey(key);
  }

  // The key pressed `count` times, `gapMs` apart, as a held key's
  // auto-repeat sends it: from a connection and a thread of their own, so
  // that the X server queues each press at its time whatever the window is
  // doing meanwhile (decoding, drawing, a box up), and the window takes
  // them as they come. Back once all are sent.
  void pressRepeatedly(KeySym key, int count, int gapMs) {
    if (QApplication::activeWindow() != window.get()) {
      window->activateWindow();
      ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }, kWaitMs))
          << "the X server gives the window the keyboard";
    }
    std::atomic<bool> sent{false};
    std::atomic<bool> connected{true};
    std::thread hand([&] {
      mattoraplug::test::TestDisplay own;
      connected = own.open();
      for (int i = 0; connected && i < count; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
        own.pressKey(key);
      }
      sent = true;
    });
    // The window's own event loop meanwhile, which takes each key as the
    // server hands it over (QTest::qWaitFor sleeps between its rounds).
    QEventLoop running;
    QTimer poll;
    const QDeadlineTimer deadline(kWaitMs);
    QObject::connect(&poll, &QTimer::timeout, &running, [&] {
      if (sent || deadline.hasExpired()) running.quit();
    });
    poll.start(5);
    running.exec();
    const bool done = sent;
    hand.join();
    ASSERT_TRUE(done && connected) << "the keys were not sent";
  }

  // Everything the keys asked for is done and no box is left standing.
  bool allAnswered() const { return boxes->standing() == 0 && !QApplication::activeModalWidget() && settled(); }

  mattoraplug::test::TestDisplay x;
  std::unique_ptr<CannotShowBoxes> boxes;
};

// Four photos, each shown once; then the three past the one on show are
// cut halfway in place with their times put back, and "]" (or "[" from the
// last photo) comes three times, 0 to 30 ms apart, as a held key repeats
// it. The window ends on the photo whose picture the canvas draws, with its
// row current, and the user is told by one box at a time, never more boxes
// than broken photos.
TEST_F(BrokenPhotoKeys, HeldStepKeyAcrossBrokenPhotosEndsOnThePhotoTheCanvasShows) {
  const struct {
    int gapMs;
    int width;
    int height;
    bool back;
  } runs[] = {{0, 300, 200, false},   {15, 300, 200, false},   {30, 300, 200, false}, {15, 300, 200, true},
              {0, 3000, 2000, false}, {30, 3000, 2000, false}, {15, 3000, 2000, true}};
  int round = 0;
  for (const auto& run : runs) {
    SCOPED_TRACE(testing::Message() << run.width << "x" << run.height << ", " << run.gapMs << " ms between the keys"
                                    << (run.back ? ", backwards" : ""));
    ++round;
    QStringList names;
    std::vector<QByteArray> files;
    for (int i = 0; i < 4; ++i) {
      names << QStringLiteral("r%1_shot%2.jpg").arg(round).arg(i);
      const int scale = run.width / 300;
      files.push_back(studioJpeg((80 + 40 * i) * scale, (70 + 10 * i) * scale, (30 + 5 * i) * scale, run.width,
                                 run.height));
    }
    std::vector<QUuid> ids = import(list, names, files);
    ASSERT_EQ(ids.size(), 4u);
    // In the order the key steps through them.
    if (run.back) {
      std::reverse(ids.begin(), ids.end());
      std::reverse(files.begin(), files.end());
    }
    for (int i = 3; i >= 1; --i) show(ids[std::size_t(i)]);
    const QImage first = show(ids[0]);
    for (int i = 1; i < 4; ++i) {
      ASSERT_TRUE(writeKeepingTime(pathOf(ids[std::size_t(i)]), cutHalfway(files[std::size_t(i)])));
    }

    boxes->shown = 0;
    boxes->mostAtOnce = 0;
    pressRepeatedly(run.back ? XK_bracketleft : XK_bracketright, 3, run.gapMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes->shown > 0 && allAnswered(); }, kWaitMs)) << "never told";

    EXPECT_EQ(layers()->currentForegroundId(), ids[0]);
    EXPECT_EQ(scene->shownPhoto(), ids[0]);
    EXPECT_TRUE(rowIsCurrent(ids[0]));
    EXPECT_EQ(scene->picture(), first) << "the canvas draws another picture than the current photo's";
    EXPECT_EQ(boxes->mostAtOnce, 1) << "a box stacked on another";
    EXPECT_LE(boxes->shown, 3) << "more boxes than broken photos";
    EXPECT_EQ(caption(list, ids[1]), "Error: Cannot load file");
  }
}

// A photo refused while its file was half-written, with its time put back
// as a copy that keeps times leaves it: once the file is whole the next
// "[" shows it, with no box, and its row is made again. Small, and as
// large as a camera's, whose decode takes long enough for the key to be
// let go and the box to come while it runs.
TEST_F(BrokenPhotoKeys, APhotoRefusedWhileHalfWrittenIsShownAtTheNextKeyOnceWhole) {
  const struct {
    int width;
    int height;
  } sizes[] = {{300, 200}, {3000, 2000}};
  int round = 0;
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    ++round;
    const int scale = size.width / 300;
    const QByteArray whole = studioJpeg(130 * scale, 100 * scale, 50 * scale, size.width, size.height);
    const std::vector<QUuid> ids =
        import(list, {QStringLiteral("r%1_bride.jpg").arg(round), QStringLiteral("r%1_groom.jpg").arg(round)},
               {whole, studioJpeg(80 * scale, 60 * scale, 40 * scale, size.width, size.height)});
    ASSERT_EQ(ids.size(), 2u);
    const QUuid bride = ids[0];
    const QUuid groom = ids[1];
    const QImage bridePicture = show(bride);
    const QImage groomPicture = show(groom);
    const QString path = pathOf(bride);

    boxes->shown = 0;
    ASSERT_TRUE(writeKeepingTime(path, cutHalfway(whole)));
    press(XK_bracketleft);
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes->shown > 0 && allAnswered(); }, kWaitMs)) << "never told";
    EXPECT_EQ(boxes->shown, 1);
    EXPECT_EQ(layers()->currentForegroundId(), groom);
    EXPECT_EQ(scene->picture(), groomPicture);
    EXPECT_EQ(caption(list, bride), "Error: Cannot load file");

    ASSERT_TRUE(writeKeepingTime(path, whole));
    press(XK_bracketleft);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (allAnswered() && scene->shownPhoto() == bride) || boxes->shown > 1; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return allAnswered(); }, kWaitMs));
    EXPECT_EQ(boxes->shown, 1) << "the photo whose file is whole again is still refused";
    EXPECT_EQ(layers()->currentForegroundId(), bride);
    EXPECT_TRUE(rowIsCurrent(bride));
    EXPECT_EQ(scene->picture(), bridePicture);
    EXPECT_EQ(caption(list, bride), QStringLiteral("%1 x %2 pixels").arg(size.width).arg(size.height));
  }
}

}  // namespace

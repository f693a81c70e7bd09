// The colour row: what the eyedropper commits, the swatch and its dialog,
// the value text and the conversion over the main window.

#include <QSignalSpy>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

#include "../scriptedprompter.h"
#include "app/color/colorprofilemanager.h"
#include "app/color/colortransform.h"
#include "kittestsupport.h"
#include "ui/base/theme.h"
#include "ui/model/mtrdocument.h"
#include "ui/widgets/colorpicker.h"

using namespace mtr::ui::common;
using namespace mtr::ui::common::test;

namespace {

// A screen whose colour is a function of the position.
class FakeScreen : public ScreenSampler {
public:
  // Red and green carry the position and blue is fixed, so a colour tells which point was read:
  // (300, 10) gives (44, 10, 77). A test may replace the function to change what the screen shows.
  std::function<QColor(QPoint)> colourAt = [](QPoint p) { return QColor(p.x() % 256, p.y() % 256, 77); };
  QColor sample(const QPoint& pos) override { return colourAt(pos); }
};

class ColorPickerTest : public ::testing::Test {
protected:
  // The raw pointer is taken before the move, since the ownership goes to setScreenSampler(). That
  // call returns the sampler installed until now, which is kept for TearDown().
  void SetUp() override {
    auto screen = std::make_unique<FakeScreen>();
    m_screen = screen.get();
    m_previous = setScreenSampler(std::move(screen));
    m_document = std::make_shared<MtrDocument>();
  }
  // The sampler is shared by the whole process, so the earlier one has to go back or later tests
  // would read the fake.
  void TearDown() override { setScreenSampler(std::move(m_previous)); }

  // Not owned: valid only while the fake is installed, that is between SetUp() and TearDown().
  FakeScreen* m_screen = nullptr;
  std::unique_ptr<ScreenSampler> m_previous;
  std::shared_ptr<MtrDocument> m_document;
};

// Mouse events are given in widget coordinates but the sampler is asked in screen coordinates, so
// expected colours are computed through this.
QPoint globalOf(QWidget* w, QPoint p) { return w->mapToGlobal(p); }

TEST_F(ColorPickerTest, DragPreviewsAndReleaseCommitsTheColourUnderThePointer) {
  ColorPickerWidget picker(m_document, QColor(0, 255, 0));
  PipetteButton* pipette = picker.pipette();
  QSignalSpy chosen(&picker, &ColorPickerWidget::SignalColorChosen);
  QSignalSpy pressed(&picker, &ColorPickerWidget::SignalPickerMousePressed);
  press(pipette, QPoint(5, 5));
  EXPECT_EQ(pressed.count(), 1);
  // Stops the test here if no cursor was set, since the next line dereferences it.
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->hotSpot(), QPoint(7, 24));
  move(pipette, QPoint(40, 30));
  EXPECT_EQ(picker.color(), m_screen->colourAt(globalOf(pipette, QPoint(40, 30)))) << "live preview";
  EXPECT_EQ(chosen.count(), 0);
  // A second stop with another colour, so that a release which committed the first preview would
  // be noticed.
  move(pipette, QPoint(60, 10));
  release(pipette, QPoint(60, 10));
  const QColor expected = m_screen->colourAt(globalOf(pipette, QPoint(60, 10)));
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen.at(0).at(0).value<QColor>(), expected);
  // 77 is the fixed blue of the fake screen.
  EXPECT_EQ(picker.valueLabel()->text(), QString("%1, %2, %3").arg(expected.red()).arg(expected.green()).arg(77));
  // Override cursors form a stack, so null means that each one set during the drag was also
  // restored.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is back";
}

TEST_F(ColorPickerTest, ClickWithoutDragCommitsTheColourUnderThePointerNotAnOldOne) {
  ColorPickerWidget picker(m_document, Qt::green);
  PipetteButton* pipette = picker.pipette();
  QSignalSpy chosen(&picker, &ColorPickerWidget::SignalColorChosen);
  // A first click, before any drag, must not commit an invalid colour.
  press(pipette, QPoint(3, 4));
  release(pipette, QPoint(3, 4));
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_TRUE(chosen.at(0).at(0).value<QColor>().isValid());
  EXPECT_EQ(chosen.at(0).at(0).value<QColor>(), m_screen->colourAt(globalOf(pipette, QPoint(3, 4))));
  // A drag, then a click elsewhere: the click's own colour, not the drag's.
  press(pipette, QPoint(1, 1));
  move(pipette, QPoint(90, 90));
  release(pipette, QPoint(90, 90));
  press(pipette, QPoint(10, 2));
  release(pipette, QPoint(10, 2));
  // One commit each for the first click, the drag and the last click, so index 2 is the click at
  // (10, 2).
  ASSERT_EQ(chosen.count(), 3);
  EXPECT_EQ(chosen.at(2).at(0).value<QColor>(), m_screen->colourAt(globalOf(pipette, QPoint(10, 2))));
}

TEST_F(ColorPickerTest, UnreadableScreenCancelsInsteadOfCommitting) {
  ColorPickerWidget picker(m_document, Qt::green);
  // An invalid colour stands for a point that cannot be read. It is set before the press, so
  // preview and release both meet it.
  m_screen->colourAt = [](QPoint) { return QColor(); };
  QSignalSpy chosen(&picker, &ColorPickerWidget::SignalColorChosen);
  QSignalSpy cancelled(&picker, &ColorPickerWidget::SignalPickCancelled);
  press(picker.pipette(), QPoint(5, 5));
  move(picker.pipette(), QPoint(30, 5));
  release(picker.pipette(), QPoint(30, 5));
  EXPECT_EQ(chosen.count(), 0);
  EXPECT_EQ(cancelled.count(), 1);
  // The preview must not store the invalid colour either: the picker still has the one it was
  // built with.
  EXPECT_EQ(picker.color(), QColor(Qt::green));
}

TEST_F(ColorPickerTest, SwatchOpensTheDialogAndRightClicksRestoreTheDefault) {
  ScopedPrompter prompter;
  ColorPickerWidget picker(m_document, QColor(10, 20, 30));
  QSignalSpy chosen(&picker, &ColorPickerWidget::SignalColorChosen);
  QSignalSpy cancelled(&picker, &ColorPickerWidget::SignalPickCancelled);
  // The answer is queued before the click, because the dialog asks for it while the click is being
  // handled.
  prompter->colors.push_back(QColor(200, 100, 50));
  QTest::mouseClick(picker.swatch(), Qt::LeftButton);
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(picker.color(), QColor(200, 100, 50));
  prompter->colors.push_back(QColor());  // cancelled
  QTest::mouseClick(picker.swatch(), Qt::LeftButton);
  EXPECT_EQ(chosen.count(), 1);
  // A cancelled dialog is reported by the same signal as a pick from an unreadable screen.
  EXPECT_EQ(cancelled.count(), 1);
  EXPECT_EQ(picker.color(), QColor(200, 100, 50));
  // The casts give both widgets one common type, which the braced list needs.
  for (QWidget* target : {static_cast<QWidget*>(picker.swatch()), static_cast<QWidget*>(picker.pipette())}) {
    // Moves the picker off its default first, so that the restore can be seen. The count is taken
    // afterwards and compared as a difference.
    picker.setColor(Qt::red);
    const int before = chosen.count();
    QTest::mouseClick(target, Qt::RightButton);
    EXPECT_EQ(chosen.count(), before + 1);
    // The default is the colour given to the constructor, not the one last chosen in the dialog.
    EXPECT_EQ(picker.color(), QColor(10, 20, 30));
  }
  EXPECT_EQ(prompter->log.size(), 2) << "right clicks open no dialog";
}

TEST_F(ColorPickerTest, SetColorIsQuietAndTransparentHidesTheTextAndGreysTheSwatch) {
  ColorPickerWidget picker(m_document, Qt::white);
  // isVisible() is true only when the parents are shown too, so the label checks need the picker
  // on screen.
  picker.show();
  QSignalSpy chosen(&picker, &ColorPickerWidget::SignalColorChosen);
  picker.setColor(QColor(1, 2, 3));
  EXPECT_EQ(picker.valueLabel()->text(), "1, 2, 3");
  EXPECT_TRUE(picker.valueLabel()->isVisible());
  picker.setColor(Qt::transparent);
  EXPECT_FALSE(picker.valueLabel()->isVisible());
  EXPECT_EQ(chosen.count(), 0);
  // A transparent colour is drawn as a flat grey rather than leaving the swatch empty.
  EXPECT_EQ(picker.swatch()->grab().toImage().pixelColor(45, 10), QColor(50, 50, 50));

  ColorBlockWidget swatch(QSize(90, 23), Qt::red);
  swatch.setEnabled(false);
  const QImage disabled = swatch.grab().toImage();
  // The corner pixel belongs to the outline, while (45, 10) lies well inside the 90 by 23 swatch.
  EXPECT_EQ(disabled.pixelColor(0, 0), QColor(77, 77, 77));
  EXPECT_NE(disabled.pixelColor(45, 10), QColor(Qt::red)) << "an outline without fill";
}

TEST_F(ColorPickerTest, ConvertsOnlyOverTheMainWindowWithManagementOn) {
  ColorPickerWidget picker(m_document, Qt::white);
  QWidget window;
  // Covers x 100 to 299 and y 100 to 249, so (10, 10) is outside and the centre, about (199, 174),
  // is inside.
  window.setGeometry(100, 100, 200, 150);
  m_document->setMainWindow(&window);
  auto& manager = *m_document->colorProfileManager();
  const QColor sampled(200, 60, 30);
  manager.setEnabled(true);
  EXPECT_EQ(picker.managedColor(sampled, QPoint(10, 10)), sampled) << "outside the window: raw";
  // transformQColor() changes its argument in place, so it works on a copy. The expected colour
  // comes from the manager's own profiles and intent, so the test holds for whichever profiles are
  // set.
  QColor converted = sampled;
  mtr::app::transformQColor(manager.monitorProfile(), converted, manager.workingProfile(), manager.renderIntent());
  EXPECT_EQ(picker.managedColor(sampled, window.frameGeometry().center()), converted);
  manager.setEnabled(false);
  EXPECT_EQ(picker.managedColor(sampled, window.frameGeometry().center()), sampled);
}

TEST_F(ColorPickerTest, RightClickOnThePipetteLeavesAnotherJobsCursor) {
  ColorPickerWidget picker(m_document, Qt::green);
  // Plays the part of some other job that shows a busy cursor.
  QApplication::setOverrideCursor(Qt::BusyCursor);
  // A right press must neither set nor restore a cursor: one restore too many would take the busy
  // cursor off the stack.
  press(picker.pipette(), QPoint(5, 5), Qt::RightButton);
  release(picker.pipette(), QPoint(5, 5), Qt::RightButton);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
  // The test set this cursor, so it must remove it, or it would stay for the tests that follow.
  QApplication::restoreOverrideCursor();
  EXPECT_EQ(picker.color(), QColor(Qt::green));
}

// A narrow row takes its room from the swatch, never from the values: the
// swatch has its full width wherever it fits and no less than a usable one.
TEST_F(ColorPickerTest, ANarrowRowNarrowsTheSwatchAndKeepsTheValuesWhole) {
  ColorPickerWidget picker(m_document, QColor(205, 170, 150));
  picker.show();
  // The preferred width is the reference, so the cases do not depend on the font.
  const int full = picker.sizeHint().width();
  struct Case {
    int width;
    int swatch;
  };
  // Below the full width the swatch gives up pixel for pixel: 20 less leaves 70 of its 90 and 40
  // less leaves 50. Extra room does not widen it.
  for (const Case& c : {Case{full + 100, 90}, Case{full, 90}, Case{full - 20, 70}, Case{full - 40, 50}}) {
    SCOPED_TRACE(c.width);
    picker.resize(c.width, picker.sizeHint().height());
    // Lets pending layout work run before the geometry is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(picker.swatch()->width(), c.swatch);
    Label* values = picker.valueLabel();
    EXPECT_GE(values->width(), values->sizeHint().width()) << "values cut";
    // mapTo() gives the swatch's left edge in the row's coordinates, whichever widget is its
    // direct parent.
    EXPECT_LE(values->geometry().right(), picker.swatch()->mapTo(&picker, QPoint(0, 0)).x()) << "values under the swatch";
    EXPECT_LE(picker.swatch()->mapTo(&picker, QPoint(picker.swatch()->width(), 0)).x(), c.width)
        << "swatch past the row's end";
  }
  // A parent layout goes by this hint, so it has to allow the narrowest case above.
  EXPECT_LE(picker.minimumSizeHint().width(), full - 40);
}

}  // namespace

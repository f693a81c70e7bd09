// The value controls' signal protocol: which gesture gives which interim and
// final values, in which order, and what the truncation and step rules make
// of them.

#include <QAbstractSpinBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

#include <gtest/gtest.h>

#include "kittestsupport.h"
#include "ui/widgets/dial.h"
#include "ui/widgets/doublespinbox.h"
#include "ui/widgets/doublespindial.h"
#include "ui/widgets/doublespinslider.h"
#include "ui/widgets/hueslider.h"
#include "ui/widgets/huespinslider.h"
#include "ui/widgets/signalblocker.h"
#include "ui/widgets/slider.h"
#include "ui/widgets/spinbox.h"
#include "ui/widgets/spinslider.h"
#include "ui/widgets/toolbutton.h"

using namespace mtr::ui::common;
using namespace mtr::ui::common::test;

namespace {

// One pair control on a scrollable panel, with handles on its halves.
struct Pair {
  // Owns the control through the scroll area's content widget. The raw pointers below, and those
  // held by the two functions, are good only while this panel lives.
  std::unique_ptr<QScrollArea> panel;
  QWidget* control = nullptr;
  QSlider* slider = nullptr;
  QWidget* box = nullptr;
  QAbstractSpinBox* editor = nullptr;
  // Held by pointer, so the log stays at one address while the Pair is moved from function to
  // function.
  std::shared_ptr<SignalLog> log;
  std::function<void(double)> setValue;
  std::function<double()> shown;  // the box's value
};

// Takes the Pair by value and hands it back with its panel filled in. Before this call nothing
// owns the control; adding it to the layout makes it a child of the content widget.
Pair placeOnPanel(Pair pair) {
  pair.panel = std::make_unique<QScrollArea>();
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->addWidget(pair.control);
  // Much taller than the panel's 200 pixels, so there is something to scroll and a wheel turn that
  // reached the panel would show.
  layout->addSpacing(2000);
  // QScrollArea wants the content's layout in place before the widget is handed over.
  pair.panel->setWidget(content);
  pair.panel->resize(320, 200);
  // A fixed width keeps the mouse positions used by the gestures at the same place on the slider.
  pair.control->setFixedWidth(300);
  pair.panel->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(pair.panel.get()));
  return pair;
}

Pair makeSpinSlider() {
  // The 30 is the value that a right press restores; the other two pairs start from 30 as well, so
  // one set of checks fits the three.
  auto* c = new SpinSlider(0, 100, 30);
  Pair p;
  p.control = c;
  p.slider = c->slider();
  p.box = c->spinBox();
  p.editor = c->spinBox()->editor();
  p.log = recordValues(c, &SpinSlider::SignalSliderUpdate);
  // This pair works in whole numbers, so the value is cut to an int.
  p.setValue = [c](double v) { c->setValue(int(v)); };
  p.shown = [c] { return double(c->spinBox()->value()); };
  return placeOnPanel(std::move(p));
}

Pair makeDoubleSpinSlider() {
  auto* c = new DoubleSpinSlider(0, 100, 30, 0.01, 1, 5);
  Pair p;
  p.control = c;
  p.slider = c->slider();
  p.box = c->spinBox();
  p.editor = c->spinBox()->editor();
  p.log = recordValues(c, &DoubleSpinSlider::SignalSliderUpdate);
  p.setValue = [c](double v) { c->setValue(v); };
  p.shown = [c] { return c->spinBox()->value(); };
  return placeOnPanel(std::move(p));
}

Pair makeHueSpinSlider() {
  auto* c = new HueSpinSlider(30, 1);
  Pair p;
  p.control = c;
  p.slider = c->slider();
  p.box = c->spinBox();
  p.editor = c->spinBox()->editor();
  p.log = recordValues(c, &HueSpinSlider::SignalSliderUpdate);
  p.setValue = [c](double v) { c->setValue(v); };
  p.shown = [c] { return c->spinBox()->value(); };
  return placeOnPanel(std::move(p));
}

struct PairKind {
  const char* name;
  // A function instead of a finished control, so that each use starts from a fresh one.
  Pair (*make)();
  // With 1000, the value 30 stands at slider position 30000; with 1, at 30.
  double scale;  // slider units per value unit
};

const PairKind kPairKinds[] = {
    {"SpinSlider", makeSpinSlider, 1},
    {"DoubleSpinSlider", makeDoubleSpinSlider, 1000},
    {"HueSpinSlider", makeHueSpinSlider, 1000},
};

QPoint sliderMiddle(QSlider* slider) { return QPoint(slider->width() / 2, slider->height() / 2); }

// Selecting everything first lets the first digit replace the old value. The editor then sees one
// change per key: \"12\" passes through \"1\".
void typeInto(QAbstractSpinBox* editor, const QString& text) {
  editor->setFocus();
  editor->selectAll();
  QTest::keyClicks(editor, text);
}

struct Gesture {
  const char* name;
  std::function<void(Pair&)> run;
  // Signal kind and cache type without the value, because the same pointer position gives
  // different numbers in the different pairs. The log entry val:30:1000 appears here as val@1000.
  // 1001 marks interim updates and 1000 final ones.
  QStringList expected;
};

// The expected lists share one pattern: a slider press sends an invalidation and an interim value,
// each move one more interim value, and the release an invalidation followed by the final value.
// The box sends final values without an invalidation before them.
const std::vector<Gesture>& gestures() {
  static const std::vector<Gesture> table = {
      {"press and release without move",
       [](Pair& p) {
         press(p.slider, sliderMiddle(p.slider));
         // Even without a move the release sends its own pair of signals, so the interim value of
         // the press is followed by a final one.
         release(p.slider, sliderMiddle(p.slider));
       },
       {"inv@1001", "val@1001", "inv@1001", "val@1000"}},
      {"press, drag twice, release",
       [](Pair& p) {
         press(p.slider, QPoint(40, 10));
         move(p.slider, QPoint(60, 10));
         move(p.slider, QPoint(80, 10));
         // The two moves add two interim values between press and release, making six entries
         // instead of four.
         release(p.slider, QPoint(80, 10));
       },
       {"inv@1001", "val@1001", "val@1001", "val@1001", "inv@1001", "val@1000"}},
      {"typing two digits, then Return",
       [](Pair& p) {
         typeInto(p.editor, "12");
         // Each digit has already been reported as final, so Return adds an invalidation but no
         // further value.
         QTest::keyClick(p.editor, Qt::Key_Return);
       },
       {"val@1000", "val@1000", "inv@1001"}},
      {"right press on the slider", [](Pair& p) { press(p.slider, QPoint(5, 5), Qt::RightButton); },
       {"inv@1001", "val@1000"}},
      {"right press on the box's arrow after a change",
       [](Pair& p) {
         // Moves the value away from 30 so that there is something to restore. setValue itself is
         // silent, as the last row checks, so the one final value comes from the press.
         p.setValue(60);
         press(p.box->findChildren<ToolButton*>().at(0), QPoint(3, 3), Qt::RightButton);
       },
       {"val@1000"}},
      {"up arrow button",
       [](Pair& p) { QTest::mouseClick(p.box->findChildren<ToolButton*>().at(1), Qt::LeftButton); },
       {"val@1000"}},
      {"wheel over the slider", [](Pair& p) { wheel(p.slider, sliderMiddle(p.slider)); }, {}},
      {"wheel over the editor", [](Pair& p) { wheel(p.editor, QPoint(5, 5)); }, {}},
      {"arrow keys on the slider",
       [](Pair& p) {
         for (int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) QTest::keyClick(p.slider, Qt::Key(key));
       },
       {}},
      {"programmatic setValue", [](Pair& p) { p.setValue(77); }, {}},
  };
  return table;
}

}  // namespace

TEST(PairControls, GesturesGiveTheirSignalSequences) {
  for (const PairKind& kind : kPairKinds) {
    for (const Gesture& gesture : gestures()) {
      SCOPED_TRACE(std::string(kind.name) + ": " + gesture.name);
      // A new pair for each gesture, so each starts at 30 and none inherits the state of the one
      // before.
      Pair pair = kind.make();
      // Drops whatever was logged while the pair was built and shown.
      pair.log->entries.clear();
      gesture.run(pair);
      EXPECT_EQ(pair.log->kinds(), gesture.expected) << pair.log->entries.join(' ').toStdString();
    }
  }
}

TEST(PairControls, HalvesStayInStepAndRightPressRestoresTheConstructionValue) {
  for (const PairKind& kind : kPairKinds) {
    SCOPED_TRACE(kind.name);
    Pair pair = kind.make();
    // A press jumps the handle under the pointer and the box follows.
    press(pair.slider, QPoint(pair.slider->width() - 8, 10));
    // Eight pixels before the right end is where the handle's middle stands at the maximum, so the
    // press must give the maximum itself and not a value near it.
    release(pair.slider, QPoint(pair.slider->width() - 8, 10));
    EXPECT_EQ(pair.slider->value(), pair.slider->maximum());
    // Compares in slider units: a box showing 100 at a scale of 1000 belongs to position 100000.
    EXPECT_DOUBLE_EQ(pair.shown() * kind.scale, pair.slider->maximum());
    // setValue changes what is shown but not what a right press restores.
    pair.setValue(60);
    EXPECT_DOUBLE_EQ(pair.shown(), 60);
    EXPECT_EQ(pair.slider->value(), int(60 * kind.scale));
    pair.log->entries.clear();
    press(pair.slider, QPoint(5, 5), Qt::RightButton);
    // The value set just before was 60, so 30 can only be the construction value.
    EXPECT_EQ(pair.slider->value(), int(30 * kind.scale));
    EXPECT_DOUBLE_EQ(pair.shown(), 30);
    // The size is asserted because entry 1 is read next. Entry 0 is the invalidation that precedes
    // the final value.
    ASSERT_EQ(pair.log->entries.size(), 2);
    EXPECT_EQ(pair.log->entries[1], "val:30:1000");
  }
}

TEST(PairControls, WheelAndArrowKeysLeaveTheValueAndTheWheelScrollsThePanel) {
  for (const PairKind& kind : kPairKinds) {
    SCOPED_TRACE(kind.name);
    Pair pair = kind.make();
    EXPECT_FALSE(wheel(pair.slider, sliderMiddle(pair.slider))) << "left for the panel to scroll";
    const int before = pair.panel->verticalScrollBar()->value();
    // An angle of -120 is one notch downwards. The panel stands at its top, so only a downward
    // turn could move its scroll bar if the event got through.
    QWheelEvent turn(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    // The spin box's filter takes the event before the editor sees it.
    EXPECT_TRUE(pair.box->eventFilter(pair.editor, &turn));
    EXPECT_EQ(pair.panel->verticalScrollBar()->value(), before);
    EXPECT_DOUBLE_EQ(pair.shown(), 30);

    // Built by hand because keyClick does not tell whether the event was accepted.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(pair.slider, &key);
    EXPECT_TRUE(key.isAccepted()) << "an arrow key does not travel to the panel";
    EXPECT_EQ(pair.slider->value(), int(30 * kind.scale));
  }
}

TEST(PairControls, TypedValuesOutOfRangeAreRefused) {
  Pair pair = makeSpinSlider();
  typeInto(pair.editor, "250");
  EXPECT_EQ(pair.log->kinds(), QStringList({"val@1000", "val@1000"}));  // "2" and "25"
  // \"250\" would pass the maximum of 100, so the last key is refused and the value stays at the
  // 25 reached one key earlier.
  EXPECT_EQ(pair.slider->value(), 25);
}

TEST(SpinSlider, ArrowAtTheMaximumChangesNothing) {
  SpinSlider pair(0, 10, 10);
  auto log = recordValues(&pair, &SpinSlider::SignalSliderUpdate);
  QTest::mouseClick(pair.spinBox()->findChildren<ToolButton*>().at(1), Qt::LeftButton);
  EXPECT_TRUE(log->entries.isEmpty());
  // The suffix changes the editor's text but not the value, so nothing may be reported.
  pair.setSuffix("%");
  EXPECT_EQ(pair.spinBox()->editor()->text(), "10%");
  EXPECT_TRUE(log->entries.isEmpty());
}

TEST(DoubleSpinSlider, TruncatesToThousandthsAndRoundsTheBoxToHundredths) {
  DoubleSpinSlider pair(0, 10, 0, 0.01, 1, 5);
  // 2.01 has no exact binary form and lies slightly below it, so scaled by 1000 and cut off it
  // gives 2009, not 2010.
  pair.setValue(2.01);
  EXPECT_EQ(pair.slider()->value(), 2009);

  auto log = recordValues(&pair, &DoubleSpinSlider::SignalSliderUpdate);
  pair.slider()->setSliderDown(true);  // the press reports the slider's 2.009
  // With the slider held down, a new position counts as a drag. The interim update carries the
  // slider's 0.456, while the box rounds to 0.46.
  pair.slider()->setSliderPosition(456);
  EXPECT_DOUBLE_EQ(pair.spinBox()->value(), 0.46);
  // The final value is the box's rounded 0.46, not the 0.456 sent during the drag.
  pair.slider()->setSliderDown(false);
  EXPECT_EQ(log->entries, QStringList({"inv:1001", "val:2.009:1001", "val:0.456:1001", "inv:1001", "val:0.46:1000"}));
}

TEST(HueSpinSlider, BoxAndSliderAgreeInThousandthsOfADegree) {
  HueSpinSlider pair(0, 0);
  // The keys pass through 3 and 36, and 360 itself is still within the range.
  typeInto(pair.spinBox()->editor(), "360");
  EXPECT_EQ(pair.slider()->value(), 360000);
  // Here no thousandth may be lost: a result cut short the way 2.01 is above would be 359989.
  pair.setValue(359.99);
  EXPECT_EQ(pair.slider()->value(), 359990);
}

TEST(DoubleSpinBox, AloneReportsEveryChangeAsFinal) {
  DoubleSpinBox box(1, 0, 10, 0.01, 1, 5);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  auto log = recordValues(&box, &DoubleSpinBox::SignalSpinBoxUpdate);
  QSignalSpy changed(&box, &DoubleSpinBox::SignalValueChanged);
  // The range is 0 to 10, so \"3\" is taken and reported, and the 4 is refused.
  typeInto(box.editor(), "34");
  QTest::keyClick(box.editor(), Qt::Key_Return);
  EXPECT_EQ(log->entries, QStringList({"val:3:1000", "inv:1001"}));  // "34" is out of range
  EXPECT_EQ(changed.count(), 1) << "Return does not announce the value again";
  log->entries.clear();
  press(&box, QPoint(45, 0), Qt::RightButton);  // the frame
  // 1 is the value given at construction.
  EXPECT_EQ(log->entries, QStringList({"val:1:1000"}));
  log->entries.clear();
  QTest::keyClick(box.editor(), Qt::Key_Minus);
  wheel(box.editor(), QPoint(5, 5));
  // This does change the value to 4, yet like the refused minus sign and the wheel it must stay
  // out of the log.
  box.setValue(4);
  EXPECT_TRUE(log->entries.isEmpty());
  EXPECT_DOUBLE_EQ(box.value(), 4);
}

TEST(DoubleSpinBox, ArrowKeysChooseTheStepAndTheButtonsKeepIt) {
  struct Case {
    Qt::KeyboardModifiers modifiers;
    double step;
  };
  const Case cases[] = {{Qt::NoModifier, 1},
                        {Qt::ControlModifier, 5},
                        {Qt::ShiftModifier, 0.01},
                        {Qt::ShiftModifier | Qt::ControlModifier, 0.01}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.modifiers));
    // A new dial for each case, because the step chosen by an arrow key lasts and would carry
    // over.
    DoubleSpinDial dial(0, 359.99, 100, true);
    QDoubleSpinBox* editor = dial.spinBox()->editor();
    ToolButton* up = dial.spinBox()->findChildren<ToolButton*>().at(1);
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(editor->value(), 100.5) << "before any arrow key the buttons step by 0.5";
    // The modifier held with the arrow key picks the step, and the buttons use it from then on.
    // With Ctrl the value runs 100, 100.5, 105.5, 110.5; with Shift 100, 100.5, 100.51, 100.52.
    QTest::keyClick(editor, Qt::Key_Up, c.modifiers);
    EXPECT_NEAR(editor->value(), 100.5 + c.step, 1e-9);
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_NEAR(editor->value(), 100.5 + 2 * c.step, 1e-9);
  }
}

TEST(DoubleSpinDial, RotateButtonsTruncateThenTurnToTheNextQuarter) {
  struct Case {
    double angle;
    bool left;
    double expected;
  };
  // The fraction is cut off before turning. 90.5 left becomes 90 and goes on to 0 instead of
  // stopping at 90; 359.99 right becomes 359, reaches 360 and wraps to 0; 0 left wraps to 270.
  const Case cases[] = {{0, true, 270},     {90, true, 0},      {90.5, true, 0},   {359.99, true, 270},
                        {180, true, 90},    {359.99, false, 0}, {270, false, 0},   {0, false, 90},
                        {89.99, false, 90}, {90, false, 180}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.angle) + (c.left ? " left" : " right"));
    DoubleSpinDial dial(0, 359.99, 0, true);
    dial.setValue(c.angle);
    // Recording starts after setValue, so the single entry expected below belongs to the button.
    auto log = recordValues(&dial, &DoubleSpinDial::SignalDialUpdate);
    QTest::mouseClick(c.left ? dial.rotateLeftButton() : dial.rotateRightButton(), Qt::LeftButton);
    EXPECT_EQ(log->entries, QStringList({QString("val:%1:1000").arg(c.expected)}));
    EXPECT_DOUBLE_EQ(dial.value(), c.expected);
    EXPECT_EQ(dial.dial()->value(), DoubleSpinDial::dialValue(c.expected));
  }
}

TEST(DoubleSpinDial, AddsTheHalfDegreeBeforeScaling) {
  // (0 + 0.5) * 1000 = 500, and in the same way 45 becomes 45500 below. A position is therefore
  // 500 above the plain angle in thousandths.
  EXPECT_EQ(DoubleSpinDial::dialValue(0), 500);
  DoubleSpinDial dial(0, 359.99, 0, false);
  EXPECT_EQ(dial.dial()->minimum(), 500);
  EXPECT_EQ(dial.dial()->maximum(), DoubleSpinDial::dialValue(359.99));
  EXPECT_EQ(dial.dial()->value(), 500);
  DoubleSpinDial turned(0, 359.99, 45, false);
  EXPECT_EQ(turned.dial()->value(), 45500) << "the dial starts where the box does";
}

TEST(DoubleSpinDial, ReleaseSendsOneFinalUpdateWithTheNewAngle) {
  DoubleSpinDial control(0, 359.99, 0, false);
  control.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
  Dial* dial = control.dial();
  auto log = recordValues(&control, &DoubleSpinDial::SignalDialUpdate);
  // Angles run clockwise from the top, so these points lie near 90 and 180 degrees.
  const QPoint right(63, 32), bottom(32, 63);
  // A drag: interim values while moving, one final value with the angle at
  // the release.
  press(dial, right);
  EXPECT_TRUE(log->entries.isEmpty()) << "pressing does not move the value yet";
  move(dial, bottom);
  release(dial, bottom);
  // Undoes dialValue: divide by 1000 first, then take off the half degree. A position near 180000
  // at the bottom gives about 179.5.
  const double atBottom = dial->value() / 1000.0 - 0.5;
  EXPECT_NEAR(atBottom, 179.5, 1.0);
  EXPECT_EQ(log->kinds(), QStringList({"val@1001", "val@1000"}));
  EXPECT_EQ(log->entries.last(), QString("val:%1:1000").arg(atBottom));
  // The final update carries the dial's full thousandths, while the control's own value is rounded
  // to hundredths.
  EXPECT_DOUBLE_EQ(control.value(), std::round(atBottom * 100) / 100);

  // A click without moving commits the clicked angle, once.
  log->entries.clear();
  press(dial, right);
  release(dial, right);
  EXPECT_EQ(log->kinds(), QStringList({"val@1000"}));
  EXPECT_NEAR(dial->value() / 1000.0 - 0.5, 89.5, 1.0);

  // A right-button release restores the construction angle.
  log->entries.clear();
  // The release alone does it; no right press is sent before.
  release(dial, right, Qt::RightButton);
  EXPECT_EQ(log->entries, QStringList({"val:0:1000"}));

  // The wheel is left for the panel.
  EXPECT_FALSE(wheel(dial, right));
  // The one entry is the restore just above; the wheel has added nothing.
  EXPECT_EQ(log->entries.size(), 1);
}

TEST(SignalBlocker, UnblocksEverythingItHoldsEvenNested) {
  SpinSlider pair(0, 100, 10);
  auto log = recordValues(&pair, &SpinSlider::SignalSliderUpdate);
  {
    SignalBlocker outer(&pair);
    {
      // A QObject has a single blocked flag and no count, so the end of this inner guard also ends
      // the outer one's blocking. Of the two signals sent here, the first is lost and the second
      // gets through, which leaves one entry.
      SignalBlocker inner(&pair);
      emit pair.SignalInvalidateCache(CacheTypeInterim);
    }
    // The inner guard already released the object.
    emit pair.SignalInvalidateCache(CacheTypeInterim);
  }
  EXPECT_EQ(log->entries, QStringList({"inv:1001"}));

  QObject already;
  already.blockSignals(true);
  { SignalBlocker guard(&already); }
  EXPECT_FALSE(already.signalsBlocked()) << "the earlier state is not remembered";

  auto* doomed = new QObject;
  {
    SignalBlocker guard(doomed);
    // The guard outlives the object it holds, so its destructor must notice the deletion. There is
    // no check to read: the test passes by getting through the end of the scope.
    delete doomed;
  }
}

TEST(Slider, EmptyRangeIgnoresPressesAndDrawsTheHandleAtTheLeft) {
  // Minimum and maximum are both 5, so there is no other position for a press to jump to.
  Slider slider(5, 5, 5);
  slider.resize(100, 20);
  QSignalSpy pressed(&slider, &QSlider::sliderPressed);
  press(&slider, QPoint(50, 10));
  EXPECT_EQ(pressed.count(), 0);
  EXPECT_EQ(slider.value(), 5);
}

TEST(Slider, PressJumpsUnderThePointerAlsoUnderAnApplicationStyleSheet) {
  // The style sheet belongs to the whole application, so it is saved here and put back at the end.
  // The checks in between are EXPECTs, which do not return early and so cannot skip the restoring.
  const QString previous = qApp->styleSheet();
  qApp->setStyleSheet("QMenu { color: #cbcbcb; } QScrollBar:vertical { width: 18px; }");
  Slider slider(0, 0, 1000);
  slider.resize(216, 20);
  QSignalSpy pressed(&slider, &QSlider::sliderPressed);
  QSignalSpy moved(&slider, &QSlider::sliderMoved);
  // The handle's middle travels from 8 to 216 - 8, a way of 200 pixels. 150 of them are three
  // quarters, which is 750 of 1000; the 50 used further down make 250.
  press(&slider, QPoint(8 + 150, 10));
  EXPECT_EQ(pressed.count(), 1);
  EXPECT_NEAR(slider.value(), 750, 5);
  const int committed = slider.value();
  move(&slider, QPoint(8 + 50, 10));
  EXPECT_NEAR(slider.sliderPosition(), 250, 5);
  EXPECT_EQ(slider.value(), committed) << "tracking is off: the value waits for the release";
  release(&slider, QPoint(8 + 50, 10));
  EXPECT_NEAR(slider.value(), 250, 5);
  // The jump on the press does not count as a move; the one signal comes from the drag.
  EXPECT_EQ(moved.count(), 1);
  qApp->setStyleSheet(previous);
}

TEST(HueSpinSlider, SliderStartsWhereTheBoxDoes) {
  HueSpinSlider pair(120, 0);
  // No setValue is called, so the constructor alone has to place the slider at 120 * 1000.
  EXPECT_EQ(pair.slider()->value(), 120000);
  EXPECT_DOUBLE_EQ(pair.spinBox()->value(), 120);
}

// A panel used as a new user would, through the window system: drag a
// slider past its end, right-click it back, type into its box.

#include <QScrollArea>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "kittestsupport.h"
#include "ui/widgets/slider.h"
#include "ui/widgets/spinbox.h"
#include "ui/widgets/spinslider.h"

using namespace mtr::ui::common;
using namespace mtr::ui::common::test;

// Takes one SpinSlider through a drag, a right click and typing, each starting from the value the
// last one left: 100, then 0, 100 and 35. After each gesture the slider's value and the log of
// emitted signals are compared; the log is cleared in between so that each list holds one gesture
// only.
TEST(NewUser, DragsRightClicksAndTypesOnAPanel) {
  QScrollArea panel;
  auto* content = new QWidget;
  auto* rows = new QVBoxLayout(content);
  auto* opacity = new SpinSlider(0, 100, 100);
  opacity->setSuffix("%");
  rows->addWidget(opacity);
  rows->addSpacing(1500);
  panel.setWidget(content);
  panel.resize(340, 300);
  opacity->setFixedWidth(300);
  panel.show();
  panel.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
  auto log = recordValues(opacity, &SpinSlider::SignalSliderUpdate);

  Slider* slider = opacity->slider();
  const int y = slider->height() / 2;
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(60, y));
  QTest::mouseMove(slider, QPoint(100, y));
  // Past the left end, and below the slider: the handle keeps following.
  QTest::mouseMove(slider, QPoint(-40, y + 30));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(-40, y + 30));
  EXPECT_EQ(slider->value(), 0);
  EXPECT_EQ(opacity->spinBox()->value(), 0);
  // Four entries are the fewest that leave one for the loop below, which skips the first and the
  // last two. Everything in between must carry 1001; only the value sent on release carries 1000.
  ASSERT_GE(log->entries.size(), 4);
  EXPECT_EQ(log->entries.first(), "inv:1001");
  EXPECT_EQ(log->entries.mid(log->entries.size() - 2), QStringList({"inv:1001", "val:0:1000"}));
  for (const QString& e : log->entries.mid(1, log->entries.size() - 3)) EXPECT_TRUE(e.endsWith(":1001")) << e.toStdString();

  log->entries.clear();
  // The value must return to the 100 the control was made with, not go to the spot clicked.
  QTest::mouseClick(slider, Qt::RightButton, {}, QPoint(20, y));
  EXPECT_EQ(slider->value(), 100);
  EXPECT_EQ(log->entries, QStringList({"inv:1001", "val:100:1000"}));

  log->entries.clear();
  QSpinBox* editor = opacity->spinBox()->editor();
  QTest::mouseClick(editor, Qt::LeftButton, {}, QPoint(editor->width() / 2, editor->height() / 2));
  // Selects the number without its "%" suffix, so the first digit replaces the old value. Each
  // digit is then reported at once, 3 and then 35, and Tab adds only the closing inv:1001.
  editor->selectAll();
  QTest::keyClicks(editor, "35");
  QTest::keyClick(editor, Qt::Key_Tab);
  EXPECT_EQ(slider->value(), 35);
  EXPECT_EQ(editor->text(), "35%");
  EXPECT_EQ(log->entries, QStringList({"val:3:1000", "val:35:1000", "inv:1001"}));
}

// The eyedropper on a real X screen: it reads the colour of a window it is
// dragged over, and a click without a drag gives a real colour too.

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "kittestsupport.h"
#include "ui/base/theme.h"
#include "ui/model/mtrdocument.h"
#include "ui/widgets/colorpicker.h"

using namespace mtr::ui::common;
using namespace mtr::ui::common::test;

namespace {

class PipetteOnScreen : public ::testing::Test {
protected:
  void SetUp() override {
    m_target.setAutoFillBackground(true);
    m_target.setPalette(QPalette(kTargetColour));
    m_target.setWindowFlag(Qt::FramelessWindowHint);
    m_target.setGeometry(300, 200, 160, 120);
    m_target.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_target));
    m_picker = std::make_unique<ColorPickerWidget>(std::make_shared<MtrDocument>(), Qt::white);
    m_picker->setWindowFlag(Qt::FramelessWindowHint);
    m_picker->setGeometry(20, 20, 260, 30);
    m_picker->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_picker.get()));
    // Let the X server finish painting both windows.
    QTest::qWait(200);
  }

  const QColor kTargetColour{200, 40, 120};
  QWidget m_target;
  std::unique_ptr<ColorPickerWidget> m_picker;
};

}  // namespace

TEST_F(PipetteOnScreen, DraggedOverAWindowPicksItsColour) {
  PipetteButton* pipette = m_picker->pipette();
  QSignalSpy chosen(m_picker.get(), &ColorPickerWidget::SignalColorChosen);
  const QPoint overTarget = pipette->mapFromGlobal(m_target.mapToGlobal(QPoint(80, 60)));
  // Other test programs may share this X server and briefly cover the
  // target; a gesture that saw something else is tried again.
  QColor preview, committed;
  for (int attempt = 0; attempt < 5 && committed != kTargetColour; ++attempt) {
    m_target.raise();
    QTest::qWait(100);
    press(pipette, QPoint(8, 8));
    move(pipette, pipette->mapFromGlobal(m_target.mapToGlobal(QPoint(20, 20))));
    move(pipette, overTarget);
    preview = m_picker->color();
    release(pipette, overTarget);
    ASSERT_EQ(chosen.count(), attempt + 1);
    committed = chosen.last().at(0).value<QColor>();
  }
  EXPECT_EQ(preview, kTargetColour) << "live preview while dragging";
  EXPECT_EQ(committed, kTargetColour);
  EXPECT_EQ(m_picker->valueLabel()->text(), "200, 40, 120");
}

TEST_F(PipetteOnScreen, ClickWithoutDragPicksAValidColour) {
  PipetteButton* pipette = m_picker->pipette();
  QSignalSpy chosen(m_picker.get(), &ColorPickerWidget::SignalColorChosen);
  press(pipette, QPoint(2, 2));
  release(pipette, QPoint(2, 2));
  ASSERT_EQ(chosen.count(), 1);
  const QColor picked = chosen.at(0).at(0).value<QColor>();
  EXPECT_TRUE(picked.isValid());
  EXPECT_EQ(picked.alpha(), 255);
  EXPECT_NE(picked, kTargetColour);
}

// Drop-downs, check boxes, the banner and the table.

#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "kittestsupport.h"
#include "ui/widgets/choicecontrols.h"

using namespace mtr::ui::common;

// Checks the choice widgets one at a time: integer look-up and entry ids in the drop-downs, the
// wheel over every kind of drop-down, the pictures of the check box and its banner, and focus and
// row selection in the table. Painting is checked by rendering a widget with grab() and reading
// single pixels, which needs no window on screen. Only the table is shown, because its test works
// with focus and a mouse drag. Signals are counted by spies connected after the start state is set
// up.
TEST(ComboBox, FindIntDataTable) {
  ComboBox box;
  box.addItem("no data");
  box.addItem("five", 5);
  box.addItem("text", QString("seven"));  // does not convert: counts as 0
  box.addItem("seven", 7);
  struct Case {
    QVariant wanted;
    int index;
  };
  // The first match wins: 0 finds row 0, whose missing data counts as 0, and not row 2, whose text
  // counts as 0 too. An invalid variant finds nothing, although row 0 holds no data either. The
  // string "7" is converted before comparing and so finds row 3.
  const Case cases[] = {{QVariant(), -1}, {0, 0}, {5, 1}, {7, 3}, {QString("7"), 3}, {9, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted.toString().toStdString());
    EXPECT_EQ(box.findIntData(c.wanted), c.index);
  }
  // The two spaces are part of the stored item text, so a comparison of itemText() with the bare
  // caption fails.
  EXPECT_EQ(box.itemText(1), "  five") << "shown indented";
  EXPECT_EQ(box.height(), 25);
}

TEST(ComboBoxCustomPopup, IdsChooseRowsAndPressedRowsReportTheirs) {
  ComboBoxCustomPopup box;
  box.addItem(QIcon(), "Drop", 3);
  box.addItem(QIcon(), "Cast", 4);
  // Added straight to the popup list, so this row carries no id; below, it is reported as 0.
  box.popupList()->addItem("no id");
  box.setCurrentId(4);
  EXPECT_EQ(box.currentIndex(), 1);
  box.setCurrentId(99);
  EXPECT_EQ(box.currentIndex(), 1) << "an unknown id changes nothing";
  QSignalSpy chosen(&box, &ComboBoxCustomPopup::SignalCustomItemChosen);
  box.SlotItemChosen(box.popupList()->item(0));
  box.SlotItemChosen(box.popupList()->item(2));
  ASSERT_EQ(chosen.count(), 2);
  EXPECT_EQ(chosen.at(0).at(0).toInt(), 3);
  EXPECT_EQ(chosen.at(1).at(0).toInt(), 0);
}

// The wheel never picks an entry: it is left for the panel underneath to
// scroll, whichever way it turns and wherever the list stands.
TEST(DropDowns, TheWheelChangesNothingAndIsLeftForThePanel) {
  ComboBox plain;
  ComboBoxCustomPopup pictures;
  FontComboBox fonts;
  plain.addItem("Before Masks", 0);
  plain.addItem("After Masks", 1);
  pictures.addItem(QIcon(), "Drop", 3);
  pictures.addItem(QIcon(), "Cast", 4);
  QComboBox* const boxes[] = {&plain, &pictures, &fonts};
  for (QComboBox* box : boxes) {
    SCOPED_TRACE(box->metaObject()->className());
    ASSERT_GE(box->count(), 2);
    box->resize(160, 25);
    // At either end one direction has nowhere to go, so only both ends together with both deltas
    // show that the wheel is ignored.
    for (const int start : {0, box->count() - 1}) {
      box->setCurrentIndex(start);
      QSignalSpy changed(box, &QComboBox::currentIndexChanged);
      for (const int delta : {-120, 120}) {
        EXPECT_FALSE(test::wheel(box, QPoint(20, 12), delta)) << delta;
        // An editable box has a line edit lying over it that gets the wheel first, so it is turned
        // there as well.
        if (QWidget* editor = box->lineEdit()) {
          EXPECT_FALSE(test::wheel(editor, QPoint(5, 5), delta)) << delta;
        }
      }
      EXPECT_EQ(box->currentIndex(), start);
      EXPECT_TRUE(changed.isEmpty());
    }
  }
  // Nor does it take the keyboard from where the user types.
  EXPECT_NE(fonts.focusPolicy() & Qt::WheelFocus, Qt::WheelFocus);
}

TEST(CheckBox, TextlessBoxKeepsItsSizeAndDrawsThePictureOfItsState) {
  CheckBox box;
  EXPECT_EQ(box.size(), QSize(20, 22));
  const QImage unticked = box.grab().toImage();
  box.setChecked(true);
  const QImage ticked = box.grab().toImage();
  EXPECT_NE(unticked, ticked);
  QImage picture(":/Images/TickboxTickedDefault.png");
  ASSERT_FALSE(picture.isNull());
  // The picture's centre lands at (-1, 2) + (8, 8).
  EXPECT_EQ(ticked.pixelColor(7, 10).rgb(), picture.pixelColor(8, 8).rgb());
  // The box stays ticked, so the disabled picture must be the ticked one, read at the same point.
  box.setEnabled(false);
  EXPECT_EQ(box.grab().toImage().pixelColor(7, 10).rgb(),
            QImage(":/Images/TickboxTickedDisabled.png").pixelColor(8, 8).rgb());
}

TEST(CheckBoxBanner, DisabledCheckedBannerStillShowsTheTick) {
  CheckBoxBanner banner("Use Hot Folder", "Import new photos automatically");
  banner.resize(300, 50);
  banner.setChecked(true);
  banner.setEnabled(false);
  const QImage image = banner.grab().toImage();
  EXPECT_EQ(image.pixelColor(200, 2), QColor(70, 70, 70));
  // This gives 12, so the box is sampled at (12, 24) and the tick is looked for in columns 15 to
  // 30 and rows 17 to 32.
  const int y = int((49 - 25) * 0.5);
  // The box at a quarter opacity over the grey: neither its own colour
  // nor the background.
  const QColor box = image.pixelColor(12, y + 12);
  EXPECT_NE(box, QColor(40, 40, 40));
  EXPECT_NE(box, QColor(70, 70, 70));
  // One pixel is enough, if it differs from the box sample and its red is above 90, brighter than
  // both greys ruled out above.
  bool tickDrawn = false;
  for (int x = 15; x < 31; ++x)
    for (int yy = y + 5; yy < y + 21; ++yy)
      if (image.pixelColor(x, yy) != image.pixelColor(12, y + 12) && image.pixelColor(x, yy).red() > 90) tickDrawn = true;
  EXPECT_TRUE(tickDrawn);
}

TEST(TableWidget, NeverKeepsFocusAndADragSelectsOnlyThePressedRow) {
  TableWidget table(4, 2);
  table.resize(200, 200);
  table.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
  for (int r = 0; r < 4; ++r) table.setItem(r, 1, new QTableWidgetItem(QString("Layer %1").arg(r)));
  table.setFocus();
  EXPECT_FALSE(table.hasFocus());
  const int rowHeight = table.rowHeight(0);
  QWidget* viewport = table.viewport();
  mtr::ui::common::test::press(viewport, QPoint(100, rowHeight / 2));
  // With rows 30 high the press is at y 15 in row 0 and the drag ends at y 105 in row 3.
  mtr::ui::common::test::move(viewport, QPoint(100, rowHeight * 3 + rowHeight / 2));
  mtr::ui::common::test::release(viewport, QPoint(100, rowHeight * 3 + rowHeight / 2));
  // selectedRows() lists a row only when all its columns are selected, so this also proves that
  // the press takes the whole row, column 0 without an item included.
  const auto rows = table.selectionModel()->selectedRows();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.first().row(), 0);
}

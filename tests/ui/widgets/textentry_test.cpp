// Text entries: what a commit needs, the owner-drawn frames and the
// in-place editor's two modes.

#include <QApplication>
#include <QHoverEvent>
#include <QIntValidator>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTest>

#include <gtest/gtest.h>

#include "kittestsupport.h"
#include "ui/widgets/textentry.h"

using namespace mtr::ui::common;
using namespace mtr::ui::common::test;

namespace {

// Shows the field in an active window so that focus is real.
void showActive(QWidget& widget) {
  // ASSERT_TRUE needs a function returning void. If the window does not become active in time, it
  // leaves this helper with a failure recorded, and the calling test runs on.
  widget.show();
  widget.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
}

}  // namespace

TEST(LineEdit, CommitsOnlyAcceptedNonBlankText) {
  struct Case {
    const char* text;
    bool validator;
    int key;
    bool committed;
  };
  // Return and Escape follow the same rule: \"abc\" is committed by Escape too. Blank text is held
  // back even without a validator, and 420 is held back because it lies outside 0 to 100, while
  // the blanks around 7 do no harm.
  const Case cases[] = {
      {"hello", false, Qt::Key_Return, true},  {"   ", false, Qt::Key_Return, false},
      {"42", true, Qt::Key_Return, true},      {"420", true, Qt::Key_Escape, false},
      {"  7 ", true, Qt::Key_Escape, true},    {"abc", false, Qt::Key_Escape, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.key));
    LineEdit edit;
    QIntValidator range(0, 100);
    showActive(edit);
    edit.setText(c.text);
    if (c.validator) edit.setValidator(&range);
    edit.setFocus();
    // The spy starts after the focus is given, so what it counts comes from the key.
    QSignalSpy committed(&edit, &LineEdit::SignalEditingFinished);
    QTest::keyClick(&edit, Qt::Key(c.key));
    EXPECT_EQ(committed.count(), c.committed ? 1 : 0);
    // The key gives up the focus whether or not the text was committed.
    EXPECT_FALSE(edit.hasFocus());
  }
}

TEST(LineEdit, FrameShowsErrorThenFocusThenTheStyleSheetBorder) {
  LineEdit edit;
  LineEdit other;
  edit.resize(120, 23);
  showActive(edit);
  // Samples the left edge at y = 10, clear of the corners of a field 23 pixels high. Each call to
  // grab paints the widget again, so the colour belongs to the state at that moment.
  const auto corner = [&edit] { return edit.grab().toImage().pixelColor(0, 10); };
  // Activating the window may already have given the field the focus, so it is taken away before
  // the plain border is checked.
  edit.clearFocus();
  EXPECT_EQ(corner(), QColor(0x4d, 0x4d, 0x4d));
  edit.setFocus();
  EXPECT_EQ(corner(), QColor(64, 128, 255));
  // The field still has the focus here, so red instead of (64, 128, 255) shows that the error
  // outranks it.
  edit.setInputState(LineEdit::InputInvalid);
  EXPECT_EQ(corner(), QColor(255, 0, 0));
  edit.clearFocus();
  EXPECT_EQ(corner(), QColor(255, 0, 0)) << "the owner's mark stays without focus";
  EXPECT_EQ(edit.height(), 23);
}

// The name set anew while the user types it (the photo's row is filled in
// as its picture comes) leaves what was typed, and is the name Escape and a
// blank entry come back to.
TEST(InLineEdit, EditingEndsReadOnlyAndABlankEntryKeepsTheName) {
  struct Case {
    const char* typed;
    const char* setMeanwhile;  // or null
    int key;
    const char* shown;
  };
  const Case cases[] = {{"New name", nullptr, Qt::Key_Return, "New name"},
                        {"   ", nullptr, Qt::Key_Return, "Photo 1"},
                        {"Thrown away", nullptr, Qt::Key_Escape, "Photo 1"},
                        {"Zed", "Portrait", Qt::Key_Return, "Zed"},
                        {"   ", "Portrait", Qt::Key_Return, "Portrait"},
                        {"Thrown away", "Portrait", Qt::Key_Escape, "Portrait"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.setMeanwhile ? " / set meanwhile" : ""));
    QWidget window;
    // Holds the focus before editing starts, so that the end of editing has somewhere to return it
    // to.
    LineEdit before(&window);
    InLineEdit edit(24, &window);
    before.move(0, 30);
    showActive(window);
    edit.setEditedText("Photo 1");
    EXPECT_TRUE(edit.isReadOnly());
    EXPECT_FALSE(edit.isEnabled());
    before.setFocus();
    // SelectAll makes the typed text replace \"Photo 1\"; without it the keys would add to the old
    // name.
    edit.setEditing(InLineEdit::StartEditing | InLineEdit::SelectAll);
    EXPECT_TRUE(edit.hasFocus());
    EXPECT_EQ(edit.selectedText(), "Photo 1");
    QTest::keyClicks(&edit, c.typed);
    if (c.setMeanwhile) {
      // While editing, this changes the name kept for later but not the visible text. The two come
      // together again when editing ends.
      edit.setEditedText(c.setMeanwhile);
      EXPECT_EQ(edit.text(), c.typed) << "what the user typed stays";
      EXPECT_TRUE(edit.hasFocus());
    }
    // Return keeps typed text that is not blank; a blank entry or Escape falls back to the name as
    // last set. With \"Portrait\" set meanwhile, three blanks and Return end as \"Portrait\", not
    // as \"Photo 1\".
    QTest::keyClick(&edit, Qt::Key(c.key));
    EXPECT_EQ(edit.text(), c.shown);
    EXPECT_EQ(edit.editedText(), c.shown);
    EXPECT_TRUE(edit.isReadOnly());
    EXPECT_TRUE(before.hasFocus()) << "the focus goes back where it was";
  }
}

TEST(SearchLineEdit, ClearIconEmptiesAFocusedField) {
  SearchLineEdit search("Search photos");
  search.resize(200, 25);
  showActive(search);
  // In a field of 200 x 25 the icon of 16 x 16 leaves 4 pixels free on the right (200 - 180 - 16)
  // and 4 below (25 - 5 - 16). The later click at (188, 12) falls inside it, the one at (60, 12)
  // does not.
  EXPECT_EQ(search.clearIconRect(), QRect(180, 5, 16, 16));
  search.setText("beach");
  search.clearFocus();
  // A click on the text area gives the focus and must leave the text alone.
  QTest::mouseClick(&search, Qt::LeftButton, {}, QPoint(60, 12));
  EXPECT_EQ(search.text(), "beach");
  EXPECT_TRUE(search.hasFocus());
  QTest::mouseClick(&search, Qt::LeftButton, {}, QPoint(188, 12));
  EXPECT_EQ(search.text(), "");
  EXPECT_EQ(search.grab().toImage().pixelColor(0, 12), QColor(64, 128, 255));
}

TEST(TextEdit, PlaceholderOnlyWhileEmptyAndUnfocused) {
  TextEdit edit("Type your text here");
  edit.resize(200, 80);
  showActive(edit);
  // Counts the pixels of exactly (100, 100, 100) in the top left 150 x 25. Blended glyph edges
  // have other colours and are not counted, so a low bound of 10 is enough to prove that text is
  // there.
  const auto placeholderPixels = [&edit] {
    const QImage image = edit.grab().toImage();
    int count = 0;
    for (int y = 0; y < 25; ++y)
      for (int x = 0; x < 150; ++x)
        if (image.pixelColor(x, y) == QColor(100, 100, 100)) ++count;
    return count;
  };
  edit.clearFocus();
  EXPECT_GT(placeholderPixels(), 10);
  edit.setFocus();
  EXPECT_EQ(placeholderPixels(), 0);
  edit.clearFocus();
  // The field has no focus now but is no longer empty, so the placeholder must stay away: both
  // conditions are needed.
  edit.setPlainText("x");
  EXPECT_EQ(placeholderPixels(), 0);
}

TEST(LineEditDelegate, EditorHoldsAtMost64CharactersAndWritesBack) {
  QStandardItemModel model(1, 1);
  model.setData(model.index(0, 0), "Mask 1");
  LineEditDelegate delegate;
  QWidget parent;
  QWidget* editor = delegate.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 0));
  auto* line = qobject_cast<QLineEdit*>(editor);
  ASSERT_NE(line, nullptr);
  delegate.setEditorData(editor, model.index(0, 0));
  EXPECT_EQ(line->text(), "Mask 1");
  // QLineEdit cuts text that is set from code down to its maximum length, so 100 characters become
  // 64, and those 64 are what reaches the model.
  line->setText(QString(100, 'a'));
  EXPECT_EQ(line->text().size(), 64);
  delegate.setModelData(editor, &model, model.index(0, 0));
  EXPECT_EQ(model.data(model.index(0, 0)).toString(), QString(64, 'a'));
}

TEST(SearchLineEdit, ArrowOverTheClearIconOnlyAndNeverAnotherJobsCursor) {
  SearchLineEdit search("Search photos");
  search.resize(200, 25);
  showActive(search);
  search.setFocus();
  // Sends the hover event straight to the field, so the result does not depend on where the real
  // pointer is. The old position is given as equal to the new one.
  const auto hover = [&search](QEvent::Type type, QPoint pos) {
    QHoverEvent event(type, QPointF(pos), QPointF(search.mapToGlobal(pos)), QPointF(pos));
    QApplication::sendEvent(&search, &event);
  };
  // A busy cursor of some job is not taken away by hovering the field.
  QApplication::setOverrideCursor(Qt::BusyCursor);
  hover(QEvent::HoverMove, QPoint(60, 12));
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
  // Override cursors form a stack. Taking off the test's own busy cursor must leave it empty,
  // which shows that the hover pushed none of its own.
  QApplication::restoreOverrideCursor();
  ASSERT_EQ(QApplication::overrideCursor(), nullptr);

  hover(QEvent::HoverMove, QPoint(188, 12));
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
  // The arrow must come off the stack again; left there, it would hide the cursors of the whole
  // application.
  hover(QEvent::HoverLeave, QPoint(-1, -1));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "leaving from the icon gives the cursor back";
}

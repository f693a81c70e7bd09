// Buttons, menus and the ribbon widgets: sizes, menu actions and the looks
// that depend on state.

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "kittestsupport.h"
#include "ui/base/theme.h"
#include "ui/widgets/button.h"
#include "ui/widgets/kitpainting.h"
#include "ui/widgets/menu.h"
#include "ui/widgets/ribbonwidgets.h"
#include "ui/widgets/toolbutton.h"

using namespace mtr::ui::common;
using namespace mtr::ui::common::test;

namespace {

QPixmap solidPixmap(QSize size, QColor colour) {
  QPixmap pixmap(size);
  pixmap.fill(colour);
  return pixmap;
}

QColor pixelAt(QWidget& widget, QPoint p) { return widget.grab().toImage().pixelColor(p); }

// `top` drawn over an opaque `under`, as the grab composes it.
QColor over(QColor under, QColor top) {
  const double a = top.alphaF();
  return QColor(qRound(under.red() * (1 - a) + top.red() * a), qRound(under.green() * (1 - a) + top.green() * a),
                qRound(under.blue() * (1 - a) + top.blue() * a));
}

bool near(QColor a, QColor b, int tolerance = 2) {
  return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
         qAbs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

TEST(ToolButton, SizeFollowsTheDrawnSides) {
  struct Case {
    int flags;
    int sides;
    QSize expected;
  };
  const QIcon icon(solidPixmap(QSize(20, 14), Qt::red));
  const Case cases[] = {
      {0, BorderAll, QSize(23, 23)},
      {0, 0, QSize(21, 21)},
      {0, BorderLeft | BorderTop, QSize(22, 22)},
      {ToolButton::SizeFromIcon | ToolButton::NoBackground, 0, QSize(20, 14)},  // borders ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags * 100 + c.sides);
    ToolButton button(icon, c.flags);
    button.setBorders(c.sides);
    EXPECT_EQ(button.size(), c.expected);
  }
  ToolButton sized(icon, 0, QSize(16, 19), 0, Qt::transparent);
  EXPECT_EQ(sized.size(), QSize(16, 19)) << "the given size wins over the border size";
}

TEST(ToolButton, FlatCheckedButtonIsOpaqueOnlyWhenHovered) {
  ToolButton button(QIcon(), ToolButton::Flat | ToolButton::Checkable);
  button.setChecked(true);
  const QColor window = button.palette().color(QPalette::Window);
  EXPECT_TRUE(near(pixelAt(button, QPoint(11, 11)), over(window, QColor(44, 44, 44, 128))));
  button.setAttribute(Qt::WA_UnderMouse, true);
  EXPECT_EQ(pixelAt(button, QPoint(11, 11)), QColor(44, 44, 44));
}

TEST(ToolButton, GradientButtonHasAOnePixelOutlineAndHighlight) {
  ToolButton button(QIcon(), 0);
  const QImage image = button.grab().toImage();
  EXPECT_EQ(image.pixelColor(0, 11), QColor(26, 26, 26));
  EXPECT_EQ(image.pixelColor(22, 11), QColor(26, 26, 26));
  // The highlight sits one pixel in, lighter than the fill below it.
  EXPECT_GT(image.pixelColor(11, 1).red(), image.pixelColor(11, 2).red());
  button.setBorders(0);
  const QImage open = button.grab().toImage();
  EXPECT_NE(open.pixelColor(0, 10), QColor(26, 26, 26)) << "a hidden side draws no line";
}

// A checked button that is disabled still shows that it is on: the pressed
// face comes before the disabled one. Only a button whose background is
// drawn just while disabled shows the disabled face then.
TEST(ToolButton, ACheckedButtonKeepsItsPressedFaceWhenDisabled) {
  struct Case {
    const char* name;
    int flags;
    bool hovered;
  };
  const Case cases[] = {
      {"gradient", ToolButton::Checkable, false},
      {"flat", ToolButton::Flat | ToolButton::Checkable, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolButton button(QIcon(), c.flags);
    button.setChecked(true);
    button.setAttribute(Qt::WA_UnderMouse, c.hovered);
    const QImage enabled = button.grab().toImage();
    button.setEnabled(false);
    const QImage disabled = button.grab().toImage();
    for (const QPoint p : {QPoint(11, 3), QPoint(11, 11), QPoint(11, 19)})
      EXPECT_EQ(disabled.pixelColor(p), enabled.pixelColor(p)) << p.x() << "," << p.y();
  }
  // Background only while disabled: nothing while enabled, the disabled face
  // once disabled, checked or not.
  ToolButton onlyDisabled(QIcon(), ToolButton::NoBackground | ToolButton::BackgroundOnlyDisabled |
                                       ToolButton::Checkable);
  onlyDisabled.setChecked(true);
  const QColor window = onlyDisabled.palette().color(QPalette::Window);
  EXPECT_EQ(pixelAt(onlyDisabled, QPoint(11, 11)), window);
  onlyDisabled.setEnabled(false);
  ToolButton plainDisabled(QIcon(), 0);
  plainDisabled.setEnabled(false);
  EXPECT_EQ(pixelAt(onlyDisabled, QPoint(11, 11)), pixelAt(plainDisabled, QPoint(11, 11)));
}

TEST(Button, ACheckedButtonKeepsItsPressedFaceWhenDisabled) {
  Button button("", QPixmap(), 0);
  button.setCheckable(true);
  button.setChecked(true);
  button.resize(60, 25);
  const QImage enabled = button.grab().toImage();
  button.setEnabled(false);
  const QImage disabled = button.grab().toImage();
  for (const QPoint p : {QPoint(30, 3), QPoint(30, 12), QPoint(30, 20)})
    EXPECT_EQ(disabled.pixelColor(p), enabled.pixelColor(p)) << p.x() << "," << p.y();
}

TEST(ToolButton, MenuActionTakesTheCheckedGroupIconAndReportsItsData) {
  ToolButton button(QIcon(), 0);
  QActionGroup group(nullptr);
  QAction first(QIcon(solidPixmap(QSize(16, 16), Qt::red)), "first");
  QAction second(QIcon(solidPixmap(QSize(16, 16), Qt::blue)), "second");
  first.setCheckable(true);
  second.setCheckable(true);
  group.addAction(&first);
  group.addAction(&second);
  second.setChecked(true);
  first.setData(7);
  QObject::connect(&first, &QAction::triggered, &button, &ToolButton::SlotMenuActionTriggered);
  QSignalSpy ids(&button, &ToolButton::MenuActionTriggered);
  first.setChecked(false);
  second.setChecked(true);
  emit first.triggered();
  ASSERT_EQ(ids.count(), 1);
  EXPECT_EQ(ids.at(0).at(0).toInt(), 7);
  EXPECT_EQ(button.icon().pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::blue));
}

TEST(Button, SizeHintWidthTable) {
  struct Case {
    QString text;
    bool picture;
    int flags;
    int extra;  // beyond the text's width
  };
  const Case cases[] = {
      {"OK", false, 0, 2 + 2 * 15},
      {"", false, 0, 2 * 15},  // "XXXX" measured, no 2 added
      {"Save", true, 0, 16 + 4 + 2 + 2 * 15},
      {"Export", false, Button::Large, 2 + 2 * 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    Button button(c.text, c.picture ? solidPixmap(QSize(16, 16), Qt::red) : QPixmap(), c.flags);
    const QFontMetrics metrics(button.font());
    const int textWidth = metrics.size(Qt::TextShowMnemonic, c.text.isEmpty() ? "XXXX" : c.text).width();
    EXPECT_EQ(button.sizeHint().width(), textWidth + c.extra);
    EXPECT_EQ(button.height(), (c.flags & Button::Large) ? 36 : 25);
  }
  Button fixed("OK", QPixmap(), 0);
  fixed.setContentWidth(50);
  EXPECT_EQ(fixed.sizeHint().width(), 50 + 2 + 30);
  Button hinted("A", QPixmap(), 0);
  hinted.setSizeHintTexts({"Short", "A much longer text"});
  EXPECT_EQ(hinted.sizeHint().width(),
            QFontMetrics(hinted.font()).size(Qt::TextShowMnemonic, "A much longer text").width() + 2 + 30);
}

TEST(Button, BordersSetTheHeight) {
  Button normal("x", QPixmap(), 0);
  normal.setBorders(BorderLeft | BorderRight | BorderBottom);
  EXPECT_EQ(normal.height(), 24);
  normal.setBorders(BorderLeft | BorderRight | BorderTop);
  EXPECT_EQ(normal.height(), 24);
  Button large("x", QPixmap(), Button::Large);
  large.setBorders(BorderLeft | BorderRight);
  EXPECT_EQ(large.height(), 36 - 1 - 2);
}

TEST(Button, MenuActionsChangeTheTextUnlessFixedAndKeepExistingData) {
  for (int flags : {0, int(Button::FixedText)}) {
    SCOPED_TRACE(flags);
    Button button("Choose", QPixmap(), flags);
    QAction withData("Second");
    withData.setData(42);
    QAction plain("Third");
    button.addMenuAction(&withData, 2);
    button.addMenuAction(&plain, 3);
    EXPECT_EQ(withData.data().toInt(), 42);
    EXPECT_EQ(plain.data().toInt(), 3);
    QSignalSpy ids(&button, &Button::MenuActionTriggered);
    withData.trigger();
    ASSERT_EQ(ids.count(), 1);
    EXPECT_EQ(ids.at(0).at(0).toInt(), 42);
    EXPECT_EQ(button.text(), flags ? "Choose" : "Second");
    button.setText("Other");
    EXPECT_EQ(button.text(), flags ? "Choose" : "Other");
  }
}

TEST(Button, DropDownMenuIsSqueezedToTheButtonOnlyWhenStretching) {
  for (int flags : {0, int(Button::Stretching)}) {
    SCOPED_TRACE(flags);
    Button button("x", QPixmap(), flags);
    button.resize(40, 25);
    QAction wide("A rather long menu entry text");
    button.addMenuAction(&wide, 1);
    const int natural = button.menu()->sizeHint().width();
    ASSERT_GT(natural, 40);
    QSignalSpy shown(&button, &Button::SignalMenuAboutToShow);
    emit button.menu()->aboutToShow();
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(button.menu()->maximumWidth() == 40, flags != 0);
  }
}

TEST(Button, DisabledPictureIsDrawnAtAQuarterOpacity) {
  Button button("", solidPixmap(QSize(16, 16), QColor(255, 0, 0)), Button::NoBackground);
  button.resize(40, 25);
  const QImage enabled = button.grab().toImage();
  button.setEnabled(false);
  const QImage disabled = button.grab().toImage();
  const QPoint centre(20, 12);
  const QColor window = disabled.pixelColor(1, 1);
  EXPECT_EQ(enabled.pixelColor(centre), QColor(255, 0, 0));
  EXPECT_TRUE(near(disabled.pixelColor(centre), over(window, QColor(255, 0, 0, 64))))
      << disabled.pixelColor(centre).name().toStdString();
}

TEST(Menu, TakesItsLookFromTheApplicationStyleSheet) {
  QFile sheet(":/Files/MainWindow.css");
  if (!sheet.open(QIODevice::ReadOnly)) GTEST_SKIP() << "the application style sheet is not in this build";
  const QString previous = qApp->styleSheet();
  qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
  Menu menu;
  menu.addAction("Entry");
  menu.ensurePolished();
  EXPECT_EQ(menu.grab().toImage().pixelColor(0, 0), QColor(0x4d, 0x4d, 0x4d));
  qApp->setStyleSheet(previous);
}

TEST(RibbonButton, OnlyAnUnselectedTabClicksAndTheyAreExclusive) {
  QWidget ribbon;
  RibbonButton home(1000, "Home", &ribbon);
  RibbonButton edit(1001, "Edit", &ribbon);
  EXPECT_EQ(home.text(), "HOME");
  home.select();
  QSignalSpy homeSpy(&home, &RibbonButton::SignalSetScreen);
  QSignalSpy editSpy(&edit, &RibbonButton::SignalSetScreen);
  QTest::mouseClick(&home, Qt::LeftButton);
  EXPECT_EQ(homeSpy.count(), 0);
  EXPECT_TRUE(home.isChecked());
  QTest::mouseClick(&edit, Qt::LeftButton);
  ASSERT_EQ(editSpy.count(), 1);
  EXPECT_EQ(editSpy.at(0).at(0).value<ScreenType>(), ScreenType(1001));
  EXPECT_TRUE(edit.isChecked());
  EXPECT_FALSE(home.isChecked());
}

TEST(RibbonFileButton, IconButtonsAreSquareAndBordersSetTheHeight) {
  RibbonFileButton save("", QIcon(solidPixmap(QSize(16, 16), Qt::red)));
  EXPECT_EQ(save.size(), QSize(26, 26));
  save.setBorders(BorderLeft | BorderRight | BorderTop);
  EXPECT_EQ(save.height(), 24);
  save.setBorders(BorderLeft | BorderRight | BorderBottom);
  EXPECT_EQ(save.height(), 25);
  RibbonFileButton file("File", QIcon(), nullptr, true);
  EXPECT_EQ(file.height(), 26);
  EXPECT_GT(file.sizeHint().width(), QFontMetrics(file.font()).horizontalAdvance("File") + 20);
}

TEST(ProductLogo, NullLogoBringsTheDefaultBack) {
  ProductLogo logo;
  EXPECT_EQ(logo.size(), QSize(229, 55));
  logo.setLogo(solidPixmap(QSize(100, 40), Qt::green));
  EXPECT_EQ(logo.size(), QSize(100, 40));
  logo.setLogo(QPixmap());
  EXPECT_EQ(logo.size(), QSize(229, 55));
}

TEST(RibbonDivider, DarkGrooveWithALightEdge) {
  RibbonDivider divider;
  divider.resize(2, 30);
  const QImage image = divider.grab().toImage();
  EXPECT_EQ(image.pixelColor(0, 10), QColor(26, 26, 26));
  const QColor window = divider.palette().color(QPalette::Window);
  EXPECT_TRUE(near(image.pixelColor(1, 10), over(window, QColor(255, 255, 255, 12))));
}

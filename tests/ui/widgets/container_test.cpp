// The collapsible container: what each click does to the body and the
// title, and what the container tells its panel; tabs and captions.

#include <QCheckBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "kittestsupport.h"
#include "ui/base/theme.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/container.h"
#include "ui/widgets/toolbutton.h"

using namespace mtr::ui::common;

namespace {

// Clicks the parts of a collapsible container and compares the signals it sends and the state it
// ends in with a table. Log writes each signal as a string in order of arrival, so one list
// comparison covers kind, argument and order. stateOf() takes a snapshot of body and title, and
// expectState() compares it field by field. Each table row gets a new container, which is put in
// its start state before the log is attached. The remaining tests cover the quiet setter, the
// plain title, tabs and the caption label.
struct Log {
  QStringList entries;
  void attach(Container& c) {
    // The lambdas keep the address of this Log, so it must stay where it is while the container
    // can still signal. Booleans are written as 0 or 1: "expand:0" is a collapse.
    QObject::connect(&c, &Container::SignalExpandBody, [this](bool on) { entries << QString("expand:%1").arg(on); });
    QObject::connect(&c, &Container::SignalEnableBody, [this](bool on) { entries << QString("enable:%1").arg(on); });
    // The direction is written as its number: 0 for up and 1 for down.
    QObject::connect(&c, &Container::SignalMove, [this](MoveDirection d) { entries << QString("move:%1").arg(d); });
    QObject::connect(&c, &Container::SignalReset, [this] { entries << "reset"; });
  }
};

// The table fills this by position, so changing the order of the fields changes the meaning of
// every row.
struct State {
  bool visible, enabled, toggle, ticked, resetEnabled;
  int labelAlpha;
};

// A part the title does not have counts as false, so containers built with fewer flags can be
// compared in the same way.
State stateOf(Container& c) {
  ContainerTitle* t = c.title();
  // isVisibleTo() leaves out whether the container itself is shown, so this also works in a test
  // that never shows it.
  return {c.body()->isVisibleTo(&c),
          c.body()->isEnabled(),
          t->expandToggle() ? t->expandToggle()->isChecked() : false,
          t->enableCheckBox() ? t->enableCheckBox()->isChecked() : false,
          t->resetButton() ? t->resetButton()->isEnabled() : false,
          t->label()->color().alpha()};
}

void expectState(Container& c, State want) {
  const State got = stateOf(c);
  // EXPECT rather than ASSERT, so that one run reports every field that differs.
  EXPECT_EQ(got.visible, want.visible);
  EXPECT_EQ(got.enabled, want.enabled);
  EXPECT_EQ(got.toggle, want.toggle);
  EXPECT_EQ(got.ticked, want.ticked);
  EXPECT_EQ(got.resetEnabled, want.resetEnabled);
  EXPECT_EQ(got.labelAlpha, want.labelAlpha);
}

}  // namespace

TEST(Container, ClicksChangeBodyAndTitleAndReportToThePanel) {
  struct Case {
    const char* name;
    // Decides which parts the title gets: the 0x3C rows use the toggle, tick box, move buttons and
    // reset button, 0x14 has a tick box but no toggle, and 0 has none of these.
    int flags;
    std::function<void(Container&)> before;  // puts the container in its start state quietly
    std::function<void(Container&)> action;
    QStringList emitted;
    State after;
  };
  const auto toggle = [](Container& c) { c.title()->expandToggle()->click(); };
  // Clicks the title itself instead of a button on it, at half of the 300 pixels the container is
  // resized to.
  const auto bar = [](Container& c) { QTest::mouseClick(c.title(), Qt::LeftButton, {}, QPoint(150, 10)); };
  const auto tick = [](Container& c) { c.title()->enableCheckBox()->click(); };
  const auto nothing = [](Container&) {};
  const auto collapsed = [](Container& c) { c.setEnabledExpanded(true, false); };
  const auto offAndCollapsed = [](Container& c) { c.setEnabledExpanded(false, false); };
  // With a toggle, ticking also expands and unticking also collapses, and "expand" comes before
  // "enable". Without one, unticking leaves the body visible but disabled. The reset button
  // follows the enabled state, and a click that disables dims the label to alpha 128.
  const std::vector<Case> cases = {
      {"collapse by the toggle", 0x3C, nothing, toggle, {"expand:0"}, {false, true, false, true, true, 255}},
      {"expand by the bar", 0x3C, collapsed, bar, {"expand:1"}, {true, true, true, true, true, 255}},
      {"expanding a disabled one enables it", 0x3C, offAndCollapsed, toggle, {"expand:1", "enable:1"},
       {true, true, true, true, true, 255}},
      {"untick", 0x3C, nothing, tick, {"expand:0", "enable:0"}, {false, false, false, false, false, 128}},
      {"tick", 0x3C, offAndCollapsed, tick, {"expand:1", "enable:1"}, {true, true, true, true, true, 255}},
      {"untick without a toggle", 0x14, nothing, tick, {"enable:0"}, {true, false, false, false, false, 128}},
      {"move up", 0x3C, nothing, [](Container& c) { c.title()->moveUpButton()->click(); }, {"move:0"},
       {true, true, true, true, true, 255}},
      {"move down", 0x3C, nothing, [](Container& c) { c.title()->moveDownButton()->click(); }, {"move:1"},
       {true, true, true, true, true, 255}},
      {"reset", 0x3C, nothing, [](Container& c) { c.title()->resetButton()->click(); }, {"reset"},
       {true, true, true, true, true, 255}},
      {"bar of a plain container", 0, nothing, bar, {}, {true, true, false, false, false, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Container container("Blur", c.flags);
    container.resize(300, 100);
    container.show();
    // Runs before the log is attached, so only signals caused by the action are compared.
    c.before(container);
    Log log;
    log.attach(container);
    c.action(container);
    EXPECT_EQ(log.entries, c.emitted);
    expectState(container, c.after);
  }
}

TEST(Container, SetEnabledExpandedIsQuietAndKeepsTheLabelColour) {
  Container container("Hue Shift", 0x3C);
  Log log;
  log.attach(container);
  // Disabled yet expanded. The label keeps alpha 255 here, whereas unticking by a click takes it
  // to 128.
  container.setEnabledExpanded(false, true);
  EXPECT_TRUE(log.entries.isEmpty());
  expectState(container, {true, false, true, false, false, 255});
  // Signals work again afterwards.
  container.title()->expandToggle()->click();
  // Collapsing a disabled container sends no "enable"; only expanding one does.
  EXPECT_EQ(log.entries, QStringList({"expand:0"}));
}

TEST(Container, PlainTitleHasOnlyItsLabel) {
  Container container("Layers", 0);
  EXPECT_EQ(container.title()->findChildren<ToolButton*>().size(), 0);
  EXPECT_EQ(container.title()->findChildren<QCheckBox*>().size(), 0);
  EXPECT_EQ(container.title()->height(), 24);
  auto* rows = new QVBoxLayout;
  container.setBodyLayout(rows);
  // With this constraint the body's minimum and maximum size follow its rows, so a panel cannot
  // stretch or squeeze it.
  EXPECT_EQ(rows->sizeConstraint(), QLayout::SetMinAndMaxSize);
}

TEST(Tab, ClicksAndUrlDragsReportTheTabHoverOnlyBrightensTheCaption) {
  // Declared before the tab, so the tab is destroyed first and leaves its parent; otherwise the
  // parent would delete an object on the stack.
  QWidget strip;
  Tab tab("Foreground", 1, 1, &strip);
  tab.setAcceptDrops(true);  // as the strip does
  EXPECT_EQ(tab.label()->text(), "FOREGROUND");
  QSignalSpy clicked(&tab, &Tab::SignalTabClicked);
  QSignalSpy dragged(&tab, &Tab::SignalDragEnterOccurred);
  QTest::mouseClick(&tab, Qt::LeftButton);
  QTest::mouseClick(&tab, Qt::RightButton);
  // The right click adds nothing to the count.
  ASSERT_EQ(clicked.count(), 1);
  EXPECT_EQ(clicked.at(0).at(0).toInt(), 1);

  // Neither drag is accepted by the tab, but the one with URLs is reported, hence a count of one
  // after both.
  for (bool urls : {false, true}) {
    QMimeData data;
    if (urls) data.setUrls({QUrl::fromLocalFile("/tmp/a.jpg")});
    else data.setText("plain");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&tab, &enter);
    EXPECT_FALSE(enter.isAccepted());
  }
  EXPECT_EQ(dragged.count(), 1);

  tab.resize(120, 25);
  // Set by hand, since no real pointer is over the tab.
  tab.setAttribute(Qt::WA_UnderMouse, true);
  const QImage hovered = tab.grab().toImage();
  EXPECT_EQ(hovered.pixelColor(2, 2), QColor(26, 26, 26));
  EXPECT_EQ(tab.label()->color().alpha(), 255);
  tab.setAttribute(Qt::WA_UnderMouse, false);
  // The image is dropped: the tab is painted again so that the caption's alpha can be read without
  // the hover.
  tab.grab();
  EXPECT_EQ(tab.label()->color().alpha(), 128);
  tab.setState(true);
  // The background goes by the state: 26 while it is off, even when hovered, and 48 once it is on.
  EXPECT_EQ(tab.grab().toImage().pixelColor(2, 2), QColor(48, 48, 48));
}

// The two greys belong to different palette groups, so disabling the label changes its colour
// without another call.
TEST(ToolboxLabel, GreyCaptionDarkerWhenDisabled) {
  ToolboxLabel label("Opacity");
  EXPECT_EQ(label.palette().color(QPalette::Active, QPalette::WindowText), QColor(203, 203, 203));
  EXPECT_EQ(label.palette().color(QPalette::Disabled, QPalette::WindowText), QColor(102, 102, 102));
}

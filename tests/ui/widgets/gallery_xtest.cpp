// Every control of the kit in its normal, hovered, pressed, checked and
// disabled states, drawn into "widget-gallery.png" beside the test program
// so that the looks can be checked by eye.

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QGridLayout>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

#include <gtest/gtest.h>

#include "kittestsupport.h"
#include "ui/base/theme.h"
#include "ui/model/mtrdocument.h"
#include "ui/widgets/animatedthumbnail.h"
#include "ui/widgets/button.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/colorpicker.h"
#include "ui/widgets/container.h"
#include "ui/widgets/doublespinbox.h"
#include "ui/widgets/doublespindial.h"
#include "ui/widgets/doublespinslider.h"
#include "ui/widgets/filemenu.h"
#include "ui/widgets/hueslider.h"
#include "ui/widgets/huespinslider.h"
#include "ui/widgets/ribbonwidgets.h"
#include "ui/widgets/slider.h"
#include "ui/widgets/spinbox.h"
#include "ui/widgets/spinslider.h"
#include "ui/widgets/textentry.h"
#include "ui/widgets/toolbutton.h"

using namespace mtr::ui::common;

namespace {

// Builds a grid with a row for each control and a column for each state, then saves a grab of the
// window as a picture. entries() supplies factories, since every cell needs a widget of its own,
// and applyState() forces one state onto the new widget before it is placed. Controls marked light
// are first wrapped in a pale placard. The enumerators index kStateNames and, plus one, the grid
// columns, so their order must match the names. The test checks only that the window appears and
// the picture is saved; the looks are left to the eye.
enum State { Normal, Hovered, Pressed, Checked, Disabled };
const char* const kStateNames[] = {"normal", "hovered", "pressed", "checked", "disabled"};

// Sets the state directly on the widget and all its descendants, because a composed control keeps
// its buttons and sliders as children. A state that fits none of them, such as Checked on a plain
// slider, leaves the normal look.
void applyState(QWidget* widget, State state) {
  QList<QWidget*> all = widget->findChildren<QWidget*>();
  all.prepend(widget);
  for (QWidget* w : all) {
    // This is the flag that underMouse() reads, so the hovered look needs no real pointer over the
    // widget.
    if (state == Hovered) w->setAttribute(Qt::WA_UnderMouse, true);
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      if (state == Pressed) button->setDown(true);
      if (state == Checked) {
        // setChecked() does nothing on a button that is not checkable, so this has to come first.
        button->setCheckable(true);
        button->setChecked(true);
      }
    }
    if (auto* slider = qobject_cast<QAbstractSlider*>(w)) {
      if (state == Pressed) slider->setSliderDown(true);
    }
  }
  // Disabling a widget disables its children as well, so this stays outside the loop.
  if (state == Disabled) widget->setEnabled(false);
}

// Called only inside the factories, so a picture is loaded when its control is made and not when
// the table is built.
QPixmap picture(const char* path) { return QPixmap(path); }

struct Entry {
  const char* name;
  // Must return a new widget on each call, as it runs once for every state. The widget has no
  // parent; the layout it is added to gives it one.
  std::function<QWidget*()> make;
  bool light = false;  // belongs on the light file-menu page
};

std::vector<Entry> entries() {
  // Static, so the factory that uses it needs no capture and can still run after entries() has
  // returned. The pickers of all five states share this one document.
  static auto document = std::make_shared<MtrDocument>();
  return {
      {"ToolButton", [] { return new ToolButton(QIcon(picture(":/Icons/pipette.png")), 0); }},
      {"ToolButton flat", [] { return new ToolButton(QIcon(picture(":/Icons/FilterUp.png")), ToolButton::Flat); }},
      {"Button", [] { return new Button("Apply", QPixmap(), 0); }},
      {"Button large + menu",
       [] {
         auto* b = new Button("Export", picture(":/Icons/ArrowRight.png"), Button::Large);
         // The action is a child of the button and is deleted with it.
         b->addMenuAction(new QAction("PNG", b), 1);
         return b;
       }},
      {"Button flat green",
       [] { return new Button("Batch", QPixmap(), Button::Flat | Button::GreenWhenDown); }},
      {"RibbonButton", [] { return new RibbonButton(1001, "Edit"); }},
      {"RibbonFileButton", [] { return new RibbonFileButton("File", QIcon(), nullptr, true); }},
      {"RibbonFileButton icon",
       [] { return new RibbonFileButton("", QIcon(picture(":/Icons/mtr_file_icon.png"))); }},
      {"Slider", [] { return new Slider(40, 0, 100); }},
      {"HueSlider split",
       [] {
         auto* s = new HueSlider(0, 1);
         // The range comes first so that 90000, a quarter of the way along, lies inside it.
         s->setRange(0, 360000);
         s->setValueQuietly(90000);
         return s;
       }},
      {"SpinSlider", [] { return new SpinSlider(0, 100, 40); }},
      {"DoubleSpinSlider", [] { return new DoubleSpinSlider(0, 10, 2.5, 0.01, 1, 5); }},
      {"HueSpinSlider", [] { return new HueSpinSlider(120, 1); }},
      {"DoubleSpinDial",
       [] {
         auto* d = new DoubleSpinDial(0, 359.99, 45, true);
         d->setSuffix(QString(QChar(176)));
         return d;
       }},
      {"ComboBox",
       [] {
         auto* c = new ComboBox;
         c->addItem("Normal blend", 0);
         return c;
       }},
      {"CheckBox", [] { return new CheckBox("Preserve colour"); }},
      {"CheckBoxBanner", [] { return new CheckBoxBanner("Use Hot Folder", "Import new photos"); }},
      {"LineEdit", [] { return new LineEdit("1920"); }},
      {"SearchLineEdit", [] { return new SearchLineEdit("Search photos"); }},
      {"TextEdit", [] { return new TextEdit("Type your text here"); }},
      {"Container",
       [] {
         auto* c = new Container("Gaussian Blur", 0x3C);
         auto* rows = new QVBoxLayout;
         rows->addWidget(new ToolboxLabel("Radius"));
         c->setBodyLayout(rows);
         return c;
       }},
      {"Tab", [] { return new Tab("Foreground", 0, 1); }},
      {"ColorPicker", [] { return new ColorPickerWidget(document, QColor(46, 103, 183)); }},
      {"AnimatedThumbnail", [] { return new AnimatedThumbnail(QSize(60, 60)); }},
      {"TableWidget",
       [] {
         auto* t = new TableWidget(3, 2);
         for (int r = 0; r < 3; ++r) t->setItem(r, 1, new QTableWidgetItem(QString("Layer %1").arg(r + 1)));
         // Selects the middle of the three rows, so a selected row shows between two unselected
         // ones.
         t->selectRow(1);
         t->setFixedHeight(80);
         return t;
       }},
      {"FileMenuItem", [] { return new FileMenuItem(QIcon(picture(":/Icons/mtr_file_icon.png")), "Open"); }, true},
      {"FileMenuButton", [] { return new FileMenuButton("Options", picture(":/Icons/tick.png"), 15); }, true},
      {"FileMenuItemWidget", [] { return new FileMenuItemWidget("Recent.mtr6pro", QPixmap(), true); }, true},
      {"FileMenuCheckBox", [] { return new FileMenuCheckBox; }, true},
  };
}

}  // namespace

TEST(Gallery, EveryControlInEveryState) {
  QWidget window;
  window.setAutoFillBackground(true);
  window.setPalette(QPalette(QColor(44, 44, 44)));
  auto* grid = new QGridLayout(&window);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(6);
  for (int s = 0; s < 5; ++s) {
    auto* head = new QLabel(kStateNames[s]);
    head->setStyleSheet("color: #cbcbcb");
    // Column 0 is kept for the control names, so state s goes in column s + 1: "pressed", index 2,
    // heads column 3.
    grid->addWidget(head, 0, s + 1);
  }
  int row = 1;
  for (const Entry& entry : entries()) {
    auto* name = new QLabel(entry.name);
    name->setStyleSheet("color: #cbcbcb");
    grid->addWidget(name, row, 0);
    for (int s = 0; s < 5; ++s) {
      QWidget* control = entry.make();
      // Done before the placard goes round the control, so the page itself is never disabled or
      // hovered.
      applyState(control, State(s));
      if (entry.light) {
        auto* page = new Placard(0);
        page->setFillColors(QColor(240, 240, 240), QColor(240, 240, 240));
        auto* inside = new QVBoxLayout(page);
        inside->setContentsMargins(4, 2, 4, 2);
        inside->addWidget(control);
        // The page takes the cell in the control's place. Adding the control itself to the grid
        // would pull it back out of the page.
        control = page;
      }
      grid->addWidget(control, row, s + 1);
    }
    ++row;
  }
  // The loop leaves row one past the last control, so the logo gets a row of its own, across
  // columns 1 and 2.
  grid->addWidget(new ProductLogo, row, 1, 1, 2);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Runs the event loop a little longer, so that pending layout and painting are done before the
  // grab.
  QTest::qWait(100);
  const QPixmap shot = window.grab();
  ASSERT_FALSE(shot.isNull());
  // The name is relative, so the picture goes to the current folder and replaces an earlier one;
  // the suffix selects the PNG format.
  EXPECT_TRUE(shot.save("widget-gallery.png"));
}

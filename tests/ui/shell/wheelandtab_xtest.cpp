// The mouse wheel over the toolbox's drop-downs, the Tab key through the
// dialogs and the effect panels, and the window's own keys, as the user's
// hand makes them: through the X server (XTEST), into the real window with a
// photo. On an X server of its own: the wheel goes where the pointer is and
// the keys to the window the server gives the keyboard, where no other
// test's window may lie or take it. Pictures of every Tab stop go to
// shots/tabstops/ in the build folder.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "app/project/foregroundimagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/prompter.h"
#include "ui/base/settings.h"
#include "ui/base/shortcutscontroller.h"
#include "ui/base/theme.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/output/emailsender.h"
#include "ui/panels/maskscontrols.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/panels/textcontrols.h"
#include "ui/shell/filemenuwidget.h"
#include "ui/shell/mainappwindow.h"
#include "ui/shell/mtrapplication.h"
#include "ui/shell/ribbonbar.h"
#include "ui/shell/screens.h"
#include "ui/shell/sections.h"
#include "ui/shell/startup.h"
#include "ui/shell/toolboxdockwidget.h"
#include "ui/shell/toolsetwidget.h"
#include "ui/widgets/button.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/container.h"
#include "ui/widgets/dial.h"
#include "ui/widgets/hueslider.h"
#include "ui/widgets/slider.h"
#include "ui/widgets/textentry.h"
#include "ui/widgets/toolbutton.h"
#include "../scriptedprompter.h"
#include "shelltestsupport.h"
// Xlib's macros (None, CursorShape, ...) would clash with the names above.
#include "../../plugin/xtestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;
using mtr::ui::MainAppWindow;

namespace {

// Bounds for what a loaded machine may take to deliver an input event or
// draw a photo; what is waited for ends the wait at once.
constexpr int kEventWaitMs = 120000;

// A studio portrait: a warm subject before a green backdrop.
QString writePortrait(const QTemporaryDir& folder) {
  QImage photo(900, 600, QImage::Format_RGB32);
  photo.fill(QColor(40, 170, 70));
  QPainter painter(&photo);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(200, 140, 110));
  painter.drawEllipse(QRect(330, 120, 240, 480));
  painter.end();
  const QString path = folder.filePath(QStringLiteral("Portrait.png"));
  EXPECT_TRUE(photo.save(path));
  return path;
}

// Where a point of a widget lies on the X server's screen, in its pixels.
QPoint onScreen(const QWidget* widget, QPoint point) {
  const QPointF global = widget->mapToGlobal(QPointF(point));
  return (global * widget->screen()->devicePixelRatio()).toPoint();
}

// The X pointer moved, and one notch of the wheel where it is: button 5
// turns the wheel towards the user (the page moves down), 4 away.
void moveTo(mattoraplug::test::TestDisplay& x, QPoint point) {
  XTestFakeMotionEvent(x.display, -1, point.x(), point.y(), CurrentTime);
  XSync(x.display, False);
}
void wheelNotch(mattoraplug::test::TestDisplay& x, bool towardsUser) {
  const unsigned button = towardsUser ? 5 : 4;
  XTestFakeButtonEvent(x.display, button, True, CurrentTime);
  XTestFakeButtonEvent(x.display, button, False, CurrentTime);
  XSync(x.display, False);
}

// A chord as the keyboard sends it: the modifier held while the key goes
// down and up.
void pressChord(mattoraplug::test::TestDisplay& x, KeySym modifier, KeySym key) {
  const KeyCode held = XKeysymToKeycode(x.display, modifier);
  const KeyCode code = XKeysymToKeycode(x.display, key);
  XTestFakeKeyEvent(x.display, held, True, CurrentTime);
  XTestFakeKeyEvent(x.display, code, True, CurrentTime);
  XTestFakeKeyEvent(x.display, code, False, CurrentTime);
  XTestFakeKeyEvent(x.display, held, False, CurrentTime);
  XSync(x.display, False);
}

// The widgets a wheel event is offered to, in order: the one under the
// pointer, then each parent while the event is left unhandled.
class WheelLog : public QObject {
public:
  WheelLog() { qApp->installEventFilter(this); }
  ~WheelLog() override { qApp->removeEventFilter(this); }
  QList<QPointer<QWidget>> offeredTo;

  // Whether the notch came to `widget` or a widget inside it.
  bool reached(const QWidget* widget) const {
    for (const QPointer<QWidget>& w : offeredTo) {
      if (w && (w == widget || widget->isAncestorOf(w))) return true;
    }
    return false;
  }
  int count(const QWidget* widget) const {
    return int(std::count_if(offeredTo.begin(), offeredTo.end(),
                             [&](const QPointer<QWidget>& w) { return w == widget; }));
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Wheel && watched->isWidgetType()) offeredTo.append(static_cast<QWidget*>(watched));
    return false;
  }
};

// Notes every widget that paints.
class PaintLog : public QObject {
public:
  PaintLog() { qApp->installEventFilter(this); }
  ~PaintLog() override { qApp->removeEventFilter(this); }
  QSet<QObject*> painted;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted.insert(watched);
    return false;
  }
};

QString describe(const QWidget* widget) {
  if (!widget) return QStringLiteral("nothing");
  QString text = QString::fromLatin1(widget->metaObject()->className());
  if (!widget->objectName().isEmpty()) text += QStringLiteral(" \"%1\"").arg(widget->objectName());
  if (auto* button = qobject_cast<const QAbstractButton*>(widget); button && !button->text().isEmpty()) {
    text += QStringLiteral(" '%1'").arg(button->text());
  }
  return text;
}

// The real window over a portrait, on the Edit screen, with the prompter of
// the tests.
class ThroughTheXServer : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(x.open());
    ASSERT_TRUE(folder.isValid());
    qApp->setStyleSheet(readTextFileCached(QStringLiteral(":/Files/MainWindow.css")));
    // The pointer rests off every window until a test moves it.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    moveTo(x, onScreenCorner(screen));
    const QString photo = writePortrait(folder);
    document = std::make_shared<MtrDocument>();
    document->setShortcutsController(std::make_shared<ShortcutsController>());
    dashboard = std::make_shared<MtrDashboard>(document);
    MainAppWindow::setEmailDialogFactory([](std::shared_ptr<MattoraModel> model, QWidget* parent) -> QDialog* {
      const std::shared_ptr<MtrDocument> owner = model ? model->document() : nullptr;
      return owner ? new EmailSender(model, owner->renderProcessor(), owner->colorProfileManager(), parent) : nullptr;
    });
    ASSERT_EQ(createStartupProject(*document, app::kOpenImageFile, photo), 0);
    window = std::make_unique<MainAppWindow>(document, dashboard, photo);
    document->setMainWindow(window.get());
    window->setWindowState(Qt::WindowNoState);
    window->setGeometry(0, 0, 1100, 720);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_EQ(window->currentScreen(), window->editScreen());
    const auto layers = document->project()->layerManager();
    ASSERT_TRUE(QTest::qWaitFor([&] { return layers->foregroundLayerList()->layers().size() == 1; }, kEventWaitMs));
  }
  void TearDown() override {
    MtrApplication::makeFileMenu(nullptr, nullptr);
    window.reset();
    MainAppWindow::setEmailDialogFactory(nullptr);
    qApp->setStyleSheet(QString());
  }

  static QPoint onScreenCorner(const QRect& screen) {
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    return (QPointF(screen.bottomRight()) * ratio).toPoint() - QPoint(2, 2);
  }

  // The toolset chosen as the user chooses it, and its section.
  ui::AbstractSection* openToolset(int toolset) {
    QTest::mouseClick(window->editScreen()->toolsetWidget()->button(toolset), Qt::LeftButton);
    ui::AbstractSection* section = window->toolbox()->section(toolset);
    EXPECT_TRUE(QTest::qWaitFor([&] { return section && section->isVisible(); }, kEventWaitMs));
    return section;
  }

  // The dialog the window opens with that command, run as the window runs
  // it (modal, in its own event loop) while `use` works it; then closed.
  void whileOpen(const std::function<void()>& command, const std::function<void(QDialog*)>& use) {
    bool seen = false;
    prompts->dialogResults.push_back(QDialog::Rejected);
    prompts->execSeen = [&](QDialog* dialog) {
      seen = true;
      QTimer::singleShot(0, dialog, [&, dialog] {
        if (QTest::qWaitForWindowExposed(dialog)) use(dialog);
        dialog->reject();
      });
      dialog->exec();
    };
    command();
    prompts->execSeen = nullptr;
    EXPECT_TRUE(seen);
  }

  // What the X server shows of a window (a dialog, the main window).
  static QImage screenShot(QWidget* window) {
    const QPoint corner = window->mapToGlobal(QPoint(0, 0));
    return window->screen()->grabWindow(0, corner.x(), corner.y(), window->width(), window->height()).toImage();
  }
  static QRect inShot(const QImage& shot, const QRect& area) {
    const qreal ratio = shot.devicePixelRatio();
    return QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio).toAlignedRect();
  }
  static QRect areaIn(QWidget* window, QWidget* widget) {
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
  }
  static QImage part(const QImage& shot, QWidget* window, QWidget* widget) {
    return shot.copy(inShot(shot, areaIn(window, widget)));
  }

  // Tab after Tab from where the focus is until it comes back there: each
  // stop is a visible control of the dialog that looks otherwise with the
  // focus than without it. The dialog at each stop goes to
  // shots/tabstops/<name>-<stop>-at-<ratio>.png.
  void tabThrough(QDialog* dialog, const QString& name) {
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }, kEventWaitMs))
        << "the X server gives the dialog the keyboard";
    QWidget* const start = QApplication::focusWidget();
    ASSERT_TRUE(start && dialog->isAncestorOf(start));
    const QString shots = QStringLiteral(MATTORA_BUILD_DIR "/shots/tabstops");
    QDir().mkpath(shots);
    PaintLog paints;
    QHash<QWidget*, QImage> unfocused;
    // What the dialog was asked to draw is drawn before it is photographed.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QImage shot = screenShot(dialog);
    for (QWidget* widget : dialog->findChildren<QWidget*>()) {
      if (widget != start && widget->isVisible()) unfocused.insert(widget, part(shot, dialog, widget));
    }
    QWidget* at = start;
    for (int stop = 1; stop <= 60; ++stop) {
      paints.painted.clear();
      x.pressKey(XK_Tab);
      // The focus moves on, and both controls are drawn anew.
      ASSERT_TRUE(QTest::qWaitFor([&] {
        QWidget* now = QApplication::focusWidget();
        return now && now != at && paints.painted.contains(now) && paints.painted.contains(at);
      }, kEventWaitMs)) << "the Tab key moves the focus on from " << describe(at).toStdString();
      QWidget* const now = QApplication::focusWidget();
      shot = screenShot(dialog);
      unfocused.insert(at, part(shot, dialog, at));
      shot.save(QStringLiteral("%1/%2-%3-at-%4.png").arg(shots, name).arg(stop).arg(shot.devicePixelRatio()));
      SCOPED_TRACE(QStringLiteral("%1, stop %2: %3").arg(name).arg(stop).arg(describe(now)).toStdString());
      ASSERT_TRUE(dialog->isAncestorOf(now)) << "the focus stays in the dialog";
      EXPECT_TRUE(now->isVisible());
      EXPECT_FALSE(now->visibleRegion().isEmpty());
      EXPECT_TRUE(dialog->rect().contains(QRect(now->mapTo(dialog, QPoint(0, 0)), now->size())));
      ASSERT_TRUE(unfocused.contains(now));
      const bool shown = part(shot, dialog, now) != unfocused.value(now);
      EXPECT_TRUE(shown) << "the stop shows the focus";
      std::printf("[tab] %s, stop %d: %s%s\n", qPrintable(name), stop, qPrintable(describe(now)),
                  shown ? "" : ", shows nothing");
      at = now;
      if (now == start) return;
    }
    ADD_FAILURE() << "the Tab key never comes back to where it started";
  }

  // The main window takes the keyboard, as the user's click on it gives it.
  void activateMainWindow() {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }, kEventWaitMs))
        << "the X server gives the window the keyboard";
  }

  mattoraplug::test::TestDisplay x;
  QTemporaryDir folder;
  test::ScopedPrompter prompts;
  std::shared_ptr<MtrDocument> document;
  std::shared_ptr<MtrDashboard> dashboard;
  std::unique_ptr<MainAppWindow> window;
};

// The wheel over a drop-down of a toolbox panel scrolls the panel under it
// and leaves the choice alone, as over its sliders: a panel that scrolls
// past a drop-down must not change the key of the photo.
TEST_F(ThroughTheXServer, AWheelNotchOverAToolboxDropDownScrollsThePanelAndChangesNothing) {
  int tried = 0;
  for (int toolset = app::ToolsetCanvas; toolset <= app::ToolsetBatchExport; ++toolset) {
    ui::AbstractSection* section = openToolset(toolset);
    ASSERT_TRUE(section);
    // A mask and a caption bring their panels' drop-downs.
    if (auto* masks = qobject_cast<MasksControls*>(section->panel())) masks->addButton()->click();
    if (auto* texts = qobject_cast<TextControls*>(section->panel())) texts->addButton()->click();
    // Every panel open, so that the stacks scroll and show all their
    // drop-downs (the Key toolset's Auto Chroma Key among them).
    for (ContainerTitle* title : section->findChildren<ContainerTitle*>()) {
      if (title->isVisible() && title->expandToggle() && !title->expandToggle()->isChecked()) {
        title->expandToggle()->click();
      }
    }
    QCoreApplication::processEvents();
    for (QComboBox* combo : section->findChildren<QComboBox*>()) {
      if (!combo->isVisible() || !combo->isEnabled() || combo->count() < 2) continue;
      QAbstractScrollArea* area = nullptr;
      for (QWidget* up = combo->parentWidget(); up && !area; up = up->parentWidget()) {
        area = qobject_cast<QAbstractScrollArea*>(up);
      }
      ASSERT_TRUE(area) << "a toolbox panel scrolls";
      const std::string which = QStringLiteral("toolset %1, %2 showing '%3'")
                                    .arg(toolset)
                                    .arg(describe(combo), combo->currentText())
                                    .toStdString();
      SCOPED_TRACE(which);
      std::printf("[wheel] %s\n", which.c_str());
      auto* scroll = qobject_cast<QScrollArea*>(area);
      if (scroll) scroll->ensureWidgetVisible(combo, 0, 0);
      QCoreApplication::processEvents();
      QScrollBar* bar = area->verticalScrollBar();
      // Towards the end the panel can still scroll to, if it scrolls.
      const bool towardsUser = bar->value() < bar->maximum();
      const int scrolledTo = bar->value();
      const int index = combo->currentIndex();
      const QString shown = combo->currentText();
      QSignalSpy picked(combo, &QComboBox::currentIndexChanged);
      WheelLog wheel;
      moveTo(x, onScreen(combo, combo->rect().center()));
      wheelNotch(x, towardsUser);
      // Once the drop-down had it, the notch has gone as far as it goes.
      ASSERT_TRUE(QTest::qWaitFor([&] { return wheel.reached(combo); }, kEventWaitMs)) << "the notch comes";
      EXPECT_EQ(wheel.count(area->viewport()), 1) << "the notch goes on to the panel";
      EXPECT_TRUE(picked.isEmpty());
      EXPECT_EQ(combo->currentIndex(), index);
      EXPECT_EQ(combo->currentText(), shown);
      if (bar->maximum() > bar->minimum()) {
        EXPECT_NE(bar->value(), scrolledTo) << "the panel scrolls";
      }
      ++tried;
      // The pointer leaves before the next panel is chosen.
      moveTo(x, onScreenCorner(QGuiApplication::primaryScreen()->geometry()));
    }
  }
  EXPECT_GT(tried, 0);
}

// Tab walks through the options dialog's pages and the e-mail dialog, and
// at every stop the user sees where the keyboard is: no stop is a control
// that looks the same with the focus as without it.
TEST_F(ThroughTheXServer, EveryTabStopOfTheOptionsAndEmailDialogsShowsTheFocus) {
  whileOpen([&] { window->SlotShowOptionsDialog(); }, [&](QDialog* dialog) {
    for (const char* page : {"general", "email", "color"}) {
      auto* tab = dialog->findChild<QAbstractButton*>(QString::fromLatin1(page) + QStringLiteral("Tab"));
      ASSERT_TRUE(tab);
      tab->click();
      ASSERT_NO_FATAL_FAILURE(tabThrough(dialog, QStringLiteral("options-%1").arg(QLatin1String(page))));
    }
  });
  Settings::setEmailDefaultSubject(QStringLiteral("Your portrait"));
  whileOpen([&] { window->SlotEmailCanvas(); }, [&](QDialog* dialog) {
    // With a subject and an address, Send takes the focus too.
    auto* to = dialog->findChild<LineEdit*>(QStringLiteral("recipients"));
    ASSERT_TRUE(to);
    to->setText(QStringLiteral("anna@example.com"));
    ASSERT_NO_FATAL_FAILURE(tabThrough(dialog, QStringLiteral("email")));
  });
}

// Whether `widget`'s whole rectangle shows in the window.
bool wholeOnScreen(QWidget* window, QWidget* widget) {
  return widget->isVisible() && widget->visibleRegion() == QRegion(widget->rect()) &&
         window->rect().contains(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()));
}

// Scrolls every panel around `widget` until it shows.
void scrollIntoView(QWidget* widget) {
  for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(up)) scroll->ensureWidgetVisible(widget, 0, 0);
  }
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// The pixels that turned blue between two pictures of a control: its focus
// mark, drawn in the kit's selection blue.
int turnedBlue(const QImage& before, const QImage& after) {
  if (before.size() != after.size()) return -1;
  int count = 0;
  for (int y = 0; y < after.height(); ++y) {
    for (int x = 0; x < after.width(); ++x) {
      const QRgb now = after.pixel(x, y);
      if (now != before.pixel(x, y) && qBlue(now) > qRed(now) + 60 && qBlue(now) > qGreen(now) + 30) ++count;
    }
  }
  return count;
}

bool isValueControl(QWidget* widget) {
  return qobject_cast<Slider*>(widget) || qobject_cast<HueSlider*>(widget) || qobject_cast<Dial*>(widget);
}

// Every slider, hue slider and dial of the Key, Filters and Effects panels
// that the Tab key stops at shows where the keyboard is: its handle's or
// knob's rim turns blue, at the screen density the test runs at (it runs at
// QT_SCALE_FACTOR 1, 1.5 and 2). Before any key, a click leaves a control
// as it was: the mark is the keyboard's only.
TEST_F(ThroughTheXServer, EveryEffectPanelSliderAndDialTheTabKeyStopsAtShowsTheFocus) {
  const QString shots = QStringLiteral(MATTORA_BUILD_DIR "/shots/tabstops");
  QDir().mkpath(shots);
  QWidget* const top = window.get();
  QSet<QString> kinds;
  bool clicked = false;
  for (const int toolset : {app::ToolsetKey, app::ToolsetFilters, app::ToolsetEffects}) {
    ui::AbstractSection* section = openToolset(toolset);
    ASSERT_TRUE(section);
    // Every panel on and open, so that all its controls take the keyboard;
    // a panel that is off opens only once it is on.
    for (ContainerTitle* title : section->findChildren<ContainerTitle*>()) {
      CheckBox* enable = title->enableCheckBox();
      if (title->isVisible() && enable && enable->isVisible() && !enable->isChecked()) enable->click();
    }
    QCoreApplication::processEvents();
    for (ContainerTitle* title : section->findChildren<ContainerTitle*>()) {
      ToolButton* expand = title->expandToggle();
      if (title->isVisible() && expand && expand->isEnabled() && !expand->isChecked()) expand->click();
    }
    QCoreApplication::processEvents();
    QList<QWidget*> controls;
    for (QWidget* widget : section->findChildren<QWidget*>()) {
      if (isValueControl(widget) && widget->isVisible() && widget->isEnabled()) controls << widget;
    }
    ASSERT_FALSE(controls.isEmpty()) << "toolset " << toolset;

    if (!clicked) {
      // The mouse's focus, before the keyboard ever moved it.
      clicked = true;
      Slider* slider = nullptr;
      for (QWidget* control : controls) {
        if (!slider) slider = qobject_cast<Slider*>(control);
      }
      ASSERT_TRUE(slider);
      scrollIntoView(slider);
      const QImage before = part(screenShot(top), top, slider);
      PaintLog paints;
      // The right button gives the focus and keeps the value (the slider
      // stands at the value it was made with).
      const QPoint at = onScreen(slider, QPoint(slider->width() / 2, slider->height() / 2));
      XTestFakeMotionEvent(x.display, -1, at.x(), at.y(), CurrentTime);
      XTestFakeButtonEvent(x.display, 3, True, CurrentTime);
      XTestFakeButtonEvent(x.display, 3, False, CurrentTime);
      XSync(x.display, False);
      ASSERT_TRUE(QTest::qWaitFor([&] { return slider->hasFocus(); }, kEventWaitMs)) << "the click gives the focus";
      paints.painted.clear();
      moveTo(x, onScreenCorner(QGuiApplication::primaryScreen()->geometry()));
      ASSERT_TRUE(QTest::qWaitFor([&] { return paints.painted.contains(slider); }, kEventWaitMs))
          << "the pointer's leaving is drawn";
      QCoreApplication::processEvents();
      EXPECT_EQ(turnedBlue(before, part(screenShot(top), top, slider)), 0) << "a click marks nothing";
    }

    // From the stop before the first control, Tab after Tab through the
    // toolset's panels.
    ASSERT_NO_FATAL_FAILURE(activateMainWindow());
    controls.first()->setFocus(Qt::OtherFocusReason);
    scrollIntoView(controls.first());
    pressChord(x, XK_Shift_L, XK_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != controls.first(); }, kEventWaitMs))
        << "Shift+Tab moves the focus back";
    QSet<QWidget*> reached;
    QHash<QWidget*, QImage> focusedLook;
    int fewestBlue = 1 << 30;
    QWidget* at = QApplication::focusWidget();
    for (int stop = 1; stop <= 800 && reached.size() < controls.size(); ++stop) {
      PaintLog paints;
      x.pressKey(XK_Tab);
      ASSERT_TRUE(QTest::qWaitFor([&] {
        QWidget* now = QApplication::focusWidget();
        return now && now != at && paints.painted.contains(now) && paints.painted.contains(at);
      }, kEventWaitMs)) << "the Tab key moves the focus on from " << describe(at).toStdString();
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
      QWidget* const now = QApplication::focusWidget();
      QImage shot = screenShot(top);
      if (controls.contains(now)) {
        EXPECT_TRUE(wholeOnScreen(top, now)) << describe(now).toStdString() << " scrolled into view";
        focusedLook.insert(now, part(shot, top, now));
        // The pair the control belongs to (the value field beside it), for
        // the eye.
        const QString kind = QString::fromLatin1(now->metaObject()->className()).section(QStringLiteral("::"), -1);
        part(shot, top, now->parentWidget())
            .save(QStringLiteral("%1/panel-%2-%3-at-%4.png")
                      .arg(shots).arg(toolset).arg(kind + QString::number(stop)).arg(shot.devicePixelRatio()));
      }
      // The stop just left, as it looks without the focus.
      if (focusedLook.contains(at) && !reached.contains(at)) {
        if (!wholeOnScreen(top, at)) {
          scrollIntoView(at);
          shot = screenShot(top);
        }
        const QImage without = part(shot, top, at);
        const int blue = turnedBlue(without, focusedLook.value(at));
        const QString kind = QString::fromLatin1(at->metaObject()->className());
        SCOPED_TRACE(QStringLiteral("toolset %1, %2 at %3").arg(toolset).arg(kind).arg(shot.devicePixelRatio()).toStdString());
        // A one-pixel rim around a 16-pixel handle is some forty pixels
        // at the smallest density; more at the larger ones.
        EXPECT_GE(blue, 24) << "the stop shows the focus";
        reached.insert(at);
        kinds.insert(kind);
        fewestBlue = std::min(fewestBlue, blue);
      }
      at = now;
      if (!section->isAncestorOf(now) && reached.size() > 0) break;
    }
    for (QWidget* control : controls) EXPECT_TRUE(reached.contains(control)) << describe(control).toStdString();
    std::printf("[tab] toolset %d: %d of %d sliders and dials reached, the least marked by %d blue pixels\n", toolset,
                int(reached.size()), int(controls.size()), fewestBlue);
  }
  EXPECT_TRUE(kinds.contains(QStringLiteral("mtr::ui::common::Slider")));
  EXPECT_TRUE(kinds.contains(QStringLiteral("mtr::ui::common::HueSlider")));
  EXPECT_TRUE(kinds.contains(QStringLiteral("mtr::ui::common::Dial")));
}

// Ctrl+O on the Edit screen with a file the project reader refuses: while
// the box that says so is open, the window behind it shows the Edit screen
// the ribbon marks, its toolset selector and toolbox panels as after the
// box, never another page.
TEST_F(ThroughTheXServer, AProjectThatCannotBeReadIsReportedOverTheEditScreen) {
  MtrApplication::makeFileMenu(document, window.get());
  ui::connectFileMenu(window.get());
  const QString broken = folder.filePath(QStringLiteral("Broken.mtr6pro"));
  {
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<mattora><project>cut short");
  }
  prompts->files.push_back(broken);
  // Changes to the portrait's project, if they are asked about, go.
  prompts->buttons = {QMessageBox::Discard, QMessageBox::Ok};

  struct Behind {
    bool seen = false;
    bool answered = false;
    bool editShown = false;
    bool ribbonEdit = false;
    bool toolboxPanel = false;
    QRect box;
    QImage shot;
  } behind;
  QTimer watch;
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !QTest::qWaitForWindowExposed(box)) return;
    watch.stop();
    // What the window drew behind the box is on the screen before it is
    // photographed.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    behind.seen = true;
    behind.editShown = window->editScreen() && window->currentScreen() == window->editScreen() &&
                       window->editScreen()->isVisible();
    behind.ribbonEdit = window->ribbon()->screenButton(ScreenEdit)->property("checked").toBool();
    const auto sections = window->toolbox()->findChildren<ui::AbstractSection*>();
    behind.toolboxPanel = std::any_of(sections.begin(), sections.end(), [](ui::AbstractSection* s) {
      return s->isVisible() && s->panel() && s->panel()->isVisible();
    });
    behind.box = QRect(box->mapTo(window.get(), QPoint(0, 0)), box->size());
    behind.shot = screenShot(window.get());
    // OK, from the keyboard, once the box has it.
    if (QTest::qWaitFor([&] { return QApplication::activeWindow() == box; }, kEventWaitMs)) x.pressKey(XK_Return);
  });
  prompts->messageSeen = [&](const QString& text) {
    if (!text.contains(QStringLiteral("contents are invalid"))) return;
    watch.start();
    WidgetPrompter().warning(window.get(), text);
    behind.answered = true;
  };

  ASSERT_NO_FATAL_FAILURE(activateMainWindow());
  pressChord(x, XK_Control_L, XK_o);
  ASSERT_TRUE(QTest::qWaitFor([&] { return behind.answered; }, kEventWaitMs)) << "the box comes and is answered";
  prompts->messageSeen = nullptr;
  ASSERT_TRUE(behind.seen);
  EXPECT_TRUE(behind.ribbonEdit);
  EXPECT_TRUE(behind.editShown) << "the Edit screen is shown behind the box";
  EXPECT_TRUE(behind.toolboxPanel) << "the toolbox shows a toolset's panel behind the box";

  // The window once the box is gone, where the box did not lie over it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !QApplication::activeModalWidget(); }, kEventWaitMs));
  ASSERT_EQ(window->currentScreen(), window->editScreen());
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  const QImage after = screenShot(window.get());
  const QString shots = QStringLiteral(MATTORA_BUILD_DIR "/shots");
  QDir().mkpath(shots);
  behind.shot.save(shots + QStringLiteral("/unreadable-project-box-at-%1.png").arg(after.devicePixelRatio()));
  after.save(shots + QStringLiteral("/unreadable-project-after-at-%1.png").arg(after.devicePixelRatio()));
  ASSERT_EQ(behind.shot.size(), after.size());
  const QRect hidden = inShot(after, behind.box);
  for (QWidget* widget : {static_cast<QWidget*>(window->editScreen()->toolsetWidget()),
                          static_cast<QWidget*>(window->toolbox())}) {
    SCOPED_TRACE(describe(widget).toStdString());
    const QRect area = inShot(after, areaIn(window.get(), widget));
    int differing = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        if (!hidden.contains(x, y) && behind.shot.pixel(x, y) != after.pixel(x, y)) ++differing;
      }
    }
    EXPECT_EQ(differing, 0) << "pixels differ from the Edit screen's";
  }
}

}  // namespace

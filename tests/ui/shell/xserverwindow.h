#pragma once

// The real window over a portrait on an X server of its own, driven by the
// X server's keyboard and pointer (XTEST), and what the tests photograph
// and compare of it.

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
#include "ui/canvas/canvasscene.h"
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
#include "ui/shell/hostedpages.h"
#include "ui/shell/mainappwindow.h"
#include "ui/shell/mtrapplication.h"
#include "ui/shell/ribbonbar.h"
#include "ui/shell/screens.h"
#include "ui/shell/sections.h"
#include "ui/shell/startup.h"
#include "ui/shell/toolboxdockwidget.h"
#include "ui/shell/toolsetwidget.h"
#include "ui/shell/viewer.h"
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

namespace xwindow {


// Bounds for what a loaded machine may take to deliver an input event or
// draw a photo; what is waited for ends the wait at once.
constexpr int kEventWaitMs = 120000;

// A studio portrait: a warm subject before a green backdrop.
inline QString writePortrait(const QTemporaryDir& folder) {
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
inline QPoint onScreen(const QWidget* widget, QPoint point) {
  const QPointF global = widget->mapToGlobal(QPointF(point));
  return (global * widget->screen()->devicePixelRatio()).toPoint();
}

// The X pointer moved, and one notch of the wheel where it is: button 5
// turns the wheel towards the user (the page moves down), 4 away.
inline void moveTo(mattoraplug::test::TestDisplay& x, QPoint point) {
  XTestFakeMotionEvent(x.display, -1, point.x(), point.y(), CurrentTime);
  XSync(x.display, False);
}
inline void wheelNotch(mattoraplug::test::TestDisplay& x, bool towardsUser) {
  const unsigned button = towardsUser ? 5 : 4;
  XTestFakeButtonEvent(x.display, button, True, CurrentTime);
  XTestFakeButtonEvent(x.display, button, False, CurrentTime);
  XSync(x.display, False);
}

// A chord as the keyboard sends it: the modifier held while the key goes
// down and up.
inline void pressChord(mattoraplug::test::TestDisplay& x, KeySym modifier, KeySym key) {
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

inline QString describe(const QWidget* widget) {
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
    // The Import and Batch Export toolsets' pages, as the program makes them.
    dashboard->setHostedPages(std::make_shared<HostedPages>());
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
    // The photo is handed to the canvas once its row's picture has come
    // from the worker, and the toolsets' panels are then built anew: on a
    // loaded machine that would come after the first keys and clicks. The
    // list names the photo current before that, so the wait is for the
    // canvas to show it.
    const CanvasScene* scene = window->editScreen()->viewer()->scene();
    ASSERT_TRUE(scene);
    ASSERT_TRUE(QTest::qWaitFor([&] {
      const QUuid current = layers->currentForegroundId();
      return !current.isNull() && !window->isListingProject() && scene->shownPhoto() == current;
    }, kEventWaitMs)) << "the photo shows on the canvas";
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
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
    // A dialog with one stop keeps the focus there: it shows the focus as
    // against the same dialog with the focus nowhere.
    int stops = 0;
    for (QWidget* w = dialog->nextInFocusChain(); w && w != dialog; w = w->nextInFocusChain()) {
      if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isVisible() && w->isEnabled()) ++stops;
    }
    if (stops == 1) {
      paints.painted.clear();
      start->clearFocus();
      ASSERT_TRUE(QTest::qWaitFor([&] { return paints.painted.contains(start); }, kEventWaitMs));
      const QImage without = part(screenShot(dialog), dialog, start);
      // Tab from nowhere brings the focus to the one stop, as the key
      // does it. What the focus asked to be drawn is drawn before the shot:
      // a paint seen alone may be one asked before the key came.
      x.pressKey(XK_Tab);
      ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == start; }, kEventWaitMs))
          << "the Tab key brings the focus to " << describe(start).toStdString();
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
      shot = screenShot(dialog);
      shot.save(QStringLiteral("%1/%2-1-at-%3.png").arg(shots, name).arg(shot.devicePixelRatio()));
      EXPECT_EQ(QApplication::focusWidget(), start);
      const bool shown = part(shot, dialog, start) != without;
      EXPECT_TRUE(shown) << name.toStdString() << ": the only stop, " << describe(start).toStdString()
                         << ", shows the focus";
      std::printf("[tab] %s, its one stop: %s%s\n", qPrintable(name), qPrintable(describe(start)),
                  shown ? "" : ", shows nothing");
      return;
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
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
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

// Whether `widget`'s whole rectangle shows in the window.
inline bool wholeOnScreen(QWidget* window, QWidget* widget) {
  return widget->isVisible() && widget->visibleRegion() == QRegion(widget->rect()) &&
         window->rect().contains(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()));
}

// Scrolls every panel around `widget` until it shows.
inline void scrollIntoView(QWidget* widget) {
  for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(up)) scroll->ensureWidgetVisible(widget, 0, 0);
  }
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// The pixels that turned blue between two pictures of a control: its focus
// mark, drawn in the kit's selection blue.
inline int turnedBlue(const QImage& before, const QImage& after) {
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

inline bool isValueControl(QWidget* widget) {
  return qobject_cast<Slider*>(widget) || qobject_cast<HueSlider*>(widget) || qobject_cast<Dial*>(widget);
}


}  // namespace xwindow

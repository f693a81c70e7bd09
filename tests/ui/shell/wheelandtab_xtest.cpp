// The mouse wheel over the toolbox's drop-downs, the Tab key through the
// dialogs and the effect panels, and the window's own keys, as the user's
// hand makes them: through the X server (XTEST), into the real window with a
// photo. On an X server of its own: the wheel goes where the pointer is and
// the keys to the window the server gives the keyboard, where no other
// test's window may lie or take it. Pictures of every Tab stop go to
// shots/tabstops/ in the build folder.

#include "xserverwindow.h"

using namespace xwindow;

namespace {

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
    // The opened panels show their controls once laid out, which a loaded
    // machine takes its time over.
    QList<QWidget*> controls;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      controls.clear();
      for (QWidget* widget : section->findChildren<QWidget*>()) {
        if (isValueControl(widget) && widget->isVisible() && widget->isEnabled()) controls << widget;
      }
      return !controls.isEmpty();
    }, kEventWaitMs)) << "toolset " << toolset;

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
      // The right button gives the focus and keeps the value (the slider
      // stands at the value it was made with).
      const QPoint at = onScreen(slider, QPoint(slider->width() / 2, slider->height() / 2));
      XTestFakeMotionEvent(x.display, -1, at.x(), at.y(), CurrentTime);
      XTestFakeButtonEvent(x.display, 3, True, CurrentTime);
      XTestFakeButtonEvent(x.display, 3, False, CurrentTime);
      XSync(x.display, False);
      ASSERT_TRUE(QTest::qWaitFor([&] { return slider->hasFocus(); }, kEventWaitMs)) << "the click gives the focus";
      moveTo(x, onScreenCorner(QGuiApplication::primaryScreen()->geometry()));
      // Once the slider knows the pointer has left, what that asked to be
      // drawn is drawn: a paint may have come from the click before.
      ASSERT_TRUE(QTest::qWaitFor([&] { return !slider->underMouse(); }, kEventWaitMs))
          << "the pointer leaves the slider";
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
      EXPECT_EQ(turnedBlue(before, part(screenShot(top), top, slider)), 0) << "a click marks nothing";
    }

    // From the stop before the first control, Tab after Tab through the
    // toolset's panels.
    ASSERT_NO_FATAL_FAILURE(activateMainWindow());
    controls.first()->setFocus(Qt::OtherFocusReason);
    scrollIntoView(controls.first());
    pressChord(x, XK_Shift_L, XK_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] {
      QWidget* now = QApplication::focusWidget();
      return now && now != controls.first();
    }, kEventWaitMs)) << "Shift+Tab moves the focus back";
    QSet<QWidget*> reached;
    QHash<QWidget*, QImage> focusedLook;
    int fewestBlue = 1 << 30;
    // (Watched: a stop that went away while the keys went on is a failure
    // of its own, not a photograph of a widget that is no more.)
    QPointer<QWidget> at = QApplication::focusWidget();
    QString atName = describe(at);
    for (int stop = 1; stop <= 800 && reached.size() < controls.size(); ++stop) {
      PaintLog paints;
      x.pressKey(XK_Tab);
      // The focus moves on, and both controls are drawn anew (the one left
      // unless the panel scrolled it out of sight; one gone away ends the
      // wait, as a failure below).
      ASSERT_TRUE(QTest::qWaitFor([&] {
        QWidget* now = QApplication::focusWidget();
        const bool leftDrawn = !at || paints.painted.contains(at) || at->visibleRegion().isEmpty();
        return !at || (now && now != at && paints.painted.contains(now) && leftDrawn);
      }, kEventWaitMs)) << "the Tab key moves the focus on from " << atName.toStdString();
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
      ASSERT_TRUE(at) << atName.toStdString() << ", the stop left, is gone";
      QWidget* const now = QApplication::focusWidget();
      ASSERT_TRUE(now) << "the focus went nowhere from " << atName.toStdString();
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
      atName = describe(now);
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

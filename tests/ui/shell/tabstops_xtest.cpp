// The Tab key through each toolset of the Edit screen and through each of
// the window's dialogs, as the X server hands it over: every stop shows
// where the keyboard is. Pictures of the stops go to shots/tabstops/ in
// the build folder.

#include "ui/output/exifwarningdialog.h"
#include "ui/output/exportprogressdialog.h"
#include "ui/shell/stacktab.h"
#include "ui/shell/viewer.h"
#include "ui/widgets/ribbonwidgets.h"
#include "xserverwindow.h"

using namespace xwindow;

namespace {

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
      // The pages' tabs are one stop, the page shown, and the Tab key goes
      // as the dialog shows them: from Cancel to the tab, then the page.
      const auto nextStop = [](QWidget* from) {
        for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain()) {
          if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isVisible() && w->isEnabled()) return w;
        }
        return from;
      };
      auto* cancel = dialog->findChild<QWidget*>(QStringLiteral("cancel"));
      ASSERT_TRUE(cancel);
      EXPECT_EQ(nextStop(cancel), tab) << page << ": " << describe(nextStop(cancel)).toStdString();
      QWidget* const first = nextStop(tab);
      EXPECT_FALSE(qobject_cast<StackTab*>(first)) << page;
      EXPECT_NE(first, dialog->findChild<QWidget*>(QStringLiteral("reset"))) << page << ": the page comes first";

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

// The batch export's progress and the metadata warning, shown over the
// window as it shows them. (The about box closes at any key, Tab too.)
TEST_F(ThroughTheXServer, EveryTabStopOfTheProgressAndWarningDialogsShowsTheFocus) {
  const auto showAndTab = [&](QDialog* dialog, const QString& name) {
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    ASSERT_NO_FATAL_FAILURE(tabThrough(dialog, name));
  };
  {
    ExportProgressDialog progress(std::make_shared<MattoraModel>(document), QStringLiteral("Export Batched Images"),
                                  folder.path(), 0, window.get());
    ASSERT_NO_FATAL_FAILURE(showAndTab(&progress, QStringLiteral("export-progress")));
  }
  {
    ExifWarningDialog warning({folder.filePath(QStringLiteral("Portrait.png"))}, window.get());
    ASSERT_NO_FATAL_FAILURE(showAndTab(&warning, QStringLiteral("metadata-warning")));
  }
}

// Tab after Tab through the whole window on each toolset of the Edit
// screen, from the toolset's first control until the focus comes back
// there: every stop is a control on the screen that looks otherwise with
// the focus than without it, in the order the screen shows them.
TEST_F(ThroughTheXServer, EveryTabStopOfEachToolsetShowsTheFocus) {
  const QString shots = QStringLiteral(MATTORA_BUILD_DIR "/shots/tabstops");
  QDir().mkpath(shots);
  QWidget* const top = window.get();
  const QList<QWidget*> parts = {window->ribbon(), window->editScreen()->toolsetWidget(),
                                 window->editScreen()->viewer(), window->toolbox()};
  const auto regionOf = [&](QWidget* widget) {
    for (int i = 0; i < parts.size(); ++i) {
      if (parts[i]->isAncestorOf(widget)) return i;
    }
    return -1;
  };
  for (int toolset = app::ToolsetCanvas; toolset <= app::ToolsetBatchExport; ++toolset) {
    ui::AbstractSection* section = openToolset(toolset);
    ASSERT_TRUE(section);
    ASSERT_NO_FATAL_FAILURE(activateMainWindow());
    // The toolbox's first stop, where the toolset's panel begins, once the
    // panel is built and shown.
    QWidget* const toolbox = window->toolbox();
    QWidget* start = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      for (QWidget* w = toolbox->nextInFocusChain(); w && w != toolbox; w = w->nextInFocusChain()) {
        if (toolbox->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) {
          start = w;
          return true;
        }
      }
      return false;
    }, kEventWaitMs)) << "toolset " << toolset;
    start->setFocus(Qt::TabFocusReason);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QImage shot = screenShot(top);
    QHash<QWidget*, QImage> unfocused;
    for (QWidget* widget : top->findChildren<QWidget*>()) {
      if (widget != start && widget->isVisible()) unfocused.insert(widget, part(shot, top, widget));
    }
    QWidget* at = start;
    for (int stop = 1; stop <= 200; ++stop) {
      x.pressKey(XK_Tab);
      ASSERT_TRUE(QTest::qWaitFor([&] {
        QWidget* now = QApplication::focusWidget();
        return now && now != at;
      }, kEventWaitMs)) << "the Tab key moves the focus on from " << describe(at).toStdString();
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
      QWidget* const now = QApplication::focusWidget();
      shot = screenShot(top);
      unfocused.insert(at, part(shot, top, at));
      SCOPED_TRACE(QStringLiteral("toolset %1, stop %2: %3").arg(toolset).arg(stop).arg(describe(now)).toStdString());
      // (A scroll area shows through its viewport.)
      auto* scrolled = qobject_cast<QAbstractScrollArea*>(now);
      const bool visible =
          now->isVisible() && !(scrolled ? scrolled->viewport() : now)->visibleRegion().isEmpty();
      EXPECT_TRUE(visible);
      const bool shown = unfocused.contains(now) && part(shot, top, now) != unfocused.value(now);
      EXPECT_TRUE(shown) << "the stop shows the focus";
      // The screen's order: the ribbon, the toolsets, the viewer, the
      // toolbox, and round again; in a panel row after row, each from the
      // left.
      const int from = regionOf(at), to = regionOf(now);
      // The toolsets are one stop, the chosen one; so are the ribbon's
      // screens, the Edit screen's tab.
      if (auto* button = qobject_cast<ui::ToolsetButton*>(now)) {
        EXPECT_EQ(button, window->editScreen()->toolsetWidget()->button(toolset))
            << "the Tab key comes into the toolsets at the chosen one";
      }
      if (auto* tab = qobject_cast<RibbonButton*>(now)) {
        EXPECT_TRUE(tab->isChecked()) << "the Tab key comes into the ribbon's screens at the one shown";
      }
      EXPECT_TRUE(to == from || to == (from + 1) % 4)
          << "from " << describe(at).toStdString() << " in part " << from << " to part " << to;
      if (from == 3 && to == 3) {
        const QRect was = areaIn(top, at), is = areaIn(top, now);
        const bool sameRow = is.center().y() >= was.top() && is.center().y() <= was.bottom();
        EXPECT_TRUE(sameRow ? is.left() > was.left() : is.center().y() > was.bottom())
            << "from " << describe(at).toStdString() << " at " << was.x() << "," << was.y();
      }
      std::printf("[tab] toolset %d, stop %d: %s @%d,%d%s\n", toolset, stop, qPrintable(describe(now)),
                  now->mapTo(top, QPoint(0, 0)).x(), now->mapTo(top, QPoint(0, 0)).y(),
                  shown ? "" : ", shows nothing");
      shot.save(QStringLiteral("%1/toolset-%2-%3-at-%4.png").arg(shots).arg(toolset).arg(stop).arg(shot.devicePixelRatio()));
      at = now;
      if (now == start) break;
    }
  }
}

// The toolsets are one Tab stop, the chosen toolset, however it was chosen
// (a click, the arrow keys, a shortcut while the keyboard is elsewhere or on
// another toolset), from the ribbon with Tab and from the viewer with
// Shift+Tab; within the column the arrow keys go from toolset to toolset.
TEST_F(ThroughTheXServer, TheTabKeyComesIntoTheToolsetsAtTheChosenOne) {
  ui::ToolsetWidget* const column = window->editScreen()->toolsetWidget();
  const auto focused = [] { return QApplication::focusWidget(); };
  // The key, and the focus moved on from where it was.
  const auto move = [&](KeySym modifier, KeySym key) {
    QWidget* const was = focused();
    if (modifier) {
      pressChord(x, modifier, key);
    } else {
      x.pressKey(key);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() && focused() != was; }, kEventWaitMs))
        << "the key moves the focus on from " << describe(was).toStdString();
  };
  const auto chosen = [&](int toolset) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return column->button(toolset)->isChecked(); }, kEventWaitMs))
        << "toolset " << toolset << " is chosen";
  };
  const auto expectFocusAt = [&](int toolset, const char* how) {
    ASSERT_EQ(focused(), column->button(toolset)) << how << ": the focus is at " << describe(focused()).toStdString();
  };

  openToolset(app::ToolsetKey);
  ASSERT_NO_FATAL_FAILURE(activateMainWindow());
  auto* logo = window->findChild<ProductLogo*>();
  ASSERT_TRUE(logo);
  logo->setFocus(Qt::TabFocusReason);
  // Forward from the ribbon, the column's first stop is the chosen toolset.
  for (int stop = 0; stop < 40 && !column->isAncestorOf(focused()); ++stop) {
    ASSERT_NO_FATAL_FAILURE(move(0, XK_Tab));
  }
  ASSERT_NO_FATAL_FAILURE(expectFocusAt(app::ToolsetKey, "Tab from the ribbon, Key clicked"));
  // Down chooses the next toolset and takes the focus there.
  ASSERT_NO_FATAL_FAILURE(move(0, XK_Down));
  ASSERT_NO_FATAL_FAILURE(chosen(app::ToolsetMasks));
  ASSERT_NO_FATAL_FAILURE(expectFocusAt(app::ToolsetMasks, "Down from Key"));
  // The column is one stop: Tab goes on to the viewer.
  ASSERT_NO_FATAL_FAILURE(move(0, XK_Tab));
  EXPECT_TRUE(window->editScreen()->viewer()->isAncestorOf(focused())) << describe(focused()).toStdString();
  // A toolset chosen by its shortcut meanwhile is where Shift+Tab comes back.
  pressChord(x, XK_Shift_L, XK_x);
  ASSERT_NO_FATAL_FAILURE(chosen(app::ToolsetPosition));
  ASSERT_NO_FATAL_FAILURE(move(XK_Shift_L, XK_Tab));
  ASSERT_NO_FATAL_FAILURE(expectFocusAt(app::ToolsetPosition, "Shift+Tab from the viewer, Position chosen by Shift+X"));
  // Chosen by its shortcut while the focus is on another toolset, which
  // the arrow keys then leave for a third: the Tab key still comes back at
  // the chosen one.
  pressChord(x, XK_Shift_L, XK_a);
  ASSERT_NO_FATAL_FAILURE(chosen(app::ToolsetImport));
  ASSERT_NO_FATAL_FAILURE(move(0, XK_Down));
  ASSERT_NO_FATAL_FAILURE(move(0, XK_Tab));
  ASSERT_FALSE(column->isAncestorOf(focused()));
  ASSERT_NO_FATAL_FAILURE(move(XK_Shift_L, XK_Tab));
  ASSERT_NO_FATAL_FAILURE(expectFocusAt(app::ToolsetImport, "Shift+Tab from the viewer, Import chosen by Shift+A"));
}

}  // namespace

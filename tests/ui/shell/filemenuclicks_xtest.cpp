// The File page clicked as a mouse clicks it: through the X server, press
// and release sent together, so that both wait in the program's queue
// before it reads the press. Qt Test hands a widget the press and the
// release one after the other and cannot show what a release that is
// already queued meets. Runs on an X server of its own (the clicks go where
// the pointer is; other windows must not lie over the page).

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "app/project/foregroundimagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/prompter.h"
#include "ui/base/settings.h"
#include "ui/base/shortcutscontroller.h"
#include "ui/model/mtrdocument.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/shell/filemenuwidget.h"
#include "ui/shell/mainappwindow.h"
#include "ui/shell/mtrapplication.h"
#include "ui/shell/ribbonbar.h"
#include "ui/shell/startup.h"
#include "shelltestsupport.h"
// Xlib's macros (None, CursorShape, ...) would clash with the names above.
#include "../../plugin/xtestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;
using mtr::ui::MainAppWindow;

namespace {

// Bounds for what a loaded machine may take to hand a click over; a click
// that acts ends the wait at once.
constexpr int kActsWithinMs = 120000;

void writeProject(const QString& path) {
  MtrDocument other;
  ASSERT_EQ(createStartupProject(other, app::kOpenProjectFile, QString()), 0);
  ASSERT_EQ(other.project()->save(path, "6.0.0024", false, "6.0"), 0);
}

QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A fresh window on a saved project, its File page made as the program
// makes it, the real boxes, and the X server's pointer.
class FileMenuClicks : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(x.open());
    ASSERT_TRUE(folder.isValid());
    previousPrompter = setPrompter(nullptr);
    projectFile = folder.filePath("Wedding.mtr6pro");
    writeProject(projectFile);
    Settings::setStringListValue("MRU", "Project", {});
    document = std::make_shared<MtrDocument>();
    document->setShortcutsController(std::make_shared<ShortcutsController>());
    dashboard = std::make_shared<MtrDashboard>(document);
    ASSERT_EQ(createStartupProject(*document, app::kOpenProjectFile, projectFile), 0);
    window = std::make_unique<MainAppWindow>(document, dashboard, projectFile);
    page = MtrApplication::makeFileMenu(document, window.get());
    window->setWindowState(Qt::WindowNoState);
    window->setGeometry(0, 0, 1200, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    file = qobject_cast<QAbstractButton*>(window->ribbon()->fileButton());
  }
  void TearDown() override {
    window.reset();
    MtrApplication::makeFileMenu(nullptr, nullptr);
    setPrompter(std::move(previousPrompter));
  }

  void clickAt(QWidget* widget, QPoint point) {
    const QPoint global = widget->mapToGlobal(point);
    x.click(global.x(), global.y());
  }
  void click(QWidget* widget) { clickAt(widget, widget->rect().center()); }

  // The page as the user opens it: a click on File.
  bool openPage() {
    click(file);
    return QTest::qWaitFor([&] { return page->isVisible(); }, kActsWithinMs);
  }

  // Waits for the first box to be on screen, notes what lies behind it,
  // clicks the button `pick` names once, and closes the box itself only
  // when that click did nothing, so that a failing test still ends.
  void answerTheFirstBoxWith(std::function<QAbstractButton*(QMessageBox*)> pick) {
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [this, pick] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      watch.stop();
      asked = true;
      pageShownBehind = page->isVisible();
      fileStillChecked = file->isChecked();
      QPointer<QMessageBox> held(box);
      if (QTest::qWaitForWindowExposed(box) && pick(box)) {
        click(pick(box));
        answeredByTheClick = QTest::qWaitFor([&] { return !held || !held->isVisible(); }, kActsWithinMs);
      }
      if (held && held->isVisible()) held->done(QMessageBox::Cancel);
    });
    watch.start();
  }
  bool boxGone() {
    return QTest::qWaitFor([&] { return asked && !QApplication::activeModalWidget(); }, kActsWithinMs);
  }
  void expectThePageGoneAndTheFirstClickAnswered() {
    EXPECT_FALSE(pageShownBehind);
    EXPECT_FALSE(fileStillChecked);
    EXPECT_TRUE(answeredByTheClick);
    EXPECT_FALSE(page->isVisible());
  }

  mattoraplug::test::TestDisplay x;
  QTemporaryDir folder;
  std::unique_ptr<Prompter> previousPrompter;
  QString projectFile;
  std::shared_ptr<MtrDocument> document;
  std::shared_ptr<MtrDashboard> dashboard;
  std::unique_ptr<MainAppWindow> window;
  FileMenuWidget* page = nullptr;
  QAbstractButton* file = nullptr;
  QTimer watch;
  bool asked = false;
  bool pageShownBehind = true;
  bool fileStillChecked = true;
  bool answeredByTheClick = false;
};

TEST_F(FileMenuClicks, EveryControlActsOnItsFirstClick) {
  ASSERT_TRUE(page->row("Revert")->isEnabled());
  auto* recent = qobject_cast<QListWidget*>(page->recentList());
  struct Control {
    const char* name;
    std::function<QWidget*()> widget;
    std::function<QPoint(QWidget*)> point;
    QObject* sender;
    const char* signal;
  };
  const auto centre = [](QWidget* widget) { return widget->rect().center(); };
  const auto row = [&](const char* text) { return [this, text] { return page->row(text); }; };
  const Control controls[] = {
      {"New Project", row("New Project"), centre, page, SIGNAL(SignalNewProject())},
      {"Open", row("Open"), centre, page, SIGNAL(SignalLoadProject())},
      {"Save", row("Save"), centre, page, SIGNAL(SignalSaveProject())},
      {"Save As", row("Save As"), centre, page, SIGNAL(SignalSaveAsProject())},
      {"Revert", row("Revert"), centre, page, SIGNAL(SignalRevertProject())},
      {"Export Canvas", row("Export Canvas"), centre, page, SIGNAL(SignalExportCanvas())},
      {"Email Canvas", row("Email Canvas"), centre, page, SIGNAL(SignalEmailCanvas())},
      {"Print Canvas", row("Print Canvas"), centre, page, SIGNAL(SignalPrintCanvas())},
      {"Options", [&] { return page->optionsButton(); }, centre, page, SIGNAL(SignalShowOptionsDialog())},
      {"Exit", [&] { return page->exitButton(); }, centre, page, SIGNAL(SignalCloseApplication())},
      {"the recent project", [&] { return recent->viewport(); },
       [&](QWidget*) { return recent->visualItemRect(recent->item(0)).center(); }, recent,
       SIGNAL(SignalOpenRecentProject(QString))},
  };
  // Outside the page, on the bare ribbon left of the screen tabs: closes
  // the page and does nothing else.
  QWidget* holder = window->ribbon()->screenButtonHolder();
  const QPoint bare = holder->mapTo(window->ribbon(), QPoint(-20, holder->height() / 2));

  // The page is not connected to the window's commands: what each control
  // asks for is seen where the page says it. The project opened is the
  // recent one.
  for (const Control& control : controls) {
    SCOPED_TRACE(control.name);
    ASSERT_TRUE(openPage());
    QWidget* widget = control.widget();
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isEnabled());
    QSignalSpy asked(control.sender, control.signal);
    clickAt(widget, control.point(widget));
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked.count() > 0; }, kActsWithinMs));
    EXPECT_EQ(asked.count(), 1);
    // A button that met its release before its press would stay down.
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      EXPECT_FALSE(button->isDown());
    }

    clickAt(window->ribbon(), bare);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isVisible(); }, kActsWithinMs));
    EXPECT_FALSE(file->isChecked());
  }
}

// What the user meets when Exit finds unsaved changes, for each answer.
struct ExitAnswer {
  const char* name;
  QMessageBox::StandardButton button;
  bool saved;
  bool closed;
};

void PrintTo(const ExitAnswer& answer, std::ostream* out) { *out << answer.name; }

class ExitWithUnsavedChanges : public FileMenuClicks, public ::testing::WithParamInterface<ExitAnswer> {};

TEST_P(ExitWithUnsavedChanges, AsksWithThePageGoneAndTheFirstClickAnswers) {
  const ExitAnswer& answer = GetParam();
  ui::connectFileMenu(window.get());
  document->project()->layerManager()->addForegroundLayer(
      std::make_shared<app::ForegroundImageLayer>("bride", "/photos/bride.jpg"));
  const QByteArray before = contents(projectFile);

  answerTheFirstBoxWith([&](QMessageBox* box) { return box->button(answer.button); });
  ASSERT_TRUE(openPage());
  click(page->exitButton());
  ASSERT_TRUE(boxGone());
  expectThePageGoneAndTheFirstClickAnswered();
  EXPECT_EQ(!window->isVisible(), answer.closed);
  EXPECT_EQ(contents(projectFile) != before, answer.saved);
}

INSTANTIATE_TEST_SUITE_P(EachAnswer, ExitWithUnsavedChanges,
                         ::testing::Values(ExitAnswer{"Save", QMessageBox::Save, true, true},
                                           ExitAnswer{"Discard", QMessageBox::Discard, false, true},
                                           ExitAnswer{"Cancel", QMessageBox::Cancel, false, false}),
                         [](const ::testing::TestParamInfo<ExitAnswer>& info) { return std::string(info.param.name); });

// A question that comes from elsewhere while the page shows, as a background
// export asks before it replaces a file: a box of its own, over no window.
TEST_F(FileMenuClicks, AQuestionFromElsewhereFindsThePageGoneAndTheFirstClickAnswers) {
  answerTheFirstBoxWith([](QMessageBox* box) -> QAbstractButton* {
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() == "No") return button;
    }
    return nullptr;
  });
  ASSERT_TRUE(openPage());
  int chosen = -1;
  QTimer::singleShot(0, [&] {
    chosen = prompter().choose(nullptr, QMessageBox::Warning, applicationDisplayName(),
                               "The following file already exists: \n\nbride.jpg\n\nDo you wish to overwrite it?",
                               {"Yes", "No"}, 0, 0);
  });
  ASSERT_TRUE(boxGone());
  expectThePageGoneAndTheFirstClickAnswered();
  EXPECT_EQ(chosen, 1);
}

}  // namespace

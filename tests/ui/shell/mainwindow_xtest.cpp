// The real main window on an X server: pictures of its screens for the eye
// (written to the build folder), and the layout facts a photographer sees.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>

#include "app/project/foregroundimagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/settings.h"
#include "ui/base/shortcutscontroller.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/model/signalslotcontroller.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/shell/filemenuwidget.h"
#include "ui/shell/mainappwindow.h"
#include "ui/shell/mtrapplication.h"
#include "ui/shell/ribbonbar.h"
#include "ui/shell/screens.h"
#include "ui/shell/startup.h"
#include "ui/shell/toolboxdockwidget.h"
#include "ui/shell/toolsetwidget.h"
#include "../../app/colortestsupport.h"
#include "../model/modeltestsupport.h"
#include "../scriptedprompter.h"
#include "shelltestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;
using mtr::ui::MainAppWindow;
using mtr::ui::common::test::ScopedPrompter;

namespace {

// Pending layout and paint events are handled first, so the picture shows the window's settled
// state. The picture is kept for looking at and compared with nothing. A failed write is reported
// with its path and the test goes on.
void shoot(QWidget* window, const QString& name) {
  QCoreApplication::processEvents();
  const QString path = QDir(QStringLiteral(MATTORA_BUILD_DIR)).filePath(name);
  EXPECT_TRUE(window->grab().save(path, "PNG")) << path.toStdString();
}

// Each test gets a fresh document and dashboard from here but owns its window as a local variable,
// so the window is gone before TearDown runs.
class WindowOnScreen : public ::testing::Test {
protected:
  void SetUp() override {
    // The style sheet belongs to the whole application. The pixel sizes checked below are measured
    // with it in force, and TearDown clears it so that later tests in the same process start
    // without it.
    qApp->setStyleSheet(readTextFileCached(QStringLiteral(":/Files/MainWindow.css")));
    document = std::make_shared<MtrDocument>();
    document->setShortcutsController(std::make_shared<ShortcutsController>());
    dashboard = std::make_shared<MtrDashboard>(document);
  }
  void TearDown() override {
    MtrApplication::makeFileMenu(nullptr, nullptr);
    qApp->setStyleSheet(QString());
  }

  // The caller owns the returned window; the document gets only a raw pointer to it. Failures here
  // are EXPECTs because ASSERT needs a function returning void, so a window comes back even when
  // the startup project failed.
  std::unique_ptr<MainAppWindow> show(int mode, const QString& path) {
    EXPECT_EQ(createStartupProject(*document, mode, path), 0);
    // In project mode the window is told no path, even if one was opened; only other modes pass it
    // on, such as the hand-over file in plugin mode. A test that needs a window with a project
    // path builds its own.
    auto window = std::make_unique<MainAppWindow>(document, dashboard, mode == app::kOpenProjectFile ? QString() : path);
    document->setMainWindow(window.get());
    MtrApplication::makeFileMenu(document, window.get());
    ui::connectFileMenu(window.get());
    // Clears a maximised or full-screen state, which would otherwise override the fixed size set
    // next.
    window->setWindowState(Qt::WindowNoState);
    window->resize(1280, 800);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
  }

  // Members are destroyed in reverse order: the prompter first, then the dashboard, and the
  // document it was built on last.
  std::shared_ptr<MtrDocument> document;
  std::shared_ptr<MtrDashboard> dashboard;
  // Answers are queued here before the command that asks for them, because the dialog is answered
  // while that command is still running. The log holds what was asked.
  ScopedPrompter prompts;
};

TEST_F(WindowOnScreen, ScreensRibbonToolboxAndFileMenuAsAPhotographerSeesThem) {
  auto window = show(app::kOpenProjectFile, QString());
  ui::RibbonBar* ribbon = window->ribbon();
  EXPECT_EQ(ribbon->height(), 55);
  EXPECT_EQ(ribbon->mapTo(window.get(), QPoint(0, 0)), QPoint(0, 0));
  EXPECT_FALSE(window->toolbox()->isVisible());
  shoot(window.get(), "mainwindow_home.png");

  // The screen tabs stand in the middle of the room the file buttons leave.
  QWidget* holder = ribbon->screenButtonHolder();
  // The file buttons push the tabs right of the ribbon's middle. On a ribbon 1280 wide, the centre
  // must lie from 641 to 959.
  const int centre = holder->mapTo(ribbon, holder->rect().center()).x();
  EXPECT_GT(centre, ribbon->width() / 2);
  EXPECT_LT(centre, ribbon->width() * 3 / 4);

  QTest::mouseClick(ribbon->screenButton(ScreenEdit), Qt::LeftButton);
  EXPECT_EQ(window->currentScreen(), window->editScreen());
  EXPECT_TRUE(window->toolbox()->isVisible());
  EXPECT_GE(window->toolbox()->width(), 360);
  ui::ToolsetWidget* selector = window->editScreen()->toolsetWidget();
  // The position is relative to the selector's parent widget, not to the window.
  EXPECT_EQ(selector->geometry().topLeft(), QPoint(1, 25));
  EXPECT_EQ(selector->width(), 150);
  shoot(window.get(), "mainwindow_edit.png");
  // The toolbox cannot be closed, docked or floating.
  EXPECT_FALSE(window->toolbox()->close());
  // A refused close returns false, but that alone would not show that the toolbox stayed on
  // screen.
  EXPECT_TRUE(window->toolbox()->isVisible());

  QTest::mouseClick(ribbon->screenButton(ScreenHelp), Qt::LeftButton);
  EXPECT_FALSE(window->toolbox()->isVisible());
  shoot(window.get(), "mainwindow_help.png");

  QTest::mouseClick(ribbon->screenButton(ScreenEdit), Qt::LeftButton);
  auto* file = qobject_cast<QAbstractButton*>(ribbon->fileButton());
  QTest::mouseClick(file, Qt::LeftButton);
  FileMenuWidget* page = MtrApplication::fileMenu();
  ASSERT_TRUE(page->isVisible());
  EXPECT_EQ(page->size(), QSize(420, 340));
  // The page overlaps the file button by two pixels: a button whose bottom edge is at 40 in the
  // window puts the page's top at 38.
  EXPECT_EQ(page->y(), file->mapTo(window.get(), QPoint(0, file->height())).y() - 2);
  shoot(window.get(), "mainwindow_filemenu.png");
  QTest::keyClick(page, Qt::Key_Escape);
  EXPECT_FALSE(page->isVisible());
  window->close();
}

TEST_F(WindowOnScreen, ThePluginRibbonOffersOnlySendBackAndCancel) {
  // Declared before the window, so the folder and the hand-over file in it outlast the window.
  QTemporaryDir folder;
  const QString handOver = folder.filePath("Mattora-shot.mtrplugtmp");
  QImage picture(QSize(40, 30), QImage::Format_RGB32);
  picture.fill(Qt::green);
  // The format is named because the hand-over suffix would tell Qt nothing about how to encode the
  // picture.
  ASSERT_TRUE(picture.save(handOver, "PNG"));
  auto window = show(app::kOpenPluginFile, handOver);
  ui::RibbonBar* ribbon = window->ribbon();
  EXPECT_FALSE(ribbon->fileButton()->isVisible());
  EXPECT_FALSE(ribbon->screenButtonHolder()->isVisible());
  EXPECT_TRUE(ribbon->sendBackButton()->isVisible());
  EXPECT_FALSE(ribbon->sendBackButton()->isEnabled());
  EXPECT_TRUE(ribbon->cancelButton()->isVisible());
  ui::ToolsetWidget* selector = window->editScreen()->toolsetWidget();
  EXPECT_FALSE(selector->button(app::ToolsetImport)->isVisible());
  EXPECT_TRUE(selector->button(app::ToolsetKey)->isVisible());
  EXPECT_TRUE(selector->button(app::ToolsetMasks)->isVisible());
  shoot(window.get(), "mainwindow_plugin.png");
  // The canvas reports that exporting is possible.
  emit document->signalSlotController()->SignalEnableExportButtons(true);
  EXPECT_TRUE(ribbon->sendBackButton()->isEnabled());
  window->close();
}

// A photographer starts with a project named on the command line, saves a
// copy under a new name, opens the first one again from the recent list and
// closes, saving the change when asked.
TEST_F(WindowOnScreen, AProjectFromTheCommandLineSavedAsReopenedFromTheRecentListAndClosed) {
  QTemporaryDir folder;
  const QString first = folder.filePath("Wedding.mtr6pro");
  {
    // A separate document writes the file and is gone before the test starts, so the document
    // under test has to read everything from disk.
    MtrDocument other;
    ASSERT_EQ(createStartupProject(other, app::kOpenProjectFile, QString()), 0);
    ASSERT_EQ(other.project()->save(first, "6.0.0024", false, "6.0"), 0);
  }
  // Empties the stored recent list, so the two entries expected later can come only from this
  // test.
  Settings::setStringListValue("MRU", "Project", {});
  EXPECT_EQ(createStartupProject(*document, app::kOpenProjectFile, first), 0);
  // Built by hand because show() would withhold the path, and here the window must know its
  // project from the start.
  auto window = std::make_unique<MainAppWindow>(document, dashboard, first);
  document->setMainWindow(window.get());
  FileMenuWidget* page = MtrApplication::makeFileMenu(document, window.get());
  ui::connectFileMenu(window.get());
  window->setWindowState(Qt::WindowNoState);
  window->resize(1280, 800);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  auto* file = qobject_cast<QAbstractButton*>(window->ribbon()->fileButton());
  // The ASSERT leaves only this lambda, not the test: if the page stays hidden, no row is clicked
  // and the checks after the call still run.
  const auto choose = [&](const QString& row) {
    QTest::mouseClick(file, Qt::LeftButton);
    ASSERT_TRUE(page->isVisible());
    QTest::mouseClick(page->row(row), Qt::LeftButton);
  };

  EXPECT_EQ(window->currentScreen(), window->editScreen());
  EXPECT_TRUE(page->row("Revert")->isEnabled());

  const QString copy = folder.filePath("Wedding copy.mtr6pro");
  prompts->files.push_back(copy);
  choose("Save As");
  EXPECT_FALSE(page->isVisible());
  EXPECT_EQ(window->windowTitle(), "Wedding copy - Mattora 6 Pro");
  EXPECT_EQ(Settings::stringListValue("MRU", "Project"), (QStringList{copy, first}));

  QTest::mouseClick(file, Qt::LeftButton);
  auto* recent = qobject_cast<QListWidget*>(page->recentList());
  ASSERT_EQ(recent->count(), 2);
  // The newest entry comes first, so item 1 is the original project. No answer is queued, since
  // the project was just saved and no question is expected.
  emit recent->itemClicked(recent->item(1));
  EXPECT_EQ(window->projectPath(), first);
  EXPECT_EQ(window->windowTitle(), "Wedding - Mattora 6 Pro");

  document->project()->setCurrentToolset(app::ToolsetText);
  document->project()->layerManager()->addForegroundLayer(
      std::make_shared<app::ForegroundImageLayer>("bride", "/photos/bride.jpg"));
  prompts->buttons.push_back(QMessageBox::Save);
  EXPECT_TRUE(window->close());
  EXPECT_EQ(prompts->log.last(), "message:Do you want to save the changes to 'Wedding'?\t");
  // Reading the file into a fresh document shows that the layer reached the first project's file,
  // not just memory.
  MtrDocument reread;
  ASSERT_EQ(createStartupProject(reread, app::kOpenProjectFile, first), 0);
  EXPECT_EQ(reread.project()->layerManager()->layerCount(1), 1);
}

// Sets or clears the profile property of the X server's root window, as a
// colour manager does when the monitor's calibration changes.
void setRootProfile(const QByteArray& bytes) {
  // A connection of its own makes the change arrive from another client, not from the application
  // under test.
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  ASSERT_FALSE(xcb_connection_has_error(connection));
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const char name[] = "_ICC_PROFILE";
  // Atom names are sent by length, so the closing zero is left out: 13 bytes less 1 gives 12. The
  // 0 before it lets the server create the atom if it does not exist yet.
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof(name) - 1, name), nullptr);
  ASSERT_NE(atom, nullptr);
  if (bytes.isEmpty()) {
    xcb_delete_property(connection, screen->root, atom->atom);
  } else {
    // With 8-bit units the length counts bytes, so the array's size fits as it is.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, screen->root, atom->atom, XCB_ATOM_CARDINAL, 8,
                        bytes.size(), bytes.constData());
  }
  free(atom);
  // A round trip: the server has applied the change when it answers.
  free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  xcb_disconnect(connection);
}

TEST_F(WindowOnScreen, ANewMonitorProfileIsAnnouncedOnceTheWindowRests) {
  // Removes any profile left on the server, so the window starts with none and the one set later
  // is a real change.
  setRootProfile(QByteArray());
  auto window = show(app::kOpenProjectFile, QString());
  test::Recorder<> records("application", nullptr);
  // Attached after the window is up, so records from startup are not counted.
  records.setModel(dashboard->model(), {DataTypeApplication});
  const Magick::Blob wide = app::test::rgbDisplayBlob(L"Wide monitor");
  setRootProfile(QByteArray(static_cast<const char*>(wide.data()), int(wide.length())));

  // Moves keep restarting the wait; the check follows the last one.
  QMoveEvent move(QPoint(3, 0), QPoint());
  // The event is delivered directly and the window does not really move. The wait it starts needs
  // the event loop, so nothing can be recorded by the next line.
  QCoreApplication::sendEvent(window.get(), &move);
  EXPECT_TRUE(records.records.empty());
  // Returns as soon as a record arrives; the minute is only an upper limit for slow machines.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !records.records.empty(); }, 60000));
  ASSERT_EQ(records.records.size(), 1u);
  EXPECT_EQ(records.records[0].field, DataFieldMonitorProfile);

  // Activation checks at once; the same profile again is no change.
  emit document->signalSlotController()->SignalApplicationActivated(true);
  // The count goes from 1 to 2: the activation itself is recorded, with no second profile record.
  EXPECT_EQ(records.records.size(), 2u);
  EXPECT_EQ(records.records.back().field, DataFieldApplicationActivated);
  // A root window property outlives the connection that set it, so it is removed for whatever uses
  // the server next.
  setRootProfile(QByteArray());
  window->close();
}

}  // namespace

// The real main window on an X server: pictures of its screens for the eye
// (written to the build folder), and the layout facts a photographer sees.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/project/project.h"
#include "ui/base/settings.h"
#include "ui/base/shortcutscontroller.h"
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
#include "../scriptedprompter.h"
#include "shelltestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;
using mtr::ui::MainAppWindow;
using mtr::ui::common::test::ScopedPrompter;

namespace {

void shoot(QWidget* window, const QString& name) {
  QCoreApplication::processEvents();
  const QString path = QDir(QStringLiteral(MATTORA_BUILD_DIR)).filePath(name);
  EXPECT_TRUE(window->grab().save(path, "PNG")) << path.toStdString();
}

class WindowOnScreen : public ::testing::Test {
protected:
  void SetUp() override {
    qApp->setStyleSheet(readTextFileCached(QStringLiteral(":/Files/MainWindow.css")));
    document = std::make_shared<MtrDocument>();
    document->setShortcutsController(std::make_shared<ShortcutsController>());
    dashboard = std::make_shared<MtrDashboard>(document);
  }
  void TearDown() override {
    MtrApplication::makeFileMenu(nullptr, nullptr);
    qApp->setStyleSheet(QString());
  }

  std::unique_ptr<MainAppWindow> show(int mode, const QString& path) {
    EXPECT_EQ(createStartupProject(*document, mode, path), 0);
    auto window = std::make_unique<MainAppWindow>(document, dashboard, mode == app::kOpenProjectFile ? QString() : path);
    document->setMainWindow(window.get());
    MtrApplication::makeFileMenu(document, window.get());
    ui::connectFileMenu(window.get());
    window->setWindowState(Qt::WindowNoState);
    window->resize(1280, 800);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
  }

  std::shared_ptr<MtrDocument> document;
  std::shared_ptr<MtrDashboard> dashboard;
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
  const int centre = holder->mapTo(ribbon, holder->rect().center()).x();
  EXPECT_GT(centre, ribbon->width() / 2);
  EXPECT_LT(centre, ribbon->width() * 3 / 4);

  QTest::mouseClick(ribbon->screenButton(ScreenEdit), Qt::LeftButton);
  EXPECT_EQ(window->currentScreen(), window->editScreen());
  EXPECT_TRUE(window->toolbox()->isVisible());
  EXPECT_GE(window->toolbox()->width(), 360);
  ui::ToolsetWidget* selector = window->editScreen()->toolsetWidget();
  EXPECT_EQ(selector->geometry().topLeft(), QPoint(1, 25));
  EXPECT_EQ(selector->width(), 150);
  shoot(window.get(), "mainwindow_edit.png");

  QTest::mouseClick(ribbon->screenButton(ScreenHelp), Qt::LeftButton);
  EXPECT_FALSE(window->toolbox()->isVisible());
  shoot(window.get(), "mainwindow_help.png");

  QTest::mouseClick(ribbon->screenButton(ScreenEdit), Qt::LeftButton);
  auto* file = qobject_cast<QAbstractButton*>(ribbon->fileButton());
  QTest::mouseClick(file, Qt::LeftButton);
  FileMenuWidget* page = MtrApplication::fileMenu();
  ASSERT_TRUE(page->isVisible());
  EXPECT_EQ(page->size(), QSize(420, 340));
  EXPECT_EQ(page->y(), file->mapTo(window.get(), QPoint(0, file->height())).y() - 2);
  shoot(window.get(), "mainwindow_filemenu.png");
  QTest::keyClick(page, Qt::Key_Escape);
  EXPECT_FALSE(page->isVisible());
  window->close();
}

TEST_F(WindowOnScreen, ThePluginRibbonOffersOnlySendBackAndCancel) {
  QTemporaryDir folder;
  const QString handOver = folder.filePath("Mattora-shot.mtrplugtmp");
  QImage picture(QSize(40, 30), QImage::Format_RGB32);
  picture.fill(Qt::green);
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

}  // namespace

/*
 * Drives the main window through start-up, listing, activation and closing, then checks the about
 * dialog, the splash screen and the style sheet on their own. The window tests share a fixture
 * with one document, which gets a new project for each window made. Recorders note what is posted
 * to the models, and a scripted prompter stands in for the user, so an answer has to be queued
 * before the close that asks for it. Closing has the widest effects: it can ask, save, store
 * output values in Settings, and delete the thumbnail folder or the hand-over file.
 */
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <thread>

#include <gtest/gtest.h>

#include "app/project/foregroundimagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/paths.h"
#include "ui/base/settings.h"
#include "ui/media/mediatreewidget.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/modelobserveradaptor.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/model/signalslotcontroller.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/shell/aboutdialog.h"
#include "ui/shell/hostedpages.h"
#include "ui/shell/mainappwindow.h"
#include "ui/shell/mtrapplication.h"
#include "ui/shell/splashscreen.h"
#include "ui/shell/startup.h"
#include "../model/modeltestsupport.h"
#include "../scriptedprompter.h"
#include "shelltestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;
using mtr::ui::MainAppWindow;
using mtr::ui::common::test::Recorder;
using mtr::ui::common::test::ScopedPrompter;

namespace {

// Turns records into one string such as "1100/1205 1100/1207", so that a single comparison checks
// both which records came and their order. Ids and values are left out; no records give an empty
// string.
QString fields(const std::vector<Notification>& records) {
  QStringList out;
  for (const Notification& n : records) out << QString::number(n.type) + "/" + QString::number(n.field);
  return out.join(' ');
}

// The folder must exist, and a file already at the path is overwritten. The ASSERT leaves only
// this helper: the calling test is marked failed but runs on.
void writePicture(const QString& path, const QSize& size, Qt::GlobalColor colour) {
  QImage picture(size, QImage::Format_RGB32);
  picture.fill(colour);
  ASSERT_TRUE(picture.save(path, "PNG"));
}

// A document with its model, a project made as start-up makes it, and the
// records the window posts to either model.
class WindowTest : public ::testing::Test {
protected:
  // The application recorder is attached before any window exists, so it also catches what a
  // window posts from its constructor.
  void SetUp() override {
    document = std::make_shared<MtrDocument>();
    dashboard = std::make_shared<MtrDashboard>(document);
    model = dashboard->model();
    applicationRecords.setModel(model, {DataTypeApplication});
    ASSERT_TRUE(folder.isValid());
  }

  // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. The project has
  // to be in the document before the window is built on it.
  std::unique_ptr<MainAppWindow> makeWindow(int mode, const QString& path, const QString& startPath) {
    EXPECT_EQ(createStartupProject(*document, mode, path), 0);
    auto window = std::make_unique<MainAppWindow>(document, dashboard, startPath);
    // This model belongs to the window, so the recorder can be attached only after construction
    // and misses the records posted before that.
    windowRecords.setModel(window->windowSystemModel(), {DataTypeWindowSystem});
    return window;
  }

  QTemporaryDir folder;
  std::shared_ptr<MtrDocument> document;
  std::shared_ptr<MtrDashboard> dashboard;
  std::shared_ptr<MattoraModel> model;
  Recorder<> applicationRecords{"application", nullptr};
  Recorder<> windowRecords{"window", nullptr};
  // Queues of answers, used up as questions are asked. An answer left over at the end means a
  // question that never came.
  ScopedPrompter prompts;
};

// Each window lives in a block of its own, so it is destroyed before the next project replaces the
// one in the shared document.
TEST_F(WindowTest, TitleAndFirstRecordsFollowHowTheProjectWasMade) {
  const QString photo = folder.filePath("Bride.png");
  writePicture(photo, QSize(40, 30), Qt::green);
  const QString handOver = folder.filePath("Mattora-aaaa-bbbb-cccc-dddd.mtrplugtmp");
  writePicture(handOver, QSize(40, 30), Qt::blue);
  // Emptied first so that the list can be compared whole further down: exactly one entry also
  // shows that the blank, image and plug-in starts added none.
  Settings::setStringListValue("MRU", "Project", {});

  {
    auto window = makeWindow(app::kOpenProjectFile, QString(), QString());
    EXPECT_EQ(window->windowTitle(), "Untitled Project - Mattora 6 Pro");
    EXPECT_EQ(window->windowSystemModel()->screen(), ScreenHome);
    // Posted while the window was built; the window-system records before
    // the recorder attached are checked through the model's screen.
    EXPECT_EQ(fields(applicationRecords.records), "1100/1205 1100/1207 1100/1204");
    EXPECT_TRUE(window->projectPath().isEmpty());
    window->close();  // still the blank project: no question
  }
  {
    applicationRecords.records.clear();
    auto window = makeWindow(app::kOpenImageFile, photo, photo);
    EXPECT_EQ(window->windowTitle(), "Untitled Project - Mattora 6 Pro");
    EXPECT_EQ(window->windowSystemModel()->screen(), ScreenEdit);
    EXPECT_TRUE(window->projectPath().isEmpty());
    // A project made from a picture counts as changed, unlike the blank one above, so this close
    // asks and takes the answer.
    prompts->buttons.push_back(QMessageBox::Discard);
    window->close();
  }
  {
    auto window = makeWindow(app::kOpenPluginFile, handOver, handOver);
    EXPECT_EQ(window->windowTitle(), "Mattora 6 Pro");
    EXPECT_EQ(window->windowSystemModel()->screen(), ScreenEdit);
    // Closing in plug-in mode asks nothing and deletes the hand-over file,
    // which the waiting plug-in reads as a cancel.
    window->close();
    EXPECT_FALSE(QFile::exists(handOver));
  }
  {
    const QString saved = folder.filePath("Wedding Shoot.mtr6pro");
    // Saves the project the previous block left in the document, just to have a file on disk;
    // makeWindow then reads it back.
    ASSERT_EQ(document->project()->save(saved, "6.0.0024", false, "6.0"), 0);
    auto window = makeWindow(app::kOpenProjectFile, saved, saved);
    EXPECT_EQ(window->windowTitle(), "Wedding Shoot - Mattora 6 Pro");
    EXPECT_EQ(window->windowSystemModel()->screen(), ScreenEdit);
    EXPECT_EQ(window->projectPath(), saved);
    EXPECT_EQ(Settings::stringListValue("MRU", "Project"), QStringList{saved});
    window->close();  // unchanged since it was read: no question
  }
  // The single Discard was used, so the image project did ask.
  EXPECT_TRUE(prompts->buttons.empty());
}

// A project of more photos than the lists lay in at once: the window says
// it is still listing them, which start-up serves before it shows the
// window, until every photo has its row in the Import and Batch Export
// lists.
TEST_F(WindowTest, AProjectOfManyPhotosIsListedAfterTheWindowIsBuilt) {
  constexpr int kPhotos = 150;
  {
    // Starts at -1 so that the check below passes only if the constructor reported success through
    // the pointer.
    int result = -1;
    app::Project project(&result);
    ASSERT_EQ(result, 0);
    for (int i = 0; i < kPhotos; ++i) {
      const QString photo = folder.filePath(QStringLiteral("p%1.png").arg(i, 3, 10, QChar('0')));
      // Only p000 and p001 are drawn; the rest are copies by even and odd number, so p002 comes
      // from p000 and p149 from p001. This spares encoding 150 pictures.
      if (i < 2) writePicture(photo, QSize(40, 30), Qt::green);
      else QFile::copy(folder.filePath(QStringLiteral("p%1.png").arg(i % 2, 3, 10, QChar('0'))), photo);
      ASSERT_EQ(project.layerManager()->addForegroundLayer(
                    std::make_shared<app::ForegroundImageLayer>(QFileInfo(photo).completeBaseName(), photo)),
                0);
    }
    ASSERT_EQ(project.save(folder.filePath("many.mtr6pro"), "6.0.0024", false, "6.0"), 0);
  }
  const QString saved = folder.filePath("many.mtr6pro");
  // The pages the lists live on, as the application hosts them.
  dashboard->setHostedPages(std::make_shared<HostedPages>());
  auto window = makeWindow(app::kOpenProjectFile, saved, saved);
  QList<MediaTreeWidget*> lists;
  // The window may hold trees for other kinds of layer, so the search keeps those that list
  // foreground photos.
  for (auto* list : window->findChildren<MediaTreeWidget*>()) {
    if (list->dataType() == DataTypeForegroundLayer) lists << list;
  }
  ASSERT_EQ(lists.size(), 2) << "the Import and Batch Export lists";
  EXPECT_TRUE(window->isListingProject());
  // Read before the test lets events run, while the rows are still incomplete. The wait below runs
  // the event loop, which lets the listing go on.
  EXPECT_LT(lists.front()->topLevelItemCount(), kPhotos);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isListingProject(); }, 60000));
  for (const MediaTreeWidget* list : lists) EXPECT_EQ(list->topLevelItemCount(), kPhotos);
}

// Two photos start out alike and only one is rewritten while the application is inactive, so the
// test shows both that a change is found and that an untouched file is not flagged.
TEST_F(WindowTest, ActivationFlagsLayersWhoseFileChangedThenPostsActivated) {
  auto window = makeWindow(app::kOpenProjectFile, QString(), QString());
  const QString photo = folder.filePath("photo.png");
  const QString other = folder.filePath("other.png");
  writePicture(photo, QSize(40, 30), Qt::green);
  writePicture(other, QSize(40, 30), Qt::green);
  auto changed = std::make_shared<app::ForegroundImageLayer>("photo", photo);
  auto untouched = std::make_shared<app::ForegroundImageLayer>("other", other);
  ASSERT_EQ(document->project()->layerManager()->addForegroundLayer(changed), 0);
  ASSERT_EQ(document->project()->layerManager()->addForegroundLayer(untouched), 0);

  SignalSlotController& hub = *document->signalSlotController();
  emit hub.SignalApplicationActivated(false);
  writePicture(photo, QSize(41, 30), Qt::red);  // rewritten outside: another size
  // Adding the photos may have left records too; clearing here makes the first record below one
  // that activation caused.
  applicationRecords.records.clear();
  emit hub.SignalApplicationActivated(true);
  EXPECT_TRUE(changed->isChangedOnDisk());
  EXPECT_FALSE(untouched->isChangedOnDisk());
  // Nine characters are exactly one "type/field" word, so this checks the first record and leaves
  // open what follows it.
  EXPECT_EQ(fields(applicationRecords.records).left(9), "1100/1203");

  // The event filter drives the hub from the application's own events.
  ui::EventFilter filter(document);
  QSignalSpy activated(&hub, &SignalSlotController::SignalApplicationActivated);
  QEvent deactivate(QEvent::ApplicationDeactivate);
  QEvent activate(QEvent::ApplicationActivate);
  // False means the filter only watches: the event still goes on to the application.
  EXPECT_FALSE(filter.eventFilter(qApp, &deactivate));
  EXPECT_FALSE(filter.eventFilter(qApp, &activate));
  ASSERT_EQ(activated.size(), 2);
  EXPECT_FALSE(activated.at(0).at(0).toBool());
  EXPECT_TRUE(activated.at(1).at(0).toBool());
  prompts->buttons.push_back(QMessageBox::Discard);
}

TEST_F(WindowTest, ClosingStoresTheOutputDefaultsAfterAskingAboutChanges) {
  // Set to a value other than the project's format below, so that the end of the test can tell a
  // kept setting from an overwritten one.
  Settings::setExportFormat(3);
  auto window = makeWindow(app::kOpenProjectFile, QString(), QString());
  window->show();
  app::Project& project = *document->project();
  // Output values alone are no change worth a question; a photo is.
  project.layerManager()->addForegroundLayer(std::make_shared<app::ForegroundImageLayer>("a", "/x/a.jpg"));
  project.exportSettings().setQuality(42);
  project.exportSettings().setFormat(1);  // BMP: not a default the settings take
  project.canvas().setDpi(200);
  project.canvas().setSize(1000, 700);

  // Cancel must keep the window open and leave Settings alone; the values are stored only by a
  // close that goes through.
  prompts->buttons.push_back(QMessageBox::Cancel);
  EXPECT_FALSE(window->close());
  EXPECT_EQ(prompts->log, QStringList{"message:Do you want to save the changes to 'Untitled Project'?\t"});
  EXPECT_NE(Settings::exportQuality(), 42);

  // Discard gives up the project's changes, yet its quality, resolution and canvas size still
  // become the defaults.
  prompts->buttons.push_back(QMessageBox::Discard);
  EXPECT_TRUE(window->close());
  EXPECT_EQ(Settings::exportQuality(), 42);
  // Still the 3 set at the start, not the project's 1.
  EXPECT_EQ(Settings::exportFormat(), 3);
  EXPECT_EQ(Settings::canvasDpi(), 200);
  EXPECT_EQ(Settings::canvasWidth(), 1000);
  EXPECT_EQ(Settings::canvasHeight(), 700);
  EXPECT_FALSE(Settings::mainWindowGeometry().isEmpty());

  // Save in the question runs Save As; a cancelled dialog keeps the window.
  auto second = makeWindow(app::kOpenProjectFile, QString(), QString());
  document->project()->layerManager()->addForegroundLayer(
      std::make_shared<app::ForegroundImageLayer>("b", "/x/b.jpg"));
  prompts->buttons.push_back(QMessageBox::Save);
  // An empty file name is how the script plays a cancelled file dialog. The question takes its
  // answer from one queue and the dialog from the other, so both are filled before the close.
  prompts->files.push_back(QString());
  EXPECT_FALSE(second->close());
  // Given without an extension: the save adds ".mtr6pro", and the title shows the bare name.
  const QString chosen = folder.filePath("Kept");
  prompts->buttons.push_back(QMessageBox::Save);
  prompts->files.push_back(chosen);
  EXPECT_TRUE(second->close());
  EXPECT_TRUE(QFile::exists(chosen + ".mtr6pro"));
  EXPECT_EQ(second->windowTitle(), "Kept - Mattora 6 Pro");
}

TEST_F(WindowTest, ClosingAnUntitledProjectDropsItsThumbnailFolderASavedOneKeepsIt) {
  // Stands for another project's folder. The last check needs it on disk, and asking for the path
  // is the only step here that can put it there.
  const QString other = cacheFolderPath("20250101120000000");
  ASSERT_FALSE(other.isEmpty());
  {
    auto window = makeWindow(app::kOpenProjectFile, QString(), QString());
    // Noted before the close, which may remove the folder. The file name is appended directly, so
    // the path must end in a separator.
    const QString own = cacheFolderPath(document->project()->currentThumbnailFolder());
    writePicture(own + "thumb.png", QSize(8, 8), Qt::gray);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(QDir(own).exists());
  }
  {
    const QString saved = folder.filePath("Kept.mtr6pro");
    ASSERT_EQ(document->project()->save(saved, "6.0.0024", false, "6.0"), 0);
    auto window = makeWindow(app::kOpenProjectFile, saved, saved);
    const QString own = cacheFolderPath(document->project()->currentThumbnailFolder());
    writePicture(own + "thumb.png", QSize(8, 8), Qt::gray);
    EXPECT_TRUE(window->close());
    // The project has a file to come back to, so its thumbnails outlive the window.
    EXPECT_TRUE(QFile::exists(own + "thumb.png"));
  }
  EXPECT_TRUE(QDir(other).exists()) << "another project's thumbnails stay";
}

TEST(AboutDialog, ClosesOnAKeyOrAClickOutsideTheLicenceText) {
  struct Case {
    const char* name;
    QPoint click;  // null: a key instead
    bool closes;
  };
  // The licence text covers x 20 to 619 and y 160 to 419. So (100, 200) lies on it, while (5, 5)
  // and (-50, 900) do not. QPoint() is (0, 0), which is why that corner cannot serve as a click
  // here.
  const Case cases[] = {
      {"on the picture", QPoint(5, 5), true},
      {"on the licence text", QPoint(100, 200), false},
      {"outside the dialog", QPoint(-50, 900), true},
      {"a key", QPoint(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made on the heap because the dialog deletes itself when it closes; a local one would be
    // deleted twice. The QPointer turns null when that happens.
    auto* dialog = new AboutDialog();
    QPointer<AboutDialog> alive(dialog);
    dialog->show();
    auto* text = dialog->findChild<QTextEdit*>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->toPlainText().contains("GNU")) << "the licence notices are shown";
    EXPECT_EQ(text->geometry(), QRect(20, 160, 600, 260));
    if (c.click.isNull()) {
      QTest::keyClick(dialog, Qt::Key_Space);
    } else {
      QMouseEvent release(QEvent::MouseButtonRelease, c.click, dialog->mapToGlobal(c.click), Qt::LeftButton,
                          Qt::NoButton, Qt::NoModifier);
      // Sent straight to the dialog, so no child widget takes it first and the dialog has to judge
      // by the position alone.
      QCoreApplication::sendEvent(dialog, &release);
    }
    EXPECT_EQ(dialog->isVisible(), !c.closes);
    EXPECT_EQ(dialog->result() == QDialog::Accepted, c.closes);
    // Deferred deletes wait for an event loop to handle them, and none runs here, so they are
    // flushed by hand. The dialog pointer may dangle from here on; everything read from it comes
    // before.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(alive.isNull(), c.closes) << "deletes itself when it closes";
    // Frees the dialog that stayed open; for the others the pointer is null and this does nothing.
    delete alive.data();
  }
  EXPECT_TRUE(AboutDialog::licenseText("/no/such/file.txt").isEmpty());
}

// The last check works out as x = 1920 + (1280 - 620) / 2 = 2250 and y = 30 + (994 - 380) / 2 =
// 337: the screen's own origin counts, not just its size.
TEST(SplashScreen, TakesThePicturesSizeAndCentresOnTheScreen) {
  ui::SplashScreen splash;
  EXPECT_FALSE(splash.size().isEmpty());
  const QRect screen = primaryScreenGeometry();
  // Halving absorbs a rounding pixel: centres 640 and 641 both give 320.
  EXPECT_EQ(splash.geometry().center().x() / 2, screen.center().x() / 2);
  EXPECT_EQ(ui::SplashScreen::versionOrigin(QSize(500, 300)), QPoint(30, 255));
  // A screen right of the first one, below a top panel.
  EXPECT_EQ(ui::SplashScreen::centredIn(QRect(1920, 30, 1280, 994), QSize(620, 380)), QPoint(2250, 337));
}

// At file scope because a Qt message handler is a plain function and cannot capture a local list.
QStringList styleWarnings;

void keepStyleWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtDebugMsg) styleWarnings << message;
}

// Qt reports a style sheet it cannot parse as a warning and carries on, so the test collects
// messages while the sheet is applied. Between installing the handler and restoring it only EXPECT
// is used: an ASSERT would return early and leave both the handler and the sheet in place for
// later tests.
TEST(ApplicationStyle, TheStyleSheetParsesAndShapesScrollBarsAndMenus) {
  const QString css = readTextFileCached(":/Files/MainWindow.css");
  ASSERT_FALSE(css.isEmpty());
  styleWarnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(keepStyleWarnings);
  qApp->setStyleSheet(css);
  QScrollBar vertical(Qt::Vertical);
  QScrollBar horizontal(Qt::Horizontal);
  QMenu menu;
  menu.addAction("Open");
  // A style sheet reaches a widget when it is polished, normally on first show. These are never
  // shown, so without this the sizes and font could be read unstyled.
  vertical.ensurePolished();
  horizontal.ensurePolished();
  menu.ensurePolished();
  EXPECT_EQ(vertical.sizeHint().width(), 18);
  EXPECT_EQ(horizontal.sizeHint().height(), 18);
  EXPECT_EQ(menu.font().pixelSize(), 12);
  // Taken off before the handler goes back, so that warnings from the removal are collected too.
  qApp->setStyleSheet(QString());
  qInstallMessageHandler(previous);
  EXPECT_TRUE(styleWarnings.isEmpty()) << styleWarnings.join('\n').toStdString();
}

}  // namespace

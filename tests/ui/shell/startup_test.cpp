/*
 * Checks how the program chooses and builds its first project from the command line, and how it
 * ends after an exception in an event handler. The command-line cases run against a factory that
 * records requests and fails chosen paths, while the stored-defaults test builds, saves and
 * reopens real projects on disk. Boxes are answered from the scripted prompter's queue, which has
 * to be filled before the call that asks; its log then shows which questions came and in what
 * order.
 */
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/color/colorprofilemanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "ui/base/settings.h"
#include "ui/model/mtrdocument.h"
#include "ui/shell/mainappwindow.h"
#include "ui/shell/startup.h"
#include "../model/modeltestsupport.h"
#include "../scriptedprompter.h"
#include "shelltestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;
using mtr::ui::common::test::ScopedPrompter;

namespace {

// %1 takes the path. The texts are compared with the prompter's log to the letter, so changed
// wording in the program has to be changed here too.
const QString kNotOpenable = QStringLiteral(
    "This Mattora project file cannot be opened by this product edition.\n\n%1\n\nAn empty project will be created "
    "instead.");
const QString kInvalidProject = QStringLiteral(
    "The project cannot be opened because its contents are invalid.\n\n%1\n\nAn empty project will be created "
    "instead.");
const QString kInvalidArguments = QStringLiteral("Invalid arguments. Mattora will create a blank project.");
const QString kNoMemory = QStringLiteral(
    "There is not enough memory available to start the application.\n\nExiting other programs may solve this "
    "problem.");
const QString kReinstall = QStringLiteral("There was a problem starting the application.\n\nPlease re-install the program.");

// A factory that builds real blank projects, logs every request as
// "mode:path" and fails the paths it is told to fail.
class FakeFactory {
public:
  FakeFactory() {
    // The lambda keeps a pointer to this object, and the factory set here outlasts the call, so
    // the destructor has to take it out before the object is gone.
    setProjectFactory([this](int mode, const QString& path, int* result) {
      calls << QStringLiteral("%1:%2").arg(mode).arg(path);
      const auto failure = failures.find(path);
      *result = failure == failures.end() ? 0 : failure->second;
      // A project comes back even for a path told to fail; the caller learns of the failure
      // through *result.
      int ignored = 0;
      return std::make_shared<app::Project>(&ignored);
    });
  }
  ~FakeFactory() { setProjectFactory(nullptr); }

  QStringList calls;
  std::map<QString, int> failures;  // the blank project is the empty path
};

}  // namespace

TEST(StartupProject, CommandLineModes) {
  QTemporaryDir folder;
  // These two files really exist, as each case checks afterwards whether they are still there; the
  // /x/ paths need no files, because the fake factory opens nothing.
  const QString handOver = folder.filePath(QStringLiteral("Mattora-1a2b-3c4d-5e6f-7a8b.mtrplugtmp"));
  const QString goodHandOver = folder.filePath(QStringLiteral("Mattora-0000-1111-2222-3333.mtrplugtmp"));

  struct Case {
    const char* name;
    QStringList arguments;
    std::map<QString, int> failures;
    bool started;
    QString startPath;
    QStringList calls;
    QStringList messages;
  };
  // Mode 0 opens a project, blank when the path is empty, 1 an image and 2 a hand-over file. For
  // broken.mtr6pro the factory reports 5, a blank project takes its place inside
  // createStartupProject, and openStartupProject then asks for a blank one again, hence "0:"
  // twice. Code 56 ends the start instead: big.mtr6pro is followed by one blank request and no
  // second.
  const Case cases[] = {
      {"none", {}, {}, true, {}, {"0:"}, {}},
      {"two arguments", {"/x/a.mtr6pro", "/x/b.jpg"}, {}, true, {}, {"0:"}, {}},
      {"project, suffix in capitals", {"/x/Shoot.MTR6PRO"}, {}, true, "/x/Shoot.MTR6PRO", {"0:/x/Shoot.MTR6PRO"}, {}},
      {"refused edition", {"/x/old.mtr4"}, {}, true, {}, {"0:"}, {"message:" + kNotOpenable.arg("/x/old.mtr4")}},
      {"other suffix", {"/x/notes.txt"}, {}, true, {}, {"0:"}, {}},
      {"broken project",
       {"/x/broken.mtr6pro"},
       {{"/x/broken.mtr6pro", 5}},
       true,
       {},
       {"0:/x/broken.mtr6pro", "0:", "0:"},
       {"message:" + kInvalidProject.arg("/x/broken.mtr6pro")}},
      {"image", {"/x/photo.JPG"}, {}, true, "/x/photo.JPG", {"1:/x/photo.JPG"}, {}},
      {"bad image", {"/x/bad.jpg"}, {{"/x/bad.jpg", 3}}, true, {}, {"1:/x/bad.jpg", "0:", "0:"}, {"message:" + kInvalidArguments}},
      {"hand-over file", {goodHandOver}, {}, true, goodHandOver, {"2:" + goodHandOver}, {}},
      {"bad hand-over file", {handOver}, {{handOver, 3}}, true, {}, {"2:" + handOver, "0:", "0:"}, {"message:" + kInvalidArguments}},
      {"out of memory", {}, {{QString(), 56}}, false, {}, {"0:"}, {"message:" + kNoMemory}},
      {"out of memory opening a file", {"/x/big.mtr6pro"}, {{"/x/big.mtr6pro", 56}}, false, {}, {"0:/x/big.mtr6pro", "0:"}, {"message:" + kInvalidProject.arg("/x/big.mtr6pro"), "message:" + kNoMemory}},
      {"blank project unreadable", {}, {{QString(), 8}}, false, {}, {"0:"}, {"message:" + kReinstall}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for every case, since the failing hand-over case deletes one of them.
    for (const QString& path : {handOver, goodHandOver}) {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("not read by the fake factory");
    }
    ScopedPrompter prompts;
    for (int i = 0; i < c.messages.size(); ++i) prompts->buttons.push_back(QMessageBox::Ok);
    FakeFactory factory;
    factory.failures = c.failures;
    MtrDocument document;
    // Switched on beforehand, so that the one case that turns colour management off shows.
    document.colorProfileManager()->setEnabled(true);
    QString startPath;
    // The first entry stands for the program's name, so a single argument makes a list of two.
    // With two arguments neither is opened and a blank project is made.
    const bool started = openStartupProject(
        [&](int mode, const QString& path) { return createStartupProject(document, mode, path); },
        QStringList{QStringLiteral("mattora")} + c.arguments, startPath, nullptr);
    EXPECT_EQ(started, c.started);
    EXPECT_EQ(startPath, c.startPath);
    EXPECT_EQ(factory.calls, c.calls);
    EXPECT_EQ(prompts->log, c.messages);
    if (!c.messages.isEmpty()) {
      EXPECT_EQ(prompts->lastTitle, QStringLiteral("Mattora 6 Pro"));
    }
    if (c.started) {
      EXPECT_TRUE(document.project());
      EXPECT_TRUE(document.renderProcessor());
    }
    // The plug-in waits for its file: gone means cancelled.
    EXPECT_EQ(QFile::exists(handOver), QString(c.name) != "bad hand-over file");
    EXPECT_TRUE(QFile::exists(goodHandOver));
    // Colour management goes off for a hand-over file that opened; one that failed leaves it on.
    EXPECT_EQ(document.colorProfileManager()->isEnabled(), QString(c.name) != "hand-over file");
  }
}

TEST(StartupProject, BlankAndImageProjectsTakeTheStoredOutputDefaultsOpenedFilesKeepTheirOwn) {
  Settings::setExportQuality(77);
  Settings::setExportFormat(4);
  Settings::setCanvasDpi(150);
  Settings::setCanvasWidth(640);
  Settings::setCanvasHeight(480);
  Settings::setViewerDownsampleType(1);

  QTemporaryDir folder;
  const QString photo = folder.filePath(QStringLiteral("photo.png"));
  QImage picture(64, 48, QImage::Format_RGB32);
  picture.fill(Qt::green);
  ASSERT_TRUE(picture.save(photo));

  ScopedPrompter prompts;
  MtrDocument document;
  ASSERT_EQ(createStartupProject(document, app::kOpenProjectFile, QString()), 0);
  // This reference is to the project the document holds now. The next createStartupProject puts
  // another in its place, so whatever is compared later is copied out first.
  app::Project& blank = *document.project();
  EXPECT_EQ(blank.exportSettings().quality(), 77);
  EXPECT_EQ(blank.exportSettings().format(), 4);
  EXPECT_EQ(blank.canvas().dpi(), 150);
  EXPECT_EQ(blank.canvas().width(), 640);
  EXPECT_EQ(blank.canvas().height(), 480);
  EXPECT_EQ(blank.downsampleFactor(), 1);
  // The project's own folder of the thumbnail cache, named from the clock.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{17}$")).match(blank.currentThumbnailFolder()).hasMatch())
      << blank.currentThumbnailFolder().toStdString();
  // The render pipeline is sized for the screen at origin (0, 0).
  EXPECT_EQ(document.renderProcessor()->screenRect().topLeft(), QPoint(0, 0));
  EXPECT_FALSE(document.renderProcessor()->screenRect().isEmpty());

  // A saved project keeps its own values when it is opened again.
  blank.exportSettings().setQuality(33);
  // 33 and 96 differ from the stored 77 and 150, so after reopening each value tells which source
  // it came from.
  blank.canvas().setDpi(96);
  const QString saved = folder.filePath(QStringLiteral("Shoot.mtr6pro"));
  ASSERT_EQ(blank.save(saved, QStringLiteral("6.0.0024"), false, QStringLiteral("6.0")), 0);
  const QString folderName = blank.currentThumbnailFolder();
  const QUuid id = document.id();
  ASSERT_EQ(createStartupProject(document, app::kOpenProjectFile, saved), 0);
  EXPECT_EQ(document.project()->exportSettings().quality(), 33);
  EXPECT_EQ(document.project()->canvas().dpi(), 96);
  EXPECT_EQ(document.project()->currentThumbnailFolder(), folderName);
  EXPECT_EQ(document.project()->downsampleFactor(), 1);
  // The document keeps its identity while the project inside it changes.
  EXPECT_EQ(document.id(), id);

  ASSERT_EQ(createStartupProject(document, app::kOpenImageFile, photo), 0);
  // 77 again, not 33: the defaults come from the settings and not from the project that was open
  // before.
  EXPECT_EQ(document.project()->exportSettings().quality(), 77);
  EXPECT_EQ(document.project()->openMode(), app::kOpenImageFile);

  // A file that is no project at all: reported, and a blank project instead.
  const QString garbage = folder.filePath(QStringLiteral("garbage.mtr6pro"));
  QFile file(garbage);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The tag breaks off, so the file has the right suffix but is not well-formed XML.
  file.write("<project");
  file.close();
  prompts->buttons.push_back(QMessageBox::Ok);
  EXPECT_NE(createStartupProject(document, app::kOpenProjectFile, garbage), 0);
  // The log covers the whole test, so this also shows that the earlier projects opened without a
  // box.
  EXPECT_EQ(prompts->log, QStringList{"message:" + kInvalidProject.arg(garbage)});
  EXPECT_EQ(document.project()->exportSettings().quality(), 77);
}

TEST(FatalErrors, AnExceptionInAnEventHandlerEndsWithOneBoxThatOffersToSave) {
  ScopedPrompter prompts;
  FakeFactory factory;
  auto document = std::make_shared<MtrDocument>();
  ASSERT_EQ(createStartupProject(*document, app::kOpenProjectFile, QString()), 0);
  ui::MainAppWindow window(document, nullptr, QString());

  prompts->buttons.push_back(QMessageBox::Yes);
  prompts->files.push_back(QString());  // the save dialog, cancelled
  // The flag links the first two calls: the first failure sets it, and the second finds it set and
  // shows nothing.
  bool failing = false;
  const auto throwing = [] () -> bool { throw std::runtime_error("disk on fire"); };
  EXPECT_FALSE(deliverGuarded(throwing, &window, failing));
  EXPECT_EQ(prompts->log, (QStringList{"message:The application has to exit because a problem occurred:\n\n"
                                       "disk on fire\n\nWould you like to save this project before exiting?",
                                       "save:Save Project"}));
  // A second failure while the first box is up stacks no second box.
  EXPECT_FALSE(deliverGuarded([] () -> bool { throw std::bad_alloc(); }, &window, failing));
  EXPECT_EQ(prompts->log.size(), 2);

  // Without a main window there is nothing to save.
  bool fresh = false;
  // A new flag, so this failure counts as a first one and does show its box.
  prompts->buttons.push_back(QMessageBox::Ok);
  EXPECT_FALSE(deliverGuarded([] () -> bool { throw std::bad_alloc(); }, nullptr, fresh));
  EXPECT_EQ(prompts->log.last(),
            "message:There is not enough memory available.\n\nPlease close some other programs and start Mattora again.");
  bool untouched = false;
  // Without an exception the handler's own result comes back and the flag stays false.
  EXPECT_TRUE(deliverGuarded([] { return true; }, nullptr, untouched));
  EXPECT_FALSE(untouched);
}

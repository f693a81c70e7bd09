// The main window's commands on documents and files as a user drives them:
// a document replaced, saving, opening and the image editor's hand-over,
// with every box and file chooser answered by the scripted prompter.

#include <QAbstractButton>
#include <QDir>
#include <QDropEvent>
#include <QDragEnterEvent>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QValidator>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

#include "app/project/canvas.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/fileidentity.h"
#include "ui/base/settings.h"
#include "ui/base/shortcutscontroller.h"
#include "ui/media/mediaactionsmenu.h"
#include "ui/media/mediatreewidget.h"
#include "ui/media/multipleimport.h"
#include "ui/output/exportcommands.h"
#include "ui/media/previewwidget.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/model/signalslotcontroller.h"
#include "ui/panels/canvassizecontrols.h"
#include "ui/panels/layerpropertieswidget.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/panels/singleimport.h"
#include "ui/panels/tabwidget.h"
#include "ui/panels/textcontrols.h"
#include "ui/shell/emailoptionspane.h"
#include "ui/shell/filemenuwidget.h"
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
#include "../output/outputtestsupport.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/container.h"
#include "ui/widgets/toolbutton.h"
#include "ui/canvas/canvasscene.h"
#include "ui/canvas/canvasview.h"
#include "../model/modeltestsupport.h"
#include "../scriptedprompter.h"
#include "commandtestsupport.h"
#include "shelltestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;
using mtr::ui::EditScreen;
using mtr::ui::MainAppWindow;
using mtr::ui::common::test::Recorder;
using mtr::ui::common::test::ScopedPrompter;
using namespace mtr::ui::common::test;

namespace {

TEST_F(CommandTest, EveryDocumentReplacementRebuildsTheEditScreenThenPostsInOrder) {
  const QString saved = folder.filePath("Studio.mtr6pro");
  writeProject(saved);
  auto window = makeWindow(app::kOpenProjectFile, QString(), QString());

  // The document record comes last, once the new Edit screen and the new
  // section shells are in place.
  // Watched, not just remembered: a new screen may take a deleted one's
  // address.
  QPointer<EditScreen> before = window->editScreen();
  bool rebuiltFirst = false;
  onRecord = [&](const Notification& n) {
    if (n.field == DataFieldCanvasLayout) {
      rebuiltFirst = window->editScreen() != before && window->toolbox()->section(0) != nullptr &&
                     window->currentScreen() == window->editScreen();
    }
  };

  window->SlotNewProject();  // the blank project: no question
  EXPECT_EQ(order.join(' '), kReplacementOrder);
  EXPECT_TRUE(rebuiltFirst);

  before = window->editScreen();
  order.clear();
  window->SlotLoadProject(saved);
  EXPECT_EQ(order.join(' '), kReplacementOrder);
  EXPECT_TRUE(rebuiltFirst);
  EXPECT_EQ(window->projectPath(), saved);
  EXPECT_EQ(window->windowTitle(), "Studio - Mattora 6 Pro");
  EXPECT_EQ(Settings::stringValue("RecentFolders", "project"), folder.path());

  // Revert reads the file again, with its own question and no save prompt.
  changeProject();
  before = window->editScreen();
  order.clear();
  prompts->choices.push_back(0);
  window->SlotRevertProject();
  EXPECT_EQ(order.join(' '), kReplacementOrder);
  EXPECT_EQ(prompts->log, QStringList{"choose:Are you sure you want to revert to the saved version of this project?"});
  EXPECT_EQ(document->project()->layerManager()->layerCount(1), 1);

  // A file that cannot be read leaves an untitled blank project and no
  // recent entry.
  const QString garbage = folder.filePath("Broken.mtr6pro");
  QFile broken(garbage);
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("<not");
  broken.close();
  order.clear();
  prompts->log.clear();
  prompts->buttons.push_back(QMessageBox::Ok);  // the reader's own warning
  window->SlotLoadProject(garbage);
  EXPECT_EQ(order.join(' '), kReplacementOrder);
  EXPECT_TRUE(window->projectPath().isEmpty());
  EXPECT_EQ(window->windowTitle(), "Untitled Project - Mattora 6 Pro");
  EXPECT_EQ(Settings::stringListValue("MRU", "Project"), QStringList{saved});
  EXPECT_TRUE(prompts->buttons.empty());
}

TEST_F(CommandTest, SaveAskForAFileForAnUntitledProjectAndKeepsEverythingWhenCancelled) {
  auto window = makeWindow(app::kOpenProjectFile, QString(), QString());
  changeProject();
  const std::shared_ptr<app::Project> project = document->project();

  // Save in the question runs Save As; cancelling it cancels the command.
  prompts->buttons.push_back(QMessageBox::Save);
  prompts->files.push_back(QString());
  window->SlotNewProject();
  EXPECT_EQ(document->project(), project);
  EXPECT_EQ(prompts->log, (QStringList{"message:Do you want to save the changes to 'Untitled Project'?\t",
                                       "save:Save Project"}));
  prompts->buttons.push_back(QMessageBox::Cancel);
  window->SlotNewProject();
  EXPECT_EQ(document->project(), project);

  // The chosen name takes the suffix; the title and recent list follow.
  const QString chosen = folder.filePath("Prom");
  prompts->files.push_back(chosen);
  EXPECT_TRUE(window->SlotSaveProject());
  EXPECT_EQ(window->projectPath(), chosen + ".mtr6pro");
  EXPECT_TRUE(QFile::exists(chosen + ".mtr6pro"));
  EXPECT_EQ(window->windowTitle(), "Prom - Mattora 6 Pro");
  EXPECT_EQ(Settings::stringListValue("MRU", "Project"), QStringList{chosen + ".mtr6pro"});

  // Discard drops the changes.
  changeProject();
  prompts->buttons.push_back(QMessageBox::Discard);
  window->SlotNewProject();
  EXPECT_NE(document->project(), project);
  EXPECT_TRUE(window->projectPath().isEmpty());

  // A folder that does not exist: the message, and nothing changes.
  changeProject();
  const QString nowhere = folder.filePath("gone/Prom.mtr6pro");
  prompts->log.clear();
  prompts->files.push_back(nowhere);
  prompts->buttons.push_back(QMessageBox::Ok);
  EXPECT_FALSE(window->SlotSaveAsProject());
  EXPECT_EQ(prompts->log.last(), "message:Could not save the project to:\n\n" + nowhere + "\n\n" +
                                     QString::fromLocal8Bit(std::strerror(ENOENT)));
  EXPECT_TRUE(window->projectPath().isEmpty());
  prompts->buttons.push_back(QMessageBox::Discard);
  window->close();
}

// The message adds the system's reason, so that the user knows what to
// mend; the saved file stays as it was.
TEST_F(CommandTest, AFailedSaveSaysWhyAndKeepsTheSavedFile) {
  const QString saved = folder.filePath("Studio.mtr6pro");
  writeProject(saved);
  const QByteArray original = contents(saved);
  const QByteArray savedName = QFile::encodeName(saved);
  const QString plain = folder.filePath("plain");
  ASSERT_TRUE(QFile(plain).open(QIODevice::WriteOnly));
  auto window = makeWindow(app::kOpenProjectFile, saved, saved);
  changeProject();
  const QString message = "message:Could not save the project to:\n\n";

  // A file the user made read-only: the superuser, whom the system lets
  // write it, leaves it too.
  ASSERT_EQ(::chmod(savedName.constData(), 0444), 0);
  prompts->buttons.push_back(QMessageBox::Ok);
  ASSERT_FALSE(window->SlotSaveProject());
  EXPECT_EQ(prompts->log.last(), message + saved + "\n\n" + QString::fromLocal8Bit(std::strerror(EACCES)));
  EXPECT_EQ(contents(saved), original);
  ASSERT_EQ(::chmod(savedName.constData(), 0644), 0);

  // A disk that fills up while writing (a file size limit binds the
  // superuser too).
  {
    test::FileSizeLimit limit(64);
    prompts->buttons.push_back(QMessageBox::Ok);
    EXPECT_FALSE(window->SlotSaveProject());
  }
  EXPECT_EQ(prompts->log.last(), message + saved + "\n\n" + QString::fromLocal8Bit(std::strerror(EFBIG)));
  EXPECT_EQ(contents(saved), original);

  // A folder on the way that is a file.
  const QString underFile = plain + "/Studio.mtr6pro";
  prompts->files.push_back(underFile);
  prompts->buttons.push_back(QMessageBox::Ok);
  EXPECT_FALSE(window->SlotSaveAsProject());
  EXPECT_EQ(prompts->log.last(), message + underFile + "\n\n" + QString::fromLocal8Bit(std::strerror(ENOTDIR)));
  EXPECT_EQ(window->projectPath(), saved);

  EXPECT_TRUE(window->SlotSaveProject());
  EXPECT_NE(contents(saved), original);
  prompts->buttons.push_back(QMessageBox::Discard);
  window->close();
}

TEST_F(CommandTest, AnOlderProjectFileIsNeverWrittenOverWhateverTheCaseOfItsSuffix) {
  const QString old = folder.filePath("Graduation.MTR5PRO");
  writeProject(old);
  const QByteArray original = contents(old);
  auto window = makeWindow(app::kOpenProjectFile, old, old);
  const QString question =
      "message:The current project is in Mattora 5 Pro format and must be upgraded.\n\n"
      "Do you want to save a copy as a Mattora 6 Pro project?";

  prompts->buttons.push_back(QMessageBox::No);
  EXPECT_FALSE(window->SlotSaveProject());
  EXPECT_EQ(prompts->log, QStringList{question});

  const QString copy = folder.filePath("Graduation.mtr6pro");
  prompts->buttons.push_back(QMessageBox::Yes);
  prompts->files.push_back(copy);
  EXPECT_TRUE(window->SlotSaveProject());
  EXPECT_EQ(window->projectPath(), copy);
  EXPECT_EQ(contents(old), original);
  EXPECT_EQ(Settings::stringListValue("MRU", "Project"), (QStringList{copy, old}));
}

// Two copies of the program on one project file: a save here never drops
// the other copy's save unasked. Each window remembers the file as it read
// or last wrote it; Cancel keeps the file and the window's unsaved work.
TEST_F(CommandTest, ASaveOverAnotherCopysSaveAsksFirst) {
  const QString saved = folder.filePath("Studio.mtr6pro");
  writeProject(saved);
  auto first = makeWindow(app::kOpenProjectFile, saved, saved);
  // The second copy: a document and window of its own on the same file.
  auto otherDocument = std::make_shared<MtrDocument>();
  otherDocument->setShortcutsController(std::make_shared<ShortcutsController>());
  auto otherDashboard = std::make_shared<MtrDashboard>(otherDocument);
  ASSERT_EQ(createStartupProject(*otherDocument, app::kOpenProjectFile, saved), 0);
  auto second = std::make_unique<MainAppWindow>(otherDocument, otherDashboard, saved);
  const auto addPhoto = [](MtrDocument& into, const QString& name) {
    into.project()->layerManager()->addForegroundLayer(
        std::make_shared<app::ForegroundImageLayer>(name, "/photos/" + name + ".jpg"));
  };
  const QString question =
      "choose:The project file Studio.mtr6pro was changed by another program since it was opened or saved here.\n\n"
      "Do you want to replace it with this version?";

  // The second copy saves first: nothing changed the file since it read it.
  addPhoto(*otherDocument, "groom");
  ASSERT_TRUE(second->SlotSaveProject());
  EXPECT_TRUE(prompts->log.isEmpty());
  const QByteArray secondsSave = contents(saved);
  ASSERT_TRUE(secondsSave.contains("groom"));

  // The first copy asks; Cancel leaves both the file and its own change.
  addPhoto(*document, "bride");
  prompts->choices.push_back(1);
  EXPECT_FALSE(first->SlotSaveProject());
  EXPECT_EQ(prompts->log, QStringList{question});
  EXPECT_TRUE(contents(saved) == secondsSave);
  EXPECT_FALSE(document->project()->matchesSavedFile(saved));
  EXPECT_EQ(document->project()->layerManager()->layerCount(1), 2);

  // Replace writes this copy's version; its next save asks nothing more.
  prompts->log.clear();
  prompts->choices.push_back(0);
  ASSERT_TRUE(first->SlotSaveProject());
  EXPECT_EQ(prompts->log, QStringList{question});
  EXPECT_TRUE(contents(saved).contains("bride"));
  EXPECT_FALSE(contents(saved).contains("groom"));
  prompts->log.clear();
  addPhoto(*document, "usher");
  ASSERT_TRUE(first->SlotSaveProject());
  EXPECT_TRUE(prompts->log.isEmpty());

  // Now the second copy is behind: closing it with its save asks before
  // replacing the first copy's work, and Cancel there keeps the window.
  const QByteArray firstsSave = contents(saved);
  addPhoto(*otherDocument, "florist");
  prompts->buttons.push_back(QMessageBox::Save);
  prompts->choices.push_back(1);
  EXPECT_FALSE(second->close());
  EXPECT_EQ(prompts->log.last(), question);
  EXPECT_TRUE(contents(saved) == firstsSave);

  // Save As to a file of its own, then Save: that file is the window's now.
  const QString copy = folder.filePath("Studio copy.mtr6pro");
  prompts->log.clear();
  prompts->files.push_back(copy);
  ASSERT_TRUE(second->SlotSaveAsProject());
  ASSERT_TRUE(second->SlotSaveProject());
  EXPECT_EQ(prompts->log, QStringList{"save:Save Project"});
  EXPECT_TRUE(contents(saved) == firstsSave);

  // A file another program removed holds nothing to lose.
  ASSERT_TRUE(QFile::remove(saved));
  addPhoto(*document, "caterer");
  prompts->log.clear();
  ASSERT_TRUE(first->SlotSaveProject());
  EXPECT_TRUE(prompts->log.isEmpty());
  EXPECT_TRUE(contents(saved).contains("caterer"));
  prompts->buttons.push_back(QMessageBox::Discard);
  second->close();
}

// A name typed without the suffix names, once completed, another copy's
// project: it is asked about before that file is replaced. No shows the
// dialog again at the completed name, and cancelling it keeps the file and
// the window's unsaved work.
TEST_F(CommandTest, SaveAsAsksBeforeReplacingTheFileATypedNameBecomes) {
  const struct {
    const char* typed;
    const char* written;
  } cases[] = {{"event", "event.mtr6pro"}, {"my.event", "my.event.mtr6pro"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const QString other = folder.filePath(c.written);
    writeProject(other, "groom");
    const QByteArray othersProject = contents(other);
    auto window = makeWindow(app::kOpenProjectFile, QString(), QString());
    changeProject();
    const QString question = QString("message:%1 already exists.\nDo you want to replace it?").arg(c.written);

    prompts->log.clear();
    prompts->starts.clear();
    prompts->files = {folder.filePath(c.typed), QString()};
    prompts->buttons.push_back(QMessageBox::No);
    EXPECT_FALSE(window->SlotSaveAsProject());
    EXPECT_EQ(prompts->log, (QStringList{"save:Save Project", question, "save:Save Project"}));
    ASSERT_EQ(prompts->starts.size(), 2);
    EXPECT_EQ(prompts->starts[1], other);
    EXPECT_TRUE(contents(other) == othersProject);
    EXPECT_TRUE(window->projectPath().isEmpty());
    EXPECT_FALSE(document->project()->matchesSavedFile(other));

    prompts->log.clear();
    prompts->files.push_back(folder.filePath(c.typed));
    prompts->buttons.push_back(QMessageBox::Yes);
    EXPECT_TRUE(window->SlotSaveAsProject());
    EXPECT_EQ(prompts->log, (QStringList{"save:Save Project", question}));
    EXPECT_EQ(window->projectPath(), other);
    EXPECT_TRUE(contents(other).contains("bride"));
  }
  // Typed with the suffix, the dialog itself has asked: nothing more is.
  prompts->log.clear();
  prompts->files.push_back(folder.filePath("EVENT.mtr6pro"));
  EXPECT_TRUE(makeWindow(app::kOpenProjectFile, QString(), QString())->SlotSaveAsProject());
  EXPECT_EQ(prompts->log, QStringList{"save:Save Project"});
}

// The home folder here has no Desktop folder, as a system without a desktop
// environment has none. A dialog started in a folder that does not exist
// opens in its parent with the folder's name typed as the file name: every
// file dialog starts in an existing folder instead, the home folder, both
// when it remembers nothing and when the place it remembers is gone.
TEST_F(CommandTest, WithNoDesktopFolderEveryFileDialogStartsInTheHomeFolder) {
  const QString home = QDir::homePath();
  ASSERT_FALSE(QFileInfo::exists(QDir(home).filePath("Desktop")));
  auto window = makeWindow(app::kOpenProjectFile, QString(), QString());
  const std::shared_ptr<MattoraModel> model = dashboard->model();
  const QString gone = folder.filePath("card");
  auto photo = std::make_shared<app::ForegroundImageLayer>("portrait", gone + "/portrait.jpg");
  document->project()->layerManager()->addForegroundLayer(photo);
  document->project()->layerManager()->setCurrentForegroundId(photo->id());
  auto plain = std::make_shared<app::ImageLayer>(app::kPlainImageLayer, "frame", QString());
  ASSERT_EQ(document->project()->layerManager()->addImageLayer(plain), 0);
  const QString exported =
      "portrait." + exportFileExtension(document->project()->exportSettings().format());
  // Each dialog is cancelled.
  const auto cancelled = [&] { prompts->files.push_back(QString()); };

  const struct {
    const char* dialog;
    std::function<void()> open;
    QString start;
  } dialogs[] = {
      {"open a project",
       [&] {
         prompts->buttons.push_back(QMessageBox::Discard);
         cancelled();
         window->SlotLoadProject();
       },
       home},
      {"save the project as", [&] { cancelled(); window->SlotSaveAsProject(); }, home + "/portrait.mtr6pro"},
      {"export the canvas", [&] { cancelled(); exportCanvas(model, window.get()); }, home + "/" + exported},
      {"the batch export's folder", [&] { cancelled(); chooseExportFolder(window.get(), "export"); }, home},
      {"import photos",
       [&] {
         MediaTreeWidget list(model, DataTypeForegroundLayer, MediaTreeWidget::kToolsetImport);
         MediaActions actions(model, &list, DataTypeForegroundLayer, document->id());
         prompts->fileLists.push_back({});
         actions.SlotAddMediaAction();
       },
       home},
      {"the hot folder",
       [&] {
         MultipleImport page(model, DataTypeForegroundLayer, nullptr);
         cancelled();
         page.SlotBrowseForHotFolder();
       },
       home},
      {"import the overlay",
       [&] {
         SingleImport overlay(model, app::kOverlayLayer);
         cancelled();
         overlay.SlotChangeImage();
       },
       home},
      {"a layer's picture",
       [&] {
         LayerPropertiesWidget properties(model);
         properties.setLayer(plain, true);
         cancelled();
         properties.SlotChangeImage(QString());
       },
       home},
      {"relink a photo", [&] { cancelled(); relinkImageLayer(photo, model, window.get()); }, home},
      {"an options pane's file",
       [&] {
         EmailOptionsPane pane("E-mail");
         cancelled();
         QMetaObject::invokeMethod(&pane, "SlotBrowsePlainTextPath");
       },
       home},
  };
  const QStringList rememberedKeys{"project", "export", "hotFolder", "EmailPlainTextPath"};
  for (const QString& remembered : {QString(), gone}) {
    SCOPED_TRACE(remembered.isEmpty() ? "nothing remembered" : "a remembered place that is gone");
    for (const QString& key : rememberedKeys) {
      Settings::setStringValue("RecentFolders", key, remembered.isEmpty() ? remembered : remembered + "/" + key);
    }
    for (const auto& d : dialogs) {
      SCOPED_TRACE(d.dialog);
      prompts->starts.clear();
      d.open();
      EXPECT_EQ(prompts->starts, QStringList{d.start});
      EXPECT_TRUE(prompts->files.empty() && prompts->fileLists.empty() && prompts->buttons.empty());
    }
  }
  for (const QString& key : rememberedKeys) Settings::setStringValue("RecentFolders", key, QString());
  // A photo's name read from a project file may hold folder separators: the
  // proposed names still lie in the start folder.
  ASSERT_TRUE(photo->setName("../day/one"));
  for (const auto& d : {dialogs[1], dialogs[2]}) {
    SCOPED_TRACE(d.dialog);
    prompts->starts.clear();
    d.open();
    ASSERT_EQ(prompts->starts.size(), 1);
    EXPECT_EQ(QFileInfo(prompts->starts[0]).absolutePath(), home);
    EXPECT_TRUE(QFileInfo(prompts->starts[0]).fileName().startsWith(".._day_one."));
  }
  prompts->buttons.push_back(QMessageBox::Discard);
  window->close();
}

TEST_F(CommandTest, APhotoOpenedOverASavedProjectNeverSavesOverThatProject) {
  const QString saved = folder.filePath("Studio.mtr6pro");
  writeProject(saved);
  const QByteArray original = contents(saved);
  const QString photo = folder.filePath("Groom.png");
  writeCommandPicture(photo, Qt::green);
  auto window = makeWindow(app::kOpenProjectFile, saved, saved);

  ASSERT_TRUE(window->SlotMacHandleFileOpen(photo));
  EXPECT_EQ(window->windowTitle(), "Untitled Project - Mattora 6 Pro");
  EXPECT_TRUE(window->projectPath().isEmpty());
  prompts->files.push_back(QString());
  EXPECT_FALSE(window->SlotSaveProject());
  EXPECT_EQ(prompts->log, QStringList{"save:Save Project"});
  EXPECT_EQ(contents(saved), original);
  prompts->buttons.push_back(QMessageBox::Discard);
  window->close();
}

// A photo named in Latin-1 ("café.png" from an old camera or a network share)
// reaches the program as text with a replacement character, which names no
// file: every road by which a photo comes in refuses it with the same words,
// and the hot folder names it with the same line.
TEST_F(CommandTest, APhotoWhoseNameIsNotUtf8IsRefusedWithTheSameWordsOnEveryRoad) {
  // Qt's own listing leaves such names out, so the temporary folder's
  // clean-up would too: they are removed by their bytes.
  QList<QByteArray> made;
  const std::shared_ptr<void> removeMade(nullptr, [&made](void*) {
    for (const QByteArray& path : made) std::remove(path.constData());
  });
  const auto latin1Photo = [&](const QString& subFolder) {
    EXPECT_TRUE(QDir(folder.path()).mkpath(subFolder));
    const QString plain = folder.filePath(subFolder + "/plain.png");
    writeCommandPicture(plain, Qt::green);
    const QByteArray bytes = QFile::encodeName(folder.filePath(subFolder)) + "/caf\xe9.png";
    EXPECT_EQ(std::rename(QFile::encodeName(plain).constData(), bytes.constData()), 0);
    made.append(bytes);
    return bytes;
  };
  const QByteArray bytes = latin1Photo("shoot");
  // As a file chooser, the command line or the system hands the path over,
  // and as a file manager drops it.
  const QString seen = QFile::decodeName(bytes);
  ASSERT_TRUE(seen.contains(QChar::ReplacementCharacter));
  const QUrl dropped = QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"));
  const QString line = QString::fromUtf8("caf\u00e9.png: its name is not valid UTF-8 text");
  const QString refusal = "message:This photo cannot be added:\n\n" + line + "\n\nRename the file and add it again.";

  auto window = makeWindow(app::kOpenProjectFile, QString(), QString());
  const auto model = std::make_shared<MattoraModel>(document);
  const auto drop = [](QWidget* target, const QUrl& url) {
    QMimeData data;
    data.setUrls({url});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
    EXPECT_TRUE(event.isAccepted());
  };
  const struct {
    const char* road;
    std::function<void()> take;
    QStringList log;
  } roads[] = {
      {"import dialog",
       [&] {
         MediaTreeWidget list(model, DataTypeForegroundLayer, MediaTreeWidget::kToolsetImport);
         MediaActions actions(model, &list, DataTypeForegroundLayer, document->id());
         prompts->fileLists.push_back({seen});
         actions.SlotAddMediaAction();
       },
       {"openMany:Import", refusal}},
      {"drop on the list",
       [&] {
         MediaTreeWidget list(model, DataTypeForegroundLayer, MediaTreeWidget::kToolsetImport);
         drop(list.viewport(), dropped);
       },
       {refusal}},
      {"drop on the preview",
       [&] {
         PreviewWidget preview(model, DataTypeForegroundLayer, true);
         drop(&preview, dropped);
       },
       {refusal}},
      {"command line",
       [&] {
         QString startPath;
         EXPECT_TRUE(openStartupProject(
             [&](int mode, const QString& path) { return createStartupProject(*document, mode, path); },
             {"mattora", seen}, startPath, nullptr));
         EXPECT_TRUE(startPath.isEmpty());
       },
       {refusal}},
      {"file opened by path", [&] { EXPECT_TRUE(window->SlotMacHandleFileOpen(seen)); }, {refusal}},
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.road);
    prompts->log.clear();
    prompts->buttons.push_back(QMessageBox::Ok);
    r.take();
    EXPECT_EQ(prompts->log, r.log);
    EXPECT_EQ(document->project()->layerManager()->foregroundLayerList()->layers().size(), 0u);
  }

  // A folder dropped with such a photo in it.
  prompts->log.clear();
  prompts->buttons.push_back(QMessageBox::Ok);
  {
    MediaTreeWidget list(model, DataTypeForegroundLayer, MediaTreeWidget::kToolsetImport);
    drop(list.viewport(), QUrl::fromLocalFile(folder.filePath("shoot")));
  }
  EXPECT_EQ(prompts->log, QStringList{refusal});
  EXPECT_EQ(document->project()->layerManager()->foregroundLayerList()->layers().size(), 0u);

  // The hot folder lists it among the pictures it leaves out.
  latin1Photo("hot");
  prompts->log.clear();
  prompts->buttons.push_back(QMessageBox::Ok);
  MediaTreeWidget hotList(model, DataTypeForegroundLayer, MediaTreeWidget::kToolsetImport);
  hotList.setModel(model, {DataTypeForegroundLayer});
  const auto photos = document->project()->layerManager()->foregroundLayerList();
  photos->setUsingHotFolder(true);
  photos->setHotFolderDirectory(folder.filePath("hot"));
  model->notify(Notification(DataTypeForegroundLayer, document->id(), DataFieldHotFolderDirectory,
                             folder.filePath("hot"), 1));
  // The folder chosen is listed on a worker.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !hotList.isListingHotFolder(); }, 60000));
  EXPECT_EQ(prompts->log,
            QStringList{"message:These pictures in the hot folder are left out:\n\n" + line +
                        "\n\nRename them to add them."});
  hotList.setModel(nullptr);
  prompts->buttons.push_back(QMessageBox::Discard);
  window->close();
}

TEST_F(CommandTest, PluginModeKeepsTheHandOverFileOnlyWhenThePictureWasSentBack) {
  enum Finish { Cancel, Close, SendBack };
  const struct {
    Finish finish;
    bool fileKept;
  } cases[] = {{Cancel, false}, {Close, false}, {SendBack, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.finish));
    const QString handOver = folder.filePath("Mattora-1234.mtrplugtmp");
    writeCommandPicture(handOver, Qt::blue);
    int exports = 0;
    MainAppWindow::setExportToImageEditor([&](std::shared_ptr<MattoraModel>, QWidget*) { ++exports; });
    auto window = makeWindow(app::kOpenPluginFile, handOver, handOver);
    window->show();
    if (c.finish == Cancel) window->SlotCancelPhotoshop();
    if (c.finish == Close) window->close();
    if (c.finish == SendBack) window->SlotSendBackToPhotoshop();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(QFile::exists(handOver), c.fileKept);
    EXPECT_EQ(exports, c.finish == SendBack ? 1 : 0);
    QFile::remove(handOver);
  }
  EXPECT_TRUE(prompts->log.isEmpty());
}

TEST_F(CommandTest, AHandOverFileThatVanishedClosesTheWindowAfterOneMessage) {
  const QString handOver = folder.filePath("Mattora-5678.mtrplugtmp");
  writeCommandPicture(handOver, Qt::blue);
  auto window = makeWindow(app::kOpenPluginFile, handOver, handOver);
  window->show();
  QFile::remove(handOver);
  prompts->buttons.push_back(QMessageBox::Ok);
  emit document->signalSlotController()->SignalApplicationActivated(true);
  emit document->signalSlotController()->SignalApplicationActivated(true);
  EXPECT_EQ(prompts->log, QStringList{"message:Image file no longer exists, Mattora will now close"});
  EXPECT_TRUE(window->isCloseRequested());
  EXPECT_FALSE(window->isVisible());
}

TEST_F(CommandTest, ClosingAWindowThatNeverShowedKeepsTheStoredGeometryAndDefaults) {
  Settings::setMainWindowGeometry(QByteArray());
  Settings::setExportQuality(77);
  const QString handOver = folder.filePath("Mattora-9999.mtrplugtmp");
  writeCommandPicture(handOver, Qt::blue);
  auto window = makeWindow(app::kOpenPluginFile, handOver, handOver);
  document->project()->exportSettings().setQuality(12);
  emit document->signalSlotController()->SignalCloseApplication();
  EXPECT_TRUE(window->isCloseRequested());
  EXPECT_TRUE(Settings::mainWindowGeometry().isEmpty());
  EXPECT_EQ(Settings::exportQuality(), 77);
  EXPECT_FALSE(QFile::exists(handOver));
}

}  // namespace

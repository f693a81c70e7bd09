// The real file dialogs behind the main window's Save As and Export on an X
// server, driven as a user drives them: a name typed into the name field,
// Enter, a click on an answer of the box that asks about replacing a file.
// The dialog must ask about the file that will be written, with its suffix,
// and start in a folder that exists with no folder offered as a file name.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "app/project/exportsettings.h"
#include "app/project/project.h"
#include "ui/base/prompter.h"
#include "ui/base/settings.h"
#include "ui/base/shortcutscontroller.h"
#include "ui/base/theme.h"
#include "ui/model/mtrdocument.h"
#include "ui/output/exportcommands.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/shell/mainappwindow.h"
#include "ui/shell/mtrapplication.h"
#include "ui/shell/startup.h"
#include "shelltestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;
using mtr::ui::MainAppWindow;

namespace {

// The active modal window when it is a T the X server shows.
template <typename T>
T* shownModal() {
  auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
  return modal && modal->isVisible() && modal->windowHandle() && modal->windowHandle()->isExposed() ? modal : nullptr;
}

// Steps run in turn, each once the window it acts on is the active modal one:
// they run inside the dialogs' own event loops. A step's key or click goes
// out from an event of its own, since it may open a modal box whose loop
// would otherwise hold the polling timer. A run that stops making progress
// (a box that never came) has every modal dialog rejected, so that the test
// fails instead of hanging.
class DialogScript {
public:
  using Step = std::function<bool()>;  // true once it acted

  DialogScript() {
    QObject::connect(&m_poll, &QTimer::timeout, [this] {
      if (!m_steps.empty() && m_steps.front()()) m_steps.pop_front();
    });
    m_poll.start(20);
    m_stuck.setSingleShot(true);
    QObject::connect(&m_stuck, &QTimer::timeout, [this] {
      ADD_FAILURE() << m_steps.size() << " steps never ran";
      m_steps.clear();
      for (int i = 0; i < 10; ++i) {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal) break;
        modal->reject();
        QCoreApplication::processEvents();
      }
    });
    m_stuck.start(120000);
  }
  void then(Step step) { m_steps.push_back(std::move(step)); }
  bool done() const { return m_steps.empty(); }

private:
  std::deque<Step> m_steps;
  QTimer m_poll;
  QTimer m_stuck;
};

QLineEdit* nameField(QFileDialog* dialog) { return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

// Types `name` into the save dialog's name field and presses Enter there.
DialogScript::Step typeAndEnter(const QString& name, QString* startFolder = nullptr) {
  return [name, startFolder] {
    QFileDialog* dialog = shownModal<QFileDialog>();
    QLineEdit* field = dialog ? nameField(dialog) : nullptr;
    if (!field) return false;
    if (startFolder) *startFolder = dialog->directory().absolutePath();
    field->selectAll();
    QTest::keyClicks(field, name);
    QTimer::singleShot(0, field, [field] { QTest::keyClick(field, Qt::Key_Return); });
    return true;
  };
}

// Answers the box that asks about replacing a file, keeping its text.
DialogScript::Step answer(QMessageBox::StandardButton button, QString* text) {
  return [button, text] {
    QMessageBox* box = shownModal<QMessageBox>();
    if (!box || !box->button(button)) return false;
    *text = box->text();
    QAbstractButton* chosen = box->button(button);
    QTimer::singleShot(0, chosen, [chosen] { QTest::mouseClick(chosen, Qt::LeftButton); });
    return true;
  };
}

// Cancels the file dialog, back in front after a No, keeping what its name
// field holds.
DialogScript::Step cancelDialog(QString* field = nullptr, QString* folder = nullptr) {
  return [field, folder] {
    QFileDialog* dialog = shownModal<QFileDialog>();
    if (!dialog) return false;
    if (field) *field = nameField(dialog) ? nameField(dialog)->text() : QStringLiteral("(no name field)");
    if (folder) *folder = dialog->directory().absolutePath();
    QTimer::singleShot(0, dialog, [dialog] { QTest::keyClick(dialog, Qt::Key_Escape); });
    return true;
  };
}

QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SaveDialogsOnScreen : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    m_previous = setPrompter(nullptr);
    qApp->setStyleSheet(readTextFileCached(QStringLiteral(":/Files/MainWindow.css")));
    document = std::make_shared<MtrDocument>();
    document->setShortcutsController(std::make_shared<ShortcutsController>());
    dashboard = std::make_shared<MtrDashboard>(document);
    MainAppWindow::setExportCanvas(&exportCanvas);
    photo = folder.filePath("IMG_0001.jpg");
    QImage picture(QSize(60, 40), QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(photo, "JPEG"));
  }
  void TearDown() override {
    // Gone without a close: closing would ask, through the real box, about
    // the changes the tests made.
    window.reset();
    MtrApplication::makeFileMenu(nullptr, nullptr);
    MainAppWindow::setExportCanvas(nullptr);
    for (const char* key : {"project", "export"}) Settings::setStringValue("RecentFolders", key, QString());
    qApp->setStyleSheet(QString());
    setPrompter(std::move(m_previous));
  }

  void show(int mode, const QString& path) {
    ASSERT_EQ(createStartupProject(*document, mode, path), 0);
    window = std::make_unique<MainAppWindow>(document, dashboard, QString());
    document->setMainWindow(window.get());
    MtrApplication::makeFileMenu(document, window.get());
    window->setWindowState(Qt::WindowNoState);
    window->resize(1024, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  QTemporaryDir folder;
  QString photo;
  std::shared_ptr<MtrDocument> document;
  std::shared_ptr<MtrDashboard> dashboard;
  std::unique_ptr<MainAppWindow> window;

private:
  std::unique_ptr<Prompter> m_previous;
};

// Another copy's project, "event.mtr6pro", lies where the user saves: typed
// as "event" or "my.event" its name is asked about before it is replaced. No
// leaves the user in the dialog, with the file as it was; Yes replaces it.
TEST_F(SaveDialogsOnScreen, SaveAsAsksAboutTheProjectFileATypedNameBecomes) {
  show(app::kOpenImageFile, photo);
  Settings::setStringValue("RecentFolders", "project", folder.path());
  const struct {
    const char* typed;
    const char* file;
  } cases[] = {{"event", "event.mtr6pro"}, {"my.event", "my.event.mtr6pro"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const QString other = folder.filePath(c.file);
    {
      QFile file(other);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("another copy's project");
    }
    QString startFolder, asked, fieldAfterNo;
    DialogScript script;
    script.then(typeAndEnter(c.typed, &startFolder));
    script.then(answer(QMessageBox::No, &asked));
    script.then(cancelDialog(&fieldAfterNo));
    EXPECT_FALSE(window->SlotSaveAsProject());
    EXPECT_TRUE(script.done());
    EXPECT_EQ(startFolder.toStdString(), folder.path().toStdString());
    EXPECT_TRUE(asked.startsWith(QString("%1 already exists.").arg(c.file))) << asked.toStdString();
    EXPECT_TRUE(fieldAfterNo.startsWith(c.typed)) << fieldAfterNo.toStdString();
    EXPECT_EQ(contents(other).toStdString(), "another copy's project");
    EXPECT_NE(window->projectPath().toStdString(), other.toStdString());
  }

  QString asked;
  DialogScript script;
  script.then(typeAndEnter("event"));
  script.then(answer(QMessageBox::Yes, &asked));
  EXPECT_TRUE(window->SlotSaveAsProject());
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(asked.startsWith("event.mtr6pro already exists.")) << asked.toStdString();
  EXPECT_EQ(window->projectPath().toStdString(), folder.filePath("event.mtr6pro").toStdString());
  EXPECT_TRUE(contents(folder.filePath("event.mtr6pro")).contains("<project"));
}

// The keyed export, typed "IMG_0001" in the photo's own folder, is asked
// about before it replaces the camera's original IMG_0001.jpg.
TEST_F(SaveDialogsOnScreen, ExportAsksAboutTheCamerasOriginalATypedNameBecomes) {
  show(app::kOpenImageFile, photo);
  document->project()->exportSettings().setFormat(4);
  Settings::setStringValue("RecentFolders", "export", folder.path());
  const QByteArray original = contents(photo);
  QString asked;
  DialogScript script;
  script.then(typeAndEnter("IMG_0001"));
  script.then(answer(QMessageBox::No, &asked));
  script.then(cancelDialog());
  window->SlotExportCanvas();
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(asked.startsWith("IMG_0001.jpg already exists.")) << asked.toStdString();
  EXPECT_TRUE(contents(photo) == original);
}

// No Desktop folder in the home folder and nothing remembered: the dialogs
// open in the home folder, and their name field holds no folder's name.
TEST_F(SaveDialogsOnScreen, WithNoDesktopFolderTheDialogsOpenInTheHomeFolderWithNoNameTyped) {
  ASSERT_FALSE(QFileInfo::exists(QDir::home().filePath("Desktop")));
  show(app::kOpenProjectFile, QString());
  const QString home = QDir::homePath();
  const struct {
    const char* command;
    std::function<void()> run;
  } commands[] = {
      {"open", [&] { window->SlotLoadProject(); }},
      {"save as", [&] { window->SlotSaveAsProject(); }},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.command);
    QString field, startFolder;
    DialogScript script;
    script.then(cancelDialog(&field, &startFolder));
    c.run();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(startFolder.toStdString(), home.toStdString());
    EXPECT_EQ(field.toStdString(), "");
  }
}

}  // namespace

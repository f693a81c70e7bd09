// What page script reaches of the application without a page: the recent
// projects, the addresses it may open, the window commands, the folders and
// "config.xml". No engine runs here.

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <tuple>

#include "ui/base/settings.h"
#include "ui/base/theme.h"
#include "ui/shell/mtrwebassistant.h"
#include "ui/shell/mtrwebcontrol.h"
#include "shelltestsupport.h"

using namespace mtr::ui::common;
using mtr::ui::common::test::ShellEnvironment;

namespace {

// Stands in for the desktop's address handling. QDesktopServices calls the slot by its name,
// "open", with a QUrl, so the slot's name and parameter must match the registration in the test.
class UrlCatcher : public QObject {
  Q_OBJECT
public:
  QStringList opened;
public slots:
  void open(const QUrl& url) { opened << url.toString(); }
};

// Records the window commands in the order they arrive. The assistant does not know this class, so
// the slots' names and parameters are themselves part of what is tested. Being a widget, it also
// supplies the size that the assistant reports.
class WindowStandIn : public QWidget {
  Q_OBJECT
public:
  QStringList calls;
public slots:
  void SlotNewProject() { calls << "new"; }
  void SlotLoadProject(const QString& path) { calls << "open:" + path; }
  void SlotShowAboutDialog() { calls << "about"; }
};

TEST(WebBridgeTest, RecentProjectsDropMissingFilesAndKeepTen) {
  QTemporaryDir folder;
  QStringList stored;
  for (int i = 0; i < 12; ++i) {
    const QString path = folder.filePath(QStringLiteral("p%1.mtr6pro").arg(i));
    // The first two files are never created, so of the 12 stored names p0 and p1 are missing and
    // p2 to p11 remain, ten in all.
    if (i >= 2) {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    stored << path;
  }
  Settings::setStringListValue("MRU", "Project", stored);
  MtrWebAssistant assistant;
  const QVariantList result = assistant.getRecentProjects().toList();
  const QStringList kept = stored.mid(2);
  ASSERT_EQ(result.size(), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(result[i].toString(), kept[i]);
  // Reading the list also cleans the stored one: the settings now hold just the ten names, in
  // their old order.
  EXPECT_EQ(Settings::stringListValue("MRU", "Project"), kept);

  // Neighbouring missing entries both go; an empty name is no file.
  Settings::setStringListValue("MRU", "Project",
                               {kept[0], folder.filePath("gone1"), folder.filePath("gone2"), folder.path() + "/", kept[1]});
  // The entry ending in "/" names an existing folder but no file, so it goes as well: of five
  // entries, two are left.
  EXPECT_EQ(assistant.getRecentProjects().toStringList(), QStringList({kept[0], kept[1]}));
  Settings::setStringListValue("MRU", "Project", {});
  EXPECT_TRUE(assistant.getRecentProjects().toList().isEmpty());
}

// The Home page asks for the list each time it shows: a list with nothing to
// drop leaves the settings file as it was, unwritten and unsynced.
TEST(WebBridgeTest, RecentProjectsWithNothingMissingAreNotWrittenBack) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("here.mtr6pro"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  Settings::setStringListValue("MRU", "Project", {path});
  // This second QSettings object serves only to learn the file's path, from the same organization
  // and application names.
  const QString settingsFile =
      QSettings(QSettings::IniFormat, QSettings::UserScope, organizationName(), settingsApplicationName()).fileName();
  // A write shows in one of these values: replacing the file gives a new inode, writing in place a
  // new modification time. The nanoseconds tell apart two writes within one second. The check
  // inside is an EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
  const auto identity = [&settingsFile] {
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(settingsFile).constData(), &status), 0);
    return std::make_tuple(status.st_ino, status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
  };
  const auto before = identity();
  MtrWebAssistant assistant;
  EXPECT_EQ(assistant.getRecentProjects().toStringList(), QStringList({path}));
  EXPECT_EQ(identity(), before);
}

TEST(WebBridgeTest, LaunchBrowserOpensOnlyWebAndMailAddresses) {
  UrlCatcher catcher;
  const QStringList schemes{"http", "https", "mailto", "file", "javascript", "ftp"};
  // The refused schemes get the handler too, so that a file, script or ftp address let through by
  // mistake is counted here and not launched on the desktop.
  for (const QString& scheme : schemes) QDesktopServices::setUrlHandler(scheme, &catcher, "open");
  MtrWebAssistant assistant;
  const struct {
    const char* url;
    bool opens;
  } cases[] = {
      {"http://example.com/a?b=c", true},
      {"https://example.com/", true},
      {"mailto:someone@example.com", true},
      {"file:///usr/bin/xterm", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/", false},
      {"/usr/bin/xterm", false},
      {"relative/page.html", false},
      {"", false},
  };
  for (const auto& c : cases) {
    // Emptied for each case, so the count below belongs to this address alone.
    catcher.opened.clear();
    assistant.launchBrowser(QString::fromUtf8(c.url));
    EXPECT_EQ(catcher.opened.size(), c.opens ? 1 : 0) << c.url;
  }
  // URL handlers hold for the whole process, so they are taken back before the catcher goes out of
  // scope.
  for (const QString& scheme : schemes) QDesktopServices::unsetUrlHandler(scheme);
}

TEST(WebBridgeTest, ProjectCommandsReachTheWindow) {
  MtrWebAssistant assistant;
  assistant.newProject();  // no window yet: reaches nobody
  EXPECT_EQ(assistant.getProgramWidth(), 0);
  WindowStandIn window;
  window.setGeometry(40, 50, 640, 480);
  assistant.setMainWindow(&window);
  assistant.openProject();
  assistant.openRecentProject("/photos/wedding.mtr6pro");
  assistant.newProject();
  assistant.showAboutDialog();
  // "new" stands here once, after the two opens: the newProject() call made before the window was
  // set is dropped, not kept for later. openProject() arrives as a load with an empty path, hence
  // the bare "open:".
  EXPECT_EQ(window.calls, QStringList({"open:", "open:/photos/wedding.mtr6pro", "new", "about"}));
  EXPECT_EQ(assistant.getProgramWidth(), 640);
  EXPECT_EQ(assistant.getProgramHeight(), 480);
}

TEST(WebBridgeTest, VersionTextsAndReadiness) {
  MtrWebAssistant assistant;
  EXPECT_EQ(assistant.getReadableProgramVersion(), "6.0.0024");
  // The same version as the readable text, with the dots left out.
  EXPECT_EQ(assistant.getProgramVersion(), "600024");
  EXPECT_FALSE(assistant.isControlReady());
  int ready = 0;
  QObject::connect(&assistant, &MtrWebAssistant::SignalControlIsReady, [&] { ++ready; });
  assistant.SlotControlIsReady();
  // The second call leaves the control ready and signals again, so listeners must expect the
  // signal more than once; the count below is 2.
  assistant.SlotControlIsReady();
  EXPECT_TRUE(assistant.isControlReady());
  EXPECT_EQ(ready, 2);
}

TEST(WebBridgeTest, ContentFolders) {
  const QString samples = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/" +
                          organizationName() + "/" + applicationDisplayName();
  // The test creates and deletes folders under this path, so it goes on only if the path lies in
  // the test environment's own home.
  ASSERT_TRUE(samples.startsWith(ShellEnvironment::home()));
  EXPECT_TRUE(contentFolderPath(GreenScreenSamplesFolder).isEmpty());
  // The samples folder made here would become the start of the photo
  // chooser in every later test of the process.
  const auto removeSamples = qScopeGuard([&] { QDir(samples + "/Sample Images").removeRecursively(); });
  ASSERT_TRUE(QDir().mkpath(samples + "/Sample Images/Green Screen"));
  EXPECT_EQ(contentFolderPath(GreenScreenSamplesFolder), samples + "/Sample Images/Green Screen/");
  // Its parent "Sample Images" exists by now, but this folder itself was not made, and a folder
  // that is not there gives an empty path.
  EXPECT_TRUE(contentFolderPath(BackgroundSamplesFolder).isEmpty());
  EXPECT_TRUE(contentFolderPath(1004).isEmpty());
  EXPECT_TRUE(contentFolderPath(999).isEmpty());

  // The web-content folder beside the executable, "/" and a trailing "/".
  MtrWebAssistant assistant;
  const QString web = QCoreApplication::applicationDirPath() + "/WebContent";
  // Remembers whether the folder was there before, because it sits beside the executable: only a
  // folder made by this test is removed at the end.
  const bool existed = QFileInfo(web).isDir();
  if (!existed) { EXPECT_TRUE(assistant.getWebContentPath().isEmpty()); }
  ASSERT_TRUE(QDir().mkpath(web));
  EXPECT_EQ(assistant.getWebContentPath(), web + "/");
  if (!existed) QDir(web).removeRecursively();
  EXPECT_TRUE(webCacheFolder().endsWith("/" + organizationName() + "/" + settingsApplicationName() + "/WebCache/"));
}

TEST(WebBridgeTest, ConfigFile) {
  QTemporaryDir folder;
  const QString path = folder.filePath("config.xml");
  // Each row is a file's text with the two values expected from it. Of the debug texts, only "1"
  // switches debugging on; "yes", "2" and an empty element do not. The row with the unclosed
  // element shows that a value read ahead of the broken place still counts.
  const struct {
    const char* text;  // null: no file
    bool debug;
    const char* controlUrl;
  } cases[] = {
      {nullptr, false, ""},
      {"<config><debug>0</debug></config>", false, ""},
      {"<config><debug>1</debug></config>", true, ""},
      {"<config><debug>yes</debug></config>", false, ""},
      {"<config><debug></debug></config>", false, ""},
      {"<config><debug>2</debug><debug>0</debug></config>", false, ""},
      {"<config><webControlUrl>http://localhost/c.html</webControlUrl></config>", false, "http://localhost/c.html"},
      {"<config><debug>1</debug><broken></config>", true, ""},
      {"not xml at all", false, ""},
  };
  for (const auto& c : cases) {
    // Clears away the previous row's file, so that the row with null text really runs without one.
    QFile::remove(path);
    if (c.text) {
      // The file object closes at the end of this block, which puts its buffered text on disk
      // before the readers open the path.
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(c.text);
    }
    EXPECT_EQ(webConfigDebug(path), c.debug) << (c.text ? c.text : "(none)");
    EXPECT_EQ(readWebConfigValue(path, "webControlUrl"), QString::fromUtf8(c.controlUrl))
        << (c.text ? c.text : "(none)");
  }
}

TEST(WebBridgeTest, ErrorMessagesKeepTheirLineBreaks) {
  EXPECT_EQ(networkErrorMessage(1),
            "The remote server refused the connection (the server is not accepting requests).");
  EXPECT_TRUE(networkErrorMessage(2).contains('\n'));
  EXPECT_EQ(networkErrorMessage(7), "Upload network error");
  // A code without a message of its own gets the general text, the same as code 7.
  EXPECT_EQ(networkErrorMessage(12345), "Upload network error");
}

}  // namespace

#include "webbridge_test.moc"

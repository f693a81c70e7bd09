/*
 * Checks the path, cache and shell helpers against real files, links and a real message bus. The
 * ThumbnailCache tests share a cache root that the fixture empties before and after each one; they
 * plant files and links below it, call a helper and look at what is left on disk. The temporary
 * file tests do the same at a fixed folder name under the system's temporary directory. The shell
 * tests install a URL handler that records what would have been opened, and the last one first
 * points the process at its own session bus, which must happen before the first connection.
 */
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include "basetestsupport.h"
#include "ui/base/paths.h"

using namespace mtr::ui::common;
using mtr::ui::common::test::writeFile;

namespace {

class ThumbnailCache : public ::testing::Test {
protected:
  void SetUp() override {
    m_root = thumbnailCacheRoot();
    ASSERT_FALSE(m_root.isEmpty());
    // Leftovers of an earlier run would change sizes and listings, so each test starts from an
    // empty root.
    QDir(m_root).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(m_root));
  }
  void TearDown() override { QDir(m_root).removeRecursively(); }

  // Ends in a slash, so tests append names to it directly.
  QString m_root;
};

TEST_F(ThumbnailCache, ProjectFoldersAcceptOnlyPlainNames) {
  const QString stamp = QStringLiteral("20260305101010123");
  // Asking for the path also makes the folder, and the result ends in a slash like the root.
  const QString folder = cacheFolderPath(stamp);
  EXPECT_EQ(folder, m_root + stamp + QLatin1Char('/'));
  EXPECT_TRUE(QFileInfo(folder).isDir());

  // The folder above the root, where "../escaped" would land if it were accepted.
  const QString parent = QFileInfo(QDir::cleanPath(m_root)).absolutePath();
  // Refusal is an empty result. The list covers the empty name, the two dot names, climbing paths,
  // an absolute path and both kinds of separator.
  for (const char* bad : {"", ".", "..", "../..", "../escaped", "a/b", "/tmp", "a\\b"}) {
    EXPECT_TRUE(cacheFolderPath(QLatin1String(bad)).isEmpty()) << bad;
  }
  // A refused name must not have been created before it was turned down.
  EXPECT_FALSE(QFileInfo::exists(parent + QStringLiteral("/escaped")));
}

TEST_F(ThumbnailCache, ClearingRemovesLinksButNeverWhatTheyPointAt) {
  QTemporaryDir outside;
  const QString precious = outside.filePath(QStringLiteral("keep/photo.png"));
  writeFile(precious, "not the cache's");

  writeFile(m_root + QStringLiteral("old/a.png"), "thumb");
  // Links are planted at two depths: this one inside a project folder, the next directly under the
  // root, and then one to a single file. Following either of the first two while deleting would
  // reach the folder that holds the photo.
  ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("keep")), m_root + QStringLiteral("old/inner")));
  ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("keep")), m_root + QStringLiteral("linked")));
  ASSERT_TRUE(QFile::link(precious, m_root + QStringLiteral("old/file.png")));
  writeFile(m_root + QStringLiteral("loose.txt"), "root file");

  // The argument names the one project folder to keep. Other folders and links under the root go,
  // while a loose file there stays.
  clearThumbnailCache(QStringLiteral("current"));

  EXPECT_TRUE(QFileInfo::exists(precious));
  EXPECT_FALSE(QFileInfo::exists(m_root + QStringLiteral("old")));
  // QFileInfo::exists follows links, so isSymLink is used to ask about the link itself.
  EXPECT_FALSE(QFileInfo(m_root + QStringLiteral("linked")).isSymLink());
  EXPECT_TRUE(QFileInfo(m_root + QStringLiteral("current")).isDir());  // kept, and made
  EXPECT_TRUE(QFileInfo::exists(m_root + QStringLiteral("loose.txt")));

  // A link given directly goes as a link, with or without a trailing "/".
  ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("keep")), m_root + QStringLiteral("direct")));
  // A trailing slash makes the system resolve a link to the folder behind it, so this form is the
  // one that could reach the photo's folder.
  removeFolderRecursively(m_root + QStringLiteral("direct/"));
  EXPECT_FALSE(QFileInfo(m_root + QStringLiteral("direct")).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(precious));
}

// A link among the cache's own folders would lead clearing and pruning into
// the folder it names. The cache is then not used: nothing is made, counted
// or deleted there, and the link stays.
TEST_F(ThumbnailCache, ALinkAmongItsOwnFoldersLeavesTheLinkedFolderAlone) {
  // The root lies three folders below this one. cleanPath works on the text alone, so the result
  // does not depend on any link that may stand in the path.
  const QString local = QDir::cleanPath(m_root + QStringLiteral("/../../.."));
  // Each round replaces another of the three folders by a link: the outermost, the middle one,
  // then the cache root itself, for which the remaining path is empty.
  for (const char* own : {"Orvent", "Orvent/Mattora6Pro", "Orvent/Mattora6Pro/cache"}) {
    SCOPED_TRACE(own);
    const QString link = local + QLatin1Char('/') + QLatin1String(own);
    // The rest of the cache's path, as it runs on inside the linked folder.
    const QString rest = QDir::cleanPath(m_root).mid(link.size());
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("elsewhere"));
    const QString inside = target + rest + QLatin1Char('/');
    // Pictures at the level of the root, in a project folder and one folder deeper, as seen
    // through the link.
    const QStringList pictures{inside + QStringLiteral("old.png"), inside + QStringLiteral("p1/old.png"),
                               inside + QStringLiteral("p1/deeper/old.png")};
    for (const QString& picture : pictures) {
      writeFile(picture, "someone else's picture");
      // Thirty days is well past the seven given to pruning below, so the pictures would be
      // deleted if it went through the link.
      test::setModified(picture, QDateTime::currentDateTime().addDays(-30));
    }

    // Takes away the real folders so the link's name is free; the next line makes again just the
    // real ones above it.
    QDir(local + QStringLiteral("/Orvent")).removeRecursively();
    QDir().mkpath(QFileInfo(link).absolutePath());
    ASSERT_TRUE(QFile::link(target, link));
    // Removed before the fixture's own clean-up, which would follow it.
    const std::shared_ptr<void> unlink(nullptr, [&link](void*) { QFile::remove(link); });

    // Pruning, clearing, measuring and asking for a folder all run while the link is in place,
    // since each finds its way to the cache separately in use.
    pruneThumbnailCache(7);
    clearThumbnailCache(QStringLiteral("current"));
    // Three old pictures lie behind the link, so any other text would mean they had been counted.
    EXPECT_EQ(thumbnailCacheSizeText(), QStringLiteral("0 bytes"));
    EXPECT_TRUE(cacheFolderPath(QStringLiteral("20260305101010123")).isEmpty());
    EXPECT_TRUE(thumbnailCacheRoot().isEmpty());

    for (const QString& picture : pictures) EXPECT_TRUE(QFileInfo::exists(picture)) << picture.toStdString();
    // Clearing normally makes the folder it is told to keep, and asking for a project folder makes
    // that; neither may appear behind the link.
    EXPECT_FALSE(QFileInfo::exists(inside + QStringLiteral("current")));
    EXPECT_FALSE(QFileInfo::exists(inside + QStringLiteral("20260305101010123")));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
  }
  // Without the link the cache is made afresh as real folders.
  QDir(local + QStringLiteral("/Orvent")).removeRecursively();
  // The same root comes back as before, so the refusal lasts only as long as the link does.
  EXPECT_EQ(thumbnailCacheRoot(), m_root);
  EXPECT_EQ(cacheFolderPath(QStringLiteral("p2")), m_root + QStringLiteral("p2/"));
}

// The project's own folder is the cache's as well: thumbnails are neither
// written nor deleted through a link that stands in its place.
TEST_F(ThumbnailCache, AProjectFolderThatIsALinkIsNotUsed) {
  QTemporaryDir outside;
  const QString precious = outside.filePath(QStringLiteral("old.png"));
  writeFile(precious, "not the cache's");
  test::setModified(precious, QDateTime::currentDateTime().addDays(-30));
  ASSERT_TRUE(QFile::link(outside.path(), m_root + QStringLiteral("linked")));
  // The name itself is a plain one and would be accepted; it is what stands there that makes the
  // result empty.
  EXPECT_TRUE(cacheFolderPath(QStringLiteral("linked")).isEmpty());
  pruneThumbnailCache(7);
  EXPECT_TRUE(QFileInfo::exists(precious));
  // Comparing the whole listing also catches a file added to the linked folder, not just the loss
  // of the old one.
  EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"old.png"});
}

TEST_F(ThumbnailCache, HiddenFilesKeepTheirFolder) {
  const QString folder = m_root + QStringLiteral("p1/");
  writeFile(folder + QStringLiteral("a.png"), "x");
  writeFile(folder + QStringLiteral("sub/b.png"), "x");
  writeFile(folder + QStringLiteral(".hidden"), "x");
  // The visible file and the sub-folder go, but the hidden file stays, and with it the folder,
  // which is not empty.
  removeFolderRecursively(folder);
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("a.png")));
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("sub")));
  EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral(".hidden")));
}

TEST_F(ThumbnailCache, SizeTextSwitchesUnitsOnlyAboveEachStep) {
  const QLocale previous;
  // The thousands separator comes from the default locale, so it is fixed here for the expected
  // "1,024" and put back at the end of the test.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  // A unit changes only above its step: 1024 is still shown in bytes and 1025 is 1 KB; 1048576,
  // which is 1024 times 1024, is still 1,024 KB. Fractions are cut off, not rounded: 5 MB and 7
  // bytes give "5 MB".
  const struct {
    qint64 bytes;
    const char* text;
  } cases[] = {{0, "0 bytes"},         {1024, "1,024 bytes"},    {1025, "1 KB"},
               {1500, "1 KB"},         {1048576, "1,024 KB"},    {1048577, "1 MB"},
               {5 * 1048576 + 7, "5 MB"}};
  for (const auto& c : cases) {
    // Each case starts without the files of the one before; the case of 0 bytes writes none at
    // all.
    QDir(m_root).removeRecursively();
    if (c.bytes > 0) {
      // Split over two project folders; a linked PNG and other files do not count.
      writeFile(m_root + QStringLiteral("p1/a.png"), QByteArray(c.bytes / 2, 'x'));
      // Subtracting the half keeps odd sizes whole: 1025 is split into 512 and 513.
      writeFile(m_root + QStringLiteral("p2/b.png"), QByteArray(c.bytes - c.bytes / 2, 'x'));
      // Large enough to show if it were counted: with it, 1024 bytes would become 6024 and be
      // shown in KB.
      writeFile(m_root + QStringLiteral("p2/notes.txt"), QByteArray(5000, 'x'));
      QFile::link(m_root + QStringLiteral("p1/a.png"), m_root + QStringLiteral("p2/link.png"));
    }
    EXPECT_EQ(thumbnailCacheSizeText(), QLatin1String(c.text)) << c.bytes;
  }
  QLocale::setDefault(previous);
}

// Age is the time the program last used a thumbnail, which it notes in the
// file's modification time: the access time stands still on "noatime"
// mounts, and moves whenever any other program (a backup, an indexer) reads.
TEST_F(ThumbnailCache, PruningDeletesOnlyThumbnailsNotUsedForTheGivenDays) {
  const QDateTime now = QDateTime::currentDateTime();
  // The two ages disagree in two rows so that only the modification time can explain the result:
  // used yesterday but read 40 days ago survives, used ten days ago but read today does not. The
  // text file is as old as the stale picture and stays, because pruning is limited to thumbnails.
  const struct {
    const char* name;
    int daysSinceUsed;
    int daysSinceRead;
    bool survives;
  } files[] = {{"p1/yesterday.png", 1, 1, true},
               {"p1/used-on-noatime.png", 1, 40, true},
               {"p1/stale.png", 10, 10, false},
               {"p2/read-by-a-backup.png", 10, 0, false},
               {"p2/stale.txt", 10, 10, true}};
  for (const auto& f : files) {
    const QString path = m_root + QLatin1String(f.name);
    writeFile(path, "x");
    QFile file(path);
    // QFile can set times only on an open file.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Set after the content is written, since writing sets the modification time to the present.
    ASSERT_TRUE(file.setFileTime(now.addDays(-f.daysSinceUsed), QFileDevice::FileModificationTime));
    ASSERT_TRUE(file.setFileTime(now.addDays(-f.daysSinceRead), QFileDevice::FileAccessTime));
  }
  // Noting a use makes a thumbnail young again.
  const QString used = m_root + QStringLiteral("p2/used-today.png");
  writeFile(used, "x");
  test::setModified(used, now.addDays(-30));
  markThumbnailUsed(used);
  // The minute's margin allows for file systems that keep coarser times than the clock.
  EXPECT_GT(QFileInfo(used).lastModified(), now.addSecs(-60));
  markThumbnailUsed(m_root + QStringLiteral("p2/missing.png"));
  EXPECT_FALSE(QFileInfo::exists(m_root + QStringLiteral("p2/missing.png"))) << "noting a use creates nothing";

  // With a limit of seven days the files last used one day ago stay and the pictures last used ten
  // days ago go.
  pruneThumbnailCache(7);
  for (const auto& f : files) EXPECT_EQ(QFileInfo::exists(m_root + QLatin1String(f.name)), f.survives) << f.name;
  EXPECT_TRUE(QFileInfo::exists(used));
  // This folder lost its stale picture, but pruning removes files and leaves the folder.
  EXPECT_TRUE(QFileInfo(m_root + QStringLiteral("p1")).isDir());
}

TEST(TemporaryFiles, EachPathIsFreshAndReservedInTheApplicationsFolder) {
  const QString first = uniqueTempFilePath(QStringLiteral("png"));
  const QString second = uniqueTempFilePath(QStringLiteral("png"));
  ASSERT_FALSE(first.isEmpty());
  EXPECT_NE(first, second);
  // The C locale gives English month names whatever the user's settings: 5 March 2026 is
  // "5Mar2026", without a leading zero.
  const QString day = QLocale::c().toString(QDate::currentDate(), QStringLiteral("dMMMyyyy"));
  // The temporary path is escaped because it may hold characters with a meaning in a pattern.
  // Behind the day come eight letters or digits, then the suffix that was asked for.
  const QRegularExpression shape(QRegularExpression::anchoredPattern(
      QRegularExpression::escape(QDir::tempPath() + QStringLiteral("/Mattora6Pro/") + day) +
      QStringLiteral("[A-Za-z0-9]{8}\\.png")));
  EXPECT_TRUE(shape.match(first).hasMatch()) << first.toStdString();
  // Created, so no other caller can be handed the same name.
  EXPECT_TRUE(QFileInfo(first).isFile());
  // The files really exist once their paths are handed out, so whoever asks for one has to delete
  // it.
  QFile::remove(first);
  QFile::remove(second);
}

// What stands at the fixed temporary folder's name before the program looks.
TEST(TemporaryFiles, PicturesGoOnlyIntoAFolderPrivateToTheUser) {
  const QString fixed = QDir::tempPath() + QStringLiteral("/Mattora6Pro");
  const QByteArray fixedName = QFile::encodeName(fixed);
  QTemporaryDir elsewhere;
  constexpr uid_t kOtherUser = 65534;
  struct Case {
    const char* name;
    // Sets up what stands at the fixed name and returns whether that worked; a case that cannot be
    // set up fails the test instead of passing for the wrong reason.
    std::function<bool()> plant;
    bool fixedUsed;  // the fixed folder is used (made private) rather than avoided
    bool asSuperuser = false;  // only the superuser can give a folder away
  };
  // Where write access for others matters, chmod follows mkdir because mkdir's mode is cut by the
  // umask: with 022, a request for 0777 gives 0755.
  const Case cases[] = {
      {"nothing there yet", [] { return true; }, true},
      {"our folder as earlier versions made it", [&] { return ::mkdir(fixedName, 0755) == 0; }, true},
      {"a link to another folder",
       [&] { return QFile::link(elsewhere.path(), fixed); }, false},
      {"a folder anyone may write into",
       [&] { return ::mkdir(fixedName, 0777) == 0 && ::chmod(fixedName, 0777) == 0; }, false},
      // Ours, but its group may already have put something there.
      {"our folder its group may write into",
       [&] { return ::mkdir(fixedName, 0770) == 0 && ::chmod(fixedName, 0770) == 0; }, false},
      {"our folder its group may write into and others read",
       [&] { return ::mkdir(fixedName, 0775) == 0 && ::chmod(fixedName, 0775) == 0; }, false},
      {"another user's folder",
       [&] { return ::mkdir(fixedName, 0755) == 0 && ::chown(fixedName, kOtherUser, kOtherUser) == 0; }, false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without superuser rights chown to another user fails, so the case is passed over rather than
    // reported as a failure.
    if (c.asSuperuser && ::geteuid() != 0) continue;
    // The first call takes away a link or a file, the second a folder. In the other order the
    // recursive removal would go through a planted link and empty the folder it points to.
    QFile::remove(fixed);
    QDir(fixed).removeRecursively();
    ASSERT_TRUE(c.plant());
    struct stat planted {};
    // Kept for the comparison below. Cases in which the fixed folder is used skip the lstat, as in
    // the first of them nothing exists yet.
    ASSERT_TRUE(c.fixedUsed || ::lstat(fixedName, &planted) == 0);

    const QString path = uniqueTempFilePath(QStringLiteral("jpg"));
    ASSERT_FALSE(path.isEmpty());
    const QString folder = QFileInfo(path).absolutePath();
    // Works in both directions: a suitable folder must be used and an unsuitable one avoided.
    EXPECT_EQ(folder == fixed, c.fixedUsed) << folder.toStdString();
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_uid, ::geteuid());
    // The mask keeps the permission bits together with the set-id and sticky bits. A folder of
    // ours that was found with 0755 must therefore have been narrowed to 0700.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    ASSERT_EQ(::lstat(QFile::encodeName(path), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    // Readable and writable for its owner alone from the moment the path is returned, independent
    // of the folder's own mode.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    // This is the folder the planted link points to; a file in it would mean the link had been
    // followed.
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    if (!c.fixedUsed) {
      // What held the name is left as it was.
      struct stat after {};
      ASSERT_EQ(::lstat(fixedName, &after), 0);
      // The mode includes the file type, so this notices a link replaced by a folder as well as
      // changed permissions. lstat looks at the link itself, not at its target.
      EXPECT_EQ(after.st_mode, planted.st_mode);
      EXPECT_EQ(after.st_uid, planted.st_uid);
    }
    QFile::remove(path);
  }
  QFile::remove(fixed);
  QDir(fixed).removeRecursively();
}

// QDesktopServices calls the handler by slot name through the meta-object, so the class needs
// Q_OBJECT and a slot called "open" that takes a URL. It only records the URL, and nothing is
// launched.
class UrlCatcher : public QObject {
  Q_OBJECT
public:
  QList<QUrl> urls;
public slots:
  void open(const QUrl& url) { urls << url; }
};

}  // namespace

TEST(Shell, OpensUrlsAndFilesAndEndsTheBusyCursor) {
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
  openWithShell(QStringLiteral("https://example.org/help"));
  openWithShell(QStringLiteral("/tmp/some file.jpg"));
  // The handlers go before the catcher leaves its scope, since they refer to it.
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  ASSERT_EQ(catcher.urls.size(), 2);
  EXPECT_EQ(catcher.urls[0], QUrl(QStringLiteral("https://example.org/help")));
  // A plain path has to arrive as a file URL; the space in the name checks that it is converted
  // and not just parsed as text.
  EXPECT_EQ(catcher.urls[1], QUrl::fromLocalFile(QStringLiteral("/tmp/some file.jpg")));
  // A null pointer means that no override cursor is left on the application's stack.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

namespace {

// A file manager on the session bus that only notes what it was asked to show.
class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
  QList<QStringList> shown;
public slots:
  // Name and parameters must match the ShowItems method of the interface declared above, which
  // passes a list of URIs and a start-up id; the id is ignored here.
  void ShowItems(const QStringList& uris, const QString&) { shown << uris; }
};

// A private session bus: a dbus-daemon of this test's own, with no service
// that could be started on demand.
class PrivateSessionBus {
public:
  // On any failure the constructor returns early and address stays empty, which is what the test
  // checks for.
  PrivateSessionBus() {
    const QString config = m_folder.filePath(QStringLiteral("session.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return;
    // The socket is placed in the test's own temporary folder, which fills in the "%1".
    file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig><type>session</type><listen>unix:tmpdir=%1</listen>"
                              "<auth>EXTERNAL</auth><policy context=\"default\">"
                              "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                              "<allow own=\"*\"/></policy></busconfig>\n")
                   .arg(m_folder.path())
                   .toUtf8());
    // Closing writes out what is still buffered, so the daemon reads the whole configuration.
    file.close();
    // Without forking, the daemon stays the direct child that the destructor can end. Descriptor 1
    // makes it print its address to standard output, which is read below.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted()) return;
    // Waits for a complete line, not just some output, so that the address is never read in part.
    if (!QTest::qWaitFor([this] { return m_daemon.canReadLine(); }, 60000)) return;
    address = QString::fromUtf8(m_daemon.readLine().trimmed());
  }
  // The daemon is ended and waited for before the members go, so it is no longer running when its
  // folder is deleted.
  ~PrivateSessionBus() {
    m_daemon.terminate();
    m_daemon.waitForFinished();
  }
  QString address;

private:
  QTemporaryDir m_folder;
  QProcess m_daemon;
};

}  // namespace

// The session bus is connected on its first use in a process; nothing before
// this test in its process reaches it, so it is the private one.
TEST(Shell, ShowsAPhotoSelectedByTheFileManagerOfTheSessionBusElseItsFolder) {
  PrivateSessionBus bus;
  ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start (Debian package dbus-daemon)";
  // Must come before the first use of sessionBus below, which reads the address and then keeps its
  // connection for the process.
  qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address.toUtf8());
  QTemporaryDir dir;
  const QString photo = dir.filePath(QStringLiteral("shoot/bride 1.jpg"));
  writeFile(photo, "x");
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
  // Although the pointer is null, a shared_ptr with a deleter runs it on destruction, so the
  // handler is removed on an early return from an ASSERT too. Being declared after the catcher, it
  // goes first.
  const std::shared_ptr<void> unsetHandler(nullptr,
                                           [](void*) { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });

  // No file manager on the bus: its folder opens.
  showInExplorer(photo);
  ASSERT_EQ(catcher.urls.size(), 1);
  EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(dir.filePath(QStringLiteral("shoot"))));

  // One on the bus: it shows the folder with the photo selected.
  FakeFileManager manager;
  // A connection of its own makes the fake a separate participant on the bus, as a real file
  // manager would be.
  QDBusConnection service = QDBusConnection::connectToBus(bus.address, QStringLiteral("fake-file-manager"));
  ASSERT_TRUE(service.isConnected());
  // The object is exported before the service name is claimed, so it can already answer when the
  // name becomes visible.
  ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                     QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
  showInExplorer(photo);
  // The fake lives in this thread, so its slot runs only while events are processed; qWaitFor does
  // that while it waits.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }, 60000));
  EXPECT_EQ(manager.shown, QList<QStringList>{{QUrl::fromLocalFile(photo).toString()}});
  // Still the one URL from the first call: the folder is opened only when no file manager takes
  // the request.
  EXPECT_EQ(catcher.urls.size(), 1) << "no folder opened besides";
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
  QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
}

#include "paths_test.moc"

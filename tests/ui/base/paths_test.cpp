#include <QApplication>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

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
    QDir(m_root).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(m_root));
  }
  void TearDown() override { QDir(m_root).removeRecursively(); }

  QString m_root;
};

}  // namespace

TEST_F(ThumbnailCache, ProjectFoldersAcceptOnlyPlainNames) {
  const QString stamp = QStringLiteral("20260305101010123");
  const QString folder = cacheFolderPath(stamp);
  EXPECT_EQ(folder, m_root + stamp + QLatin1Char('/'));
  EXPECT_TRUE(QFileInfo(folder).isDir());

  const QString parent = QFileInfo(QDir::cleanPath(m_root)).absolutePath();
  for (const char* bad : {"", ".", "..", "../..", "../escaped", "a/b", "/tmp", "a\\b"}) {
    EXPECT_TRUE(cacheFolderPath(QLatin1String(bad)).isEmpty()) << bad;
  }
  EXPECT_FALSE(QFileInfo::exists(parent + QStringLiteral("/escaped")));
}

TEST_F(ThumbnailCache, ClearingRemovesLinksButNeverWhatTheyPointAt) {
  QTemporaryDir outside;
  const QString precious = outside.filePath(QStringLiteral("keep/photo.png"));
  writeFile(precious, "not the cache's");

  writeFile(m_root + QStringLiteral("old/a.png"), "thumb");
  ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("keep")), m_root + QStringLiteral("old/inner")));
  ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("keep")), m_root + QStringLiteral("linked")));
  ASSERT_TRUE(QFile::link(precious, m_root + QStringLiteral("old/file.png")));
  writeFile(m_root + QStringLiteral("loose.txt"), "root file");

  clearThumbnailCache(QStringLiteral("current"));

  EXPECT_TRUE(QFileInfo::exists(precious));
  EXPECT_FALSE(QFileInfo::exists(m_root + QStringLiteral("old")));
  EXPECT_FALSE(QFileInfo(m_root + QStringLiteral("linked")).isSymLink());
  EXPECT_TRUE(QFileInfo(m_root + QStringLiteral("current")).isDir());  // kept, and made
  EXPECT_TRUE(QFileInfo::exists(m_root + QStringLiteral("loose.txt")));

  // A link given directly goes as a link, with or without a trailing "/".
  ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("keep")), m_root + QStringLiteral("direct")));
  removeFolderRecursively(m_root + QStringLiteral("direct/"));
  EXPECT_FALSE(QFileInfo(m_root + QStringLiteral("direct")).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(precious));
}

TEST_F(ThumbnailCache, HiddenFilesKeepTheirFolder) {
  const QString folder = m_root + QStringLiteral("p1/");
  writeFile(folder + QStringLiteral("a.png"), "x");
  writeFile(folder + QStringLiteral("sub/b.png"), "x");
  writeFile(folder + QStringLiteral(".hidden"), "x");
  removeFolderRecursively(folder);
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("a.png")));
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("sub")));
  EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral(".hidden")));
}

TEST_F(ThumbnailCache, SizeTextSwitchesUnitsOnlyAboveEachStep) {
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const struct {
    qint64 bytes;
    const char* text;
  } cases[] = {{0, "0 bytes"},         {1024, "1,024 bytes"},    {1025, "1 KB"},
               {1500, "1 KB"},         {1048576, "1,024 KB"},    {1048577, "1 MB"},
               {5 * 1048576 + 7, "5 MB"}};
  for (const auto& c : cases) {
    QDir(m_root).removeRecursively();
    if (c.bytes > 0) {
      // Split over two project folders; a linked PNG and other files do not count.
      writeFile(m_root + QStringLiteral("p1/a.png"), QByteArray(c.bytes / 2, 'x'));
      writeFile(m_root + QStringLiteral("p2/b.png"), QByteArray(c.bytes - c.bytes / 2, 'x'));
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
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(now.addDays(-f.daysSinceUsed), QFileDevice::FileModificationTime));
    ASSERT_TRUE(file.setFileTime(now.addDays(-f.daysSinceRead), QFileDevice::FileAccessTime));
  }
  // Noting a use makes a thumbnail young again.
  const QString used = m_root + QStringLiteral("p2/used-today.png");
  writeFile(used, "x");
  test::setModified(used, now.addDays(-30));
  markThumbnailUsed(used);
  EXPECT_GT(QFileInfo(used).lastModified(), now.addSecs(-60));
  markThumbnailUsed(m_root + QStringLiteral("p2/missing.png"));
  EXPECT_FALSE(QFileInfo::exists(m_root + QStringLiteral("p2/missing.png"))) << "noting a use creates nothing";

  pruneThumbnailCache(7);
  for (const auto& f : files) EXPECT_EQ(QFileInfo::exists(m_root + QLatin1String(f.name)), f.survives) << f.name;
  EXPECT_TRUE(QFileInfo::exists(used));
  EXPECT_TRUE(QFileInfo(m_root + QStringLiteral("p1")).isDir());
}

TEST(TemporaryFiles, EachPathIsFreshAndReservedInTheApplicationsFolder) {
  const QString first = uniqueTempFilePath(QStringLiteral("png"));
  const QString second = uniqueTempFilePath(QStringLiteral("png"));
  ASSERT_FALSE(first.isEmpty());
  EXPECT_NE(first, second);
  const QString day = QLocale::c().toString(QDate::currentDate(), QStringLiteral("dMMMyyyy"));
  const QRegularExpression shape(QRegularExpression::anchoredPattern(
      QRegularExpression::escape(QDir::tempPath() + QStringLiteral("/Mattora6Pro/") + day) +
      QStringLiteral("[A-Za-z0-9]{8}\\.png")));
  EXPECT_TRUE(shape.match(first).hasMatch()) << first.toStdString();
  // Created, so no other caller can be handed the same name.
  EXPECT_TRUE(QFileInfo(first).isFile());
  QFile::remove(first);
  QFile::remove(second);
}

namespace {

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
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  ASSERT_EQ(catcher.urls.size(), 2);
  EXPECT_EQ(catcher.urls[0], QUrl(QStringLiteral("https://example.org/help")));
  EXPECT_EQ(catcher.urls[1], QUrl::fromLocalFile(QStringLiteral("/tmp/some file.jpg")));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

#include "paths_test.moc"

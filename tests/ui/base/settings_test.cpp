/*
 * Checks that stored settings read back with their limits and defaults, and that the email
 * password reaches the store only in sealed form. Most tests write through one Settings call and
 * read through another, some going under the typed accessors with plain string or byte values to
 * plant text a setter would refuse. The fixture empties the INI store before a test, but the key
 * file that seals passwords lies outside that store and lives on from test to test. Tests that
 * damage the key therefore put it back, and the one that deletes it has a new one made.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTranslator>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ui/base/protect.h"
#include "ui/base/settings.h"
#include "ui/base/theme.h"

using namespace mtr::ui::common;

namespace {

// Gives a test an empty store. Only the INI file is reset: the key file stays, so a password
// sealed in one test and one sealed in the next normally share a key.
class SettingsStore : public ::testing::Test {
protected:
  void SetUp() override {
    QSettings store(QSettings::IniFormat, QSettings::UserScope, organizationName(), settingsApplicationName());
    // Clearing alone may stay in memory for a while; sync() writes the empty store out before the
    // test body starts.
    store.clear();
    store.sync();
  }

  // The INI file as text, as another program would see it.
  static QByteArray iniText() {
    // This QSettings is made only to learn the file's path. The bytes are then read straight from
    // disk, so escapes and encoding appear as written; a file that cannot be opened gives an empty
    // array.
    QSettings store(QSettings::IniFormat, QSettings::UserScope, organizationName(), settingsApplicationName());
    QFile file(store.fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
};

// One integer setting: where it is stored, the getter that reads it, and the results expected for
// chosen stored texts.
struct IntCase {
  const char* group;
  const char* key;
  std::function<int()> get;
  int defaultValue;
  // Stored values with what the getter reads for each; "" means absent.
  std::vector<std::pair<QString, int>> stored;
};

// The pairs sit on both sides of a limit: for MaxImageSize 319 reads 640 but 320 reads 320. Text
// that is no number counts as 0 and then meets the range check, so "abc" gives 0 for Port, where 0
// is allowed, but 640 for MaxImageSize, where 0 is too small.
TEST_F(SettingsStore, IntegerKeysReadTheirDefaultWhenMissingOutOfRangeOrUnconvertible) {
  const QString nan = QStringLiteral("abc");
  const IntCase cases[] = {
      {"Email", "Port", Settings::emailPort, 25, {{"-1", 25}, {"0", 0}, {"587", 587}, {nan, 0}}},
      {"Email", "MaxImageSize", Settings::emailMaxImageSize, 640,
       {{"319", 640}, {"320", 320}, {"1920", 1920}, {"1921", 640}, {nan, 640}}},
      {"Options", "DaysToKeepThumbnailCacheFiles", Settings::daysToKeepThumbnailCacheFiles, 30,
       {{"-1", 30}, {"0", 0}, {"365", 365}, {"366", 30}}},
      {"Canvas", "ActualWidth", Settings::canvasActualWidth, 1200,
       {{"15", 1200}, {"16", 16}, {"8500", 8500}, {"8501", 1200}}},
      {"Canvas", "Height", Settings::canvasHeight, 1800, {{"15", 1800}, {"8500", 8500}, {"12.5", 1800}}},
      {"Canvas", "Dpi", Settings::canvasDpi, 300, {{"-3", 300}, {"0", 0}, {"2400", 2400}}},
      {"Export", "Format", Settings::exportFormat, 3, {{"1", 3}, {"4", 4}, {"5", 3}, {nan, 3}}},
      {"Export", "Quality", Settings::exportQuality, 100, {{"0", 0}, {"101", 100}}},
      {"MainWindow", "ViewerDownsampleType", Settings::viewerDownsampleType, 3, {{"1", 1}, {"2", 3}, {"0", 3}}},
      {"MainWindow", "ToolsetPosition", Settings::toolsetPosition, 0, {{"1", 1}, {"2", 0}, {nan, 0}}},
      {"MainWindow", "ViewerControlsPosition", Settings::viewerControlsPosition, 1, {{"2", 2}, {"3", 1}}},
      {"Color", "ColorRenderIntent", Settings::colorRenderIntent, 0, {{"3", 3}, {"4", 0}}},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(std::string(c.group) + "/" + c.key);
    // Has to come before the loop below, which stores something under this key. No two rows share
    // a key, so an earlier row cannot have filled it.
    EXPECT_EQ(c.get(), c.defaultValue) << "missing";
    for (const auto& [text, expected] : c.stored) {
      // Stored as raw text, since a typed setter would drop an out-of-range number and the
      // getter's own check would never be reached.
      Settings::setStringValue(QLatin1String(c.group), QLatin1String(c.key), text);
      EXPECT_EQ(c.get(), expected) << "stored " << text.toStdString();
    }
  }
}

// Depends on SetUp having emptied the store. A default changed in the settings code has to be
// changed here too, and for many of the numbers in the table above as well.
TEST_F(SettingsStore, FreshStoreGivesEveryDefault) {
  EXPECT_EQ(Settings::emailPort(), 25);
  EXPECT_EQ(Settings::emailMaxImageSize(), 640);
  EXPECT_EQ(Settings::exportFormat(), 3);
  EXPECT_EQ(Settings::exportQuality(), 100);
  EXPECT_EQ(Settings::canvasActualWidth(), 1200);
  EXPECT_EQ(Settings::canvasActualHeight(), 1800);
  EXPECT_EQ(Settings::canvasWidth(), 1200);
  EXPECT_EQ(Settings::canvasHeight(), 1800);
  EXPECT_EQ(Settings::canvasDpi(), 300);
  EXPECT_EQ(Settings::canvasOrientation(), 1);
  EXPECT_EQ(Settings::canvasDimensionType(), 2);
  EXPECT_EQ(Settings::viewerDownsampleType(), 3);
  EXPECT_EQ(Settings::daysToKeepThumbnailCacheFiles(), 30);
  EXPECT_EQ(Settings::viewerControlsPosition(), 1);
  EXPECT_EQ(Settings::toolsetPosition(), 0);
  EXPECT_TRUE(Settings::colorEnableManagement());
  EXPECT_TRUE(Settings::exportEmbedColorProfile());
  EXPECT_TRUE(Settings::exportPreserveExifData());
  EXPECT_TRUE(Settings::emailAutoGenerateFilename());
  EXPECT_FALSE(Settings::emailUsingSsl());
  EXPECT_EQ(Settings::emailCustomFilename(), QStringLiteral("mattoraImage"));
  EXPECT_TRUE(Settings::emailHost().isEmpty());
  EXPECT_TRUE(Settings::emailPassword().isEmpty());
}

// Setters check the range on their own, apart from the getters: a refused value leaves what was
// stored before, so after 465 a write of -5 still reads 465. Zero is a valid port and does replace
// it.
TEST_F(SettingsStore, SettersDropOutOfRangeValuesAndKeepTheStoredOne) {
  Settings::setEmailPort(465);
  Settings::setEmailPort(-5);
  EXPECT_EQ(Settings::emailPort(), 465);
  Settings::setEmailPort(0);
  EXPECT_EQ(Settings::emailPort(), 0);

  Settings::setExportFormat(4);
  Settings::setExportFormat(1);  // a project that exports BMP
  EXPECT_EQ(Settings::exportFormat(), 4);

  Settings::setEmailMaxImageSize(2000);
  // Looks for the key itself, because the getter could not tell the difference: it reads 640 both
  // for a missing key and for a stored 2000, which is above 1920.
  EXPECT_FALSE(Settings::contains(QStringLiteral("Email"), QStringLiteral("MaxImageSize")));
}

// This key's default is true, so the rows reading false show that unknown or empty text counts as
// false and does not fall back to the default. Only a missing key gives true without being stored.
TEST_F(SettingsStore, BooleansAreParsedExplicitly) {
  const struct {
    const char* stored;
    bool reads;
  } cases[] = {{"true", true}, {"TRUE", true}, {"1", true}, {"false", false}, {"0", false},
               // QVariant would call any other text true.
               {"abc", false}, {"yes", false}, {"", false}};
  for (const auto& c : cases) {
    Settings::setStringValue(QStringLiteral("Export"), QStringLiteral("EmbedColorProfile"), QLatin1String(c.stored));
    EXPECT_EQ(Settings::exportEmbedColorProfile(), c.reads) << c.stored;
    EXPECT_EQ(Settings::boolValue(QStringLiteral("Export"), QStringLiteral("EmbedColorProfile")), c.reads);
  }
  Settings::setCanvasPrintAsCard(true);
  EXPECT_TRUE(Settings::canvasPrintAsCard());
  Settings::setCanvasPrintAsCard(false);
  EXPECT_FALSE(Settings::canvasPrintAsCard());
}

// Values are written under one spelling of group and key and read under another. The second pair
// also shows that the generic integer setter and the typed port getter meet at the same entry.
TEST_F(SettingsStore, GroupAndKeyNamesIgnoreCase) {
  Settings::setRecentFolderList(QStringLiteral("foreground"), {QStringLiteral("/shoots/day1")});
  EXPECT_EQ(Settings::stringListValue(QStringLiteral("RECENTFOLDERS"), QStringLiteral("Foreground")),
            QStringList{QStringLiteral("/shoots/day1")});
  Settings::setIntValue(QStringLiteral("email"), QStringLiteral("port"), 2525);
  EXPECT_EQ(Settings::emailPort(), 2525);
}

// Translates every text, as a loaded language would.
class EveryTextTranslator : public QTranslator {
public:
  QString translate(const char*, const char* source, const char*, int) const override {
    return QStringLiteral("translated ") + QLatin1String(source);
  }
  // A QTranslator with no file loaded reports itself empty. This one makes up its texts without
  // loading any, so it must say otherwise to count as a filled translator.
  bool isEmpty() const override { return false; }
};

// With the translator installed, a default passed through tr() would read "translated
// mattoraImage". The name must stay the same in any language, and an empty stored name must act
// like a missing one.
TEST_F(SettingsStore, CustomFilenameStoredEmptyReadsTheDefaultNameNeverTranslated) {
  EveryTextTranslator translator;
  QCoreApplication::installTranslator(&translator);
  EXPECT_EQ(Settings::emailCustomFilename(), QStringLiteral("mattoraImage"));
  // The translator is a local object, and the checks that follow are about stored names, so it is
  // taken out as soon as its one check is done.
  QCoreApplication::removeTranslator(&translator);

  Settings::setEmailCustomFilename(QString());
  EXPECT_EQ(Settings::emailCustomFilename(), QStringLiteral("mattoraImage"));
  Settings::setEmailCustomFilename(QStringLiteral("portrait"));
  EXPECT_EQ(Settings::emailCustomFilename(), QStringLiteral("portrait"));
}

TEST_F(SettingsStore, PasswordIsStoredOnlyInProtectedFormAndReadsBackWhole) {
  const QString password = QStringLiteral("p\u00e9\u20ac-w0rd");  // "pé€-w0rd": outside Latin-1
  Settings::setEmailPassword(password);
  EXPECT_EQ(Settings::emailPassword(), password);

  const QByteArray ini = iniText();
  EXPECT_FALSE(ini.contains(password.toUtf8()));
  // The INI format may write the accented letter and the euro sign as escapes, so a search for the
  // whole password could miss a plain copy. The ASCII tail would look the same either way.
  EXPECT_FALSE(ini.contains("w0rd"));
  const QByteArray stored = Settings::byteArrayValue(QStringLiteral("Email"), QStringLiteral("Password"));
  ASSERT_FALSE(stored.isEmpty());
  // Strict decoding fails on any character outside the Base64 alphabet instead of skipping it. The
  // decoded bytes are searched as well, because Base64 alone would hide the text from the search
  // above without protecting it.
  const auto decoded = QByteArray::fromBase64Encoding(stored, QByteArray::AbortOnBase64DecodingErrors);
  ASSERT_TRUE(decoded) << "stored value is not Base64";
  EXPECT_FALSE(decoded.decoded.contains("w0rd"));

  // Sealed twice, the same password gives different bytes (fresh nonce).
  Settings::setEmailPassword(password);
  EXPECT_NE(Settings::byteArrayValue(QStringLiteral("Email"), QStringLiteral("Password")), stored);

  // One flipped bit, or bytes sealed elsewhere, read as no password.
  QByteArray damaged = decoded.decoded;
  // Flipping the lowest bit of the last byte keeps the length, and the result is encoded as valid
  // Base64 again. The empty password must therefore come from the unsealing step, not from a
  // decoding error.
  damaged[damaged.size() - 1] = char(damaged[damaged.size() - 1] ^ 1);
  Settings::setByteArrayValue(QStringLiteral("Email"), QStringLiteral("Password"), damaged.toBase64());
  EXPECT_TRUE(Settings::emailPassword().isEmpty());

  Settings::setEmailPassword(QString());
  EXPECT_TRUE(Settings::emailPassword().isEmpty());
}

// The per-user key in each state in which it cannot seal: damaged, not a
// readable file, or impossible to make.
struct BrokenKey {
  const char* name;
  // Called with the key already removed, so it can put its obstacle at an empty path.
  std::function<void(const QString& keyPath)> breakIt;
  ProtectFailure failure;
};

QString userKeyPath() { return protectKeyFilePath(); }

const std::vector<BrokenKey>& brokenKeys() {
  static const std::vector<BrokenKey> keys{
      {"cut short",
       [](const QString& path) {
         QFile file(path);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
         file.write("short");
       },
       ProtectFailure::KeyUnreadable},
      {"a folder in its place", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); },
       ProtectFailure::KeyUnreadable},
      // The key cannot be made: creating it exclusively fails, and there is
      // nothing to read.
      {"a dangling link in its place",
       [](const QString& path) { ASSERT_TRUE(QFile::link(QStringLiteral("/nonexistent/mattora.key"), path)); },
       ProtectFailure::KeyNotMade},
  };
  return keys;
}

// isDir() follows links, so a link to a folder would pass for a folder; the second test keeps the
// recursive removal away from the link's target. A dangling link is no folder and is removed as a
// file.
void removeKey(const QString& path) {
  if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()) {
    QDir(path).removeRecursively();
  } else {
    QFile::remove(path);
  }
}

// The obstacle goes first, because a folder cannot be opened for writing and a dangling link would
// send the bytes to its target. A newly made file may be readable by others, so the owner-only
// permissions are set again.
void restoreKey(const QString& path, const QByteArray& bytes) {
  removeKey(path);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

// Sealing that fails must not replace a working password with nothing: the
// stored value stays as it was and opens again once the key is back.
TEST_F(SettingsStore, APasswordThatCannotBeSealedLeavesTheStoredOneAlone) {
  Settings::setEmailPassword(QStringLiteral("old secret"));
  const QByteArray stored = Settings::byteArrayValue(QStringLiteral("Email"), QStringLiteral("Password"));
  ASSERT_FALSE(stored.isEmpty());
  // The key file is sure to exist here, since sealing the password above needed it. Its bytes are
  // kept because a newly made key could not open the stored password.
  QFile keyFile(userKeyPath());
  ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
  const QByteArray key = keyFile.readAll();
  keyFile.close();

  for (const BrokenKey& broken : brokenKeys()) {
    SCOPED_TRACE(broken.name);
    removeKey(userKeyPath());
    broken.breakIt(userKeyPath());
    // Starts at None so that the reason checked below can only come from this call.
    ProtectFailure failure = ProtectFailure::None;
    EXPECT_FALSE(Settings::setEmailPassword(QStringLiteral("new secret"), &failure));
    EXPECT_EQ(failure, broken.failure);
    EXPECT_EQ(Settings::byteArrayValue(QStringLiteral("Email"), QStringLiteral("Password")), stored);
    // Restored inside the loop, so the next kind of damage starts from a working key and the last
    // one leaves a good key for later tests.
    restoreKey(userKeyPath(), key);
    EXPECT_EQ(Settings::emailPassword(), QStringLiteral("old secret"));
  }
}

TEST(ProtectLayer, KeyFileIsPrivateToTheUser) {
  EXPECT_TRUE(protectString(std::string()).empty());
  EXPECT_TRUE(unprotectString(std::string()).empty());
  const std::string sealed = protectString("secret");
  ASSERT_FALSE(sealed.empty());
  EXPECT_EQ(unprotectString(sealed), "secret");
  // A sealed text missing its last byte, like one too short to be sealed at all, opens as an empty
  // string rather than as part of the secret.
  EXPECT_TRUE(unprotectString(sealed.substr(0, sealed.size() - 1)).empty());
  EXPECT_TRUE(unprotectString("short").empty());

  const QString key = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                      QStringLiteral("/Orvent/Mattora6Pro.key");
  ASSERT_TRUE(QFileInfo::exists(key));
  // Masks out the owner's and current user's read and write bits; whatever is left must be
  // nothing. A file with mode 0644 would leave the group and other read bits and fail.
  EXPECT_EQ(QFile::permissions(key) & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
            QFile::Permissions());
}

// With the key deleted, eight threads race to make it. If two of them went on with different keys,
// at least one text would not open with the key left on disk.
TEST(ProtectLayer, ThreadsMakingTheFirstKeyTogetherAgreeOnIt) {
  const QString key = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                      QStringLiteral("/Orvent/Mattora6Pro.key");
  QFile::remove(key);
  constexpr int kThreads = 8;
  std::vector<std::string> sealed(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop goes on changing it. Each thread writes only
    // its own slot of a vector sized beforehand, so no lock is needed, and the slots are read
    // after the joins.
    threads.emplace_back([&sealed, i] { sealed[std::size_t(i)] = protectString("secret " + std::to_string(i)); });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(unprotectString(sealed[std::size_t(i)]), "secret " + std::to_string(i));
}

// Each thread has a key of its own, so a read must return what that thread just wrote, whatever
// the others do. MaxImageSize is written by none of them and must keep reading its default.
TEST_F(SettingsStore, AccessorsOnManyThreadsSeeEveryCompletedWrite) {
  constexpr int kThreads = 6;
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([i, &mismatches] {
      const QString key = QStringLiteral("Worker%1").arg(i);
      for (int round = 0; round < 10; ++round) {
        Settings::setIntValue(QStringLiteral("Options"), key, round);
        if (Settings::intValue(QStringLiteral("Options"), key) != round) ++mismatches;
        if (Settings::emailMaxImageSize() != 640) ++mismatches;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
  for (int i = 0; i < kThreads; ++i) {
    // Rounds run from 0 to 9, so 9 is the last value written. The lower-case name reads what was
    // stored as "Worker", which checks case handling again after the parallel writes.
    EXPECT_EQ(Settings::intValue(QStringLiteral("Options"), QStringLiteral("worker%1").arg(i)), 9);
  }
}

// Adding a, b, a gives a, b: the repeated entry moves to the front. Eleven more, 0 to 10, push out
// a, b and 0, leaving 10 down to 1, which is ten entries.
TEST_F(SettingsStore, RecentListsKeepOneCopyAtTheFrontWithinTheirLimit) {
  Settings::addRecentProject(QStringLiteral("/p/a.mtr6pro"));
  Settings::addRecentProject(QStringLiteral("/p/b.mtr6pro"));
  Settings::addRecentProject(QStringLiteral("/p/a.mtr6pro"));
  EXPECT_EQ(Settings::recentProjects(), (QStringList{QStringLiteral("/p/a.mtr6pro"), QStringLiteral("/p/b.mtr6pro")}));
  for (int i = 0; i < 11; ++i) Settings::addRecentProject(QStringLiteral("/p/%1.mtr6pro").arg(i));
  const QStringList projects = Settings::recentProjects();
  ASSERT_EQ(projects.size(), maxRecentProjects());
  EXPECT_EQ(projects.first(), QStringLiteral("/p/10.mtr6pro"));
  EXPECT_EQ(projects.last(), QStringLiteral("/p/1.mtr6pro"));

  for (int i = 0; i < 7; ++i) Settings::addRecentFolder(QStringLiteral("background"), QStringLiteral("/b/%1").arg(i));
  EXPECT_EQ(Settings::recentFolderList(QStringLiteral("Background")).size(), maxRecentFolders());
}

}  // namespace

// Every test of this executable runs with its own configuration, cache, temp
// and home folders: settings, keys and thumbnails never reach the real home.
// Set before main, because QSettings fixes its folder at first use.

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

#include "ui/base/settings.h"
#include "ui/base/theme.h"

namespace {

struct UserFolders {
  QString root;
  UserFolders() {
    char pattern[] = "/tmp/mattora-ui-base-XXXXXX";
    const char* made = mkdtemp(pattern);
    root = QString::fromLocal8Bit(made ? made : "/tmp");
    for (const char* name : {"config", "cache", "home", "tmp", "data"}) QDir(root).mkpath(QLatin1String(name));
    setenv("XDG_CONFIG_HOME", (root + "/config").toLocal8Bit().constData(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").toLocal8Bit().constData(), 1);
    setenv("HOME", (root + "/home").toLocal8Bit().constData(), 1);
    setenv("TMPDIR", (root + "/tmp").toLocal8Bit().constData(), 1);
  }
  ~UserFolders() { QDir(root).removeRecursively(); }
};

const UserFolders kFolders;

}  // namespace

TEST(UserFolders, SettingsAndCachesLiveInTheTestsOwnFolders) {
  using namespace mtr::ui::common;
  Settings::setStringValue(QStringLiteral("Options"), QStringLiteral("Probe"), QStringLiteral("x"));
  const QString ini = QSettings(QSettings::IniFormat, QSettings::UserScope, organizationName(),
                                settingsApplicationName())
                          .fileName();
  EXPECT_EQ(ini, kFolders.root + QStringLiteral("/config/Orvent/Mattora6Pro.ini"));
  EXPECT_TRUE(QFileInfo::exists(ini));
  EXPECT_TRUE(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).startsWith(kFolders.root));
  EXPECT_TRUE(QDir::tempPath().startsWith(kFolders.root));
}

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
#include "../userfolders.h"

namespace {

const mtr::ui::common::test::UserFolders kFolders("ui-base");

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

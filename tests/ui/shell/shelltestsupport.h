#pragma once

// What every shell test runs in: settings, caches and the home folder in a
// temporary folder (never the user's), the resource bundles registered and
// the application named as the program names itself, so that boxes carry
// the display name.

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/files/imagefiles.h"
#include "ui/base/resourcebundles.h"
#include "ui/base/theme.h"

namespace mtr::ui::common::test {

class ShellEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    ASSERT_TRUE(m_home.isValid());
    const QByteArray root = m_home.path().toLocal8Bit();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_DATA_HOME", root + "/data");
    registerResourceBundles();
    app::initializeMagick();
    installFontSubstitutions();
    QCoreApplication::setApplicationName(applicationDisplayName());
    QCoreApplication::setApplicationVersion(applicationVersionText(true));
  }

  static QString home() { return qEnvironmentVariable("HOME"); }

private:
  QTemporaryDir m_home;
};

inline const bool kShellEnvironmentRegistered =
    (::testing::AddGlobalTestEnvironment(new ShellEnvironment), true);

}  // namespace mtr::ui::common::test

#pragma once

// A test program's own configuration, cache, data, home and temp folders, so
// that settings, keys and thumbnails never reach the real home. Made by a
// namespace-scope constant, before main: QSettings fixes its folder at first
// use.

#include <QDir>
#include <QString>

#include <cstdlib>

namespace mtr::ui::common::test {

struct UserFolders {
  QString root;

  // tag names the folder under /tmp: "mattora-<tag>-XXXXXX".
  explicit UserFolders(const char* tag) {
    QByteArray pattern = QByteArray("/tmp/mattora-") + tag + "-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    root = QString::fromLocal8Bit(made ? made : "/tmp");
    for (const char* name : {"config", "cache", "home", "tmp", "data"}) QDir(root).mkpath(QLatin1String(name));
    setenv("XDG_CONFIG_HOME", (root + "/config").toLocal8Bit().constData(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").toLocal8Bit().constData(), 1);
    setenv("HOME", (root + "/home").toLocal8Bit().constData(), 1);
    setenv("TMPDIR", (root + "/tmp").toLocal8Bit().constData(), 1);
  }
  ~UserFolders() { QDir(root).removeRecursively(); }

  UserFolders(const UserFolders&) = delete;
  UserFolders& operator=(const UserFolders&) = delete;
};

}  // namespace mtr::ui::common::test

#pragma once

// What the media tests share: their own settings and cache folders, photos
// written in code, and a project in a document model.

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "../../app/imagefiletestsupport.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"

// Q_INIT_RESOURCE declares the bundle's function where it stands, so these
// stand outside every namespace.
inline void initMediaDocumentResources() { Q_INIT_RESOURCE(mattora_documents); }
inline void initMediaUiResources() { Q_INIT_RESOURCE(mattora_ui); }

namespace mtr::ui::common::test {

// Settings and the thumbnail cache of this test program live in a folder of
// their own, set before main: QSettings fixes its folder at first use.
struct UserFolders {
  QString root;
  UserFolders() {
    char pattern[] = "/tmp/mattora-ui-media-XXXXXX";
    const char* made = mkdtemp(pattern);
    root = QString::fromLocal8Bit(made ? made : "/tmp");
    for (const char* name : {"config", "cache", "home", "data"}) QDir(root).mkpath(QLatin1String(name));
    setenv("XDG_CONFIG_HOME", (root + "/config").toLocal8Bit().constData(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").toLocal8Bit().constData(), 1);
    setenv("HOME", (root + "/home").toLocal8Bit().constData(), 1);
  }
  ~UserFolders() { QDir(root).removeRecursively(); }
};
inline const UserFolders kUserFolders;

// A photo of one colour written as `format` ("PNG", "JPEG") at `path`.
inline QString writePhoto(const QString& path, int width, int height, app::test::Bgra colour,
                          const std::string& format = "PNG", int orientation = 0) {
  QByteArray bytes = app::test::encode(app::test::solid(width, height, colour), format);
  if (orientation != 0) bytes = app::test::withOrientation(bytes, orientation);
  EXPECT_TRUE(app::test::writeFile(path, bytes)) << path.toStdString();
  return QFileInfo(path).absoluteFilePath();
}

// A blank project inside a document and its model.
struct DocumentFixture {
  DocumentFixture() {
    initMediaDocumentResources();
    initMediaUiResources();
    int result = -1;
    document->project() = std::make_shared<app::Project>(&result);
    EXPECT_EQ(result, 0);
    model = std::make_shared<MattoraModel>(document);
    layers = document->project()->layerManager();
  }
  std::shared_ptr<MtrDocument> document = std::make_shared<MtrDocument>();
  std::shared_ptr<MattoraModel> model;
  std::shared_ptr<app::LayerManager> layers;
};

}  // namespace mtr::ui::common::test

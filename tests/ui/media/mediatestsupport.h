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
#include "../userfolders.h"

// Q_INIT_RESOURCE declares the bundle's function where it stands, so these
// stand outside every namespace.
inline void initMediaDocumentResources() { Q_INIT_RESOURCE(mattora_documents); }
inline void initMediaUiResources() { Q_INIT_RESOURCE(mattora_ui); }

namespace mtr::ui::common::test {

inline const UserFolders kUserFolders("ui-media");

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

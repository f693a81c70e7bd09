/*
 * Sets up what a test needs on disk and in memory: files with chosen bytes and modification times,
 * and a project whose layers name files by path. The layer helpers only pass the path on, so the
 * test itself decides whether a file, a real picture or nothing at all lies there. Failures are
 * reported through gtest inside the helpers, and the calling test runs on after them.
 */
#pragma once

// Fixtures shared by the base library's tests: a project with layers on
// real files, and small file helpers.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

#include "app/project/foregroundimagelayer.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"

// Q_INIT_RESOURCE declares the bundle's function where it stands, so it is
// called outside every namespace.
inline void initUiResources() { Q_INIT_RESOURCE(mattora_ui); }
inline void initDocumentResources() { Q_INIT_RESOURCE(mattora_documents); }

namespace mtr::ui::common::test {

// Creates missing parent folders first and replaces earlier content. A failed ASSERT leaves only
// this helper, not the test that called it.
inline void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes);
}

// ReadWrite opens the file without truncating it, so the content survives; Qt can set a time only
// on an open file.
inline void setModified(const QString& path, const QDateTime& time) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// The result starts at -1, so the check passes only if the constructor itself writes 0.
inline std::shared_ptr<app::Project> blankProject() {
  initDocumentResources();
  int result = -1;
  auto project = std::make_shared<app::Project>(&result);
  EXPECT_EQ(result, 0);
  return project;
}

inline std::shared_ptr<app::ForegroundImageLayer> addForeground(app::Project& project, const QString& path) {
  auto layer = std::make_shared<app::ForegroundImageLayer>(QStringLiteral("fg"), path);
  EXPECT_EQ(project.layerManager()->addForegroundLayer(layer), 0);
  return layer;
}

inline std::shared_ptr<app::ImageLayer> addBackground(app::Project& project, const QString& path) {
  auto layer = std::make_shared<app::ImageLayer>(app::kBackgroundLayer, QStringLiteral("bg"), path);
  EXPECT_EQ(project.layerManager()->addImageLayer(layer), 0);
  return layer;
}

}  // namespace mtr::ui::common::test

#pragma once

// A small document with real image files for the render pipeline tests.

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "app/files/imagefiles.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "imagefiletestsupport.h"

namespace mtr::app::test {

// Painting text needs a GUI application; the tests run on the offscreen
// platform. argc and argv must outlive the application.
class GuiApplicationEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (!QGuiApplication::instance()) {
      static int argc = 1;
      static char name[] = "mattora_app_tests";
      static char* argv[] = {name, nullptr};
      qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
      m_app = std::make_unique<QGuiApplication>(argc, argv);
    }
  }
  // Ended while the rest of the program is still whole, not among the
  // static destructors at exit.
  void TearDown() override { m_app.reset(); }

private:
  std::unique_ptr<QGuiApplication> m_app;
};
inline ::testing::Environment* const kGuiApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new GuiApplicationEnvironment);

// A blank project with a canvas of the given size, set to a custom size so
// that no photo changes it.
inline std::shared_ptr<Project> blankProject(int canvasWidth, int canvasHeight) {
  int result = -1;
  auto project = std::make_shared<Project>(&result);
  EXPECT_EQ(result, 0);
  project->canvas().setCanvasDimensionType(3);
  project->canvas().setSize(canvasWidth, canvasHeight);
  project->canvas().setActualSize(canvasWidth, canvasHeight);
  return project;
}

// Writes a picture as PNG into the folder; the path.
inline QString writePng(const QTemporaryDir& dir, const QString& name, Magick::Image image) {
  const QString path = dir.filePath(name + QStringLiteral(".png"));
  EXPECT_EQ(writeImageFile(path, image), kIoSuccess);
  return path;
}

inline std::shared_ptr<ForegroundImageLayer> addForeground(Project& project, const QString& path, const QSize& size) {
  auto layer = std::make_shared<ForegroundImageLayer>(QStringLiteral("fg"), path);
  layer->setSize(size);
  EXPECT_EQ(project.layerManager()->addForegroundLayer(layer), 0);
  project.layerManager()->setCurrentForegroundId(layer->id());
  return layer;
}

inline std::shared_ptr<ImageLayer> addBackground(Project& project, const QString& path, const QSize& size) {
  auto layer = std::make_shared<ImageLayer>(kBackgroundLayer, QStringLiteral("bg"), path);
  layer->setSize(size);
  EXPECT_EQ(project.layerManager()->addImageLayer(layer), 0);
  project.layerManager()->imageLayerList()->setGlobalBackgroundId(layer->id());
  project.layerManager()->imageLayerList()->setGlobalBackgroundEnabled(true);
  return layer;
}

inline std::shared_ptr<ImageLayer> setOverlay(Project& project, const QString& path, const QSize& size) {
  auto layer = project.layerManager()->overlayLayer();
  EXPECT_TRUE(layer);
  layer->setPath(path);
  layer->setSize(size);
  layer->setEnabled(true);
  return layer;
}

// Decodes a layer's file as the canvas does before loadLayerImage.
inline Magick::Image decoded(const QString& path) {
  Magick::Image image;
  EXPECT_EQ(loadPhoto(path, image), kIoSuccess);
  return image;
}

}  // namespace mtr::app::test

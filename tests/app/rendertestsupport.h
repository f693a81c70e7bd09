#pragma once

// A small document with real image files for the render pipeline tests.

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// A studio photo: a warm-toned disc of radius r at (cx, cy) with a soft
// edge of a few pixels, over a green backdrop lit unevenly (brighter top
// left, darker bottom right).
inline Magick::Image greenScreenPhoto(int w, int h, int cx, int cy, int r) {
  return makeImage(w, h, [=](int x, int y) {
    const double lit = 1.0 - 0.25 * (double(x) / w + double(y) / h) / 2.0;
    const Bgra backdrop{uchar(40 * lit), uchar(190 * lit), uchar(50 * lit), 255};
    const Bgra subject{70, 110, 200, 255};
    const double distance = std::hypot(x - cx, y - cy);
    // 1 inside, 0 outside, a ramp of three pixels between.
    const double cover = std::clamp((r - distance) / 3.0 + 0.5, 0.0, 1.0);
    auto mix = [&](uchar a, uchar b) { return uchar(std::lround(a * cover + b * (1.0 - cover))); };
    return Bgra{mix(subject.b, backdrop.b), mix(subject.g, backdrop.g), mix(subject.r, backdrop.r), 255};
  });
}

// Decodes a layer's file as the canvas does before loadLayerImage.
inline Magick::Image decoded(const QString& path) {
  Magick::Image image;
  EXPECT_EQ(loadPhoto(path, image), kIoSuccess);
  return image;
}

}  // namespace mtr::app::test

#pragma once

// The real window on the Import page, with photos and backdrops imported as
// the user imports them and files broken in place under their rows (a copy
// cut short, a camera still writing): for the tests that step onto such
// photos, with the window's keys as the tests send them.

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

#include <gtest/gtest.h>

#include "app/project/foregroundimagelayer.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/mediaactions.h"
#include "ui/canvas/canvasscene.h"
#include "ui/canvas/canvasview.h"
#include "ui/media/imagelayertreewidgets.h"
#include "ui/media/mediatreewidget.h"
#include "ui/media/multipleimport.h"
#include "ui/media/previewwidget.h"
#include "ui/media/treewidgetitem.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/screentype.h"
#include "ui/panels/importcontrols.h"
#include "ui/shell/mainappwindow.h"
#include "ui/shell/mtrapplication.h"
#include "ui/shell/ribbonbar.h"
#include "ui/shell/screens.h"
#include "ui/shell/sections.h"
#include "ui/shell/toolboxdockwidget.h"
#include "ui/shell/toolsetwidget.h"
#include "ui/shell/viewer.h"
#include "../../app/rendertestsupport.h"
#include "shelltestsupport.h"
#include "shellwindow.h"

namespace mtr::ui::common::test {

inline constexpr int kBrokenPhotoWaitMs = 60000;
inline const char* const kCannotShowText = "This item has an error and cannot be shown on the canvas.";

inline QByteArray studioJpeg(int cx, int cy, int r, int width = 300, int height = 200) {
  return app::test::encode(app::test::greenScreenPhoto(width, height, cx, cy, r), "JPEG");
}

inline QByteArray cutHalfway(const QByteArray& jpeg) {
  return app::test::damagedJpeg(jpeg, app::test::JpegDamage::kCutHalfway);
}

// Written in place with its modification time put back, as a copy tool
// that keeps times leaves it (`touch -r`).
inline bool writeKeepingTime(const QString& path, const QByteArray& bytes) {
  const QDateTime modified = QFileInfo(path).lastModified();
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) return false;
  return file.setFileTime(modified, QFileDevice::FileModificationTime);
}

class BrokenPhotosWindow : public ShellWindowTest {
protected:
  // The window built and shown at that place, on the Edit screen's Import
  // toolset.
  void openImportPage(const QRect& geometry) {
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(buildWindow());
    window->setWindowState(Qt::WindowNoState);
    window->setGeometry(geometry);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::mouseClick(window->ribbon()->screenButton(ScreenEdit), Qt::LeftButton);
    QTest::mouseClick(window->editScreen()->toolsetWidget()->button(app::ToolsetImport), Qt::LeftButton);
    QCoreApplication::processEvents();
    auto* controls = qobject_cast<ImportControls*>(window->toolbox()->section(app::ToolsetImport)->panel());
    ASSERT_TRUE(controls);
    page = qobject_cast<MultipleImport*>(controls->foregroundPage());
    backdropPage = qobject_cast<MultipleImport*>(controls->backgroundPage());
    ASSERT_TRUE(page && backdropPage);
    list = page->tree();
    backdrops = backdropPage->tree();
    auto* view = qobject_cast<CanvasView*>(window->editScreen()->viewer()->view());
    ASSERT_TRUE(view);
    scene = qobject_cast<CanvasScene*>(view->scene());
    ASSERT_TRUE(scene);
  }
  void closeWindow() {
    if (window) window->close();
    window.reset();
    MtrApplication::makeFileMenu(nullptr, nullptr);
  }

  std::shared_ptr<app::LayerManager> layers() const { return document->project()->layerManager(); }

  // Imported as files chosen in the import dialog; back once their rows
  // have their thumbnails.
  std::vector<QUuid> import(MediaTreeWidget* into, const QStringList& names, const std::vector<QByteArray>& files) {
    QStringList paths;
    for (int i = 0; i < names.size(); ++i) {
      paths << QDir(folder.path()).filePath(names[i]);
      EXPECT_TRUE(app::test::writeFile(paths.back(), files[std::size_t(i)]));
    }
    importImageFiles(model, into->dataType(), paths);
    std::vector<QUuid> ids;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          ids.clear();
          for (int i = 0; i < into->topLevelItemCount(); ++i) {
            const QUuid id = static_cast<TreeWidgetItem*>(into->topLevelItem(i))->id();
            const auto* row = into->rowForId(id);
            if (!row || row->isLoading()) return false;
            if (paths.contains(pathOf(id))) ids.push_back(id);
          }
          return ids.size() == std::size_t(paths.size());
        },
        kBrokenPhotoWaitMs));
    return ids;
  }

  QString pathOf(const QUuid& id) const {
    if (const auto photo = layers()->foregroundLayer(id)) return photo->path();
    if (const auto backdrop = layers()->imageLayer(id)) return backdrop->path();
    return QString();
  }

  // The decodes asked for are in, the rows have their thumbnails and the
  // canvas shows all it was asked to.
  bool settled() const {
    if (list->isDecoding() || backdrops->isDecoding() || !scene->isReady() || scene->isKeying() ||
        scene->pendingRequest() != kNoRenderPending) {
      return false;
    }
    for (const MediaTreeWidget* tree : {list, backdrops}) {
      for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const auto* row = tree->rowForId(static_cast<TreeWidgetItem*>(tree->topLevelItem(i))->id());
        if (row && row->isLoading()) return false;
      }
    }
    return true;
  }

  // Shown on the canvas as the canvas's arrow asks for it, keyed and drawn.
  QImage show(const QUuid& id) {
    if (layers()->currentForegroundId() != id) {
      model->notify(Notification(DataTypeForegroundLayer, id, DataFieldPreviousNextLayer, QVariant(), 1));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return settled() && scene->shownPhoto() == id; }, kBrokenPhotoWaitMs))
        << "the photo never reached the canvas";
    return scene->picture();
  }

  QString caption(const MediaTreeWidget* tree, const QUuid& id) const {
    const auto* row = tree->rowForId(id);
    return row ? static_cast<QLabel*>(row->sizeLabel())->text() : QStringLiteral("<no row>");
  }

  bool rowIsCurrent(const QUuid& id) const {
    const auto* row = list->rowForId(id);
    return row && row->isCurrent();
  }

  // CanvasScene::pendingRequest() with no render asked for.
  static constexpr int kNoRenderPending = 1;

  QTemporaryDir folder;
  MultipleImport* page = nullptr;
  MultipleImport* backdropPage = nullptr;
  MediaTreeWidget* list = nullptr;
  MediaTreeWidget* backdrops = nullptr;
  CanvasScene* scene = nullptr;
};

}  // namespace mtr::ui::common::test

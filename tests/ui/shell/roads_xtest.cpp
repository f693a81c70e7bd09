// The two roads a photo takes through the whole program, in the real window
// on an X server: a photo named on the command line becomes the keyed
// foreground on the canvas, and a photo a camera drops into the hot folder
// is imported and exported automatically.

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/files/imagefiles.h"
#include "app/project/exportsettings.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/shortcutscontroller.h"
#include "ui/base/theme.h"
#include "ui/widgets/animatedthumbnail.h"
#include "ui/widgets/button.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/canvas/canvasscene.h"
#include "ui/canvas/canvasview.h"
#include "ui/media/imagelayertreewidgets.h"
#include "ui/media/mediatreewidget.h"
#include "ui/media/multipleimport.h"
#include "ui/media/treewidgetitem.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/output/exportthread.h"
#include "ui/output/multipleexport.h"
#include "ui/panels/exportcontrols.h"
#include "ui/panels/importcontrols.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/shell/hostedpages.h"
#include "ui/shell/mainappwindow.h"
#include "ui/shell/mtrapplication.h"
#include "ui/shell/ribbonbar.h"
#include "ui/shell/screens.h"
#include "ui/shell/sections.h"
#include "ui/shell/startup.h"
#include "ui/shell/toolboxdockwidget.h"
#include "ui/shell/toolsetwidget.h"
#include "ui/shell/viewer.h"
#include "../model/modeltestsupport.h"
#include "../scriptedprompter.h"
#include "shelltestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;
using mtr::ui::MainAppWindow;

namespace {

// The Qt test library's QTRY_ macros report to a Qt test run, not to this
// one: a condition that never held would end the test quietly.
template <class Condition>
bool eventually(Condition condition) {
  // The wait runs the event loop, so timers, queued signals and repaints go on meanwhile. It ends
  // as soon as the condition holds and gives false after 30 seconds, which callers have to assert
  // on.
  return QTest::qWaitFor(condition, 30000);
}

// A studio shot: a red subject in front of a green backdrop.
QByteArray greenBackdropPng() {
  // The subject covers x 40 to 79 and y 20 to 69, so green surrounds it on every side. Both tests
  // look for this 120 by 80 size again later.
  QImage photo(120, 80, QImage::Format_RGB32);
  photo.fill(QColor(20, 200, 40));
  QPainter painter(&photo);
  painter.fillRect(QRect(40, 20, 40, 50), QColor(200, 30, 30));
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  photo.save(&buffer, "PNG");
  return bytes;
}

// The limits leave room for scaling and colour conversion to shift the values: the subject's 200,
// 30, 30 passes here and the backdrop's 20, 200, 40 passes below. A neutral grey, with its three
// channels equal, can pass neither, so a grey checkerboard is not counted.
bool isRed(QRgb pixel) { return qRed(pixel) > 120 && qGreen(pixel) < 100 && qBlue(pixel) < 100; }
bool isBackdrop(QRgb pixel) { return qAlpha(pixel) > 200 && qGreen(pixel) > 150 && qRed(pixel) < 100; }

// The window belongs to each test's own body, so it is gone before TearDown runs and before the
// members it was built from.
class Roads : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    qApp->setStyleSheet(readTextFileCached(QStringLiteral(":/Files/MainWindow.css")));
    document = std::make_shared<MtrDocument>();
    document->setShortcutsController(std::make_shared<ShortcutsController>());
  }
  void TearDown() override {
    MtrApplication::makeFileMenu(nullptr, nullptr);
    qApp->setStyleSheet(QString());
  }

  // As the program starts: the project first, then the dashboard and the
  // window over it.
  std::unique_ptr<MainAppWindow> start(int mode, const QString& path) {
    EXPECT_EQ(createStartupProject(*document, mode, path), 0);
    dashboard = std::make_shared<MtrDashboard>(document);
    dashboard->setHostedPages(std::make_shared<HostedPages>());
    // The recorder listens before the window exists, so notifications sent while the window is
    // built and the photo loads are kept for received().
    records.setModel(dashboard->model(), {DataTypeDocument, DataTypeForegroundLayer});
    auto window = std::make_unique<MainAppWindow>(document, dashboard, path);
    document->setMainWindow(window.get());
    window->setWindowState(Qt::WindowNoState);
    window->resize(1280, 800);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
  }

  // Clicks the tool's button as a user would, then looks up the panel that section holds. The
  // result is null when the panel is of another type, so callers check it.
  template <class Panel>
  Panel* openToolset(MainAppWindow* window, int toolset) {
    QTest::mouseClick(window->editScreen()->toolsetWidget()->button(toolset), Qt::LeftButton);
    QCoreApplication::processEvents();
    return qobject_cast<Panel*>(window->toolbox()->section(toolset)->panel());
  }

  MediaTreeWidget* importList(MainAppWindow* window) {
    auto* import = openToolset<ImportControls>(window, app::ToolsetImport);
    auto* page = import ? qobject_cast<MultipleImport*>(import->foregroundPage()) : nullptr;
    return page ? page->tree() : nullptr;
  }

  // Searches everything recorded since start() and removes nothing, so a notification that came
  // before the wait began still counts. A null id matches a notification for whatever layer.
  bool received(DataType type, DataField field, const QUuid& id = QUuid()) const {
    for (const Notification& n : records.records) {
      if (n.type == type && n.field == field && (id.isNull() || n.id == id)) return true;
    }
    return false;
  }

  std::shared_ptr<app::ForegroundImageLayerList> foregrounds() const {
    return document->project()->layerManager()->foregroundLayerList();
  }

  QTemporaryDir folder;
  std::shared_ptr<MtrDocument> document;
  std::shared_ptr<MtrDashboard> dashboard;
  test::Recorder<> records{"records", nullptr};
  test::ScopedPrompter prompts;
};

TEST_F(Roads, APhotoNamedAtStartUpBecomesTheKeyedForegroundOnTheCanvas) {
  const QString photo = folder.filePath("Bride.png");
  {
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(greenBackdropPng());
  }
  auto window = start(app::kOpenImageFile, photo);
  ASSERT_EQ(window->windowSystemModel()->screen(), ScreenEdit);

  MediaTreeWidget* list = importList(window.get());
  ASSERT_TRUE(list);
  ASSERT_EQ(foregrounds()->layers().size(), 1);
  const auto layer = foregrounds()->layers().front();
  EXPECT_EQ(document->project()->layerManager()->currentForegroundId(), layer->id());
  TreeWidgetItem* row = list->itemForId(layer->id());
  ASSERT_TRUE(row);
  EXPECT_EQ(QFileInfo(row->fullPath()), QFileInfo(photo));

  ImageLayerTreeWidget* shown = list->rowForId(layer->id());
  ASSERT_TRUE(shown);
  // The thumbnail's result is looked at only after its notification, since loading may still be
  // under way when the row appears.
  ASSERT_TRUE(eventually([&] { return received(DataTypeForegroundLayer, DataFieldThumbnailLoaded, layer->id()); }));
  EXPECT_EQ(shown->thumbnailResult(), app::kIoSuccess);
  ASSERT_TRUE(shown->thumbnail());
  EXPECT_FALSE(shown->thumbnail()->isLoading());
  ASSERT_TRUE(eventually([&] { return layer->size() == QSize(120, 80); }));
  ASSERT_TRUE(eventually([&] { return received(DataTypeDocument, DataFieldLoadLayerImage); }));
  for (const Notification& n : records.records) {
    if (n.type == DataTypeDocument && n.field == DataFieldLoadLayerImage) {
      EXPECT_FALSE(n.value.toList().isEmpty());
    }
  }

  // Wherever the canvas sits in the rendered picture: the subject is drawn
  // over what was only the checkerboard, and the backdrop is keyed away.
  auto* scene = qobject_cast<CanvasScene*>(window->editScreen()->viewer()->view()->scene());
  ASSERT_TRUE(scene);
  // Looks at every second pixel in both directions, a quarter of the picture, and fetches the
  // picture anew on each call so that a repeated wait sees fresh renderings.
  const auto count = [scene](bool (*kind)(QRgb)) {
    const QImage& picture = scene->picture();
    int found = 0;
    for (int y = 0; y < picture.height(); y += 2) {
      for (int x = 0; x < picture.width(); x += 2) found += kind(picture.pixel(x, y)) ? 1 : 0;
    }
    return found;
  };
  // The subject has to be seen first: a canvas not yet drawn holds no green either, and the zero
  // below would then prove nothing.
  ASSERT_TRUE(eventually([&] { return scene->isReady() && count(isRed) > 0; }));
  EXPECT_EQ(count(isBackdrop), 0);

  // The answer has to be queued before close(), which asks about the unsaved changes through the
  // scripted prompter.
  prompts->buttons.push_back(QMessageBox::Discard);
  window->close();
}

TEST_F(Roads, APhotoDroppedIntoTheHotFolderIsImportedAndExportedAutomatically) {
  QDir root(folder.path());
  ASSERT_TRUE(root.mkpath("hot") && root.mkpath("autoExport"));
  const QString hot = root.filePath("hot");
  const QString exports = root.filePath("autoExport");
  auto window = start(app::kOpenProjectFile, QString());
  QTest::mouseClick(window->ribbon()->screenButton(ScreenEdit), Qt::LeftButton);
  // Format 4 gives the .jpg ending, and the prefix and suffix the rest, of the file name expected
  // further down.
  document->project()->exportSettings().setFormat(4);
  document->project()->exportSettings().setPrefix(L"Studio_");
  document->project()->exportSettings().setSuffix(L"_keyed");

  // The hot folder, through the Import page's switch and folder button.
  auto* import = openToolset<ImportControls>(window.get(), app::ToolsetImport);
  ASSERT_TRUE(import);
  auto* page = qobject_cast<MultipleImport*>(import->foregroundPage());
  ASSERT_TRUE(page && page->hotFolderSwitch() && page->browseButton());
  page->hotFolderSwitch()->click();
  ASSERT_TRUE(foregrounds()->isUsingHotFolder());
  // The scripted prompter hands out queued answers, so the folder is in place before the click
  // that asks for it.
  prompts->files.push_back(hot);
  page->browseButton()->click();
  ASSERT_EQ(foregrounds()->hotFolderDirectory(), hot);
  EXPECT_EQ(page->hotFolderField()->text(), hot);

  // The automatic export, into its own folder.
  auto* output = openToolset<ExportControls>(window.get(), app::ToolsetBatchExport);
  ASSERT_TRUE(output);
  auto* exportPage = qobject_cast<MultipleExport*>(output->exportPage());
  ASSERT_TRUE(exportPage);
  prompts->files.push_back(exports);
  // The export is running before any photo exists, so what it writes can only come from the import
  // that follows.
  exportPage->SlotStartAutoExport();
  ASSERT_TRUE(exportPage->runningThread());
  ASSERT_TRUE(foregrounds()->isAutoExporting());
  EXPECT_TRUE(prompts->files.empty());

  // A camera tether writes the photo in pieces.
  const QByteArray bytes = greenBackdropPng();
  const QString photo = QDir(hot).filePath("Groom.png");
  {
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.left(bytes.size() / 2));
    // flush() hands the first half to the file, and the wait runs the event loop, so the program
    // has the chance to notice an unfinished PNG and has to cope with it.
    file.flush();
    QTest::qWait(400);
    // Both cuts use the same rounded-down half, so no byte is lost or doubled: 301 bytes would go
    // out as 150 and then 151.
    file.write(bytes.mid(bytes.size() / 2));
  }

  ASSERT_TRUE(eventually([&] { return foregrounds()->layers().size() == 1; }));
  const auto layer = foregrounds()->layers().front();
  EXPECT_EQ(QFileInfo(layer->path()), QFileInfo(photo));
  EXPECT_TRUE(page->tree()->itemForId(layer->id()));
  EXPECT_TRUE(exportPage->tree()->itemForId(layer->id()));
  const QString exported = QDir(exports).filePath(QStringLiteral("Studio_%1_keyed.jpg").arg(layer->name()));
  ASSERT_TRUE(eventually([&] { return QFile::exists(exported); }));
  // The file can exist while it is still being written, so the layer's exported mark is awaited
  // before the picture is read.
  ASSERT_TRUE(eventually([&] { return layer->isExported(); }));
  EXPECT_TRUE(exportPage->tree()->itemForId(layer->id())->isExported());
  // The whole listing is compared, so a second export or a leftover file under another name fails
  // the test too.
  EXPECT_EQ(QDir(exports).entryList(QDir::Files), QStringList{QFileInfo(exported).fileName()});
  QImage written(exported);
  // A file that cannot be decoded loads as a null image of size 0 by 0, so this check covers
  // reading it back as well.
  EXPECT_EQ(written.size(), QSize(120, 80));

  exportPage->SlotCancelBatchExport();
  // The thread may not end on the spot; the event loop runs until the page lets go of it, and only
  // then is the window closed.
  ASSERT_TRUE(eventually([&] { return !exportPage->runningThread(); }));
  EXPECT_FALSE(foregrounds()->isAutoExporting());
  EXPECT_TRUE(prompts->buttons.empty() && prompts->choices.empty());

  prompts->buttons.push_back(QMessageBox::Discard);
  window->close();
}

}  // namespace

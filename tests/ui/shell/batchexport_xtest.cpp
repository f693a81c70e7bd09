// The Import and Batch Export toolsets and the export commands' message boxes in the
// real window on an X server, with their pictures left in the build folder
// for a look by eye.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <cstring>

#include "app/files/imagefiles.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "ui/base/mediaactions.h"
#include "ui/base/shortcutscontroller.h"
#include "ui/canvas/canvasscene.h"
#include "ui/canvas/canvasview.h"
#include "ui/base/theme.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/media/multipleimport.h"
#include "ui/output/exportcommands.h"
#include "ui/output/exportprogressdialog.h"
#include "ui/output/multipleexport.h"
#include "ui/output/multipleexportsettingswidget.h"
#include "ui/panels/exportcontrols.h"
#include "ui/panels/importcontrols.h"
#include "ui/panels/layerpropertieswidget.h"
#include "ui/panels/layerscontrols.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/panels/overlaycontrols.h"
#include "ui/panels/singleimport.h"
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
#include "../output/outputtestsupport.h"
#include "../scriptedprompter.h"
#include "shelltestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;
using mtr::ui::MainAppWindow;

namespace {

QString buildPath(const QString& name) { return QDir(QStringLiteral(MATTORA_BUILD_DIR)).filePath(name); }

// Answers from the script like the scripted prompter, but first shows each
// message box as the real prompter builds it and leaves its picture behind.
class ShootingPrompter : public test::ScriptedPrompter {
public:
  QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                      const QString& text, QMessageBox::StandardButtons buttons,
                                      QMessageBox::StandardButton defaultButton) override {
    {
      // The failures are made with a file size limit; the picture must not
      // be cut by it.
      rlimit limit{};
      getrlimit(RLIMIT_FSIZE, &limit);
      const rlimit previous = limit;
      limit.rlim_cur = limit.rlim_max;
      setrlimit(RLIMIT_FSIZE, &limit);
      QMessageBox box(icon, title, text, buttons, parent);
      box.setDefaultButton(defaultButton);
      box.show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
      QCoreApplication::processEvents();
      const QString path = buildPath(QStringLiteral("exportmessage_%1.png").arg(++shots));
      EXPECT_TRUE(box.grab().save(path, "PNG")) << path.toStdString();
      sizes << box.size();
      setrlimit(RLIMIT_FSIZE, &previous);
    }
    return ScriptedPrompter::message(parent, icon, title, text, buttons, defaultButton);
  }

  int shots = 0;
  QList<QSize> sizes;
};

class BatchExportOnScreen : public ::testing::Test {
protected:
  void SetUp() override { qApp->setStyleSheet(readTextFileCached(QStringLiteral(":/Files/MainWindow.css"))); }
  void TearDown() override {
    MtrApplication::makeFileMenu(nullptr, nullptr);
    qApp->setStyleSheet(QString());
  }

  std::unique_ptr<MainAppWindow> show(const std::shared_ptr<MtrDocument>& document,
                                      const std::shared_ptr<MtrDashboard>& dashboard) {
    auto window = std::make_unique<MainAppWindow>(document, dashboard, QString());
    document->setMainWindow(window.get());
    window->setWindowState(Qt::WindowNoState);
    window->resize(1280, 800);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::mouseClick(window->ribbon()->screenButton(ScreenEdit), Qt::LeftButton);
    return window;
  }
};

TEST_F(BatchExportOnScreen, TheHostsShowTheirPagesAndTheExportOptionsStandAboveTheExportPage) {
  auto document = std::make_shared<MtrDocument>();
  document->setShortcutsController(std::make_shared<ShortcutsController>());
  ASSERT_EQ(createStartupProject(*document, app::kOpenProjectFile, QString()), 0);
  document->project()->exportSettings().setFormat(4);
  document->project()->exportSettings().setPrefix(L"Studio_");
  auto dashboard = std::make_shared<MtrDashboard>(document);
  dashboard->setHostedPages(std::make_shared<HostedPages>());
  test::ScopedPrompter prompts;
  auto window = show(document, dashboard);

  QTest::mouseClick(window->editScreen()->toolsetWidget()->button(app::ToolsetBatchExport), Qt::LeftButton);
  QCoreApplication::processEvents();
  auto* panel = qobject_cast<ExportControls*>(window->toolbox()->section(app::ToolsetBatchExport)->panel());
  ASSERT_TRUE(panel);
  auto* options = qobject_cast<MultipleExportSettingsWidget*>(panel->settingsPage());
  ASSERT_TRUE(options && qobject_cast<MultipleExport*>(panel->exportPage()));
  EXPECT_TRUE(options->isVisible());
  const QRect shown(options->mapTo(window.get(), QPoint(0, 0)), options->size());
  EXPECT_TRUE(window->rect().contains(shown)) << "the options fit in the window";
  EXPECT_GE(options->width(), 300);
  EXPECT_EQ(panel->exportPage()->y(), options->geometry().bottom() + 1) << "the export page follows at once";

  const QString picture = buildPath(QStringLiteral("batchexport_toolset.png"));
  EXPECT_TRUE(window->grab().save(picture, "PNG")) << picture.toStdString();
  EXPECT_TRUE(window->toolbox()->grab().save(buildPath(QStringLiteral("batchexport_options.png")), "PNG"));

  // The Import toolset beside it: the tab strip over the (still empty) lists.
  QTest::mouseClick(window->editScreen()->toolsetWidget()->button(app::ToolsetImport), Qt::LeftButton);
  QCoreApplication::processEvents();
  auto* import = qobject_cast<ImportControls*>(window->toolbox()->section(app::ToolsetImport)->panel());
  ASSERT_TRUE(import);
  EXPECT_TRUE(qobject_cast<MultipleImport*>(import->foregroundPage()));
  EXPECT_TRUE(import->foregroundPage()->isVisible());
  EXPECT_TRUE(window->toolbox()->grab().save(buildPath(QStringLiteral("import_toolset.png")), "PNG"));
}

TEST_F(BatchExportOnScreen, TheExportMessageBoxesAsThePhotographerSeesThem) {
  test::ExportFixture f;
  auto dashboard = std::make_shared<MtrDashboard>(f.document);
  auto window = show(f.document, dashboard);
  auto shooting = std::make_unique<ShootingPrompter>();
  ShootingPrompter* prompts = shooting.get();
  std::unique_ptr<Prompter> previous = setPrompter(std::move(shooting));
  // The window's model: the canvas hears through it that an export runs.
  const auto model = dashboard->model();

  // A file that cannot be written.
  f.project->exportSettings().setFormat(4);
  prompts->files.push_back(f.path("keyed.jpg"));
  prompts->buttons.push_back(QMessageBox::Ok);
  {
    test::FileSizeLimit limit(100);
    exportCanvas(model, window.get());
  }

  // The picture is written, but the photo's metadata can no longer be read:
  // its file was replaced after the photo was loaded.
  Magick::Image photo;
  ASSERT_EQ(app::loadPhoto(f.photo, photo), app::kIoSuccess);
  ASSERT_EQ(f.document->renderProcessor()->loadLayerImage(
                f.project->layerManager()->foregroundLayer(f.foregroundId()), photo),
            0);
  ASSERT_TRUE(app::test::writeFile(f.photo, "no longer a photo"));
  f.project->exportSettings().setPreserveExifData(true);
  prompts->files.push_back(f.path("keyed.jpg"));
  prompts->buttons.push_back(QMessageBox::Ok);
  exportCanvas(model, window.get());
  EXPECT_TRUE(QFile::exists(f.path("keyed.jpg")));

  // Send Back that fails.
  prompts->buttons.push_back(QMessageBox::Ok);
  {
    test::FileSizeLimit limit(100);
    exportToImageEditor(model, window.get());
  }

  EXPECT_EQ(prompts->log,
            (QStringList{"save:Save Image As",
                         "message:The following image could not be saved:\n\n" + f.path("keyed.jpg") + "\n\n" +
                             QString::fromLocal8Bit(std::strerror(EFBIG)),
                         "save:Save Image As",
                         "message:Foreground layer EXIF/XMP/IPTC data could not be preserved for this image:\n\n" +
                             f.path("keyed.jpg"),
                         "message:Mattora failed to export the image back to Photoshop"}));
  EXPECT_EQ(prompts->lastTitle, QStringLiteral("Mattora 6 Pro"));
  for (const QSize& size : prompts->sizes) EXPECT_LE(size.width(), 800) << "a box no wider than a dialog";
  setPrompter(std::move(previous));
}

// A project with a frame overlay and a framing layer fitted to each photo,
// opened as the program opens one, then a batch of both photos through the
// Batch Export page while the first is on show: the batch gives back what
// the window decoded and kept while it runs and learns each photo's fitted
// placements, and once it has ended the canvas shows, pixel for pixel, what
// it showed before.
TEST_F(BatchExportOnScreen, TheCanvasAfterABatchIsTheCanvasBeforeIt) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString projectFile = QDir(folder.path()).filePath(QStringLiteral("framed.mtr6pro"));
  // Two figures before a green screen and a frame, an opaque border round a
  // transparent window.
  const auto portrait = [&](const QString& name, QColor figure, QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(40, 200, 60));
    for (int y = size.height() / 4; y < size.height(); ++y)
      for (int x = size.width() / 3; x < size.width() * 2 / 3; ++x) picture.setPixelColor(x, y, figure);
    const QString path = QDir(folder.path()).filePath(name);
    EXPECT_TRUE(picture.save(path, "PNG"));
    return path;
  };
  const QString photos[] = {portrait(QStringLiteral("anna.png"), QColor(200, 90, 60), QSize(480, 320)),
                            portrait(QStringLiteral("bert.png"), QColor(60, 90, 200), QSize(240, 360))};
  const QString frame = QDir(folder.path()).filePath(QStringLiteral("frame.png"));
  {
    QImage border(QSize(600, 400), QImage::Format_ARGB32);
    border.fill(QColor(245, 240, 230));
    for (int y = 40; y < 360; ++y)
      for (int x = 40; x < 560; ++x) border.setPixel(x, y, qRgba(0, 0, 0, 0));
    ASSERT_TRUE(border.save(frame, "PNG"));
  }
  const QString innerLine = QDir(folder.path()).filePath(QStringLiteral("line.png"));
  {
    QImage line(QSize(600, 400), QImage::Format_ARGB32);
    line.fill(Qt::transparent);
    for (int y = 50; y < 350; ++y)
      for (int x = 50; x < 550; ++x)
        if (x < 54 || x >= 546 || y < 54 || y >= 346) line.setPixel(x, y, qRgba(30, 30, 30, 255));
    ASSERT_TRUE(line.save(innerLine, "PNG"));
  }
  test::ScopedPrompter prompts;

  // The project made and saved in one window.
  {
    auto document = std::make_shared<MtrDocument>();
    document->setShortcutsController(std::make_shared<ShortcutsController>());
    ASSERT_EQ(createStartupProject(*document, app::kOpenProjectFile, QString()), 0);
    auto dashboard = std::make_shared<MtrDashboard>(document);
    dashboard->setHostedPages(std::make_shared<HostedPages>());
    auto window = show(document, dashboard);
    const auto model = dashboard->model();
    const auto layers = document->project()->layerManager();
    QTest::mouseClick(window->editScreen()->toolsetWidget()->button(app::ToolsetImport), Qt::LeftButton);
    importImageFiles(model, DataTypeForegroundLayer, {photos[0], photos[1]});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          const auto list = layers->foregroundLayerList()->layers();
          return list.size() == 2 && list[0]->size().isValid() && list[1]->size().isValid();
        },
        60000));
    for (const auto& layer : layers->foregroundLayerList()->layers()) {
      layer->setBatched(true);
      model->notify(Notification(DataTypeForegroundLayer, layer->id(), DataFieldBatched, true, 1));
    }
    QTest::mouseClick(window->editScreen()->toolsetWidget()->button(app::ToolsetOverlay), Qt::LeftButton);
    auto* overlayPanel = qobject_cast<OverlayControls*>(window->toolbox()->section(app::ToolsetOverlay)->panel());
    ASSERT_TRUE(overlayPanel);
    overlayPanel->imageSlot()->SlotChangeImage(frame);
    ASSERT_TRUE(layers->overlayLayer());
    // Fitted to the photo, as a frame round it is: to each photo its own.
    const auto fitToForeground = [](QWidget* panel) {
      for (QComboBox* fitTo : panel->findChildren<QComboBox*>()) {
        const int foreground = fitTo->findText(QStringLiteral("Foreground"));
        if (foreground >= 0) fitTo->setCurrentIndex(foreground);
      }
      QCheckBox* fit = nullptr;
      for (QCheckBox* box : panel->findChildren<QCheckBox*>()) {
        if (box->text() == QStringLiteral("Fit to")) fit = box;
      }
      ASSERT_TRUE(fit);
      fit->setChecked(true);
    };
    fitToForeground(overlayPanel);
    // A second frame, a dark line inside the first, as a layer of its own.
    QTest::mouseClick(window->editScreen()->toolsetWidget()->button(app::ToolsetLayers), Qt::LeftButton);
    auto* layersPanel = qobject_cast<LayersControls*>(window->toolbox()->section(app::ToolsetLayers)->panel());
    ASSERT_TRUE(layersPanel);
    const QUuid line = layersPanel->SlotAddNewLayer();
    ASSERT_FALSE(line.isNull());
    layersPanel->properties()->SlotChangeImage(innerLine);
    ASSERT_FALSE(layers->imageLayer(line)->path().isEmpty());
    fitToForeground(layersPanel->properties());
    QTest::mouseClick(window->editScreen()->toolsetWidget()->button(app::ToolsetBatchExport), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(document->project()->save(projectFile, QCoreApplication::applicationVersion(), false,
                                        QStringLiteral("6.0")),
              0);
    prompts->buttons.push_back(QMessageBox::Discard);
    window->close();
  }

  // Opened as the program opens a project it is started with.
  auto document = std::make_shared<MtrDocument>();
  document->setShortcutsController(std::make_shared<ShortcutsController>());
  ASSERT_EQ(createStartupProject(*document, app::kOpenProjectFile, projectFile), 0);
  auto dashboard = std::make_shared<MtrDashboard>(document);
  dashboard->setHostedPages(std::make_shared<HostedPages>());
  auto window = show(document, dashboard);
  const auto layers = document->project()->layerManager();
  ASSERT_TRUE(layers->overlayLayer());
  auto* view = qobject_cast<CanvasView*>(window->editScreen()->viewer()->view());
  ASSERT_TRUE(view);
  auto* scene = qobject_cast<CanvasScene*>(view->scene());
  ASSERT_TRUE(scene);
  // The project's pictures are decoded behind the window and each arrives
  // in an event of its own: the canvas has drawn them all once every layer
  // it shows has its pixels and no render waits (nor the photo's key).
  const auto shown = [&] {
    const app::RenderProcessor* processor = document->renderProcessor().get();
    const auto loaded = [&](const app::ImageLayerPtr& layer) {
      return !layer || !layer->isEnabled() || layer->path().isEmpty() || processor->isLayerLoaded(layer->id());
    };
    if (!processor || !processor->isLayerLoaded(layers->currentForegroundId())) return false;
    for (const auto& layer : layers->imageLayerList()->layers())
      if (layer->type() == app::kPlainImageLayer && !loaded(layer)) return false;
    return loaded(layers->overlayLayer()) &&
           (!layers->imageLayerList()->isGlobalBackgroundEnabled() || loaded(layers->currentBackgroundLayer()));
  };
  const auto canvasShot = [&] {
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return shown() && scene->isReady() && !scene->isZooming() && !scene->isSuspended() &&
                 !scene->isKeying() && scene->pendingRequest() == 1;
        },
        60000));
    return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return !layers->currentForegroundId().isNull(); }, 60000));
  // The first photo on show: the batch ends on the other one, whose frame
  // is fitted differently.
  const QUuid first = layers->foregroundLayerList()->layers().first()->id();
  if (layers->currentForegroundId() != first)
    dashboard->model()->notify(Notification(DataTypeForegroundLayer, first, DataFieldPreviousNextLayer, QVariant(), 1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return layers->currentForegroundId() == first; }, 60000));
  const QImage before = canvasShot();
  // The frame must be on the canvas for the comparison to say anything.
  const auto framePixels = [](const QImage& shot) {
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) count += QColor(shot.pixel(x, y)).lightness() > 220;
    return count;
  };
  ASSERT_GT(framePixels(before), 5000) << "the frame on the canvas";

  // The batch, run from its page into a folder chosen in the chooser.
  QTest::mouseClick(window->editScreen()->toolsetWidget()->button(app::ToolsetBatchExport), Qt::LeftButton);
  auto* panel = qobject_cast<ExportControls*>(window->toolbox()->section(app::ToolsetBatchExport)->panel());
  ASSERT_TRUE(panel);
  auto* page = qobject_cast<MultipleExport*>(panel->exportPage());
  ASSERT_TRUE(page);
  const QString exports = QDir(folder.path()).filePath(QStringLiteral("exports"));
  ASSERT_TRUE(QDir().mkpath(exports));
  prompts->files.push_back(exports);
  QAbstractButton* run = nullptr;
  for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
    if (button->isVisible() && button->text() == QStringLiteral("Batch Export")) run = button;
  }
  ASSERT_TRUE(run);
  QTest::mouseClick(run, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QDir(exports).entryList(QDir::Files).size() == 2; }, 60000));
  auto* progress = window->findChild<ExportProgressDialog*>();
  ASSERT_TRUE(progress);
  ASSERT_TRUE(QTest::qWaitFor([&] { return progress->state() == ExportProgressDialog::Complete; }, 60000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return run->isEnabled(); }, 60000));

  const QImage after = canvasShot();
  ASSERT_EQ(after.size(), before.size());
  int differing = 0;
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x) differing += after.pixel(x, y) != before.pixel(x, y);
  if (differing) {
    before.save(buildPath(QStringLiteral("batch-canvas-before.png")));
    after.save(buildPath(QStringLiteral("batch-canvas-after.png")));
  }
  EXPECT_EQ(differing, 0) << "pixels of the canvas changed by the batch";
  EXPECT_EQ(framePixels(after), framePixels(before));
  progress->close();
  prompts->buttons.push_back(QMessageBox::Discard);
  window->close();
}

}  // namespace

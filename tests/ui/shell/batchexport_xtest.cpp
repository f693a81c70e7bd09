// The Import and Batch Export toolsets and the export commands' message boxes in the
// real window on an X server, with their pictures left in the build folder
// for a look by eye.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include "app/files/imagefiles.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/shortcutscontroller.h"
#include "ui/base/theme.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/media/multipleimport.h"
#include "ui/output/exportcommands.h"
#include "ui/output/multipleexport.h"
#include "ui/output/multipleexportsettingswidget.h"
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

  // A file that cannot be written.
  f.project->exportSettings().setFormat(4);
  prompts->files.push_back(f.path("keyed.jpg"));
  prompts->buttons.push_back(QMessageBox::Ok);
  {
    test::FileSizeLimit limit(100);
    exportCanvas(f.model, window.get());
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
  exportCanvas(f.model, window.get());
  EXPECT_TRUE(QFile::exists(f.path("keyed.jpg")));

  // Send Back that fails.
  prompts->buttons.push_back(QMessageBox::Ok);
  {
    test::FileSizeLimit limit(100);
    exportToImageEditor(f.model, window.get());
  }

  EXPECT_EQ(prompts->log,
            (QStringList{"save:Save Image As",
                         "message:The following image could not be saved:\n\n" + f.path("keyed.jpg"),
                         "save:Save Image As",
                         "message:Foreground layer EXIF/XMP/IPTC data could not be preserved for this image:\n\n" +
                             f.path("keyed.jpg"),
                         "message:Mattora failed to export the image back to Photoshop"}));
  EXPECT_EQ(prompts->lastTitle, QStringLiteral("Mattora 6 Pro"));
  for (const QSize& size : prompts->sizes) EXPECT_LE(size.width(), 800) << "a box no wider than a dialog";
  setPrompter(std::move(previous));
}

}  // namespace

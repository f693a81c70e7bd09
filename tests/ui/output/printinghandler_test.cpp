#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/files/imagefiles.h"
#include "app/project/canvas.h"
#include "app/project/documentresources.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "ui/base/resourcebundles.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/output/printinghandler.h"
#include "ui/panels/canvassizecontrols.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/widgets/choicecontrols.h"
#include "printedpdf.h"
#include "../../app/rendertestsupport.h"
#include "../model/modeltestsupport.h"
#include "../scriptedprompter.h"

using namespace mtr::ui::common;

TEST(PrintingHandler, KeepsThePhysicalSizeWhenClearlySmallerOrLargerElseCoversThePage) {
  struct Case {
    const char* name;
    QSize picture;
    int printerDpi;
    int canvasDpi;
    QSize page;
    QPoint margins;
    QRect expected;
  };
  const QSize a4At600(4961, 7016);
  const Case cases[] = {
      {"6 x 4 in at 300 dpi on 6 x 4 in paper: covers", QSize(1800, 1200), 300, 300, QSize(1800, 1200), QPoint(),
       QRect(0, 0, 1800, 1200)},
      {"the same on a 600 dpi printer", QSize(1800, 1200), 600, 300, QSize(3600, 2400), QPoint(),
       QRect(0, 0, 3600, 2400)},
      {"2 x 2 in on A4: physical size at the margin corner", QSize(600, 600), 600, 300, a4At600, QPoint(100, 100),
       QRect(100, 100, 1200, 1200)},
      {"no canvas resolution: pixels one to one", QSize(500, 400), 600, 0, QSize(1000, 1000), QPoint(20, 30),
       QRect(20, 30, 500, 400)},
      {"clearly larger both ways: physical size, cropped by the page", QSize(3000, 4000), 300, 300,
       QSize(1000, 1000), QPoint(20, 30), QRect(20, 30, 3000, 4000)},
      {"larger one way only: covers, centred", QSize(2000, 500), 300, 300, QSize(1000, 1000), QPoint(),
       QRect(-1500, 0, 4000, 1000)},
      {"less than 5 % smaller: covers, centred", QSize(980, 960), 300, 300, QSize(1000, 1000), QPoint(),
       QRect(-10, 0, 1020, 1000)},
      {"exactly 5 % smaller: physical size", QSize(950, 950), 300, 300, QSize(1000, 1000), QPoint(),
       QRect(0, 0, 950, 950)},
      {"less than 5 % larger: covers", QSize(1040, 1040), 300, 300, QSize(1000, 1000), QPoint(5, 5),
       QRect(5, 5, 1000, 1000)},
      {"no picture", QSize(), 300, 300, QSize(1000, 1000), QPoint(), QRect()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double factor = PrintingHandler::printFactor(c.printerDpi, c.canvasDpi);
    EXPECT_EQ(PrintingHandler::placement(c.picture, factor, c.page, c.margins), c.expected);
  }
}

TEST(PrintingHandler, TheGreetingCardsFrontLiesTurnedOnTheLowerHalfOfTheSheet) {
  auto document = std::make_shared<MtrDocument>();
  int result = -1;
  auto project = std::make_shared<mtr::app::Project>(&result);
  document->setProject(project);
  auto model = std::make_shared<MattoraModel>(document);
  mtr::app::Canvas& canvas = project->canvas();
  canvas.setDpi(100);
  canvas.setActualSize(200, 300);
  canvas.setOrientation(1);
  canvas.setPrintAsCard(true);
  // The card's front: half the sheet, turned.
  QImage front(150, 200, QImage::Format_ARGB32);
  front.fill(QColor(200, 30, 30));
  PrintingHandler handler(model);
  for (int type : {0, 2}) {
    SCOPED_TRACE(type);
    canvas.setCanvasDimensionType(type);
    QImage page(200, 300, QImage::Format_ARGB32);
    page.fill(Qt::black);
    {
      QPainter painter(&page);
      handler.paintPicture(painter, page.size(), QPoint(), 100, front);
    }
    if (type == 0) {
      EXPECT_EQ(page.pixelColor(100, 75), QColor(Qt::white));
      EXPECT_EQ(page.pixelColor(100, 225), QColor(200, 30, 30));
      // 150 x 200 turned is 200 x 150: the whole lower half.
      EXPECT_EQ(page.pixelColor(100, 146), QColor(Qt::white));
      EXPECT_EQ(page.pixelColor(100, 154), QColor(200, 30, 30));
    } else {
      // Not a card canvas: the picture at its size, the page around it untouched.
      EXPECT_EQ(page.pixelColor(75, 100), QColor(200, 30, 30));
      EXPECT_EQ(page.pixelColor(180, 250), QColor(Qt::black));
    }
  }
}

TEST(PrintingHandler, SettersReachThePrinterAndNothingPrintsWithoutAProject) {
  auto document = std::make_shared<MtrDocument>();
  auto model = std::make_shared<MattoraModel>(document);
  PrintingHandler handler(model);
  handler.setResolution(150);
  handler.setResolution(0);  // a photo without a resolution: the printer keeps its own
  handler.setOrientation(1);
  handler.setPageSize(QPageSize::A5);
  EXPECT_EQ(handler.printer()->resolution(), 150);
  EXPECT_EQ(handler.printer()->pageLayout().orientation(), QPageLayout::Landscape);
  EXPECT_EQ(handler.printer()->pageLayout().pageSize().id(), QPageSize::A5);
  handler.setOrientation(0);
  EXPECT_EQ(handler.printer()->pageLayout().orientation(), QPageLayout::Portrait);
  EXPECT_FALSE(handler.printCanvas());
}

namespace {

// A project opened from one small green photo, with its render processor and
// model, as the printing commands find it.
struct OnePhotoDocument {
  QTemporaryDir folder;
  std::shared_ptr<MtrDocument> document = std::make_shared<MtrDocument>();
  std::shared_ptr<MattoraModel> model;
  bool opened = false;

  OnePhotoDocument() {
    registerResourceBundles();
    mtr::app::initializeMagick();
    const QString photo = folder.filePath("photo.png");
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(QColor(30, 200, 40));
    if (!picture.save(photo)) return;
    int result = -1;
    auto project = std::make_shared<mtr::app::Project>(mtr::app::kOpenImageFile, photo, &result);
    if (result != 0) return;
    document->setProject(project);
    document->setRenderProcessor(
        std::make_shared<mtr::app::RenderProcessor>(project, 1, QRect(0, 0, 1280, 800), QString()));
    model = std::make_shared<MattoraModel>(document);
    opened = true;
  }
};

}  // namespace

TEST(PrintingHandler, RendersThePictureOffTheGuiThreadAndAnnouncesTheJob) {
  OnePhotoDocument one;
  ASSERT_TRUE(one.opened);
  auto& document = one.document;
  auto& model = one.model;
  test::Recorder<> records("canvas", nullptr);
  records.setModel(model, {DataTypeForegroundLayer, DataTypeDocument});

  test::ScopedPrompter prompts;
  prompts->dialogResults.push_back(QDialog::Rejected);  // the print dialog, cancelled
  PrintingHandler handler(model);
  EXPECT_TRUE(handler.printCanvas());
  EXPECT_EQ(prompts->log.size(), 1);
  ASSERT_EQ(records.records.size(), 4u);
  EXPECT_EQ(records.records[0].field, DataFieldJobRunning);
  EXPECT_TRUE(records.records[0].value.toBool());
  EXPECT_FALSE(records.records[1].value.toBool());
  EXPECT_EQ(records.records[1].id, document->id());
  // Then the canvas renders again.
  EXPECT_EQ(records.records[2].field, DataFieldForegroundRenderChanged);
  EXPECT_EQ(records.records[3].field, DataFieldCompositeRenderChanged);
}

using mtr::ui::common::test::PrintedPdf;
using mtr::ui::common::test::printedArea;
using mtr::ui::common::test::readPrintedPdf;

// A landscape photo made into the canvas with "As Foreground" at 150 dpi is
// 10 x 6.7 inches: on a portrait A4 page it would be scaled to cover the page
// and lose half its width. The Canvas panel turns the printer's page with the
// canvas, so it prints whole on a landscape page, under the project's name.
TEST(PrintingHandler, ALandscapeCanvasPrintsWholeOnALandscapePage) {
  registerResourceBundles();
  mtr::app::initDocumentResources();
  mtr::app::initializeMagick();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString photo = folder.filePath("wedding.png");
  QImage picture(1500, 1000, QImage::Format_RGB32);
  picture.fill(QColor(150, 30, 30));
  ASSERT_TRUE(picture.save(photo));

  auto document = std::make_shared<MtrDocument>();
  int result = -1;
  auto project = std::make_shared<mtr::app::Project>(mtr::app::kOpenImageFile, photo, &result);
  ASSERT_EQ(result, 0);
  document->setProject(project);
  document->setRenderProcessor(
      std::make_shared<mtr::app::RenderProcessor>(project, 1, QRect(0, 0, 1280, 800), QString()));
  const auto layers = project->layerManager();
  const auto foreground = layers->foregroundLayer(layers->currentForegroundId());
  foreground->setSize(picture.size());
  ASSERT_EQ(document->renderProcessor()->loadLayerImage(foreground, mtr::app::test::decoded(photo)), 0);
  // A dark backdrop of the photo's size, so the whole canvas prints ink.
  const QString backdropPath = folder.filePath("backdrop.png");
  QImage backdrop(picture.size(), QImage::Format_RGB32);
  backdrop.fill(QColor(20, 30, 90));
  ASSERT_TRUE(backdrop.save(backdropPath));
  const auto background = mtr::app::test::addBackground(*project, backdropPath, backdrop.size());
  ASSERT_EQ(document->renderProcessor()->loadLayerImage(background, mtr::app::test::decoded(backdropPath)), 0);
  project->canvas().setDpi(150);

  MtrDashboard dashboard(document);
  auto handler = std::make_shared<PrintingHandler>(dashboard.model());
  dashboard.setPrintingHandler(handler);
  QWidget section;
  auto* panel = dynamic_cast<CanvasSizeControls*>(dashboard.controls(0, &section));
  ASSERT_TRUE(panel);
  QPrinter* printer = handler->printer();
  printer->setOutputFormat(QPrinter::PdfFormat);
  const QString pdf = folder.filePath("printed.pdf");
  printer->setOutputFileName(pdf);
  printer->setPageSize(QPageSize(QPageSize::A4));
  printer->setPageOrientation(QPageLayout::Portrait);
  printer->setResolution(150);

  panel->presetCombo()->setCurrentIndex(1);  // "As Foreground"
  ASSERT_EQ(QSize(project->canvas().actualWidth(), project->canvas().actualHeight()), picture.size());
  handler->setDocumentName(QStringLiteral("Summer Wedding"));
  // The print dialog, accepted with "Print to File (PDF)" as a user does.
  class PrintToPdfPrompter : public test::ScriptedPrompter {
  public:
    explicit PrintToPdfPrompter(QString file) : m_file(std::move(file)) {}
    int exec(QDialog* dialog) override {
      log << QStringLiteral("print dialog");
      auto* print = qobject_cast<QPrintDialog*>(dialog);
      if (!print) return QDialog::Rejected;
      print->printer()->setOutputFormat(QPrinter::PdfFormat);
      print->printer()->setOutputFileName(m_file);
      return QDialog::Accepted;
    }

  private:
    QString m_file;
  };
  std::unique_ptr<Prompter> previous = setPrompter(std::make_unique<PrintToPdfPrompter>(pdf));
  const bool printed = handler->printCanvas();
  setPrompter(std::move(previous));
  ASSERT_TRUE(printed);

  const int dpi = 30;
  const PrintedPdf printedPdf = readPrintedPdf(pdf, dpi);
  printedPdf.page.save(QDir(QStringLiteral(MATTORA_BUILD_DIR)).filePath("printed-landscape-canvas.png"));
  EXPECT_EQ(printedPdf.title, QStringLiteral("Summer Wedding"));
  ASSERT_FALSE(printedPdf.pagePoints.isEmpty());
  EXPECT_GT(printedPdf.pagePoints.width(), printedPdf.pagePoints.height()) << "a portrait page";
  ASSERT_FALSE(printedPdf.page.isNull());
  // The whole picture at its physical size: 10 x 6.7 inches, inside the page.
  const QRect area = printedArea(printedPdf.page);
  EXPECT_NEAR(area.width(), 10 * dpi, 3) << area.width() << " x " << area.height();
  EXPECT_NEAR(area.height(), 20 * dpi / 3, 3) << area.width() << " x " << area.height();
  EXPECT_TRUE(QRect(QPoint(1, 1), printedPdf.page.size() - QSize(2, 2)).contains(area))
      << "the picture runs off the page";
}

namespace {

// A window that notes the application's cursor each time it paints.
class PaintProbe : public QWidget {
public:
  std::vector<int> cursorsWhilePainting;

protected:
  void paintEvent(QPaintEvent*) override {
    const QCursor* cursor = QApplication::overrideCursor();
    cursorsWhilePainting.push_back(cursor ? int(cursor->shape()) : -1);
  }
};

}  // namespace

TEST(PrintingHandler, TheWindowKeepsPaintingUnderTheBusyCursorWhileThePictureRenders) {
  OnePhotoDocument one;
  ASSERT_TRUE(one.opened);
  auto& document = one.document;
  auto& model = one.model;

  PaintProbe window;
  window.resize(60, 40);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::qWait(0);
  window.cursorsWhilePainting.clear();

  // When the render starts, the window asks to be repainted; the request is
  // queued ahead of the render's end, so it is served while the render runs.
  int cursorAtStart = -2;
  test::Recorder<> records("canvas", nullptr);
  records.setModel(model, {DataTypeForegroundLayer});
  records.onNotified = [&](const Notification& n) {
    if (n.field != DataFieldJobRunning || !n.value.toBool()) return;
    const QCursor* cursor = QApplication::overrideCursor();
    cursorAtStart = cursor ? int(cursor->shape()) : -1;
    window.update();
    QCoreApplication::postEvent(&window, new QEvent(QEvent::UpdateRequest));
  };

  test::ScopedPrompter prompts;
  prompts->dialogResults.push_back(QDialog::Rejected);
  PrintingHandler handler(model);
  EXPECT_TRUE(handler.printCanvas());
  EXPECT_EQ(cursorAtStart, int(Qt::BusyCursor));
  EXPECT_EQ(window.cursorsWhilePainting, std::vector<int>{int(Qt::BusyCursor)}) << "painted during the render";
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the print dialog and after have the normal cursor";
}

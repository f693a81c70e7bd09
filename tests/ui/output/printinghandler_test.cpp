#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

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
#include "ui/widgets/toolbutton.h"
#include "printedpdf.h"
#include "realservers.h"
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

// A photo that cannot be read has no picture to print: the print fails
// (the window says so) before any print dialog, and the preview says so
// instead of showing a page of the background alone.
TEST(PrintingHandler, APhotoThatCannotBeReadPrintsNothing) {
  OnePhotoDocument one;
  ASSERT_TRUE(one.opened);
  ASSERT_TRUE(mtr::app::test::writeFile(one.folder.filePath("photo.png"), "no longer a picture"));
  test::ScopedPrompter prompts;
  PrintingHandler handler(one.model);
  EXPECT_FALSE(handler.printCanvas());
  EXPECT_TRUE(prompts->log.isEmpty()) << prompts->log.join('\n').toStdString();
  prompts->buttons.push_back(QMessageBox::Ok);
  handler.printPreview(QSize(1280, 800));
  EXPECT_EQ(prompts->log, QStringList{"message:Could not create the image for printing."});
}

using mtr::ui::common::test::PrintedPdf;
using mtr::ui::common::test::printedArea;
using mtr::ui::common::test::readPrintedPdf;

namespace {

// A photo of `size` at `photoDpi` (its file says so, and the layer has it as
// the import list reads it) over a backdrop of the same picture, the canvas
// made of the photo ("As Foreground") through the Canvas panel, which keeps
// the printer's page size, orientation and resolution in step with the
// canvas, as in the program. The picture is dark with a red square of
// kMarkPixels in its top-left corner: the square's printed size shows the
// scale the picture printed at, whatever the keyer leaves of the photo.
constexpr int kMarkPixels = 300;

struct PrintableCanvas {
  QTemporaryDir folder;
  std::shared_ptr<MtrDocument> document = std::make_shared<MtrDocument>();
  std::shared_ptr<mtr::app::Project> project;
  std::unique_ptr<MtrDashboard> dashboard;
  std::shared_ptr<PrintingHandler> handler;
  QWidget section;
  CanvasSizeControls* panel = nullptr;

  explicit PrintableCanvas(const QSize& size, int photoDpi = 150, int canvasDpi = 150) {
    registerResourceBundles();
    mtr::app::initDocumentResources();
    mtr::app::initializeMagick();
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(20, 30, 90));
    QPainter(&picture).fillRect(QRect(0, 0, kMarkPixels, kMarkPixels), QColor(220, 20, 20));
    const int dotsPerMeter = qRound(photoDpi / 0.0254);
    picture.setDotsPerMeterX(dotsPerMeter);
    picture.setDotsPerMeterY(dotsPerMeter);
    const QString photo = folder.filePath("wedding.png");
    if (!picture.save(photo)) return;
    int result = -1;
    project = std::make_shared<mtr::app::Project>(mtr::app::kOpenImageFile, photo, &result);
    if (result != 0) return;
    document->setProject(project);
    document->setRenderProcessor(
        std::make_shared<mtr::app::RenderProcessor>(project, 1, QRect(0, 0, 1280, 800), QString()));
    const auto layers = project->layerManager();
    const auto foreground = layers->foregroundLayer(layers->currentForegroundId());
    foreground->setSize(picture.size());
    foreground->setDpiX(photoDpi);
    foreground->setDpiY(photoDpi);
    if (document->renderProcessor()->loadLayerImage(foreground, mtr::app::test::decoded(photo)) != 0) return;
    // The same picture behind: whatever the key leaves of the photo, the
    // whole canvas prints ink, the square included.
    const QString backdropPath = folder.filePath("backdrop.png");
    if (!picture.save(backdropPath)) return;
    const auto background = mtr::app::test::addBackground(*project, backdropPath, picture.size());
    if (document->renderProcessor()->loadLayerImage(background, mtr::app::test::decoded(backdropPath)) != 0) return;
    project->canvas().setDpi(canvasDpi);

    dashboard = std::make_unique<MtrDashboard>(document);
    handler = std::make_shared<PrintingHandler>(dashboard->model());
    dashboard->setPrintingHandler(handler);
    panel = dynamic_cast<CanvasSizeControls*>(dashboard->controls(0, &section));
    if (!panel) return;
    QPrinter* printer = handler->printer();
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(QPageLayout::Portrait);
    printer->setResolution(150);
    // As in the program: the panel shows the opened project's canvas (sized
    // as the foreground photo), then the photo list, having read the photo,
    // makes it the current one.
    dashboard->model()->notify(Notification(DataTypeApplication, document->id(), DataFieldProjectOpened));
    dashboard->model()->notify(Notification(DataTypeForegroundLayer, foreground->id(), DataFieldCurrentLayer));
    panel->presetCombo()->setCurrentIndex(1);  // "As Foreground", already
  }
  bool ready() const {
    return panel && QSize(project->canvas().actualWidth(), project->canvas().actualHeight()).isValid();
  }
  // The resolution the Canvas panel shows for the canvas; 0 when it shows none.
  int shownDpi() const {
    const QRegularExpressionMatch number =
        QRegularExpression(QStringLiteral("^(\\d+) dpi$")).match(panel->resolutionCombo()->currentText().trimmed());
    return number.hasMatch() ? number.captured(1).toInt() : 0;
  }
};

// Accepts the print dialog with the printer `choose` picks, as a user does.
class ChoosePrinterPrompter : public test::ScriptedPrompter {
public:
  explicit ChoosePrinterPrompter(std::function<void(QPrinter*)> choose) : m_choose(std::move(choose)) {}
  int exec(QDialog* dialog) override {
    log << QStringLiteral("print dialog");
    auto* print = qobject_cast<QPrintDialog*>(dialog);
    if (!print) return QDialog::Rejected;
    m_choose(print->printer());
    return QDialog::Accepted;
  }

private:
  std::function<void(QPrinter*)> m_choose;
};

bool printThroughTheDialog(PrintingHandler& handler, std::function<void(QPrinter*)> choose) {
  std::unique_ptr<Prompter> previous = setPrompter(std::make_unique<ChoosePrinterPrompter>(std::move(choose)));
  const bool printed = handler.printCanvas();
  setPrompter(std::move(previous));
  return printed;
}

// A rectangle of a page read at `dpi`, in inches from its top-left corner.
QRectF inInches(const QRect& area, int dpi) {
  return QRectF(double(area.x()) / dpi, double(area.y()) / dpi, double(area.width()) / dpi,
                double(area.height()) / dpi);
}

// Where ink lies on a printed page, in inches from its top-left corner.
QRectF inkInInches(const QImage& page, int dpi) { return inInches(printedArea(page), dpi); }

constexpr double kInkToleranceInches = 0.1;

}  // namespace

// Printed to a PDF file through "Print to File (PDF)": the page turns with
// the canvas and the picture prints whole at its physical size from the
// margin corner. A landscape photo at 150 dpi is 10 x 6.7 inches: on a
// portrait A4 page it would be scaled to cover the page and lose half its
// width. The greeting card's front lies turned on the lower half of a
// portrait sheet, the upper half (the card's back) left white.
TEST(PrintingHandler, PrintsPhotosAndCardsWholeOnAPageTurnedWithTheCanvas) {
  struct Case {
    const char* name;
    QSize photo;
    bool card;  // an A4 portrait canvas made into a greeting card
    bool landscapePage;
    QSizeF inkInches;  // at the margin corner; a card's lies on the lower half
  };
  const double a4Width = 8.2677, a4Height = 11.693;
  const Case cases[] = {
      {"a landscape photo", QSize(1500, 1000), false, true, QSizeF(10, 1000 / 150.0)},
      {"a portrait photo", QSize(1000, 1500), false, false, QSizeF(1000 / 150.0, 10)},
      {"a greeting card", QSize(1500, 1000), true, false, QSizeF(a4Width, a4Height / 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrintableCanvas canvas(c.photo);
    ASSERT_TRUE(canvas.ready());
    if (c.card) {
      canvas.panel->presetCombo()->setCurrentIndex(3);  // "A4"
      canvas.panel->portraitButton()->click();
      canvas.panel->cardCheck()->click();
      // The canvas's colour under the layers: the whole front prints ink.
      canvas.project->canvas().setCanvasColor(QColor(20, 90, 30));
      canvas.panel->useColorCheck()->click();
      ASSERT_TRUE(canvas.project->canvas().printAsCard());
    } else {
      ASSERT_EQ(QSize(canvas.project->canvas().actualWidth(), canvas.project->canvas().actualHeight()), c.photo);
    }
    canvas.handler->setDocumentName(QStringLiteral("Summer Wedding"));
    const QString pdf = canvas.folder.filePath("printed.pdf");
    ASSERT_TRUE(printThroughTheDialog(*canvas.handler, [&](QPrinter* printer) {
      printer->setOutputFormat(QPrinter::PdfFormat);
      printer->setOutputFileName(pdf);
    }));

    const int dpi = 30;
    const PrintedPdf printed = readPrintedPdf(pdf, dpi);
    printed.page.save(QDir(QStringLiteral(MATTORA_BUILD_DIR))
                          .filePath(QStringLiteral("printed-%1.png").arg(QString::fromLatin1(c.name).replace(' ', '-'))));
    EXPECT_EQ(printed.title, QStringLiteral("Summer Wedding"));
    ASSERT_FALSE(printed.pagePoints.isEmpty());
    EXPECT_EQ(printed.pagePoints.width() > printed.pagePoints.height(), c.landscapePage)
        << printed.pagePoints.width() << " x " << printed.pagePoints.height() << " pt";
    EXPECT_NEAR(std::max(printed.pagePoints.width(), printed.pagePoints.height()), a4Height * 72, 2);
    ASSERT_FALSE(printed.page.isNull());
    const QRectF ink = inkInInches(printed.page, dpi);
    const QRectF page(QPointF(), printed.pagePoints / 72);
    const QMarginsF margins = canvas.handler->printer()->pageLayout().margins(QPageLayout::Inch);
    QPointF corner(margins.left(), margins.top());
    if (c.card) corner.ry() += page.height() / 2;
    // The card's sheet covers the page from the margin corner; the page crops it.
    const QSizeF expected = c.card ? c.inkInches.boundedTo(page.size() - QSizeF(corner.x(), corner.y()))
                                   : c.inkInches;
    EXPECT_NEAR(ink.x(), corner.x(), kInkToleranceInches) << ink.x() << ", " << ink.y();
    EXPECT_NEAR(ink.y(), corner.y(), kInkToleranceInches) << ink.x() << ", " << ink.y();
    EXPECT_NEAR(ink.width(), expected.width(), kInkToleranceInches) << ink.width() << " x " << ink.height();
    EXPECT_NEAR(ink.height(), expected.height(), kInkToleranceInches) << ink.width() << " x " << ink.height();
    if (!c.card) {
      EXPECT_TRUE(page.adjusted(0.01, 0.01, -0.01, -0.01).contains(ink)) << "the picture runs off the page";
    }
  }
}

namespace {

// Where pixels of the printed square lie on a page: clearly red, whatever
// the print system did to the colours.
QRect markArea(const QImage& page) {
  QRect area;
  for (int y = 0; y < page.height(); ++y) {
    for (int x = 0; x < page.width(); ++x) {
      const QColor c = page.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 100 && c.blue() < 100) area |= QRect(x, y, 1, 1);
    }
  }
  return area;
}

}  // namespace

// The same print through a real CUPS queue that writes PDF files (cups-pdf):
// the picture survives the print system's own conversion of the job, and
// prints at the resolution the Canvas panel shows for the canvas: at its
// physical size when clearly smaller than the page, whole; when clearly
// larger, from the margin corner, cropped by the page; near the page's size,
// scaled to cover the page. The photos' resolution (their files') differs
// from the resolution the canvas had before it was sized as the photo. The
// queue's paper is a portrait A4 sheet: CUPS turns a landscape page a
// quarter counter-clockwise onto it, as a printer prints landscape, so the
// picture's top edge runs down the sheet's left side.
TEST(RealServers, TheCanvasPrintsThroughACupsQueueAtTheResolutionThePanelShows) {
  const test::PdfQueue queue = test::pdfQueue();
  MATTORA_REQUIRE_REAL_SERVER(queue.missing);
  struct Case {
    const char* name;
    QSize photo;
    int photoDpi;
    bool coversThePage;
  };
  const Case cases[] = {
      {"smaller than the page", QSize(1500, 1000), 150, false},      // 10 x 6.7 in
      {"about the page size", QSize(1700, 1200), 150, true},         // 11.3 x 8 in
      {"larger than the page", QSize(3000, 2000), 96, false},        // 31.3 x 20.8 in
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrintableCanvas canvas(c.photo, c.photoDpi, 300);
    ASSERT_TRUE(canvas.ready());
    const int dpi = canvas.shownDpi();
    ASSERT_EQ(dpi, c.photoDpi) << canvas.panel->resolutionCombo()->currentText().toStdString();
    // A title of its own: the queue names its file after it.
    const QString title =
        QStringLiteral("Summer Wedding %1 %2").arg(QCoreApplication::applicationPid()).arg(c.photo.width());
    canvas.handler->setDocumentName(title);
    const QStringList before = test::pdfFilesIn(queue.folder);
    ASSERT_TRUE(printThroughTheDialog(*canvas.handler, [&](QPrinter* printer) {
      printer->setOutputFormat(QPrinter::NativeFormat);
      printer->setPrinterName(queue.name);
    }));
    const QString pdf = test::waitForPrintedPdf(queue.folder, before, title);
    ASSERT_FALSE(pdf.isEmpty()) << "no PDF from the queue in " << queue.folder.toStdString();

    const int readDpi = 30;
    const PrintedPdf printed = readPrintedPdf(pdf, readDpi);
    const QString name = QString::fromLatin1(c.name).replace(' ', '-');
    printed.page.save(
        QDir(QStringLiteral(MATTORA_BUILD_DIR)).filePath(QStringLiteral("printed-cups-%1.png").arg(name)));
    QFile::remove(pdf);
    QFile::remove(pdf + QStringLiteral("-page.png"));
    // cups-pdf keeps the title's PostScript brackets: "(Summer Wedding 123)".
    EXPECT_TRUE(printed.title.contains(title)) << printed.title.toStdString();
    ASSERT_FALSE(printed.pagePoints.isEmpty());
    ASSERT_FALSE(printed.page.isNull());
    const QSizeF sheet = printed.pagePoints / 72;
    EXPECT_NEAR(std::max(sheet.width(), sheet.height()), 11.693, 0.03) << "not A4";

    // On the landscape page, in inches: the picture at the shown resolution,
    // or scaled to cover the page and centred, from the margin corner.
    const QSizeF page(std::max(sheet.width(), sheet.height()), std::min(sheet.width(), sheet.height()));
    const QMarginsF margins = canvas.handler->printer()->pageLayout().margins(QPageLayout::Inch);
    const double inchesPerPixel =
        c.coversThePage ? std::max(page.width() / c.photo.width(), page.height() / c.photo.height()) : 1.0 / dpi;
    const QSizeF placed = QSizeF(c.photo) * inchesPerPixel;
    QPointF origin(margins.left(), margins.top());
    if (c.coversThePage) origin += QPointF(page.width() - placed.width(), page.height() - placed.height()) / 2;
    const QRectF onThePage(QPointF(), page);
    const QRectF picture = QRectF(origin, placed) & onThePage;
    const QRectF mark = QRectF(origin, QSizeF(kMarkPixels, kMarkPixels) * inchesPerPixel) & onThePage;
    // Turned onto the portrait sheet: (x, y) on the page lands at
    // (y, page width - x) on the sheet.
    const bool turned = sheet.width() < sheet.height();
    const auto onTheSheet = [&](const QRectF& r) {
      return turned ? QRectF(r.y(), page.width() - r.right(), r.height(), r.width()) : r;
    };
    const struct {
      const char* what;
      QRectF expected;
      QRectF printed;
    } measured[] = {
        {"picture", onTheSheet(picture), inInches(printedArea(printed.page), readDpi)},
        {"square", onTheSheet(mark), inInches(markArea(printed.page), readDpi)},
    };
    for (const auto& m : measured) {
      SCOPED_TRACE(m.what);
      EXPECT_NEAR(m.printed.x(), m.expected.x(), kInkToleranceInches) << m.printed.x() << ", " << m.printed.y();
      EXPECT_NEAR(m.printed.y(), m.expected.y(), kInkToleranceInches) << m.printed.x() << ", " << m.printed.y();
      EXPECT_NEAR(m.printed.width(), m.expected.width(), kInkToleranceInches)
          << m.printed.width() << " x " << m.printed.height();
      EXPECT_NEAR(m.printed.height(), m.expected.height(), kInkToleranceInches)
          << m.printed.width() << " x " << m.printed.height();
    }
  }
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

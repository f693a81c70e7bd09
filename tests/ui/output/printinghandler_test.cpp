#include <QImage>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/files/imagefiles.h"
#include "app/project/documentresources.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "ui/base/resourcebundles.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/output/printinghandler.h"
#include "../model/modeltestsupport.h"
#include "../scriptedprompter.h"

using namespace mtr::ui::common;

TEST(PrintingHandler, PrintsAtPhysicalSizeWhenThePictureFitsElseScaledToFit) {
  struct Case {
    const char* name;
    QSize image;
    int dpi;
    QRectF expected;
  };
  // A page of 8 x 10 inches at 100 device dots per inch.
  const QRectF page(0, 0, 800, 1000);
  const Case cases[] = {
      {"fits: physical size, centred", QSize(600, 300), 300, QRectF(300, 450, 200, 100)},
      {"exactly the page", QSize(2400, 3000), 300, QRectF(0, 0, 800, 1000)},
      {"too wide: scaled to the width", QSize(4800, 1200), 300, QRectF(0, 400, 800, 200)},
      {"too tall: scaled to the height", QSize(300, 6000), 300, QRectF(375, 0, 50, 1000)},
      {"no resolution: fitted", QSize(100, 100), 0, QRectF(0, 100, 800, 800)},
      {"no picture", QSize(), 300, QRectF()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PrintingHandler::placement(c.image, c.dpi, page, 100), c.expected);
  }
}

TEST(PrintingHandler, SettersReachThePrinterAndNothingPrintsWithoutAProject) {
  auto document = std::make_shared<MtrDocument>();
  auto model = std::make_shared<MattoraModel>(document);
  PrintingHandler handler(model);
  handler.setResolution(150);
  handler.setOrientation(1);
  handler.setPageSize(QPageSize::A5);
  EXPECT_EQ(handler.printer()->resolution(), 150);
  EXPECT_EQ(handler.printer()->pageLayout().orientation(), QPageLayout::Landscape);
  EXPECT_EQ(handler.printer()->pageLayout().pageSize().id(), QPageSize::A5);
  handler.setOrientation(0);
  EXPECT_EQ(handler.printer()->pageLayout().orientation(), QPageLayout::Portrait);
  EXPECT_FALSE(handler.printCanvas());
}

TEST(PrintingHandler, RendersThePictureOffTheGuiThreadAndAnnouncesTheJob) {
  registerResourceBundles();
  mtr::app::initializeMagick();
  QTemporaryDir folder;
  const QString photo = folder.filePath("photo.png");
  QImage picture(120, 80, QImage::Format_RGB32);
  picture.fill(QColor(30, 200, 40));
  ASSERT_TRUE(picture.save(photo));

  auto document = std::make_shared<MtrDocument>();
  int result = -1;
  auto project = std::make_shared<mtr::app::Project>(mtr::app::kOpenImageFile, photo, &result);
  ASSERT_EQ(result, 0);
  document->setProject(project);
  document->setRenderProcessor(
      std::make_shared<mtr::app::RenderProcessor>(project, 1, QRect(0, 0, 1280, 800), QString()));
  auto model = std::make_shared<MattoraModel>(document);
  test::Recorder<> records("canvas", nullptr);
  records.setModel(model, {DataTypeForegroundLayer});

  test::ScopedPrompter prompts;
  prompts->dialogResults.push_back(QDialog::Rejected);  // the print dialog, cancelled
  PrintingHandler handler(model);
  EXPECT_TRUE(handler.printCanvas());
  EXPECT_EQ(prompts->log.size(), 1);
  ASSERT_EQ(records.records.size(), 2u);
  EXPECT_EQ(records.records[0].field, DataFieldJobRunning);
  EXPECT_TRUE(records.records[0].value.toBool());
  EXPECT_FALSE(records.records[1].value.toBool());
  EXPECT_EQ(records.records[1].id, document->id());
}

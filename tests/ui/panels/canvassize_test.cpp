// The Canvas panel: presets, orientation, resolution, typed sizes, the card
// layout and reset, with the printer kept in step.

#include <QPageSize>
#include <QTemporaryDir>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "app/project/canvas.h"
#include "app/project/documentresources.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/abstractprintinghandler.h"
#include "ui/base/resourcebundles.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/panels/canvassizecontrols.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/widgets/button.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/textentry.h"
#include "ui/widgets/toolbutton.h"
#include "../../app/imagefiletestsupport.h"
#include "../../app/rendertestsupport.h"
#include "../model/modeltestsupport.h"
#include "../scriptedprompter.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

// Drives the Canvas panel through its own widgets, on a real document and project, and compares
// three results: the size, dpi and orientation stored in the canvas, the notifications the model
// sends out, and the values handed to the printer. The fixture puts this recording printer into
// the dashboard, so each call is appended to a list instead of reaching a device. Recordings pile
// up until a test clears them, so the tests clear them just before the action they measure.
// Setters called straight on the canvas prepare a starting state without going through the panel.
struct RecordingPrinter : AbstractPrintingHandler {
  QList<int> resolutions, orientations, pageSizes;
  void setResolution(int dpi) override { resolutions << dpi; }
  void setOrientation(int orientation) override { orientations << orientation; }
  void setPageSize(int pageSize) override { pageSizes << pageSize; }
  void setDocumentName(const QString&) override {}
  void pageSetup() override {}
  void printPreview(const QSize&) override {}
  bool printCanvas() override { return true; }
};

// These are rows of the preset combo box, not the numbers the canvas stores. Custom is row 0 but
// is stored as canvasDimensionType 3, and As Foreground is row 1 but is stored as 2, so the two
// must not be compared with each other.
constexpr int kA4 = 3, kA5 = 4, kFourBySix = 8, kCustom = 0, kAsForeground = 1, kAsBackground = 2;

class CanvasSizePanel : public ::testing::Test {
protected:
  // The order matters: resources are registered before the project is made, and the printer is set
  // before the panel is asked for. The records are cleared last, so that nothing posted by the
  // setup is counted in a test.
  void SetUp() override {
    app::initDocumentResources();
    registerResourceBundles();
    // Starts at -1 so that the 0 checked below can only have been written by the project's
    // constructor.
    int result = -1;
    document->setProject(std::make_shared<app::Project>(&result));
    ASSERT_EQ(result, 0);
    project = document->project();
    dashboard.setPrintingHandler(printer);
    panel = dynamic_cast<CanvasSizeControls*>(dashboard.controls(0, &section));
    ASSERT_TRUE(panel);
    heard.setModel(dashboard.model(), {DataTypeCanvas, DataTypeDocument});
    // A custom 1200 x 1800 canvas at 300 dpi to start from.
    canvas().setDpi(300);
    canvas().setOrientation(1);
    canvas().setActualSize(1200, 1800);
    panel->SlotUpdateSize(kCustom, false);
    heard.records.clear();
  }

  app::Canvas& canvas() { return project->canvas(); }
  // The whole sheet. It differs from visible() once the card layout is on, so tests of the layout
  // check both.
  QSize actual() { return QSize(canvas().actualWidth(), canvas().actualHeight()); }
  QSize visible() { return QSize(canvas().width(), canvas().height()); }
  // Counts by field alone, whatever the data type. The tests expect 1 after an action that changes
  // several canvas values, so a panel that posted once for each value would fail.
  int layoutPosts() const {
    int count = 0;
    for (const Notification& n : heard.records) count += int(n.field) == DataFieldCanvasLayout;
    return count;
  }
  // Keeps the order of arrival, so a comparison with a list checks the sequence and the number of
  // posts as well as their fields.
  QList<int> heardFields(int type) const {
    QList<int> out;
    for (const Notification& n : heard.records)
      if (int(n.type) == type) out << int(n.field);
    return out;
  }

  test::ScopedPrompter scripted;
  std::shared_ptr<MtrDocument> document = std::make_shared<MtrDocument>();
  // Built from document, which must therefore stay declared above it: members are initialised in
  // the order of declaration.
  MtrDashboard dashboard{document};
  std::shared_ptr<RecordingPrinter> printer = std::make_shared<RecordingPrinter>();
  std::shared_ptr<app::Project> project;
  CanvasSizeControls* panel = nullptr;
  QWidget section;
  test::Recorder<> heard{QStringLiteral("heard"), nullptr};
};

TEST_F(CanvasSizePanel, PaperPresetsGiveTheirPixelsAndNamedPapersReachThePrinter) {
  struct Case {
    int preset;
    bool landscape;
    QSize size;
    QList<int> pageSizes;
  };
  // The sizes follow from the 300 dpi of SetUp: A4 is 210 mm wide, and 210 / 25.4 * 300 gives
  // 2480; four by six inches gives 1200 x 1800, turned here to 1800 x 1200. The photo size expects
  // an empty list, since no page size is sent for it.
  const Case cases[] = {
      {kA4, false, {2480, 3508}, {QPageSize::A4}},
      {kA5, false, {1754, 2480}, {QPageSize::A5}},
      {kFourBySix, true, {1800, 1200}, {}},
  };
  for (const Case& c : cases) {
    // Going back to custom and turning the canvas both happen before the lists are cleared, so
    // only the effects of choosing the preset are counted.
    panel->presetCombo()->setCurrentIndex(kCustom);
    if (c.landscape) panel->landscapeButton()->click();
    printer->pageSizes.clear();
    heard.records.clear();
    panel->presetCombo()->setCurrentIndex(c.preset);
    EXPECT_EQ(actual(), c.size) << c.preset;
    EXPECT_EQ(visible(), c.size) << c.preset;
    // As standard vectors: comparing an emptied QList with an empty one hands
    // memcmp a null pointer inside Qt.
    EXPECT_EQ(std::vector<int>(printer->pageSizes.begin(), printer->pageSizes.end()),
              std::vector<int>(c.pageSizes.begin(), c.pageSizes.end()))
        << c.preset;
    EXPECT_EQ(layoutPosts(), 1) << c.preset;
    EXPECT_EQ(panel->widthEdit()->text().toInt(), c.size.width());
    // With a preset the box still shows the width, but it can't be typed into.
    EXPECT_FALSE(panel->widthEdit()->isEnabled());
    // Turns the canvas back, so that a row added after a landscape one still starts from portrait.
    if (c.landscape) panel->portraitButton()->click();
  }

  // The greeting card shows the front half of the sheet.
  panel->presetCombo()->setCurrentIndex(kA4);
  // The sheet itself stays 2480 x 3508. Half of its long side is 1754, and that half is reported
  // upright, as 1754 x 2480.
  panel->cardCheck()->click();
  EXPECT_EQ(actual(), QSize(2480, 3508));
  EXPECT_EQ(visible(), QSize(1754, 2480));
}

TEST_F(CanvasSizePanel, TurningA5ToLandscapeSwapsTheSidesAndTellsThePrinter) {
  panel->presetCombo()->setCurrentIndex(kA5);
  heard.records.clear();
  printer->orientations.clear();
  panel->landscapeButton()->click();
  EXPECT_EQ(actual(), QSize(2480, 1754));
  // Exactly these two canvas posts, in this order; a third one or a swap would fail.
  EXPECT_EQ(heardFields(DataTypeCanvas), (QList<int>{1400, 1401}));
  EXPECT_EQ(printer->orientations, QList<int>{1});

  printer->resolutions.clear();
  panel->resolutionCombo()->setCurrentIndex(0);  // 72 dpi keeps the paper size
  EXPECT_EQ(canvas().dpi(), 72);
  // The pixels are scaled by 72 / 300 and rounded: 2480 gives 595.2 and so 595, while 1754 gives
  // 420.96 and so 421. Cutting off the fraction would give 420.
  EXPECT_EQ(actual(), QSize(595, 421));
  EXPECT_EQ(printer->resolutions, QList<int>{72});
}

TEST_F(CanvasSizePanel, TooLargeAreasAreRefusedAndTypedSidesAreClamped) {
  // 8500 x 3700 at 600 dpi from 72 is over two billion pixels: an int overflows.
  canvas().setDpi(72);
  // Scaled by 600 / 72 the sides become about 70833 and 30833, whose product is near 2.18 billion,
  // above the int limit of 2147483647. Wrapped round it would be negative and slip under an upper
  // limit.
  canvas().setActualSize(8500, 3700);
  heard.records.clear();
  // One answer for each of the two refusals in this test; the log grows to one entry and then to
  // two.
  scripted->buttons = {QMessageBox::Ok, QMessageBox::Ok};
  panel->resolutionCombo()->setCurrentIndex(5);
  EXPECT_EQ(actual(), QSize(8500, 3700));
  EXPECT_EQ(canvas().dpi(), 72);
  EXPECT_TRUE(heardFields(DataTypeCanvas).isEmpty());
  ASSERT_EQ(scripted->log.size(), 1);
  EXPECT_TRUE(scripted->log[0].contains("This is an invalid canvas size. Please select a different one."));

  canvas().setDpi(300);
  canvas().setActualSize(1200, 1800);
  panel->heightEdit()->setText(QStringLiteral("1800"));
  panel->widthEdit()->setText(QStringLiteral("20000"));
  EXPECT_EQ(panel->widthEdit()->inputState(), LineEdit::InputInvalid);
  // Setting the text is enough to mark 20000 as invalid. The clamping to 8500 belongs to the end
  // of editing, so that slot is called by hand.
  panel->SlotWidthEditingFinished();
  EXPECT_EQ(panel->widthEdit()->text(), QStringLiteral("8500"));
  EXPECT_EQ(panel->widthEdit()->inputState(), LineEdit::InputNormal);
  EXPECT_EQ(actual(), QSize(8500, 1800));

  // A refused paper preset goes back to the last accepted one.
  canvas().setDpi(2000);
  // At 2000 dpi A4 would need about 16535 x 23386 pixels, well past the 8500 that a typed width is
  // held to.
  panel->presetCombo()->setCurrentIndex(kA4);
  EXPECT_EQ(panel->presetCombo()->currentIndex(), kCustom);
  EXPECT_EQ(canvas().canvasDimensionType(), 3);
  EXPECT_EQ(actual(), QSize(8500, 1800));
  EXPECT_EQ(scripted->log.size(), 2);
}

TEST_F(CanvasSizePanel, PhotoSizedCanvasesFollowThePhotoOrFallBack) {
  // Switched on first, so that the checks below show the photo preset turning the card layout off
  // and locking its box.
  panel->cardCheck()->click();
  panel->presetCombo()->setCurrentIndex(kAsForeground);  // the default project has no foreground photo
  EXPECT_EQ(actual(), QSize(1200, 1800));
  EXPECT_EQ(panel->resolutionCombo()->currentText().trimmed(), QStringLiteral("300 dpi"));
  EXPECT_FALSE(canvas().printAsCard());
  EXPECT_FALSE(panel->cardCheck()->isChecked());
  EXPECT_FALSE(panel->cardCheck()->isEnabled());

  QTemporaryDir dir;
  const QString path =
      app::test::writePng(dir, QStringLiteral("bg"), app::test::solid(3000, 2000, {30, 60, 200, 255}));
  auto background = app::test::addBackground(*project, path, QSize(3000, 2000));
  // Unlike the canvas's 300 dpi, so the text in the resolution box shows which of the two it was
  // taken from.
  background->setDpiX(72);
  panel->presetCombo()->setCurrentIndex(kAsBackground);
  EXPECT_EQ(actual(), QSize(3000, 2000));
  EXPECT_EQ(visible(), QSize(3000, 2000));
  EXPECT_EQ(canvas().dpi(), 300);  // only shown, not stored
  EXPECT_EQ(panel->resolutionCombo()->currentText().trimmed(), QStringLiteral("72 dpi"));
  EXPECT_FALSE(panel->resolutionCombo()->isEnabled());

  // A foreground whose file exists but whose size nobody has read yet (a
  // photo named on the command line) gives the default canvas, never one of
  // no size.
  app::test::addForeground(*project, path, QSize());
  // The canvas still has the background's 3000 x 2000 at this point, so a choice that left the
  // size alone would fail the next check.
  panel->presetCombo()->setCurrentIndex(kAsForeground);
  EXPECT_EQ(actual(), QSize(1200, 1800));
}

// The stored orientation is the canvas's shape, whichever way the size came,
// and the printer's page turns with it: a landscape photo made into the
// canvas must not print on a portrait page that crops it.
TEST_F(CanvasSizePanel, TheOrientationIsTheShapeWhicheverWayTheSizeCame) {
  QTemporaryDir dir;
  // All the layers share this 30 x 20 file. The sizes expected below are those given to the
  // layers, such as 3000 x 2000, and not the file's pixels.
  const QString file = app::test::writePng(dir, QStringLiteral("photo"), app::test::solid(30, 20, {90, 90, 90, 255}));
  const auto layers = project->layerManager();
  const auto wide = app::test::addForeground(*project, file, QSize(3000, 2000));
  const auto tall = app::test::addForeground(*project, file, QSize(2000, 3000));
  app::test::addBackground(*project, file, QSize(3000, 2000));
  // Each side is applied on its own, so typed(3000, 2000) from 1200 x 1800 passes through 3000 x
  // 1800. The boxes take typing on a custom canvas, so the loop chooses custom first.
  auto typed = [this](int width, int height) {
    panel->widthEdit()->setText(QString::number(width));
    panel->SlotWidthEditingFinished();
    panel->heightEdit()->setText(QString::number(height));
    panel->SlotHeightEditingFinished();
  };
  struct Case {
    const char* way;
    std::function<void()> size;
    QSize expected;
    int orientation;  // 1 portrait, 0 landscape
  };
  const Case cases[] = {
      {"As Foreground, a landscape photo",
       [&] {
         // The current photo has to be switched before the preset is chosen, because the preset
         // takes its size from the current one.
         layers->setCurrentForegroundId(wide->id());
         panel->presetCombo()->setCurrentIndex(kAsForeground);
       },
       {3000, 2000},
       0},
      {"As Foreground, a portrait photo",
       [&] {
         layers->setCurrentForegroundId(tall->id());
         panel->presetCombo()->setCurrentIndex(kAsForeground);
       },
       {2000, 3000},
       1},
      {"As Background, a landscape photo", [&] { panel->presetCombo()->setCurrentIndex(kAsBackground); },
       {3000, 2000}, 0},
      {"custom, typed wider than high", [&] { typed(3000, 2000); }, {3000, 2000}, 0},
      {"custom, typed higher than wide", [&] { typed(1500, 2500); }, {1500, 2500}, 1},
      {"A4, turned to landscape",
       [&] {
         panel->presetCombo()->setCurrentIndex(kA4);
         panel->landscapeButton()->click();
       },
       {3508, 2480},
       0},
      {"A4", [&] { panel->presetCombo()->setCurrentIndex(kA4); }, {2480, 3508}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    // From a portrait custom canvas each time.
    panel->presetCombo()->setCurrentIndex(kCustom);
    panel->portraitButton()->click();
    typed(1200, 1800);
    // Stops the test if the start isn't portrait; otherwise an orientation left over from the
    // previous case could pass for the result of this one.
    ASSERT_EQ(canvas().orientation(), 1);
    c.size();
    EXPECT_EQ(actual(), c.expected);
    EXPECT_EQ(canvas().orientation(), c.orientation);
    EXPECT_EQ(panel->portraitButton()->isChecked(), c.orientation == 1);
    EXPECT_EQ(panel->landscapeButton()->isChecked(), c.orientation == 0);
    // The printer counts the other way: 0 portrait, 1 landscape.
    ASSERT_FALSE(printer->orientations.isEmpty());
    // The list isn't cleared between cases, so only its last entry tells how the page ended up.
    EXPECT_EQ(printer->orientations.last(), c.orientation == 1 ? 0 : 1);
  }
}

// The start differs from the defaults in preset, orientation and card layout, so each has to be
// put back. The project has no foreground photo, which is why As Foreground gives the fallback of
// 1200 x 1800.
TEST_F(CanvasSizePanel, ResetGivesThePortraitForegroundCanvasAndPostsOnce) {
  panel->presetCombo()->setCurrentIndex(kA4);
  panel->landscapeButton()->click();
  panel->cardCheck()->click();
  heard.records.clear();
  panel->resetButton()->click();
  EXPECT_EQ(canvas().orientation(), 1);
  EXPECT_EQ(actual(), QSize(1200, 1800));
  EXPECT_EQ(canvas().dpi(), 300);
  EXPECT_EQ(canvas().canvasDimensionType(), 2);
  EXPECT_FALSE(canvas().printAsCard());
  EXPECT_TRUE(panel->portraitButton()->isChecked());
  EXPECT_EQ(panel->presetCombo()->currentIndex(), kAsForeground);
  // Size, orientation, preset and card layout all change, yet they are announced together in one
  // post.
  EXPECT_EQ(layoutPosts(), 1);
}

}  // namespace

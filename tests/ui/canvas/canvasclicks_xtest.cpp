// The canvas and the Key toolset's panel driven as a mouse drives them:
// clicks and wheel notches sent through the X server (XTEST), which hands
// them over as spontaneous events, in the order and at the pace the server
// sends them. Runs on an X server of its own: the clicks go where the
// pointer is, and no other test's window may lie over the canvas.
// Screenshots go into the build folder (canvasclicks-*.png).

#include <QApplication>
#include <QHBoxLayout>

#include <cstdlib>
#include <functional>
#include <vector>

#include "app/project/canvas.h"
#include "app/project/project.h"
#include "ui/panels/effects/redeyekeywidget.h"
#include "ui/panels/effectstackwidget.h"
#include "ui/panels/keycontrols.h"
#include "ui/widgets/button.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/container.h"
#include "ui/base/theme.h"
#include "ui/widgets/toolbutton.h"
#include "canvastestsupport.h"
// Xlib's macros (None, CursorShape, ...) would clash with the names above.
#include "../../plugin/xtestsupport.h"

namespace mtr::ui::common::test {
namespace {

constexpr int kKeyToolset = 2;

class CanvasClicks : public CanvasHarness {
protected:
  void SetUp() override {
    ASSERT_TRUE(x.open());
    CanvasHarness::SetUp();
    project->setCurrentToolset(kKeyToolset);
    keys = new KeyControls(model, &window);
    keys->setFixedWidth(280);
    keys->setModel(model, {DataTypeApplication, DataTypeForegroundLayer});
    window.move(0, 0);
    showBeside(window, keys, QSize(1100, 700));

    openDecodedPhotos();
    ASSERT_TRUE(waitForCanvas(*scene));
  }

  void TearDown() override {
    view->setParent(nullptr);  // the harness owns it
  }

  // Where the X server has that point of the widget: in device pixels,
  // whatever Qt's scale factor.
  QPoint onScreen(QWidget* widget, QPoint at) const {
    return (QPointF(widget->mapToGlobal(at)) * widget->devicePixelRatioF()).toPoint();
  }
  QPoint onScreen(QWidget* widget) const { return onScreen(widget, widget->rect().center()); }
  void click(QWidget* widget) {
    const QPoint at = onScreen(widget);
    x.click(at.x(), at.y());
  }
  void wheel(QWidget* widget, QPoint at) {
    const QPoint global = onScreen(widget, at);
    x.wheel(global.x(), global.y());
  }

  QImage shoot(const QString& name) {
    const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    shot.save(QStringLiteral(MATTORA_BUILD_DIR "/canvasclicks-%1.png").arg(name));
    return shot;
  }
  // The canvas as far as the view shows it, in the window's pixels.
  QRect canvasInWindow() const {
    const QRect shown = scene->canvasRect().toAlignedRect() & view->viewport()->rect();
    return shown.translated(view->viewport()->mapTo(&window, QPoint(0, 0)));
  }

  mattoraplug::test::TestDisplay x;
  QWidget window;
  KeyControls* keys = nullptr;
};

// The shot's pixel at a point of the window: grabs have the screen's device
// pixels.
QRgb pixelAt(const QImage& shot, QPoint at) { return shot.pixel((QPointF(at) * shot.devicePixelRatio()).toPoint()); }

bool near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 6 && std::abs(qGreen(a) - qGreen(b)) <= 6 &&
         std::abs(qBlue(a) - qBlue(b)) <= 6;
}

// Marking red eyes renders only the photo; a wheel notch over the canvas
// meanwhile zooms it. However the marking ends, with "Complete" or with the
// wheel turned over the panel, every layer then shows at the new zoom: the
// background fills the canvas to its new edges, as a fresh render of every
// layer draws it.
TEST_F(CanvasClicks, AfterAZoomWhileMarkingEyesEveryLayerShowsAtTheNewZoom) {
  RedEyeKeyWidget* redEye = keys->findChild<RedEyeKeyWidget*>();
  ASSERT_TRUE(redEye);
  auto* title = redEye->findChild<ContainerTitle*>();
  ASSERT_TRUE(title);
  if (!title->enableCheckBox()->isChecked()) {
    click(title->enableCheckBox());
    ASSERT_TRUE(QTest::qWaitFor([&] { return title->enableCheckBox()->isChecked(); }, kEventWaitMs));
  }
  if (!redEye->selectButton()->isVisible()) {
    click(title->expandToggle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return redEye->selectButton()->isVisible(); }, kEventWaitMs));
  }
  if (redEye->autoBox()->isChecked()) {
    click(redEye->autoBox());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !redEye->autoBox()->isChecked(); }, kEventWaitMs));
  }
  ASSERT_TRUE(redEye->selectButton()->isEnabled());
  ASSERT_TRUE(waitForCanvas(*scene));

  const struct {
    const char* name;
    std::function<void()> end;
  } endings[] = {
      {"complete", [&] { click(redEye->selectButton()); }},
      {"wheel-over-panel", [&] { wheel(title->label(), title->label()->rect().center()); }},
  };
  for (const auto& ending : endings) {
    SCOPED_TRACE(ending.name);
    click(redEye->selectButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return redEye->isSelecting(); }, kEventWaitMs));
    ASSERT_EQ(redEye->selectButton()->text(), QStringLiteral("Complete"));
    ASSERT_TRUE(waitForCanvas(*scene));
    const QRect before = canvasInWindow();
    const float scale = project->canvas().scale();

    wheel(view->viewport(), scene->canvasRect().center().toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return project->canvas().scale() > scale; }, kEventWaitMs));
    ASSERT_TRUE(waitForCanvas(*scene));
    ASSERT_TRUE(redEye->isSelecting()) << "a notch over the canvas keeps the marking";

    ending.end();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !redEye->isSelecting(); }, kEventWaitMs));
    ASSERT_TRUE(waitForCanvas(*scene));
    const QImage shot = shoot(QStringLiteral("%1-ended").arg(QLatin1String(ending.name)));
    const QRect after = canvasInWindow();
    ASSERT_GT(after.width(), before.width() + 8) << "the canvas grew";

    // The backdrop where the canvas was before the notch, and in the middle
    // of the band the notch added along each edge: the same colour, no
    // checkerboard.
    const QRgb backdrop = pixelAt(shot, QPoint(before.left() + 4, before.top() + 4));
    EXPECT_GT(qBlue(backdrop), qRed(backdrop) + 60) << "the blue background, not a grey checkerboard";
    std::vector<QPoint> band;
    const QPoint middle = after.center();
    if (after.right() - before.right() > 4) band.emplace_back((after.right() + before.right()) / 2, middle.y());
    if (before.left() - after.left() > 4) band.emplace_back((after.left() + before.left()) / 2, middle.y());
    if (after.bottom() - before.bottom() > 4) band.emplace_back(middle.x(), (after.bottom() + before.bottom()) / 2);
    if (before.top() - after.top() > 4) band.emplace_back(middle.x(), (after.top() + before.top()) / 2);
    ASSERT_FALSE(band.empty());
    for (const QPoint& at : band) {
      EXPECT_TRUE(near(pixelAt(shot, at), backdrop))
          << "at " << at.x() << "," << at.y() << ": " << qPrintable(QColor(pixelAt(shot, at)).name()) << " for "
          << qPrintable(QColor(backdrop).name());
    }

    // Every layer as a render of all of them afresh draws it at this zoom.
    model->notifyForegroundRenderChanged(CacheTypeFinal);
    model->notifyCompositeRenderChanged(CacheTypeFinal);
    ASSERT_TRUE(waitForCanvas(*scene));
    const QImage fresh = shoot(QStringLiteral("%1-fresh").arg(QLatin1String(ending.name)));
    int differing = 0;
    for (int py = after.top(); py <= after.bottom(); ++py)
      for (int px = after.left(); px <= after.right(); ++px)
        differing += !near(pixelAt(shot, QPoint(px, py)), pixelAt(fresh, QPoint(px, py)));
    EXPECT_EQ(differing, 0) << "pixels of the canvas unlike a fresh render of every layer";
  }
}

}  // namespace
}  // namespace mtr::ui::common::test

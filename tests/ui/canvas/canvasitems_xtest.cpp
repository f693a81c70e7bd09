// The canvas items with the effect panels that drive them, on a real X
// server: a crop slider shows the overlay, "Drop Shadow" lays the quad out,
// "Focus" shows the cross-hair with the pointer on it and the click sets the
// origin, "Select Eyes" then a click marks an eye. Screenshots go into the
// build folder (canvasitems-*.png).

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/items/compositelist.h"
#include "app/items/cropkeyitem.h"
#include "app/items/depthoffieldcompositeitem.h"
#include "app/items/filterlist.h"
#include "app/items/keylist.h"
#include "app/items/redeyekeyitem.h"
#include "app/items/shadowcastfilteritem.h"
#include "app/items/transformationtransformitem.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/render/layergeometry.h"
#include "ui/canvas/cropgraphicsitem.h"
#include "ui/canvas/cropitemhandler.h"
#include "ui/canvas/crosshairgraphicsitem.h"
#include "ui/canvas/crosshairhandler.h"
#include "ui/canvas/redeyehandler.h"
#include "ui/canvas/shadowgraphicsitems.h"
#include "ui/canvas/shadowitemshandler.h"
#include "ui/panels/effects/depthoffieldwidget.h"
#include "ui/panels/effects/keyparameterwidgets.h"
#include "ui/panels/effects/redeyekeywidget.h"
#include "ui/panels/effects/shadowcastfilterwidget.h"
#include "ui/widgets/button.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/doublespinbox.h"
#include "ui/widgets/doublespinslider.h"
#include "canvastestsupport.h"

namespace mtr::ui::common::test {
namespace {

// Each test puts one effect panel and the harness's view side by side in a shown window, works the
// panel's controls, and checks both the item behind the panel and the graphics item the canvas
// handler made for it. The order is fixed: the item is enabled and expanded first, then the panel
// is added, then showToolset() makes the handlers bring their items up to date. settle() must come
// before shoot(), or the picture may hold an older frame.
constexpr int kKeyToolset = 2;
constexpr int kFiltersToolset = 4;
constexpr int kEffectsToolset = 7;

class CanvasItemsOnScreen : public CanvasHarness {
protected:
  // The harness goes first because it makes the project and the view used below. `column` belongs
  // to `window`, and showBeside() gives the view the rest of the width: 1100 - 280 = 820 pixels.
  void SetUp() override {
    CanvasHarness::SetUp();
    settings = project->layerManager()->currentForegroundSettings();
    ASSERT_TRUE(settings);
    column = new QWidget(&window);
    column->setFixedWidth(280);
    column->setObjectName(QStringLiteral("PanelColumn"));
    new QVBoxLayout(column);
    column->layout()->setContentsMargins(0, 0, 0, 0);
    showBeside(window, column, QSize(1100, 700));

    openDecodedPhotos();
    settle();
  }

  // `window` is a member of this derived class, so it is destroyed before the harness's `view`.
  // Were the view still its child then, Qt would delete it and the harness's unique_ptr would
  // delete it again. The keyboard is released here because a test that stops in the middle of
  // picking would otherwise leave the grab in place.
  void TearDown() override {
    view->setParent(nullptr);  // the harness owns it
    if (QWidget::keyboardGrabber()) QWidget::keyboardGrabber()->releaseKeyboard();
  }

  // Sets the project directly and then calls updateToolItems() itself, so a test can ask a handler
  // for its item on the very next line.
  void showToolset(int toolset, int layerType = LayerTypeForeground) {
    project->setCurrentToolset(toolset);
    project->setCurrentLayerType(layerType);
    view->updateToolItems();
  }

  // The column becomes the panel's parent and deletes it with the window; the returned pointer is
  // borrowed. show() is needed because setParent() leaves a widget hidden and the window is
  // already on screen. The stretch takes the spare height, which keeps the panel at the top.
  template <class Panel>
  Panel* addPanel(Panel* panel) {
    panel->setParent(column);
    column->layout()->addWidget(panel);
    static_cast<QVBoxLayout*>(column->layout())->addStretch(1);
    panel->show();
    return panel;
  }

  // Takes the item of this type that the list already has; a nonzero answer from item() leads to a
  // new one being appended. The result is null if the listed item is of another class than Item,
  // so `type` and Item must belong together.
  template <class Item, class List>
  std::shared_ptr<Item> itemOf(List& list, int type) {
    typename List::ItemPtr found;
    if (list.item(type, found) != 0) {
      found = std::make_shared<Item>();
      list.append(found);
    }
    return std::dynamic_pointer_cast<Item>(found);
  }

  // Maps a point in full-size photo pixels, whatever the preview level. Callers use the result as
  // a view position without mapFromScene(), so it relies on scene and view coordinates being the
  // same.
  QPointF photoToView(QPointF photo) {
    return app::canvasLayerTransform(project->canvas(), fg->size(), settings->transformList(),
                                     orv::image::OvDownsampleFull)
        .map(photo);
  }

  // Pending events are handled first so that late repaints are in the picture. The image covers
  // the whole window: a view point has to go through mapTo(&window, ...) before its pixel is read,
  // and that matches one to one at a device pixel ratio of 1.
  QImage shoot(const char* name) {
    QCoreApplication::processEvents();
    const QImage shot = window.grab().toImage();
    shot.save(QStringLiteral(MATTORA_BUILD_DIR "/canvasitems-%1.png").arg(QLatin1String(name)));
    return shot;
  }

  app::ForegroundImageLayerSettingsPtr settings;
  QWidget window;
  QWidget* column = nullptr;
};

TEST_F(CanvasItemsOnScreen, ACropSliderShowsTheOverlayOverThePhoto) {
  const auto crop = itemOf<app::CropKeyItem>(settings->keyList(), app::kCropKeyItem);
  crop->setEnabled(true);
  crop->setCollapsed(false);
  auto* panel = addPanel(new CropKeyWidget(model, crop, nullptr));
  showToolset(kKeyToolset);
  // The handler has its overlay as soon as the toolset is shown, but the overlay stays hidden
  // until a slider moves.
  CropGraphicsItem* overlay = view->cropItemHandler()->cropItem();
  ASSERT_TRUE(overlay);
  EXPECT_FALSE(overlay->isVisible());

  auto* left = qobject_cast<DoubleSpinSlider*>(panel->control(0));
  auto* bottom = qobject_cast<DoubleSpinSlider*>(panel->control(3));
  ASSERT_TRUE(left && bottom);
  // Sliders speak in percent and the item in fractions, so 20 becomes 0.2. On the 300x200 photo
  // the left edge moves to 0.2 * 300 = 60 and the bottom edge to 200 - 0.3 * 200 = 140. The side
  // moved last is the active one.
  emit left->SignalSliderUpdate(20, CacheTypeInterim);
  emit bottom->SignalSliderUpdate(30, CacheTypeFinal);
  EXPECT_DOUBLE_EQ(crop->left(), 0.2);
  EXPECT_TRUE(overlay->isVisible());
  EXPECT_EQ(overlay->activeSide(), CropSideBottom);
  EXPECT_EQ(overlay->cropRect(), QRectF(QPointF(60, 0), QPointF(300, 140)));
  settle();
  shoot("crop");

  // Another toolset takes it away at once, mid-hold.
  showToolset(kFiltersToolset);
  EXPECT_EQ(view->cropItemHandler()->cropItem(), nullptr);
}

TEST_F(CanvasItemsOnScreen, DropShadowLaysTheQuadOutOnTheFiltersToolset) {
  const auto shadow = itemOf<app::ShadowCastFilterItem>(settings->filterList(), app::kShadowCastFilterItem);
  shadow->setEnabled(true);
  shadow->setCollapsed(false);
  auto* panel = addPanel(new ShadowCastFilterWidget(model, shadow, LayerTypeForeground, nullptr));
  showToolset(kFiltersToolset);
  ShadowQuadGraphicsItem* quad = view->shadowItemsHandler()->shadowQuad();
  ASSERT_TRUE(quad);
  // Entry 2 lays the quad out as the 300x200 photo's own rectangle moved by (30, 20), so its far
  // corner is (330, 220). Corners run from the top left by way of the top right, and the graphics
  // item and the filter item must agree on them.
  emit static_cast<ComboBoxCustomPopup*>(panel->control(0))->SignalCustomItemChosen(2);
  using Corners = ShadowQuadGraphicsItem::Corners;
  const Corners drop{QPointF(30, 20), QPointF(330, 20), QPointF(330, 220), QPointF(30, 220)};
  EXPECT_EQ(quad->corners(), drop);
  EXPECT_EQ(shadow->shadowQuad(), drop);
  settle();
  const QImage shot = shoot("shadow");
  // A corner grip's lime frame, 12 pixels wide, sits on the quad's corner
  // as the view shows it.
  const QPoint corner = view->mapTo(&window, photoToView(drop[1]).toPoint());
  // The 15x15 square around the corner has room for the whole grip. The corner at x = 330 lies
  // outside the 300 pixel wide photo, and the backdrop's green of 60 is far below the 150 asked
  // for, so neither is counted as lime.
  int lime = 0;
  for (int y = -7; y <= 7; ++y) {
    for (int x = -7; x <= 7; ++x) {
      const QColor c = shot.pixelColor(corner + QPoint(x, y));
      lime += c.green() > 150 && c.blue() < 110;
    }
  }
  // A 12 pixel frame has 44 pixels even when one pixel thick; asking for 16 leaves room for
  // blended edges.
  EXPECT_GE(lime, 16) << "corner grip at " << corner.x() << "," << corner.y();
}

TEST_F(CanvasItemsOnScreen, FocusShowsTheCrossHairWithThePointerAndTheClickSetsTheOrigin) {
  // Unlike the other tests, this one hands the item to the panel without putting it in a list of
  // the settings.
  const auto focus = std::make_shared<app::DepthOfFieldCompositeItem>();
  focus->setEnabled(true);
  focus->setCollapsed(false);
  auto* panel = addPanel(new DepthOfFieldCompositeWidget(model, focus, nullptr));
  showToolset(kEffectsToolset);
  panel->focusButton()->click();
  CrossHairHandler* handler = view->crossHairHandler();
  ASSERT_TRUE(handler->isActive());
  ASSERT_TRUE(handler->crossHairItem());
  EXPECT_EQ(QWidget::keyboardGrabber(), view.get());
  const QPoint centre = handler->crossHairItem()->crossing().toPoint();
  // The X server moves the pointer in its own time, so the position is waited for rather than read
  // once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == view->viewport()->mapToGlobal(centre); }, kEventWaitMs))
      << "the pointer is moved onto the cross-hair";
  const QRect r = project->canvas().sceneRect();
  // A quarter across and three quarters down, which the panel should report as 25 and 75. The
  // tolerance of 1 below takes up the rounding to whole pixels.
  const QPoint quarter(r.left() + r.width() / 4, r.top() + r.height() * 3 / 4);
  // The lines follow the real pointer. Qt takes a move to where it last saw
  // the pointer for no move at all, and a loaded machine may read the warp
  // onto the cross-hair together with the next as one move: the pointer
  // goes by a point no earlier run left it on before it goes to `quarter`.
  const auto pointTo = [&](const QPoint& at) {
    QCursor::setPos(view->viewport()->mapToGlobal(at));
    return QTest::qWaitFor([&] { return handler->crossHairItem()->crossing() == QPointF(at); }, kEventWaitMs);
  };
  EXPECT_TRUE(pointTo(quarter + QPoint(7, -5)));
  EXPECT_TRUE(pointTo(quarter));
  settle();
  const QImage shot = shoot("crosshair");
  // Read 40 pixels below the crossing, where the vertical line runs alone.
  const QColor line = shot.pixelColor(view->mapTo(&window, quarter + QPoint(0, 40)));
  EXPECT_GT(line.green(), 200) << "the vertical line through the point";

  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, quarter);
  EXPECT_FALSE(handler->isActive());
  EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
  EXPECT_NEAR(panel->originBox(0)->value(), 25, 1);
  EXPECT_NEAR(panel->originBox(1)->value(), 75, 1);

  // Escape ends another picking without a point.
  panel->focusButton()->click();
  ASSERT_TRUE(handler->isActive());
  // The key goes to the view itself, which holds the keyboard while picking. The origin must still
  // be the 25 set by the click before.
  QTest::keyClick(view.get(), Qt::Key_Escape);
  EXPECT_FALSE(handler->isActive());
  EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
  EXPECT_NEAR(panel->originBox(0)->value(), 25, 1);
}

TEST_F(CanvasItemsOnScreen, SelectEyesThenAClickMarksAnEye) {
  const auto eyes = itemOf<app::RedEyeKeyItem>(settings->keyList(), app::kRedEyeKeyItem);
  // With detection off, the one eye counted below can come from the click alone.
  eyes->setAutoDetect(false);
  eyes->setEnabled(true);
  eyes->setCollapsed(false);
  auto* panel = addPanel(new RedEyeKeyWidget(model, eyes, nullptr));
  showToolset(kKeyToolset);
  panel->selectButton()->click();
  ASSERT_TRUE(view->redEyeHandler()->isActive());
  // The middle of the photo goes to view pixels for the click, and the handler must bring it back
  // to photo pixels. Rounding to a whole view pixel can shift it slightly, hence the tolerance of
  // 2.
  const QPointF eye = photoToView(QPointF(150, 100));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, eye.toPoint());
  ASSERT_EQ(fg->eyes().size(), 1u);
  EXPECT_NEAR(fg->eyes()[0].originX, 150, 2);
  EXPECT_NEAR(fg->eyes()[0].originY, 100, 2);
  EXPECT_TRUE(panel->clearButton()->isEnabled()) << "the panel hears of the manual eye";
}

}  // namespace
}  // namespace mtr::ui::common::test

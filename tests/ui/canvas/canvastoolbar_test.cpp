// The controls over the canvas: zoom, preview level, matte view and the
// photo navigation bar, driven through their menus and shortcuts.

#include <QAction>
#include <QMenu>

#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "ui/base/shortcutscontroller.h"
#include "ui/base/theme.h"
#include "ui/canvas/canvascolorwidget.h"
#include "ui/canvas/canvasdownsamplewidget.h"
#include "ui/canvas/canvasnavigation.h"
#include "ui/canvas/canvaszoomwidget.h"
#include "ui/widgets/button.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/toolbutton.h"
#include "canvastestsupport.h"

namespace mtr::ui::common::test {
namespace {

// The zoom steps and captions are checked as plain functions; the other tests run the widgets of a
// whole canvas. They trigger an action and compare the project's state, the button's caption and
// the notifications recorded in `heard`. A value written straight to the project needs refresh()
// before a caption is read, and `heard` has to be emptied before an action whose messages are
// counted from the start. It listens to document messages at first, so tests that expect layer
// messages widen it beforehand.
TEST(CanvasZoomSteps, MoveAlongThePresets) {
  struct Case {
    // Direction 0 zooms in and 1 zooms out. A zoom between presets goes to its neighbour on that
    // side: 0.35 gives 0.5 or 0.333. At the largest preset, 4, zooming in stays put, and 5, which
    // lies above it, comes down to 4 in both directions.
    float zoom;
    int direction;
    float next;
  };
  const Case cases[] = {
      {1.0f, 0, 2.0f},     {1.0f, 1, 0.667f}, {0.35f, 0, 0.5f}, {0.35f, 1, 0.333f},
      {4.0f, 0, 4.0f},     {5.0f, 0, 4.0f},   {5.0f, 1, 4.0f},  {0.0833f, 1, 0.0625f},
      {0.00169f, 1, 0.00169f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(CanvasZoomWidget::nextZoomPreset(c.zoom, c.direction), c.next) << c.zoom << " " << c.direction;
  // The factor is shown as a percentage with one decimal, kept even when it is zero. Menu entries
  // are looked up by such texts.
  EXPECT_EQ(CanvasZoomWidget::zoomText(0.667), QStringLiteral("66.7%"));
  EXPECT_EQ(CanvasZoomWidget::zoomText(4), QStringLiteral("400.0%"));
}

class CanvasToolbarTest : public CanvasHarness {
protected:
  // The shortcuts controller must be in the document before the harness builds the view and its
  // widgets. That is possible because `document` is made with the fixture, ahead of any SetUp().
  // The widget pointers are borrowed from the view; findChild() answers null when there is no such
  // widget, hence the check.
  void SetUp() override {
    registerResourceBundles();
    document->setShortcutsController(std::make_shared<ShortcutsController>());
    CanvasHarness::SetUp();
    zoom = view->zoomWidget();
    navigation = view->navigation();
    color = view->findChild<CanvasColorWidget*>();
    sample = view->findChild<CanvasDownsampleWidget*>();
    ASSERT_TRUE(color && sample);
  }

  // The widget's shortcut actions, in the order of their ids.
  static QList<QAction*> shortcutActions(QWidget* w) { return w->actions(); }

  // The text must match exactly. Without a match the result is null, and the tests trigger it
  // unchecked.
  static QAction* menuEntry(Button* button, const QString& text) {
    for (QAction* a : button->menu()->actions())
      if (a->text() == text) return a;
    return nullptr;
  }

  // Copies the matching records in the order they were heard, so they outlast a later clear().
  QList<Notification> heardWith(int field) const {
    QList<Notification> out;
    for (const Notification& n : heard.records)
      if (int(n.field) == field) out << n;
    return out;
  }

  CanvasZoomWidget* zoom = nullptr;
  CanvasNavigation* navigation = nullptr;
  CanvasColorWidget* color = nullptr;
  CanvasDownsampleWidget* sample = nullptr;
};

TEST_F(CanvasToolbarTest, ZoomingInFromAFittedCanvasLeavesFitModeAndAnnouncesTheZoom) {
  project->setZoomMode(0);
  // Parentheses around the percentage mark a fitted canvas; they go once the zoom is set by hand.
  project->canvas().setScale(0.375f);
  zoom->refresh();
  EXPECT_EQ(zoom->button()->text(), QStringLiteral("(37.5%)"));
  EXPECT_TRUE(zoom->scaleToFitAction()->isChecked());

  // Action 1 zooms in and action 2 zooms out. From 0.375 the next preset up is 0.5, and taking it
  // switches the zoom mode from 0, fitted, to 1. The four messages are compared in order, not just
  // by presence.
  shortcutActions(zoom)[1]->trigger();  // Ctrl++
  EXPECT_FLOAT_EQ(project->canvas().scale(), 0.5f);
  EXPECT_EQ(project->zoomMode(), 1);
  EXPECT_EQ(heardFields(), (QList<int>{1311, 1306, 1309, 1316}));
  EXPECT_EQ(zoom->button()->text(), QStringLiteral("50.0%"));
  EXPECT_FALSE(zoom->scaleToFitAction()->isChecked());

  // The bounds hold at either end.
  project->canvas().setScale(0.01f);
  // The action works from the project's scale at the moment it is triggered, with no refresh() in
  // between: starting from the 50% still on the button, it would have gone to 33.3%.
  shortcutActions(zoom)[2]->trigger();
  EXPECT_FLOAT_EQ(project->canvas().scale(), 0.01f);
  project->canvas().setScale(4.0f);
  shortcutActions(zoom)[1]->trigger();
  EXPECT_FLOAT_EQ(project->canvas().scale(), 4.0f);

  // The steps above have left their own messages. A zoom picked from the menu must announce the
  // same four as a step does.
  heard.records.clear();
  menuEntry(zoom->button(), QStringLiteral("25.0%"))->trigger();
  EXPECT_FLOAT_EQ(project->canvas().scale(), 0.25f);
  EXPECT_EQ(heardFields(), (QList<int>{1311, 1306, 1309, 1316}));
}

TEST_F(CanvasToolbarTest, ScaleToFitTogglesWhileHomeOnlyEverFits) {
  project->setZoomMode(0);
  project->canvas().setScale(0.375f);
  zoom->refresh();
  QAction* home = shortcutActions(zoom)[0];

  home->trigger();  // already fitted: nothing
  EXPECT_TRUE(heard.records.empty());

  // Leaving fit mode this way keeps the scale of 0.375, so the caption just loses its parentheses
  // and nothing is announced.
  zoom->scaleToFitAction()->trigger();  // a checked entry unchecks itself
  EXPECT_EQ(project->zoomMode(), 1);
  EXPECT_FLOAT_EQ(project->canvas().scale(), 0.375f);
  EXPECT_EQ(zoom->button()->text(), QStringLiteral("37.5%"));
  EXPECT_TRUE(heard.records.empty());

  home->trigger();
  EXPECT_EQ(project->zoomMode(), 0);
  EXPECT_TRUE(zoom->scaleToFitAction()->isChecked());
  // Stops the test when nothing was heard, since front() on an empty vector is undefined.
  ASSERT_FALSE(heardWith(1323).isEmpty());
  EXPECT_EQ(heard.records.front().field, 1323);
}

TEST_F(CanvasToolbarTest, TheMatteToggleAndThePreviewLevelWriteTheProjectAndAnnounceIt) {
  project->setCanvasColorType(1);
  color->refresh();
  EXPECT_EQ(color->button()->text(), QStringLiteral("Full Color"));
  QAction* insert = shortcutActions(color)[0];
  // Each trigger flips between full colour, 1, and foreground alpha, 0. Two triggers therefore
  // give two messages, each carrying the type just switched to.
  insert->trigger();
  EXPECT_EQ(project->canvasColorType(), 0);
  EXPECT_EQ(color->button()->text(), QStringLiteral("Foreground Alpha"));
  insert->trigger();
  EXPECT_EQ(project->canvasColorType(), 1);
  const QList<Notification> switches = heardWith(1312);
  ASSERT_EQ(switches.size(), 2);
  EXPECT_EQ(notificationValue<app::CanvasColorType>(switches[0].value), app::CanvasColorForegroundAlpha);
  EXPECT_EQ(notificationValue<app::CanvasColorType>(switches[1].value), app::CanvasColorFullColor);

  sample->refresh();
  // The harness sets the factor to 3, which reads as a quarter; a half is 1. The number is thus a
  // level, not the divisor itself.
  EXPECT_EQ(sample->button()->text(), QStringLiteral("Quarter Sample"));
  menuEntry(sample->button(), QStringLiteral("Half Sample"))->trigger();
  EXPECT_EQ(project->downsampleFactor(), 1);
  EXPECT_EQ(sample->button()->text(), QStringLiteral("Half Sample"));
  const QList<Notification> levels = heardWith(1313);
  ASSERT_EQ(levels.size(), 1);
  EXPECT_EQ(int(notificationValue<orv::image::OvDownsampleFactor>(levels[0].value)), 1);
  // Override cursors form a stack for the whole application, so one left behind by the level
  // change would outlast this test.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(CanvasToolbarTest, EveryShortcutHasItsKeysAndPlugInModeDropsTheNavigationOnes) {
  // Three zoom actions, one colour action and six navigation actions, in the order of `keys`.
  // Failures print 2000 + i, so 2004 stands for Ctrl+U.
  QList<QAction*> all = shortcutActions(zoom) + shortcutActions(color) + shortcutActions(navigation);
  ASSERT_EQ(all.size(), 10);
  const QStringList keys = {"Home", "Ctrl++", "Ctrl+-", "Ins", "Ctrl+U", "Ctrl+B", "[", "]", "Ctrl+[", "Ctrl+]"};
  for (int i = 0; i < all.size(); ++i) {
    ASSERT_FALSE(all[i]->shortcuts().isEmpty()) << 2000 + i;
    EXPECT_EQ(all[i]->shortcuts().first().toString(), keys[i]) << 2000 + i;
  }
  view->setApplicationMode(2);
  EXPECT_FALSE(navigation->isVisible());
  // In mode 2 the first four, Home to Ins, keep their keys, and those from index 4 on, the
  // navigation bar's, lose them. Mode 1 must give them back.
  for (int i = 0; i < all.size(); ++i) EXPECT_EQ(all[i]->shortcuts().isEmpty(), i >= 4) << 2000 + i;
  view->setApplicationMode(1);
  for (QAction* a : all) EXPECT_FALSE(a->shortcuts().isEmpty());
}

TEST_F(CanvasToolbarTest, TheNavigationBarStepsByTheImportListsIds) {
  auto second = app::test::addForeground(*project, fgPath, QSize(300, 200));
  // Makes the first photo the current one whatever adding the second did, so that "]" has
  // somewhere to go.
  project->layerManager()->setCurrentForegroundId(fg->id());
  heard.setModel(model, {DataTypeDocument, DataTypeForegroundLayer, DataTypeBackgroundLayer});

  // Posted as the import list does; an id that names no photo disables its button.
  post(1527, QVariant::fromValue(CanvasNavigationData{QUuid::createUuid(), second->id()}), DataTypeForegroundLayer);
  // The pair holds the previous id and then the next. The random id matches no photo, so the
  // button back is disabled, while the button forward names the second photo in its tooltip.
  EXPECT_FALSE(navigation->stepButton(0)->isEnabled());
  EXPECT_TRUE(navigation->stepButton(1)->isEnabled());
  EXPECT_EQ(navigation->stepButton(1)->toolTip(), second->name());

  heard.records.clear();
  QList<QAction*> actions = shortcutActions(navigation);
  actions[2]->trigger();  // "[" with no previous photo
  actions[3]->trigger();  // "]"
  // Two triggers but one message: "[" stays silent, and "]" posts the id of the photo to go to.
  ASSERT_EQ(heard.records.size(), 1u);
  EXPECT_EQ(heard.records[0].type, DataTypeForegroundLayer);
  EXPECT_EQ(heard.records[0].id, second->id());
  EXPECT_EQ(heard.records[0].field, 1528);

  // On the last photo, or pointing at the current one, "]" posts nothing.
  heard.records.clear();
  navigation->setNavigationData(DataTypeForegroundLayer, {second->id(), QUuid()});
  actions[3]->trigger();
  navigation->setNavigationData(DataTypeForegroundLayer, {QUuid(), fg->id()});
  actions[3]->trigger();
  navigation->setNavigationData(DataTypeBackgroundLayer, {bg->id(), QUuid()});
  actions[4]->trigger();  // the background before is the current one
  EXPECT_TRUE(heard.records.empty());
}

// The switches' captions are painted white over the dark bar, as the
// pixels show them; the label grey would read as disabled there.
TEST_F(CanvasToolbarTest, TheSwitchesCaptionsArePaintedWhite) {
  navigation->refresh();
  const QImage bar = navigation->grab().toImage();
  // The grab is in device pixels while label geometry is in logical ones. At a ratio of 2, a 60x16
  // label at (10, 4) covers 120x32 pixels from (20, 8).
  const qreal ratio = bar.devicePixelRatio();
  int captions = 0;
  for (Label* label : navigation->findChildren<Label*>()) {
    if (label->text() != QStringLiteral("Foreground") && label->text() != QStringLiteral("Background")) continue;
    SCOPED_TRACE(label->text().toStdString());
    ++captions;
    const QRect area(label->mapTo(navigation, QPoint(0, 0)) * ratio, label->size() * ratio);
    // Starts from black. Smoothed letter edges are darker than their colour, so the lightest pixel
    // is the one that shows the colour itself.
    QRgb lightest = 0;
    int strokes = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        const QRgb pixel = bar.pixel(x, y);
        if (qGray(pixel) > qGray(lightest)) lightest = pixel;
        if (qGray(pixel) > 200) ++strokes;
      }
    }
    EXPECT_EQ(QColor(lightest), QColor(Qt::white)) << QColor(lightest).name().toStdString();
    // Whole letters, not a stray pixel.
    EXPECT_GT(strokes, 20);
  }
  // Without this count the test would pass with neither caption found.
  EXPECT_EQ(captions, 2);
}

TEST_F(CanvasToolbarTest, TheTogglesAndSwitchesWriteTheDocument) {
  heard.setModel(model, {DataTypeDocument, DataTypeForegroundLayer, DataTypeBackgroundLayer});
  navigation->refresh();
  ASSERT_TRUE(navigation->uniqueButton()->isEnabled());
  EXPECT_TRUE(navigation->backgroundCheck()->isChecked());

  shortcutActions(navigation)[0]->trigger();  // Ctrl+U
  EXPECT_TRUE(fg->isUnique());
  const QList<Notification> toggles = heardWith(1505);
  ASSERT_EQ(toggles.size(), 1);
  EXPECT_EQ(toggles[0].type, DataTypeForegroundLayer);
  EXPECT_EQ(toggles[0].id, fg->id());
  EXPECT_TRUE(toggles[0].value.toBool());
  EXPECT_EQ(heard.records.front().field, 1505);

  // A bar out of date with the photo writes and posts nothing.
  heard.records.clear();
  fg->setBatched(true);
  // setChecked() doesn't emit clicked(), so the signal is sent by hand. The button now asks for
  // batched, which the photo already is, so there is nothing to write or announce.
  navigation->batchedButton()->setChecked(true);
  emit navigation->batchedButton()->clicked();
  EXPECT_TRUE(heardWith(1506).isEmpty());

  // The click unchecks the box and turns the global background off. The message has the background
  // layer type but the document's id, as the setting is the list's and not one layer's.
  navigation->backgroundCheck()->click();
  EXPECT_FALSE(project->layerManager()->imageLayerList()->isGlobalBackgroundEnabled());
  ASSERT_EQ(heardWith(1521).size(), 1);
  EXPECT_EQ(heardWith(1521)[0].type, DataTypeBackgroundLayer);
  EXPECT_EQ(heardWith(1521)[0].id, document->id());

  // Without a current foreground the toggles are disabled and Ctrl+U does nothing.
  project->layerManager()->setCurrentForegroundId(QUuid());
  navigation->refresh();
  EXPECT_FALSE(navigation->uniqueButton()->isEnabled());
  heard.records.clear();
  shortcutActions(navigation)[0]->trigger();
  EXPECT_TRUE(heardWith(1505).isEmpty());
  // Still unique from the first Ctrl+U; a toggle that reached this photo would have cleared it.
  EXPECT_TRUE(fg->isUnique());
}

}  // namespace
}  // namespace mtr::ui::common::test

// The composite panels (tint, bleach bypass, soft focus, three-strip colour,
// vignette, focus blur), the special filters (shadow cast, leave colour,
// depth of field) and what the frame gives every panel.

#include <QSignalSpy>
#include <QTest>

#include "ui/model/signalslotcontroller.h"
#include "ui/panels/effects/compositeparameterwidgets.h"
#include "ui/panels/effects/depthoffieldwidget.h"
#include "ui/panels/effects/effectpanels.h"
#include "ui/panels/effects/leavecolorfilterwidget.h"
#include "ui/panels/effects/shadowcastfilterwidget.h"
#include "ui/panels/effects/tonefilterwidgets.h"
#include "ui/panels/effects/vignettecompositewidget.h"
#include "ui/widgets/button.h"
#include "effectpaneltestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;
using namespace mtr::ui::common::test;

namespace {

// Builds effect panels around settings items, works their controls or emits their signals, and
// checks both the value stored in the item and the records posted to the model. The fixture comes
// whole from the shared effect panel support. take() returns the records since its last call as
// text and empties the list, so a bare call drops what building or preparing a panel posted, and
// each expected list covers just the steps since the call before. A test that needs a record's
// value has to read it from the recorder before calling take().
class CompositePanels : public EffectPanelTest {};

const QStringList kComposite{"1309 1/5/1000"};
// The trailing i marks an interim record, as posted while a slider is being dragged; the final
// record has another last number and no i.
const QStringList kCompositeInterim{"1309 1/5/1001 i"};

TEST_F(CompositePanels, ControlsStoreConvertedValuesAndOnlyRecomposite) {
  using namespace app;
  using T = TintCompositeItem;
  // Each row gives a control's number, the value put into it, the item field to read and the
  // number expected there, and ends with the records expected. Picking a type posts a final
  // record, moving the strength an interim one.
  runSteps<TintCompositeWidget, T>(*this, compositeItem<T>(), false,
                                   {{0, 8, field(&T::type), 8, true, kComposite},
                                    {1, 0, field(&T::strength), 0, false, kCompositeInterim}});
  using B = BleachBypassCompositeItem;
  runSteps<BleachBypassCompositeWidget, B>(*this, compositeItem<B>(), false,
                                           {{0, 1, field(&B::contrast), 1, true, kCompositeInterim},
                                            {1, 1, field(&B::saturation), 1, true, kCompositeInterim},
                                            {2, 0, field(&B::strength), 0, false, kCompositeInterim}});
  using S = SoftFocusCompositeItem;
  // Opacity is worked in percent but stored as a fraction, so 100 is stored as 1. Blend mode and
  // blur are stored as they are.
  runSteps<SoftFocusCompositeWidget, S>(*this, compositeItem<S>(), false,
                                        {{0, 8, field(&S::blendMode), 8, true, kComposite},
                                         {1, 0, field(&S::blur), 0, true, kCompositeInterim},
                                         {2, 100, field(&S::opacity), 1, false, kCompositeInterim}});
  using C = ThreeStripColorCompositeItem;
  runSteps<ThreeStripColorCompositeWidget, C>(*this, compositeItem<C>(), false,
                                              {{0, 0, field(&C::redStrength), 0, true, kCompositeInterim},
                                               {1, 0, field(&C::greenStrength), 0, true, kCompositeInterim},
                                               {2, 0, field(&C::blueStrength), 0, false, kCompositeInterim}});
  using D = DepthOfFieldCompositeItem;
  // Only the last three controls are percentages: 10, 50 and 100 are stored as 0.1, 0.5 and 1.
  // Angle and blur keep the number shown, so dividing them too would break the 45 and the 30.
  runSteps<DepthOfFieldCompositeWidget, D>(*this, compositeItem<D>(), false,
                                           {{0, 0, field(&D::type), 0, true, kComposite},
                                            {1, 45, field(&D::angle), 45, true, kCompositeInterim},
                                            {2, 30, field(&D::blur), 30, true, kCompositeInterim},
                                            {3, 10, field(&D::spread), 0.1, true, kCompositeInterim},
                                            {4, 50, field(&D::range), 0.5, true, kCompositeInterim},
                                            {5, 100, field(&D::transparency), 1, false, kCompositeInterim}});
}

TEST_F(CompositePanels, VignettePresetsWriteTheirValuesAndMarkTheChosenButton) {
  const auto vignette = compositeItem<app::VignetteCompositeItem>();
  vignette->setEnabled(true);
  // True means open here, despite the name: the flag is set when a panel is expanded.
  vignette->setCollapsed(true);
  VignetteCompositeWidget panel(model, vignette, nullptr);
  take();
  // One click writes the type and four values, but the check below allows only a single record for
  // all of it. The controls show the stored fractions as percentages, 0.8 as 80.
  panel.presetButton(2)->click();
  EXPECT_EQ(vignette->type(), 2);
  EXPECT_DOUBLE_EQ(vignette->horizontalStretch(), 0.8);
  EXPECT_DOUBLE_EQ(vignette->softness(), 0.6);
  EXPECT_DOUBLE_EQ(vignette->curvature(), 0.8);
  EXPECT_DOUBLE_EQ(vignette->opacity(), 1.0);
  EXPECT_EQ(valueOf(panel.control(1)), 80);
  EXPECT_EQ(valueOf(panel.control(5)), 100);
  EXPECT_TRUE(panel.presetButton(2)->isChecked());
  EXPECT_EQ(take(), kComposite);
  drag(panel.control(5), 0, CacheTypeInterim);
  EXPECT_TRUE(vignette->isRenderable()) << "the vignette has no neutral test";
  emit colorPickerOf(&panel)->SignalColorChosen(QColor(20, 0, 0));
  EXPECT_EQ(vignette->color(), QColor(20, 0, 0));
  // No button stands for type 7, so the sync has to release all three instead of leaving the last
  // chosen one marked.
  vignette->setType(7);
  panel.syncFromItem();
  for (int type = 0; type < 3; ++type) EXPECT_FALSE(panel.presetButton(type)->isChecked());
  panel.reset(true);
  EXPECT_EQ(vignette->type(), 1);
  EXPECT_EQ(vignette->color(), QColor(0, 0, 0));
  EXPECT_DOUBLE_EQ(vignette->opacity(), 0.8);
  // One record each for the opacity drag, the colour and the reset. Setting the type on the item
  // and syncing the panel add none.
  EXPECT_EQ(take(), QStringList({"1309 1/5/1001 i", "1309 1/5/1000", "1309 1/5/1000"}));
}

// Origins: typed, picked on the canvas, recentred with a right press; the
// composite's default is the centre, the background's the bottom middle.
TEST_F(CompositePanels, DepthOfFieldOriginsTypedPickedAndRecentred) {
  const auto focus = compositeItem<app::DepthOfFieldCompositeItem>();
  focus->setEnabled(true);
  focus->setCollapsed(true);
  DepthOfFieldCompositeWidget composite(model, focus, nullptr);
  composite.reset(false);
  EXPECT_EQ(focus->position(), QPointF(0, 0));
  take();
  // The boxes count in percent from the left or top edge, while the item stores the distance from
  // the centre: 25 becomes 25 / 100 - 0.5 = -0.25, and 50 becomes 0.
  drag(composite.originBox(0), 25, CacheTypeFinal);
  EXPECT_DOUBLE_EQ(focus->position().x(), -0.25);
  EXPECT_DOUBLE_EQ(focus->position().y(), 0);
  // A picked point arrives as a fraction of the canvas, so (0.5, 0.5) is the middle. It is stored
  // as (0, 0) and shown as 50 in the box.
  emit document->signalSlotController()->SignalEffectsDofOriginChanged(QPointF(0.5, 0.5));
  EXPECT_EQ(focus->position(), QPointF(0, 0));
  EXPECT_EQ(composite.originBox(0)->value(), 50);
  composite.focusButton()->click();
  // Guards the access to the third record below, and has to come before take() empties the list.
  ASSERT_EQ(recorder.records.size(), 3u);
  // The button announces the origin in the percent of the boxes, (50, 50), and not in the item's
  // centred form (0, 0).
  EXPECT_EQ(recorder.records[2].value.toPointF(), QPointF(50, 50));
  EXPECT_EQ(take(), QStringList({"1309 1/5/1000", "1309 1/5/1000", "1320"}));

  const auto depth = std::make_shared<app::BackgroundDepthOfFieldFilterItem>();
  ASSERT_TRUE(depth);
  BackgroundDepthOfFieldFilterWidget filter(model, depth, 0, nullptr);
  filter.reset(true);
  // In the centred form, y = 0.5 is the bottom edge, which the box shows as 100.
  EXPECT_EQ(depth->position(), QPointF(0, 0.5));
  EXPECT_EQ(depth->type(), 0);
  EXPECT_EQ(take(), QStringList({"1309 0/5/1000"})) << "one composite record, no stale cache";
  drag(filter.originBox(0), 30, CacheTypeInterim);
  EXPECT_DOUBLE_EQ(depth->position().x(), -0.2);
  EXPECT_DOUBLE_EQ(depth->position().y(), 0.5);
  // The press alone recentres; no release is sent. It brings back this filter's own default, so x
  // goes from -0.2 to 0 and y stays at 0.5.
  QTest::mousePress(filter.focusButton(), Qt::RightButton);
  EXPECT_EQ(depth->position(), QPointF(0, 0.5));
  EXPECT_EQ(filter.originBox(1)->value(), 100);
  EXPECT_EQ(take(), QStringList({"1309 0/5/1001 i", "1309 0/5/1000"}));
  drag(filter.control(5), 99, CacheTypeFinal);
  EXPECT_TRUE(depth->isRenderable());
  // 100 is the exact point where the filter stops being rendered; 99 still counts. Press and drag
  // each post an interim record and the release a final one, which together with the drag to 99
  // makes the four below.
  pressDragRelease(filter.control(5), 100);
  EXPECT_FALSE(depth->isRenderable());
  EXPECT_EQ(take(), QStringList({"1309 0/5/1000", "1309 0/5/1001 i", "1309 0/5/1001 i", "1309 0/5/1000"}));
  // The background filter listens to a signal of its own, separate from the one that moves the
  // composite's origin.
  emit document->signalSlotController()->SignalBackgroundDofOriginChanged(QPointF(0.5, 0.5));
  EXPECT_EQ(depth->position(), QPointF(0, 0));
  filter.SlotSetEnabled(true);
  EXPECT_EQ(take(), QStringList({"1309 0/5/1000", "1309 0/3/1000"}));
}

TEST_F(CompositePanels, ShadowCastAnnouncesItsShapeAndSwitchesTheCanvasHandles) {
  const auto shadow = filterItem<app::ShadowCastFilterItem>();
  ShadowCastFilterWidget panel(model, shadow, 1, nullptr);
  take();
  // Emits the popup's signal directly, which stands for picking the third shape without opening
  // the popup.
  emit static_cast<ComboBoxCustomPopup*>(panel.control(0))->SignalCustomItemChosen(2);
  EXPECT_EQ(shadow->shape(), 2);
  ASSERT_FALSE(recorder.records.empty());
  // The value has to travel as the enum type and still convert to an int, since receivers may read
  // it either way. The shape record is also expected first, ahead of those that ask for rendering.
  EXPECT_STREQ(recorder.records[0].value.typeName(), "orv::image::OvShadowCastShape");
  EXPECT_EQ(recorder.records[0].value.value<orv::image::OvShadowCastShape>(), orv::image::ShadowCastDrop);
  EXPECT_EQ(recorder.records[0].value.toInt(), 2) << "the canvas reads the shape as a number";
  EXPECT_EQ(take(), QStringList({"1318", "1305 1/2/1001", "1310", "1308 1/2/1000"}));
  drag(panel.control(1), 30, CacheTypeInterim);
  // A slider drag posts only these two; the shape record and the 1305 one belong to a change of
  // shape.
  EXPECT_EQ(take(), QStringList({"1310", "1308 1/2/1001 i"}));
  drag(panel.control(2), 40, CacheTypeFinal);
  EXPECT_DOUBLE_EQ(shadow->transparency(), 0.4);
  choose(panel.control(4), 11);
  EXPECT_EQ(shadow->blendMode(), 11);
  // Mode 4 isn't in the list of choices, so the box shows no selection (-1). The item must keep
  // its 4: a sync that wrote the box back would change the project just by showing it.
  shadow->setBlendMode(4);
  panel.syncFromItem();
  EXPECT_EQ(valueOf(panel.control(4)), -1);
  EXPECT_EQ(shadow->blendMode(), 4);
  // 0.399 is 39.9 percent, which shows as 40; cutting it off would show 39.
  shadow->setTransparency(0.399);
  panel.syncFromItem();
  EXPECT_EQ(valueOf(panel.control(2)), 40) << "rounded, not cut";
  take();
  panel.restoreDefaults();
  EXPECT_EQ(take(), QStringList({"1319", "1318"}));
  EXPECT_EQ(shadow->blendMode(), 8);
  EXPECT_FALSE(shadow->isEnabled());
  panel.SlotSetEnabled(true);
  // Enabling starts with 1319, as restoring the defaults does, but it doesn't repeat the shape
  // record 1318. It does ask for rendering, which restoring the defaults left out.
  EXPECT_EQ(take(), QStringList({"1319", "1305 1/2/1001", "1310", "1308 1/2/1000"}));
}

TEST_F(CompositePanels, LeaveColourLeavesRenderingWhileThePipetteIsHeld) {
  const auto leave = filterItem<app::LeaveColorFilterItem>();
  LeaveColorFilterWidget panel(model, leave, 1, nullptr);
  panel.reset(false);
  EXPECT_EQ(valueOf(panel.control(4)), 1) << "Hue";
  EXPECT_EQ(valueOf(panel.control(5)), 1) << "Lightness";
  take();
  // The pair expected each time the filter's result changes; the lists below repeat it once for
  // each such step.
  const QStringList announced{"1305 1/3/1001", "1308 1/3/1000"};
  // Holding the pipette takes the filter out of rendering at once, and that is announced in the
  // same way as the later return.
  emit panel.colorPicker()->SignalPickerMousePressed();
  EXPECT_FALSE(leave->isRenderable());
  EXPECT_EQ(take(), announced);
  emit panel.colorPicker()->SignalColorChosen(QColor(1, 2, 3));
  EXPECT_TRUE(leave->isRenderable());
  EXPECT_EQ(leave->colorToLeave().green, 2);
  EXPECT_EQ(take(), announced);
  // A cancelled pick brings the filter back too.
  emit panel.colorPicker()->SignalPickerMousePressed();
  // Without this way back, a pick that never yields a colour would leave the filter out of
  // rendering. Press and cancel account for the two announcements.
  emit panel.colorPicker()->SignalPickCancelled();
  EXPECT_TRUE(leave->isRenderable());
  EXPECT_FALSE(panel.isPicking());
  EXPECT_EQ(take(), announced + announced);
  choose(panel.control(5), 2);
  EXPECT_EQ(leave->composite(), 2);
  choose(panel.control(5), 3);
  EXPECT_EQ(leave->composite(), 3);
  qobject_cast<QCheckBox*>(panel.control(6))->setChecked(true);
  EXPECT_TRUE(leave->invert());
  // Two choices and the check box, one announcement each.
  EXPECT_EQ(take(), announced + announced + announced);
  drag(panel.control(2), 7.5, CacheTypeInterim);
  EXPECT_EQ(leave->tolerance(), 7.5);
  // As with the shadow's blend mode, a value that isn't on offer shows as -1 and stays untouched
  // in the item.
  leave->setColorMatch(5);
  panel.syncFromItem();
  EXPECT_EQ(valueOf(panel.control(4)), -1);
  EXPECT_EQ(leave->colorMatch(), 5);
}

// Every registered panel, as the stacks make them: the hosts' "Reset All"
// posts nothing but the shadow cast's pair and leaves the key defaults.
TEST_F(CompositePanels, RestoreDefaultsOfEveryPanelPostsNothingButTheShadowPair) {
  std::vector<std::unique_ptr<AbstractFilterBase>> panels;
  // Matches on family and item type together, and doesn't stop at the first hit: an entry
  // registered twice would make two panels and upset the count below.
  auto make = [&](EffectFamily family, const std::shared_ptr<app::AbstractRenderItem>& item) {
    for (const auto& entry : effectPanelEntries())
      if (entry.family == family && entry.itemType == item->itemType())
        panels.emplace_back(entry.constructor(model, item, 1, nullptr));
  };
  for (const auto& item : settings()->keyList()) make(EffectFamily::Key, item);
  for (const auto& item : settings()->filterList()) make(EffectFamily::Filter, item);
  for (const auto& item : settings()->compositeList()) make(EffectFamily::Composite, item);
  // Each comparison adds 0 or 1. Items of type 10 have no panel, so they are taken off the
  // expected number.
  std::size_t mirrors = 0;
  for (const auto& item : settings()->filterList()) mirrors += item->itemType() == 10;
  EXPECT_EQ(panels.size(), settings()->keyList().size() + settings()->filterList().size() - mirrors +
                               settings()->compositeList().size())
      << "every item but the mirror";
  take();
  // The hosts call this on many panels in a row, so a panel that posted its own render request
  // here would show up as an extra record.
  for (auto& panel : panels) panel->restoreDefaults();
  EXPECT_EQ(take(), QStringList({"1319", "1318"}));
  for (const auto& item : settings()->keyList()) {
    // These three key items are on and open by default; the other keys, the filters with panels
    // and all the composites start off and closed.
    const bool onByDefault = item->itemType() == 2 || item->itemType() == 4 || item->itemType() == 9;
    EXPECT_EQ(item->isEnabled(), onByDefault) << item->itemType();
    EXPECT_EQ(item->isCollapsed(), onByDefault) << item->itemType();
  }
  for (const auto& item : settings()->compositeList()) EXPECT_FALSE(item->isEnabled() || item->isCollapsed());
  for (const auto& item : settings()->filterList())
    if (item->itemType() != 10) { EXPECT_FALSE(item->isEnabled() || item->isCollapsed()); }
  // Each panel knows its row.
  for (auto& panel : panels) EXPECT_GE(panel->index(), 0);
  // The keys were made first, so these are the first two key panels. Both were given 1 in the
  // constructor yet answer 0 and 1, so the index isn't simply that argument.
  EXPECT_EQ(panels.front()->index(), 0);
  EXPECT_EQ(panels[1]->index(), 1);
}

TEST_F(CompositePanels, OpeningStoresTrueAndEnablingAnnouncesPerFamily) {
  const auto tint = compositeItem<app::TintCompositeItem>();
  TintCompositeWidget composite(model, tint, nullptr);
  const auto brightness = filterItem<app::BrightnessFilterItem>();
  BrightnessFilterWidget filter(model, brightness, 0, nullptr);
  take();
  // Opening posts nothing by itself: the first record in the list below comes from enabling the
  // composite, the other two from disabling the filter.
  composite.SlotSetExpanded(true);
  EXPECT_TRUE(tint->isCollapsed()) << "the flag holds true while the panel is open";
  composite.SlotSetEnabled(true);
  filter.SlotSetEnabled(false);
  EXPECT_FALSE(brightness->isEnabled());
  EXPECT_EQ(take(), QStringList({"1309 1/5/1000", "1305 0/3/1001", "1308 0/3/1000"}));
  composite.reset(true);
  EXPECT_EQ(take(), kComposite);
  QSignalSpy moves(&filter, &AbstractFilterBase::SignalMove);
  filter.SlotMove(MoveDown);
  ASSERT_EQ(moves.count(), 1);
  // The signal names the item by its id, so the receiver can find the row to move without knowing
  // the panel.
  EXPECT_EQ(moves[0][0].toUuid(), brightness->id());
  EXPECT_EQ(filter.index(), 0) << "no background is shown";
}

// The title's expand toggle on a disabled panel: the container reports the
// expansion, then the enabling, and the panel re-renders.
TEST_F(CompositePanels, OpeningADisabledPanelEnablesIt) {
  const auto blur = filterItem<app::BrightnessFilterItem>();
  // Both flags are cleared before the panel is built, so it starts closed and disabled and the
  // later true values can only come from the toggle.
  blur->setEnabled(false);
  blur->setCollapsed(false);
  BrightnessFilterWidget panel(model, blur, 1, nullptr);
  take();
  QStringList order;
  QObject::connect(panel.container(), &Container::SignalExpandBody, [&](bool) { order << "expand"; });
  QObject::connect(panel.container(), &Container::SignalEnableBody, [&](bool) { order << "enable"; });
  panel.container()->SlotExpandBody(true);
  // The order is part of the contract: the expansion is reported before the enabling that follows
  // from it.
  EXPECT_EQ(order, QStringList({"expand", "enable"}));
  EXPECT_TRUE(blur->isCollapsed());
  EXPECT_TRUE(blur->isEnabled());
  // A single pair, although two flags changed: it belongs to the enabling, as opening alone is
  // silent.
  EXPECT_EQ(take(), QStringList({"1305 1/3/1001", "1308 1/3/1000"}));
}

}  // namespace

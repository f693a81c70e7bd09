// The key panels driven through their controls' signals: the secondary
// keyers' tables, the auto chroma key, spill suppression and red eye.

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "ui/model/signalslotcontroller.h"
#include "ui/panels/effects/autochromakeywidget.h"
#include "ui/panels/effects/keyparameterwidgets.h"
#include "ui/panels/effects/redeyekeywidget.h"
#include "ui/panels/effects/spillsuppressionkeywidget.h"
#include "ui/widgets/button.h"
#include "effectpaneltestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;
using namespace mtr::ui::common::test;

namespace {

// Each test starts from a fresh project. The recorder hears DataTypeDocument records only, and
// they pile up until take() empties it.
class KeyPanels : public EffectPanelTest {};

// Structure-changing keyers post 1310 before every render request.
const QStringList kStructureInterim{"1310", "1308 1/1/1001 i"};
// Written the way take() spells records: the field, then layer/stage/cache. There is no trailing
// "i", so all three are final records.
const QStringList kStructureAnnounced{"1305 1/1/1001", "1310", "1308 1/1/1000"};

// Each row gives control, shown value, getter, stored value, renderable flag and records. The rows
// of one call run in order on the same item, so a row starts from what the earlier ones left.
TEST_F(KeyPanels, ControlsStoreConvertedValuesAndPostAtTheirStage) {
  using namespace app;
  using AB = AlphaBlurKeyItem;
  runSteps<AlphaBlurKeyWidget, AB>(*this, keyItem<AB>(), true,
                                   {{0, 3, field(&AB::blur), 3, true, kStructureInterim},
                                    {0, 0, field(&AB::blur), 0, false, kStructureInterim}});
  using AL = AlphaSuperContrastKeyItem;
  // Levels are shown in percent and stored as fractions: 5 becomes 0.05 and 90 becomes 0.9. The
  // second row takes the black level back to 0, so the third shows that the white level alone
  // makes the item renderable.
  runSteps<AlphaSuperContrastKeyWidget, AL>(*this, keyItem<AL>(), true,
                                            {{0, 5, field(&AL::blackLevel), 0.05, true, kStructureInterim},
                                             {0, 0, field(&AL::blackLevel), 0, false, kStructureInterim},
                                             {1, 90, field(&AL::whiteLevel), 0.9, true, kStructureInterim}});
  using E = ErodeKeyItem;
  runSteps<ErodeKeyWidget, E>(*this, keyItem<E>(), true, {{0, 20, field(&E::distance), 20, true, kStructureInterim}});
  using Y = YuvBlurKeyItem;
  // Choosing the type leaves the item not renderable while the blur is still 0; the blur of 10
  // then changes that.
  runSteps<YuvBlurKeyWidget, Y>(*this, keyItem<Y>(), true,
                                {{0, 1, field(&Y::blurType), 1, false, kStructureAnnounced},
                                 {1, 10, field(&Y::blur), 10, true, kStructureInterim}});
  // Crop also tells the canvas which side moves, at every step.
  using C = CropKeyItem;
  runSteps<CropKeyWidget, C>(*this, keyItem<C>(), true,
                             {{2, 12.5, field(&C::top), 0.125, true, {"1310", "1308 1/1/1001 i", "1317"}},
                              {2, 0, field(&C::top), 0, false, {"1310", "1308 1/1/1001 i", "1317"}},
                              {0, 1, field(&C::left), 0.01, true, {"1310", "1308 1/1/1001 i", "1317"}}});
  // Light wrap redoes the transform stage and changes no structure.
  using L = LightSpillKeyItem;
  // This item is renderable right after its reset, so the blend mode comes first and the blur of 0
  // last, which switches it off.
  runSteps<LightSpillKeyWidget, L>(*this, keyItem<L>(), false,
                                   {{1, 12, field(&L::blendMode), 12, true, {"1305 1/2/1001", "1308 1/2/1000"}},
                                    {0, 0, field(&L::blur), 0, false, {"1308 1/2/1001 i"}}});
  using A = AutoColorDifferenceKeyItem;
  // The two grey levels are stored reversed, as 1 - shown / 100: 40 gives 0.6 and 67 gives 0.33.
  // The key detail is stored straight, 30 as 0.3. The levels render at stage 3, the key colour at
  // stage 1.
  runSteps<AutoColorDifferenceKeyWidget, A>(*this, keyItem<A>(), false,
                                            {{0, 2, field(&A::keyColor), 2, true, kStructureAnnounced},
                                             {1, 40, field(&A::greyDetail), 0.6, true, {"1310", "1308 1/3/1001 i"}},
                                             {2, 30, field(&A::keyDetail), 0.3, true, {"1310", "1308 1/3/1001 i"}},
                                             {3, 67, field(&A::greyThreshold), 0.33, true, {"1310", "1308 1/3/1001 i"}}});
}

TEST_F(KeyPanels, CropSideRecordsNameTheSideAndTheLevelsShowRounded) {
  const auto crop = keyItem<app::CropKeyItem>();
  CropKeyWidget panel(model, crop, nullptr);
  drag(panel.control(3), 40, CacheTypeFinal);
  // The side comes last, after the structure record and the render request.
  ASSERT_EQ(recorder.records.size(), 3u);
  EXPECT_EQ(notificationValue<ActiveCropSide>(recorder.records[2].value), CropSideBottom);
  // The payload must keep its enum type; a plain int with the same number would fail here.
  EXPECT_STREQ(recorder.records[2].value.typeName(), "mtr::ui::common::ActiveCropSide");

  const auto difference = keyItem<app::AutoColorDifferenceKeyItem>();
  AutoColorDifferenceKeyWidget acd(model, difference, nullptr);
  acd.reset(false);
  // By the same conversion, 100 stands for a stored grey detail of 0 and, one line on, for a
  // stored key detail of 1.
  EXPECT_EQ(valueOf(acd.control(1)), 100);
  EXPECT_EQ(valueOf(acd.control(2)), 100);
  EXPECT_EQ(valueOf(acd.control(3)), 67);
  take();
  acd.reset(true);
  EXPECT_EQ(take(), kStructureAnnounced) << "reset announces at the key stage";
}

TEST_F(KeyPanels, PressDragAndReleaseOfTheGainSlider) {
  const auto key = keyItem<app::AutoChromaKeyItem>();
  AutoChromaKeyWidget panel(model, key, nullptr);
  // Drops anything posted while the panel was built, so the list below covers the gesture alone.
  take();
  pressDragRelease(panel.control(3), 150);
  EXPECT_EQ(key->gain(), 150);
  // The press posts the first 1305, each of the two steps a 1310 and a 1308, the release the
  // second 1305 and the final pair. The repeated step has the same value and still posts.
  EXPECT_EQ(take(), QStringList({"1305 1/1/1001", "1310", "1308 1/1/1001 i", "1310", "1308 1/1/1001 i",
                                 "1305 1/1/1001", "1310", "1308 1/1/1000"}));
}

TEST_F(KeyPanels, AutoChromaKeyColourFollowsTheAutoBoxAndPicks) {
  const auto key = keyItem<app::AutoChromaKeyItem>();
  // The detected and the stored colour differ, so the picker shows which of the two it is using.
  key->setAutoKeyColor(app::RgbTriple{10, 200, 20});
  key->setKeyColor(app::RgbTriple{0, 0, 255});
  AutoChromaKeyWidget panel(model, key, nullptr);
  panel.reset(false);
  EXPECT_EQ(panel.colorPicker()->color(), QColor(10, 200, 20)) << "Auto shows the detected colour";
  auto* autoBox = qobject_cast<QCheckBox*>(panel.control(1));
  autoBox->setChecked(false);
  // Green and not the blue set above, because the reset replaced the stored colour; the detected
  // one survived it.
  EXPECT_EQ(panel.colorPicker()->color(), QColor(0, 255, 0)) << "the stored key colour after reset";
  EXPECT_EQ(take(), kStructureAnnounced);

  // A pick: pick mode on at the press, off when the colour comes; Auto is
  // switched off without a second render.
  autoBox->setChecked(true);
  take();
  emit panel.colorPicker()->SignalPickerMousePressed();
  emit panel.colorPicker()->SignalColorChosen(QColor(1, 2, 3));
  EXPECT_FALSE(key->isAutoKey());
  EXPECT_FALSE(autoBox->isChecked());
  EXPECT_EQ(key->keyColor().blue, 3);
  // One 1324 belongs to the press and one to the chosen colour. A single set of render records
  // follows, although both the colour and the Auto box changed.
  EXPECT_EQ(take(), QStringList({"1324", "1324", "1305 1/1/1001", "1310", "1308 1/1/1000"}));
  // The colour dialog without a pipette press posts no pick-mode record.
  emit panel.colorPicker()->SignalColorChosen(QColor(1, 2, 3));
  EXPECT_EQ(take(), kStructureAnnounced);

  // A cancelled pick still ends pick mode, once.
  emit panel.colorPicker()->SignalPickerMousePressed();
  emit panel.colorPicker()->SignalPickCancelled();
  emit panel.colorPicker()->SignalPickCancelled();
  // One record for the press and one for the first cancel; the second cancel finds pick mode
  // already over and posts nothing.
  ASSERT_EQ(recorder.records.size(), 2u);
  EXPECT_EQ(recorder.records[1].value, QVariant(false));
  EXPECT_FALSE(panel.isPicking());
  take();

  // Changes the item behind the panel's back; the signal below makes the panel fetch the detected
  // colour. That only updates the display, so no record may follow.
  key->setAutoKey(true);
  key->setAutoKeyColor(app::RgbTriple{7, 8, 9});
  emit document->signalSlotController()->SignalUpdateAutoKeyGenerated();
  EXPECT_EQ(panel.colorPicker()->color(), QColor(7, 8, 9));
  EXPECT_TRUE(take().isEmpty());
}

TEST_F(KeyPanels, SpillMethodShowsItsGroupAndResetKeepsTheMethod) {
  const auto spill = keyItem<app::SpillSuppressionKeyItem>();
  SpillSuppressionKeyWidget panel(model, spill, nullptr);
  // Asks isHidden() because the panel is never shown: isVisible() would be false for all three
  // groups.
  auto shown = [&] {
    return QList<bool>{!panel.group(0)->isHidden(), !panel.group(1)->isHidden(), !panel.group(2)->isHidden()};
  };
  take();
  // The entry's data is not the group's index: 2 shows group 1, 3 shows group 2 and 0 shows group
  // 0.
  choose(panel.control(1), 2);
  EXPECT_EQ(shown(), QList<bool>({false, true, false}));
  EXPECT_EQ(take(), QStringList({"1305 1/1/1001", "1308 1/1/1000"}));
  choose(panel.control(1), 3);
  EXPECT_EQ(shown(), QList<bool>({false, false, true}));
  drag(panel.control(6), 0.25, CacheTypeFinal);
  // The bias is stored as 2 - shown, so 0.25 becomes 1.75; further down a stored 2 is shown as 0.
  EXPECT_DOUBLE_EQ(spill->advancedBias(), 1.75);
  drag(panel.control(2), 40, CacheTypeFinal);
  EXPECT_DOUBLE_EQ(spill->transparency(), 0.4);
  emit colorPickerOf(&panel)->SignalColorChosen(QColor(9, 8, 7));
  EXPECT_EQ(spill->simulateColor().red, 9);
  spill->setAdvancedBias(2);
  // The setter does not move the control, so the panel has to read the item again.
  panel.syncFromItem();
  EXPECT_EQ(valueOf(panel.control(6)), 0);
  panel.reset(false);
  // The reset restores the values of the method but leaves the method itself, and with it the
  // visible group.
  EXPECT_EQ(spill->spillType(), 3);
  EXPECT_EQ(spill->transparency(), 1);
  EXPECT_EQ(spill->advancedBias(), 1);
  EXPECT_EQ(spill->simulateColor().red, 128);
  EXPECT_EQ(shown(), QList<bool>({false, false, true}));
  choose(panel.control(1), 0);
  EXPECT_EQ(shown(), QList<bool>({true, false, false}));
}

TEST_F(KeyPanels, RedEyeMarkingStartsEndsAndIsEndedByClicksElsewhere) {
  const auto eyes = keyItem<app::RedEyeKeyItem>();
  eyes->setAutoDetect(false);
  eyes->setEnabled(true);
  eyes->setCollapsed(true);
  QWidget window;
  auto* panel = new RedEyeKeyWidget(model, eyes, &window);
  auto* elsewhere = new QPushButton(QStringLiteral("elsewhere"), &window);
  auto* viewport = new QWidget(&window);
  // The name sets this plain widget apart as the canvas, where a click must not end marking.
  viewport->setObjectName(QStringLiteral("MtrViewport"));
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(panel);
  layout->addWidget(elsewhere);
  layout->addWidget(viewport);
  window.show();
  take();
  EXPECT_TRUE(panel->selectButton()->isEnabled());
  panel->SlotSelectEyesClicked();
  EXPECT_TRUE(panel->isSelecting());
  EXPECT_EQ(panel->selectButton()->text(), "Complete");
  EXPECT_EQ(take(), QStringList({"1326", "1324", "1305 1/1/1001", "1308 1/1/1000"}));

  // The canvas and the space bar keep marking; the click still arrives.
  QTest::mouseClick(viewport, Qt::LeftButton);
  QTest::keyClick(viewport, Qt::Key_Space);
  EXPECT_TRUE(panel->isSelecting());
  // The spy proves that the panel notices the click without swallowing it.
  QSignalSpy clicked(elsewhere, &QPushButton::clicked);
  QTest::mouseClick(elsewhere, Qt::LeftButton);
  EXPECT_FALSE(panel->isSelecting());
  EXPECT_EQ(clicked.count(), 1) << "the click still reaches its target";
  EXPECT_EQ(panel->selectButton()->text(), "Select Eyes");
  // Ending posts the same four records as starting.
  EXPECT_EQ(take(), QStringList({"1326", "1324", "1305 1/1/1001", "1308 1/1/1000"}));

  // Ticking Auto ends marking and disables the selection.
  panel->SlotSelectEyesClicked();
  take();
  panel->autoBox()->setChecked(true);
  EXPECT_FALSE(panel->isSelecting());
  EXPECT_FALSE(panel->selectButton()->isEnabled());
  // The 1325 for the Auto box comes first, then the four records that end marking, then the render
  // pair for the Auto change itself.
  EXPECT_EQ(take(), QStringList({"1325", "1326", "1324", "1305 1/1/1001", "1308 1/1/1000", "1305 1/1/1001",
                                 "1308 1/1/1000"}));
  panel->reset(true);
  EXPECT_EQ(take(), QStringList({"1305 1/1/1001", "1308 1/1/1000"})) << "no 1325 when Auto was already on";

  // The signal is what enables the Clear button; clicking it disables it again and posts 1327
  // ahead of the render pair.
  emit document->signalSlotController()->SignalRedEyeManualEnabled(true);
  EXPECT_TRUE(panel->clearButton()->isEnabled());
  panel->clearButton()->click();
  EXPECT_FALSE(panel->clearButton()->isEnabled());
  EXPECT_EQ(take(), QStringList({"1327", "1305 1/1/1001", "1308 1/1/1000"}));
}

TEST_F(KeyPanels, ARedEyePanelDestroyedWhileMarkingEndsMarking) {
  const auto eyes = keyItem<app::RedEyeKeyItem>();
  eyes->setAutoDetect(false);
  auto* panel = new RedEyeKeyWidget(model, eyes, nullptr);
  panel->SlotSelectEyesClicked();
  take();
  delete panel;
  // Destruction posts the two records that end marking but, unlike a normal end, asks for no
  // render.
  EXPECT_EQ(take(), QStringList({"1326", "1324"}));
  // With the filter gone, a key press elsewhere touches nothing freed.
  QWidget other;
  other.show();
  QTest::keyClick(&other, Qt::Key_A);
}

}  // namespace

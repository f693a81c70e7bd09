/*
 * Checks the key items from four sides: the XML they save, how they load it, how they copy, and
 * what they add to an image keyer. Items are saved to text, parsed back as DOM elements and loaded
 * into fresh items made from the tag name, so the saved text doubles as the measure of equality.
 * Loading is then tried on bodies spoilt in one place, with the return code and the values left in
 * the item both checked. For the keyer, an item's apply and a direct library call each run on the
 * same generated picture, and their output bytes must be equal. The last tests read and write a
 * whole list of items.
 */
#include "app/items/alphablurkeyitem.h"
#include "app/items/alphasupercontrastkeyitem.h"
#include "app/items/autochromakeyitem.h"
#include "app/items/autocolordifferencekeyitem.h"
#include "app/items/cropkeyitem.h"
#include "app/items/erodekeyitem.h"
#include "app/items/keylist.h"
#include "app/items/lightspillkeyitem.h"
#include "app/items/redeyekeyitem.h"
#include "app/items/renderitemfactory.h"
#include "app/items/spillsuppressionkeyitem.h"
#include "app/items/yuvblurkeyitem.h"

#include <QDomDocument>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "imaging/core/blendtable.h"
#include "imaging/core/ovimagekeyer.h"
#include "imaging/keyers/autochromakeyer.h"
#include "imaging/keyers/redeyecorrection.h"
#include "imaging/keyers/spillsuppressor.h"
#include "xmltestsupport.h"

namespace mtr::app {
namespace {

using orv::image::OvImage8;
using orv::image::OvImage8Ptr;
using orv::image::OvImageKeyer;
using orv::image::uchar;
using test::parseRoot;
using test::writtenBy;

// Saves the item through writtenBy and returns the XML text. The result starts at -1, so a save
// that never ran fails the check as surely as one that returned an error. The check does not end
// the test, so the text comes back even then.
QString savedKey(AbstractProjectItem& item) {
  int result = -1;
  const QString xml = writtenBy([&](QXmlStreamWriter& w) { result = item.save(w); });
  EXPECT_EQ(result, 0);
  return xml;
}

// Compares channel by channel and answers with a plain bool, so a failing EXPECT_TRUE says that
// two colours differ but not in which channel.
bool sameColor(const RgbTriple& a, const RgbTriple& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// ---- Elements as a new item writes them ----

TEST(KeyItemsTest, NewItemsWriteTheirStartValuesInElementOrder) {
  // An untouched item, the type number it must report, and the complete text it must save.
  struct Case {
    KeyItemPtr item;
    int type;
    QString xml;
  };
  // The start of each expected element after its tag name: both flags in the order they are
  // written, and the closing bracket, so that each case goes on directly with its child elements.
  const QString flags = QStringLiteral(" collapsed=\"0\" enabled=\"1\">");
  // The strings are compared whole, so they fix the order of the elements and the spelling of the
  // numbers (a white level of one is written 1, not 1.0) as well as the start values. A new field
  // or a changed start value has to be entered here too.
  const std::vector<Case> cases = {
      {std::make_shared<AutoChromaKeyItem>(), kAutoChromaKeyItem,
       "<autoChromaKeyItem" + flags +
           "<keyView>2</keyView><keyColor red=\"0\" green=\"255\" blue=\"0\"/><isAutoKey>1</isAutoKey>"
           "<isAdaptiveColor>0</isAdaptiveColor><gain>100</gain><balance>0</balance><hueBalance>0</hueBalance>"
           "<clipBackground>0</clipBackground><clipForeground>100</clipForeground><clipRollback>0</clipRollback>"
           "<gamma>1</gamma><erodeExpand>0</erodeExpand><subtract>0</subtract><recover>0</recover>"
           "</autoChromaKeyItem>"},
      {std::make_shared<YuvBlurKeyItem>(), kYuvBlurKeyItem,
       "<yuvBlurKeyItem" + flags + "<blur>0</blur><blurType>3</blurType></yuvBlurKeyItem>"},
      {std::make_shared<AutoColorDifferenceKeyItem>(), kAutoColorDifferenceKeyItem,
       "<autoColorDifferenceKeyItem" + flags +
           "<keyColor>1</keyColor><keyDetail>0</keyDetail><greyDetail>0</greyDetail>"
           "<greyThreshold>0</greyThreshold><autoKeyColor>1</autoKeyColor></autoColorDifferenceKeyItem>"},
      {std::make_shared<SpillSuppressionKeyItem>(), kSpillSuppressionKeyItem,
       "<spillSuppressionKeyItem" + flags +
           "<applyMethod>0</applyMethod><spillType>1</spillType><transparency>0</transparency>"
           "<redStrength>0</redStrength><greenStrength>0</greenStrength><blueStrength>0</blueStrength>"
           "<advancedBias>0</advancedBias><simulateView>0</simulateView><simulateAmount>100</simulateAmount>"
           "<simulateHueRange>0</simulateHueRange><simulateBalance>0</simulateBalance>"
           "<simulateHueBalance>0</simulateHueBalance><simulateLuminance>0</simulateLuminance>"
           "<simulateColor red=\"128\" green=\"128\" blue=\"128\"/></spillSuppressionKeyItem>"},
      {std::make_shared<CropKeyItem>(), kCropKeyItem,
       "<cropKeyItem" + flags + "<left>0</left><right>0</right><bottom>0</bottom><top>0</top></cropKeyItem>"},
      {std::make_shared<LightSpillKeyItem>(), kLightSpillKeyItem,
       "<lightSpillKeyItem" + flags + "<blur>10</blur><blendMode>7</blendMode></lightSpillKeyItem>"},
      {std::make_shared<AlphaSuperContrastKeyItem>(), kAlphaSuperContrastKeyItem,
       "<alphaSuperContrastKeyItem" + flags +
           "<blackLevel>0</blackLevel><whiteLevel>1</whiteLevel></alphaSuperContrastKeyItem>"},
      {std::make_shared<AlphaBlurKeyItem>(), kAlphaBlurKeyItem,
       "<alphaBlurKeyItem" + flags + "<blur>0</blur></alphaBlurKeyItem>"},
      {std::make_shared<ErodeKeyItem>(), kErodeKeyItem,
       "<erodeKeyItem" + flags + "<direction>0</direction><distance>0</distance></erodeKeyItem>"},
      {std::make_shared<RedEyeKeyItem>(), kRedEyeKeyItem,
       "<redEyeKeyItem" + flags + "<autoDetect>1</autoDetect></redEyeKeyItem>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml.toStdString());
    // A new item must already know its type and count as renderable before anything is loaded or
    // set.
    EXPECT_EQ(c.item->itemType(), c.type);
    EXPECT_TRUE(c.item->isRenderable());
    EXPECT_EQ(savedKey(*c.item), c.xml);
  }
}

// ---- Round trips ----

std::vector<KeyItemPtr> keysWithEveryFieldChanged() {
  // Every value set in this function differs from the start value that the test above expects. A
  // field that save or load leaves out therefore shows up as a difference, or as a start value
  // where a changed one belongs.
  auto chroma = std::make_shared<AutoChromaKeyItem>();
  chroma->setKeyView(1);
  chroma->setKeyColor({12, 200, 34});
  chroma->setAutoKey(false);
  chroma->setAdaptiveColor(true);
  chroma->setGain(87.5);
  chroma->setBalance(-0.1);
  chroma->setHueBalance(33.3);
  chroma->setClipBackground(4.0);
  chroma->setClipForeground(96.0);
  chroma->setClipRollback(0.7);
  // A third has no finite decimal form, so the text of the first save must read back to a number
  // that prints as the same text again.
  chroma->setGamma(1.0 / 3.0);
  chroma->setErodeExpand(-2.5);
  chroma->setSubtract(1e-9);
  chroma->setRecover(50.0);

  auto yuv = std::make_shared<YuvBlurKeyItem>();
  yuv->setBlur(2.75);
  yuv->setBlurType(2);

  auto difference = std::make_shared<AutoColorDifferenceKeyItem>();
  difference->setKeyColor(2);
  difference->setKeyDetail(0.1);
  difference->setGreyDetail(0.2);
  difference->setGreyThreshold(0.3);
  difference->setAutoKeyColor(2);

  auto spill = std::make_shared<SpillSuppressionKeyItem>();
  spill->setApplyMethod(1);
  spill->setSpillType(3);
  spill->setTransparency(0.25);
  spill->setRedStrength(0.1);
  spill->setGreenStrength(0.2);
  spill->setBlueStrength(0.3);
  spill->setAdvancedBias(0.9);
  spill->setSimulateView(2);
  spill->setSimulateAmount(55.5);
  spill->setSimulateHueRange(10.0);
  spill->setSimulateBalance(-5.0);
  spill->setSimulateHueBalance(7.0);
  spill->setSimulateLuminance(0.01);
  // Three different channel values, so that exchanged channels cannot go unnoticed; 255 is also
  // the top of the range.
  spill->setSimulateColor({1, 2, 255});

  auto crop = std::make_shared<CropKeyItem>();
  crop->setLeft(0.1);
  crop->setRight(0.2);
  crop->setBottom(0.3);
  crop->setTop(0.4);

  auto light = std::make_shared<LightSpillKeyItem>();
  light->setBlur(12.5);
  light->setBlendMode(12);

  auto levels = std::make_shared<AlphaSuperContrastKeyItem>();
  levels->setBlackLevel(0.05);
  levels->setWhiteLevel(0.95);

  auto blur = std::make_shared<AlphaBlurKeyItem>();
  blur->setBlur(3.3);

  auto erode = std::make_shared<ErodeKeyItem>();
  erode->setDirection(2);
  erode->setDistance(-1);  // refused by the chain, kept by the file

  auto redEye = std::make_shared<RedEyeKeyItem>();
  redEye->setAutoDetect(false);

  // The order matters to the list test at the end, which takes the first item as the one that
  // loads before a broken element.
  std::vector<KeyItemPtr> items = {chroma, yuv, difference, spill, crop, light, levels, blur, erode, redEye};
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The two remainders run through all four pairs of flags within the first four items: 0 is
    // enabled and collapsed, 1 is neither, 2 is only enabled, 3 is only collapsed. Flags read into
    // each other's place would be noticed.
    items[i]->setEnabled(i % 2 == 0);
    items[i]->setCollapsed(i % 3 == 0);
  }
  return items;
}

// Saves an item, loads the text into a new item and saves that one again. Comparing the two texts
// covers every written field at once, without a getter call for each.
TEST(KeyItemsTest, WrittenElementsReadBackToTheSameElement) {
  for (const KeyItemPtr& item : keysWithEveryFieldChanged()) {
    const QString first = savedKey(*item);
    SCOPED_TRACE(first.toStdString());
    QDomDocument document;
    const QDomElement element = parseRoot(first, document);
    ASSERT_FALSE(element.isNull());
    // The new item comes from the tag name, as in a file, and holds start values. Whatever matches
    // the first item afterwards was brought over by load.
    KeyItemPtr back = createKeyItem(element.tagName());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->itemType(), item->itemType());
    ASSERT_EQ(back->load(element), 0);
    EXPECT_EQ(back->isEnabled(), item->isEnabled());
    EXPECT_EQ(back->isCollapsed(), item->isCollapsed());
    EXPECT_NE(back->id(), item->id());  // ids are never savedKey
    EXPECT_EQ(savedKey(*back), first);
  }
}

// ---- Reading: checks, fallbacks and failures ----

// Element bodies as the program writes them, to be spoiltKey one way per case.
const QString kChromaBody = QStringLiteral(
    "<keyView>1</keyView><keyColor red='10' green='20' blue='30'/><isAutoKey>0</isAutoKey>"
    "<isAdaptiveColor>1</isAdaptiveColor><gain>90</gain><balance>1</balance><hueBalance>2</hueBalance>"
    "<clipBackground>3</clipBackground><clipForeground>97</clipForeground><clipRollback>4</clipRollback>"
    "<gamma>1.5</gamma><erodeExpand>5</erodeExpand><subtract>6</subtract><recover>7</recover>");
// These values also differ from a new item's start values, which lets the tests tell a group that
// was reset from one that was read.
const QString kSpillBody = QStringLiteral(
    "<applyMethod>1</applyMethod><spillType>2</spillType><transparency>0.5</transparency>"
    "<redStrength>0.1</redStrength><greenStrength>0.2</greenStrength><blueStrength>0.3</blueStrength>"
    "<advancedBias>0.4</advancedBias><simulateView>1</simulateView><simulateAmount>50</simulateAmount>"
    "<simulateHueRange>1</simulateHueRange><simulateBalance>2</simulateBalance>"
    "<simulateHueBalance>3</simulateHueBalance><simulateLuminance>4</simulateLuminance>"
    "<simulateColor red='1' green='2' blue='3'/>");

// Replaces one piece of a body, or removes it when no replacement is given. The check comes first
// because replace leaves the text alone when it finds nothing, and the case would then load an
// unspoilt body without saying so. Every occurrence is replaced, so the callers pass pieces that
// include the tag or attribute name.
QString spoiltKey(QString body, const QString& from, const QString& to = QString()) {
  EXPECT_TRUE(body.contains(from)) << from.toStdString();
  return body.replace(from, to);
}

// Lets one table hold checks for different item classes: it wraps a function that wants a concrete
// class into one that takes the base class. The cast is to a reference, so an item of another
// class throws std::bad_cast instead of being checked as something it is not. The body is captured
// by value, because the wrapper outlives this call.
template <class Item>
std::function<void(const AbstractKeyItem&)> check(std::function<void(const Item&)> body) {
  return [body](const AbstractKeyItem& item) { body(dynamic_cast<const Item&>(item)); };
}

// The body these cases start from has 1, 50, 1, 2, 3, 4 and the colour 1, 2, 3 in this group.
// Finding the start values instead shows that one bad member discards the whole group, including
// members that were read without trouble before it.
void expectSimulationGroupReset(const SpillSuppressionKeyItem& s) {
  EXPECT_EQ(s.simulateView(), 0);
  EXPECT_EQ(s.simulateAmount(), 100.0);
  EXPECT_EQ(s.simulateHueRange(), 0.0);
  EXPECT_EQ(s.simulateBalance(), 0.0);
  EXPECT_EQ(s.simulateHueBalance(), 0.0);
  EXPECT_EQ(s.simulateLuminance(), 0.0);
  EXPECT_TRUE(sameColor(s.simulateColor(), {128, 128, 128}));
  // The groups are independent: the strengths were read.
  EXPECT_EQ(s.blueStrength(), 0.3);
}

TEST(KeyItemsTest, ReadingChecksFallbacksAndFailures) {
  // One element to load: its tag, body and flags, the code load must return, and an optional look
  // at the item afterwards. The flags stand last with a default, so that only the cases about a
  // missing flag have to name them.
  struct Case {
    const char* name;
    QString tag;
    QString body;
    int result;
    std::function<void(const AbstractKeyItem&)> check;
    QString flags = QStringLiteral("enabled='1' collapsed='0'");
  };
  using Chroma = AutoChromaKeyItem;
  using Spill = SpillSuppressionKeyItem;
  const QString chroma = QStringLiteral("autoChromaKeyItem");
  const QString spill = QStringLiteral("spillSuppressionKeyItem");
  // Code 5 stands for a refused element, 0 for one that was accepted, if need be with fallbacks.
  // An accepted colour channel keeps its value modulo 256: 300 is 256 + 44 and becomes 44, and -1
  // becomes 255. Text that is not a whole number, such as 12a, refuses the chroma key but only
  // resets the spill key's simulation group. Loading stores values as it goes, so a refused item
  // keeps those read before the bad one and its previous values from there on.
  const std::vector<Case> cases = {
      {"chroma as written", chroma, kChromaBody, 0, check<Chroma>([](const Chroma& c) {
         EXPECT_EQ(c.keyView(), 1);
         EXPECT_TRUE(sameColor(c.keyColor(), {10, 20, 30}));
         EXPECT_TRUE(c.isAdaptiveColor());
         // The recover element is the last of the body, so its value shows that reading went
         // through to the end.
         EXPECT_EQ(c.recover(), 7.0);
         EXPECT_TRUE(sameColor(c.autoKeyColor(), {0, 255, 0}));  // not read
       })},
      {"chroma keyView 3", chroma, spoiltKey(kChromaBody, "<keyView>1<", "<keyView>3<"), 5,
       check<Chroma>([](const Chroma& c) { EXPECT_EQ(c.keyView(), 2); })},
      {"chroma keyView -1", chroma, spoiltKey(kChromaBody, "<keyView>1<", "<keyView>-1<"), 5, nullptr},
      {"chroma without keyColor", chroma, spoiltKey(kChromaBody, "<keyColor red='10' green='20' blue='30'/>"), 5,
       nullptr},
      {"chroma keyColor without blue", chroma, spoiltKey(kChromaBody, " blue='30'"), 5, nullptr},
      {"chroma keyColor 12a", chroma, spoiltKey(kChromaBody, "red='10'", "red='12a'"), 5, nullptr},
      {"chroma colour keeps the low 8 bits", chroma,
       spoiltKey(spoiltKey(kChromaBody, "red='10'", "red='300'"), "green='20'", "green='-1'"), 0,
       check<Chroma>([](const Chroma& c) { EXPECT_TRUE(sameColor(c.keyColor(), {44, 255, 30})); })},
      {"chroma without isAdaptiveColor", chroma, spoiltKey(kChromaBody, "<isAdaptiveColor>1</isAdaptiveColor>"), 0,
       check<Chroma>([](const Chroma& c) { EXPECT_FALSE(c.isAdaptiveColor()); })},
      {"chroma unreadable isAdaptiveColor", chroma,
       spoiltKey(kChromaBody, "<isAdaptiveColor>1<", "<isAdaptiveColor>yes<"), 0,
       check<Chroma>([](const Chroma& c) { EXPECT_FALSE(c.isAdaptiveColor()); })},
      {"chroma without isAutoKey", chroma, spoiltKey(kChromaBody, "<isAutoKey>0</isAutoKey>"), 5, nullptr},
      {"chroma without recover", chroma, spoiltKey(kChromaBody, "<recover>7</recover>"), 5,
       check<Chroma>([](const Chroma& c) { EXPECT_EQ(c.subtract(), 6.0); })},  // read so far stays
      {"chroma gamma 1,5", chroma, spoiltKey(kChromaBody, "<gamma>1.5<", "<gamma>1,5<"), 5, nullptr},
      {"chroma without enabled", chroma, kChromaBody, 5, nullptr, QStringLiteral("collapsed='0'")},
      {"chroma without collapsed", chroma, kChromaBody, 5, nullptr, QStringLiteral("enabled='0'")},

      {"spill as written", spill, kSpillBody, 0, check<Spill>([](const Spill& s) {
         // The reference for the spill cases below: with nothing spoilt, both the strengths and
         // the simulation group arrive as written.
         EXPECT_EQ(s.applyMethod(), 1);
         EXPECT_EQ(s.spillType(), 2);
         EXPECT_EQ(s.advancedBias(), 0.4);
         EXPECT_EQ(s.simulateView(), 1);
         EXPECT_TRUE(sameColor(s.simulateColor(), {1, 2, 3}));
       })},
      {"spill without applyMethod", spill, spoiltKey(kSpillBody, "<applyMethod>1</applyMethod>"), 0,
       check<Spill>([](const Spill& s) { EXPECT_EQ(s.applyMethod(), 0); })},
      {"spill applyMethod 5", spill, spoiltKey(kSpillBody, "<applyMethod>1<", "<applyMethod>5<"), 0,
       check<Spill>([](const Spill& s) { EXPECT_EQ(s.applyMethod(), 0); })},
      {"spill type 7, extended 1", spill,
       spoiltKey(kSpillBody, "<spillType>2</spillType>", "<spillType>7</spillType><extended>1</extended>"), 0,
       check<Spill>([](const Spill& s) { EXPECT_EQ(s.spillType(), 1); })},
      {"spill type missing, extended 0", spill,
       spoiltKey(kSpillBody, "<spillType>2</spillType>", "<extended>0</extended>"), 0,
       check<Spill>([](const Spill& s) { EXPECT_EQ(s.spillType(), 0); })},
      {"spill type 7, no extended", spill, spoiltKey(kSpillBody, "<spillType>2<", "<spillType>7<"), 5, nullptr},
      {"spill type 2 ignores extended", spill,
       spoiltKey(kSpillBody, "<spillType>2</spillType>", "<spillType>2</spillType><extended>1</extended>"), 0,
       check<Spill>([](const Spill& s) { EXPECT_EQ(s.spillType(), 2); })},
      {"spill without transparency", spill, spoiltKey(kSpillBody, "<transparency>0.5</transparency>"), 5, nullptr},
      {"spill without blueStrength", spill, spoiltKey(kSpillBody, "<blueStrength>0.3</blueStrength>"), 0,
       check<Spill>([](const Spill& s) {
         // The three strengths and the bias stand or fall together: without the blue one, the red
         // 0.1 and green 0.2 in the body are dropped as well. The bias falls back to 1, which is
         // not the 0 that a new item starts with.
         EXPECT_EQ(s.redStrength(), 0.0);
         EXPECT_EQ(s.greenStrength(), 0.0);
         EXPECT_EQ(s.blueStrength(), 0.0);
         EXPECT_EQ(s.advancedBias(), 1.0);
         EXPECT_EQ(s.simulateView(), 1);  // the simulation group was read
       })},
      {"spill unreadable advancedBias", spill, spoiltKey(kSpillBody, "<advancedBias>0.4<", "<advancedBias>x<"), 0,
       check<Spill>([](const Spill& s) {
         // The bias comes after the strengths in the body, so a bad bias also takes back strengths
         // that were readable.
         EXPECT_EQ(s.redStrength(), 0.0);
         EXPECT_EQ(s.advancedBias(), 1.0);
       })},
      {"spill without simulateColor", spill, spoiltKey(kSpillBody, "<simulateColor red='1' green='2' blue='3'/>"), 0,
       check<Spill>(expectSimulationGroupReset)},
      {"spill simulateView 3", spill, spoiltKey(kSpillBody, "<simulateView>1<", "<simulateView>3<"), 0,
       check<Spill>(expectSimulationGroupReset)},
      {"spill without simulateHueBalance", spill, spoiltKey(kSpillBody, "<simulateHueBalance>3</simulateHueBalance>"),
       0, check<Spill>(expectSimulationGroupReset)},
      {"spill simulateColor green 12a", spill, spoiltKey(kSpillBody, "green='2'", "green='12a'"), 0,
       check<Spill>(expectSimulationGroupReset)},
      {"spill simulateColor 300", spill, spoiltKey(kSpillBody, "red='1'", "red='300'"), 0,
       check<Spill>([](const Spill& s) { EXPECT_TRUE(sameColor(s.simulateColor(), {44, 2, 3})); })},

      {"yuv blurType 2", "yuvBlurKeyItem", "<blur>1.5</blur><blurType>2</blurType>", 0,
       check<YuvBlurKeyItem>([](const YuvBlurKeyItem& y) {
         EXPECT_EQ(y.blur(), 1.5);
         EXPECT_EQ(y.blurType(), 2);
       })},
      {"yuv blurType 4", "yuvBlurKeyItem", "<blur>1.5</blur><blurType>4</blurType>", 5,
       check<YuvBlurKeyItem>([](const YuvBlurKeyItem& y) { EXPECT_EQ(y.blurType(), 3); })},
      {"yuv negative blur reads", "yuvBlurKeyItem", "<blur>-4</blur><blurType>0</blurType>", 0, nullptr},
      {"difference keyColor 3", "autoColorDifferenceKeyItem",
       "<keyColor>3</keyColor><keyDetail>0</keyDetail><greyDetail>0</greyDetail><greyThreshold>0</greyThreshold>"
       "<autoKeyColor>1</autoKeyColor>",
       5, nullptr},
      {"difference autoKeyColor 0", "autoColorDifferenceKeyItem",
       "<keyColor>0</keyColor><keyDetail>0</keyDetail><greyDetail>0</greyDetail><greyThreshold>0</greyThreshold>"
       "<autoKeyColor>0</autoKeyColor>",
       5, check<AutoColorDifferenceKeyItem>([](const AutoColorDifferenceKeyItem& d) {
         // The key colour 0 was accepted and stays although the element is refused; the automatic
         // key colour does not accept 0 and keeps its start value 1.
         EXPECT_EQ(d.keyColor(), 0);
         EXPECT_EQ(d.autoKeyColor(), 1);
       })},
      {"difference detail 1.5 reads", "autoColorDifferenceKeyItem",
       "<keyColor>2</keyColor><keyDetail>1.5</keyDetail><greyDetail>0</greyDetail><greyThreshold>0</greyThreshold>"
       "<autoKeyColor>2</autoKeyColor>",
       0, nullptr},
      {"crop left 1.5 reads", "cropKeyItem", "<left>1.5</left><right>0</right><bottom>0</bottom><top>0</top>", 0,
       check<CropKeyItem>([](const CropKeyItem& c) { EXPECT_EQ(c.left(), 1.5); })},
      {"crop without top", "cropKeyItem", "<left>0</left><right>0</right><bottom>0</bottom>", 5, nullptr},
      {"light wrap blendMode 12", "lightSpillKeyItem", "<blur>3</blur><blendMode>12</blendMode>", 0, nullptr},
      {"light wrap blendMode 13", "lightSpillKeyItem", "<blur>3</blur><blendMode>13</blendMode>", 5,
       check<LightSpillKeyItem>([](const LightSpillKeyItem& l) { EXPECT_EQ(l.blendMode(), 7); })},
      {"super contrast without whiteLevel", "alphaSuperContrastKeyItem", "<blackLevel>0.1</blackLevel>", 5, nullptr},
      {"alpha blur without blur", "alphaBlurKeyItem", "", 5, nullptr},
      {"erode direction 3", "erodeKeyItem", "<direction>3</direction><distance>1</distance>", 5, nullptr},
      {"erode distance -1 reads", "erodeKeyItem", "<direction>1</direction><distance>-1</distance>", 0,
       check<ErodeKeyItem>([](const ErodeKeyItem& e) { EXPECT_EQ(e.distance(), -1); })},
      {"red eye autoDetect 2", "redEyeKeyItem", "<autoDetect>2</autoDetect>", 0,
       check<RedEyeKeyItem>([](const RedEyeKeyItem& r) { EXPECT_TRUE(r.isAutoDetect()); })},
      {"red eye autoDetect 0", "redEyeKeyItem", "<autoDetect>0</autoDetect>", 0,
       check<RedEyeKeyItem>([](const RedEyeKeyItem& r) { EXPECT_FALSE(r.isAutoDetect()); })},
      {"red eye autoDetect true", "redEyeKeyItem", "<autoDetect>true</autoDetect>", 5, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDomDocument document;
    // The three texts are put in with a single arg call, which fills all places in one pass. The
    // tag goes in twice, as the opening and the closing name, and a percent sign in a body would
    // not be taken for another place.
    const QDomElement element =
        parseRoot(QStringLiteral("<%1 %2>%3</%1>").arg(c.tag, c.flags, c.body), document);
    ASSERT_FALSE(element.isNull());
    KeyItemPtr item = createKeyItem(c.tag);
    ASSERT_TRUE(item);
    // A wrong code does not end the case, and the check also runs after an expected refusal,
    // because what a refused item still holds is part of what is tested.
    EXPECT_EQ(item->load(element), c.result);
    // Cases with nullptr test the return code alone; calling an empty std::function would throw.
    if (c.check) c.check(*item);
  }
}

// The item keeps a yes or no, not the number it read: 2 loads as true and is saved as 1, so this
// element does not read back to the same text.
TEST(KeyItemsTest, RedEyeAutoDetectIsWrittenAsOneOrZero) {
  QDomDocument document;
  RedEyeKeyItem item;
  ASSERT_EQ(item.load(parseRoot(QStringLiteral("<redEyeKeyItem enabled='1' collapsed='1'>"
                                               "<autoDetect>2</autoDetect></redEyeKeyItem>"),
                                document)),
            0);
  // The flags were given with enabled first, yet come out with collapsed first: save uses its own
  // order, not the order of the element that was loaded.
  EXPECT_EQ(savedKey(item),
            "<redEyeKeyItem collapsed=\"1\" enabled=\"1\"><autoDetect>1</autoDetect></redEyeKeyItem>");
}

// ---- Copies ----

TEST(KeyItemsTest, CopiesKeepIdAndRuntimeDataAndOwnTheirRecords) {
  // Both items carry values that never reach the XML, the automatic key colour and the list of
  // eyes. A copy made by saving and loading would lose them, so they show that cloning works on
  // the objects themselves.
  AutoChromaKeyItem chroma;
  chroma.setAutoKeyColor({0, 0, 250});
  chroma.setGain(80.0);
  // A new item is renderable, so only the value false can show that the copy took this state over.
  chroma.setRenderable(false);
  RedEyeKeyItem redEye;
  redEye.eyes().push_back({10.0, 20.0, 3.0});

  std::vector<KeyItemPtr> items;
  // cloneInto appends its copy to the list, so the chroma copy is at index 0 and the red-eye copy
  // at index 1.
  chroma.cloneInto(items);
  redEye.cloneInto(items);
  ASSERT_EQ(items.size(), 2u);
  auto chromaCopy = std::dynamic_pointer_cast<AutoChromaKeyItem>(items[0]);
  auto redEyeCopy = std::dynamic_pointer_cast<RedEyeKeyItem>(items[1]);
  ASSERT_TRUE(chromaCopy && redEyeCopy);

  // A copy keeps the id of its source, in contrast to an item loaded from XML, which has a
  // different one.
  EXPECT_EQ(chromaCopy->id(), chroma.id());
  EXPECT_FALSE(chromaCopy->isRenderable());
  EXPECT_TRUE(sameColor(chromaCopy->autoKeyColor(), {0, 0, 250}));
  EXPECT_EQ(chromaCopy->gain(), 80.0);
  // Changing the copy and then looking at the source shows that the two do not share a record. A
  // copied pointer would pass the checks above and fail here.
  chromaCopy->setGain(10.0);
  chromaCopy->setAutoKeyColor({1, 1, 1});
  EXPECT_EQ(chroma.gain(), 80.0);
  EXPECT_TRUE(sameColor(chroma.autoKeyColor(), {0, 0, 250}));

  EXPECT_EQ(redEyeCopy->id(), redEye.id());
  ASSERT_EQ(redEyeCopy->eyes().size(), 1u);
  EXPECT_EQ(redEyeCopy->eyes()[0].originY, 20.0);
  // The same for the red-eye item: its list of eyes and its settings must both be separate from
  // the copy's.
  redEyeCopy->eyes().clear();
  redEyeCopy->setAutoDetect(false);
  EXPECT_EQ(redEye.eyes().size(), 1u);
  EXPECT_TRUE(redEye.isAutoDetect());

  // Assignment copies the record too.
  AutoChromaKeyItem assigned;
  // Assignment replaces the id as well, so both objects now answer to the same one, while the
  // change of gain that follows stays with the assigned item.
  assigned = chroma;
  EXPECT_EQ(assigned.id(), chroma.id());
  assigned.setGain(1.0);
  EXPECT_EQ(chroma.gain(), 80.0);

  // Runtime data is never written.
  EXPECT_FALSE(savedKey(chroma).contains("250"));
  // This element consists of flags written as 0 or 1, so the digits 20 could come only from the
  // eye's position.
  EXPECT_FALSE(savedKey(redEye).contains("20"));
}

// ---- apply: the chain an item builds equals the one built directly ----

const orv::image::BlendTable& keyTables() {
  // Built on the first call and kept until the program ends. Each keyer receives a pointer to it,
  // so it has to outlive them all, and one table serves every run.
  static const orv::image::BlendTable table(true);
  return table;
}

// Fills all bytes, alpha included, from a xorshift generator, so a seed gives the same picture in
// each run. The seed must not be 0: the shifts and exclusive-ors would keep the state at 0 and the
// picture would be uniform. The top byte of the state is used for each value.
OvImage8Ptr keyNoise(int width, int height, std::uint32_t seed) {
  auto image = std::make_shared<OvImage8>(width, height, orv::image::kFormatBGRA, false);
  std::uint32_t state = seed;
  for (std::size_t i = 0; i < image->byteSize(); ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    image->data()[i] = uchar(state >> 24);
  }
  return image;
}

// A reddish picture, so that a red-eye circle changes it.
OvImage8Ptr reddish(int width, int height) {
  auto image = keyNoise(width, height, 7u);
  for (std::size_t i = 0; i < image->byteSize(); i += 4) {
    // Green and blue end up between 0 and 63 and red between 160 and 223, so red leads by at least
    // 97 in each pixel, and the noise still leaves variation within those ranges.
    image->data()[i + 1] /= 4;  // green
    image->data()[i] /= 4;      // blue
    image->data()[i + 2] = uchar(160 + image->data()[i + 2] / 4);
    image->data()[i + 3] = 255;
  }
  return image;
}

// What one run of a keyer gave. The numbers start at -1, so that a value never filled in cannot
// pass for success or for an empty chain.
struct KeyChainRun {
  int result = -1;
  int renderers = -1;
  int processed = -1;
  std::vector<uchar> bytes;
};

// Builds a keyer over a new destination of the source's size, lets the caller add to it, and runs
// it. It processes even when the add was refused, since an empty chain must still run without an
// error.
KeyChainRun runKeyer(const OvImage8Ptr& source, orv::image::OvDownsampleFactor level,
                  const std::function<int(OvImageKeyer&)>& add) {
  auto destination = std::make_shared<OvImage8>(source->width(), source->height(), orv::image::kFormatBGRA, true);
  OvImageKeyer keyer(source, destination, &keyTables(), level);
  KeyChainRun run;
  run.result = add(keyer);
  // Counted between adding and processing, so it tells what the add alone put into the chain.
  run.renderers = keyer.rendererCount();
  run.processed = keyer.process();
  run.bytes.assign(destination->data(), destination->data() + destination->byteSize());
  return run;
}

// Copies the picture into the same kind of vector a run returns, so that the two can be compared
// directly.
std::vector<uchar> keyBytesOf(const OvImage8& image) {
  return std::vector<uchar>(image.data(), image.data() + image.byteSize());
}

TEST(KeyItemsTest, ApplyAddsWhatTheLibraryAddsDirectly) {
  // One item and the library call it must amount to. An empty direct call means that the item must
  // add no renderer, either because the library refuses the values or because there is nothing to
  // add. The source is a function, so each case works on a picture of its own.
  struct Case {
    const char* name;
    std::function<KeyItemPtr()> item;
    std::function<int(OvImageKeyer&)> direct;
    int result;  // 0, or the library's refusal (nothing added)
    bool changesPicture = true;
    std::function<OvImage8Ptr()> source = [] { return keyNoise(23, 17, 99u); };
    orv::image::OvDownsampleFactor level = orv::image::OvDownsampleFactor(0);
  };
  // Many cases use a different number for each argument, so that two exchanged ones change the
  // picture. Code 7 is the library's refusal, which apply must pass on unchanged.
  const std::vector<Case> cases = {
      {"auto chroma key",
       [] {
         auto item = std::make_shared<AutoChromaKeyItem>();
         item->setKeyView(1);
         item->setKeyColor({200, 10, 10});
         // Both key colours are set, and to different values, so that an item handing over one in
         // place of the other gives other bytes.
         item->setAutoKeyColor({0, 40, 230});
         item->setAutoKey(true);
         item->setGain(120.0);
         item->setHueBalance(0.0);
         item->setClipBackground(5.0);
         item->setClipForeground(90.0);
         item->setGamma(1.2);
         return item;
       },
       [](OvImageKeyer& k) {
         orv::image::AutoChromaKeySettings s;
         s.keyView = 1;
         s.keyColor[0] = 200, s.keyColor[1] = 10, s.keyColor[2] = 10;
         s.autoKeyColor[0] = 0, s.autoKeyColor[1] = 40, s.autoKeyColor[2] = 230;
         s.isAutoKey = true;
         s.isAdaptiveColor = false;
         s.gain = 120.0;
         s.balance = 0.0;
         s.hueBalance = 0.0;  // the item's start value, not the keyer's
         s.clipBackground = 5.0;
         s.clipForeground = 90.0;
         s.clipRollback = 0.0;
         s.gamma = 1.2;
         s.erodeExpand = 0.0;
         s.subtract = 0.0;
         s.recover = 0.0;
         return k.addAutoChromaKeyer(s);
       },
       0},
      {"yuv blur drops the fraction",
       [] {
         auto item = std::make_shared<YuvBlurKeyItem>();
         // The radius is cut, not rounded: 3.9 must equal a direct call with 3, where rounding
         // would give 4.
         item->setBlur(3.9);
         item->setBlurType(0);
         return item;
       },
       [](OvImageKeyer& k) { return k.addYUVBlur(3, 0); }, 0},
      // Radius 0 adds nothing: the colour round trip alone would change
      // the photo.
      {"yuv blur negative is no blur",
       [] {
         auto item = std::make_shared<YuvBlurKeyItem>();
         item->setBlur(-5.0);
         return item;
       },
       nullptr, 0},
      {"yuv blur below 1 is no blur",
       [] {
         auto item = std::make_shared<YuvBlurKeyItem>();
         item->setBlur(0.9);
         return item;
       },
       nullptr, 0},
      {"yuv blur of 1",
       [] {
         auto item = std::make_shared<YuvBlurKeyItem>();
         item->setBlur(1.0);
         return item;
       },
       [](OvImageKeyer& k) { return k.addYUVBlur(1, 3); }, 0},
      {"colour difference",
       [] {
         auto item = std::make_shared<AutoColorDifferenceKeyItem>();
         item->setKeyColor(2);
         item->setKeyDetail(0.3);
         item->setGreyDetail(0.5);
         item->setGreyThreshold(0.2);
         item->setAutoKeyColor(1);  // not handed on
         return item;
       },
       [](OvImageKeyer& k) { return k.addColorDifferenceKeyer(2, 0.3, 0.5, 0.2); }, 0},
      {"colour difference detail 1.5",
       [] {
         auto item = std::make_shared<AutoColorDifferenceKeyItem>();
         item->setKeyDetail(1.5);
         return item;
       },
       nullptr, 7},
      {"spill suppression keys green",
       [] {
         auto item = std::make_shared<SpillSuppressionKeyItem>();
         // The apply method is set on the item but has no counterpart in the direct settings
         // below; the picture must be the same without it.
         item->setApplyMethod(1);
         item->setSpillType(2);
         item->setTransparency(0.8);
         item->setRedStrength(0.3);
         item->setGreenStrength(0.6);
         item->setBlueStrength(0.1);
         item->setAdvancedBias(0.7);
         return item;
       },
       [](OvImageKeyer& k) {
         orv::image::SpillSuppressionSettings s;
         // The item is given no key colour, yet its result has to equal a suppressor keyed to pure
         // green.
         s.keyColor[0] = 0, s.keyColor[1] = 255, s.keyColor[2] = 0;
         s.spillType = 2;
         s.transparency = 0.8;
         s.redStrength = 0.3;
         s.greenStrength = 0.6;
         s.blueStrength = 0.1;
         s.advancedBias = 0.7;
         s.simulateView = 0;
         s.simulateAmount = 100.0;
         return k.addSpillSuppressor(s);
       },
       0},
      {"spill simulation",
       [] {
         auto item = std::make_shared<SpillSuppressionKeyItem>();
         item->setSpillType(3);
         item->setTransparency(1.0);
         item->setSimulateView(1);
         item->setSimulateAmount(70.0);
         item->setSimulateHueRange(20.0);
         item->setSimulateLuminance(10.0);
         item->setSimulateColor({200, 100, 50});
         return item;
       },
       [](OvImageKeyer& k) {
         orv::image::SpillSuppressionSettings s;
         s.spillType = 3;
         s.transparency = 1.0;
         s.advancedBias = 0.0;  // the item's start value
         s.simulateView = 1;
         s.simulateAmount = 70.0;
         s.simulateHueRange = 20.0;
         s.simulateLuminance = 10.0;
         s.simulateColor[0] = 200, s.simulateColor[1] = 100, s.simulateColor[2] = 50;
         return k.addSpillSuppressor(s);
       },
       0},
      {"crop takes left, top, right, bottom",
       [] {
         auto item = std::make_shared<CropKeyItem>();
         item->setLeft(0.1);
         item->setRight(0.2);
         item->setBottom(0.3);
         item->setTop(0.4);
         return item;
       },
       [](OvImageKeyer& k) { return k.addAlphaCrop(0.1, 0.4, 0.2, 0.3); }, 0},
      {"crop left 1.5",
       [] {
         auto item = std::make_shared<CropKeyItem>();
         // Loading accepts a left edge of 1.5, as the reading test shows; the refusal comes only
         // here, when the item is applied.
         item->setLeft(1.5);
         return item;
       },
       nullptr, 7},
      {"light wrap adds nothing", [] { return std::make_shared<LightSpillKeyItem>(); }, nullptr, 0},
      {"alpha super contrast",
       [] {
         auto item = std::make_shared<AlphaSuperContrastKeyItem>();
         item->setBlackLevel(0.2);
         item->setWhiteLevel(0.7);
         return item;
       },
       [](OvImageKeyer& k) { return k.addSuperContrast(0.2, 0.7); }, 0},
      {"alpha super contrast white 1.2",
       [] {
         auto item = std::make_shared<AlphaSuperContrastKeyItem>();
         item->setWhiteLevel(1.2);
         return item;
       },
       nullptr, 7},
      {"alpha blur, scaled by the chain only",
       [] {
         auto item = std::make_shared<AlphaBlurKeyItem>();
         // At this level the chain scales the radius itself. The item must therefore hand over the
         // plain 4 that 4.99 is cut to; scaling it in the item as well would shrink the blur
         // twice.
         item->setBlur(4.99);
         return item;
       },
       [](OvImageKeyer& k) { return k.addStackBlur(4); }, 0, true, [] { return keyNoise(23, 17, 99u); },
       orv::image::OvDownsampleFactor(1)},
      {"alpha blur negative is no blur",
       [] {
         auto item = std::make_shared<AlphaBlurKeyItem>();
         // Far below the range of int, where converting a double is undefined, so the item has to
         // limit the value before it converts it. Unlike the YUV blur, this blur still adds a
         // renderer, with radius 0.
         item->setBlur(-1e12);
         return item;
       },
       [](OvImageKeyer& k) { return k.addStackBlur(0); }, 0, false},
      {"alpha blur not a number is no blur",
       [] {
         auto item = std::make_shared<AlphaBlurKeyItem>();
         // Every ordered comparison with NaN is false, so a test for a negative value alone would
         // let it through to the conversion.
         item->setBlur(std::numeric_limits<double>::quiet_NaN());
         return item;
       },
       [](OvImageKeyer& k) { return k.addStackBlur(0); }, 0, false},
      {"erode",
       [] {
         auto item = std::make_shared<ErodeKeyItem>();
         item->setDirection(1);
         item->setDistance(2);
         return item;
       },
       [](OvImageKeyer& k) { return k.addWhiteErode(1, 2); }, 0},
      {"erode distance -1",
       [] {
         auto item = std::make_shared<ErodeKeyItem>();
         item->setDistance(-1);
         return item;
       },
       nullptr, 7},
      {"red eye with the eye list",
       [] {
         auto item = std::make_shared<RedEyeKeyItem>();
         // With detection off, the correction depends on the item's list of eyes, which is runtime
         // data and has to be handed over with the settings.
         item->setAutoDetect(false);
         item->eyes() = {{8.0, 9.0, 5.0}, {18.0, 9.0, 3.0}};
         return item;
       },
       [](OvImageKeyer& k) {
         orv::image::RedEyeSettings s;
         s.autoDetect = false;
         s.eyes = {{8.0, 9.0, 5.0}, {18.0, 9.0, 3.0}};
         return k.addRedEyeCorrection(s);
       },
       0, true, [] { return reddish(27, 19); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OvImage8Ptr source = c.source();
    const KeyItemPtr item = c.item();
    // The second argument of apply has no counterpart in the direct calls, so equal bytes also
    // show that it has no influence on these items.
    const KeyChainRun byItem = runKeyer(source, c.level, [&](OvImageKeyer& k) { return item->apply(k, 0.37); });
    EXPECT_EQ(byItem.result, c.result);
    EXPECT_EQ(byItem.processed, 0);
    // Without a direct call there is nothing to compare with; the case ends once it is known that
    // the chain stayed empty and still processed.
    if (!c.direct) {
      EXPECT_EQ(byItem.renderers, 0);  // refused or left to another stage
      continue;
    }
    const KeyChainRun direct = runKeyer(source, c.level, c.direct);
    // A refused direct call would leave an empty chain, and comparing with its output would prove
    // nothing about the item.
    ASSERT_EQ(direct.result, 0);
    EXPECT_EQ(byItem.renderers, 1);
    EXPECT_EQ(byItem.bytes, direct.bytes);
    // Equal bytes alone could mean that neither chain did anything. Only the two blurs of radius 0
    // are exempt, as they are meant to leave the picture alone.
    if (c.changesPicture) {
      EXPECT_NE(byItem.bytes, keyBytesOf(*source)) << "the case should change the picture";
    }
  }
}

TEST(KeyItemsTest, CropInFieldOrderWouldCutAnotherRectangle) {
  // Guards the crop case above: the two argument orders give different mattes
  // on the test picture, so a swapped order cannot pass unseen.
  const OvImage8Ptr source = keyNoise(23, 17, 99u);
  const auto level = orv::image::OvDownsampleFactor(0);
  const KeyChainRun clockwise = runKeyer(source, level, [](OvImageKeyer& k) { return k.addAlphaCrop(0.1, 0.4, 0.2, 0.3); });
  // The same four numbers in the order left, right, bottom, top, as the item's fields are written,
  // instead of left, top, right, bottom.
  const KeyChainRun fieldOrder = runKeyer(source, level, [](OvImageKeyer& k) { return k.addAlphaCrop(0.1, 0.2, 0.3, 0.4); });
  EXPECT_NE(clockwise.bytes, fieldOrder.bytes);
}

// ---- The key list makes every class from its tag ----

TEST(KeyItemsTest, KeyListReadsEveryKeyItemInFileOrder) {
  QString body;
  const std::vector<KeyItemPtr> items = keysWithEveryFieldChanged();
  for (const KeyItemPtr& item : items) body += savedKey(*item);
  QDomDocument document;
  // The list is given its parent element and finds keyList inside it, so the items need two levels
  // around them here.
  const QDomElement root = parseRoot("<settings><keyList>" + body + "</keyList></settings>", document);
  ASSERT_FALSE(root.isNull());
  KeyList list;
  ASSERT_EQ(list.load(root), 0);
  // Ends the test on a wrong count, because the loop below indexes the expected items by position.
  ASSERT_EQ(list.size(), items.size());
  std::size_t i = 0;
  for (const KeyItemPtr& item : list) EXPECT_EQ(item->itemType(), items[i++]->itemType());
  // The list writes its own surrounding element, and the items inside must come out in the same
  // order and with the same text as when saved one by one.
  EXPECT_EQ(writtenBy([&](QXmlStreamWriter& w) { EXPECT_EQ(list.save(w), 0); }), "<keyList>" + body + "</keyList>");

  // An item that fails to read fails the list; those before it stay.
  const QDomElement broken = parseRoot(
      "<s><keyList>" + savedKey(*items[0]) + "<erodeKeyItem enabled='1' collapsed='0'><direction>9</direction>"
      "<distance>1</distance></erodeKeyItem></keyList></s>",
      document);
  KeyList partial;
  // The list returns the code of the item that failed. Direction 9 is out of range and gives 5,
  // while the chroma key before it was already added and remains.
  EXPECT_EQ(partial.load(broken), 5);
  EXPECT_EQ(partial.size(), 1u);
}

}  // namespace
}  // namespace mtr::app

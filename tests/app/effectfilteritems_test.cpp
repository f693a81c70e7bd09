/*
 * These tests take the effect filter items through their whole life: the XML a new item writes,
 * the XML an item accepts or refuses, and the operation its apply adds to an OvImageProcessor
 * chain. Most of them run over tables. The reading cases edit a valid element held as a constant
 * string and look at the load result, while the apply cases pair an item with the direct add call
 * it must match, so that no pixel values need to be stored. Element order, number format and
 * result codes are part of what is checked.
 */
#include "app/items/backgrounddepthoffieldfilteritem.h"
#include "app/items/bilateralblurfilteritem.h"
#include "app/items/blurfilteritem.h"
#include "app/items/defocusfilteritem.h"
#include "app/items/diffusefilteritem.h"
#include "app/items/halftonecolorfilteritem.h"
#include "app/items/halftonefilteritem.h"
#include "app/items/mirrorfilteritem.h"
#include "app/items/shadowcastfilteritem.h"
#include "app/items/sharpenfilteritem.h"
#include "app/items/silhouettefilteritem.h"

#include <QPoint>
#include <QRect>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "filteritemtestsupport.h"

namespace mtr::app {
namespace {

using orv::image::HalfToneColorSettings;
using orv::image::HalfToneSettings;
using orv::image::OvImageProcessor;
using test::ApplyCase;
using test::made;
using test::saved;

// ---- Construction and writing ----

TEST(EffectFilterItemsTest, NewItemsFromTheFactoryWriteTheirDefaultsInElementOrder) {
  struct Case {
    // Serves twice: it selects the tag the factory makes the item from, and it is the type the
    // finished item must report.
    int type;
    // Compared as whole text, so the order of elements and attributes and the spelling of numbers
    // count. A sharpness of 0.4 is expected as 0.40000000000000002: seventeen significant digits
    // are enough to read back the very same double.
    const char* xml;
  };
  const Case cases[] = {
      {kBlurFilterItem, "<blurFilterItem collapsed=\"0\" enabled=\"1\"><blur>0</blur></blurFilterItem>"},
      {kMirrorFilterItem,
       "<mirrorFilterItem collapsed=\"0\" enabled=\"1\"><horizontal>0</horizontal><vertical>0</vertical>"
       "</mirrorFilterItem>"},
      {kSharpenFilterItem,
       "<sharpenFilterItem collapsed=\"0\" enabled=\"1\"><blur>40</blur><sharpness>0.40000000000000002</sharpness>"
       "<threshold>0</threshold></sharpenFilterItem>"},
      {kSilhouetteFilterItem,
       "<silhouetteFilterItem collapsed=\"1\" enabled=\"0\"><color red=\"0\" green=\"0\" blue=\"0\"/>"
       "</silhouetteFilterItem>"},
      {kShadowCastFilterItem,
       "<shadowCastFilterItem collapsed=\"1\" enabled=\"0\"><shadowQuad><topLeftX>0</topLeftX><topLeftY>0</topLeftY>"
       "<topRightX>0</topRightX><topRightY>0</topRightY><bottomRightX>0</bottomRightX><bottomRightY>0</bottomRightY>"
       "<bottomLeftX>0</bottomLeftX><bottomLeftY>0</bottomLeftY></shadowQuad><shape>0</shape><blur>20</blur>"
       "<transparency>0</transparency><blendMode>9</blendMode><color red=\"0\" green=\"0\" blue=\"0\"/>"
       "</shadowCastFilterItem>"},
      {kBackgroundDepthOfFieldFilterItem,
       "<backgroundDepthOfFieldFilterItem collapsed=\"1\" enabled=\"0\"><type>0</type><origin><x>0.5</x><y>0.5</y>"
       "</origin><angle>90</angle><blur>20</blur><spread>0</spread><range>0.5</range><transparency>0</transparency>"
       "</backgroundDepthOfFieldFilterItem>"},
      {kDefocusFilterItem,
       "<defocusFilterItem collapsed=\"1\" enabled=\"1\"><blur>0</blur><bloom>0</bloom></defocusFilterItem>"},
      {kDiffuseFilterItem,
       "<diffuseFilterItem collapsed=\"1\" enabled=\"1\"><blur>0</blur><opacity>0</opacity></diffuseFilterItem>"},
      {kBilateralBlurFilterItem,
       "<bilateralBlurFilterItem collapsed=\"0\" enabled=\"1\"><direction>2</direction><iterations>1</iterations>"
       "<blur>85</blur><threshold>10</threshold></bilateralBlurFilterItem>"},
      {kHalfToneFilterItem,
       "<halfToneFilterItem collapsed=\"0\" enabled=\"1\"><resolution>200</resolution><angle>15</angle>"
       "<dotColor red=\"0\" green=\"0\" blue=\"0\"/><backgroundColor red=\"255\" green=\"255\" blue=\"255\"/>"
       "<shiftX>0</shiftX><shiftY>0</shiftY><offset>0</offset><smoothSource>0</smoothSource></halfToneFilterItem>"},
      {kHalfToneColorFilterItem,
       "<halfToneColorFilterItem collapsed=\"0\" enabled=\"1\"><colorType>0</colorType><resolution>200</resolution>"
       "<angle>15</angle><offset>0</offset><smoothSource>0</smoothSource><redShiftX>0</redShiftX>"
       "<redShiftY>0</redShiftY><greenShiftX>0</greenShiftX><greenShiftY>0</greenShiftY><blueShiftX>0</blueShiftX>"
       "<blueShiftY>0</blueShiftY></halfToneColorFilterItem>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    // Goes by way of the tag name instead of a constructor, so the type, its tag and the factory
    // are all tied together here. A null item ends the test before it is dereferenced.
    const FilterItemPtr item = createFilterItem(filterItemTag(c.type));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->itemType(), c.type);
    // Expected of the items that start out with enabled="0" as well, such as the silhouette: being
    // renderable does not depend on the enabled flag.
    EXPECT_TRUE(item->isRenderable());
    EXPECT_EQ(saved(*item), QString::fromLatin1(c.xml));
  }

  // The default records are the new items' values.
  const HalfToneSettings& tone = HalfToneFilterItem::defaultSettings();
  // Spot checks against the table above, which expects the same 200, 255 and 15 in the XML of new
  // items. The apply cases start from these records, so a record that drifted from the items would
  // upset them too.
  EXPECT_EQ(tone.resolution, 200);
  EXPECT_EQ(tone.backgroundColor[2], 255);
  EXPECT_EQ(HalfToneColorFilterItem::defaultSettings().angle, 15.0);
}

// ---- Reading ----

TEST(EffectFilterItemsTest, EveryItemReadsBackWhatItWrote) {
  // The values set here differ from the defaults in the table of the first test, because a field
  // lost on the way would otherwise come back as its default and go unnoticed. Fractions, negative
  // numbers and both flags are among them.
  std::vector<FilterItemPtr> items = {
      made<BlurFilterItem>([](auto& i) { i.setBlur(12.75); }),
      made<MirrorFilterItem>([](auto& i) {
        i.setHorizontal(true);
        // The collapsed and enabled attributes sit on the item's element itself and have to
        // survive like the child elements. A new mirror item is not collapsed, so true is the
        // telling value.
        i.setCollapsed(true);
      }),
      made<SharpenFilterItem>([](auto& i) {
        i.setBlur(-3);
        i.setSharpness(0.9);
        i.setThreshold(0.1);
      }),
      made<SilhouetteFilterItem>([](auto& i) { i.setColor(QColor(250, 5, 128)); }),
      made<ShadowCastFilterItem>([](auto& i) {
        // The corners run round the quad: top left, top right, bottom right, bottom left. The
        // fractions and the coordinates below zero must survive as well.
        i.setShadowQuad(QPointF(1.5, 2.5), QPointF(300.25, -4.0), QPointF(310.0, 90.0), QPointF(-7.0, 88.125));
        i.setShape(2);
        i.setBlur(35);
        i.setTransparency(0.5);
        i.setBlendMode(8);
        i.setColor(QColor(20, 30, 40));
        i.setEnabled(true);
      }),
      made<BackgroundDepthOfFieldFilterItem>([](auto& i) {
        i.setType(1);
        i.setPosition(QPointF(0.0, -0.25));
        i.setAngle(45.0);
        i.setBlur(7);
        i.setSpread(0.3);
        i.setRange(0.25);
        i.setTransparency(0.1);
      }),
      made<DefocusFilterItem>([](auto& i) {
        i.setBlur(10);
        i.setBloom(0.4);
      }),
      made<DiffuseFilterItem>([](auto& i) {
        i.setBlur(30);
        i.setOpacity(0.5);
        // A new diffuse item is written collapsed, so here false is the value that shows whether
        // the flag is read.
        i.setCollapsed(false);
      }),
      made<BilateralBlurFilterItem>([](auto& i) {
        i.setDirection(3);
        i.setIterations(4);
        i.setBlur(12.5);
        i.setThreshold(0.75);
      }),
      made<HalfToneFilterItem>([](auto& i) {
        i.setResolution(64);
        i.setAngle(-30.0);
        i.setDotColor(RgbTriple{10, 20, 30});
        i.setBackgroundColor(RgbTriple{250, 240, 230});
        i.setShiftX(0.25);
        i.setShiftY(-0.5);
        i.setOffset(0.1);
        i.setSmoothSource(3);
      }),
      made<HalfToneColorFilterItem>([](auto& i) {
        i.setColorType(1);
        i.setResolution(80);
        i.setAngle(22.5);
        i.setOffset(-0.2);
        i.setSmoothSource(2);
        i.setRedShiftX(0.1);
        i.setRedShiftY(0.2);
        i.setGreenShiftX(0.3);
        i.setGreenShiftY(0.4);
        i.setBlueShiftX(0.5);
        i.setBlueShiftY(0.6);
      }),
  };
  for (const FilterItemPtr& item : items) {
    SCOPED_TRACE(item->itemType());
    test::roundTripped(*item);
  }

  // The corners come back in their own places, not merely as the same text.
  ShadowCastFilterItem shadow;
  // Eight different numbers, so that two swapped corners, or an x swapped with its y, cannot pass.
  shadow.setShadowQuad(QPointF(1, 2), QPointF(3, 4), QPointF(5, 6), QPointF(7, 8));
  const auto back = std::static_pointer_cast<ShadowCastFilterItem>(test::roundTripped(shadow));
  ASSERT_TRUE(back);
  const ShadowCastFilterItem::Corners expected{QPointF(1, 2), QPointF(3, 4), QPointF(5, 6), QPointF(7, 8)};
  EXPECT_EQ(back->shadowQuad(), expected);
  // Pins the third argument to the bottom right corner. A reading row by row would put 7 and 8
  // there instead of 5 and 6, and a writer and reader that shared that mistake would still agree
  // with each other.
  EXPECT_TRUE(saved(shadow).contains(QLatin1String("<bottomRightX>5</bottomRightX><bottomRightY>6</bottomRightY>")));
}

// Each case edits one valid element: every `from` in it becomes `to`.
struct EffectReadCase {
  const char* name;
  const char* base;
  // When this is empty the base element is read as it stands.
  const char* from;
  const char* to;
  // What the load reports: in these cases 0 for an element that was accepted and 5 for one that
  // was refused.
  int result;
};

// The corner coordinates count from 1 to 8, so an edit such as the one on "<topRightX>3" touches a
// single corner. Single quotes are as good as double ones in XML and need no escaping in the
// string.
const char kShadow[] =
    "<shadowCastFilterItem collapsed='0' enabled='1'><shadowQuad><topLeftX>1</topLeftX><topLeftY>2</topLeftY>"
    "<topRightX>3</topRightX><topRightY>4</topRightY><bottomRightX>5</bottomRightX><bottomRightY>6</bottomRightY>"
    "<bottomLeftX>7</bottomLeftX><bottomLeftY>8</bottomLeftY></shadowQuad><shape>3</shape><blur>20</blur>"
    "<transparency>0.5</transparency><blendMode>8</blendMode><color red='0' green='0' blue='0'/>"
    "</shadowCastFilterItem>";
const char kDepth[] =
    "<backgroundDepthOfFieldFilterItem collapsed='1' enabled='0'><type>1</type><origin><x>0</x><y>0.5</y></origin>"
    "<angle>90</angle><blur>20</blur><spread>0</spread><range>0.25</range><transparency>0</transparency>"
    "</backgroundDepthOfFieldFilterItem>";
// Direction 2 lies inside the accepted range. The cases move it to 0 and 3, which are still read,
// and to -1 and 4, which are not.
const char kBilateral[] =
    "<bilateralBlurFilterItem collapsed='0' enabled='1'><direction>2</direction><iterations>1</iterations>"
    "<blur>85</blur><threshold>10</threshold></bilateralBlurFilterItem>";
const char kHalfTone[] =
    "<halfToneFilterItem collapsed='0' enabled='1'><resolution>200</resolution><angle>15</angle>"
    "<dotColor red='0' green='0' blue='0'/><backgroundColor red='255' green='255' blue='255'/>"
    "<shiftX>0</shiftX><shiftY>0</shiftY><offset>0</offset><smoothSource>0</smoothSource></halfToneFilterItem>";
const char kHalfToneColor[] =
    "<halfToneColorFilterItem collapsed='0' enabled='1'><colorType>0</colorType><resolution>200</resolution>"
    "<angle>15</angle><offset>0</offset><smoothSource>0</smoothSource><redShiftX>0</redShiftX><redShiftY>0</redShiftY>"
    "<greenShiftX>0</greenShiftX><greenShiftY>0</greenShiftY><blueShiftX>0</blueShiftX><blueShiftY>0</blueShiftY>"
    "</halfToneColorFilterItem>";
// Three different channel values let a case change red alone by its text.
const char kSilhouette[] =
    "<silhouetteFilterItem collapsed='1' enabled='0'><color red='1' green='2' blue='3'/></silhouetteFilterItem>";
const char kMirror[] =
    "<mirrorFilterItem collapsed='0' enabled='1'><horizontal>1</horizontal><vertical>0</vertical></mirrorFilterItem>";
// A bloom of 0.9 loads without complaint, although an apply case below expects the same value to
// be turned down. The range belongs to the add operation, not to reading.
const char kDefocus[] =
    "<defocusFilterItem collapsed='1' enabled='1'><blur>10</blur><bloom>0.9</bloom></defocusFilterItem>";

TEST(EffectFilterItemsTest, ReadChecksAndMissingContent) {
  // Two rules run through the table. The shadow's shape and the depth of field's type may be
  // missing, and a shape that is no number is let through too; the other elements removed here
  // cause a refusal. Ranges are checked item by item: a shadow or silhouette colour channel above
  // 255 is refused, a half-tone dot colour of -1 is read. The edit on "shadowQuad>" hits the
  // opening and the closing tag together, which keeps the XML well formed.
  const EffectReadCase cases[] = {
      {"shadow as written", kShadow, "", "", 0},
      {"shadow without shape", kShadow, "<shape>3</shape>", "", 0},
      {"shadow shape not a number", kShadow, "<shape>3", "<shape>three", 0},
      {"shadow without quad", kShadow, "shadowQuad>", "quad>", 5},
      {"shadow quad without a corner", kShadow, "<bottomLeftY>8</bottomLeftY>", "", 5},
      {"shadow corner not a number", kShadow, "<topRightX>3", "<topRightX>x", 5},
      {"shadow colour channel 300", kShadow, "blue='0'", "blue='300'", 5},
      {"shadow without colour", kShadow, "<color red='0' green='0' blue='0'/>", "", 5},
      {"shadow without blend mode", kShadow, "<blendMode>8</blendMode>", "", 5},
      {"depth without type", kDepth, "<type>1</type>", "", 0},
      {"depth without origin", kDepth, "<origin><x>0</x><y>0.5</y></origin>", "", 5},
      {"depth origin without y", kDepth, "<y>0.5</y>", "", 5},
      {"depth without range", kDepth, "<range>0.25</range>", "", 5},
      {"bilateral direction 3", kBilateral, "<direction>2", "<direction>3", 0},
      {"bilateral direction 0", kBilateral, "<direction>2", "<direction>0", 0},
      {"bilateral direction 4", kBilateral, "<direction>2", "<direction>4", 5},
      {"bilateral direction -1", kBilateral, "<direction>2", "<direction>-1", 5},
      {"bilateral negative count reads", kBilateral, "<iterations>1", "<iterations>-5", 0},
      {"half-tone as written", kHalfTone, "", "", 0},
      {"half-tone dot colour wraps", kHalfTone, "<dotColor red='0'", "<dotColor red='-1'", 0},
      {"half-tone without dot colour", kHalfTone, "<dotColor red='0' green='0' blue='0'/>", "", 5},
      {"half-tone without background colour", kHalfTone, "<backgroundColor ", "<background ", 5},
      {"half-tone smoothing not a number", kHalfTone, "<smoothSource>0", "<smoothSource>0x1", 5},
      {"colour half-tone type 1", kHalfToneColor, "<colorType>0", "<colorType>1", 0},
      {"colour half-tone type 2", kHalfToneColor, "<colorType>0", "<colorType>2", 5},
      {"colour half-tone without a shift", kHalfToneColor, "<blueShiftY>0</blueShiftY>", "", 5},
      {"silhouette as written", kSilhouette, "", "", 0},
      {"silhouette channel 256", kSilhouette, "red='1'", "red='256'", 5},
      {"silhouette without colour", kSilhouette, "<color red='1' green='2' blue='3'/>", "", 5},
      {"mirror flag as a word", kMirror, "<horizontal>1", "<horizontal>true", 5},
      {"mirror without vertical", kMirror, "<vertical>0</vertical>", "", 5},
      {"defocus bloom beyond the range reads", kDefocus, "", "", 0},
      {"defocus negative blur reads", kDefocus, "<blur>10", "<blur>-10", 0},
      {"defocus blur not an integer", kDefocus, "<blur>10", "<blur>10.5", 5},
  };
  for (const EffectReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    QString xml = QString::fromLatin1(c.base);
    if (*c.from) {
      // A search text that no longer occurs in its base would leave the element unedited, and a
      // case expecting 0 would then pass without testing anything.
      ASSERT_TRUE(xml.contains(QLatin1String(c.from)));
      xml.replace(QLatin1String(c.from), QLatin1String(c.to));
    }
    // No case expects -1, so a load that never set the result fails the comparison below.
    int result = -1;
    // Must hold for refused elements too: a refusal is told by the result alone, not by what the
    // helper returns.
    ASSERT_TRUE(test::loadedFilter(xml, result));
    EXPECT_EQ(result, c.result);
  }
}

TEST(EffectFilterItemsTest, OptionalElementsFallBackToZero) {
  // Declared outside the calls so that the parsed tree is still there while load walks the root
  // element. The second parse reuses it once the first load is done.
  QDomDocument document;
  ShadowCastFilterItem shadow;
  // Set to something other than zero first. A new item's shape is 0 already, so without this the
  // check could not tell a load that resets the shape from one that leaves it alone.
  shadow.setShape(5);
  QString xml = QString::fromLatin1(kShadow).replace(QLatin1String("<shape>3</shape>"), QString());
  ASSERT_EQ(shadow.load(test::parseRoot(xml, document)), 0);
  EXPECT_EQ(shadow.shape(), 0);
  // The missing shape must not end the reading early: the blend mode comes back as 8 where a new
  // item has 9, and the last corner is filled in as well.
  EXPECT_EQ(shadow.blendMode(), 8);
  EXPECT_EQ(shadow.shadowQuad()[3], QPointF(7, 8));

  BackgroundDepthOfFieldFilterItem depth;
  // The same precaution as for the shape: 2 must give way to 0 when the element's text is not a
  // number.
  depth.setType(2);
  xml = QString::fromLatin1(kDepth).replace(QLatin1String("<type>1</type>"), QLatin1String("<type>x</type>"));
  ASSERT_EQ(depth.load(test::parseRoot(xml, document)), 0);
  EXPECT_EQ(depth.type(), 0);
  EXPECT_EQ(depth.position(), QPointF(0.0, 0.5));
  EXPECT_EQ(depth.range(), 0.25);
  EXPECT_TRUE(depth.isCollapsed());
}

// ---- Apply ----

TEST(EffectFilterItemsTest, ApplyBuildsTheSameChainAsTheAddOperation) {
  // After the direct call come two numbers: 0, 1 where one operation joins the chain, 7, 0 where a
  // value is out of range and the operation drops out, and 0, 0 where the item adds nothing. A
  // working size and a downsampling level may follow; without a size the picture is 13 x 9.
  // Truncation shows in the blur cases: 10 x 0.25 is 2.5 and becomes 2, and 3.99 x 1 becomes 3. A
  // radius of 1e300 stops at 1 << 29, which is 536870912.
  const ApplyCase cases[] = {
      // The blur radius is blur x sizeScale truncated; the chain then scales
      // it by its level.
      {"blur at a quarter", [] { return made<BlurFilterItem>([](auto& i) { i.setBlur(10.0); }); }, 0.25,
       [](OvImageProcessor& p) { return p.addStackBlur(2, 5); }, 0, 1},
      {"blur at full scale", [] { return made<BlurFilterItem>([](auto& i) { i.setBlur(10.0); }); }, 1.0,
       [](OvImageProcessor& p) { return p.addStackBlur(10, 5); }, 0, 1},
      {"blur truncates", [] { return made<BlurFilterItem>([](auto& i) { i.setBlur(3.99); }); }, 1.0,
       [](OvImageProcessor& p) { return p.addStackBlur(3, 5); }, 0, 1},
      {"blur at a third of the size", [] { return made<BlurFilterItem>([](auto& i) { i.setBlur(9.0); }); }, 1.0,
       [](OvImageProcessor& p) { return p.addStackBlur(9, 5); }, 0, 1, QSize(13, 9), orv::image::OvDownsampleThird},
      {"negative blur blurs nothing", [] { return made<BlurFilterItem>([](auto& i) { i.setBlur(-4.0); }); }, 1.0,
       [](OvImageProcessor& p) { return p.addStackBlur(0, 5); }, 0, 1},
      {"blur that is not a number blurs nothing",
       [] { return made<BlurFilterItem>([](auto& i) { i.setBlur(std::nan("")); }); }, 1.0,
       [](OvImageProcessor& p) { return p.addStackBlur(0, 5); }, 0, 1},
      {"huge blur is limited", [] { return made<BlurFilterItem>([](auto& i) { i.setBlur(1e300); }); }, 1.0,
       [](OvImageProcessor& p) { return p.addStackBlur(1u << 29, 5); }, 0, 1},
      {"mirror", [] { return made<MirrorFilterItem>([](auto& i) { i.setVertical(true); }); }, 1.0,
       [](OvImageProcessor& p) { return p.addMirror(false, true); }, 0, 1},
      // Sharpen hands its radius over unscaled and the scale beside it.
      {"sharpen", [] { return std::make_shared<SharpenFilterItem>(); }, 0.05,
       [](OvImageProcessor& p) { return p.addSharpen(40, 0.4, 0.0, 0.05); }, 0, 1},
      {"sharpen with a negative radius", [] { return made<SharpenFilterItem>([](auto& i) { i.setBlur(-2); }); }, 0.1,
       [](OvImageProcessor& p) { return p.addSharpen(0, 0.4, 0.0, 0.1); }, 0, 1},
      {"sharpness beyond the range drops out",
       [] { return made<SharpenFilterItem>([](auto& i) { i.setSharpness(1.5); }); }, 1.0,
       [](OvImageProcessor& p) { return p.addSharpen(40, 1.5, 0.0, 1.0); }, 7, 0},
      {"silhouette", [] { return made<SilhouetteFilterItem>([](auto& i) { i.setColor(QColor(10, 200, 30)); }); }, 1.0,
       [](OvImageProcessor& p) {
         // The triple holds red, green and blue in the order QColor takes them. Three different
         // values would show a swap.
         return p.addSilhouette(RgbTriple{10, 200, 30});
       },
       0, 1},
      {"defocus",
       [] {
         return made<DefocusFilterItem>([](auto& i) {
           // 10 x 0.5 gives the 5 of the direct call. The scale is handed over as well, as its own
           // argument.
           i.setBlur(10);
           i.setBloom(0.8);
         });
       },
       0.5, [](OvImageProcessor& p) { return p.addDefocus(5, 0.8, 0.5); }, 0, 1},
      {"defocus bloom 0.9 drops out",
       [] {
         return made<DefocusFilterItem>([](auto& i) {
           i.setBlur(10);
           // Bloom 0.8 is accepted in the case above, 0.9 is not. The item passes the value on
           // unchanged, and nothing joins the chain.
           i.setBloom(0.9);
         });
       },
       0.5, [](OvImageProcessor& p) { return p.addDefocus(5, 0.9, 0.5); }, 7, 0},
      {"defocus with a negative blur",
       [] {
         return made<DefocusFilterItem>([](auto& i) {
           // -1 x 0.25 is -0.25, which has to arrive as a radius of 0.
           i.setBlur(-1);
           i.setBloom(0.4);
         });
       },
       0.25, [](OvImageProcessor& p) { return p.addDefocus(0, 0.4, 0.25); }, 0, 1},
      {"diffuse",
       [] {
         return made<DiffuseFilterItem>([](auto& i) {
           // 7 x 0.75 is 5.25 and becomes 5. The half-size level of this case is left out of that
           // number, because the chain applies it by itself.
           i.setBlur(7);
           i.setOpacity(0.5);
         });
       },
       0.75, [](OvImageProcessor& p) { return p.addDiffuse(5, 0.5, 0.75); }, 0, 1, QSize(13, 9),
       orv::image::OvDownsampleHalf},
      {"diffuse with the lowest blur",
       [] {
         return made<DiffuseFilterItem>([](auto& i) {
           // Scaled by 0.5 this is still about -1.07 thousand million. It must end as a radius of
           // 0; converted straight to an unsigned type, such a number would turn into an enormous
           // radius.
           i.setBlur(std::numeric_limits<int>::min());
           i.setOpacity(1.0);
         });
       },
       0.5, [](OvImageProcessor& p) { return p.addDiffuse(0, 1.0, 0.5); }, 0, 1},
      {"diffuse opacity beyond the range drops out",
       [] { return made<DiffuseFilterItem>([](auto& i) { i.setOpacity(1.01); }); }, 1.0,
       [](OvImageProcessor& p) { return p.addDiffuse(0, 1.01, 1.0); }, 7, 0},
      {"bilateral blur", [] { return std::make_shared<BilateralBlurFilterItem>(); }, 0.5,
       [](OvImageProcessor& p) { return p.addBilateralBlur(2, 1, 85.0, 10.0); }, 0, 1, QSize(13, 9),
       orv::image::OvDownsampleThird},
      {"half-tone over the working size's corners",
       [] {
         return made<HalfToneFilterItem>([](auto& i) {
           i.setResolution(4);
           i.setDotColor(RgbTriple{200, 0, 0});
         });
       },
       1.0,
       [](OvImageProcessor& p) {
         // A copy of the item's own default record, so that only the fields the case changes are
         // named and the rest must agree with what the item passes on.
         HalfToneSettings s = HalfToneFilterItem::defaultSettings();
         s.resolution = 4;
         s.dotColor[0] = 200;
         // QRect counts both corners as inside, so this frame is 14 x 10 for a working size of 13
         // x 9.
         return p.addHalfTone(s, 1.0, QRect(QPoint(0, 0), QPoint(13, 9)));
       },
       0, 1},
      {"half-tone of a larger working size",
       [] { return made<HalfToneFilterItem>([](auto& i) { i.setResolution(300); }); }, 0.5,
       [](OvImageProcessor& p) {
         HalfToneSettings s = HalfToneFilterItem::defaultSettings();
         s.resolution = 300;
         // The frame follows the working size alone and is not multiplied by the scale, which
         // travels as a separate argument. By its corners it measures 1601 x 2201.
         return p.addHalfTone(s, 0.5, QRect(QPoint(0, 0), QPoint(1600, 2200)));
       },
       0, 1, QSize(1600, 2200)},
      {"colour half-tone",
       [] {
         return made<HalfToneColorFilterItem>([](auto& i) {
           i.setColorType(1);
           i.setResolution(5);
           i.setRedShiftX(0.5);
         });
       },
       1.0,
       [](OvImageProcessor& p) {
         HalfToneColorSettings s = HalfToneColorFilterItem::defaultSettings();
         // Type 1 is the highest the reading cases accept; 2 is refused there.
         s.colorType = 1;
         s.resolution = 5;
         s.redShiftX = 0.5;
         return p.addHalfToneColor(s, 1.0, QRect(QPoint(0, 0), QPoint(13, 9)));
       },
       0, 1},
      // Drawn by stages of the render pipeline: nothing is added.
      {"shadow cast", [] { return made<ShadowCastFilterItem>([](auto& i) { i.setEnabled(true); }); }, 1.0,
       [](OvImageProcessor&) { return 0; }, 0, 0},
      {"background depth of field", [] { return std::make_shared<BackgroundDepthOfFieldFilterItem>(); }, 1.0,
       [](OvImageProcessor&) { return 0; }, 0, 0},
  };
  // The direct call is the reference: the item has to lead to the same chain as a caller who uses
  // the add operation with the numbers worked out by hand.
  for (const ApplyCase& c : cases) test::expectSameChain(c);
}

// The half-tone frame is built from corners, one pixel past the working size;
// a frame of exactly the working size draws other dots.
TEST(EffectFilterItemsTest, HalfToneFrameReachesPastTheWorkingSize) {
  HalfToneFilterItem item;
  item.setResolution(3);
  const QSize size(13, 9);
  // Both runs use the same resolution and scale, so the frame is the one thing that can make them
  // differ.
  const auto viaItem = test::runChain([&](OvImageProcessor& p) { return item.apply(p, 1.0, size); });
  const auto exact = test::runChain([&](OvImageProcessor& p) {
    HalfToneSettings s = HalfToneFilterItem::defaultSettings();
    s.resolution = 3;
    // Built from a point and a size, this rectangle is exactly 13 x 9, where the one made from two
    // corners is 14 x 10.
    return p.addHalfTone(s, 1.0, QRect(QPoint(0, 0), size));
  });
  // This also gives the half-tone cases above their worth: if both frames drew the same bytes,
  // those cases could not notice a frame that is one pixel off.
  EXPECT_NE(viaItem.bytes, exact.bytes);
}

}  // namespace
}  // namespace mtr::app

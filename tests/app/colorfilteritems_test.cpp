/*
 * Checks fifteen colour filter items from three sides: the XML they write and read back, the
 * copies made of them, and the step each adds to an OvImageProcessor chain. Items come from the
 * tag factory, from direct construction or from parsed text, and are compared through their saved
 * text, their getters or a chain built by calling the library directly. Reading and applying
 * refuse different things, so a value may load with 0 and still be dropped when the item is
 * applied. The last test sends a wider run of filter types through a FilterList. Tests share only
 * constant XML strings, so their order does not matter.
 */
#include "app/items/autocolorfilteritem.h"
#include "app/items/autocontrastfilteritem.h"
#include "app/items/autolevelsfilteritem.h"
#include "app/items/brightnessfilteritem.h"
#include "app/items/colorbalancefilteritem.h"
#include "app/items/colortemperaturefilteritem.h"
#include "app/items/contrastfilteritem.h"
#include "app/items/filterlist.h"
#include "app/items/huecolorizefilteritem.h"
#include "app/items/hueshiftfilteritem.h"
#include "app/items/leavecolorfilteritem.h"
#include "app/items/saturationfilteritem.h"
#include "app/items/supercontrastfilteritem.h"
#include "app/items/transparencyfilteritem.h"
#include "app/items/vibrancefilteritem.h"
#include "app/items/whitebalancefilteritem.h"

#include <gtest/gtest.h>

#include "filteritemtestsupport.h"

namespace mtr::app {
namespace {

using orv::image::OvImageProcessor;
using test::ApplyCase;
using test::made;
using test::saved;

// ---- Construction and writing ----

TEST(ColorFilterItemsTest, NewItemsFromTheFactoryWriteTheirDefaultsInElementOrder) {
  // One row ties a type number to the exact text a new item of that type must write.
  struct Case {
    int type;
    // Compared as a whole, so attribute order, element order and number format count as much as
    // the values: a colour temperature written as 6500.0 instead of 6500 would fail.
    const char* xml;
  };
  // White balance and the three auto filters start disabled, the other types enabled. A changed
  // default alters what a newly added filter does to the picture, so it has to be changed here
  // knowingly.
  const Case cases[] = {
      {kBrightnessFilterItem,
       "<brightnessFilterItem collapsed=\"0\" enabled=\"1\"><brightness>0</brightness>"
       "<colorOrAlpha>4</colorOrAlpha></brightnessFilterItem>"},
      {kContrastFilterItem,
       "<contrastFilterItem collapsed=\"0\" enabled=\"1\"><contrast>1</contrast></contrastFilterItem>"},
      {kSaturationFilterItem,
       "<saturationFilterItem collapsed=\"0\" enabled=\"1\"><saturation>0</saturation></saturationFilterItem>"},
      {kSuperContrastFilterItem,
       "<superContrastFilterItem collapsed=\"0\" enabled=\"1\"><blackLevel>0</blackLevel><whiteLevel>1</whiteLevel>"
       "<colorOrAlpha>4</colorOrAlpha></superContrastFilterItem>"},
      {kColorTemperatureFilterItem,
       "<colorTemperatureFilterItem collapsed=\"0\" enabled=\"1\"><temperatureShift>6500</temperatureShift>"
       "</colorTemperatureFilterItem>"},
      {kColorBalanceFilterItem,
       "<colorBalanceFilterItem collapsed=\"0\" enabled=\"1\"><red>0</red><green>0</green><blue>0</blue>"
       "</colorBalanceFilterItem>"},
      {kHueColorizeFilterItem,
       "<hueColorizeFilterItem collapsed=\"0\" enabled=\"1\"><hue>0</hue><strength>0</strength>"
       "</hueColorizeFilterItem>"},
      {kHueShiftFilterItem,
       "<hueShiftFilterItem collapsed=\"0\" enabled=\"1\"><hue>0</hue><strength>0</strength></hueShiftFilterItem>"},
      {kTransparencyFilterItem,
       "<transparencyFilterItem collapsed=\"0\" enabled=\"1\"><transparency>0</transparency>"
       "</transparencyFilterItem>"},
      {kWhiteBalanceFilterItem,
       "<whiteBalanceFilterItem collapsed=\"0\" enabled=\"0\"><whiteBalance red=\"255\" green=\"255\" blue=\"255\"/>"
       "</whiteBalanceFilterItem>"},
      {kAutoColorFilterItem,
       "<autoColorFilterItem collapsed=\"0\" enabled=\"0\"><threshold>0.5</threshold>"
       "<blendWithOriginal>0</blendWithOriginal></autoColorFilterItem>"},
      {kAutoContrastFilterItem,
       "<autoContrastFilterItem collapsed=\"0\" enabled=\"0\"><threshold>0.5</threshold>"
       "<blendWithOriginal>0</blendWithOriginal></autoContrastFilterItem>"},
      {kAutoLevelsFilterItem,
       "<autoLevelsFilterItem collapsed=\"0\" enabled=\"0\"><threshold>0.5</threshold>"
       "<blendWithOriginal>0</blendWithOriginal></autoLevelsFilterItem>"},
      {kVibranceFilterItem,
       "<vibranceFilterItem collapsed=\"0\" enabled=\"1\"><radius>200</radius><intensity>0.5</intensity>"
       "<iterations>2</iterations></vibranceFilterItem>"},
      {kLeaveColorFilterItem,
       "<leaveColorFilterItem collapsed=\"0\" enabled=\"1\"><colorToLeave red=\"205\" green=\"170\" blue=\"150\"/>"
       "<blendWithOriginal>0</blendWithOriginal><tolerance>2</tolerance><edgeSoftness>5</edgeSoftness>"
       "<colorMatch>1</colorMatch><composite>1</composite><invert>0</invert></leaveColorFilterItem>"},
  };
  // The type is turned into its tag and the tag into an item, so a type missing from either
  // mapping, or a tag leading to another class, fails here as well as a wrong default.
  for (const Case& c : cases) {
    // The expected text contains the tag name, which tells the failing row apart from the others.
    SCOPED_TRACE(c.xml);
    const FilterItemPtr item = createFilterItem(filterItemTag(c.type));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->itemType(), c.type);
    // Being renderable is separate from being enabled: the items that start with enabled 0 must
    // answer true here too.
    EXPECT_TRUE(item->isRenderable());
    EXPECT_EQ(saved(*item), QString::fromLatin1(c.xml));
  }
}

// The two filters whose parameters are library records publish those records through
// defaultSettings. The values a new item holds must agree with them, because the apply cases
// further down use the leave colour record as their expected input.
TEST(ColorFilterItemsTest, DefaultRecordsAreTheNewItemsValues) {
  const orv::image::VibranceSettings& vibrance = VibranceFilterItem::defaultSettings();
  EXPECT_EQ(vibrance.radius, 200);
  EXPECT_EQ(vibrance.intensity, 0.5);
  EXPECT_EQ(vibrance.iterations, 2);

  // Red and tolerance are compared with the record, the remaining fields with plain numbers. The
  // figures behind those two, 205 and 2, are fixed by the written defaults in the test above.
  const orv::image::LeaveColorSettings& leave = LeaveColorFilterItem::defaultSettings();
  LeaveColorFilterItem item;
  EXPECT_EQ(item.colorToLeave().red, leave.red);
  EXPECT_EQ(item.colorToLeave().green, 170);
  EXPECT_EQ(item.colorToLeave().blue, 150);
  EXPECT_EQ(item.tolerance(), leave.tolerance);
  EXPECT_EQ(item.edgeSoftness(), 5.0);
  EXPECT_EQ(item.colorMatch(), 1);
  EXPECT_EQ(item.composite(), 1);
  EXPECT_FALSE(item.invert());
}

// ---- Reading ----

TEST(ColorFilterItemsTest, EveryItemReadsBackWhatItWrote) {
  // The values are chosen away from the defaults, so a field left out of the writing or the
  // reading cannot pass by falling back to its default. One third has no finite decimal form and
  // therefore also tries the precision of written numbers.
  std::vector<FilterItemPtr> items = {
      made<BrightnessFilterItem>([](auto& i) {
        i.setBrightness(-0.35);
        i.setColorOrAlpha(3);
        i.setCollapsed(true);
      }),
      made<ContrastFilterItem>([](auto& i) { i.setContrast(1.0 / 3.0); }),
      made<SaturationFilterItem>([](auto& i) {
        i.setSaturation(1.75);
        i.setEnabled(false);
      }),
      made<SuperContrastFilterItem>([](auto& i) {
        i.setBlackLevel(0.1);
        i.setWhiteLevel(0.9);
        i.setColorOrAlpha(5);
      }),
      made<ColorTemperatureFilterItem>([](auto& i) { i.setTemperatureShift(4321.5); }),
      made<ColorBalanceFilterItem>([](auto& i) {
        i.setRed(1.1);
        i.setGreen(0.9);
        // A number this small is usually printed with an exponent, a form the reader has to accept
        // as well.
        i.setBlue(1e-9);
      }),
      made<HueColorizeFilterItem>([](auto& i) {
        i.setHue(359.25);
        i.setStrength(0.01);
      }),
      made<HueShiftFilterItem>([](auto& i) {
        i.setHue(12.5);
        i.setStrength(1.0);
      }),
      made<TransparencyFilterItem>([](auto& i) { i.setTransparency(0.25); }),
      made<WhiteBalanceFilterItem>([](auto& i) {
        i.setWhiteBalance(QColor(1, 128, 254));
        // White balance starts disabled, so true is the value that shows the flag was carried;
        // saturation above uses false for the same reason.
        i.setEnabled(true);
      }),
      made<AutoColorFilterItem>([](auto& i) {
        i.setThreshold(0.02);
        i.setBlendWithOriginal(0.3);
      }),
      made<AutoContrastFilterItem>([](auto& i) {
        i.setThreshold(0.7);
        i.setBlendWithOriginal(1.0);
      }),
      made<AutoLevelsFilterItem>([](auto& i) { i.setThreshold(-1.5); }),
      made<VibranceFilterItem>([](auto& i) {
        i.setRadius(-12);  // stored as read; the renderer limits it
        i.setIntensity(0.125);
        i.setIterations(4);
      }),
      made<LeaveColorFilterItem>([](auto& i) {
        i.setColorToLeave(RgbTriple{0, 255, 17});
        i.setBlendWithOriginal(12.5);
        i.setTolerance(30.0);
        // Zero is a real setting here, not a missing one: the default is 5, and a reader that took
        // 0 as unset would bring that back.
        i.setEdgeSoftness(0.0);
        i.setColorMatch(0);
        i.setComposite(3);
        i.setInvert(true);
      }),
  };
  for (const FilterItemPtr& item : items) {
    SCOPED_TRACE(item->itemType());
    test::roundTripped(*item);
  }

  // The values themselves, for the record held as the library's type.
  LeaveColorFilterItem leave;
  // Only tolerance and the colour are set. The getters are asked directly, so this part does not
  // depend on how the values look as text.
  leave.setTolerance(30.0);
  leave.setColorToLeave(RgbTriple{0, 255, 17});
  const auto back = std::static_pointer_cast<LeaveColorFilterItem>(test::roundTripped(leave));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->tolerance(), 30.0);
  EXPECT_EQ(back->colorToLeave().green, 255);
  EXPECT_EQ(back->colorToLeave().blue, 17);
}

// Each case edits one valid element: every `from` in it becomes `to`.
struct ColorReadCase {
  const char* name;
  // A complete element that reads with 0 when left alone, so a refusal can be put down to the
  // edit.
  const char* base;
  // Has to pick out the intended spot only. Where several elements hold the same number, as
  // colorMatch and composite both hold 1, the tag name is part of the search text.
  const char* from;
  // May be empty, which deletes the matched text and so gives the missing attribute or element
  // cases.
  const char* to;
  // The code the load must report: 0 when the element is accepted, 5 when content is absent,
  // malformed or outside what the reader allows.
  int result;
};

// The base elements use single quotes for attributes, which XML treats like double quotes, so the
// C++ strings need no escapes. Edits to attributes must therefore use single quotes as well,
// although the items themselves write double ones.
const char kBrightness[] =
    "<brightnessFilterItem collapsed='0' enabled='1'><brightness>0.5</brightness><colorOrAlpha>4</colorOrAlpha>"
    "</brightnessFilterItem>";
const char kSuperContrast[] =
    "<superContrastFilterItem collapsed='0' enabled='1'><blackLevel>0</blackLevel><whiteLevel>1</whiteLevel>"
    "<colorOrAlpha>4</colorOrAlpha></superContrastFilterItem>";
// The channels differ from each other, so a search for one value, such as green='20', cannot touch
// another channel.
const char kWhiteBalance[] =
    "<whiteBalanceFilterItem collapsed='0' enabled='1'><whiteBalance red='10' green='20' blue='30'/>"
    "</whiteBalanceFilterItem>";
// The tolerance of 9 is not the default of 2, and the colour also differs from a new item's.
const char kLeaveColor[] =
    "<leaveColorFilterItem collapsed='0' enabled='1'><colorToLeave red='1' green='2' blue='3'/>"
    "<blendWithOriginal>0</blendWithOriginal><tolerance>9</tolerance><edgeSoftness>5</edgeSoftness>"
    "<colorMatch>1</colorMatch><composite>1</composite><invert>0</invert></leaveColorFilterItem>";
const char kVibrance[] =
    "<vibranceFilterItem collapsed='0' enabled='1'><radius>200</radius><intensity>0.5</intensity>"
    "<iterations>2</iterations></vibranceFilterItem>";

// Channel selections 3, 4 and 5 are accepted while 0, 2 and 6 are refused. Limits on amounts are
// not applied while reading: brightness 1.5 loads with 0 here, and the apply cases below show the
// chain dropping that same value.
TEST(ColorFilterItemsTest, ReadChecksAndMissingContent) {
  // An element is made to go missing by renaming it. Both renamed elements close themselves, so
  // one edit leaves the document well formed. The search text "whiteBalance red" includes the
  // attribute because the bare word also begins the root tag.
  const ColorReadCase cases[] = {
      {"brightness as written", kBrightness, "", "", 0},
      {"channel selection 2", kBrightness, "<colorOrAlpha>4", "<colorOrAlpha>2", 5},
      {"channel selection 6", kBrightness, "<colorOrAlpha>4", "<colorOrAlpha>6", 5},
      {"channel selection 3", kBrightness, "<colorOrAlpha>4", "<colorOrAlpha>3", 0},
      {"brightness beyond the chain's range still reads", kBrightness, ">0.5<", ">1.5<", 0},
      {"brightness missing", kBrightness, "<brightness>0.5</brightness>", "", 5},
      {"brightness not a number", kBrightness, ">0.5<", ">half<", 5},
      {"enabled missing", kBrightness, "enabled='1'", "", 5},
      {"collapsed not a bool", kBrightness, "collapsed='0'", "collapsed='no'", 5},
      {"super contrast channel 0", kSuperContrast, "<colorOrAlpha>4", "<colorOrAlpha>0", 5},
      {"super contrast channel 5", kSuperContrast, "<colorOrAlpha>4", "<colorOrAlpha>5", 0},
      {"white balance as written", kWhiteBalance, "", "", 0},
      {"white balance channel 256", kWhiteBalance, "green='20'", "green='256'", 5},
      {"white balance channel -1", kWhiteBalance, "blue='30'", "blue='-1'", 5},
      {"white balance channel missing", kWhiteBalance, "red='10'", "", 5},
      {"white balance element missing", kWhiteBalance, "whiteBalance red", "whiteBalanceX red", 5},
      {"leave colour as written", kLeaveColor, "", "", 0},
      {"colour match 2", kLeaveColor, "<colorMatch>1", "<colorMatch>2", 5},
      {"colour match -1", kLeaveColor, "<colorMatch>1", "<colorMatch>-1", 5},
      {"composite 3", kLeaveColor, "<composite>1", "<composite>3", 0},
      {"composite 4", kLeaveColor, "<composite>1", "<composite>4", 5},
      {"invert missing", kLeaveColor, "<invert>0</invert>", "", 5},
      {"invert as a word", kLeaveColor, "<invert>0", "<invert>true", 5},
      {"colour to leave missing", kLeaveColor, "<colorToLeave ", "<colourToLeave ", 5},
      {"colour channel with letters", kLeaveColor, "red='1'", "red='12a'", 5},
      {"colour channel beyond 32 bits", kLeaveColor, "red='1'", "red='4294967296'", 5},
      {"colour channel missing", kLeaveColor, "blue='3'", "", 5},
      {"vibrance count not an integer", kVibrance, "<iterations>2", "<iterations>2.5", 5},
      {"vibrance negative radius reads", kVibrance, "<radius>200", "<radius>-200", 0},
  };
  for (const ColorReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    QString xml = QString::fromLatin1(c.base);
    // A case with an empty search text skips the edit and reads its base as it stands.
    if (*c.from) {
      // Without this check a search text that no longer matches its base would leave the element
      // untouched, and a case expecting 0 would pass without testing anything.
      ASSERT_TRUE(xml.contains(QLatin1String(c.from)));
      xml.replace(QLatin1String(c.from), QLatin1String(c.to));
    }
    // Starts at a value that is neither expected code, so a load that never reported its result
    // cannot look like a success. An item must come back even when the code is 5, since the case
    // checks both.
    int result = -1;
    ASSERT_TRUE(test::loadedFilter(xml, result));
    EXPECT_EQ(result, c.result);
  }
}

// The two colour filters treat channels differently. White balance refuses 256 and -1, as the
// cases above show, while leave colour accepts any 32-bit integer and keeps its low eight bits.
TEST(ColorFilterItemsTest, TripleColoursKeepTheLowByteAndFailuresKeepEarlierValues) {
  int result = -1;
  FilterItemPtr item = test::loadedFilter(
      QStringLiteral("<leaveColorFilterItem collapsed='1' enabled='0'><colorToLeave red='300' green='-1' blue='+0'/>"
                     "<blendWithOriginal>0</blendWithOriginal><tolerance>9</tolerance><edgeSoftness>5</edgeSoftness>"
                     "<colorMatch>0</colorMatch><composite>2</composite><invert>1</invert></leaveColorFilterItem>"),
      result);
  ASSERT_EQ(result, 0);
  auto leave = std::static_pointer_cast<LeaveColorFilterItem>(item);
  // 300 is 256 + 44, so 44 remains; -1 has all its low bits set and becomes 255; +0 shows that a
  // leading plus sign is accepted.
  EXPECT_EQ(leave->colorToLeave().red, 44);
  EXPECT_EQ(leave->colorToLeave().green, 255);
  EXPECT_EQ(leave->colorToLeave().blue, 0);
  EXPECT_TRUE(leave->isCollapsed());
  EXPECT_FALSE(leave->isEnabled());
  EXPECT_TRUE(leave->invert());
  // Written back as bytes.
  EXPECT_TRUE(saved(*leave).contains(QLatin1String("<colorToLeave red=\"44\" green=\"255\" blue=\"0\"/>")));

  // A refused value ends the read: what came before it is kept, the refused
  // field and those after it are not.
  QDomDocument document;
  // The colour match of 2 is the refused value. Tolerance 33 stands before it, composite 3 and
  // invert 1 after it, so the checks can tell which side of the stop each field was on.
  const QDomElement element = test::parseRoot(
      QStringLiteral("<leaveColorFilterItem collapsed='0' enabled='1'><colorToLeave red='7' green='8' blue='9'/>"
                     "<blendWithOriginal>0</blendWithOriginal><tolerance>33</tolerance><edgeSoftness>5</edgeSoftness>"
                     "<colorMatch>2</colorMatch><composite>3</composite><invert>1</invert></leaveColorFilterItem>"),
      document);
  LeaveColorFilterItem partial;
  // A caller that goes on with an item after code 5 has a mixture: the colour and tolerance from
  // the file, and the new item's values from colorMatch onwards.
  EXPECT_EQ(partial.load(element), 5);
  EXPECT_EQ(partial.tolerance(), 33.0);
  EXPECT_EQ(partial.colorToLeave().red, 7);
  // The refused 2 was not stored; 1 is what a new item holds, as are the composite of 1 and the
  // false invert below.
  EXPECT_EQ(partial.colorMatch(), 1);
  EXPECT_EQ(partial.composite(), 1);
  EXPECT_FALSE(partial.invert());

  WhiteBalanceFilterItem white;
  // The root is named w and still loads: load reads the attributes and children of the element it
  // is given and does not check its name. Matching tags to classes is the factory's part.
  EXPECT_EQ(white.load(test::parseRoot(QStringLiteral("<w collapsed='0' enabled='1'><whiteBalance red='255' "
                                                      "green='255' blue='255'/></w>"),
                                       document)),
            0);
  EXPECT_EQ(white.whiteBalance(), QColor(Qt::white));
}

// ---- Copies ----

TEST(ColorFilterItemsTest, CopiesKeepTheIdAndNeverShareParameters) {
  LeaveColorFilterItem leave;
  leave.setTolerance(4.0);
  // A new item is renderable, so false is the value that proves the flag was copied. It does not
  // appear in the saved text, so a copy made by writing and reading would lose it.
  leave.setRenderable(false);
  std::vector<FilterItemPtr> items;
  leave.cloneInto(items);
  // Asserted, not merely expected, because the next line takes the first entry.
  ASSERT_EQ(items.size(), 1u);
  auto copy = std::static_pointer_cast<LeaveColorFilterItem>(items[0]);
  // The copy has the same id as its source, so an id alone cannot tell the two apart while both
  // exist.
  EXPECT_EQ(copy->id(), leave.id());
  EXPECT_FALSE(copy->isRenderable());
  copy->setTolerance(8.0);
  EXPECT_EQ(leave.tolerance(), 4.0);

  // Assignment makes a record of its own too.
  VibranceFilterItem vibrance;
  VibranceFilterItem other;
  // Assignment replaces the id too: other was built with its own and must now answer with that of
  // vibrance.
  other = vibrance;
  EXPECT_EQ(other.id(), vibrance.id());
  other.setRadius(5);
  EXPECT_EQ(vibrance.radius(), 200);

  // A list copy copies every item the same way.
  FilterList list;
  list.append(std::make_shared<WhiteBalanceFilterItem>());
  list.append(std::make_shared<BrightnessFilterItem>());
  FilterList copied;
  copied = list;
  ASSERT_EQ(copied.size(), 2u);
  // The cast is unchecked and relies on the copied list keeping the order of the appends, with the
  // white balance item first.
  auto white = std::static_pointer_cast<WhiteBalanceFilterItem>(*copied.begin());
  EXPECT_EQ(white->id(), (*list.begin())->id());
  white->setWhiteBalance(QColor(1, 2, 3));
  // The original is still white after its copy was changed, so the list assignment made new items
  // instead of sharing the pointers.
  EXPECT_EQ(std::static_pointer_cast<WhiteBalanceFilterItem>(*list.begin())->whiteBalance(), QColor(Qt::white));
}

// ---- Apply ----

TEST(ColorFilterItemsTest, ApplyBuildsTheSameChainAsTheAddOperation) {
  using orv::image::LeaveColorSettings;
  using orv::image::VibranceSettings;
  // Each row pairs an item with the library call it should amount to, its arguments spelled out by
  // hand so that swapped or unconverted parameters show. The pair of numbers after the call is 0,
  // 1 for an accepted filter. A value beyond the range gives 7, 0 and an unknown channel selection
  // 10, 0: the filter adds nothing to the chain.
  const ApplyCase cases[] = {
      {"brightness",
       [] {
         return made<BrightnessFilterItem>([](auto& i) {
           i.setBrightness(0.2);
           i.setColorOrAlpha(5);
         });
       },
       1.0, [](OvImageProcessor& p) { return p.addBrightness(0.2, 5); }, 0, 1},
      {"brightness alpha only",
       [] {
         return made<BrightnessFilterItem>([](auto& i) {
           i.setBrightness(-0.3);
           i.setColorOrAlpha(3);
         });
       },
       1.0, [](OvImageProcessor& p) { return p.addBrightness(-0.3, 3); }, 0, 1},
      {"brightness beyond the range drops out",
       [] {
         return made<BrightnessFilterItem>([](auto& i) {
           i.setBrightness(1.5);
           i.setColorOrAlpha(5);
         });
       },
       1.0, [](OvImageProcessor& p) { return p.addBrightness(1.5, 5); }, 7, 0},
      {"brightness with an unknown channel selection",
       [] { return made<BrightnessFilterItem>([](auto& i) { i.setColorOrAlpha(1); }); }, 1.0,
       [](OvImageProcessor& p) { return p.addBrightness(0.0, 1); }, 10, 0},
      {"contrast", [] { return made<ContrastFilterItem>([](auto& i) { i.setContrast(1.6); }); }, 1.0,
       [](OvImageProcessor& p) { return p.addContrast(1.6); }, 0, 1},
      {"new saturation is accepted", [] { return std::make_shared<SaturationFilterItem>(); }, 1.0,
       [](OvImageProcessor& p) { return p.addSaturation(0.0); }, 0, 1},
      {"saturation 3 drops out", [] { return made<SaturationFilterItem>([](auto& i) { i.setSaturation(3.0); }); }, 1.0,
       [](OvImageProcessor& p) { return p.addSaturation(3.0); }, 7, 0},
      {"super contrast",
       [] {
         return made<SuperContrastFilterItem>([](auto& i) {
           i.setBlackLevel(0.2);
           i.setWhiteLevel(0.7);
           i.setColorOrAlpha(3);
         });
       },
       1.0, [](OvImageProcessor& p) { return p.addSuperContrast(0.2, 0.7, 3); }, 0, 1},
      {"new colour temperature is accepted", [] { return std::make_shared<ColorTemperatureFilterItem>(); }, 1.0,
       [](OvImageProcessor& p) { return p.addColorTemperature(6500.0); }, 0, 1},
      {"colour temperature 1000 drops out",
       [] { return made<ColorTemperatureFilterItem>([](auto& i) { i.setTemperatureShift(1000.0); }); }, 1.0,
       [](OvImageProcessor& p) { return p.addColorTemperature(1000.0); }, 7, 0},
      {"colour balance",
       [] {
         return made<ColorBalanceFilterItem>([](auto& i) {
           i.setRed(1.3);
           i.setGreen(0.6);
           i.setBlue(1.0);
         });
       },
       1.0, [](OvImageProcessor& p) { return p.addColorBalance(1.3, 0.6, 1.0); }, 0, 1},
      {"hue colorize",
       [] {
         return made<HueColorizeFilterItem>([](auto& i) {
           i.setHue(200.0);
           i.setStrength(0.6);
         });
       },
       1.0, [](OvImageProcessor& p) { return p.addHueColorize(200.0, 0.6); }, 0, 1},
      {"hue shift",
       [] {
         return made<HueShiftFilterItem>([](auto& i) {
           i.setHue(90.0);
           i.setStrength(1.0);
         });
       },
       1.0, [](OvImageProcessor& p) { return p.addHueShift(90.0, 1.0); }, 0, 1},
      {"hue shift beyond a turn drops out", [] { return made<HueShiftFilterItem>([](auto& i) { i.setHue(361.0); }); },
       1.0, [](OvImageProcessor& p) { return p.addHueShift(361.0, 0.0); }, 7, 0},
      {"transparency becomes opacity",
       [] { return made<TransparencyFilterItem>([](auto& i) { i.setTransparency(0.25); }); }, 1.0,
       [](OvImageProcessor& p) { return p.addOpacity(0.75); }, 0, 1},
      {"white balance",
       [] { return made<WhiteBalanceFilterItem>([](auto& i) { i.setWhiteBalance(QColor(200, 180, 160)); }); }, 1.0,
       [](OvImageProcessor& p) {
         // The item holds a QColor but the library takes a triple of bytes, so this also checks
         // that the channels arrive in the order red, green, blue.
         return p.addWhiteBalance(RgbTriple{200, 180, 160});
       },
       0, 1},
      {"auto colour",
       [] {
         return made<AutoColorFilterItem>([](auto& i) {
           i.setThreshold(0.3);
           i.setBlendWithOriginal(0.2);
         });
       },
       1.0, [](OvImageProcessor& p) { return p.addAutoColor(0.3, 0.2); }, 0, 1},
      {"auto contrast",
       [] {
         return made<AutoContrastFilterItem>([](auto& i) {
           i.setThreshold(0.1);
           i.setBlendWithOriginal(0.4);
         });
       },
       1.0, [](OvImageProcessor& p) { return p.addAutoContrast(0.1, 0.4); }, 0, 1},
      {"auto levels", [] { return made<AutoLevelsFilterItem>([](auto& i) { i.setThreshold(0.05); }); }, 1.0,
       [](OvImageProcessor& p) { return p.addAutoLevels(0.05, 0.0); }, 0, 1},
      {"vibrance with its scale",
       [] {
         return made<VibranceFilterItem>([](auto& i) {
           i.setRadius(12);
           i.setIntensity(0.7);
           i.setIterations(1);
         });
       },
       0.5,
       [](OvImageProcessor& p) {
         // Vibrance is the one filter here run at a scale other than 1, and the factor is handed
         // on next to the settings. The radius stays 12 and is not halved by the item; halving it
         // there as well would apply the scale twice.
         return p.addVibrance(VibranceSettings{12, 0.7, 1}, 0.5);
       },
       0, 1, QSize(13, 9), orv::image::OvDownsampleThird},
      {"vibrance with a negative radius", [] { return made<VibranceFilterItem>([](auto& i) { i.setRadius(-40); }); },
       1.0,
       [](OvImageProcessor& p) {
         // The radius goes on as -40, with the default intensity 0.5 and 2 iterations. The item
         // does not correct it, and the chain accepts it.
         return p.addVibrance(VibranceSettings{-40, 0.5, 2}, 1.0);
       },
       0, 1},
      {"leave colour", [] { return std::make_shared<LeaveColorFilterItem>(); }, 1.0,
       [](OvImageProcessor& p) { return p.addLeaveColor(LeaveColorFilterItem::defaultSettings()); }, 0, 1},
      {"leave colour, own values",
       [] {
         return made<LeaveColorFilterItem>([](auto& i) {
           i.setColorToLeave(RgbTriple{40, 200, 90});
           i.setTolerance(25.0);
           i.setColorMatch(0);
           i.setInvert(true);
         });
       },
       1.0,
       [](OvImageProcessor& p) {
         // Starts from the default record, so the fields the item was not given (blend, edge
         // softness and composite) keep their defaults on both sides.
         LeaveColorSettings s = LeaveColorFilterItem::defaultSettings();
         s.red = 40;
         s.green = 200;
         s.blue = 90;
         s.tolerance = 25.0;
         s.colorMatch = 0;
         s.invert = true;
         return p.addLeaveColor(s);
       },
       0, 1},
  };
  for (const ApplyCase& c : cases) test::expectSameChain(c);
}

// One item may be applied for many renders, so applying must not write back values derived from
// it, such as the opacity of 0.6 that a transparency of 0.4 turns into.
TEST(ColorFilterItemsTest, ApplyChangesNothingInTheItem) {
  TransparencyFilterItem item;
  item.setTransparency(0.4);
  const QString before = saved(item);
  test::runChain([&](OvImageProcessor& p) { return item.apply(p, 0.5, QSize(13, 9)); });
  EXPECT_EQ(saved(item), before);
  // Asked separately because the saved text does not include this flag.
  EXPECT_TRUE(item.isRenderable());
}

// ---- The whole family through a list ----

TEST(ColorFilterItemsTest, AFilterListOfEveryTypeReadsBackInOrder) {
  FilterList list;
  // Counts down, so the list is in the reverse of the type order and a reader that sorted by type
  // would be noticed. The loop needs the type numbers between the two ends to be unbroken; a gap
  // stops the test at the assertion, which prints the number.
  for (int type = kHalfToneColorFilterItem; type >= kBrightnessFilterItem; --type) {
    const FilterItemPtr item = createFilterItem(filterItemTag(type));
    ASSERT_TRUE(item) << type;
    list.append(item);
  }
  const QString text = test::writtenBy([&](QXmlStreamWriter& w) { EXPECT_EQ(list.save(w), 0); });
  QDomDocument document;
  // Parsing needs a single root, so the list's text is wrapped in one; load takes that element and
  // finds the items inside it.
  const QDomElement root = test::parseRoot(QStringLiteral("<s>%1</s>").arg(text), document);
  FilterList back;
  ASSERT_EQ(back.load(root), 0);
  // Fixes the number of types between the two ends. Adding a type inside that range changes the
  // count, and this figure has to follow.
  ASSERT_EQ(back.size(), 26u);
  int expected = kHalfToneColorFilterItem;
  // Compares first and then steps down, following the order in which the items were appended.
  for (const FilterItemPtr& item : back) EXPECT_EQ(item->itemType(), expected--);
  // Matching types do not prove that the parameters survived; writing the second list and
  // comparing the whole text covers those.
  EXPECT_EQ(test::writtenBy([&](QXmlStreamWriter& w) { back.save(w); }), text);
}

}  // namespace
}  // namespace mtr::app

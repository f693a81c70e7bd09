/*
 * Checks the composite items on three sides: the XML they write, how they accept or refuse the XML
 * they read, and what they add to an image processor. Whole items are compared through
 * savedComposite, so the saved element is the measure of equality there, not the fields one by
 * one. One set of items with changed values serves both the single-item round trip and the list
 * test. The rendering tests give an item's apply and a direct library call their own copies of the
 * same noise picture, then compare the resulting bytes.
 */
#include "app/items/bleachbypasscompositeitem.h"
#include "app/items/compositelist.h"
#include "app/items/depthoffieldcompositeitem.h"
#include "app/items/renderitemfactory.h"
#include "app/items/softfocuscompositeitem.h"
#include "app/items/threestripcolorcompositeitem.h"
#include "app/items/tintcompositeitem.h"
#include "app/items/vignettecompositeitem.h"

#include <QDomDocument>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "imaging/core/blendtable.h"
#include "imaging/core/ovimageprocessor.h"
#include "xmltestsupport.h"

namespace mtr::app {
namespace {

using orv::image::OvImage8;
using orv::image::OvImage8Ptr;
using orv::image::OvImageProcessor;
using orv::image::uchar;
using test::parseRoot;
using test::writtenBy;

// Result starts at a failing value, so the check passes only if the callback ran and save returned
// 0. The check is not fatal: after a failed save the caller still gets whatever text was written.
QString savedComposite(AbstractProjectItem& item) {
  int result = -1;
  const QString xml = writtenBy([&](QXmlStreamWriter& w) { result = item.save(w); });
  EXPECT_EQ(result, 0);
  return xml;
}

// Pins the exact text of untouched items, so element order, attribute order and number format all
// count. 0.4 is expected as 0.40000000000000002 because 17 significant digits identify a double
// exactly, while 0.5 and 1.5 are exact in binary and stay short. A changed start value or writing
// order means changing these strings.
TEST(CompositeItemsTest, NewItemsWriteTheirStartValuesAndFlags) {
  struct Case {
    CompositeItemPtr item;
    int type;
    QString xml;
  };
  // All six items start collapsed; tint, vignette and depth of field start disabled, the other
  // three enabled.
  const QString offCollapsed = QStringLiteral(" collapsed=\"1\" enabled=\"0\">");
  const QString onCollapsed = QStringLiteral(" collapsed=\"1\" enabled=\"1\">");
  const std::vector<Case> cases = {
      {std::make_shared<TintCompositeItem>(), kTintCompositeItem,
       "<tintCompositeItem" + offCollapsed + "<type>1</type><strength>1</strength></tintCompositeItem>"},
      {std::make_shared<VignetteCompositeItem>(), kVignetteCompositeItem,
       "<vignetteCompositeItem" + offCollapsed +
           "<color red=\"0\" green=\"0\" blue=\"0\"/><type>1</type><horizontalStretch>1</horizontalStretch>"
           "<verticalStretch>1</verticalStretch><softness>0.40000000000000002</softness><curvature>1</curvature>"
           "<opacity>1</opacity></vignetteCompositeItem>"},
      {std::make_shared<DepthOfFieldCompositeItem>(), kDepthOfFieldCompositeItem,
       "<depthOfFieldCompositeItem" + offCollapsed +
           "<type>0</type><origin><x>0.5</x><y>0.5</y></origin><angle>90</angle><blur>20</blur>"
           "<spread>0</spread><range>0.5</range><transparency>0</transparency></depthOfFieldCompositeItem>"},
      {std::make_shared<SoftFocusCompositeItem>(), kSoftFocusCompositeItem,
       "<softFocusCompositeItem" + onCollapsed +
           "<blendMode>7</blendMode><blur>30</blur><opacity>0.5</opacity></softFocusCompositeItem>"},
      {std::make_shared<ThreeStripColorCompositeItem>(), kThreeStripColorCompositeItem,
       "<threeStripColorCompositeItem" + onCollapsed +
           "<redStrength>0.5</redStrength><greenStrength>0.5</greenStrength><blueStrength>0.5</blueStrength>"
           "</threeStripColorCompositeItem>"},
      {std::make_shared<BleachBypassCompositeItem>(), kBleachBypassCompositeItem,
       "<bleachBypassCompositeItem" + onCollapsed +
           "<contrast>1.5</contrast><saturation>0.80000000000000004</saturation>"
           "<strength>0.59999999999999998</strength></bleachBypassCompositeItem>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml.toStdString());
    EXPECT_EQ(c.item->itemType(), c.type);
    EXPECT_TRUE(c.item->isRenderable());
    EXPECT_EQ(savedComposite(*c.item), c.xml);
  }
}

// Gives each value field something other than its start value, so a field that load skipped would
// come back as the default and show up in the round trip.
std::vector<CompositeItemPtr> compositesWithEveryFieldChanged() {
  auto tint = std::make_shared<TintCompositeItem>();
  // The highest type that load accepts; 11 is refused.
  tint->setType(10);
  tint->setStrength(0.35);

  auto vignette = std::make_shared<VignetteCompositeItem>();
  vignette->setColor(QColor(12, 34, 255));
  vignette->setType(2);
  vignette->setHorizontalStretch(1.25);
  vignette->setVerticalStretch(0.75);
  vignette->setSoftness(0.1);
  vignette->setCurvature(2.0);
  vignette->setOpacity(0.8);

  auto depth = std::make_shared<DepthOfFieldCompositeItem>();
  depth->setType(1);
  // One coordinate is negative, and a third has no exact decimal or binary form, so its digits
  // must survive writing, parsing and writing again.
  depth->setPosition(QPointF(-0.25, 1.0 / 3.0));
  depth->setAngle(45.5);
  depth->setBlur(35);
  depth->setSpread(0.2);
  depth->setRange(0.25);
  depth->setTransparency(0.1);

  auto soft = std::make_shared<SoftFocusCompositeItem>();
  // The highest blend mode that load accepts; 13 is refused.
  soft->setBlendMode(12);
  soft->setBlur(-3);  // kept as read; apply treats it as no blur
  soft->setOpacity(0.65);

  auto strip = std::make_shared<ThreeStripColorCompositeItem>();
  strip->setRedStrength(0.1);
  strip->setGreenStrength(0.2);
  strip->setBlueStrength(0.9);

  auto bleach = std::make_shared<BleachBypassCompositeItem>();
  bleach->setContrast(2.0);
  bleach->setSaturation(0.0);
  bleach->setStrength(1.0);

  std::vector<CompositeItemPtr> items = {tint, vignette, depth, soft, strip, bleach};
  // The two remainders spread the flags over all four combinations: item 0 is neither enabled nor
  // collapsed, item 1 is both, item 2 is only collapsed and item 3 is only enabled. Reordering the
  // list changes which item gets which pair.
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i]->setEnabled(i % 2 == 1);
    items[i]->setCollapsed(i % 3 != 0);
  }
  return items;
}

// Saves an item, builds a new one from the element's tag name, loads it and saves again. Comparing
// the two texts covers every written field at once, without naming the fields of each type.
TEST(CompositeItemsTest, WrittenElementsReadBackToTheSameElement) {
  for (const CompositeItemPtr& item : compositesWithEveryFieldChanged()) {
    const QString first = savedComposite(*item);
    SCOPED_TRACE(first.toStdString());
    // Declared before the element and filled by parseRoot, so the document outlives the element
    // that load reads from.
    QDomDocument document;
    const QDomElement element = parseRoot(first, document);
    ASSERT_FALSE(element.isNull());
    CompositeItemPtr back = createCompositeItem(element.tagName());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->itemType(), item->itemType());
    ASSERT_EQ(back->load(element), 0);
    EXPECT_EQ(back->isEnabled(), item->isEnabled());
    EXPECT_EQ(back->isCollapsed(), item->isCollapsed());
    // The id is not part of the XML, so an item that was read has an id of its own. Contrast
    // cloneInto, which keeps it.
    EXPECT_NE(back->id(), item->id());
    EXPECT_EQ(savedComposite(*back), first);
  }
}

// The inside of a vignette element, without the element itself; the test adds the tag and the
// flags. The cases below cut or replace exact pieces of this text, so a change here, even of a
// quote, must be made in them too.
const QString kVignetteBody = QStringLiteral(
    "<color red='1' green='2' blue='3'/><type>0</type><horizontalStretch>1</horizontalStretch>"
    "<verticalStretch>1</verticalStretch><softness>0.5</softness><curvature>1</curvature><opacity>0.5</opacity>");
// Type is 1 here because the start value is 0: the cases that expect 0 can't pass by having read
// this text unchanged.
const QString kDepthBody = QStringLiteral(
    "<type>1</type><origin><x>0.1</x><y>0.2</y></origin><angle>10</angle><blur>5</blur><spread>0.3</spread>"
    "<range>0.4</range><transparency>0.6</transparency>");

// Replaces a piece of a valid body, or removes it when no replacement is given: "<type>0<" to
// "<type>3<" turns only the type into 3. Every occurrence is replaced, so the piece must be long
// enough to be unique. The check catches a piece that no longer occurs, which would otherwise
// leave the body valid and the case testing nothing.
QString spoiltComposite(QString body, const QString& from, const QString& to = QString()) {
  EXPECT_TRUE(body.contains(from)) << from.toStdString();
  return body.replace(from, to);
}

// Lets a check written for one item type stand in a table that holds checks on the base type. Item
// has to be named at the call, as in check<Vignette>(...), because it can't be deduced from a
// lambda.
template <class Item>
std::function<void(const AbstractCompositeItem&)> check(std::function<void(const Item&)> body) {
  // The body is captured by value since the returned function outlives the parameter. The cast is
  // to a reference, so an item of the wrong type throws std::bad_cast instead of being read as
  // something it is not.
  return [body](const AbstractCompositeItem& item) { body(dynamic_cast<const Item&>(item)); };
}

// Load returns 0 when it accepts an element and 5 when it refuses one. Types, blend modes and
// color channels are range checked while reading, but strengths, opacities and blur are not: a
// tint strength of 1.5 reads, and apply is what refuses it. Depth of field is the exception on
// type: a missing or unreadable one gives 0 and the load goes on.
TEST(CompositeItemsTest, ReadingChecksAndFailures) {
  struct Case {
    const char* name;
    QString tag;
    QString body;
    int result;
    std::function<void(const AbstractCompositeItem&)> check;
  };
  using Vignette = VignetteCompositeItem;
  using Depth = DepthOfFieldCompositeItem;
  const QString tint = QStringLiteral("tintCompositeItem");
  const QString vignette = QStringLiteral("vignetteCompositeItem");
  const QString depth = QStringLiteral("depthOfFieldCompositeItem");
  const QString soft = QStringLiteral("softFocusCompositeItem");
  const std::vector<Case> cases = {
      {"tint type 10", tint, "<type>10</type><strength>0.5</strength>", 0,
       check<TintCompositeItem>([](const TintCompositeItem& t) {
         EXPECT_EQ(t.type(), 10);
         EXPECT_EQ(t.strength(), 0.5);
       })},
      {"tint type 11", tint, "<type>11</type><strength>0.5</strength>", 5,
       check<TintCompositeItem>([](const TintCompositeItem& t) {
         // The start value, not the 11 from the body: a refused type is not stored.
         EXPECT_EQ(t.type(), 1);
         EXPECT_EQ(t.strength(), 1.0);  // refused before the strength was read
       })},
      {"tint type -1", tint, "<type>-1</type><strength>0.5</strength>", 5, nullptr},
      {"tint strength 1.5 reads", tint, "<type>0</type><strength>1.5</strength>", 0, nullptr},
      {"tint without strength", tint, "<type>0</type>", 5, nullptr},

      {"vignette as written", vignette, kVignetteBody, 0, check<Vignette>([](const Vignette& v) {
         EXPECT_EQ(v.color(), QColor(1, 2, 3));
         EXPECT_EQ(v.type(), 0);
         EXPECT_EQ(v.softness(), 0.5);
         EXPECT_EQ(v.opacity(), 0.5);
       })},
      {"vignette type 2", vignette, spoiltComposite(kVignetteBody, "<type>0<", "<type>2<"), 0, nullptr},
      {"vignette type 3", vignette, spoiltComposite(kVignetteBody, "<type>0<", "<type>3<"), 5, nullptr},
      {"vignette green 256", vignette, spoiltComposite(kVignetteBody, "green='2'", "green='256'"), 5,
       check<Vignette>([](const Vignette& v) { EXPECT_EQ(v.color(), QColor(0, 0, 0)); })},
      {"vignette red -1", vignette, spoiltComposite(kVignetteBody, "red='1'", "red='-1'"), 5, nullptr},
      {"vignette blue 2x", vignette, spoiltComposite(kVignetteBody, "blue='3'", "blue='2x'"), 5, nullptr},
      {"vignette without color", vignette, spoiltComposite(kVignetteBody, "<color red='1' green='2' blue='3'/>"), 5,
       nullptr},
      {"vignette opacity 1.2 reads", vignette, spoiltComposite(kVignetteBody, "<opacity>0.5<", "<opacity>1.2<"), 0,
       check<Vignette>([](const Vignette& v) { EXPECT_EQ(v.opacity(), 1.2); })},
      {"vignette without curvature", vignette, spoiltComposite(kVignetteBody, "<curvature>1</curvature>"), 5, nullptr},

      {"depth as written", depth, kDepthBody, 0, check<Depth>([](const Depth& d) {
         EXPECT_EQ(d.type(), 1);
         EXPECT_EQ(d.position(), QPointF(0.1, 0.2));
         EXPECT_EQ(d.blur(), 5);
         EXPECT_EQ(d.transparency(), 0.6);
       })},
      {"depth without type", depth, spoiltComposite(kDepthBody, "<type>1</type>"), 0,
       check<Depth>([](const Depth& d) { EXPECT_EQ(d.type(), 0); })},
      {"depth type not a number", depth, spoiltComposite(kDepthBody, "<type>1<", "<type>one<"), 0,
       check<Depth>([](const Depth& d) { EXPECT_EQ(d.type(), 0); })},
      {"depth without origin", depth, spoiltComposite(kDepthBody, "<origin><x>0.1</x><y>0.2</y></origin>"), 5, nullptr},
      {"depth origin without y", depth, spoiltComposite(kDepthBody, "<y>0.2</y>"), 5, nullptr},
      {"depth blur 2.5", depth, spoiltComposite(kDepthBody, "<blur>5<", "<blur>2.5<"), 5, nullptr},

      {"soft focus blendMode 12", soft, "<blendMode>12</blendMode><blur>4</blur><opacity>0.2</opacity>", 0,
       check<SoftFocusCompositeItem>([](const SoftFocusCompositeItem& s) {
         EXPECT_EQ(s.blendMode(), 12);
         EXPECT_EQ(s.blur(), 4);
       })},
      {"soft focus blendMode 13", soft, "<blendMode>13</blendMode><blur>4</blur><opacity>0.2</opacity>", 5,
       check<SoftFocusCompositeItem>([](const SoftFocusCompositeItem& s) { EXPECT_EQ(s.blendMode(), 7); })},
      {"soft focus without opacity", soft, "<blendMode>13</blendMode><blur>4</blur>", 5, nullptr},
      {"soft focus negative blur reads", soft, "<blendMode>0</blendMode><blur>-4</blur><opacity>0.2</opacity>", 0,
       nullptr},

      {"three strip without blue", "threeStripColorCompositeItem",
       "<redStrength>0.1</redStrength><greenStrength>0.2</greenStrength>", 5, nullptr},
      {"bleach bypass without contrast", "bleachBypassCompositeItem",
       "<saturation>1</saturation><strength>1</strength>", 5, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDomDocument document;
    // The two-argument arg fills both places in one pass, so the body is never searched for
    // markers itself. For tint the result is <tintCompositeItem enabled='1' collapsed='0'>, then
    // the body and the closing tag.
    const QDomElement element =
        parseRoot(QStringLiteral("<%1 enabled='1' collapsed='0'>%2</%1>").arg(c.tag, c.body), document);
    ASSERT_FALSE(element.isNull());
    CompositeItemPtr item = createCompositeItem(c.tag);
    ASSERT_TRUE(item);
    // Not fatal, so the check below also runs after a refused load and can look at what the item
    // was left with.
    EXPECT_EQ(item->load(element), c.result);
    // A case with nullptr has an empty function here, and calling that would throw.
    if (c.check) c.check(*item);
  }

  // Every item needs its two flags.
  QDomDocument document;
  // The element has enabled but lacks collapsed, while its type and strength are values that load
  // accepts.
  TintCompositeItem tintItem;
  EXPECT_EQ(tintItem.load(parseRoot(QStringLiteral("<t enabled='1'><type>0</type><strength>1</strength></t>"),
                                    document)),
            5);
}

// A copy made by cloneInto stands for the same item, so it keeps the id. It also carries the
// renderable flag, which the saved XML does not hold and a round trip through text would lose.
TEST(CompositeItemsTest, CopiesKeepIdFlagsAndValues) {
  VignetteCompositeItem vignette;
  vignette.setColor(QColor(9, 8, 7));
  vignette.setRenderable(false);
  std::vector<CompositeItemPtr> items;
  vignette.cloneInto(items);
  ASSERT_EQ(items.size(), 1u);
  // Gives null unless the clone has the full derived type, so a copy cut down to a base class
  // fails on the next line.
  auto copy = std::dynamic_pointer_cast<VignetteCompositeItem>(items[0]);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->id(), vignette.id());
  EXPECT_FALSE(copy->isRenderable());
  EXPECT_TRUE(copy->isCollapsed());
  EXPECT_EQ(copy->color(), QColor(9, 8, 7));
  // Changing the copy must leave the original at its start opacity, which shows that they share no
  // values.
  copy->setOpacity(0.1);
  EXPECT_EQ(vignette.opacity(), 1.0);
}

// ---- apply ----

const orv::image::BlendTable& compositeTables() {
  // Built once on the first call and kept until the program ends, so the pointer handed to each
  // processor stays valid.
  static const orv::image::BlendTable table(true);
  return table;
}

// Fills an opaque picture with repeatable noise, so that a seed and a size give the same bytes on
// every run and results can be compared exactly. The seed must not be 0: the shifts and xors below
// would then yield 0 forever and the picture would be plain black.
OvImage8Ptr compositeNoise(int width, int height, std::uint32_t seed) {
  auto image = std::make_shared<OvImage8>(width, height, orv::image::kFormatBGRA, false);
  std::uint32_t state = seed;
  for (std::size_t i = 0; i < image->byteSize(); ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Every fourth byte is the alpha of a BGRA pixel and is set to 255. The generator advances for
    // that byte as well, so skipping it there would change the picture for a given seed.
    image->data()[i] = (i % 4 == 3) ? uchar(255) : uchar(state >> 24);
  }
  return image;
}

// The outcome of one run. The counts and codes start at -1, which none of the tests expects, so a
// value that was not filled in can't pass for a result.
struct CompositeChainRun {
  int result = -1;
  int renderers = -1;
  int processed = -1;
  std::vector<uchar> bytes;
};

// The composite step runs each item in a processor of its own over the picture.
CompositeChainRun runProcessor(const OvImage8Ptr& picture, orv::image::OvDownsampleFactor level,
                      const std::function<int(OvImageProcessor&)>& add) {
  // The processor gets one image as both source and target and changes it in place. Working on a
  // copy keeps the picture unchanged for the next run, and equal size and format make the byte
  // counts match.
  auto image = std::make_shared<OvImage8>(picture->width(), picture->height(), orv::image::kFormatBGRA, false);
  std::copy(picture->data(), picture->data() + picture->byteSize(), image->data());
  OvImageProcessor processor(image, image, &compositeTables(), level);
  CompositeChainRun run;
  // Adding comes first, then the count, then processing. Process runs even if add was refused,
  // which lets a test check that a refused item leaves a processor that still succeeds and changes
  // nothing.
  run.result = add(processor);
  run.renderers = processor.rendererCount();
  run.processed = processor.process();
  run.bytes.assign(image->data(), image->data() + image->byteSize());
  return run;
}

// Each case runs twice, once through the item's apply and once through the library call it should
// amount to, and the bytes must agree. A case without a direct call expects no renderer at all,
// either because apply refuses a value with 7 or because, as with depth of field, it succeeds with
// 0 and adds nothing.
TEST(CompositeItemsTest, ApplyAddsWhatTheLibraryAddsDirectly) {
  // Lies inside the 37 x 25 picture with a margin on each side, so using the whole picture in
  // place of the bounds would be a different call.
  const QRect bounds(3, 2, 30, 20);
  struct Case {
    const char* name;
    std::function<CompositeItemPtr()> item;
    std::function<int(OvImageProcessor&)> direct;
    int result;
    // This and the level have defaults, so a case names them only where scaling matters.
    double sizeScale = 1.0;
    orv::image::OvDownsampleFactor level = orv::image::OvDownsampleFactor(0);
  };
  const std::vector<Case> cases = {
      {"tint",
       [] {
         auto item = std::make_shared<TintCompositeItem>();
         item->setType(4);
         item->setStrength(0.7);
         return item;
       },
       [](OvImageProcessor& p) { return p.addTint(4, 0.7); }, 0},
      {"tint strength 1.5",
       [] {
         // Load accepts a strength of 1.5, so apply is where the range is enforced.
         auto item = std::make_shared<TintCompositeItem>();
         item->setStrength(1.5);
         return item;
       },
       nullptr, 7},
      {"vignette in the frame",
       [] {
         // Runs at half scale, yet the direct call gets the stretches and softness as they were
         // set: only the bounds tell the vignette its size.
         auto item = std::make_shared<VignetteCompositeItem>();
         item->setColor(QColor(200, 40, 10));
         item->setHorizontalStretch(0.8);
         item->setVerticalStretch(1.2);
         item->setSoftness(0.3);
         item->setCurvature(1.5);
         item->setOpacity(0.9);
         return item;
       },
       [bounds](OvImageProcessor& p) { return p.addVignette({200, 40, 10}, 0.8, 1.2, 0.3, 1.5, 0.9, bounds); }, 0,
       0.5, orv::image::OvDownsampleFactor(1)},
      {"vignette opacity 1.2",
       [] {
         auto item = std::make_shared<VignetteCompositeItem>();
         item->setOpacity(1.2);
         return item;
       },
       nullptr, 7},
      {"depth of field adds nothing", [] { return std::make_shared<DepthOfFieldCompositeItem>(); }, nullptr, 0},
      {"soft focus scales its blur",
       [] {
         // The item multiplies its blur by the size scale: 30 at 0.5 reaches the library as 15,
         // together with the scale itself.
         auto item = std::make_shared<SoftFocusCompositeItem>();
         item->setBlendMode(11);
         item->setBlur(30);
         item->setOpacity(0.6);
         return item;
       },
       [bounds](OvImageProcessor& p) { return p.addSoftFocus(11, 15, 0.6, bounds, 0.5); }, 0, 0.5},
      {"soft focus truncates toward zero",
       [] {
         // 7 times 0.33 is 2.31, which arrives as 2. Blend mode 7 and opacity 0.5 in the direct
         // call are the item's start values.
         auto item = std::make_shared<SoftFocusCompositeItem>();
         item->setBlur(7);
         return item;
       },
       [bounds](OvImageProcessor& p) { return p.addSoftFocus(7, 2, 0.5, bounds, 0.33); }, 0, 0.33},
      {"soft focus negative blur is no blur",
       [] {
         // The stored -30 is kept in the item and becomes 0 only when applied.
         auto item = std::make_shared<SoftFocusCompositeItem>();
         item->setBlur(-30);
         return item;
       },
       [bounds](OvImageProcessor& p) { return p.addSoftFocus(7, 0, 0.5, bounds, 1.0); }, 0},
      {"soft focus opacity -0.1",
       [] {
         auto item = std::make_shared<SoftFocusCompositeItem>();
         item->setOpacity(-0.1);
         return item;
       },
       nullptr, 7},
      {"three strip colour",
       [] {
         // Three different strengths, so that two channels passed in the wrong order would change
         // the result.
         auto item = std::make_shared<ThreeStripColorCompositeItem>();
         item->setRedStrength(0.9);
         item->setGreenStrength(0.1);
         item->setBlueStrength(0.4);
         return item;
       },
       [](OvImageProcessor& p) { return p.addThreeStripColor(0.9, 0.1, 0.4); }, 0},
      {"three strip blue 1.2",
       [] {
         auto item = std::make_shared<ThreeStripColorCompositeItem>();
         item->setBlueStrength(1.2);
         return item;
       },
       nullptr, 7},
      {"bleach bypass",
       [] {
         auto item = std::make_shared<BleachBypassCompositeItem>();
         item->setContrast(1.8);
         item->setSaturation(0.3);
         item->setStrength(0.9);
         return item;
       },
       [](OvImageProcessor& p) { return p.addBleachBypass(1.8, 0.3, 0.9); }, 0},
      {"bleach bypass strength 1.1",
       [] {
         auto item = std::make_shared<BleachBypassCompositeItem>();
         item->setStrength(1.1);
         return item;
       },
       nullptr, 7},
  };
  const OvImage8Ptr picture = compositeNoise(37, 25, 4242u);
  const std::vector<uchar> original(picture->data(), picture->data() + picture->byteSize());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CompositeItemPtr item = c.item();
    const CompositeChainRun byItem =
        runProcessor(picture, c.level, [&](OvImageProcessor& p) { return item->apply(p, bounds, c.sizeScale); });
    EXPECT_EQ(byItem.result, c.result);
    EXPECT_EQ(byItem.processed, 0);
    // Nothing to compare with: the item must have added no renderer, and processing must leave
    // every byte alone.
    if (!c.direct) {
      EXPECT_EQ(byItem.renderers, 0);
      EXPECT_EQ(byItem.bytes, original);  // the picture stays as it was
      continue;
    }
    const CompositeChainRun direct = runProcessor(picture, c.level, c.direct);
    // Fatal, because a direct call that failed would leave the picture unchanged and the
    // comparison below would say nothing about the item.
    ASSERT_EQ(direct.result, 0);
    EXPECT_EQ(byItem.renderers, 1);
    EXPECT_EQ(byItem.bytes, direct.bytes);
    // Equal bytes prove little if neither run did anything, so each case also has to alter the
    // picture.
    EXPECT_NE(byItem.bytes, original) << "the case should change the picture";
  }
}

// The type is read, range checked and saved, but it does not reach the renderer: the library call
// for a vignette takes no type. The color is set away from black, and all else is left at its
// start values.
TEST(CompositeItemsTest, VignettesThatDifferOnlyInTypeRenderAlike) {
  const OvImage8Ptr picture = compositeNoise(21, 15, 77u);
  const QRect bounds(0, 0, 21, 15);
  std::vector<std::vector<uchar>> results;
  for (int type : {0, 1, 2}) {
    VignetteCompositeItem item;
    item.setType(type);
    item.setColor(QColor(30, 60, 90));
    results.push_back(
        runProcessor(picture, orv::image::OvDownsampleFactor(0), [&](OvImageProcessor& p) {
          return item.apply(p, bounds, 1.0);
        }).bytes);
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[1], results[2]);
}

// Load is given the parent of compositeList, not the list element itself, and save must write that
// element back with the same text inside.
TEST(CompositeItemsTest, CompositeListReadsEveryItemInFileOrder) {
  QString body;
  const std::vector<CompositeItemPtr> items = compositesWithEveryFieldChanged();
  // Written back to front, bleach bypass first and tint last, so the list has to follow the
  // document and not the order in which the items were made.
  for (auto it = items.rbegin(); it != items.rend(); ++it) body += savedComposite(**it);
  QDomDocument document;
  const QDomElement root = parseRoot("<settings><compositeList>" + body + "</compositeList></settings>", document);
  ASSERT_FALSE(root.isNull());
  CompositeList list;
  ASSERT_EQ(list.load(root), 0);
  // Fatal, since the loop below advances the expected iterator once per loaded item and would run
  // past its end if the list were longer.
  ASSERT_EQ(list.size(), items.size());
  auto expected = items.rbegin();
  for (const CompositeItemPtr& item : list) EXPECT_EQ(item->itemType(), (*expected++)->itemType());
  // Compares the whole text, so this covers the values and flags of all items, where the loop
  // above looked only at their types.
  EXPECT_EQ(writtenBy([&](QXmlStreamWriter& w) { EXPECT_EQ(list.save(w), 0); }),
            "<compositeList>" + body + "</compositeList>");
}

}  // namespace
}  // namespace mtr::app

/*
 * Checks the key, transform, filter and composite lists: loading from and saving to XML,
 * reordering, lookup, copying, and the helpers that read tags and older orders. Loading and the
 * save round trip run on real transform items, because their XML form matters there. Ordering,
 * lookup and copying use small fakes that carry just a type and a value. A list's load takes the
 * parent element and finds its own list element below it, so fragments are wrapped in a root such
 * as "s". The tests share no state; each builds its own lists.
 */
#include "app/items/compositelist.h"
#include "app/items/filterlist.h"
#include "app/items/fittransformitem.h"
#include "app/items/keylist.h"
#include "app/items/renderitemfactory.h"
#include "app/items/transformationtransformitem.h"
#include "app/items/transformlist.h"

#include <QBuffer>
#include <QDomDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "xmltestsupport.h"

namespace mtr::app {
namespace {

using test::parseRoot;
using test::writtenBy;

// Stand-ins for the real item classes: a type, one parameter and a save that
// can be told to fail the way an item whose writer failed does.
class FakeFilterItem : public AbstractFilterItem {
public:
  explicit FakeFilterItem(int type, int value = 0) : m_type(type), m_value(value) {}
  int load(const QDomElement&) override { return 0; }
  int save(QXmlStreamWriter& writer) override {
    writer.writeStartElement(QStringLiteral("fake"));
    if (m_failSave) return kMtWriteFailed;  // element left open
    writer.writeEndElement();
    return 0;
  }
  int itemType() const override { return m_type; }
  int apply(orv::image::OvImageProcessor&, double, const QSize&) const override { return 0; }
  // The copy test casts cloned items back to FakeFilterItem without a runtime check, so the clone
  // has to be made from this concrete type.
  void cloneInto(std::vector<FilterItemPtr>& items) const override { appendCopy(*this, items); }
  int value() const { return m_value; }
  void setValue(int value) { m_value = value; }
  void setFailSave(bool fail) { m_failSave = fail; }

private:
  int m_type;
  int m_value;
  bool m_failSave = false;
};

// Load, save and apply do nothing here; the move test needs just the type and the flags set by the
// base class.
class FakeCompositeItem : public AbstractCompositeItem {
public:
  // Like the composite classes that start disabled and collapsed.
  explicit FakeCompositeItem(int type) : AbstractCompositeItem(false, true), m_type(type) {}
  int load(const QDomElement&) override { return 0; }
  int save(QXmlStreamWriter&) override { return 0; }
  int itemType() const override { return m_type; }
  int apply(orv::image::OvImageProcessor&, const QRect&, double) const override { return 0; }
  void cloneInto(std::vector<CompositeItemPtr>& items) const override { appendCopy(*this, items); }

private:
  int m_type;
};

// Returns the concrete type rather than FilterItemPtr, so a test can still call setFailSave() or
// value() after appending the item.
std::shared_ptr<FakeFilterItem> fake(int type, int value = 0) { return std::make_shared<FakeFilterItem>(type, value); }

template <class List>
std::vector<int> listTypesOf(const List& list) {
  std::vector<int> types;
  for (const auto& item : list) types.push_back(item->itemType());
  return types;
}

// The ids are copied out, so the result still names the original order after the list has been
// rearranged.
template <class List>
std::vector<QUuid> idsOf(const List& list) {
  std::vector<QUuid> ids;
  for (const auto& item : list) ids.push_back(item->id());
  return ids;
}

const char* const kTransformation =
    "<transformationTransformItem collapsed='0' enabled='1'><translateX>0</translateX><translateY>0</translateY>"
    "<scaleX>1</scaleX><scaleY>1</scaleY><rotation>0</rotation></transformationTransformItem>";

TEST(RenderItemListTest, ReadingStopsAtTheFirstBadChildAndKeepsWhatWasRead) {
  struct Case {
    QString xml;
    int result;
    // Expected size even when loading fails: with t, bogus, t the first item stays, the second
    // child gives 5, and the last one is never read.
    std::size_t items;
  };
  const QString t = QString::fromLatin1(kTransformation);
  const Case cases[] = {
      {QStringLiteral("<s/>"), 0, 0},                                       // no list element
      {QStringLiteral("<s><transformList/></s>"), 0, 0},                    // empty list
      {"<s><transformList>" + t + "<bogus/>" + t + "</transformList></s>", 5, 1},
      {"<s><transformList>" + t + "<TransformationTransformItem/></transformList></s>", 5, 1},  // case matters
      {QStringLiteral("<s><transformList><fitTransformItem collapsed='0'><fit>1</fit></fitTransformItem>"
                      "</transformList></s>"),
       5, 0},  // an item without "enabled" fails the list with 5
      {QStringLiteral("<s><transformList><fitTransformItem collapsed='0' enabled='1'><fit>9</fit>"
                      "</fitTransformItem></transformList></s>"),
       5, 0},
      {"<s><transformList>" + t + "text<!-- c -->" + t + "</transformList></s>", 0, 2},  // only elements count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml.toStdString());
    // Declared beside the root and filled by parseRoot, so the tree lives as long as the element
    // taken from it.
    QDomDocument document;
    const QDomElement root = parseRoot(c.xml, document);
    ASSERT_FALSE(root.isNull());
    TransformList list;
    EXPECT_EQ(list.load(root), c.result);
    EXPECT_EQ(list.size(), c.items);
  }
}

TEST(RenderItemListTest, EachListKnowsOnlyItsOwnFamilysTags) {
  QDomDocument document;
  // A single arg() call replaces each %1, so the three lists hold the same well-formed transform
  // item.
  const QDomElement root = parseRoot(QStringLiteral("<s><keyList>%1</keyList><filterList>%1</filterList>"
                                                    "<compositeList>%1</compositeList></s>")
                                         .arg(QString::fromLatin1(kTransformation)),
                                     document);
  KeyList keys;
  FilterList filters;
  CompositeList composites;
  // The item is valid XML with a known tag, but of another family; that gives the same 5 as an
  // unknown tag.
  EXPECT_EQ(keys.load(root), 5);
  EXPECT_EQ(filters.load(root), 5);
  EXPECT_EQ(composites.load(root), 5);
  EXPECT_TRUE(keys.isEmpty() && filters.isEmpty() && composites.isEmpty());

  // The tag tables are complete even where no class is made yet.
  EXPECT_EQ(keyItemTypeOfTag(QStringLiteral("redEyeKeyItem")), kRedEyeKeyItem);
  // A type number without a tag gives an empty string, while an unknown tag gives -1, since 0 is a
  // real type.
  EXPECT_EQ(keyItemTag(5), QString());
  EXPECT_EQ(filterItemTag(kHalfToneColorFilterItem), "halfToneColorFilterItem");
  EXPECT_EQ(compositeItemTypeOfTag(QStringLiteral("bleachBypassCompositeItem")), kBleachBypassCompositeItem);
  EXPECT_EQ(transformItemTypeOfTag(QStringLiteral("filterList")), -1);
}

TEST(RenderItemListTest, SavingWritesEveryItemAndReportsAnUnfinishedOne) {
  FilterList empty;
  EXPECT_EQ(writtenBy([&](QXmlStreamWriter& w) { EXPECT_EQ(empty.save(w), 0); }), "<filterList/>");

  TransformList transforms;
  transforms.append(std::make_shared<TransformationTransformItem>());
  transforms.append(std::make_shared<FitTransformItem>());
  const QString xml = writtenBy([&](QXmlStreamWriter& w) { EXPECT_EQ(transforms.save(w), 0); });
  QDomDocument document;
  // Load looks for the list below the element it is given, so the saved list needs a parent again.
  // Saving the reloaded list must then reproduce the same text.
  const QDomElement root = parseRoot("<s>" + xml + "</s>", document);
  TransformList back;
  ASSERT_EQ(back.load(root), 0);
  EXPECT_EQ(listTypesOf(back), (std::vector<int>{0, 1}));
  EXPECT_EQ(writtenBy([&](QXmlStreamWriter& w) { back.save(w); }), xml);

  // An item that could not finish its element: the list must not pass that
  // off as a saved list.
  FilterList filters;
  auto failing = fake(3);
  failing->setFailSave(true);
  // The good item comes first, so a list that reported just its first item's result would return 0
  // here.
  filters.append(fake(1));
  filters.append(failing);
  int result = 0;
  writtenBy([&](QXmlStreamWriter& w) { result = filters.save(w); });
  EXPECT_EQ(result, kMtWriteFailed);

  // A device that refuses the bytes fails the items' saves and so the list's.
  QByteArray bytes;
  QBuffer readOnly(&bytes);
  readOnly.open(QIODevice::ReadOnly);
  QXmlStreamWriter writer(&readOnly);
  // These same items saved with 0 above, so the failure can come only from the device.
  EXPECT_EQ(transforms.save(writer), kMtWriteFailed);
}

TEST(RenderItemListTest, MovesSwapWithTheNeighbourAndReportUnknownIds) {
  FilterList filters;
  for (int type : {0, 1, 2}) filters.append(fake(type));
  // Taken before any move: ids[0] keeps meaning the item of type 0 wherever it goes.
  const auto ids = idsOf(filters);

  // Moving the first item up or the last one down is a successful no-op, not an error.
  EXPECT_EQ(filters.moveUp(ids[0]), 0);
  EXPECT_EQ(filters.moveDown(ids[2]), 0);
  EXPECT_EQ(listTypesOf(filters), (std::vector<int>{0, 1, 2}));
  // From 0,1,2, moving type 2 up gives 0,2,1; moving type 0 down then gives 2,0,1.
  EXPECT_EQ(filters.moveUp(ids[2]), 0);
  EXPECT_EQ(listTypesOf(filters), (std::vector<int>{0, 2, 1}));
  EXPECT_EQ(filters.moveDown(ids[0]), 0);
  EXPECT_EQ(listTypesOf(filters), (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(filters.moveUp(QUuid::createUuid()), kMtNoFilterItem);
  EXPECT_EQ(filters.moveDown(QUuid()), kMtNoFilterItem);
  EXPECT_EQ(listTypesOf(filters), (std::vector<int>{2, 0, 1}));

  CompositeList composites;
  composites.append(std::make_shared<FakeCompositeItem>(0));
  EXPECT_EQ(composites.moveUp(QUuid::createUuid()), kMtNoCompositeItem);
  // A lone item is also the last one, so this move succeeds without effect.
  EXPECT_EQ(composites.moveDown((*composites.begin())->id()), 0);
  EXPECT_FALSE((*composites.begin())->isEnabled());
  EXPECT_TRUE((*composites.begin())->isCollapsed());
  // Renderable is separate from enabled: a disabled item can still be renderable.
  EXPECT_TRUE((*composites.begin())->isRenderable());
}

TEST(RenderItemListTest, SortByTypeOrderIsStableAndPutsUnlistedTypesLast) {
  FilterList filters;
  for (int type : {0, 1, 2}) filters.append(fake(type));
  filters.sortByTypeOrder({2, 0});
  EXPECT_EQ(listTypesOf(filters), (std::vector<int>{2, 0, 1}));

  FilterList mixed;
  // value records the original position, to see the stability.
  const int types[] = {5, 3, 7, 3, 9, 5, 4};
  for (int i = 0; i < 7; ++i) mixed.append(fake(types[i], i));
  // The repeated 3 has no effect. Type 3 stood at 1 and 3, type 5 at 0 and 5, and the unlisted 7,
  // 9 and 4 follow in their old order as 2, 4, 6.
  mixed.sortByTypeOrder({3, 5, 3});
  std::vector<int> positions;
  for (const auto& item : mixed) positions.push_back(std::static_pointer_cast<FakeFilterItem>(item)->value());
  EXPECT_EQ(positions, (std::vector<int>{1, 3, 0, 5, 2, 4, 6}));
  // With an empty order each type is unlisted, so the stable sort keeps the current sequence; it
  // does not go back to the original one.
  mixed.sortByTypeOrder({});
  positions.clear();
  for (const auto& item : mixed) positions.push_back(std::static_pointer_cast<FakeFilterItem>(item)->value());
  EXPECT_EQ(positions, (std::vector<int>{1, 3, 0, 5, 2, 4, 6}));
}

TEST(RenderItemListTest, LegacyOrdersNameTheKnownTagsInDocumentOrder) {
  QDomDocument document;
  const QDomElement root =
      parseRoot(QStringLiteral("<old><tintCompositeItem/><other/><vignetteCompositeItem/><blurFilterItem/>"
                               "<tintCompositeItem/></old>"),
                document);
  // Tint is 0 and vignette 1. Unknown tags and those of the other family are skipped, and the
  // second tint is kept as a repeat, which sortByTypeOrder accepts.
  EXPECT_EQ(readLegacyCompositeOrder(root), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(readLegacyFilterOrder(root), (std::vector<int>{kBlurFilterItem}));
  EXPECT_TRUE(readLegacyFilterOrder(QDomElement()).empty());
}

TEST(RenderItemListTest, FindItemByTypeWithAndWithoutActiveOnly) {
  FilterList filters;
  auto disabled = fake(4, 1);
  disabled->setEnabled(false);
  auto neutral = fake(4, 2);
  neutral->setRenderable(false);
  auto active = fake(4, 3);
  filters.append(fake(1));
  // Both unsuitable items of type 4 stand before the active one, so a search that ignored either
  // flag would stop too early.
  filters.append(disabled);
  filters.append(neutral);
  filters.append(active);

  EXPECT_EQ(*findItemByType(filters.begin(), filters.end(), 4, false), disabled);
  EXPECT_EQ(*findItemByType(filters.begin(), filters.end(), 4, true), active);
  // A miss returns the end iterator, so callers must compare before dereferencing.
  EXPECT_EQ(findItemByType(filters.begin(), filters.end(), 9, false), filters.end());

  // Starts as a different item, so the successful lookup visibly replaces it; the failed lookup
  // afterwards must leave it alone.
  FilterItemPtr out = active;
  EXPECT_EQ(filters.item(4, out), 0);
  EXPECT_EQ(out, disabled);  // item() takes enabled or not
  EXPECT_EQ(filters.item(9, out), kMtNoFilterItem);
  EXPECT_EQ(out, disabled);

  KeyList keys;
  KeyItemPtr key;
  EXPECT_EQ(keys.item(5, key), kMtNoKeyItem);

  // 99 is no valid index in a list of four, so it shows whether indexOf wrote to its output.
  std::size_t index = 99;
  EXPECT_TRUE(filters.indexOf(neutral, index));
  EXPECT_EQ(index, 2u);
  index = 99;
  // A new item of the same type is not a match: the list looks for that very item.
  EXPECT_FALSE(filters.indexOf(fake(4), index));
  EXPECT_EQ(index, 99u);
}

TEST(RenderItemListTest, CopiesAreDeepAndKeepIds) {
  FilterList b;
  b.append(fake(2, 10));
  b.append(fake(7, 20));
  FilterList a;
  // The target starts with an item of its own, which assignment must replace rather than add to.
  a.append(fake(9));
  a = b;
  EXPECT_EQ(idsOf(a), idsOf(b));
  EXPECT_EQ(listTypesOf(a), (std::vector<int>{2, 7}));
  EXPECT_NE(a.begin()->get(), b.begin()->get());
  std::static_pointer_cast<FakeFilterItem>(*a.begin())->setValue(99);
  EXPECT_EQ(std::static_pointer_cast<FakeFilterItem>(*b.begin())->value(), 10);

  // Holding the pointer keeps the old item alive, so a newly made copy could not reuse its address
  // and pass the comparison. An assignment that cleared the target first would lose the items.
  const auto before = *a.begin();
  a = *&a;  // self-assignment changes nothing
  EXPECT_EQ(*a.begin(), before);

  const FilterList c(b);
  EXPECT_EQ(idsOf(c), idsOf(b));
  EXPECT_NE(c.begin()->get(), b.begin()->get());
}

TEST(RenderItemListTest, PixelLengthsFromFileValuesStayInTheLibrarysRange) {
  // The product is cut, not rounded: 10 x 0.25 = 2.5 gives 2.
  EXPECT_EQ(scaledPixelLength(10.0, 0.25), 2);
  EXPECT_EQ(scaledPixelLength(10.9, 1.0), 10);
  EXPECT_EQ(scaledPixelLength(-5.0, 1.0), 0);
  // Results are held between 0 and 1 << 29, which is 536870912; this value lies far above that.
  EXPECT_EQ(scaledPixelLength(4294967291.0, 1.0), 1 << 29);
  // Converting NaN or an out-of-range double to int is undefined in C++, so the limits must apply
  // before the conversion. NaN becomes 0, infinity the upper limit.
  EXPECT_EQ(scaledPixelLength(std::numeric_limits<double>::quiet_NaN(), 1.0), 0);
  EXPECT_EQ(scaledPixelLength(std::numeric_limits<double>::infinity(), 1.0), 1 << 29);
}

}  // namespace
}  // namespace mtr::app

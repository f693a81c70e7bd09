/*
 * Checks how transform items and their list go to XML and come back. An item is saved through a
 * stream writer into a string, which is compared as text or parsed into a DOM element and loaded
 * into a fresh item. Load calls return 0 on success and a non-zero code on failure, and the tests
 * also look at what state a failed call leaves. Identity is tested too: a clone keeps the id,
 * while an item read from XML gets a new one.
 */
#include "app/items/fittransformitem.h"
#include "app/items/transformationtransformitem.h"
#include "app/items/transformlist.h"

#include <QDomDocument>

#include <gtest/gtest.h>

#include "xmltestsupport.h"

namespace mtr::app {
namespace {

using test::parseRoot;
using test::writtenBy;

// The result starts at -1, so the check fails unless save really ran and returned 0. EXPECT is
// used because ASSERT cannot return from a function with a value.
QString savedTransform(AbstractProjectItem& item) {
  int result = -1;
  const QString xml = writtenBy([&](QXmlStreamWriter& w) { result = item.save(w); });
  EXPECT_EQ(result, 0);
  return xml;
}

TEST(TransformItemsTest, StartValuesAreWrittenAttributesFirstInTableOrder) {
  TransformationTransformItem transformation;
  EXPECT_EQ(savedTransform(transformation),
            "<transformationTransformItem collapsed=\"0\" enabled=\"1\"><translateX>0</translateX>"
            "<translateY>0</translateY><scaleX>1</scaleX><scaleY>1</scaleY><rotation>0</rotation>"
            "</transformationTransformItem>");
  FitTransformItem fit;
  EXPECT_EQ(savedTransform(fit), "<fitTransformItem collapsed=\"0\" enabled=\"1\"><fit>3</fit></fitTransformItem>");
}

TEST(TransformItemsTest, WrittenElementsReadBackToTheSameValuesAndText) {
  TransformationTransformItem item;
  item.setTranslateX(-0.25);
  // Neither 0.1 nor 1/3 has an exact binary form, so the exact comparisons below hold only if the
  // text carries enough digits to restore the same double.
  item.setTranslateY(0.1);
  item.setScaleX(-1.0);  // mirrored
  item.setScaleY(1.0 / 3.0);
  item.setRotation(359.5);
  item.setCollapsed(true);
  item.setEnabled(false);
  const QString first = savedTransform(item);

  QDomDocument document;
  const QDomElement element = parseRoot(first, document);
  TransformationTransformItem back;
  ASSERT_EQ(back.load(element), 0);
  EXPECT_EQ(back.translateX(), -0.25);
  EXPECT_EQ(back.translateY(), 0.1);
  EXPECT_EQ(back.scaleX(), -1.0);
  EXPECT_EQ(back.scaleY(), 1.0 / 3.0);
  EXPECT_EQ(back.rotation(), 359.5);
  EXPECT_TRUE(back.isCollapsed());
  EXPECT_FALSE(back.isEnabled());
  EXPECT_NE(back.id(), item.id());  // ids are never savedTransform
  EXPECT_EQ(savedTransform(back), first);
}

TEST(TransformItemsTest, ReadFailuresAndWhatTheyLeaveBehind) {
  QDomDocument document;
  TransformationTransformItem item;
  // Children in another order than the writer's read all the same; the
  // missing rotation fails after the other four were taken.
  ASSERT_FALSE(parseRoot(QStringLiteral("<t enabled='1' collapsed='0'><scaleY>4</scaleY><scaleX>3</scaleX>"
                                        "<translateY>2</translateY><translateX>1</translateX></t>"),
                         document)
                   .isNull());
  // Load is not all or nothing: after code 5 the four values read are kept and rotation still has
  // its start value 0.
  EXPECT_EQ(item.load(document.documentElement()), 5);
  EXPECT_EQ(item.translateX(), 1.0);
  EXPECT_EQ(item.scaleY(), 4.0);
  EXPECT_EQ(item.rotation(), 0.0);

  FitTransformItem fit;
  // One item goes through the four loads in turn, so each starts from what the last one left. Fits
  // 4 and -1 are refused and 0 is taken; a missing enabled attribute gives the same code 5 as a
  // bad value.
  parseRoot(QStringLiteral("<f enabled='0' collapsed='1'><fit>4</fit></f>"), document);
  EXPECT_EQ(fit.load(document.documentElement()), 5);
  EXPECT_EQ(fit.fit(), 3);  // a refused value leaves the field as it was
  parseRoot(QStringLiteral("<f enabled='0' collapsed='1'><fit>0</fit></f>"), document);
  EXPECT_EQ(fit.load(document.documentElement()), 0);
  EXPECT_EQ(fit.fit(), 0);
  parseRoot(QStringLiteral("<f collapsed='1'><fit>0</fit></f>"), document);
  EXPECT_EQ(fit.load(document.documentElement()), 5);
  parseRoot(QStringLiteral("<f enabled='1' collapsed='0'><fit>-1</fit></f>"), document);
  EXPECT_EQ(fit.load(document.documentElement()), 5);
}

TEST(TransformItemsTest, CloneKeepsIdAndValuesAndIsIndependent) {
  FitTransformItem fit;
  fit.setFit(1);
  fit.setRenderable(false);
  std::vector<TransformItemPtr> items;
  fit.cloneInto(items);
  ASSERT_EQ(items.size(), 1u);
  // The vector holds base pointers, so the dynamic cast proves that the clone kept its concrete
  // type.
  auto copy = std::dynamic_pointer_cast<FitTransformItem>(items[0]);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), &fit);
  EXPECT_EQ(copy->id(), fit.id());
  EXPECT_EQ(copy->fit(), 1);
  EXPECT_FALSE(copy->isRenderable());
  copy->setFit(2);
  EXPECT_EQ(fit.fit(), 1);
}

TEST(TransformListTest, ReadsItsItemsAndFindsThemByType) {
  QDomDocument document;
  // The second, empty transformList must neither clear nor extend what the first gave, hence the
  // size of 2 below.
  const QDomElement settings = parseRoot(
      QStringLiteral("<settings><transformList>"
                     "<transformationTransformItem collapsed='0' enabled='1'><translateX>0.5</translateX>"
                     "<translateY>0</translateY><scaleX>1</scaleX><scaleY>1</scaleY><rotation>0</rotation>"
                     "</transformationTransformItem>"
                     "<fitTransformItem collapsed='0' enabled='1'><fit>0</fit></fitTransformItem>"
                     "</transformList><transformList/></settings>"),
      document);
  TransformList list;
  ASSERT_EQ(list.load(settings), 0);
  ASSERT_EQ(list.size(), 2u);

  TransformItemPtr found;
  ASSERT_EQ(list.item(kFitTransformItem, found), 0);
  // The static cast is unchecked and relies on item() having matched the type. Fit 0 differs from
  // the start value 3, so it must come from the XML.
  EXPECT_EQ(std::static_pointer_cast<FitTransformItem>(found)->fit(), 0);
  ASSERT_EQ(list.item(kTransformationTransformItem, found), 0);
  EXPECT_EQ(std::static_pointer_cast<TransformationTransformItem>(found)->translateX(), 0.5);

  // Reading the same element again gives new objects with new ids.
  TransformList again;
  ASSERT_EQ(again.load(settings), 0);
  EXPECT_NE((*again.begin())->id(), (*list.begin())->id());

  // A list with a fit item only has no transformation item.
  TransformList fitOnly;
  fitOnly.append(std::make_shared<FitTransformItem>());
  // Starts as a non-null pointer, so a failed lookup that reset its output would show.
  TransformItemPtr untouched = found;
  EXPECT_EQ(fitOnly.item(kTransformationTransformItem, untouched), kMtNoTransformItem);
  EXPECT_EQ(untouched, found);
}

}  // namespace
}  // namespace mtr::app

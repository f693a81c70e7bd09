/*
 * Checks how text items and the list that holds them are written to XML, read back, looked up,
 * moved and copied. The tests render an object through savedText, then either compare the text or
 * hand it to parseRoot and load it into a fresh object. One literal, kDefaultItem, is both the
 * expected output of a new item and the raw material for the reading tests, which swap single
 * children of it through itemWith. Identity runs through everything: ids are made anew on load but
 * kept on assignment, so the list stores its selection as a 1-based position and turns it back
 * into an id when it loads.
 */
#include "app/items/textitem.h"
#include "app/items/textlist.h"

#include <QBuffer>
#include <QDomDocument>

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "xmltestsupport.h"

namespace mtr::app {
namespace {

using test::parseRoot;
using test::writtenBy;

// The result starts at -1, so a save that was never called cannot pass for a success. The check is
// an EXPECT because gtest's ASSERT macros need a function returning void. A std::string is
// returned so that gtest prints readable XML when a comparison fails.
std::string savedText(AbstractProjectItem& item, int expected = 0) {
  int result = -1;
  const QString xml = writtenBy([&](QXmlStreamWriter& w) { result = item.save(w); });
  EXPECT_EQ(result, expected);
  return xml.toStdString();
}

// Compared byte for byte, so element order, quoting and number format all count. It carries
// neither an id nor an alpha value, which is why both are lost on a save and load. Changing a
// default or adding an element means changing this text too, and with it every reading case built
// from it.
const char* const kDefaultItem =
    "<textItem isEnabled=\"1\"><zoom>1</zoom><textItemName><![CDATA[]]></textItemName><useOption>0</useOption>"
    "<textString><![CDATA[]]></textString><fontName><![CDATA[Arial]]></fontName><isBold>0</isBold>"
    "<isItalic>0</isItalic><isUnderlined>0</isUnderlined><alignment>0</alignment>"
    "<color red=\"255\" green=\"255\" blue=\"255\"/><fontSize>72</fontSize><opacity>1</opacity>"
    "<positionX>0</positionX><positionY>0</positionY><angle>0</angle></textItem>";

TEST(TextItemTest, DefaultsAreWrittenInElementOrder) {
  TextItem item;
  EXPECT_EQ(savedText(item), kDefaultItem);
  EXPECT_FALSE(item.id().isNull());
  // The temporary is a second default item: two items with equal content still get different ids.
  EXPECT_NE(TextItem().id(), item.id());
  EXPECT_EQ(item.color(), QColor(255, 255, 255, 255));
}

TEST(TextItemTest, EveryValueSurvivesASaveAndLoadExceptTheIdAndAlpha) {
  // Covers two-byte and three-byte UTF-8, a character outside the 16-bit range (a surrogate pair
  // in QString) and markup characters. As text string it is passed as base64 of its UTF-8, whereas
  // the item name below puts its own ]]> straight into the XML, where that sequence would end a
  // CDATA section.
  const QString typed = QStringLiteral("Gr\u00fc\u00dfe \u4f60\u597d \U0001F600 <&]]>");
  TextItem item;
  item.setEnabled(false);
  item.setZoom(0.1);
  item.setTextItemName(QStringLiteral("Text #2 ]]> \u00e9"));
  item.setUseOption(TextItem::kUseFullPath);
  item.setTextString(typed.toUtf8().toBase64());
  item.setFontName(QStringLiteral("DejaVu Sans"));
  item.setBold(true);
  item.setItalic(true);
  item.setUnderlined(true);
  item.setAlignment(TextItem::kAlignRight);
  item.setColor(QColor(10, 20, 30, 40));
  item.setFontSize(9);
  item.setOpacity(0.33);
  // One third has no finite decimal form. QPointF's == allows a small tolerance, while the zoom,
  // opacity and angle are compared exactly and so need enough digits in the file.
  item.setPosition(QPointF(-0.5, 1.0 / 3.0));
  item.setAngle(-359.9);
  const std::string first = savedText(item);

  QDomDocument document;
  TextItem back;
  ASSERT_EQ(back.load(parseRoot(QString::fromStdString(first), document)), 0);
  EXPECT_NE(back.id(), item.id());
  EXPECT_FALSE(back.isEnabled());
  EXPECT_EQ(back.zoom(), 0.1);
  EXPECT_EQ(back.textItemName(), item.textItemName());
  // The literal 2 pins the number kept in files; comparing with kUseFullPath would still pass if
  // the constant were renumbered. The same holds for the alignment below.
  EXPECT_EQ(back.useOption(), 2);
  EXPECT_EQ(back.textString(), item.textString());
  EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(back.textString())), typed);
  EXPECT_EQ(back.fontName(), QStringLiteral("DejaVu Sans"));
  EXPECT_TRUE(back.isBold() && back.isItalic() && back.isUnderlined());
  EXPECT_EQ(back.alignment(), 2);
  EXPECT_EQ(back.color(), QColor(10, 20, 30, 255));  // alpha is not kept
  EXPECT_EQ(back.fontSize(), 9);
  EXPECT_EQ(back.opacity(), 0.33);
  EXPECT_EQ(back.position(), QPointF(-0.5, 1.0 / 3.0));
  EXPECT_EQ(back.angle(), -359.9);

  item.setColor(QColor(10, 20, 30));
  // The texts can be equal although the ids differ, because the id is not part of the XML.
  EXPECT_EQ(savedText(back), savedText(item));

  // Assignment copies everything, the id included.
  TextItem copy;
  copy = item;
  EXPECT_EQ(copy.id(), item.id());
  EXPECT_EQ(savedText(copy), savedText(item));
}

// The default item's element with one child replaced (or, with an empty
// replacement, removed).
QString itemWith(const std::map<QString, QString>& replaced) {
  // Each key must name a child of the default element. A replacement takes the old child's place,
  // so the order of the elements stays as it was. Attributes of the root, such as isEnabled,
  // cannot be changed this way.
  QDomDocument document;
  QDomElement root = parseRoot(QString::fromLatin1(kDefaultItem), document);
  for (const auto& [name, xml] : replaced) {
    QDomElement old = root.firstChildElement(name);
    if (xml.isEmpty()) {
      root.removeChild(old);
      continue;
    }
    QDomDocument fragment;
    fragment.setContent(xml);
    // A node belongs to the document that parsed it, so the fragment is imported first; true makes
    // the copy deep, or the element would arrive without its text.
    root.replaceChild(document.importNode(fragment.documentElement(), true), old);
  }
  // An indent of -1 adds no whitespace at all, so no stray text nodes appear between the elements.
  return document.toString(-1);
}

TEST(TextItemTest, ReadFailures) {
  struct Case {
    const char* what;
    QString xml;
    int result;
  };
  // Each failing row alters one thing in an otherwise valid element, so its code 5 can only come
  // from that. The accepted rows sit at the edges: use option and alignment run from 0 to 2,
  // colours from 0 to 255, and a leading plus sign is allowed. Numbers are not coerced: "true" and
  // "7.5" both fail as whole numbers.
  const Case cases[] = {
      {"defaults", itemWith({}), 0},
      {"alignment 2", itemWith({{"alignment", "<alignment>2</alignment>"}}), 0},
      {"use option 1", itemWith({{"useOption", "<useOption>1</useOption>"}}), 0},
      {"colour at the limits", itemWith({{"color", "<color red='0' green='255' blue='+7'/>"}}), 0},
      {"use option 3", itemWith({{"useOption", "<useOption>3</useOption>"}}), 5},
      {"use option -1", itemWith({{"useOption", "<useOption>-1</useOption>"}}), 5},
      {"alignment 3", itemWith({{"alignment", "<alignment>3</alignment>"}}), 5},
      {"red 256", itemWith({{"color", "<color red='256' green='0' blue='0'/>"}}), 5},
      {"blue -1", itemWith({{"color", "<color red='0' green='0' blue='-1'/>"}}), 5},
      {"no green", itemWith({{"color", "<color red='0' blue='0'/>"}}), 5},
      {"no colour", itemWith({{"color", ""}}), 5},
      {"no isEnabled", QString::fromLatin1(kDefaultItem).replace(QStringLiteral(" isEnabled=\"1\""), QString()), 5},
      {"bold as word", itemWith({{"isBold", "<isBold>true</isBold>"}}), 5},
      {"font size as decimal", itemWith({{"fontSize", "<fontSize>7.5</fontSize>"}}), 5},
      {"no angle", itemWith({{"angle", ""}}), 5},
      {"no text string", itemWith({{"textString", ""}}), 5},
      {"no zoom", itemWith({{"zoom", ""}}), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDomDocument document;
    const QDomElement root = parseRoot(c.xml, document);
    // A typing error in a case would give a null root, whose failing load could pass for the
    // expected 5.
    ASSERT_FALSE(root.isNull()) << c.xml.toStdString();
    TextItem item;
    EXPECT_EQ(item.load(root), c.result) << c.xml.toStdString();
  }
}

TEST(TextItemTest, AValueThatCannotBeWrittenOrARefusingDeviceFailsTheSave) {
  TextItem item;
  item.setTextItemName(QStringLiteral("bell\a"));  // XML cannot carry it
  savedText(item, kMtWriteFailed);

  // The list has to hand up the failure of an item inside it, not just failures of its own
  // elements.
  TextList list;
  list.add(std::make_shared<TextItem>(item));
  savedText(list, kMtWriteFailed);

  QByteArray bytes;
  // A buffer opened read-only refuses every write, so the text is valid here and only the device
  // fails.
  QBuffer readOnly(&bytes);
  readOnly.open(QIODevice::ReadOnly);
  QXmlStreamWriter writer(&readOnly);
  TextItem good;
  EXPECT_EQ(good.save(writer), kMtWriteFailed);
  TextList empty;
  // The same writer serves both saves. With no items in it, the list must notice the failure
  // itself.
  EXPECT_EQ(empty.save(writer), kMtWriteFailed);
}

TEST(TextListTest, SavedListReadsBackWithNewIdsAndTheSelectionAtTheSamePosition) {
  TextList list;
  std::vector<TextItemPtr> items;
  for (int i = 0; i < 3; ++i) {
    items.push_back(std::make_shared<TextItem>());
    items.back()->setTextItemName(QStringLiteral("Text #%1").arg(i + 1));
    ASSERT_EQ(list.addTextItem(items.back()), 0);
  }
  // In memory the selection is an id; for the second item the file gets position 2.
  list.setCurrentSelectedTextIndex(items[1]->id());
  list.setNameSuffix(4);

  const std::string xml = savedText(list);
  // rfind with start 0 can only match at the very beginning, so this is a prefix test: both header
  // elements must come before the first item.
  EXPECT_EQ(xml.rfind("<textList><currentSelectedTextIndex>2</currentSelectedTextIndex><nameSuffix>4</nameSuffix>"
                      "<textItem ",
                      0),
            0u)
      << xml;

  QDomDocument document;
  TextList back;
  // load expects the parent of the textList element, hence the wrapper.
  ASSERT_EQ(back.load(parseRoot("<settings>" + QString::fromStdString(xml) + "</settings>", document)), 0);
  ASSERT_EQ(back.count(), 3);
  EXPECT_EQ(back.nameSuffix(), 4);
  int position = 0;
  ASSERT_EQ(back.indexOf(back.currentSelectedTextIndex(), position), 0);
  EXPECT_EQ(position, 2);
  for (const auto& item : back) {
    TextItemPtr same;
    // No loaded id may equal any original one. The selection checked above therefore cannot be the
    // old id; it must be that of the new second item.
    for (const auto& original : items) EXPECT_NE(item->id(), original->id());
    ASSERT_EQ(back.textItem(item->id(), same), 0);
    EXPECT_EQ(same, item);
  }
  EXPECT_EQ((*(back.begin() + 2))->textItemName(), QStringLiteral("Text #3"));
  EXPECT_EQ(savedText(back), xml);

  // With no selection the save stores 0, and the file opens again.
  list.setCurrentSelectedTextIndex(QUuid());
  const std::string unselected = savedText(list);
  TextList reopened;
  EXPECT_EQ(reopened.load(parseRoot("<s>" + QString::fromStdString(unselected) + "</s>", document)), 0);
  EXPECT_EQ(reopened.count(), 3);
  EXPECT_TRUE(reopened.currentSelectedTextIndex().isNull());
}

TEST(TextListTest, ReadOutcomes) {
  const QString item = QString::fromLatin1(kDefaultItem);
  const QString badItem = itemWith({{"useOption", "<useOption>3</useOption>"}});
  struct Case {
    QString xml;
    int result;
    int count;
    int selected;  // 1-based position, 0 for none
    int nameSuffix;
  };
  // The two header elements are found by name in either order, but both must be present and
  // numeric before any item is read: otherwise the count stays 0 and the suffix keeps its default
  // 1. The selection is made last. When the second item fails, the count is 1 and the stored
  // position 1 would fit, yet nothing is selected. In the last row the late nameSuffix is still
  // found, giving 3, and then fails as an item.
  const Case cases[] = {
      {QStringLiteral("<s/>"), 0, 0, 0, 1},
      {QStringLiteral("<s><textList><currentSelectedTextIndex>9</currentSelectedTextIndex>"
                      "<nameSuffix>3</nameSuffix></textList></s>"),
       0, 0, 0, 3},
      {"<s><textList><nameSuffix>3</nameSuffix><currentSelectedTextIndex>1</currentSelectedTextIndex>" + item +
           "</textList></s>",
       0, 1, 1, 3},
      // A stored 0, a position beyond the list or a negative one selects nothing.
      {"<s><textList><currentSelectedTextIndex>0</currentSelectedTextIndex><nameSuffix>3</nameSuffix>" + item +
           "</textList></s>",
       0, 1, 0, 3},
      {"<s><textList><currentSelectedTextIndex>2</currentSelectedTextIndex><nameSuffix>3</nameSuffix>" + item +
           "</textList></s>",
       0, 1, 0, 3},
      {"<s><textList><currentSelectedTextIndex>-2</currentSelectedTextIndex><nameSuffix>3</nameSuffix>" + item +
           "</textList></s>",
       0, 1, 0, 3},
      {"<s><textList><nameSuffix>3</nameSuffix>" + item + "</textList></s>", 5, 0, 0, 1},
      {"<s><textList><currentSelectedTextIndex>1</currentSelectedTextIndex>" + item + "</textList></s>", 5, 0, 0, 1},
      {"<s><textList><currentSelectedTextIndex>1</currentSelectedTextIndex><nameSuffix>x</nameSuffix>" + item +
           "</textList></s>",
       5, 0, 0, 1},
      // A failing item fails the list; the items before it stay.
      {"<s><textList><currentSelectedTextIndex>1</currentSelectedTextIndex><nameSuffix>3</nameSuffix>" + item +
           badItem + item + "</textList></s>",
       5, 1, 0, 3},
      // Everything after the first item is an item.
      {"<s><textList><currentSelectedTextIndex>1</currentSelectedTextIndex>" + item +
           "<nameSuffix>3</nameSuffix></textList></s>",
       5, 1, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml.toStdString());
    QDomDocument document;
    const QDomElement root = parseRoot(c.xml, document);
    ASSERT_FALSE(root.isNull());
    TextList list;
    EXPECT_EQ(list.load(root), c.result);
    EXPECT_EQ(list.count(), c.count);
    int selected = 0;
    // The returned code is ignored on purpose: without a selection the lookup fails and the
    // position is expected to be 0. The null check below is separate because an id of no item in
    // the list would give 0 as well.
    list.indexOf(list.currentSelectedTextIndex(), selected);
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(list.currentSelectedTextIndex().isNull(), c.selected == 0);
    EXPECT_EQ(list.nameSuffix(), c.nameSuffix);
  }
}

TEST(TextListTest, LookupsMovesCodesAndCopies) {
  TextList list;
  std::vector<TextItemPtr> items;
  for (int i = 0; i < 3; ++i) {
    items.push_back(std::make_shared<TextItem>());
    ASSERT_EQ(list.add(items.back()), 0);
  }
  // The items are otherwise identical defaults, so only their ids show the order.
  const auto order = [](const TextList& l) {
    std::vector<QUuid> ids;
    for (const auto& item : l) ids.push_back(item->id());
    return ids;
  };
  // A different object that takes over the first item's id by assignment: duplicates are judged by
  // id, not by pointer.
  auto duplicate = std::make_shared<TextItem>();
  *duplicate = *items[0];
  EXPECT_EQ(list.add(duplicate), kMtDuplicateTextItem);
  EXPECT_EQ(list.count(), 3);

  // Filled beforehand to show that a failed lookup leaves the caller's pointer as it was.
  TextItemPtr found = items[0];
  EXPECT_EQ(list.textItem(QUuid::createUuid(), found), kMtNoTextItem);
  EXPECT_EQ(found, items[0]);
  EXPECT_EQ(list.remove(QUuid()), kMtNoTextItem);
  EXPECT_EQ(list.moveUp(QUuid::createUuid()), kMtNoTextItem);
  EXPECT_EQ(list.moveDown(QUuid::createUuid()), kMtNoTextItem);

  // Moving the first item up or the last one down succeeds and changes nothing; only an unknown id
  // is an error.
  EXPECT_EQ(list.moveUp(items[0]->id()), 0);
  EXPECT_EQ(list.moveDown(items[2]->id()), 0);
  EXPECT_EQ(order(list), (std::vector<QUuid>{items[0]->id(), items[1]->id(), items[2]->id()}));
  // From 0, 1, 2 the last item swaps with its neighbour, giving 0, 2, 1.
  EXPECT_EQ(list.moveUp(items[2]->id()), 0);
  EXPECT_EQ(order(list), (std::vector<QUuid>{items[0]->id(), items[2]->id(), items[1]->id()}));

  int position = 0;
  EXPECT_EQ(list.indexOf(QUuid::createUuid(), position), kMtNoListPosition);
  QUuid id;
  // Positions count from 1, so with three items 4 and 0 lie just outside either end.
  EXPECT_EQ(list.idAt(4, id), kMtNoListPosition);
  EXPECT_EQ(list.idAt(0, id), kMtNoListPosition);

  list.setCurrentSelectedTextIndex(items[2]->id());
  list.setNameSuffix(6);
  TextList copy;
  // Gives the target an item of its own, so that an assignment that appended instead of replacing
  // would show in the order.
  copy.add(std::make_shared<TextItem>());
  copy = list;
  EXPECT_EQ(order(copy), order(list));
  EXPECT_EQ(copy.currentSelectedTextIndex(), items[2]->id());
  EXPECT_EQ(copy.nameSuffix(), 6);
  TextItemPtr copied;
  ASSERT_EQ(copy.textItem(items[1]->id(), copied), 0);
  // Copying a list clones its items: the ids are equal but the objects are not, so a change to the
  // copy must not reach the original.
  EXPECT_NE(copied, items[1]);
  copied->setFontSize(11);
  EXPECT_EQ(items[1]->fontSize(), 72);

  EXPECT_EQ(list.remove(items[2]->id()), 0);
  EXPECT_EQ(list.currentSelectedTextIndex(), items[2]->id());  // left to the panel
  EXPECT_EQ(list.count(), 2);
}

}  // namespace
}  // namespace mtr::app

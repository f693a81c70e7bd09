/*
 * Tests how the settings of a foreground layer save to XML, load from it and copy. One helper
 * builds settings with something in each of the six lists, and two more turn settings into text
 * and text into settings, so most checks come down to comparing saved text. The round trip and the
 * copies must give back exactly that text. Loading is checked by result code and by how much was
 * read before a failure, and saving by what is left in the text when one filter fails to write.
 */
#include "app/items/brightnessfilteritem.h"
#include "app/items/fittransformitem.h"
#include "app/items/renderitemfactory.h"
#include "app/items/transformationtransformitem.h"
#include "app/project/foregroundimagelayersettings.h"

#include <QDomDocument>

#include <gtest/gtest.h>

#include "xmltestsupport.h"

namespace mtr::app {
namespace {

using test::parseRoot;
using test::writtenBy;

// A filter whose element is left open, as an item whose writer failed leaves it.
class UnfinishedForegroundFilterItem : public AbstractFilterItem {
public:
  int load(const QDomElement&) override { return 0; }
  // Starts an element, never ends it and reports failure, so the caller must stop on the returned
  // code; the writer itself has seen no error.
  int save(QXmlStreamWriter& writer) override {
    writer.writeStartElement(QStringLiteral("unfinished"));
    return kMtWriteFailed;
  }
  int itemType() const override { return kBrightnessFilterItem; }
  int apply(orv::image::OvImageProcessor&, double, const QSize&) const override { return 0; }
  void cloneInto(std::vector<FilterItemPtr>& items) const override { appendCopy(*this, items); }
};

// Calls a factory function with the tag and casts the result to Item. A null result or a wrong
// type only records a test failure and returns null, so callers test the pointer before using it.
template <class Item, class Make>
std::shared_ptr<Item> made(Make make, const char* tag) {
  auto item = std::dynamic_pointer_cast<Item>(make(QString::fromLatin1(tag)));
  EXPECT_TRUE(item) << tag << " is not made by the factory";
  return item;
}

// A set with something in every list, each item told apart by a parameter
// or a flag, so that a lost or swapped item shows in the savedForegroundSettings text.
ForegroundImageLayerSettings filledSettings() {
  ForegroundImageLayerSettings settings;
  // Brightness has to stay the first filter: CopiesAreDeep casts the first item of the list to
  // BrightnessFilterItem without checking its type.
  auto brightness = std::make_shared<BrightnessFilterItem>();
  brightness->setBrightness(0.25);
  settings.filterList().append(brightness);
  if (auto blur = made<AbstractFilterItem>(createFilterItem, "blurFilterItem")) {
    // Switched off, unlike the brightness filter, so the enabled flag of each item has to survive
    // saving, loading and copying.
    blur->setEnabled(false);
    settings.filterList().append(blur);
  }
  auto transformation = std::make_shared<TransformationTransformItem>();
  transformation->setRotation(12.5);
  settings.transformList().append(transformation);
  settings.transformList().append(std::make_shared<FitTransformItem>());
  if (auto crop = made<AbstractKeyItem>(createKeyItem, "cropKeyItem")) settings.keyList().append(crop);
  if (auto tint = made<AbstractCompositeItem>(createCompositeItem, "tintCompositeItem")) {
    settings.compositeList().append(tint);
  }
  EXPECT_EQ(settings.maskList().addMask(std::make_shared<Mask>("Mask #1", true, false, true, true, 3)), 0);
  auto text = std::make_shared<TextItem>();
  text->setTextItemName("Text #1");
  text->setTextString("Hello");
  EXPECT_EQ(settings.textList().addTextItem(text), 0);
  return settings;
}

// Returns whatever text was written even when the save fails, which lets a test look at the
// partial output. The save's result is checked inside the callback against expectedResult.
template <class Settings>
QString savedForegroundSettings(Settings& settings, int expectedResult = 0) {
  return writtenBy([&](QXmlStreamWriter& w) { EXPECT_EQ(settings.save(w), expectedResult); });
}

// The settings look for their own element inside the root, so the XML passed in needs an outer
// element around foregroundLayerSettings.
int loadForegroundSettings(AbstractProjectItem& settings, const QString& xml) {
  QDomDocument document;
  const QDomElement root = parseRoot(xml, document);
  EXPECT_FALSE(root.isNull()) << xml.toStdString();
  return settings.load(root);
}

// Holds two items, which is why the load cases that get past the transforms expect a count of 2.
const char* const kForegroundTransformList =
    "<transformList>"
    "<transformationTransformItem collapsed=\"1\" enabled=\"1\"><translateX>0</translateX><translateY>0</translateY>"
    "<scaleX>1</scaleX><scaleY>1</scaleY><rotation>0</rotation></transformationTransformItem>"
    "<fitTransformItem collapsed=\"1\" enabled=\"1\"><fit>3</fit></fitTransformItem>"
    "</transformList>";

// ---- ForegroundImageLayerSettings ----

TEST(ForegroundImageLayerSettingsTest, WritesListsInOrderAndReadsBackEqual) {
  ForegroundImageLayerSettings source = filledSettings();
  const QString xml = savedForegroundSettings(source);
  // Gives -1 for a missing tag. The key list is pinned near the start by the check below, and
  // every later tag must lie beyond the one before it, so a missing list fails the comparison
  // where it stands on the right.
  const auto at = [&](const char* name) { return xml.indexOf(QLatin1String(name)); };
  EXPECT_TRUE(xml.startsWith("<foregroundLayerSettings><keyList>")) << xml.toStdString();
  EXPECT_LT(at("<keyList"), at("<filterList"));
  EXPECT_LT(at("<filterList"), at("<transformList"));
  EXPECT_LT(at("<transformList"), at("<compositeList"));
  EXPECT_LT(at("<compositeList"), at("<maskList"));
  EXPECT_LT(at("<maskList"), at("<textList"));
  EXPECT_TRUE(xml.endsWith("</textList></foregroundLayerSettings>"));

  ForegroundImageLayerSettings loaded;
  ASSERT_EQ(loadForegroundSettings(loaded, "<defaultImageSettings>" + xml + "</defaultImageSettings>"), 0);
  EXPECT_EQ(loaded.filterList().size(), source.filterList().size());
  EXPECT_EQ(loaded.keyList().size(), 1u);
  EXPECT_EQ(loaded.maskList().count(), 1);
  EXPECT_EQ(loaded.textList().count(), 1);
  // Equal text covers what the counts above cannot: parameters, flags and the order of items.
  EXPECT_EQ(savedForegroundSettings(loaded), xml);
}

TEST(ForegroundImageLayerSettingsTest, LoadResults) {
  struct Case {
    const char* name;
    QString xml;
    int code;
    // Sizes expected after the load, including a failed one: lists read before the failure keep
    // their items. With a bad key item the result is 5, yet 1 filter and 2 transforms remain.
    std::size_t filters, transforms, keys;
  };
  const QString filters = "<filterList><brightnessFilterItem collapsed=\"0\" enabled=\"1\"><brightness>0</brightness>"
                          "<colorOrAlpha>4</colorOrAlpha></brightnessFilterItem></filterList>";
  const auto wrap = [](const QString& body) {
    return "<foregroundImageLayer><foregroundLayerSettings>" + body + "</foregroundLayerSettings></foregroundImageLayer>";
  };
  // Code 12 means the settings element itself was not found, even though a keyList stands directly
  // under the root; code 5 comes from a list inside it that could not be read.
  const Case cases[] = {
      {"settings element missing", "<defaultImageSettings><keyList/></defaultImageSettings>", 12, 0, 0, 0},
      // As in the built-in default project: no mask or text list at all.
      {"no mask and text lists", wrap(filters + kForegroundTransformList), 0, 1, 2, 0},
      {"empty element", wrap(""), 0, 0, 0, 0},
      // Read order filter, transform, key: a bad filter stops before the transforms.
      {"bad filter tag", wrap("<filterList><noSuchFilterItem/></filterList>" + QString(kForegroundTransformList)), 5, 0, 0, 0},
      {"bad key item", wrap(filters + kForegroundTransformList + "<keyList><cropKeyItem/></keyList>"), 5, 1, 2, 0},
      {"bad mask list", wrap(filters + kForegroundTransformList + "<maskList/>"), 5, 1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New settings for each case, so the counts come from this load alone.
    ForegroundImageLayerSettings settings;
    EXPECT_EQ(loadForegroundSettings(settings, c.xml), c.code);
    EXPECT_EQ(settings.filterList().size(), c.filters);
    EXPECT_EQ(settings.transformList().size(), c.transforms);
    EXPECT_EQ(settings.keyList().size(), c.keys);
    EXPECT_EQ(settings.maskList().count(), 0);
    EXPECT_EQ(settings.textList().count(), 0);
  }
}

TEST(ForegroundImageLayerSettingsTest, CopiesAreDeep) {
  ForegroundImageLayerSettings source = filledSettings();
  const QString before = savedForegroundSettings(source);

  // Assigning settings to themselves must keep their lists: an assignment that cleared its target
  // before copying would empty its own source.
  ForegroundImageLayerSettings& alias = source;
  source = alias;
  EXPECT_EQ(savedForegroundSettings(source), before);

  ForegroundImageLayerSettings copy(source);
  ForegroundImageLayerSettings assigned;
  // Gives the target an item beforehand, so an assignment that appended instead of replacing would
  // leave two key items and change the saved text.
  assigned.keyList().append(createKeyItem("erodeKeyItem"));
  assigned = source;
  for (ForegroundImageLayerSettings* target : {&copy, &assigned}) {
    // The first pass edits copy before the second pass checks assigned, so this also shows that
    // the two copies share no items with each other.
    EXPECT_EQ(savedForegroundSettings(*target), before);
    // Stops the test here on a mismatch, before begin() is dereferenced below.
    ASSERT_EQ(target->filterList().size(), source.filterList().size());
    // Same identity, distinct objects.
    EXPECT_EQ((*target->filterList().begin())->id(), (*source.filterList().begin())->id());
    EXPECT_NE(target->filterList().begin()->get(), source.filterList().begin()->get());
    EXPECT_NE(target->maskList().begin()->get(), source.maskList().begin()->get());
    EXPECT_NE(target->textList().begin()->get(), source.textList().begin()->get());
    // Edits one item in each of three lists; a list that still shared its items with the source
    // would show the edit in the source's text after the loop.
    std::static_pointer_cast<BrightnessFilterItem>(*target->filterList().begin())->setBrightness(-0.5);
    (*target->maskList().begin())->setFeather(9);
    (*target->textList().begin())->setTextString("Changed");
  }
  EXPECT_EQ(savedForegroundSettings(source), before);
}

TEST(ForegroundImageLayerSettingsTest, UnfinishedListFailsTheSave) {
  ForegroundImageLayerSettings settings = filledSettings();
  // Goes after the two working filters, so the failure comes in the middle of the save, with the
  // key list already written.
  settings.filterList().append(std::make_shared<UnfinishedForegroundFilterItem>());
  const QString xml = savedForegroundSettings(settings, kMtWriteFailed);
  // Nothing after the failing list is written, and the element stays open.
  EXPECT_FALSE(xml.contains("<transformList"));
  EXPECT_FALSE(xml.contains("</foregroundLayerSettings>"));
}

}  // namespace
}  // namespace mtr::app

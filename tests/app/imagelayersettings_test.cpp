/*
 * Exercises ImageLayerSettings, which ties a list of filters and a list of transforms to a layer
 * through its parent id. Settings start either from a default element plus an id, or empty and
 * then loaded from a layerSetting element. loadLayerSettings gives the load's result code, and
 * savedLayerSettings checks the save's code and returns the text. That text serves as a snapshot
 * of the whole state when tests compare settings after a reload, a copy or a change.
 */
#include "app/items/brightnessfilteritem.h"
#include "app/items/transformationtransformitem.h"
#include "app/project/imagelayersettings.h"

#include <QDomDocument>

#include <gtest/gtest.h>

#include "xmltestsupport.h"

namespace mtr::app {
namespace {

using test::parseRoot;
using test::writtenBy;

// Written the way QUuid::toString writes ids, in braces and lower case, so it can be looked for
// unchanged in saved text.
const char* const kParentId = "{0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0}";

// A filter whose element is left open, as an item whose writer failed leaves it.
class UnfinishedLayerFilterItem : public AbstractFilterItem {
public:
  int load(const QDomElement&) override { return 0; }
  // Leaves its element open and reports the failure, so the filter list, and the settings around
  // it, have to stop writing.
  int save(QXmlStreamWriter& writer) override {
    writer.writeStartElement(QStringLiteral("unfinished"));
    return kMtWriteFailed;
  }
  int itemType() const override { return kBrightnessFilterItem; }
  int apply(orv::image::OvImageProcessor&, double, const QSize&) const override { return 0; }
  void cloneInto(std::vector<FilterItemPtr>& items) const override { appendCopy(*this, items); }
};

// The expected code is checked without ending the test, so the text written before a failure still
// comes back to be examined.
template <class Settings>
QString savedLayerSettings(Settings& settings, int expectedResult = 0) {
  return writtenBy([&](QXmlStreamWriter& w) { EXPECT_EQ(settings.save(w), expectedResult); });
}

int loadLayerSettings(AbstractProjectItem& settings, const QString& xml) {
  QDomDocument document;
  const QDomElement root = parseRoot(xml, document);
  EXPECT_FALSE(root.isNull()) << xml.toStdString();
  return settings.load(root);
}

// Two transforms whose order matters: tests take the first to be the transformation item, and one
// casts it to that type.
const char* const kLayerTransformList =
    "<transformList>"
    "<transformationTransformItem collapsed=\"1\" enabled=\"1\"><translateX>0</translateX><translateY>0</translateY>"
    "<scaleX>1</scaleX><scaleY>1</scaleY><rotation>0</rotation></transformationTransformItem>"
    "<fitTransformItem collapsed=\"1\" enabled=\"1\"><fit>3</fit></fitTransformItem>"
    "</transformList>";

// ---- ImageLayerSettings ----

TEST(ImageLayerSettingsTest, DefaultsFromTheLayerKindsElement) {
  QDomDocument document;
  const QDomElement root = parseRoot(
      QStringLiteral("<defaultLayerSettings>"
                     "<backgroundLayerSettings><filterList>"
                     "<brightnessFilterItem collapsed=\"0\" enabled=\"0\"><brightness>0</brightness>"
                     "<colorOrAlpha>4</colorOrAlpha></brightnessFilterItem>"
                     "</filterList><transformList><transformationTransformItem collapsed=\"1\" enabled=\"1\">"
                     "<translateX>0</translateX><translateY>0</translateY><scaleX>1</scaleX><scaleY>1</scaleY>"
                     "<rotation>0</rotation></transformationTransformItem></transformList></backgroundLayerSettings>"
                     "<overlayLayerSettings>%1</overlayLayerSettings>"
                     "</defaultLayerSettings>")
          .arg(kLayerTransformList),
      document);
  ASSERT_FALSE(root.isNull());
  const QUuid overlayId = QUuid::createUuid();
  // The default element carries no parentId, so the id comes from the argument. Its tag name
  // differs from the layerSetting of a saved file, and only its lists are taken.
  const ImageLayerSettings overlay(overlayId, root.firstChildElement("overlayLayerSettings"));
  EXPECT_EQ(overlay.parentId(), overlayId);
  // The overlay's element has no filterList at all, which gives an empty list rather than a
  // failure.
  EXPECT_EQ(overlay.filterList().size(), 0u);
  ASSERT_EQ(overlay.transformList().size(), 2u);
  EXPECT_EQ((*overlay.transformList().begin())->itemType(), kTransformationTransformItem);

  const ImageLayerSettings background(QUuid::createUuid(), root.firstChildElement("backgroundLayerSettings"));
  ASSERT_EQ(background.filterList().size(), 1u);
  // The item's enabled 0 is kept, so a default filter can be present but switched off.
  EXPECT_FALSE((*background.filterList().begin())->isEnabled());
  EXPECT_EQ(background.transformList().size(), 1u);
}

TEST(ImageLayerSettingsTest, RoundTrip) {
  QDomDocument document;
  const QDomElement defaults = parseRoot(QStringLiteral("<layerSettings>%1</layerSettings>").arg(kLayerTransformList), document);
  ImageLayerSettings source(QUuid::fromString(QLatin1String(kParentId)), defaults);
  auto brightness = std::make_shared<BrightnessFilterItem>();
  // An exact binary fraction, so that writing it as decimal text and reading it back loses
  // nothing.
  brightness->setBrightness(0.125);
  source.filterList().append(brightness);

  const QString xml = savedLayerSettings(source);
  EXPECT_TRUE(xml.startsWith(QStringLiteral("<layerSetting><parentId><![CDATA[%1]]></parentId><filterList>").arg(kParentId)))
      << xml.toStdString();
  EXPECT_TRUE(xml.endsWith("</transformList></layerSetting>"));

  ImageLayerSettings loaded;
  ASSERT_EQ(loadLayerSettings(loaded, xml), 0);
  EXPECT_EQ(loaded.parentId(), source.parentId());
  // Comparing the second save with the first covers both lists and their order, without a check
  // per item.
  EXPECT_EQ(savedLayerSettings(loaded), xml);
}

// The cases show how far a load gets before it stops. A missing parentId gives 5 before the lists
// are read, so the valid transforms count 0, while one that is no id reads as null and both
// transforms load. A bad filter also gives 5 and keeps the transforms after it from loading, but
// the parent id read before it stays.
TEST(ImageLayerSettingsTest, LoadResults) {
  struct Case {
    const char* name;
    QString xml;
    int code;
    bool nullParent;
    std::size_t filters, transforms;
  };
  const QString parent = QStringLiteral("<parentId>%1</parentId>").arg(kParentId);
  const Case cases[] = {
      {"parent only", "<layerSetting>" + parent + "</layerSetting>", 0, false, 0, 0},
      {"parent missing", "<layerSetting>" + QString(kLayerTransformList) + "</layerSetting>", 5, true, 0, 0},
      {"parent not an id", "<layerSetting><parentId>abc</parentId>" + QString(kLayerTransformList) + "</layerSetting>", 0,
       true, 0, 2},
      {"bad filter", "<layerSetting>" + parent + "<filterList><x/></filterList>" + kLayerTransformList + "</layerSetting>", 5,
       false, 0, 0},
      {"bad transform", "<layerSetting>" + parent + "<transformList><fitTransformItem enabled=\"1\"/></transformList></layerSetting>",
       5, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The counts are those of this load alone, since the settings start empty.
    ImageLayerSettings settings;
    EXPECT_EQ(loadLayerSettings(settings, c.xml), c.code);
    EXPECT_EQ(settings.parentId().isNull(), c.nullParent);
    EXPECT_EQ(settings.filterList().size(), c.filters);
    EXPECT_EQ(settings.transformList().size(), c.transforms);
  }
}

TEST(ImageLayerSettingsTest, CopiesAreDeep) {
  QDomDocument document;
  const QDomElement defaults = parseRoot(QStringLiteral("<layerSettings>%1</layerSettings>").arg(kLayerTransformList), document);
  ImageLayerSettings source(QUuid::createUuid(), defaults);
  source.filterList().append(std::make_shared<BrightnessFilterItem>());
  const QString before = savedLayerSettings(source);

  // Self-assignment must keep the content; an operator that emptied its own lists before copying
  // would lose the items it is about to copy.
  ImageLayerSettings& alias = source;
  source = alias;
  EXPECT_EQ(savedLayerSettings(source), before);

  ImageLayerSettings copy(source);
  ImageLayerSettings assigned;
  assigned = source;
  // Both ways of copying go through the same checks. The second target is compared only after the
  // first was changed, so copies that shared items with each other would show as well.
  for (ImageLayerSettings* target : {&copy, &assigned}) {
    EXPECT_EQ(target->parentId(), source.parentId());
    EXPECT_EQ(savedLayerSettings(*target), before);
    EXPECT_NE(target->transformList().begin()->get(), source.transformList().begin()->get());
    // The casts hold because the source's only filter is a brightness item and its first transform
    // a transformation item. Changing them through the copy would reach the source if the pointers
    // alone had been copied.
    std::static_pointer_cast<BrightnessFilterItem>(*target->filterList().begin())->setBrightness(0.75);
    std::static_pointer_cast<TransformationTransformItem>(*target->transformList().begin())->setScaleX(2.0);
  }
  EXPECT_EQ(savedLayerSettings(source), before);
}

TEST(ImageLayerSettingsTest, UnfinishedListFailsTheSave) {
  ImageLayerSettings settings;
  settings.filterList().append(std::make_shared<UnfinishedLayerFilterItem>());
  const QString xml = savedLayerSettings(settings, kMtWriteFailed);
  // Filters are saved before transforms, so a failing filter must keep the transform list from
  // being started and the settings element from being closed.
  EXPECT_FALSE(xml.contains("<transformList"));
  EXPECT_FALSE(xml.contains("</layerSetting>"));
}

}  // namespace
}  // namespace mtr::app

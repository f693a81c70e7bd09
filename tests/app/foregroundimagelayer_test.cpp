/*
 * Checks one photograph layer: its XML form, its eye detection and, above all, which settings
 * objects it hands out. The settings come either from the shared set given through
 * setSharedSettings or from the photograph's own copies, and setUnique switches between the two.
 * That switch also rules the XML: own settings are written and required only for a unique
 * photograph, and ignored in the element of a shared one. Reading tests build their text with
 * foregroundLayerXml, while the tests of sharing and copying mostly start from SharedFixture.
 */
#include "app/project/foregroundimagelayer.h"

#include <QDir>

#include <gtest/gtest.h>

#include "layertestsupport.h"

namespace mtr::app {
namespace {

using test::fillIn;
using test::firstBrightness;
using test::layerSettingsWithBrightness;
using test::loadXml;
using test::savedXml;

// The two ids differ in a single digit, enough to show one being read in place of the other. The
// second also serves as the parentId in the tests of per-layer settings.
const char* const kForegroundId = "{0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0}";
const char* const kForegroundBackgroundId = "{1b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0}";

// The element a unique photograph must carry, with one brightness filter at 0.25. No other test
// value is 0.25, so it would stand out if it turned up where own settings are to be ignored.
const char* const kSettings =
    "<foregroundLayerSettings><filterList><brightnessFilterItem collapsed=\"0\" enabled=\"1\">"
    "<brightness>0.25</brightness><colorOrAlpha>4</colorOrAlpha></brightnessFilterItem></filterList>"
    "</foregroundLayerSettings>";

// A complete "foregroundImageLayer" element; each @part@ can be replaced
// (an empty text removes it).
QString foregroundLayerXml(const std::map<QString, QString>& changes = {}) {
  // Enabled, viewed, batched and exported are the opposite of what the constructor sets, so
  // reading them is visible. Width and height differ, as do the two resolutions, which shows a
  // swapped pair. Unique stays 0, and so the settings part is empty by default.
  static const std::map<QString, QString> defaults = {
      {"enabled", "enabled=\"0\""},
      {"viewed", "viewed=\"1\""},
      {"batched", "batched=\"1\""},
      {"unique", "unique=\"0\""},
      {"exported", "exported=\"1\""},
      {"id", QStringLiteral("<id><![CDATA[%1]]></id>").arg(kForegroundId)},
      {"uniqueBackgroundId", QStringLiteral("<uniqueBackgroundId><![CDATA[%1]]></uniqueBackgroundId>").arg(kForegroundBackgroundId)},
      {"type", "<type>1</type>"},
      {"name", "<name><![CDATA[Bride]]></name>"},
      {"path", "<path><![CDATA[/photos/bride.jpg]]></path>"},
      {"width", "<width>4000</width>"},
      {"height", "<height>3000</height>"},
      {"dpiX", "<dpiX>300</dpiX>"},
      {"dpiY", "<dpiY>240</dpiY>"},
      {"thumbnailFilename", "<thumbnailFilename><![CDATA[t.png]]></thumbnailFilename>"},
      {"eyeDetection",
       "<eyeDetection hasDetection=\"1\">"
       "<eye><originX>10.5</originX><originY>20</originY><radius>3</radius></eye>"
       "<eye><originX>30</originX><originY>20</originY><radius>4</radius></eye>"
       "</eyeDetection>"},
      {"settings", ""},
  };
  // Own settings come after the eye detection, the same place where save puts them. Tests that
  // fill in @settings@ also have to set unique to 1 if the settings are to be read.
  return fillIn(QStringLiteral("<foregroundImageLayer @enabled@ @viewed@ @batched@ @unique@ @exported@>@id@"
                               "@uniqueBackgroundId@@type@@name@@path@@width@@height@@dpiX@@dpiY@"
                               "@thumbnailFilename@@eyeDetection@@settings@</foregroundImageLayer>"),
                defaults, changes);
}

// A photograph as a list holds it: shared settings with per-layer settings
// for two layers.
struct SharedFixture {
  // The ids must be declared before sharedLayers, whose initialiser uses them: members are
  // initialised in the order of their declaration. They are random, so either one may sort first
  // from run to run.
  QUuid layerA = QUuid::createUuid();
  QUuid layerB = QUuid::createUuid();
  ForegroundImageLayerSettingsPtr shared = std::make_shared<ForegroundImageLayerSettings>();
  // Brightness 0.1 and 0.2 tell the two layers apart, and each entry is keyed by the id its
  // settings hold as parent.
  LayerSettingsMap sharedLayers{{layerA, layerSettingsWithBrightness(layerA, 0.1)},
                                {layerB, layerSettingsWithBrightness(layerB, 0.2)}};
  ForegroundImageLayer photo{"Bride", "/photos/bride.jpg"};

  SharedFixture() {
    // The shared filter keeps its initial brightness of 0.0, the value later tests look for to see
    // that an edit did not reach the shared settings.
    shared->filterList().append(std::make_shared<BrightnessFilterItem>());
    photo.setSharedSettings(shared, sharedLayers);
  }
};

// A new photograph has an id at once but no settings: settings() stays null until a list gives it
// shared ones or it is made unique, so callers have to expect null.
TEST(ForegroundImageLayerTest, Construction) {
  const ForegroundImageLayer photo("Bride", "/photos/bride.jpg");
  EXPECT_FALSE(photo.id().isNull());
  EXPECT_EQ(photo.type(), kForegroundLayer);
  EXPECT_EQ(photo.name(), "Bride");
  EXPECT_EQ(photo.path(), QDir::toNativeSeparators("/photos/bride.jpg"));
  EXPECT_TRUE(photo.isEnabled());
  EXPECT_FALSE(photo.isUnique());
  EXPECT_FALSE(photo.isViewed());
  EXPECT_FALSE(photo.isBatched());
  EXPECT_FALSE(photo.isExported());
  EXPECT_TRUE(photo.uniqueBackgroundId().isNull());
  EXPECT_FALSE(photo.hasDetection());
  EXPECT_TRUE(photo.eyes().empty());
  EXPECT_EQ(photo.settings(), nullptr);
  EXPECT_EQ(photo.layerSettings(QUuid::createUuid()), nullptr);
}

TEST(ForegroundImageLayerTest, ReadsEveryItem) {
  // Name and path start empty and the id is a fresh one, so the values found below can only come
  // from the element.
  ForegroundImageLayer photo("", "");
  ASSERT_EQ(loadXml(photo, foregroundLayerXml()), 0);
  EXPECT_EQ(photo.id(), QUuid::fromString(QLatin1String(kForegroundId)));
  EXPECT_EQ(photo.uniqueBackgroundId(), QUuid::fromString(QLatin1String(kForegroundBackgroundId)));
  EXPECT_EQ(photo.type(), 1);
  EXPECT_FALSE(photo.isEnabled());
  EXPECT_TRUE(photo.isViewed());
  EXPECT_TRUE(photo.isBatched());
  EXPECT_FALSE(photo.isUnique());
  EXPECT_TRUE(photo.isExported());
  EXPECT_EQ(photo.name(), "Bride");
  EXPECT_EQ(photo.path(), QDir::toNativeSeparators("/photos/bride.jpg"));
  EXPECT_EQ(photo.size(), QSize(4000, 3000));
  EXPECT_EQ(photo.dpiX(), 300);
  EXPECT_EQ(photo.dpiY(), 240);
  EXPECT_EQ(photo.thumbnailFilename(), "t.png");
  EXPECT_TRUE(photo.hasDetection());
  // Must stop the test on failure, since the lines after it index into the list.
  ASSERT_EQ(photo.eyes().size(), 2u);
  EXPECT_EQ(photo.eyes()[0].originX, 10.5);
  EXPECT_EQ(photo.eyes()[1].radius, 4.0);
  EXPECT_EQ(photo.settings(), nullptr);
}

TEST(ForegroundImageLayerTest, ReadFailures) {
  const struct {
    const char* part;
    QString markup;
    int code;
  } cases[] = {
      {"id", "", 5},
      {"id", "<id></id>", 14},
      {"id", "<id>{xyz}</id>", 14},
      {"uniqueBackgroundId", "", 5},
      {"type", "", 5},
      {"type", "<type>one</type>", 5},
      {"type", "<type>4</type>", 15},
      {"type", "<type>-1</type>", 15},
      {"enabled", "", 5},
      {"viewed", "", 5},
      {"batched", "", 5},
      {"unique", "", 5},
      {"unique", "unique=\"yes\"", 5},
      {"name", "", 5},
      {"path", "", 5},
      {"width", "", 5},
      {"height", "<height>3.5</height>", 5},
      {"dpiX", "", 5},
      {"dpiY", "", 5},
      {"thumbnailFilename", "", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " = " + c.markup.toStdString());
    ForegroundImageLayer photo("", "");
    EXPECT_EQ(loadXml(photo, foregroundLayerXml({{c.part, c.markup}})), c.code);
  }
}

// The exported flag and the eye detection may be missing or garbled without failing the load. An
// exported flag of "true" reads as false, since only the digit form is understood.
TEST(ForegroundImageLayerTest, OptionalItemsFallBack) {
  // Holds one complete eye. The cases place it under an element without the flag, or on both sides
  // of a broken eye.
  const QString twoEyes = "<eye><originX>1</originX><originY>2</originY><radius>3</radius></eye>";
  const struct {
    const char* name;
    std::map<QString, QString> changes;
    bool exported;
    bool hasDetection;
    std::size_t eyes;
  } cases[] = {
      {"as written", {}, true, true, 2},
      {"no exported", {{"exported", ""}}, false, true, 2},
      {"unreadable exported", {{"exported", "exported=\"true\""}}, false, true, 2},
      {"no eyeDetection", {{"eyeDetection", ""}}, true, false, 0},
      {"no hasDetection", {{"eyeDetection", "<eyeDetection>" + twoEyes + "</eyeDetection>"}}, true, false, 0},
      {"detection without eyes", {{"eyeDetection", "<eyeDetection hasDetection=\"1\"/>"}}, true, true, 0},
      {"second of three eyes without radius",
       {{"eyeDetection", "<eyeDetection hasDetection=\"1\">" + twoEyes +
                             "<eye><originX>1</originX><originY>2</originY></eye>" + twoEyes + "</eyeDetection>"}},
       true,
       false,
       0},
      {"garbled originY",
       {{"eyeDetection",
         "<eyeDetection hasDetection=\"1\"><eye><originX>1</originX><originY>2,5</originY><radius>3</radius></eye>"
         "</eyeDetection>"}},
       true,
       false,
       0},
  };
  // Eye detection is taken whole or not at all. With three eyes of which the second has no radius,
  // the result is no eyes and no detection, not the two good ones. A flag of 1 with no eyes inside
  // is a valid state and is kept.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ForegroundImageLayer photo("", "");
    ASSERT_EQ(loadXml(photo, foregroundLayerXml(c.changes)), 0);
    EXPECT_EQ(photo.isExported(), c.exported);
    EXPECT_EQ(photo.hasDetection(), c.hasDetection);
    EXPECT_EQ(photo.eyes().size(), c.eyes);
    // The rest of the photograph reads normally.
    EXPECT_EQ(photo.thumbnailFilename(), "t.png");
  }
}

TEST(ForegroundImageLayerTest, NullUniqueBackgroundAndWindowsPaths) {
  ForegroundImageLayer photo("", "");
  // An unreadable background id is taken as "none" and the load succeeds, whereas the same kind of
  // text in the photograph's own id gives 14. The background element itself still has to be there.
  ASSERT_EQ(loadXml(photo, foregroundLayerXml({{"uniqueBackgroundId", "<uniqueBackgroundId>none</uniqueBackgroundId>"},
                                     {"path", "<path><![CDATA[C:\\Photos\\Wedding\\bride.jpg]]></path>"}})),
            0);
  EXPECT_TRUE(photo.uniqueBackgroundId().isNull());
  // A Windows path becomes one with this platform's separators: simply a
  // file that does not exist here.
  EXPECT_EQ(photo.path(), QDir::toNativeSeparators("C:/Photos/Wedding/bride.jpg"));
}

TEST(ForegroundImageLayerTest, SharedRoundTrip) {
  ForegroundImageLayer photo("Bride", "/photos/bride.jpg");
  photo.setBatched(true);
  photo.setUniqueBackgroundId(QUuid::fromString(QLatin1String(kForegroundBackgroundId)));
  photo.setSize(QSize(640, 480));
  photo.setDpiX(72);
  photo.setDpiY(96);
  photo.setThumbnailFilename("thumb.png");
  photo.addEye({0.1, 2.0, 3.5});
  // Adding an eye also turns the detection flag on, which nothing else here does. The values are
  // hard on number formatting: 0.1 has to be written with 17 significant digits to give the same
  // double back, and 1e-300 would become 0 in a fixed notation with few decimals.
  photo.addEye({-1.0, 1e-300, 0.0});

  const QString xml = savedXml(photo);
  EXPECT_TRUE(xml.startsWith(QStringLiteral("<foregroundImageLayer enabled=\"1\" viewed=\"0\" batched=\"1\" unique=\"0\" "
                                            "exported=\"0\"><id><![CDATA[%1]]></id><uniqueBackgroundId><![CDATA[%2]]>"
                                            "</uniqueBackgroundId><type>1</type>")
                                 .arg(photo.id().toString(), kForegroundBackgroundId)))
      << xml.toStdString();
  EXPECT_TRUE(xml.contains("<eyeDetection hasDetection=\"1\"><eye><originX>0.10000000000000001</originX>"));
  // Nothing follows the eye detection, because a photograph that is not unique leaves its settings
  // to the list.
  EXPECT_TRUE(xml.endsWith("</eyeDetection></foregroundImageLayer>")) << xml.toStdString();

  ForegroundImageLayer loaded("", "");
  ASSERT_EQ(loadXml(loaded, xml), 0);
  EXPECT_EQ(loaded.id(), photo.id());
  ASSERT_EQ(loaded.eyes().size(), 2u);
  EXPECT_EQ(loaded.eyes()[0].originX, 0.1);
  EXPECT_EQ(loaded.eyes()[1].originY, 1e-300);
  // Comparing the whole text also covers the fields not compared one by one above, such as size,
  // resolution and thumbnail.
  EXPECT_EQ(savedXml(loaded), xml);

  // An empty eye list is still written.
  photo.clearEyeDetection();
  // Clearing empties the list and turns the flag off together.
  EXPECT_TRUE(savedXml(photo).contains("<eyeDetection hasDetection=\"0\"/>"));
}

TEST(ForegroundImageLayerTest, UniqueRoundTripWalksLayersInIdOrder) {
  SharedFixture f;
  f.photo.setUnique(true);
  // 0.5 differs from the shared 0.0, so finding it after the load proves that the own copy was
  // written.
  firstBrightness(f.photo.settings()->filterList()).setBrightness(0.5);

  const QString xml = savedXml(f.photo);
  EXPECT_TRUE(xml.contains("unique=\"1\""));
  // Which random id is the smaller is only known at run time, so the expected order is worked out
  // with the same comparison. A fixed order keeps the text the same from save to save, as the
  // comparison at the end needs.
  const QUuid first = std::min(f.layerA, f.layerB);
  const QUuid second = std::max(f.layerA, f.layerB);
  const int firstAt = xml.indexOf(first.toString());
  const int secondAt = xml.indexOf(second.toString());
  // A missing id would give position -1, which would pass the less-than check below; this check
  // rules that out.
  ASSERT_GE(firstAt, 0);
  EXPECT_LT(firstAt, secondAt);
  EXPECT_LT(xml.indexOf("</eyeDetection><foregroundLayerSettings>"), xml.indexOf("<layerSettings><layerSetting>"));

  ForegroundImageLayer loaded("", "");
  ASSERT_EQ(loadXml(loaded, xml), 0);
  EXPECT_TRUE(loaded.isUnique());
  ASSERT_NE(loaded.settings(), nullptr);
  EXPECT_EQ(firstBrightness(loaded.settings()->filterList()).brightness(), 0.5);
  // The loaded photograph was never given shared settings, so the layer settings found here were
  // built from the element alone.
  ASSERT_NE(loaded.layerSettings(f.layerA), nullptr);
  EXPECT_EQ(loaded.layerSettings(f.layerA)->parentId(), f.layerA);
  EXPECT_EQ(firstBrightness(loaded.layerSettings(f.layerB)->filterList()).brightness(), 0.2);
  EXPECT_EQ(savedXml(loaded), xml);
}

// For a unique photograph the "foregroundLayerSettings" element is required and "layerSettings" is
// optional. One unknown filter, at either level, or one layer entry without a parentId fails the
// whole load with 5 instead of being skipped.
TEST(ForegroundImageLayerTest, UniqueSettingsReadFailures) {
  const QString parentA = QStringLiteral("<parentId>%1</parentId>").arg(kForegroundBackgroundId);
  const struct {
    const char* name;
    QString settings;
    int code;
  } cases[] = {
      {"own settings only", kSettings, 0},
      {"no foregroundLayerSettings", "<layerSettings/>", 5},
      {"unknown filter", "<foregroundLayerSettings><filterList><x/></filterList></foregroundLayerSettings>", 5},
      {"layerSetting without parentId", QString(kSettings) + "<layerSettings><layerSetting/></layerSettings>", 5},
      {"layerSetting with unknown filter",
       QString(kSettings) + "<layerSettings><layerSetting>" + parentA + "<filterList><x/></filterList></layerSetting></layerSettings>",
       5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ForegroundImageLayer photo("", "");
    EXPECT_EQ(loadXml(photo, foregroundLayerXml({{"unique", "unique=\"1\""}, {"settings", c.settings}})), c.code);
  }
}

// The first entry has no filter list, which is allowed, and the second has brightness 0.75 for the
// same parent. The second replaces the first instead of being merged or dropped, and saving then
// writes one entry.
TEST(ForegroundImageLayerTest, LaterLayerSettingForTheSameLayerReplacesTheEarlier) {
  const QString parent = QStringLiteral("<parentId>%1</parentId>").arg(kForegroundBackgroundId);
  const QString settings =
      QString(kSettings) + "<layerSettings><layerSetting>" + parent + "</layerSetting><layerSetting>" + parent +
      "<filterList><brightnessFilterItem collapsed=\"0\" enabled=\"1\"><brightness>0.75</brightness>"
      "<colorOrAlpha>4</colorOrAlpha></brightnessFilterItem></filterList></layerSetting></layerSettings>";
  ForegroundImageLayer photo("", "");
  ASSERT_EQ(loadXml(photo, foregroundLayerXml({{"unique", "unique=\"1\""}, {"settings", settings}})), 0);
  const auto layer = photo.layerSettings(QUuid::fromString(QLatin1String(kForegroundBackgroundId)));
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(firstBrightness(layer->filterList()).brightness(), 0.75);
  EXPECT_EQ(savedXml(photo).count("<layerSetting>"), 1);
}

TEST(ForegroundImageLayerTest, SharedPhotographIgnoresOwnSettingsInItsElement) {
  SharedFixture f;
  const QString settings = QString(kSettings) + "<layerSettings><layerSetting><parentId>" + f.layerA.toString() +
                           "</parentId></layerSetting></layerSettings>";
  // The load goes into a photograph that already holds shared settings, and must leave them in
  // place. Taking in the element's settings would put other objects, with brightness 0.25, where
  // the pointers below expect the list's own.
  ASSERT_EQ(loadXml(f.photo, foregroundLayerXml({{"settings", settings}})), 0);
  EXPECT_FALSE(f.photo.isUnique());
  EXPECT_EQ(f.photo.settings(), f.shared);
  EXPECT_EQ(f.photo.layerSettings(f.layerA), f.sharedLayers[f.layerA]);
  EXPECT_FALSE(savedXml(f.photo).contains("foregroundLayerSettings"));
}

TEST(ForegroundImageLayerTest, SharedAndUniqueSettings) {
  SharedFixture f;
  // Shared: the very objects of the list.
  EXPECT_EQ(f.photo.settings(), f.shared);
  EXPECT_EQ(f.photo.layerSettings(f.layerA), f.sharedLayers[f.layerA]);

  // Switching on copies the shared settings and those of each layer in depth.
  f.photo.setUnique(true);
  EXPECT_TRUE(f.photo.isUnique());
  const auto own = f.photo.settings();
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, f.shared);
  // Compares the filters themselves, not just the lists: a new list that still pointed to the same
  // filters would let an edit of the photograph change every other one that shares them.
  EXPECT_NE(own->filterList().begin()->get(), f.shared->filterList().begin()->get());
  for (const QUuid& layer : {f.layerA, f.layerB}) {
    const auto ownLayer = f.photo.layerSettings(layer);
    ASSERT_NE(ownLayer, nullptr);
    EXPECT_NE(ownLayer, f.sharedLayers[layer]);
    EXPECT_EQ(ownLayer->parentId(), layer);
    // The copies are new objects with the same content, which the saved text stands for.
    EXPECT_EQ(savedXml(*ownLayer), savedXml(*f.sharedLayers[layer]));
  }

  // Edits of the own copies do not reach the shared settings.
  firstBrightness(own->filterList()).setBrightness(0.9);
  firstBrightness(f.photo.layerSettings(f.layerA)->filterList()).setBrightness(0.9);
  // The own copies were set to 0.9, yet the shared filter still has 0.0 and the one of layer A
  // still 0.1.
  EXPECT_EQ(firstBrightness(f.shared->filterList()).brightness(), 0.0);
  EXPECT_EQ(firstBrightness(f.sharedLayers[f.layerA]->filterList()).brightness(), 0.1);

  // Switching on again copies nothing anew.
  f.photo.setUnique(true);
  // A second switch to the state it is already in must do nothing; copying again would lose the
  // 0.9 set above.
  EXPECT_EQ(f.photo.settings(), own);
  EXPECT_EQ(firstBrightness(f.photo.settings()->filterList()).brightness(), 0.9);

  // Switching off discards the own copies with their edits. That is why switching on once more
  // shows 0.0 and not the earlier 0.9.
  f.photo.setUnique(false);
  EXPECT_FALSE(f.photo.isUnique());
  EXPECT_EQ(f.photo.settings(), f.shared);
  EXPECT_EQ(f.photo.layerSettings(f.layerA), f.sharedLayers[f.layerA]);

  // Back on: fresh copies of the shared settings as they are now.
  f.photo.setUnique(true);
  EXPECT_EQ(firstBrightness(f.photo.settings()->filterList()).brightness(), 0.0);
}

// With no shared settings to copy, going unique still makes an empty settings object. Save then
// has the element to write that load demands of a unique photograph, so the saved text can be read
// back.
TEST(ForegroundImageLayerTest, UniqueBeforeAnyListGivesEmptyOwnSettings) {
  ForegroundImageLayer photo("Bride", "");
  photo.setUnique(true);
  ASSERT_NE(photo.settings(), nullptr);
  EXPECT_TRUE(photo.settings()->filterList().isEmpty());
  EXPECT_EQ(photo.layerSettings(QUuid::createUuid()), nullptr);
  ForegroundImageLayer loaded("", "");
  ASSERT_EQ(loadXml(loaded, savedXml(photo)), 0);
  EXPECT_TRUE(loaded.isUnique());
}

// The copy keeps name, path, eyes, background id and the batched and unique flags. It gets a new
// id and a copy marker, and loses the thumbnail name and the exported flag, both of which are set
// on the source beforehand so that the reset shows.
TEST(ForegroundImageLayerTest, DuplicateOfAUniquePhotograph) {
  SharedFixture f;
  f.photo.setUnique(true);
  f.photo.setBatched(true);
  f.photo.setExported(true);
  f.photo.setThumbnailFilename("t.png");
  f.photo.setUniqueBackgroundId(f.layerA);
  f.photo.addEye({1, 2, 3});

  const ForegroundImageLayerPtr copy = f.photo.duplicate();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->id(), f.photo.id());
  EXPECT_FALSE(copy->id().isNull());
  EXPECT_TRUE(copy->hasCopyMarker());
  EXPECT_FALSE(f.photo.hasCopyMarker());
  EXPECT_TRUE(copy->thumbnailFilename().isEmpty());
  EXPECT_FALSE(copy->isExported());
  EXPECT_EQ(copy->name(), "Bride");
  EXPECT_EQ(copy->path(), f.photo.path());
  EXPECT_TRUE(copy->isUnique());
  EXPECT_TRUE(copy->isBatched());
  EXPECT_EQ(copy->uniqueBackgroundId(), f.layerA);
  EXPECT_EQ(copy->eyes().size(), 1u);

  // Own settings equal in content but distinct objects.
  ASSERT_NE(copy->settings(), nullptr);
  EXPECT_NE(copy->settings(), f.photo.settings());
  EXPECT_EQ(savedXml(*copy->settings()), savedXml(*f.photo.settings()));
  ASSERT_NE(copy->layerSettings(f.layerB), nullptr);
  EXPECT_NE(copy->layerSettings(f.layerB), f.photo.layerSettings(f.layerB));
  EXPECT_EQ(savedXml(*copy->layerSettings(f.layerB)), savedXml(*f.photo.layerSettings(f.layerB)));

  // No shared settings until a list takes the copy in.
  copy->setUnique(false);
  // Going back to shared drops the copied settings, and duplicate does not carry over the source's
  // shared ones. Until setSharedSettings is called, the copy returns null for itself and for its
  // layers.
  EXPECT_EQ(copy->settings(), nullptr);
  EXPECT_EQ(copy->layerSettings(f.layerA), nullptr);
}

// Removing a layer takes it out of the own settings and out of the photograph's copy of the shared
// map. The background id is cleared only when it names the removed layer, so removing B leaves A
// in place.
TEST(ForegroundImageLayerTest, RemoveLayerSettings) {
  SharedFixture f;
  f.photo.setUnique(true);
  f.photo.setUniqueBackgroundId(f.layerA);

  f.photo.removeLayerSettings(f.layerB);
  EXPECT_EQ(f.photo.layerSettings(f.layerB), nullptr);
  EXPECT_NE(f.photo.layerSettings(f.layerA), nullptr);
  EXPECT_EQ(f.photo.uniqueBackgroundId(), f.layerA);
  f.photo.setUnique(false);
  // Looks at the shared side: had only the own entry gone, layer B would show up again here, and
  // the next switch to unique would copy it back.
  EXPECT_EQ(f.photo.layerSettings(f.layerB), nullptr);
  f.photo.setUnique(true);

  f.photo.removeLayerSettings(f.layerA);
  EXPECT_TRUE(f.photo.uniqueBackgroundId().isNull());
  EXPECT_EQ(f.photo.layerSettings(f.layerA), nullptr);
  // The list's own map is untouched: the photograph holds copies of it.
  EXPECT_EQ(f.sharedLayers.size(), 2u);
}

// A lookup that made an entry for an unknown id would leave an empty layer setting behind, and the
// next save would write it. Comparing the text before and after shows that neither a random id nor
// the null id does so.
TEST(ForegroundImageLayerTest, LookupOfAMissingLayerAddsNothing) {
  SharedFixture f;
  f.photo.setUnique(true);
  const QString before = savedXml(f.photo);
  EXPECT_EQ(f.photo.layerSettings(QUuid::createUuid()), nullptr);
  EXPECT_EQ(f.photo.layerSettings(QUuid()), nullptr);
  EXPECT_EQ(savedXml(f.photo), before);
}

TEST(ForegroundImageLayerTest, UnfinishedSettingsFailTheSave) {
  {
    SharedFixture f;
    f.photo.setUnique(true);
    f.photo.settings()->filterList().append(std::make_shared<test::UnfinishedFilterItem>());
    const QString xml = savedXml(f.photo, kMtWriteFailed);
    // The failing filter sits in the photograph's own settings, which are written first, so save
    // must stop before it starts on the layers.
    EXPECT_FALSE(xml.contains("<layerSettings>"));
  }
  {
    SharedFixture f;
    f.photo.setUnique(true);
    // The failure now lies one level deeper, in the settings of a layer, and still has to come out
    // of the photograph's save. Since layer A may be written first or second, only the missing end
    // tag is checked, not how much came before it.
    f.photo.layerSettings(f.layerA)->filterList().append(std::make_shared<test::UnfinishedFilterItem>());
    EXPECT_FALSE(savedXml(f.photo, kMtWriteFailed).endsWith("</foregroundImageLayer>"));
  }
}

}  // namespace
}  // namespace mtr::app

/*
 * Exercises a list of photographs that share one set of image and layer settings unless a
 * photograph is marked unique. The helpers build the XML text of such a list from replaceable
 * parts, so a test changes one part, loads the result and checks the return code, the values or
 * the text saved again. Sharing is tested by comparing pointers: a shared photograph returns the
 * list's own settings object, a unique one returns a different object. Most tests load the default
 * element first, because a new list has no default settings to share. The later tests follow adds,
 * removals, path lookups and layer settings through a live list, and end with saves that must
 * fail.
 */
#include "app/project/foregroundimagelayerlist.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>

#include "app/items/fittransformitem.h"
#include "layertestsupport.h"

namespace mtr::app {
namespace {

using test::fillIn;
using test::firstBrightness;
using test::layerSettingsWithBrightness;
using test::loadXml;
using test::parseRoot;
using test::savedXml;

// A fixed id, so that the layer setting written by overlaySetting() can be looked up again after a
// load. It is the sole entry in the default element's layer settings, which is why tests expect a
// size of 1 there.
const QUuid kForegroundOverlay = QUuid::fromString(QLatin1String("{00000000-0000-4000-8000-0000000000ff}"));

// The brightness of 0.25 is the marker for shared settings: tests read it back to tell them from a
// photograph's own, which the round trip sets to 0.5.
const char* const kForegroundSettings =
    "<foregroundLayerSettings><filterList><brightnessFilterItem collapsed=\"0\" enabled=\"1\">"
    "<brightness>0.25</brightness><colorOrAlpha>4</colorOrAlpha></brightnessFilterItem></filterList>"
    "</foregroundLayerSettings>";

// The parentId ties the setting to its layer and becomes the key under which the list stores it.
// The fit of 0 differs from the fit of 3 that kDefaultLayers gives a plain layer.
QString overlaySetting() {
  return QStringLiteral("<layerSetting><parentId><![CDATA[%1]]></parentId><filterList/><transformList>"
                        "<fitTransformItem collapsed=\"1\" enabled=\"1\"><fit>0</fit></fitTransformItem>"
                        "</transformList></layerSetting>")
      .arg(kForegroundOverlay.toString());
}

// The three-string arg() fills %1 to %3 in one pass, and the second arg() then puts the type into
// the lowest marker left, %4. Text passed in must therefore hold no marker such as %1, or the type
// would land there instead. A null id is written as empty text, which the reader refuses. The name
// also forms the path: "Bride" gives /p/Bride.jpg.
QString photoElement(const QUuid& id, const QString& name, const QString& extra = QString(), int type = 1) {
  return QStringLiteral("<foregroundImageLayer enabled=\"1\" viewed=\"0\" batched=\"0\" unique=\"0\" exported=\"0\">"
                        "<id><![CDATA[%1]]></id><uniqueBackgroundId><![CDATA[]]></uniqueBackgroundId><type>%4</type>"
                        "<name><![CDATA[%2]]></name><path><![CDATA[/p/%2.jpg]]></path><width>0</width><height>0</height>"
                        "<dpiX>0</dpiX><dpiY>0</dpiY><thumbnailFilename><![CDATA[]]></thumbnailFilename>%3"
                        "</foregroundImageLayer>")
      .arg(id.isNull() ? QString() : id.toString(), name, extra)
      .arg(type);
}

// The default project's element, with named parts replaceable (an empty text
// removes a part).
QString foregroundListXml(const std::map<QString, QString>& changes = {}) {
  // The keys match the names between @ signs in the template below. The sorting values 1, 2 and 0
  // are also what the reader falls back to, so this element alone cannot show whether they were
  // read or defaulted.
  static const std::map<QString, QString> defaults = {
      {"collapsed", "collapsed=\"1\""},
      {"enabled", "enabled=\"1\""},
      {"hotFolder", "<hotFolder usingHotFolder=\"0\"><directory><![CDATA[]]></directory></hotFolder>"},
      {"batchSorting", "<batchSorting viewType=\"1\" arrangedBy=\"2\" sortOrder=\"0\"/>"},
      {"foregroundLayerSettings", kForegroundSettings},
      {"layerSettings", "<layerSettings>" + overlaySetting() + "</layerSettings>"},
      {"photos", ""},
  };
  // The default settings sit inside defaultImageSettings and the photographs follow it, directly
  // under the root.
  return fillIn(QStringLiteral("<foregroundImageLayerList @collapsed@ @enabled@>@hotFolder@@batchSorting@"
                               "<defaultImageSettings>@foregroundLayerSettings@@layerSettings@</defaultImageSettings>"
                               "@photos@</foregroundImageLayerList>"),
                defaults, changes);
}

// The built-in default layer-settings document, cut down to what tells the
// three kinds apart.
const char* const kDefaultLayers =
    "<defaultLayerSettings>"
    "<backgroundLayerSettings><filterList><brightnessFilterItem collapsed=\"0\" enabled=\"0\"><brightness>0</brightness>"
    "<colorOrAlpha>4</colorOrAlpha></brightnessFilterItem></filterList><transformList/></backgroundLayerSettings>"
    "<overlayLayerSettings><transformList><fitTransformItem collapsed=\"1\" enabled=\"1\"><fit>0</fit>"
    "</fitTransformItem></transformList></overlayLayerSettings>"
    "<layerSettings><transformList><fitTransformItem collapsed=\"1\" enabled=\"1\"><fit>3</fit></fitTransformItem>"
    "</transformList></layerSettings>"
    "</defaultLayerSettings>";

// The path is derived from the name, so two calls with the same name give two photographs with one
// path but different ids. The path lookup test relies on this.
ForegroundImageLayerPtr photoNamed(const QString& name) {
  return std::make_shared<ForegroundImageLayer>(name, "/p/" + name + ".jpg");
}

// The cast is unchecked: the settings must hold at least one transform, and the first must be a
// fitTransformItem, as in kDefaultLayers.
int listFitOf(const ImageLayerSettings& settings) {
  return static_cast<const FitTransformItem&>(**settings.transformList().begin()).fit();
}

// Describes a list before any load. It starts expanded, while the default project's element has it
// collapsed, and its default settings are null, so settingsFor() returns null too.
TEST(ForegroundImageLayerListTest, Defaults) {
  const ForegroundImageLayerList list;
  EXPECT_TRUE(list.isEnabled());
  EXPECT_FALSE(list.isCollapsed());
  EXPECT_EQ(list.viewType(), kIconView);
  EXPECT_EQ(list.arrangedBy(), kArrangedByName);
  EXPECT_EQ(list.sortOrder(), 0);
  EXPECT_FALSE(list.isUsingHotFolder());
  EXPECT_TRUE(list.hotFolderDirectory().isEmpty());
  EXPECT_FALSE(list.isAutoExporting());
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(list.defaultSettings(), nullptr);
  EXPECT_EQ(list.settingsFor(QUuid()), nullptr);
}

// uniqueName() returns the wanted name if it is free, then tries " - Copy", then " - Copy (2)" and
// upwards, taking the first free one. With "Bride" and "Bride - Copy (2)" present, the answer is
// the unused "Bride - Copy", not number 3. The comparison is case-sensitive, and an empty name
// counts as taken like any other.
TEST(ForegroundImageLayerListTest, UniqueName) {
  const struct {
    std::vector<QString> names;
    QString wanted;
    QString expected;
  } cases[] = {
      {{}, "Bride", "Bride"},
      {{"Groom"}, "Bride", "Bride"},
      {{"Bride"}, "Bride", "Bride - Copy"},
      {{"Bride", "Bride - Copy"}, "Bride", "Bride - Copy (2)"},
      {{"Bride", "Bride - Copy", "Bride - Copy (2)"}, "Bride", "Bride - Copy (3)"},
      {{"Bride", "Bride - Copy (2)"}, "Bride", "Bride - Copy"},
      {{"Bride"}, "bride", "bride"},
      {{""}, "", " - Copy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.toStdString());
    ForegroundImageLayerList list;
    // Photographs can be added before a load, when there are no shared settings to hand over.
    for (const QString& name : c.names) ASSERT_EQ(list.addLayer(photoNamed(name)), 0);
    EXPECT_EQ(list.uniqueName(c.wanted), c.expected);
  }
}

TEST(ForegroundImageLayerListTest, ReadsTheDefaultProjectsElement) {
  ForegroundImageLayerList list;
  list.setAutoExporting(true);
  ASSERT_EQ(loadXml(list, foregroundListXml()), 0);
  EXPECT_TRUE(list.isCollapsed());
  EXPECT_TRUE(list.isEnabled());
  EXPECT_TRUE(list.isEmpty());
  ASSERT_NE(list.defaultSettings(), nullptr);
  EXPECT_EQ(firstBrightness(list.defaultSettings()->filterList()).brightness(), 0.25);
  ASSERT_EQ(list.defaultLayerSettings().size(), 1u);
  EXPECT_EQ(list.defaultLayerSettings().begin()->first, kForegroundOverlay);
  // A null photograph id asks for the shared setting, and the result must be the stored object
  // itself rather than an equal copy.
  EXPECT_EQ(list.layerSettingsFor(kForegroundOverlay, QUuid()), list.defaultLayerSettings().begin()->second);
  EXPECT_EQ(list.settingsFor(QUuid()), list.defaultSettings());
}

// Each row spoils or removes one part of a valid element, so a failure can come from that part
// alone. Whatever code the nested reader gives, the list reports 5. The last three rows show which
// parts may be absent.
TEST(ForegroundImageLayerListTest, ReadFailures) {
  // A valid parent id, so that the row using it fails on the unknown transform and not on a
  // missing parent.
  const QString parent = QStringLiteral("<parentId>%1</parentId>").arg(kForegroundOverlay.toString());
  const struct {
    const char* part;
    QString markup;
    int code;
  } cases[] = {
      {"enabled", "", 5},
      {"collapsed", "", 5},
      {"collapsed", "collapsed=\"true\"", 5},
      // The shared settings' own 12 becomes 5.
      {"foregroundLayerSettings", "", 5},
      {"foregroundLayerSettings", "<foregroundLayerSettings><keyList><x/></keyList></foregroundLayerSettings>", 5},
      {"layerSettings", "<layerSettings><layerSetting/></layerSettings>", 5},
      {"layerSettings", "<layerSettings><layerSetting>" + parent + "<transformList><y/></transformList></layerSetting></layerSettings>", 5},
      // A photograph's own 14 (null id) and 15 (bad type) become 5.
      {"photos", photoElement(QUuid(), "Bride"), 5},
      {"photos", photoElement(QUuid::createUuid(), "Bride", QString(), 7), 5},
      {"photos", photoElement(QUuid::createUuid(), "Bride").replace("viewed=\"0\"", ""), 5},
      // Optional parts.
      {"layerSettings", "", 0},
      {"hotFolder", "", 0},
      {"batchSorting", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " = " + c.markup.toStdString());
    ForegroundImageLayerList list;
    EXPECT_EQ(loadXml(list, foregroundListXml({{c.part, c.markup}})), c.code);
  }

  // Both attributes are valid here, so the failure comes from the absent defaultImageSettings.
  ForegroundImageLayerList list;
  EXPECT_EQ(loadXml(list, "<foregroundImageLayerList collapsed=\"1\" enabled=\"1\"/>"), 5);
}

TEST(ForegroundImageLayerListTest, SortValuesFallBack) {
  const struct {
    QString markup;
    int viewType, arrangedBy, sortOrder;
  } cases[] = {
      {"<batchSorting viewType=\"0\" arrangedBy=\"6\" sortOrder=\"1\"/>", 0, 6, 1},
      // The view type falls back on its own.
      {"<batchSorting viewType=\"5\" arrangedBy=\"3\" sortOrder=\"1\"/>", 1, 3, 1},
      {"<batchSorting arrangedBy=\"3\" sortOrder=\"1\"/>", 1, 3, 1},
      // The sort key and direction fall back together.
      {"<batchSorting viewType=\"0\" arrangedBy=\"9\" sortOrder=\"1\"/>", 0, 2, 0},
      {"<batchSorting viewType=\"0\" arrangedBy=\"3\" sortOrder=\"2\"/>", 0, 2, 0},
      {"<batchSorting viewType=\"0\" arrangedBy=\"3\"/>", 0, 2, 0},
      {"<batchSorting viewType=\"0\" arrangedBy=\"-1\" sortOrder=\"1\"/>", 0, 2, 0},
      {"", 1, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.markup.toStdString());
    ForegroundImageLayerList list;
    // The values 0, 5 and 1 all differ from the fallbacks 1, 2 and 0. A read that left old values
    // in place when the markup is missing or out of range would show up here.
    list.setViewType(0);
    list.setArrangedBy(5);
    list.setSortOrder(1);
    // The load succeeds in each row: bad sorting values are replaced, not reported. For example,
    // arrangedBy 9 with sortOrder 1 gives 2 and 0, while the valid viewType 0 beside them is kept.
    ASSERT_EQ(loadXml(list, foregroundListXml({{"batchSorting", c.markup}})), 0);
    EXPECT_EQ(list.viewType(), c.viewType);
    EXPECT_EQ(list.arrangedBy(), c.arrangedBy);
    EXPECT_EQ(list.sortOrder(), c.sortOrder);
  }
}

// The flag and the directory are kept together or reset together. A flag of 1 without a directory
// gives false and an empty path, and so does a directory whose flag is absent or is "on". None of
// this fails the load.
TEST(ForegroundImageLayerListTest, HotFolderFallsBackAsAPair) {
  const struct {
    QString markup;
    bool used;
    QString directory;
  } cases[] = {
      {"<hotFolder usingHotFolder=\"1\"><directory><![CDATA[/hot]]></directory></hotFolder>", true, "/hot"},
      {"<hotFolder usingHotFolder=\"1\"><directory>C:\\Shoot\\Hot</directory></hotFolder>", true, "C:/Shoot/Hot"},
      {"<hotFolder usingHotFolder=\"1\"/>", false, ""},
      {"<hotFolder><directory>/hot</directory></hotFolder>", false, ""},
      {"<hotFolder usingHotFolder=\"on\"><directory>/hot</directory></hotFolder>", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.markup.toStdString());
    ForegroundImageLayerList list;
    ASSERT_EQ(loadXml(list, foregroundListXml({{"hotFolder", c.markup}})), 0);
    EXPECT_EQ(list.isUsingHotFolder(), c.used);
    // The getter answers with the platform's separators. Where those are forward slashes,
    // toNativeSeparators() leaves "C:/Shoot/Hot" unchanged, so the backslashes in the markup must
    // have been converted on that platform as well.
    EXPECT_EQ(list.hotFolderDirectory(), QDir::toNativeSeparators(c.directory));
  }
}

TEST(ForegroundImageLayerListTest, PhotographsShareTheListsSettings) {
  const QUuid a = QUuid::createUuid();
  const QUuid b = QUuid::createUuid();
  // Turns the element into a unique photograph by switching its flag and inserting its own
  // settings before the closing tag. Their content equals the list's, so the checks below must
  // compare pointers; comparing values would prove nothing.
  const QString unique = photoElement(b, "Groom").replace("unique=\"0\"", "unique=\"1\"").replace(
      "</foregroundImageLayer>", QString(kForegroundSettings) + "<layerSettings>" + overlaySetting() +
                                     "</layerSettings></foregroundImageLayer>");
  ForegroundImageLayerList list;
  // The second photograph with id a is dropped; the read succeeds.
  ASSERT_EQ(loadXml(list, foregroundListXml({{"photos", photoElement(a, "Bride") + unique + photoElement(a, "Other")}})), 0);
  // Of the two elements with id a, the first one read stays, hence the name "Bride" and not
  // "Other".
  ASSERT_EQ(list.layers().size(), 2);
  EXPECT_EQ(list.layer(a)->name(), "Bride");

  // Asking the list and asking the photograph must lead to the same object, or an edit to the
  // shared settings would miss some photographs.
  EXPECT_EQ(list.settingsFor(a), list.defaultSettings());
  EXPECT_EQ(list.layer(a)->settings(), list.defaultSettings());
  EXPECT_EQ(list.layerSettingsFor(kForegroundOverlay, a), list.defaultLayerSettings().at(kForegroundOverlay));
  ASSERT_NE(list.settingsFor(b), nullptr);
  EXPECT_NE(list.settingsFor(b), list.defaultSettings());
  ASSERT_NE(list.layerSettingsFor(kForegroundOverlay, b), nullptr);
  EXPECT_NE(list.layerSettingsFor(kForegroundOverlay, b), list.defaultLayerSettings().at(kForegroundOverlay));
  // Back to shared: the list's objects, handed over when it was read.
  list.layer(b)->setUnique(false);
  // The answer follows the unique flag at the time of the call. Before the switch the same
  // question returned the photograph's own object.
  EXPECT_EQ(list.layerSettingsFor(kForegroundOverlay, b), list.defaultLayerSettings().at(kForegroundOverlay));
}

TEST(ForegroundImageLayerListTest, RoundTripWritesPhotographsInIdOrder) {
  ForegroundImageLayerList list;
  ASSERT_EQ(loadXml(list, foregroundListXml()), 0);
  std::vector<ForegroundImageLayerPtr> photos;
  for (const char* name : {"A", "B", "C", "D"}) photos.push_back(photoNamed(name));
  for (const auto& photo : photos) ASSERT_EQ(list.addLayer(photo), 0);
  // This comes after addLayer(), because a photograph has no settings until the list hands them
  // over. Becoming unique gives it its own copy, so the 0.5 set next leaves the shared 0.25
  // untouched.
  photos[1]->setUnique(true);
  firstBrightness(photos[1]->settings()->filterList()).setBrightness(0.5);
  list.setUsingHotFolder(true);
  list.setHotFolderDirectory("/hot folder");
  list.setAutoExporting(true);
  list.setAutoExportDirectory("/out");
  list.setViewType(kListView);
  list.setArrangedBy(kArrangedByExported);
  list.setSortOrder(1);

  const QString xml = savedXml(list);
  // Compares the exact start of the text, which pins the order of attributes and elements as well
  // as the numbers stored for the enum values: 0 for kListView and 3 for kArrangedByExported.
  EXPECT_TRUE(xml.startsWith("<foregroundImageLayerList collapsed=\"1\" enabled=\"1\"><hotFolder usingHotFolder=\"1\">"
                             "<directory><![CDATA[/hot folder]]></directory></hotFolder><batchSorting viewType=\"0\" "
                             "arrangedBy=\"3\" sortOrder=\"1\"/><defaultImageSettings><foregroundLayerSettings>"))
      << xml.toStdString();
  // The auto-export flag and directory are not saved, so the reloaded list below starts with
  // auto-export off and no directory.
  EXPECT_FALSE(xml.contains("/out"));
  // The photographs were added in creation order, which need not be id order. Sorting the expected
  // ones by id gives the order the file must have.
  std::sort(photos.begin(), photos.end(), [](const auto& l, const auto& r) { return l->id() < r->id(); });
  int at = 0;
  for (const auto& photo : photos) {
    const int next = xml.indexOf("<id><![CDATA[" + photo->id().toString());
    // Each id must be found after the one before it. A missing id gives -1 and fails as well.
    EXPECT_GT(next, at);
    at = next;
  }

  ForegroundImageLayerList loaded;
  ASSERT_EQ(loadXml(loaded, xml), 0);
  EXPECT_FALSE(loaded.isAutoExporting());
  EXPECT_TRUE(loaded.autoExportDirectory().isEmpty());
  ASSERT_EQ(loaded.layers().size(), 4);
  for (const auto& photo : photos) ASSERT_TRUE(loaded.contains(photo->id()));
  // Which photograph comes first depends on the ids, so the expected value is chosen by its flag:
  // 0.5 for the unique one, 0.25 for one that shares.
  EXPECT_EQ(firstBrightness(loaded.settingsFor(list.layers()[0]->id())->filterList()).brightness(),
            list.layers()[0]->isUnique() ? 0.5 : 0.25);
  // Saving the loaded list must give the same text, which also covers values not checked one by
  // one above.
  EXPECT_EQ(savedXml(loaded), xml);
}

TEST(ForegroundImageLayerListTest, AddLayer) {
  ForegroundImageLayerList list;
  ASSERT_EQ(loadXml(list, foregroundListXml()), 0);
  const auto photo = photoNamed("Bride");
  ASSERT_EQ(list.addLayer(photo), 0);
  EXPECT_FALSE(list.isEmpty());
  EXPECT_EQ(photo->settings(), list.defaultSettings());
  EXPECT_EQ(photo->layerSettings(kForegroundOverlay), list.defaultLayerSettings().at(kForegroundOverlay));

  // A duplicate has its own id but no settings, and it keeps the old name. The caller picks a free
  // name with uniqueName() before adding it; addLayer() then supplies the shared settings.
  const auto duplicate = photo->duplicate();
  EXPECT_EQ(duplicate->settings(), nullptr);
  duplicate->setName(list.uniqueName(duplicate->name()));
  ASSERT_EQ(list.addLayer(duplicate), 0);
  EXPECT_EQ(duplicate->name(), "Bride - Copy");
  EXPECT_EQ(duplicate->settings(), list.defaultSettings());

  // Duplicates are refused by id, not by name or path. Neither this call nor the null one changes
  // the list, so the count stays at 2.
  EXPECT_EQ(list.addLayer(photo), kForegroundListDuplicateId);
  EXPECT_EQ(list.addLayer(nullptr), kMtInvalidData);
  EXPECT_EQ(list.layers().size(), 2);

  EXPECT_TRUE(list.containsPath("/p/Bride.jpg"));
  EXPECT_FALSE(list.containsPath("/p/bride.jpg"));

  // The return value is the number of photographs removed, so a repeated removal gives 0 and is
  // not an error.
  EXPECT_EQ(list.removeLayer(photo->id()), 1);
  EXPECT_EQ(list.removeLayer(photo->id()), 0);
  EXPECT_EQ(list.layer(photo->id()), nullptr);
  list.removeAllLayers();
  EXPECT_TRUE(list.isEmpty());
}

// The hot folder asks for a path with every arrival; the answer must follow
// every way a photograph's path comes or goes.
TEST(ForegroundImageLayerListTest, PathLookupFollowsAddsRemovesAndPathChanges) {
  ForegroundImageLayerList list;
  ASSERT_EQ(loadXml(list, foregroundListXml()), 0);
  const auto bride = photoNamed("Bride");
  const auto twin = photoNamed("Bride");
  const auto groom = photoNamed("Groom");
  // This one is never added to the list. It serves to change a path outside the list later on.
  const auto outside = photoNamed("Cake");
  // Asking while the list is empty matters: an answer remembered from this moment must not survive
  // the adds that follow.
  EXPECT_FALSE(list.containsPath("/p/Bride.jpg")) << "asked before anything is there";
  for (const auto& photo : {bride, twin, groom}) ASSERT_EQ(list.addLayer(photo), 0);

  // Sorts the result, as the order of ids that share a path is not part of what is tested. The
  // wanted ids are sorted the same way.
  const auto ids = [&](const QString& path) {
    QList<QUuid> found = list.idsWithPath(path);
    std::sort(found.begin(), found.end());
    return found;
  };
  const auto sorted = [](QList<QUuid> wanted) {
    std::sort(wanted.begin(), wanted.end());
    return wanted;
  };
  EXPECT_EQ(ids("/p/Bride.jpg"), sorted({bride->id(), twin->id()}));
  EXPECT_EQ(ids("/p/Groom.jpg"), QList<QUuid>{groom->id()});

  // Both photographs have /p/Bride.jpg. Removal must drop the one id and leave the path answering
  // for the other.
  list.removeLayer(twin->id());
  EXPECT_EQ(ids("/p/Bride.jpg"), QList<QUuid>{bride->id()}) << "one of two with the path removed";

  // A relinked photograph answers under its new path only, also when the
  // list was asked in between.
  groom->setPath("/q/Groom.jpg");
  // The old path is asked first, so the new one is then looked up in a list that has already
  // answered since the change.
  EXPECT_FALSE(list.containsPath("/p/Groom.jpg"));
  EXPECT_EQ(ids("/q/Groom.jpg"), QList<QUuid>{groom->id()});

  // A photograph added after a path changed elsewhere, then removed.
  outside->setPath("/r/Cake.jpg");
  const auto cutting = photoNamed("Cutting");
  ASSERT_EQ(list.addLayer(cutting), 0);
  EXPECT_TRUE(list.containsPath("/p/Cutting.jpg"));
  list.removeLayer(cutting->id());
  EXPECT_FALSE(list.containsPath("/p/Cutting.jpg"));

  list.removeAllLayers();
  EXPECT_FALSE(list.containsPath("/p/Bride.jpg"));
  // Adding the same object again returns 0, so clearing the list must also forget its id;
  // otherwise this would be refused as a duplicate.
  ASSERT_EQ(list.addLayer(bride), 0);
  EXPECT_TRUE(list.containsPath("/p/Bride.jpg")) << "added again after all went";
}

TEST(ForegroundImageLayerListTest, SettingsOfAddedAndRemovedImageLayers) {
  ForegroundImageLayerList list;
  ASSERT_EQ(loadXml(list, foregroundListXml()), 0);
  const auto shared1 = photoNamed("A");
  const auto shared2 = photoNamed("B");
  const auto unique = photoNamed("C");
  for (const auto& photo : {shared1, shared2, unique}) ASSERT_EQ(list.addLayer(photo), 0);
  // With two sharing photographs and one unique, the next call has to serve both ways of holding
  // settings.
  unique->setUnique(true);

  QDomDocument document;
  ASSERT_FALSE(parseRoot(kDefaultLayers, document).isNull());
  const auto plain = std::make_shared<ImageLayer>(kPlainImageLayer, "Logo", "");
  // Builds the layer's settings from the element for its kind, stores them under the layer's id
  // and passes them on: sharing photographs get the stored object, the unique one an equal copy of
  // its own.
  list.addDefaultLayerSettings(document, plain);

  ASSERT_EQ(list.defaultLayerSettings().size(), 2u);
  const ImageLayerSettingsPtr settings = list.defaultLayerSettings().at(plain->id());
  EXPECT_EQ(settings->parentId(), plain->id());
  // A fit of 3 shows that the layerSettings element was used; the overlay element has 0.
  EXPECT_EQ(listFitOf(*settings), 3);
  EXPECT_EQ(shared1->layerSettings(plain->id()), settings);
  EXPECT_EQ(shared2->layerSettings(plain->id()), settings);
  const ImageLayerSettingsPtr own = unique->layerSettings(plain->id());
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, settings);
  EXPECT_EQ(savedXml(*own), savedXml(*settings));
  // Going back to shared must find the layer that was added while the photograph was unique. It is
  // then made unique again, so that the removal below is also tested on separate settings.
  unique->setUnique(false);
  EXPECT_EQ(unique->layerSettings(plain->id()), settings);
  unique->setUnique(true);

  // A background uses the background kind's element.
  const auto background = std::make_shared<ImageLayer>(kBackgroundLayer, "Sky", "");
  list.addDefaultLayerSettings(document, background);
  // Of the three kinds in kDefaultLayers, the background element is the one with a filter, so a
  // count of 1 identifies it.
  EXPECT_EQ(list.layerSettingsFor(background->id(), QUuid())->filterList().size(), 1u);

  // The two photographs refer to different layers. Removing the plain layer must clear the
  // reference to it and leave the reference to the background alone.
  unique->setUniqueBackgroundId(plain->id());
  shared1->setUniqueBackgroundId(background->id());
  list.removeLayerSettings(plain->id());
  EXPECT_EQ(list.defaultLayerSettings().count(plain->id()), 0u);
  for (const auto& photo : {shared1, shared2, unique}) EXPECT_EQ(photo->layerSettings(plain->id()), nullptr);
  EXPECT_TRUE(unique->uniqueBackgroundId().isNull());
  EXPECT_EQ(shared1->uniqueBackgroundId(), background->id());
  // The unique photograph loses its settings for the removed layer and keeps those for the other.
  EXPECT_NE(unique->layerSettings(background->id()), nullptr);
}

// Covers layer types without an element of their own, a document lacking the element for the kind,
// and a root with another name. Each must throw an XmlException with kMtInvalidData.
TEST(ForegroundImageLayerListTest, DefaultLayerSettingsRefusedForAMissingKind) {
  const struct {
    const char* name;
    const char* document;
    int type;
  } cases[] = {
      {"foreground", kDefaultLayers, kForegroundLayer},
      {"unknown type", kDefaultLayers, 9},
      {"no overlay element", "<defaultLayerSettings><layerSettings/></defaultLayerSettings>", kOverlayLayer},
      {"other root", "<layers><layerSettings/></layers>", kPlainImageLayer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ForegroundImageLayerList list;
    ASSERT_EQ(loadXml(list, foregroundListXml()), 0);
    const auto photo = photoNamed("A");
    ASSERT_EQ(list.addLayer(photo), 0);
    // A unique photograph holds separate layer settings, so a half-done add could leave an entry
    // there even if the list itself stayed unchanged.
    photo->setUnique(true);
    QDomDocument document;
    ASSERT_FALSE(parseRoot(c.document, document).isNull());
    const auto layer = std::make_shared<ImageLayer>(c.type, QUuid::createUuid());
    try {
      list.addDefaultLayerSettings(document, layer);
      ADD_FAILURE() << "no exception";
    } catch (const XmlException& e) {
      EXPECT_EQ(e.code(), kMtInvalidData);
    }
    // The one entry is the overlay from the loaded element. The refused layer must appear neither
    // in the list nor in the photograph.
    EXPECT_EQ(list.defaultLayerSettings().size(), 1u);
    EXPECT_EQ(photo->layerSettings(layer->id()), nullptr);
  }
}

// An unknown photograph id falls back to the shared settings, whereas an unknown layer id gives
// null. Comparing the saved text before and after catches a lookup that inserts an empty entry, as
// operator[] on a std::map does.
TEST(ForegroundImageLayerListTest, LookupsAddNothing) {
  ForegroundImageLayerList list;
  ASSERT_EQ(loadXml(list, foregroundListXml()), 0);
  const QString before = savedXml(list);
  EXPECT_EQ(list.settingsFor(QUuid::createUuid()), list.defaultSettings());
  EXPECT_EQ(list.layerSettingsFor(QUuid::createUuid(), QUuid::createUuid()), nullptr);
  EXPECT_EQ(list.layerSettingsFor(QUuid(), QUuid()), nullptr);
  EXPECT_EQ(list.layer(QUuid()), nullptr);
  EXPECT_EQ(list.defaultLayerSettings().size(), 1u);
  EXPECT_EQ(savedXml(list), before);
}

// Puts an item that cannot be written at three depths: the shared image settings, a shared layer
// setting and a photograph's own settings. Each save must report kMtWriteFailed and stop before
// the text that would have followed.
TEST(ForegroundImageLayerListTest, UnfinishedPartsFailTheSave) {
  {
    ForegroundImageLayerList list;
    ASSERT_EQ(loadXml(list, foregroundListXml()), 0);
    list.defaultSettings()->filterList().append(std::make_shared<test::UnfinishedFilterItem>());
    EXPECT_FALSE(savedXml(list, kMtWriteFailed).contains("<layerSettings>"));
  }
  {
    ForegroundImageLayerList list;
    ASSERT_EQ(loadXml(list, foregroundListXml()), 0);
    // The null photograph id returns the list's own object, so the appended item becomes part of
    // what the list saves.
    list.layerSettingsFor(kForegroundOverlay, QUuid())->filterList().append(std::make_shared<test::UnfinishedFilterItem>());
    EXPECT_FALSE(savedXml(list, kMtWriteFailed).contains("</defaultImageSettings>"));
  }
  {
    ForegroundImageLayerList list;
    ASSERT_EQ(loadXml(list, foregroundListXml()), 0);
    const auto photo = photoNamed("A");
    ASSERT_EQ(list.addLayer(photo), 0);
    // Needed before the append: a sharing photograph would put the item into the list's settings
    // and repeat the first case.
    photo->setUnique(true);
    photo->settings()->filterList().append(std::make_shared<test::UnfinishedFilterItem>());
    EXPECT_FALSE(savedXml(list, kMtWriteFailed).endsWith("</foregroundImageLayerList>"));
  }
}

}  // namespace
}  // namespace mtr::app

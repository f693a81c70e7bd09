/*
 * Exercises ImageLayerList as it reads, edits and writes the layerList element of a project.
 * imageListXml assembles that element from default parts which a test can replace or drop one by
 * one, and layerElement supplies the layers inside it. loadXml feeds the text to a list and gives
 * its result code, 0 meaning success, while savedXml turns a list back into text, so a round trip
 * can be judged by comparing two saves. The tests build their own lists and share only constants,
 * so they can run in any order. UnfinishedLayer provides the failing writer for the last test.
 */
#include "app/project/imagelayerlist.h"

#include <QDir>
#include <QMetaType>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "layertestsupport.h"

namespace mtr::app {
namespace {

using test::fillIn;
using test::loadXml;
using test::savedXml;

const QUuid kForeground = QUuid::fromString(QLatin1String("{00000000-0000-4000-8000-00000000f0f0}"));
const QUuid kListBackground = QUuid::fromString(QLatin1String("{00000000-0000-4000-8000-00000000b0b0}"));
const QUuid kImageOverlay = QUuid::fromString(QLatin1String("{00000000-0000-4000-8000-0000000000ff}"));
// Used both as the id of a layer and as the global background id. The global background is a
// setting of its own, separate from the list's backgroundId attribute, which holds
// kListBackground.
const QUuid kSky = QUuid::fromString(QLatin1String("{00000000-0000-4000-8000-000000000005}"));

// The markers are filled by number, not by place, so %4 takes the batched flag although it comes
// first in the text. Path and flag go in through one arg call, so a percent sign in a path is not
// taken for the flag's marker.
QString layerElement(const QUuid& id, int type, const QString& path = QString(), const QString& batched = "0") {
  return QStringLiteral("<layer enabled=\"1\" backgroundBatched=\"%4\"><id><![CDATA[%1]]></id><type>%2</type>"
                        "<name><![CDATA[]]></name><path><![CDATA[%3]]></path><width>0</width><height>0</height>"
                        "<dpiX>0</dpiX><dpiY>0</dpiY><thumbnailFilename><![CDATA[]]></thumbnailFilename></layer>")
      .arg(id.toString())
      .arg(type)
      .arg(path, batched);
}

// The built-in default project's element, with named parts replaceable (an
// empty text removes a part).
QString imageListXml(const std::map<QString, QString>& changes = {}) {
  // The keys are the names a test passes in changes, and they must match the markers in the
  // template below. The one default layer carries the id given as overlayId, which is what lets
  // overlay() find it after a load.
  static const std::map<QString, QString> defaults = {
      {"foregroundId", QStringLiteral("foregroundId=\"%1\"").arg(kForeground.toString())},
      {"backgroundId", QStringLiteral("backgroundId=\"%1\"").arg(kListBackground.toString())},
      {"overlayId", QStringLiteral("overlayId=\"%1\"").arg(kImageOverlay.toString())},
      {"currentSelectedLayer", "<currentSelectedLayer><![CDATA[]]></currentSelectedLayer>"},
      {"layerSuffix", "<layerSuffix>1</layerSuffix>"},
      {"compositeOrder",
       QStringLiteral("<compositeOrder><id>%1</id><id>%2</id></compositeOrder>").arg(kListBackground.toString(), kForeground.toString())},
      {"globalBackground",
       "<globalBackground enabled=\"1\" collapsed=\"1\" viewType=\"1\" arrangedBy=\"2\" sortOrder=\"0\">"
       "<globalBackgroundId><![CDATA[]]></globalBackgroundId></globalBackground>"},
      {"layers", layerElement(kImageOverlay, kOverlayLayer)},
  };
  // The parts stand in the order in which a list saves them, as the start of the text expected in
  // RoundTripWritesLayersInIdOrder shows.
  return fillIn(QStringLiteral("<layerList @foregroundId@ @backgroundId@ @overlayId@>@currentSelectedLayer@@layerSuffix@"
                               "@compositeOrder@@globalBackground@@layers@</layerList>"),
                defaults, changes);
}

// A layer whose element is left open, as a layer whose writer failed leaves it.
class UnfinishedLayer : public ImageLayer {
public:
  UnfinishedLayer() : ImageLayer(kPlainImageLayer, QString(), QString()) {}
  // Opens the element, never ends it and reports the failure. The writer is left inside the layer,
  // so whatever the caller ended next would be this element and not its own.
  int save(QXmlStreamWriter& writer) override {
    writer.writeStartElement(QStringLiteral("layer"));
    return kMtWriteFailed;
  }
};

// The state before any load: ids null, no layers, and a suffix that starts at 1 rather than 0.
TEST(ImageLayerListTest, Defaults) {
  const ImageLayerList list;
  EXPECT_TRUE(list.currentSelectedLayer().isNull());
  EXPECT_EQ(list.layerSuffix(), 1);
  EXPECT_TRUE(list.globalBackgroundId().isNull());
  EXPECT_TRUE(list.isGlobalBackgroundEnabled());
  EXPECT_TRUE(list.isGlobalBackgroundCollapsed());
  EXPECT_EQ(list.viewType(), kIconView);
  EXPECT_EQ(list.arrangedBy(), kArrangedByName);
  EXPECT_EQ(list.sortOrder(), 0);
  EXPECT_TRUE(list.backgroundId().isNull());
  EXPECT_TRUE(list.compositeOrder().isEmpty());
  EXPECT_EQ(list.begin(), list.end());
  // With no layers to find, both lookups give a null pointer, so callers have to check before
  // using the result.
  EXPECT_EQ(list.overlay(), nullptr);
  EXPECT_EQ(list.globalBackground(), nullptr);
}

TEST(ImageLayerListTest, SortTypesTravelUnderTheirQualifiedNames) {
  // Qt matches types by these strings in name-based lookups and connections, so moving an enum to
  // another namespace changes the name it travels under.
  EXPECT_STREQ(QMetaType::fromType<TreeViewType>().name(), "mtr::app::TreeViewType");
  EXPECT_STREQ(QMetaType::fromType<ArrangedBySorting>().name(), "mtr::app::ArrangedBySorting");
  EXPECT_EQ(QVariant::fromValue(kArrangedByFullPath).value<ArrangedBySorting>(), kArrangedByFullPath);
}

TEST(ImageLayerListTest, ReadsTheDefaultProjectsElement) {
  ImageLayerList list;
  ASSERT_EQ(loadXml(list, imageListXml()), 0);
  EXPECT_TRUE(list.isForegroundId(kForeground));
  EXPECT_TRUE(list.isBackgroundId(kListBackground));
  EXPECT_FALSE(list.isBackgroundId(kForeground));
  EXPECT_EQ(list.overlayId(), kImageOverlay);
  EXPECT_EQ(list.compositeOrder(), (QList<QUuid>{kListBackground, kForeground}));
  // Stops the test here on a null pointer, since the next line dereferences it.
  ASSERT_NE(list.overlay(), nullptr);
  EXPECT_EQ(list.overlay()->type(), kOverlayLayer);
  // The element's globalBackgroundId is empty and reads as a null id, which finds no layer. The
  // list's backgroundId plays no part in this lookup.
  EXPECT_EQ(list.globalBackground(), nullptr);
  EXPECT_EQ(list.layers().size(), 1);
}

// Each case swaps a single part of an otherwise valid element, so an unexpected code points to
// that part. The three id attributes, currentSelectedLayer and layerSuffix are required;
// compositeOrder and globalBackground may be missing.
TEST(ImageLayerListTest, ReadFailures) {
  const struct {
    const char* part;
    QString markup;
    int code;
  } cases[] = {
      {"foregroundId", "", 5},
      {"backgroundId", "", 5},
      {"overlayId", "", 5},
      {"currentSelectedLayer", "", 5},
      {"layerSuffix", "", 5},
      {"layerSuffix", "<layerSuffix>two</layerSuffix>", 5},
      // A layer's own 15 (bad type) and 14 (null id) become the list's 5.
      {"layers", layerElement(kSky, 5), 5},
      {"layers", layerElement(QUuid(), 3), 5},
      {"layers", "<layer backgroundBatched=\"0\"/>", 5},
      // Ids that are no ids read as null; only a missing one fails.
      {"backgroundId", "backgroundId=\"nonsense\"", 0},
      {"compositeOrder", "", 0},
      {"globalBackground", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " = " + c.markup.toStdString());
    // A new list for each case, so that nothing read by an earlier one can hide a missing part.
    ImageLayerList list;
    EXPECT_EQ(loadXml(list, imageListXml({{c.part, c.markup}})), c.code);
  }
}

// Five entries go in: a, an empty one, text that is no id, b, and a again. The two without an id
// are dropped and the load still succeeds, while the repeated a stays, giving a, b, a. CDATA and
// plain text read alike.
TEST(ImageLayerListTest, CompositeOrderSkipsEntriesThatNameNothing) {
  const QUuid a = QUuid::createUuid();
  const QUuid b = QUuid::createUuid();
  ImageLayerList list;
  ASSERT_EQ(loadXml(list, imageListXml({{"compositeOrder", QStringLiteral("<compositeOrder><id><![CDATA[%1]]></id><id/>"
                                                                     "<id>not an id</id><id>%2</id><id>%1</id>"
                                                                     "</compositeOrder>")
                                                          .arg(a.toString(), b.toString())}})),
            0);
  EXPECT_EQ(list.compositeOrder(), (QList<QUuid>{a, b, a}));
}

// A single missing or out-of-range value discards the whole element. With enabled 0, viewType 0,
// arrangedBy 3 and sortOrder 2, only the last is out of range, yet the list ends up enabled,
// collapsed, with 1, 2 and 0, and without the stored id.
TEST(ImageLayerListTest, GlobalBackgroundFallsBackAsAWhole) {
  const QString id = QStringLiteral("<globalBackgroundId>%1</globalBackgroundId>").arg(kSky.toString());
  const auto element = [&](const QString& attributes, const QString& child) {
    return "<globalBackground " + attributes + ">" + child + "</globalBackground>";
  };
  // The first case holds the largest accepted values, arrangedBy 6 and sortOrder 1; later cases go
  // one past them, to 7 and 2. The stored values differ from the fallback ones, so a partly
  // applied element would show.
  const struct {
    const char* name;
    QString markup;
    bool enabled, collapsed;
    int viewType, arrangedBy, sortOrder;
    bool idTaken;
  } cases[] = {
      {"as stored", element("enabled=\"0\" collapsed=\"0\" viewType=\"0\" arrangedBy=\"6\" sortOrder=\"1\"", id), false,
       false, 0, 6, 1, true},
      {"sortOrder 2", element("enabled=\"0\" collapsed=\"0\" viewType=\"0\" arrangedBy=\"3\" sortOrder=\"2\"", id), true,
       true, 1, 2, 0, false},
      {"viewType 5", element("enabled=\"0\" collapsed=\"0\" viewType=\"5\" arrangedBy=\"3\" sortOrder=\"1\"", id), true,
       true, 1, 2, 0, false},
      {"arrangedBy 7", element("enabled=\"0\" collapsed=\"0\" viewType=\"0\" arrangedBy=\"7\" sortOrder=\"1\"", id), true,
       true, 1, 2, 0, false},
      {"no collapsed", element("enabled=\"0\" viewType=\"0\" arrangedBy=\"3\" sortOrder=\"1\"", id), true, true, 1, 2, 0,
       false},
      {"no globalBackgroundId", element("enabled=\"0\" collapsed=\"0\" viewType=\"0\" arrangedBy=\"3\" sortOrder=\"1\"", ""),
       true, true, 1, 2, 0, false},
      {"no element", "", true, true, 1, 2, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageLayerList list;
    // An unusable global background is no load failure: the code stays 0 in every case.
    ASSERT_EQ(loadXml(list, imageListXml({{"globalBackground", c.markup}})), 0);
    EXPECT_EQ(list.isGlobalBackgroundEnabled(), c.enabled);
    EXPECT_EQ(list.isGlobalBackgroundCollapsed(), c.collapsed);
    EXPECT_EQ(list.viewType(), c.viewType);
    EXPECT_EQ(list.arrangedBy(), c.arrangedBy);
    EXPECT_EQ(list.sortOrder(), c.sortOrder);
    EXPECT_EQ(list.globalBackgroundId() == kSky, c.idTaken);
  }
}

TEST(ImageLayerListTest, LayersReadInDocumentOrderDuplicatesDropped) {
  // Three elements with two distinct ids. The second kSky element is a plain layer without a path,
  // so the type and path checked below tell which of the two was kept, and the duplicate does not
  // fail the load.
  const QString layers = layerElement(kImageOverlay, kOverlayLayer) + layerElement(kSky, kBackgroundLayer, "D:\\bg\\sky.png") +
                         layerElement(kSky, kPlainImageLayer);
  ImageLayerList list;
  ASSERT_EQ(loadXml(list, imageListXml({{"layers", layers}})), 0);
  EXPECT_EQ(list.layers().size(), 2);
  ASSERT_NE(list.layer(kSky), nullptr);
  // The first one read stays.
  EXPECT_EQ(list.layer(kSky)->type(), kBackgroundLayer);
  // A Windows path is simply a file that does not exist here.
  EXPECT_EQ(list.layer(kSky)->path(), QDir::toNativeSeparators("D:/bg/sky.png"));
}

TEST(ImageLayerListTest, RoundTripWritesLayersInIdOrder) {
  ImageLayerList list;
  ASSERT_EQ(loadXml(list, imageListXml()), 0);
  // Added in descending id order; saved in ascending order.
  std::vector<QUuid> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(QUuid::createUuid());
  std::sort(ids.begin(), ids.end());
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    ASSERT_EQ(list.addLayer(std::make_shared<ImageLayer>(kPlainImageLayer, *it)), 0);
  }
  list.setCompositeOrder({kListBackground, ids[2], kForeground});
  // No layer in this list has the id kSky. The setting is stored and saved all the same, without a
  // check against the layers.
  list.setGlobalBackgroundId(kSky);
  list.setCurrentSelectedLayer(ids[1]);
  list.setLayerSuffix(4);
  list.setViewType(kListView);
  list.setArrangedBy(kArrangedByDateModified);
  list.setSortOrder(1);
  list.setGlobalBackgroundEnabled(false);

  // Only the text up to the first layer is compared as a whole, since the ids after it are random.
  // The collapsed flag was never set here and keeps its default 1.
  const QString xml = savedXml(list);
  EXPECT_TRUE(xml.startsWith(QStringLiteral("<layerList foregroundId=\"%1\" backgroundId=\"%2\" overlayId=\"%3\">"
                                            "<currentSelectedLayer><![CDATA[%4]]></currentSelectedLayer>"
                                            "<layerSuffix>4</layerSuffix><compositeOrder><id>%2</id><id>%5</id>"
                                            "<id>%1</id></compositeOrder><globalBackground enabled=\"0\" collapsed=\"1\" "
                                            "viewType=\"0\" arrangedBy=\"6\" sortOrder=\"1\"><globalBackgroundId>"
                                            "<![CDATA[%6]]></globalBackgroundId></globalBackground><layer ")
                                 .arg(kForeground.toString(), kListBackground.toString(), kImageOverlay.toString(),
                                      ids[1].toString(), ids[2].toString(), kSky.toString())))
      << xml.toStdString();
  int at = 0;
  for (const QUuid& id : ids) {
    // The CDATA opening tells a layer's own id from the same id in compositeOrder, which is
    // written as plain text; without it ids[2] would be found too early. An id that is absent
    // gives -1 and fails the comparison below.
    const int next = xml.indexOf("<id><![CDATA[" + id.toString());
    EXPECT_GT(next, at);
    at = next;
  }

  ImageLayerList loaded;
  ASSERT_EQ(loadXml(loaded, xml), 0);
  EXPECT_EQ(loaded.compositeOrder(), list.compositeOrder());
  EXPECT_EQ(loaded.globalBackgroundId(), kSky);
  // The five added layers and the overlay from the default element.
  EXPECT_EQ(loaded.layers().size(), 6);
  EXPECT_EQ(savedXml(loaded), xml);
}

TEST(ImageLayerListTest, AddRemoveAndLookups) {
  ImageLayerList list;
  // Built without an id, yet all three layers can be added although a repeated id is refused, so
  // the constructor gives them distinct ones.
  auto background = std::make_shared<ImageLayer>(kBackgroundLayer, "Sky", "");
  auto batchedBackground = std::make_shared<ImageLayer>(kBackgroundLayer, "Sea", "");
  batchedBackground->setBackgroundBatched(true);
  auto batchedPlain = std::make_shared<ImageLayer>(kPlainImageLayer, "Logo", "");
  batchedPlain->setBackgroundBatched(true);
  for (const auto& layer : {background, batchedBackground, batchedPlain}) ASSERT_EQ(list.addLayer(layer), 0);

  // A taken id is refused with its own code, and the layer already in the list stays, as the same
  // object.
  EXPECT_EQ(list.addLayer(std::make_shared<ImageLayer>(kPlainImageLayer, background->id())), kImageLayerListDuplicateId);
  EXPECT_EQ(list.layer(background->id()), background);
  EXPECT_EQ(list.addLayer(nullptr), kMtInvalidData);

  // Both conditions count: Sky is a background but not batched, and Logo is batched but not a
  // background.
  EXPECT_EQ(list.batchedBackgrounds(), QList<ImageLayerPtr>{batchedBackground});

  list.setGlobalBackgroundId(background->id());
  EXPECT_EQ(list.globalBackground(), background);
  list.setCompositeOrder({batchedPlain->id()});
  // The result is the number of layers removed, so repeating the call gives 0 and is no error.
  EXPECT_EQ(list.removeLayer(background->id()), 1);
  EXPECT_EQ(list.removeLayer(background->id()), 0);
  // Removing a layer leaves the setting that names it alone. The id stays while the lookup gives
  // null, so a global background id may name a layer that is gone.
  EXPECT_EQ(list.globalBackgroundId(), background->id());
  EXPECT_EQ(list.globalBackground(), nullptr);

  // Sky is already gone, so this takes Sea and leaves Logo, whose entry in the composite order
  // stays.
  list.removeLayersOfType(kBackgroundLayer);
  EXPECT_EQ(list.layers(), QList<ImageLayerPtr>{batchedPlain});
  EXPECT_EQ(list.compositeOrder().size(), 1);

  // Lookups never add entries.
  EXPECT_EQ(list.layer(QUuid::createUuid()), nullptr);
  EXPECT_EQ(list.overlay(), nullptr);
  EXPECT_EQ(list.layers().size(), 1);
}

TEST(ImageLayerListTest, LayerSuffixStopsAtTheLargestNumber) {
  ImageLayerList list;
  list.incrementLayerSuffix();
  EXPECT_EQ(list.layerSuffix(), 2);
  // One more than INT_MAX would overflow a signed int, which is undefined in C++, so the increment
  // has to leave the number as it is.
  list.setLayerSuffix(INT_MAX);
  list.incrementLayerSuffix();
  EXPECT_EQ(list.layerSuffix(), INT_MAX);
}

TEST(ImageLayerListTest, UnfinishedLayerFailsTheSave) {
  ImageLayerList list;
  ASSERT_EQ(list.addLayer(std::make_shared<UnfinishedLayer>()), 0);
  // The list must pass on the layer's code and stop. QXmlStreamWriter ends the innermost open
  // element, so an end written after the failure would close the layer instead of the list.
  EXPECT_FALSE(savedXml(list, kMtWriteFailed).endsWith("</layerList>"));
}

}  // namespace
}  // namespace mtr::app

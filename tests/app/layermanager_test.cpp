/*
 * Exercises how a layer manager keeps layers, their per-photo settings and the current photo
 * consistent while layers are added, removed, saved and loaded. Shared photos use one common
 * settings object per layer, while a unique photo has its own, so many checks compare pointers
 * rather than values. Zero means success; the other numbers expected from add, remove and load are
 * distinct refusal codes. The fixture builds a fresh project for each test, so changes made in one
 * do not reach another.
 */
#include <gtest/gtest.h>

#include <QDomDocument>
#include <QXmlStreamWriter>

#include <memory>

#include "app/items/fittransformitem.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"

namespace mtr::app {
namespace {

std::shared_ptr<ForegroundImageLayer> managedPhoto(const char* name) {
  return std::make_shared<ForegroundImageLayer>(QString::fromLatin1(name), QStringLiteral("/photos/%1.jpg").arg(name));
}

// Returns -1 when the list has no fit item, which a test below relies on. The cast is unchecked,
// so type number 1 must belong to FitTransformItem alone.
int managedFitOf(const ImageLayerSettingsPtr& settings) {
  int fit = -1;
  for (const auto& item : settings->transformList())
    if (item->itemType() == 1) fit = std::static_pointer_cast<FitTransformItem>(item)->fit();
  return fit;
}

// A blank project's layer manager with two shared photos and one unique one;
// the first shared managedPhoto is current.
class LayerManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    int result = -1;
    project = std::make_unique<Project>(&result);
    ASSERT_EQ(result, 0);
    manager = project->layerManager();
    for (const auto& layer : {shared1, shared2, unique}) ASSERT_EQ(manager->addForegroundLayer(layer), 0);
    // The photo becomes unique only after it was added, and before the tests add image layers, so
    // those layers must get a separate settings object for it.
    unique->setUnique(true);
    manager->setCurrentForegroundId(shared1->id());
  }

  std::unique_ptr<Project> project;
  std::shared_ptr<LayerManager> manager;
  std::shared_ptr<ForegroundImageLayer> shared1 = managedPhoto("one");
  std::shared_ptr<ForegroundImageLayer> shared2 = managedPhoto("two");
  std::shared_ptr<ForegroundImageLayer> unique = managedPhoto("three");
};

TEST_F(LayerManagerTest, NewLayersGetTheirKindsDefaultSettingsInEveryPhoto) {
  const auto background = std::make_shared<ImageLayer>(kBackgroundLayer, QStringLiteral("b"), QString());
  const auto plain = std::make_shared<ImageLayer>(kPlainImageLayer, QStringLiteral("p"), QString());
  ASSERT_EQ(manager->addImageLayer(background), 0);
  ASSERT_EQ(manager->addImageLayer(plain), 0);

  const auto sharedPlain = manager->layerSettingsFor(plain->id(), shared1->id());
  ASSERT_TRUE(sharedPlain);
  // Pointer equality: both shared photos reach the same object, so a change made under one shows
  // under the other.
  EXPECT_EQ(manager->layerSettingsFor(plain->id(), shared2->id()), sharedPlain);
  const auto uniquePlain = manager->layerSettingsFor(plain->id(), unique->id());
  ASSERT_TRUE(uniquePlain);
  EXPECT_NE(uniquePlain, sharedPlain);
  EXPECT_EQ(managedFitOf(sharedPlain), 3);
  EXPECT_EQ(managedFitOf(uniquePlain), 3);
  EXPECT_EQ(sharedPlain->filterList().size(), 0u);

  // A background starts with every filter present and off, the background
  // depth of field last, and an identity placement without a fit item.
  const auto backgroundSettings = manager->layerSettingsFor(background->id(), unique->id());
  ASSERT_TRUE(backgroundSettings);
  EXPECT_EQ(backgroundSettings->filterList().size(), 22u);
  for (const auto& item : backgroundSettings->filterList()) EXPECT_FALSE(item->isEnabled()) << item->itemType();
  // The position matters as well as the presence: type 14 has to be the last entry of the list.
  EXPECT_EQ((*std::prev(backgroundSettings->filterList().end()))->itemType(), 14);
  EXPECT_EQ(managedFitOf(backgroundSettings), -1);

  // The same layer again: refused, settings unchanged.
  EXPECT_EQ(manager->addImageLayer(plain), 16);
  EXPECT_EQ(manager->layerSettingsFor(plain->id(), shared1->id()), sharedPlain);
  EXPECT_EQ(manager->layerCount(kPlainImageLayer), 1);

  // A foreground is no image layer.
  auto foregroundKind = std::make_shared<ImageLayer>(kForegroundLayer, QStringLiteral("f"), QString());
  // Refused with a code of its own, and the layer must not be stored either.
  EXPECT_EQ(manager->addImageLayer(foregroundKind), 15);
  EXPECT_FALSE(manager->imageLayer(foregroundKind->id()));
}

TEST_F(LayerManagerTest, RemovingLayersKeepsSettingsAndBackgroundsInStep) {
  const auto background = std::make_shared<ImageLayer>(kBackgroundLayer, QStringLiteral("b"), QString());
  ASSERT_EQ(manager->addImageLayer(background), 0);
  manager->imageLayerList()->setGlobalBackgroundId(background->id());
  // This photo is not the current one, so its reference shows whether removal also cleans up
  // photos that are not being shown.
  unique->setUniqueBackgroundId(background->id());
  // The current photo is a shared one, so its background comes from the global id.
  EXPECT_EQ(manager->currentBackgroundLayer(), background);
  EXPECT_TRUE(manager->currentLayerSettings(kBackgroundLayer));

  EXPECT_EQ(manager->removeImageLayer(background->id()), 0);
  EXPECT_TRUE(manager->imageLayerList()->globalBackgroundId().isNull());
  EXPECT_FALSE(manager->currentBackgroundLayer());
  EXPECT_TRUE(unique->uniqueBackgroundId().isNull());
  // The null id stands for the shared settings, so the loop covers a shared photo, the unique
  // photo and the shared entry itself.
  for (const auto& id : {shared1->id(), unique->id(), QUuid()})
    EXPECT_FALSE(manager->layerSettingsFor(background->id(), id));
  // Removing an image layer that is already gone succeeds, whereas a foreground in the same
  // situation gives 24.
  EXPECT_EQ(manager->removeImageLayer(background->id()), 0);

  // The overlay is emptied, never removed.
  const auto overlay = manager->overlayLayer();
  ASSERT_TRUE(overlay);
  overlay->setPath(QStringLiteral("/photos/frame.png"));
  overlay->setSize(QSize(10, 20));
  overlay->setEnabled(false);
  EXPECT_EQ(manager->removeImageLayer(overlay->id()), 0);
  // The same object survives, so pointers to the overlay held elsewhere stay valid. Its path and
  // size are cleared and it is switched on again.
  EXPECT_EQ(manager->overlayLayer(), overlay);
  EXPECT_TRUE(overlay->path().isEmpty());
  EXPECT_EQ(overlay->size(), QSize(0, 0));
  EXPECT_TRUE(overlay->isEnabled());
  EXPECT_EQ(manager->layerCount(kOverlayLayer), 1);
  EXPECT_TRUE(manager->currentLayerSettings(kOverlayLayer));
}

TEST_F(LayerManagerTest, RemovingForegroundsClearsTheCurrentOne) {
  EXPECT_EQ(manager->layerCount(kForegroundLayer), 3);
  EXPECT_EQ(manager->removeForegroundLayer(shared1->id()), 0);
  EXPECT_TRUE(manager->currentForegroundId().isNull());
  EXPECT_EQ(manager->removeForegroundLayer(shared1->id()), 24);

  const QUuid stranger = QUuid::createUuid();
  // An id that no layer has is accepted as current. It counts as not unique, and its settings fall
  // back to the shared ones.
  manager->setCurrentForegroundId(stranger);
  EXPECT_FALSE(manager->isCurrentForegroundUnique());
  EXPECT_EQ(manager->currentForegroundSettings(), manager->foregroundSettings(QUuid()));
  EXPECT_EQ(manager->removeForegroundLayer(stranger), 24);
  // The current id is cleared even though the removal itself failed.
  EXPECT_TRUE(manager->currentForegroundId().isNull());

  manager->setCurrentForegroundId(unique->id());
  EXPECT_TRUE(manager->isCurrentForegroundUnique());
  EXPECT_NE(manager->currentForegroundSettings(), manager->foregroundSettings(QUuid()));
  manager->removeAllLayers(kForegroundLayer);
  EXPECT_EQ(manager->layerCount(kForegroundLayer), 0);
  EXPECT_TRUE(manager->currentForegroundId().isNull());
  // With no photos left, asking for the current foreground's layer settings gives null, so callers
  // have to check the result.
  EXPECT_FALSE(manager->currentLayerSettings(kForegroundLayer));
  EXPECT_FALSE(manager->currentLayerSettings(kPlainImageLayer));
}

TEST_F(LayerManagerTest, CurrentForegroundIdReadsAndWrites) {
  QByteArray bytes;
  {
    QXmlStreamWriter writer(&bytes);
    writer.writeStartElement(QStringLiteral("project"));
    // The fixture made a photo current, so the id is reset first to have the null id written out.
    manager->setCurrentForegroundId(QUuid());
    ASSERT_EQ(manager->save(writer), 0);
    writer.writeEndElement();
  }
  EXPECT_TRUE(bytes.contains("<currentForegroundId><![CDATA[{00000000-0000-0000-0000-000000000000}]]>"));

  // An empty or malformed id reads as null and is no error; only a missing element fails. Each
  // case edits its own copy because QByteArray::replace works in place. The last pattern ends in
  // the closing bracket and so matches the opening and the closing tag, which keeps the XML well
  // formed.
  const std::vector<std::pair<QByteArray, int>> cases = {
      {bytes, 0},
      {QByteArray(bytes).replace("{00000000-0000-0000-0000-000000000000}", ""), 0},
      {QByteArray(bytes).replace("{00000000-0000-0000-0000-000000000000}", "not an id"), 0},
      {QByteArray(bytes).replace("currentForegroundId>", "currentForeground>"), 5},
  };
  for (const auto& [text, expected] : cases) {
    QDomDocument document;
    ASSERT_TRUE(document.setContent(text));
    LayerManager read;
    EXPECT_EQ(read.load(document.documentElement()), expected) << text.left(120).constData();
    EXPECT_TRUE(read.currentForegroundId().isNull());
    if (expected == 0) {
      // The three photos must come back whatever the id text was.
      EXPECT_EQ(read.layerCount(kForegroundLayer), 3);
      EXPECT_FALSE(read.isCurrentForegroundUnique());
    }
  }
}

}  // namespace
}  // namespace mtr::app

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "../model/modeltestsupport.h"
#include "app/project/imagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "basetestsupport.h"
#include "ui/base/mediaactions.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"

using namespace mtr::ui::common;
using namespace mtr::ui::common::test;
using mtr::app::ImageLayer;

namespace {

// Notes, at each announced removal, whether the layer was still in the
// document and still had its file.
class RemovalWitness : public Recorder<> {
public:
  RemovalWitness(QStringList* log, std::shared_ptr<mtr::app::LayerManager> layers)
      : Recorder<>(QStringLiteral("w"), log), m_layers(std::move(layers)) {}
  void aboutToRemove(const Notification& n) override {
    Recorder<>::aboutToRemove(n);
    removals.push_back(n);
    const auto image = m_layers->imageLayer(n.id);
    const bool present = image || m_layers->foregroundLayer(n.id);
    stillThere.push_back(present && (!image || !image->path().isEmpty()));
  }
  std::vector<Notification> removals;
  std::vector<bool> stillThere;

private:
  std::shared_ptr<mtr::app::LayerManager> m_layers;
};

struct Fixture {
  Fixture() {
    document->project() = blankProject();
    model = std::make_shared<MattoraModel>(document);
    layers = document->project()->layerManager();
  }
  std::shared_ptr<ImageLayer> addPlain(const QString& path) {
    auto layer = std::make_shared<ImageLayer>(mtr::app::kPlainImageLayer, QStringLiteral("Layer #1"), path);
    EXPECT_EQ(layers->addImageLayer(layer), 0);
    return layer;
  }
  std::shared_ptr<MtrDocument> document = std::make_shared<MtrDocument>();
  std::shared_ptr<MattoraModel> model;
  std::shared_ptr<mtr::app::LayerManager> layers;
};

}  // namespace

TEST(MediaActions, RemovalIsAnnouncedWhileTheLayerStillExists) {
  Fixture f;
  auto photo = addForeground(*f.document->project(), QStringLiteral("/shoot/a.png"));
  auto backdrop = addBackground(*f.document->project(), QStringLiteral("/shoot/bg.png"));
  auto plain = f.addPlain(QStringLiteral("/shoot/logo.png"));
  QStringList log;
  RemovalWitness witness(&log, f.layers);
  witness.setModel(f.model);

  const struct {
    QUuid id;
    int dataType;
  } cases[] = {{photo->id(), DataTypeForegroundLayer},
               {backdrop->id(), DataTypeBackgroundLayer},
               {plain->id(), DataTypeImageLayer}};
  for (const auto& c : cases) removeImageLayer(f.model, c.id, c.dataType);

  ASSERT_EQ(witness.removals.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(int(witness.removals[i].type), cases[i].dataType);
    EXPECT_EQ(witness.removals[i].id, cases[i].id);
    EXPECT_EQ(int(witness.removals[i].field), int(DataFieldObject));
    EXPECT_FALSE(witness.removals[i].value.isValid());
    EXPECT_EQ(witness.removals[i].state, NotificationModel::kFinal);
    EXPECT_TRUE(witness.stillThere[i]) << i;
  }
  EXPECT_EQ(log.mid(0, 4), (QStringList{QStringLiteral("w:aboutToRemove"), QStringLiteral("w:removed"),
                                        QStringLiteral("w:removeFinished"), QStringLiteral("w:aboutToRemove")}));
  EXPECT_FALSE(f.layers->foregroundLayer(photo->id()));
  EXPECT_FALSE(f.layers->imageLayer(backdrop->id()));
  EXPECT_FALSE(f.layers->imageLayer(plain->id()));
}

TEST(MediaActions, OtherDataTypesAndUnknownIdsChangeNothing) {
  Fixture f;
  auto plain = f.addPlain(QStringLiteral("/shoot/logo.png"));
  QStringList log;
  RemovalWitness witness(&log, f.layers);
  witness.setModel(f.model);

  removeImageLayer(f.model, plain->id(), DataTypeMask);
  removeImageLayer(f.model, plain->id(), DataTypeNone);
  clearLayerImage(f.model, QUuid::createUuid());
  removeImageLayer(nullptr, plain->id(), DataTypeImageLayer);
  clearLayerImage(nullptr, plain->id());
  EXPECT_TRUE(log.isEmpty());
  EXPECT_EQ(f.layers->imageLayer(plain->id()), plain);
  EXPECT_EQ(plain->path(), QStringLiteral("/shoot/logo.png"));
}

TEST(MediaActions, ClearingKeepsThePlainLayerWithoutItsImage) {
  Fixture f;
  auto plain = f.addPlain(QStringLiteral("/shoot/logo.png"));
  QStringList log;
  RemovalWitness witness(&log, f.layers);
  witness.setModel(f.model);

  clearLayerImage(f.model, plain->id());
  ASSERT_EQ(witness.removals.size(), 1u);
  EXPECT_EQ(int(witness.removals[0].type), int(DataTypeImageLayer));
  EXPECT_EQ(witness.removals[0].id, plain->id());
  EXPECT_TRUE(witness.stillThere[0]);  // the image was still there when announced
  EXPECT_EQ(f.layers->imageLayer(plain->id()), plain);
  EXPECT_TRUE(plain->path().isEmpty());
  EXPECT_EQ(plain->name(), QStringLiteral("Layer #1"));
}

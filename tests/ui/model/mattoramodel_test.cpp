/*
 * Checks which records MattoraModel posts when render results or fits change, along with
 * WindowSystemModel, the layer-kind mapping and the payload metatypes. In the fixture, a Recorder
 * subscribed to the model collects what it posts, while a FakeFitting decides which layers exist
 * and whether a fit changes them. A test scripts the fake, calls a notify method, then compares
 * the fits applied and the records posted, since a fit may be applied without any record. heard()
 * empties the recorder on each call, so every comparison covers only what was posted since the one
 * before.
 */
#include "ui/model/mattoramodel.h"

#include <QMetaType>
#include <QUuid>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "modeltestsupport.h"
#include "ui/model/layerfitting.h"
#include "ui/model/metatypes.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/screentype.h"
#include "ui/model/windowsystemmodel.h"

namespace mtr::ui::common {
namespace {

using test::Recorder;

// The document classes are only ever handled by pointer here; a stand-in
// pointer (shared ownership of a plain int, never dereferenced) lets the
// tests tell projects and layers apart without building them.
template <class T>
std::shared_ptr<T> token() {
  // Each call allocates its own int, so two live tokens have different addresses and compare
  // unequal. The aliasing constructor keeps the int as the owned object: releasing the last copy
  // frees an int and never runs a destructor of T.
  auto owner = std::make_shared<int>(0);
  return std::shared_ptr<T>(owner, reinterpret_cast<T*>(owner.get()));
}

// A scripted fitting: which layers exist, what the overlay's fit is and
// which layers a fit changes; records every fit it is asked to apply.
class FakeFitting : public LayerFitting {
public:
  // Empty stands for no fit at all, which is different from 0, a real fit value that gets applied.
  std::optional<int> overlay;
  bool overlayChanges = false;
  std::vector<Layer> layers;
  // A layer without an entry counts as unchanged by its fit.
  std::map<app::ImageLayer*, bool> layerChanges;
  std::vector<int> overlayFits;
  std::vector<app::ImageLayer*> fittedLayers;

  std::optional<int> overlayFit(const std::shared_ptr<app::Project>&) override { return overlay; }
  bool applyLayerFit(const std::shared_ptr<app::Project>&, int fit) override {
    overlayFits.push_back(fit);
    // The call is recorded before the scripted answer is returned, so a fit that changes nothing
    // still shows up in overlayFits.
    return overlayChanges;
  }
  bool applyLayerFit(const std::shared_ptr<app::Project>&, const std::shared_ptr<app::ImageLayer>& layer) override {
    fittedLayers.push_back(layer.get());
    // Looks up with find rather than operator[], so asking about an unscripted layer adds no entry
    // to the map.
    const auto it = layerChanges.find(layer.get());
    return it != layerChanges.end() && it->second;
  }
  std::vector<Layer> imageLayers(const std::shared_ptr<app::Project>&) override { return layers; }
};

class MattoraModelTest : public ::testing::Test {
protected:
  void SetUp() override {
    document = std::make_shared<MtrDocument>();
    // project() gives access to the document's own pointer, so assigning through it swaps the
    // project without telling the model. Later tests use the same way to replace or clear it.
    document->project() = token<app::Project>();
    model = std::make_shared<MattoraModel>(document);
    fitting = std::make_shared<FakeFitting>();
    // The fitting is handed over separately from the document; the fit operations need both, as a
    // later test shows by removing one at a time.
    model->setLayerFitting(fitting);
    view.setModel(model, {DataTypeDocument}, 0);
  }

  // The records the view heard, as {field, value}; each checked to be a
  // final document record with the document's id.
  std::vector<std::pair<int, QVariant>> heard() {
    std::vector<std::pair<int, QVariant>> result;
    for (const Notification& n : view.records) {
      EXPECT_EQ(n.type, DataTypeDocument);
      EXPECT_EQ(n.id, document->id());
      EXPECT_EQ(n.state, 1);
      result.emplace_back(n.field, n.value);
    }
    // Cleared so that the next call starts from nothing; a loop over cases would otherwise see the
    // records of earlier cases again.
    view.records.clear();
    return result;
  }

  static QVariant data(int layer, int stage, int cacheType) {
    return QVariant::fromValue(RenderLayerData(layer, stage, cacheType));
  }

  std::shared_ptr<MtrDocument> document;
  std::shared_ptr<MattoraModel> model;
  std::shared_ptr<FakeFitting> fitting;
  // Declared last and therefore destroyed first, while the fixture still holds the model and the
  // document.
  Recorder<ModelObserverAdaptor<MattoraModel>> view{"view", nullptr};
};

using Heard = std::vector<std::pair<int, QVariant>>;

TEST_F(MattoraModelTest, PostingOperationsSendDocumentRecords) {
  const QUuid layer = QUuid::createUuid();
  struct Case {
    std::function<void(MattoraModel&)> post;
    Heard expected;
  };
  // Foreground and composite changes carry the same kind of payload, layer 1 at stage 5, so only
  // the field tells them apart: 1306 for the foreground, 1309 for the composite.
  const std::vector<Case> cases = {
      {[](MattoraModel& m) { m.notifyLayerRenderChanged({3, 1, 1001}); }, {{1305, data(3, 1, 1001)}}},
      {[](MattoraModel& m) { m.notifyForegroundRenderChanged(1000); }, {{1306, data(1, 5, 1000)}}},
      {[](MattoraModel& m) { m.notifyCompositeRenderChanged(1001); }, {{1309, data(1, 5, 1001)}}},
      {[](MattoraModel& m) { m.notifyLayerRenderUpdated({0, 3, 1000}); }, {{1308, data(0, 3, 1000)}}},
      {[](MattoraModel& m) { m.notifyCompositeInvalid(); }, {{1310, QVariant()}}},
      // A null id means every layer's masks and travels as no value at all.
      {[](MattoraModel& m) { m.notifyAlphaMasksInvalid(QUuid()); }, {{1311, QVariant()}}},
      {[&](MattoraModel& m) { m.notifyAlphaMasksInvalid(layer); }, {{1311, QVariant::fromValue(layer)}}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // Posts through the model the adaptor returns, so the typed model() accessor is exercised
    // along with the operation.
    cases[i].post(*view.model());
    EXPECT_EQ(heard(), cases[i].expected) << "case " << i;
  }
}

TEST_F(MattoraModelTest, LayerFitPostsWhenChangedOrFinalAndAsked) {
  const auto layer = token<app::ImageLayer>();
  struct Case {
    bool changes;
    int cacheType;
    bool post;
    bool posts;
  };
  // The return value and the records follow one rule: post is set, and either the fit changed
  // something or the cache type is 1000. For {false, 1001, true} neither half of the second
  // condition holds, so the result is false and nothing is posted.
  const std::vector<Case> cases = {
      {false, 1000, true, true},  // a final value re-renders even without a change
      {false, 1001, true, false},
      {true, 1001, true, true},
      {true, 1000, false, false},  // fitted all the same, but silent
      {false, 1000, false, false},
  };
  for (const Case& c : cases) {
    fitting->layerChanges[layer.get()] = c.changes;
    fitting->fittedLayers.clear();
    EXPECT_EQ(model->notifyLayerFitChanged(layer, c.cacheType, c.post), c.posts);
    // Expected in all five cases, the silent ones included: the fit is applied whatever post says.
    EXPECT_EQ(fitting->fittedLayers, std::vector<app::ImageLayer*>{layer.get()});
    // One fit sends two records with the same payload, 1305 first and 1308 second; the comparison
    // fails if they are swapped.
    const Heard expected = c.posts ? Heard{{1305, data(3, 2, c.cacheType)}, {1308, data(3, 2, c.cacheType)}}
                                   : Heard{};
    EXPECT_EQ(heard(), expected) << c.changes << c.cacheType << c.post;
  }
}

TEST_F(MattoraModelTest, OverlayFitFollowsTheSameRuleAndSkipsHandPlacedOverlays) {
  struct Case {
    std::optional<int> fit;
    bool changes;
    int cacheType;
    bool post;
    bool applied;
    bool posts;
  };
  // Fits 0, 1 and 2 are applied, while 3 and an empty fit are not. The last two cases have a
  // change, the final cache type and post all set, so the fit value alone is what keeps them
  // silent.
  const std::vector<Case> cases = {
      {0, false, 1000, true, true, true},
      {1, false, 1001, true, true, false},
      {2, true, 1001, true, true, true},
      {0, true, 1000, false, true, false},
      {3, true, 1000, true, false, false},  // placed by hand: nothing is fitted
      {std::nullopt, true, 1000, true, false, false},  // no overlay or no fit item
  };
  for (const Case& c : cases) {
    fitting->overlay = c.fit;
    fitting->overlayChanges = c.changes;
    fitting->overlayFits.clear();
    EXPECT_EQ(model->notifyOverlayFitChanged(c.cacheType, c.post), c.posts);
    // The empty optional is never dereferenced, because applied is false in that case.
    EXPECT_EQ(fitting->overlayFits, c.applied ? std::vector<int>{*c.fit} : std::vector<int>{});
    const Heard expected = c.posts ? Heard{{1305, data(2, 2, c.cacheType)}, {1308, data(2, 2, c.cacheType)}}
                                   : Heard{};
    EXPECT_EQ(heard(), expected);
  }
}

TEST_F(MattoraModelTest, AllLayersFitWalksPlainLayersAndRecompositesOnce) {
  const auto background = token<app::ImageLayer>();
  const auto foreground = token<app::ImageLayer>();
  const auto overlay = token<app::ImageLayer>();
  const auto first = token<app::ImageLayer>();
  const auto second = token<app::ImageLayer>();
  // The plain layers, kind 3, stand at both ends with the other kinds between them, so the walk
  // has to skip by kind and carry on to the end of the list.
  fitting->layers = {{3, first}, {0, background}, {1, foreground}, {2, overlay}, {3, second}};
  fitting->layerChanges = {{first.get(), false}, {second.get(), true}};
  const std::vector<app::ImageLayer*> plain = {first.get(), second.get()};

  model->notifyAllLayersFitChanged(1001, true);  // only the second changed
  EXPECT_EQ(fitting->fittedLayers, plain);
  // Unlike a single layer's fit, no 1308 follows each layer; one 1309 after the last layer covers
  // them all.
  EXPECT_EQ(heard(), (Heard{{1305, data(3, 2, 1001)}, {1309, data(1, 5, 1001)}}));

  fitting->fittedLayers.clear();
  model->notifyAllLayersFitChanged(1000, true);  // final: both post
  EXPECT_EQ(fitting->fittedLayers, plain);
  EXPECT_EQ(heard(), (Heard{{1305, data(3, 2, 1000)}, {1305, data(3, 2, 1000)}, {1309, data(1, 5, 1000)}}));

  fitting->fittedLayers.clear();
  model->notifyAllLayersFitChanged(1000, false);
  EXPECT_EQ(fitting->fittedLayers, plain);
  EXPECT_TRUE(heard().empty());

  // Now neither layer changes, and 1001 is not final, so no layer posts.
  fitting->layerChanges[second.get()] = false;
  model->notifyAllLayersFitChanged(1001, true);  // nothing changed: no composite either
  EXPECT_TRUE(heard().empty());
}

TEST_F(MattoraModelTest, FitOperationsNeedAProjectAndTheFittingServices) {
  const auto layer = token<app::ImageLayer>();
  // An overlay fit of 0 and a plain layer, asked for with 1000 and post set, would post even
  // without a change. The silence below can therefore only come from the missing project or
  // fitting.
  fitting->overlay = 0;
  fitting->layers = {{3, layer}};

  document->project().reset();
  EXPECT_FALSE(model->notifyOverlayFitChanged(1000, true));
  EXPECT_FALSE(model->notifyLayerFitChanged(layer, 1000, true));
  model->notifyAllLayersFitChanged(1000, true);
  EXPECT_TRUE(fitting->overlayFits.empty());
  EXPECT_TRUE(fitting->fittedLayers.empty());

  document->project() = token<app::Project>();
  model->setLayerFitting(nullptr);
  EXPECT_FALSE(model->notifyOverlayFitChanged(1000, true));
  EXPECT_FALSE(model->notifyLayerFitChanged(layer, 1000, true));
  model->notifyAllLayersFitChanged(1000, true);
  // Covers both halves of the test, as heard() was not called after the first.
  EXPECT_TRUE(heard().empty());
}

TEST_F(MattoraModelTest, ProjectIsReadFromTheDocumentOnEveryCall) {
  EXPECT_EQ(view.model(), model);
  EXPECT_EQ(model->document(), document);
  EXPECT_EQ(model->project(), document->project());
  const auto replacement = token<app::Project>();
  document->project() = replacement;  // the shell opens another project
  EXPECT_EQ(model->project(), replacement);
  document->project().reset();
  EXPECT_EQ(model->project(), nullptr);
}

// Records the typed models an adaptor is told about.
class TypedChangeRecorder : public ModelObserverAdaptor<ui::WindowSystemModel> {
public:
  // Keeps both pointers in order, so attaching reads as {nullptr, model} and detaching as {model,
  // nullptr}.
  void modelChanged(std::shared_ptr<ui::WindowSystemModel> previous,
                    std::shared_ptr<ui::WindowSystemModel> current) override {
    changes.emplace_back(previous, current);
  }
  std::vector<std::pair<std::shared_ptr<ui::WindowSystemModel>, std::shared_ptr<ui::WindowSystemModel>>> changes;
};

TEST(WindowSystemModelTest, KeepsTheScreenAndTellsAdaptorsTheTypedModel) {
  auto document = std::make_shared<MtrDocument>();
  auto model = std::make_shared<ui::WindowSystemModel>(document);
  EXPECT_EQ(model->screen(), ScreenHome);
  EXPECT_EQ(model->document(), document);
  model->setScreen(ScreenEdit);
  EXPECT_EQ(model->screen(), ScreenEdit);

  TypedChangeRecorder window;
  window.setModel(model, {DataTypeWindowSystem}, 0);
  EXPECT_EQ(window.model(), model);
  window.setModel(nullptr);
  using Change = std::pair<std::shared_ptr<ui::WindowSystemModel>, std::shared_ptr<ui::WindowSystemModel>>;
  EXPECT_EQ(window.changes, (std::vector<Change>{{nullptr, model}, {model, nullptr}}));
}

TEST(WindowSystemModelTest, AdaptorDestroyedInsideItsOwnDeliveryDetaches) {
  auto model = std::make_shared<ui::WindowSystemModel>(std::make_shared<MtrDocument>());
  const std::weak_ptr<ui::WindowSystemModel> watch = model;
  QStringList log;
  auto toolbox = std::make_unique<Recorder<ModelObserverAdaptor<ui::WindowSystemModel>>>("toolbox", &log);
  Recorder<ModelObserverAdaptor<ui::WindowSystemModel>> ribbon("ribbon", &log);
  toolbox->setModel(model, {DataTypeWindowSystem}, 0);
  ribbon.setModel(model, {DataTypeWindowSystem}, 0);
  // The toolbox closes itself when the screen changes.
  toolbox->onNotified = [&toolbox](const Notification&) { toolbox.reset(); };
  model->notify(Notification(DataTypeWindowSystem, model->document()->id(), DataFieldScreen,
                             QVariant::fromValue(ScreenHelp)));
  model->notify(Notification(DataTypeWindowSystem, model->document()->id(), DataFieldScreen,
                             QVariant::fromValue(ScreenEdit)));
  // The first notification reaches both adaptors and the second only the ribbon, which makes three
  // entries.
  EXPECT_EQ(log, QStringList({"toolbox:notified", "ribbon:notified", "ribbon:notified"}));
  EXPECT_EQ(model->immediateObservers().size(), 1);
  // Drops the test's own reference, leaving the adaptor's as the one that keeps the model alive.
  model.reset();
  EXPECT_FALSE(watch.expired());  // the ribbon still holds it
}

TEST(NotificationVocabularyTest, LayerKindsMapToDataTypes) {
  // The types do not follow the order of the kinds: 0 gives 1103 and 1 gives 1102. Kinds outside 0
  // to 3, negative ones included, fall back to 1000.
  const std::vector<std::pair<int, int>> cases = {{0, 1103}, {1, 1102}, {2, 1104}, {3, 1105},
                                                  {7, 1000}, {-1, 1000}, {4, 1000}};
  for (const auto& [kind, type] : cases) EXPECT_EQ(dataTypeForLayerType(kind), type) << kind;
}

TEST(NotificationVocabularyTest, PayloadTypesAreKnownByTheirNames) {
  // Has to come first, because a lookup by name finds only types already registered.
  registerNotificationMetaTypes();
  for (const char* name : {"QUuid", "mtr::ui::common::RenderLayerData", "mtr::ui::common::ScreenType",
                           "Qt::SortOrder", "Qt::Alignment", "mtr::app::TreeViewType",
                           "mtr::app::ArrangedBySorting"}) {
    EXPECT_TRUE(QMetaType::fromName(name).isValid()) << name;
  }
  EXPECT_EQ(QMetaType::fromName("mtr::ui::common::RenderLayerData"), QMetaType::fromType<RenderLayerData>());
  // Qt::Alignment is an alias of a QFlags type, so the alias must lead to the same metatype as the
  // type itself.
  EXPECT_EQ(QMetaType::fromName("Qt::Alignment"), QMetaType::fromType<Qt::Alignment>());

  const QVariant value = QVariant::fromValue(RenderLayerData(2, 2, 1001));
  ASSERT_TRUE(value.canConvert<RenderLayerData>());
  EXPECT_EQ(value.value<RenderLayerData>(), RenderLayerData(2, 2, 1001));
  EXPECT_EQ(value, QVariant::fromValue(RenderLayerData(2, 2, 1001)));
  // Variants holding this payload compare by content, down to the cache type. The record
  // comparisons in the model tests depend on that.
  EXPECT_NE(value, QVariant::fromValue(RenderLayerData(2, 2, 1000)));
}

}  // namespace
}  // namespace mtr::ui::common

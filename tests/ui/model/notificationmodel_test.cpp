/*
 * Pins down how a CommonModel delivers records, insertions, removals and groups to its observers,
 * and in what order. Recorders write their calls into a log, and the tests compare that log or the
 * kept records with the expected sequence. A record goes to the immediate observers first and to
 * the throttled ones after them, subject to filters, blocking and, for interim records to
 * throttled observers, a time window; groups pass the filters by. A clock moved by hand replaces
 * real time where timing matters. The later tests add, remove or destroy observers from inside a
 * delivery, while the model is still working through its list.
 */
#include "ui/model/commonmodel.h"

#include <QStringList>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "modeltestsupport.h"

namespace mtr::ui::common {
namespace {

using test::Recorder;

// These flags choose the list an observer is put in: zero means the immediate list, kThrottled the
// throttled one.
constexpr int kImmediate = 0;
constexpr int kThrottled = NotificationModel::kThrottled;

// Final by default, so the time window cannot withhold the record from a throttled observer in
// tests that leave the real clock in place.
Notification record(DataType type, int state = NotificationModel::kFinal, DataField field = DataFieldCanvasLayout) {
  return Notification(type, QUuid(), field, QVariant(), state);
}

// A model that logs its hooks into the same log as the observers.
class HookedModel : public CommonModel {
public:
  // The log is borrowed. The tests declare it before the model, so it is destroyed after it.
  explicit HookedModel(QStringList* log) : m_log(log) {}

protected:
  void beforeInsert(const Notification&) override { m_log->append("hook:beforeInsert"); }
  void afterInsert(const Notification&) override { m_log->append("hook:afterInsert"); }
  void beforeRemove(const Notification&) override { m_log->append("hook:beforeRemove"); }
  void afterRemove(const Notification&) override { m_log->append("hook:afterRemove"); }
  void beforeNotify(const Notification&) override { m_log->append("hook:beforeNotify"); }
  void afterNotify(const Notification&) override { m_log->append("hook:afterNotify"); }
  void beforeGroup(const NotificationGroup&) override { m_log->append("hook:beforeGroup"); }
  void afterGroup(const NotificationGroup&) override { m_log->append("hook:afterGroup"); }

private:
  QStringList* m_log;
};

// A clock the test moves by hand, installed on the model.
struct ManualClock {
  qint64 now = 0;
  void install(CommonModel& model) {
    // The lambda keeps the address of this ManualClock, so the clock must stay where it is for as
    // long as the model delivers records. Installing it at 0 also sets the point from which the
    // first interval is counted.
    model.setClock([this] { return now; });
  }
};

TEST(NotificationModelTest, FiltersSelectByDataType) {
  struct Case {
    QSet<DataType> filter;
    DataType posted;
    bool received;
  };
  const std::vector<Case> cases = {
      {{}, DataTypeMask, true},  // an empty filter accepts every type
      {{}, DataTypeNone, true},
      {{DataTypeDocument}, DataTypeDocument, true},
      {{DataTypeDocument}, DataTypeMask, false},
      {{DataTypeApplication, DataTypeBackgroundLayer}, DataTypeBackgroundLayer, true},
      {{DataTypeApplication, DataTypeBackgroundLayer}, DataTypeForegroundLayer, false},
  };
  for (const Case& c : cases) {
    // Filtering must not depend on the list, so the cases run once for an immediate and once for a
    // throttled observer.
    for (int flags : {kImmediate, kThrottled}) {
      auto model = std::make_shared<CommonModel>();
      Recorder<> observer("o", nullptr);
      observer.setModel(model, c.filter, flags);
      model->notify(record(c.posted));
      // The recorder keeps records in notified() alone, so the insertion and the removal must
      // leave the count at 1 for an accepted type. An insertion that also arrived as a plain
      // record would make it 2.
      model->notifyInserted(record(c.posted));
      model->notifyRemoved(record(c.posted));
      EXPECT_EQ(observer.records.size(), c.received ? 1u : 0u) << c.posted << " flags " << flags;
      EXPECT_EQ(model->acceptsNotification(c.posted, &observer), c.received);
    }
  }
}

// Blocking silences an observer without detaching it. Both observers stay registered with empty
// filters, so the flag is the one thing that can keep the log empty.
TEST(NotificationModelTest, BlockedObserverReceivesNeitherRecordsNorGroups) {
  auto model = std::make_shared<CommonModel>();
  QStringList log;
  Recorder<> immediate("i", &log);
  Recorder<> throttled("t", &log);
  immediate.setModel(model, {}, kImmediate);
  throttled.setModel(model, {}, kThrottled);
  immediate.setBlocked(true);
  throttled.setBlocked(true);

  model->notify(record(DataTypeDocument));
  model->notifyInserted(record(DataTypeDocument));
  model->notifyRemoved(record(DataTypeDocument));
  model->notifyGroup(NotificationGroup());
  EXPECT_TRUE(log.isEmpty()) << log.join(' ').toStdString();

  immediate.setBlocked(false);
  model->notify(record(DataTypeDocument));
  // A single entry shows that records posted during the block are dropped and not delivered late.
  // The throttled observer is still blocked and adds nothing.
  EXPECT_EQ(log, QStringList{"i:notified"});
}

TEST(NotificationModelTest, RegistrationKeepsTheFirstListAndFilterAndIgnoresStrangers) {
  // A model on the stack cannot be given to setModel, which takes a shared_ptr, so this test
  // registers through addObserver and removes its observers by hand.
  CommonModel model;
  Recorder<> a("a", nullptr);
  Recorder<> b("b", nullptr);
  Recorder<> stranger("s", nullptr);
  model.addObserver(&a, {DataTypeMask}, kImmediate);
  model.addObserver(&b, {}, kThrottled);

  model.addObserver(&a, {DataTypeDocument}, kThrottled);  // already registered: nothing changes
  model.addObserver(&b, {DataTypeMask}, kImmediate);
  EXPECT_EQ(model.immediateObservers(), QVector<Observer*>{&a});
  EXPECT_EQ(model.throttledObservers(), QVector<Observer*>{&b});
  // Had the second registration replaced the filter, a would now accept documents and refuse
  // masks. For b, the empty filter of the first call still lets documents through.
  EXPECT_TRUE(model.acceptsNotification(DataTypeMask, &a));
  EXPECT_FALSE(model.acceptsNotification(DataTypeDocument, &a));
  EXPECT_TRUE(model.acceptsNotification(DataTypeDocument, &b));

  // Removing an observer that was never added must leave both lists as they were.
  model.removeObserver(&stranger);
  EXPECT_EQ(model.immediateObservers(), QVector<Observer*>{&a});
  EXPECT_EQ(model.throttledObservers(), QVector<Observer*>{&b});

  model.removeObserver(&b);
  EXPECT_TRUE(model.throttledObservers().isEmpty());
  model.removeObserver(&a);
  EXPECT_TRUE(model.immediateObservers().isEmpty());
}

// Records the models it is told about.
class ModelChangeRecorder : public Observer {
public:
  void modelChanged(std::shared_ptr<CommonModel> previous, std::shared_ptr<CommonModel> current) override {
    // The pairs hold shared pointers, so a model named here lives at least as long as the recorder
    // does.
    changes.emplace_back(previous, current);
  }
  std::vector<std::pair<std::shared_ptr<CommonModel>, std::shared_ptr<CommonModel>>> changes;
};

TEST(NotificationModelTest, SetModelMovesBetweenModelsAndReattachingMovesToTheEnd) {
  auto first = std::make_shared<CommonModel>();
  auto second = std::make_shared<CommonModel>();
  ModelChangeRecorder observer;
  Recorder<> other("other", nullptr);

  observer.setModel(first, {DataTypeMask}, kImmediate);
  other.setModel(first, {}, kImmediate);
  EXPECT_EQ(first->immediateObservers(), (QVector<Observer*>{&observer, &other}));

  // The same model again: to the end of the list, new filter, told (model, model).
  observer.setModel(first, {DataTypeDocument}, kImmediate);
  EXPECT_EQ(first->immediateObservers(), (QVector<Observer*>{&other, &observer}));
  EXPECT_TRUE(first->acceptsNotification(DataTypeDocument, &observer));
  EXPECT_FALSE(first->acceptsNotification(DataTypeMask, &observer));

  // One call has to do both halves of the move: take the observer off the first model's list and
  // enter it on the second, this time among the throttled ones.
  observer.setModel(second, {}, kThrottled);
  EXPECT_EQ(first->immediateObservers(), QVector<Observer*>{&other});
  EXPECT_EQ(second->throttledObservers(), QVector<Observer*>{&observer});
  EXPECT_EQ(observer.model(), second);

  // A null model is the way to detach: the observer leaves the list and is told (second, nullptr).
  observer.setModel(nullptr);
  EXPECT_TRUE(second->throttledObservers().isEmpty());
  EXPECT_EQ(observer.model(), nullptr);

  using Change = std::pair<std::shared_ptr<CommonModel>, std::shared_ptr<CommonModel>>;
  // Four setModel calls give four pairs. The second has the same model on both sides, so a call
  // that changes nothing but the filter and the position is reported too.
  const std::vector<Change> expected = {
      {nullptr, first}, {first, first}, {first, second}, {second, nullptr}};
  EXPECT_EQ(observer.changes, expected);
}

TEST(NotificationModelTest, AttachedObserverKeepsItsModelAlive) {
  auto model = std::make_shared<CommonModel>();
  // A weak pointer watches the model without adding to its reference count, which would hide what
  // the test is after.
  const std::weak_ptr<CommonModel> watch = model;
  auto observer = std::make_unique<Recorder<>>("o", nullptr);
  observer->setModel(model);
  // From here on the observer holds the last strong reference.
  model.reset();
  ASSERT_FALSE(watch.expired());
  observer.reset();  // detaches, then lets go of the last reference
  EXPECT_TRUE(watch.expired());
}

// Interim records posted while the clock moves: the immediate observer hears
// all of them, the throttled one at most one per 33 ms counted from the last
// interim delivery to it, and every final record at once.
TEST(NotificationModelTest, ThrottledObserverGetsInterimRecordsAtMostEvery33Ms) {
  struct Post {
    qint64 at;
    int state;
    bool throttledReceives;
  };
  // Time 0 is the reading when the clock was installed (as construction is
  // with the real clock), so the interval counts from there.
  const std::vector<Post> posts = {
      {10, 0, false}, {20, 0, false},
      {33, 0, true},   // exactly 33 ms: delivered; the window restarts at 33
      {43, 0, false}, {53, 0, false},
      {60, 1, true},   // final: always, and the window still counts from 33
      {66, 0, true},   // 66 - 33 = 33; had the final restarted it, 6 ms would have passed
      {70, 1, true},  {71, 1, true},
      {98, 0, false},  // 32 ms
      {99, 0, true},
      {200, 2, true},  // anything but 1 is interim, and 101 ms have passed
      {210, 2, false},
  };
  auto model = std::make_shared<CommonModel>();
  ManualClock clock;
  clock.install(*model);
  Recorder<> immediate("i", nullptr);
  Recorder<> throttled("t", nullptr);
  immediate.setModel(model, {}, kImmediate);
  throttled.setModel(model, {}, kThrottled);
  // The times in the table are worked out for 33 ms, so another interval ends the test here
  // instead of failing on a list that no longer fits.
  ASSERT_EQ(model->throttleInterval(), 33);

  std::vector<qint64> expected;
  for (const Post& post : posts) {
    clock.now = post.at;
    Notification n = record(DataTypeDocument, post.state);
    // The posting time travels as the value, so a wrong delivery shows up in the comparison as the
    // moment at which it happened.
    n.value = post.at;
    model->notify(n);
    if (post.throttledReceives) expected.push_back(post.at);
  }
  std::vector<qint64> received;
  for (const Notification& n : throttled.records) received.push_back(n.value.toLongLong());
  EXPECT_EQ(received, expected);
  // The immediate observer hears all thirteen posts, interim or final, whatever the clock says.
  EXPECT_EQ(immediate.records.size(), posts.size());
}

// The window is counted from the clock as read after the observer returns. A slow observer thus
// gets a full interval to itself before the next interim record, instead of being called again
// almost at once.
TEST(NotificationModelTest, ThrottleWindowStartsAfterTheDeliveryHasFinished) {
  auto model = std::make_shared<CommonModel>();
  ManualClock clock;
  clock.install(*model);
  Recorder<> throttled("t", nullptr);
  throttled.setModel(model, {}, kThrottled);
  // The observer's work takes 20 ms (a render of the preview).
  throttled.onNotified = [&clock](const Notification&) { clock.now += 20; };

  // 40 ms have passed since the clock was installed at 0, which is more than 33, so the first
  // interim record goes through.
  clock.now = 40;
  model->notify(record(DataTypeDocument, NotificationModel::kInterim));  // delivered; ends at 60
  clock.now = 90;  // 50 ms after the start of the delivery, 30 after its end
  model->notify(record(DataTypeDocument, NotificationModel::kInterim));
  EXPECT_EQ(throttled.records.size(), 1u);
  // 93 - 60 = 33, so this one is delivered. At 90 it was 30, and the record was withheld, though
  // counting from the start of the delivery would have given 50.
  clock.now = 93;
  model->notify(record(DataTypeDocument, NotificationModel::kInterim));
  EXPECT_EQ(throttled.records.size(), 2u);
}

TEST(NotificationModelTest, InsertAndRemoveDeliverPhaseByPhaseWithHooksAround) {
  QStringList log;
  auto model = std::make_shared<HookedModel>(&log);
  ManualClock clock;
  clock.install(*model);
  Recorder<> a("a", &log);
  Recorder<> b("b", &log);
  Recorder<> t("t", &log);
  a.setModel(model, {}, kImmediate);
  // Registered between a and b, yet it comes last in the logs below: the immediate list is worked
  // through before the throttled one, whatever the order of registration across the two.
  t.setModel(model, {}, kThrottled);
  b.setModel(model, {}, kImmediate);

  // Interim and within the interval: insertions and removals ignore the time rule.
  model->notifyInserted(record(DataTypeMask, NotificationModel::kInterim));
  // An insertion has three phases, and a phase is completed for the observers concerned before the
  // next one begins. The throttled observer takes part in the middle phase alone; the phases
  // before and after it go to immediate observers.
  EXPECT_EQ(log, QStringList({"hook:beforeInsert", "a:aboutToInsert", "b:aboutToInsert", "a:inserted",
                              "b:inserted", "t:inserted", "a:insertFinished", "b:insertFinished",
                              "hook:afterInsert"}));
  log.clear();
  model->notifyRemoved(record(DataTypeMask, NotificationModel::kInterim));
  EXPECT_EQ(log, QStringList({"hook:beforeRemove", "a:aboutToRemove", "b:aboutToRemove", "a:removed",
                              "b:removed", "t:removed", "a:removeFinished", "b:removeFinished",
                              "hook:afterRemove"}));
  log.clear();
  // This record is final. The clock still stands at 0, so an interim one would not reach t.
  model->notify(record(DataTypeMask));
  EXPECT_EQ(log, QStringList({"hook:beforeNotify", "a:notified", "b:notified", "t:notified",
                              "hook:afterNotify"}));
}

TEST(NotificationModelTest, SuppressedHooksAndDisabledModel) {
  QStringList log;
  auto model = std::make_shared<HookedModel>(&log);
  Recorder<> a("a", &log);
  a.setModel(model);

  // Suppression silences the model's own hooks around records, insertions and removals, while the
  // observers are still called as usual.
  model->setHooksSuppressed(true);
  model->notify(record(DataTypeMask));
  model->notifyInserted(record(DataTypeMask));
  model->notifyRemoved(record(DataTypeMask));
  model->notifyGroup(NotificationGroup());  // the group hooks run regardless
  EXPECT_EQ(log, QStringList({"a:notified", "a:aboutToInsert", "a:inserted", "a:insertFinished",
                              "a:aboutToRemove", "a:removed", "a:removeFinished", "hook:beforeGroup",
                              "a:group", "hook:afterGroup"}));

  log.clear();
  model->setHooksSuppressed(false);
  // Disabling stops more than suppression does: observers and hooks both stay silent although the
  // hooks are allowed again, and a posted group is not remembered either.
  model->setEnabled(false);
  model->notify(record(DataTypeMask));
  model->notifyInserted(record(DataTypeMask));
  model->notifyRemoved(record(DataTypeMask));
  NotificationGroup g;
  // The group posted earlier had the default type, so a model that kept this one while disabled
  // would show DataTypeMask as the type of its last group.
  g.type = DataTypeMask;
  model->notifyGroup(g);
  EXPECT_TRUE(log.isEmpty()) << log.join(' ').toStdString();
  EXPECT_EQ(model->lastGroup().type, DataTypeNone);
}

// A group reaches observers whose filter does not name its type, and it travels reduced: type, id
// and ids survive, while state and value are reset. The copy the model keeps as its last group is
// reduced in the same way.
TEST(NotificationModelTest, GroupsReachEveryObserverPlainAndAreKept) {
  auto model = std::make_shared<CommonModel>();
  ManualClock clock;
  clock.install(*model);
  Recorder<> filtered("f", nullptr);
  Recorder<> throttled("t", nullptr);
  filtered.setModel(model, {DataTypeCanvas}, kImmediate);
  throttled.setModel(model, {DataTypeCanvas}, kThrottled);

  EXPECT_EQ(model->lastGroup().type, DataTypeNone);
  EXPECT_TRUE(model->lastGroup().id.isNull());

  NotificationGroup g;
  g.type = DataTypeMask;  // outside both filters
  g.id = QUuid::createUuid();
  g.ids.insert(3, {QUuid::createUuid()});
  // State and value are set to something other than the defaults so that the reset can be seen: 1
  // must come back as 0, and 42 as an invalid variant.
  g.state = 1;
  g.value = 42;
  model->notifyGroup(g);

  for (const Recorder<>* observer : {&filtered, &throttled}) {
    ASSERT_EQ(observer->groups.size(), 1u);
    const NotificationGroup& got = observer->groups.front();
    EXPECT_EQ(got.type, DataTypeMask);
    EXPECT_EQ(got.id, g.id);
    EXPECT_EQ(got.ids, g.ids);
    EXPECT_EQ(got.state, 0);
    EXPECT_FALSE(got.value.isValid());
  }
  EXPECT_EQ(model->lastGroup().id, g.id);
  EXPECT_EQ(model->lastGroup().ids, g.ids);
  EXPECT_EQ(model->lastGroup().state, 0);
  EXPECT_FALSE(model->lastGroup().value.isValid());
}

TEST(NotificationModelTest, ObserverMayPostDuringDeliveryAndNewcomersWaitForTheNextPhase) {
  QStringList log;
  auto model = std::make_shared<CommonModel>();
  Recorder<> poster("poster", &log);
  Recorder<> listener("listener", &log);
  Recorder<> newcomer("newcomer", &log);
  // The filter keeps the nested mask record away from the poster itself, so posting from inside
  // its own callback does not call it again.
  poster.setModel(model, {DataTypeDocument}, kImmediate);
  listener.setModel(model, {}, kImmediate);
  poster.onNotified = [&](const Notification& n) {
    if (n.field != DataFieldCanvasLayout) return;
    // Registering here changes the model's list in the middle of the outer phase, which goes on
    // over the copy it made when it began.
    newcomer.setModel(model, {}, kImmediate);
    model->notify(record(DataTypeMask, NotificationModel::kFinal, DataFieldMaskFeather));
  };

  model->notify(record(DataTypeDocument));
  // The nested record reaches the listener (and the newcomer, a new record)
  // before the outer one; the outer phase's copy does not hold the newcomer.
  EXPECT_EQ(log, QStringList({"poster:notified", "listener:notified", "newcomer:notified",
                              "listener:notified"}));
  // The nested notify runs to its end inside the poster's callback, so the listener sees the inner
  // record first and the one that caused it second.
  ASSERT_EQ(listener.records.size(), 2u);
  EXPECT_EQ(listener.records[0].field, DataFieldMaskFeather);
  EXPECT_EQ(listener.records[1].field, DataFieldCanvasLayout);

  log.clear();
  poster.onNotified = nullptr;
  // The newcomer was registered before this phase began, so it is in the copy now and comes last.
  model->notify(record(DataTypeDocument));
  EXPECT_EQ(log, QStringList({"poster:notified", "listener:notified", "newcomer:notified"}));
}

TEST(NotificationModelTest, ObserverRemovedDuringAPhaseIsNotCalledAgain) {
  for (int victimFlags : {kImmediate, kThrottled}) {
    QStringList log;
    auto model = std::make_shared<CommonModel>();
    Recorder<> remover("remover", &log);
    Recorder<> victim("victim", &log);
    remover.setModel(model, {}, kImmediate);
    // The victim comes after the remover under both flags, either later in the same list or in the
    // throttled list, so it is removed before its turn.
    victim.setModel(model, {DataTypeMask}, victimFlags);
    remover.onNotified = [&](const Notification&) { model->removeObserver(&victim); };

    // A document record: the victim's filter would refuse it, but once its
    // filter is dropped it must not be taken for an observer without one.
    model->notify(record(DataTypeDocument));
    // The victim's filter would accept this record, so here its removal is what keeps it silent.
    // The remover runs again and asks for the removal of an observer that is already gone, which
    // does no harm.
    model->notify(record(DataTypeMask));
    EXPECT_EQ(log, QStringList({"remover:notified", "remover:notified"})) << victimFlags;
  }
}

TEST(NotificationModelTest, ObserverRemovedAndRegisteredAgainDuringAPhaseWaitsForTheNextOne) {
  QStringList log;
  auto model = std::make_shared<CommonModel>();
  Recorder<> mover("mover", &log);
  Recorder<> moved("moved", &log);
  mover.setModel(model, {}, kImmediate);
  moved.setModel(model, {}, kImmediate);
  mover.onNotified = [&](const Notification&) {
    // After these two calls the same pointer is on the list again and also in the copy the running
    // phase works from. Looking the pointer up in the list would therefore not be enough to skip
    // it; the model has to notice that the registration is a new one.
    model->removeObserver(&moved);
    model->addObserver(&moved, {}, kImmediate);
  };
  model->notify(record(DataTypeDocument));
  EXPECT_EQ(log, QStringList({"mover:notified"}));
  log.clear();
  mover.onNotified = nullptr;
  model->notify(record(DataTypeDocument));
  EXPECT_EQ(log, QStringList({"mover:notified", "moved:notified"}));
}

// Observers destroyed by another observer in the middle of a delivery: each
// detaches in its destructor and is never touched again (AddressSanitizer
// reports any call or flag read on a destroyed one).
TEST(NotificationModelTest, ObserverDestroyedDuringDeliveryIsNeverTouched) {
  QStringList log;
  auto model = std::make_shared<CommonModel>();
  ManualClock clock;
  clock.install(*model);
  Recorder<> killer("killer", &log);
  // Held by unique_ptr so that the killer can end their lives from inside its callback, before
  // either has had its turn.
  auto immediateVictim = std::make_unique<Recorder<>>("iv", &log);
  auto throttledVictim = std::make_unique<Recorder<>>("tv", &log);
  std::unique_ptr<Recorder<>> replacement;
  killer.setModel(model, {}, kImmediate);
  immediateVictim->setModel(model, {}, kImmediate);
  throttledVictim->setModel(model, {}, kThrottled);
  killer.onNotified = [&](const Notification&) {
    immediateVictim.reset();
    throttledVictim.reset();
    // A new observer may land at a freed address; it is new to this phase.
    replacement = std::make_unique<Recorder<>>("new", &log);
    replacement->setModel(model, {}, kImmediate);
  };
  model->notify(record(DataTypeDocument));
  EXPECT_EQ(log, QStringList({"killer:notified"}));
  // Both victims have left their lists through their destructors, and the replacement stands
  // behind the killer, although the record did not reach it.
  EXPECT_EQ(model->immediateObservers(), (QVector<Observer*>{&killer, replacement.get()}));
  EXPECT_TRUE(model->throttledObservers().isEmpty());

  // The same during an insertion: a victim destroyed in the aboutToInsert
  // phase gets none of the later phases.
  log.clear();
  killer.onNotified = nullptr;
  std::unique_ptr<Recorder<>> victim;
  // Logs nothing itself, so it does not appear in the expected sequence. It is given the address
  // of the unique_ptr and not the observer, because the victim is made only afterwards.
  struct Destroyer : Observer {
    std::unique_ptr<Recorder<>>* target = nullptr;
    void aboutToInsert(const Notification&) override { target->reset(); }
  } destroyer;
  destroyer.target = &victim;
  destroyer.setModel(model, {}, kImmediate);
  // Created after the destroyer is attached, which puts the victim behind it in the list. It is
  // gone before its own aboutToInsert is due.
  victim = std::make_unique<Recorder<>>("victim", &log);
  victim->setModel(model, {}, kImmediate);
  model->notifyInserted(record(DataTypeMask));
  EXPECT_EQ(log, QStringList({"killer:aboutToInsert", "new:aboutToInsert", "killer:inserted", "new:inserted",
                              "killer:insertFinished", "new:insertFinished"}));
}

TEST(NotificationModelTest, ObserverDestroyedWhileAttachedLeavesNoDanglingEntry) {
  auto model = std::make_shared<CommonModel>();
  {
    Recorder<> immediate("i", nullptr);
    Recorder<> throttled("t", nullptr);
    immediate.setModel(model, {DataTypeMask}, kImmediate);
    throttled.setModel(model, {}, kThrottled);
  }
  EXPECT_TRUE(model->immediateObservers().isEmpty());
  EXPECT_TRUE(model->throttledObservers().isEmpty());
  // With the observers out of scope, an entry left in either list would make these two calls use a
  // destroyed object.
  model->notify(record(DataTypeMask));
  model->notifyGroup(NotificationGroup());
}

}  // namespace
}  // namespace mtr::ui::common

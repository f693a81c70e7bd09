#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QVariant>
#include <QVector>
#include <QtGlobal>

#include <functional>
#include <utility>

namespace mtr::ui::notification {

// The observer framework through which every view follows a model: the model
// keeps two lists of plain observer pointers (it neither owns nor keeps them
// alive) and a filter of kinds per observer, and delivers change records that
// the editing code posts. GUI thread only, no locks; delivery is re-entrant.
//
// ModelPtr is the strong pointer type by which observers hold their model,
// Id the object identity of a record, Kind and Field the int enumerations of
// a record's kind and changed field, DefaultKind and DefaultField the values
// of a default record.
//
// Each delivery phase walks a copy of its list taken when the phase starts,
// so an observer added during a phase is first called in the next one. An
// observer removed (or destroyed) during a phase is NOT called for the rest of
// that phase: the model keeps plain pointers, and a removed observer may
// already be gone. Every registration carries a serial number, so an
// observer that is removed and registered again during a phase (or a new one
// that happens to get the address of a destroyed one) counts as new too.
template <class ModelPtr, class Id, class Kind, class Field, Kind DefaultKind, Field DefaultField>
class NotificationModel {
public:
  static constexpr int kInterim = 0;  // posted while a control is dragged
  static constexpr int kFinal = 1;
  // addObserver flag bit 0: the observer joins the throttled list.
  static constexpr int kThrottled = 1;
  // At most one interim record per 33 ms reaches the throttled list: about
  // 30 renders a second while a slider is dragged keeps the canvas scene
  // live without queueing work it cannot finish.
  static constexpr qint64 kThrottleIntervalMs = 33;

  struct Notification {
    Kind type = DefaultKind;
    Id id{};
    Field field = DefaultField;
    QVariant value;
    int state = kFinal;

    Notification() = default;
    Notification(Kind type_, const Id& id_, Field field_, QVariant value_ = QVariant(), int state_ = kFinal)
        : type(type_), id(id_), field(field_), value(std::move(value_)), state(state_) {}
  };

  struct NotificationGroup {
    QHash<int, QList<Id>> ids;
    Kind type = DefaultKind;
    Id id{};
    int state = 0;
    QVariant value;
  };

  // Milliseconds of a monotonic clock. Tests put a clock of their own in.
  using Clock = std::function<qint64()>;

  class Observer {
  public:
    Observer() = default;
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;
    // Detaches from the model before the model reference is released, so a
    // model never calls an observer that no longer exists.
    virtual ~Observer() {
      if (m_model) m_model->removeObserver(this);
    }

    virtual void aboutToInsert(const Notification&) {}
    virtual void inserted(const Notification&) {}
    virtual void insertFinished(const Notification&) {}
    virtual void aboutToRemove(const Notification&) {}
    virtual void removed(const Notification&) {}
    virtual void removeFinished(const Notification&) {}
    virtual void notified(const Notification&) {}
    virtual void groupNotified(const NotificationGroup&) {}
    virtual void modelChanged(ModelPtr previous, ModelPtr current) {
      (void)previous;
      (void)current;
    }

    // Attaches to `model` (detaching from the current one first), or only
    // detaches when `model` is empty; then reports the change. Setting the
    // same model again moves the observer to the end of its list with the
    // new filter. An empty filter accepts every kind.
    void setModel(ModelPtr model, QSet<Kind> filter = QSet<Kind>(), const int& flags = 0) {
      if (m_model) m_model->removeObserver(this);
      ModelPtr previous = std::move(m_model);
      m_model = std::move(model);
      if (m_model) m_model->addObserver(this, std::move(filter), flags);
      modelChanged(previous, m_model);
    }

    ModelPtr model() const { return m_model; }

    // A blocked observer receives nothing.
    bool isBlocked() const { return m_blocked; }
    void setBlocked(bool blocked) { m_blocked = blocked; }

  private:
    // Strong: a model lives at least as long as any observer attached to it.
    ModelPtr m_model;
    bool m_blocked = false;
  };

  NotificationModel() {
    m_timer.start();
    m_lastThrottledDelivery = now();
  }
  NotificationModel(const NotificationModel&) = delete;
  NotificationModel& operator=(const NotificationModel&) = delete;
  virtual ~NotificationModel() = default;

  // Registers `observer` with `filter` on the throttled list when bit 0 of
  // `flags` is set, else on the immediate list. An observer already on either
  // list keeps its list, place and filter.
  void addObserver(Observer* observer, QSet<Kind> filter, const int& flags) {
    if (!observer || m_immediateObservers.contains(observer) || m_throttledObservers.contains(observer)) return;
    if (flags & kThrottled)
      m_throttledObservers.append(observer);
    else
      m_immediateObservers.append(observer);
    m_filters.insert(observer, Registration{std::move(filter), ++m_lastSerial});
  }

  // Removes `observer` from the immediate list or, when it is not there, from
  // the throttled list, and forgets its filter. Unknown observers are ignored.
  void removeObserver(Observer* observer) {
    const int immediate = m_immediateObservers.lastIndexOf(observer);
    if (immediate >= 0) {
      m_immediateObservers.remove(immediate);
    } else {
      const int throttled = m_throttledObservers.lastIndexOf(observer);
      if (throttled >= 0) m_throttledObservers.remove(throttled);
    }
    m_filters.remove(observer);
  }

  // False when the observer is blocked; true when it has no filter or an
  // empty one; otherwise whether its filter holds `type`.
  bool acceptsNotification(Kind type, Observer* observer) const {
    if (!observer || observer->isBlocked()) return false;
    const auto it = m_filters.constFind(observer);
    if (it == m_filters.constEnd() || it->filter.isEmpty()) return true;
    return it->filter.contains(type);
  }

  // Delivers `n` to every accepting immediate observer, then to the throttled
  // ones: always when final; an interim record only when the throttle
  // interval has passed since the last interim delivery to them, else it is
  // dropped for them (never queued). Final records do not restart the
  // interval.
  void notify(Notification n) {
    if (!m_enabled) return;
    if (!m_hooksSuppressed) beforeNotify(n);
    deliver(m_immediateObservers, n.type, [&n](Observer* o) { o->notified(n); });
    if (n.state == kFinal) {
      deliver(m_throttledObservers, n.type, [&n](Observer* o) { o->notified(n); });
    } else if (now() - m_lastThrottledDelivery >= m_throttleInterval) {
      deliver(m_throttledObservers, n.type, [&n](Observer* o) { o->notified(n); });
      // Read after the delivery: a slow render must not eat into the next
      // interval.
      m_lastThrottledDelivery = now();
    }
    if (!m_hooksSuppressed) afterNotify(n);
  }

  // An object was added: every immediate observer hears aboutToInsert before
  // any hears inserted; the throttled ones hear inserted without the time
  // rule; insertFinished closes the sequence.
  void notifyInserted(Notification n) {
    if (!m_enabled) return;
    if (!m_hooksSuppressed) beforeInsert(n);
    deliver(m_immediateObservers, n.type, [&n](Observer* o) { o->aboutToInsert(n); });
    deliver(m_immediateObservers, n.type, [&n](Observer* o) { o->inserted(n); });
    deliver(m_throttledObservers, n.type, [&n](Observer* o) { o->inserted(n); });
    deliver(m_immediateObservers, n.type, [&n](Observer* o) { o->insertFinished(n); });
    if (!m_hooksSuppressed) afterInsert(n);
  }

  // An object was removed; the same order as notifyInserted.
  void notifyRemoved(Notification n) {
    if (!m_enabled) return;
    if (!m_hooksSuppressed) beforeRemove(n);
    deliver(m_immediateObservers, n.type, [&n](Observer* o) { o->aboutToRemove(n); });
    deliver(m_immediateObservers, n.type, [&n](Observer* o) { o->removed(n); });
    deliver(m_throttledObservers, n.type, [&n](Observer* o) { o->removed(n); });
    deliver(m_immediateObservers, n.type, [&n](Observer* o) { o->removeFinished(n); });
    if (!m_hooksSuppressed) afterRemove(n);
  }

  // Every unblocked observer of both lists hears the group with state 0 and
  // no value; neither filters nor the time rule apply. The group hooks run
  // whether or not hooks are suppressed.
  virtual void notifyGroup(NotificationGroup g) {
    if (!m_enabled) return;
    beforeGroup(g);
    NotificationGroup plain = g;
    plain.state = 0;
    plain.value = QVariant();
    for (const QVector<Observer*>* list : {&m_immediateObservers, &m_throttledObservers}) {
      const QVector<Entry> entries = snapshot(*list);
      for (const Entry& entry : entries) {
        if (isStillRegistered(entry) && !entry.observer->isBlocked()) entry.observer->groupNotified(plain);
      }
    }
    afterGroup(g);
    m_lastGroup = std::move(plain);
  }

  bool isEnabled() const { return m_enabled; }
  // A disabled model delivers nothing and calls no hook.
  void setEnabled(bool enabled) { m_enabled = enabled; }
  bool hooksSuppressed() const { return m_hooksSuppressed; }
  void setHooksSuppressed(bool suppressed) { m_hooksSuppressed = suppressed; }

  const QVector<Observer*>& immediateObservers() const { return m_immediateObservers; }
  const QVector<Observer*>& throttledObservers() const { return m_throttledObservers; }
  const NotificationGroup& lastGroup() const { return m_lastGroup; }
  qint64 throttleInterval() const { return m_throttleInterval; }

  // Replaces the monotonic clock (tests); an empty clock restores it. The
  // interval then counts from the new clock's present reading, as it counts
  // from construction with the real one.
  void setClock(Clock clock) {
    m_clock = std::move(clock);
    m_lastThrottledDelivery = now();
  }

protected:
  // Hooks around each delivery; empty in every model of the application.
  virtual void beforeInsert(const Notification&) {}
  virtual void afterInsert(const Notification&) {}
  virtual void beforeRemove(const Notification&) {}
  virtual void afterRemove(const Notification&) {}
  virtual void beforeNotify(const Notification&) {}
  virtual void afterNotify(const Notification&) {}
  virtual void beforeGroup(const NotificationGroup&) {}
  virtual void afterGroup(const NotificationGroup&) {}

private:
  struct Registration {
    QSet<Kind> filter;
    quint64 serial = 0;
  };
  struct Entry {
    Observer* observer = nullptr;
    quint64 serial = 0;
  };

  qint64 now() const { return m_clock ? m_clock() : m_timer.elapsed(); }

  QVector<Entry> snapshot(const QVector<Observer*>& list) const {
    QVector<Entry> entries;
    entries.reserve(list.size());
    for (Observer* observer : list) entries.append(Entry{observer, m_filters.value(observer).serial});
    return entries;
  }

  // Whether the observer of a phase's copy still holds the registration it
  // had when the copy was taken. Checked before the observer is touched at
  // all: a removed one may have been destroyed.
  bool isStillRegistered(const Entry& entry) const {
    const auto it = m_filters.constFind(entry.observer);
    return it != m_filters.constEnd() && it->serial == entry.serial;
  }

  template <class Call>
  void deliver(const QVector<Observer*>& list, Kind type, Call call) {
    const QVector<Entry> entries = snapshot(list);
    for (const Entry& entry : entries) {
      if (isStillRegistered(entry) && acceptsNotification(type, entry.observer)) call(entry.observer);
    }
  }

  bool m_hooksSuppressed = false;
  QVector<Observer*> m_immediateObservers;
  QVector<Observer*> m_throttledObservers;
  QHash<Observer*, Registration> m_filters;
  bool m_enabled = true;
  NotificationGroup m_lastGroup;
  qint64 m_throttleInterval = kThrottleIntervalMs;
  QElapsedTimer m_timer;
  Clock m_clock;
  qint64 m_lastThrottledDelivery = 0;
  quint64 m_lastSerial = 0;
};

}  // namespace mtr::ui::notification

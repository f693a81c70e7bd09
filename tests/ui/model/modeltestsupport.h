#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <ostream>
#include <vector>

#include "ui/model/commonmodel.h"
#include "ui/model/modelobserveradaptor.h"

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace mtr::ui::common::test {

// An observer that writes every call into a shared log as "name:operation"
// and keeps the records it was notified of. `onNotified` runs inside the
// delivery, after logging, for the re-entrancy and removal tests. Base is
// Observer or a ModelObserverAdaptor.
template <class Base = Observer>
class Recorder : public Base {
public:
  Recorder(QString name, QStringList* log) : m_name(std::move(name)), m_log(log) {}

  void aboutToInsert(const Notification&) override { write("aboutToInsert"); }
  void inserted(const Notification&) override { write("inserted"); }
  void insertFinished(const Notification&) override { write("insertFinished"); }
  void aboutToRemove(const Notification&) override { write("aboutToRemove"); }
  void removed(const Notification&) override { write("removed"); }
  void removeFinished(const Notification&) override { write("removeFinished"); }
  void notified(const Notification& n) override {
    write("notified");
    records.push_back(n);
    if (onNotified) onNotified(n);
  }
  void groupNotified(const NotificationGroup& g) override {
    write("group");
    groups.push_back(g);
  }

  std::vector<Notification> records;
  std::vector<NotificationGroup> groups;
  std::function<void(const Notification&)> onNotified;

private:
  void write(const char* operation) {
    if (m_log) m_log->append(m_name + ":" + operation);
  }

  QString m_name;
  QStringList* m_log;
};

}  // namespace mtr::ui::common::test

#pragma once

#include <QList>
#include <QPointer>

class QObject;

namespace mtr::ui::common {

// Silences an object's signals for the life of a local guard, so that a panel
// copying document values into its controls does not hear them echo back.
// The destructor unblocks everything it holds, whatever its state was
// before: nested guards on one object release it at the inner one. Objects
// deleted while guarded are skipped.
class SignalBlocker {
public:
  explicit SignalBlocker(QObject* object);
  ~SignalBlocker();
  SignalBlocker(const SignalBlocker&) = delete;
  SignalBlocker& operator=(const SignalBlocker&) = delete;

private:
  QList<QPointer<QObject>> m_objects;
};

}  // namespace mtr::ui::common

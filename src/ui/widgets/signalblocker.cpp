/*
 * Holds the object through a QPointer, which clears itself on deletion; a null argument leaves the
 * list empty.
 */
#include "ui/widgets/signalblocker.h"

#include <QObject>

namespace mtr::ui::common {

SignalBlocker::SignalBlocker(QObject* object) {
  if (object) {
    m_objects.append(object);
    object->blockSignals(true);
  }
}

SignalBlocker::~SignalBlocker() {
  for (const QPointer<QObject>& object : std::as_const(m_objects))
    if (object) object->blockSignals(false);
}

}  // namespace mtr::ui::common

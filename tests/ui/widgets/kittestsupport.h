#pragma once

// Gestures sent straight to a widget and a log of the value signals, for the
// widget-kit tests.

#include <QApplication>
#include <QMouseEvent>
#include <QStringList>
#include <QWheelEvent>
#include <QWidget>

#include <memory>
#include <ostream>

#include "ui/base/resourcebundles.h"
#include "ui/widgets/cachetype.h"

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) { *os << "[" << list.join(", ").toStdString() << "]"; }

namespace mtr::ui::common::test {

// The pictures and style sheets the controls load.
inline const bool kResourcesRegistered = (registerResourceBundles(), true);


inline bool sendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, modifiers);
  QApplication::sendEvent(widget, &event);
  return event.isAccepted();
}
inline void press(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
  sendMouse(w, QEvent::MouseButtonPress, pos, button, button);
}
inline void move(QWidget* w, QPoint pos, Qt::MouseButtons buttons = Qt::LeftButton) {
  sendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, buttons);
}
inline void release(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
  sendMouse(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}
// One notch of the wheel; true when the widget took it. A window-system
// event that a widget leaves unaccepted travels on to its parents; a sent
// one stops here, so the answer is what matters.
inline bool wheel(QWidget* w, QPoint pos, int delta = -120) {
  QWheelEvent event(QPointF(pos), QPointF(w->mapToGlobal(pos)), QPoint(), QPoint(0, delta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &event);
  return event.isAccepted();
}

// "inv:1001", "val:0.456:1001" and so on, in order of emission.
struct SignalLog {
  QStringList entries;
  QStringList kinds() const {
    QStringList out;
    for (const QString& e : entries) out << e.section(':', 0, 0) + "@" + e.section(':', -1);
    return out;
  }
};

template <class Control, class Value>
std::shared_ptr<SignalLog> recordValues(Control* control, void (Control::*valueSignal)(Value, CacheType)) {
  auto log = std::make_shared<SignalLog>();
  QObject::connect(control, &Control::SignalInvalidateCache,
                   [log](CacheType type) { log->entries << QString("inv:%1").arg(int(type)); });
  QObject::connect(control, valueSignal, [log](Value value, CacheType type) {
    log->entries << QString("val:%1:%2").arg(value).arg(int(type));
  });
  return log;
}

}  // namespace mtr::ui::common::test

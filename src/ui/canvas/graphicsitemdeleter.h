#pragma once

#include <QObject>

namespace mtr::ui::common {

// Releases a graphics item once control is back in the event loop, so that a
// handler can drop the very item whose event or signal it is handling. The
// caller's pointer is null at once, so a replacement can be built straight
// away. A deleter made on the stack deletes its item when it goes out of
// scope instead (its pending deferred deletion goes with it).
template <class T>
class GraphicsItemDeleter : public QObject {
public:
  explicit GraphicsItemDeleter(T*& target) : item(target) {
    target = nullptr;
    deleteLater();
  }
  ~GraphicsItemDeleter() override { delete item; }

  GraphicsItemDeleter(const GraphicsItemDeleter&) = delete;
  GraphicsItemDeleter& operator=(const GraphicsItemDeleter&) = delete;

  T* item;
};

}  // namespace mtr::ui::common

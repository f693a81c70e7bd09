#pragma once

#include <QUuid>
#include <QWidget>

#include "ui/widgets/container.h"

namespace mtr::app {
class AbstractRenderItem;
}

namespace mtr::ui::common {

class MattoraModel;

// The three families of render items a stack shows.
enum class EffectFamily { Key, Filter, Composite };

// What the stack hosts know of a parameter panel: the item it edits, where
// that item stands in its list, and the host's "Reset All".
class AbstractFilterBase : public QWidget {
  Q_OBJECT
public:
  ~AbstractFilterBase() override;

  virtual QUuid id() const = 0;
  // The item's position in its document list; 0 when it is not there.
  virtual int index() const = 0;
  int listIndex() const { return index(); }
  // Item and panel back to their defaults; posts nothing, the host does.
  virtual void restoreDefaults() = 0;

  virtual Container* container() const = 0;
  ContainerTitle* title() const { return container() ? container()->title() : nullptr; }

signals:
  void SignalMove(QUuid id, mtr::ui::common::MoveDirection direction);

protected:
  explicit AbstractFilterBase(QWidget* parent);
};

}  // namespace mtr::ui::common

#pragma once

#include <QUuid>

#include <memory>

#include "ui/widgets/container.h"

namespace mtr::app {
class AbstractRenderItem;
}

namespace mtr::ui::common {

class MattoraModel;

// The three families of render items a stack shows.
enum class EffectFamily { Key, Filter, Composite };

// The base of every parameter panel of the key, filter and effect stacks: a
// collapsible container over one render item of the current foreground (or,
// for the Background filter page, of the current background).
class AbstractFilterBase : public Container {
  Q_OBJECT
public:
  AbstractFilterBase(const std::shared_ptr<MattoraModel>& model, EffectFamily family,
                     std::shared_ptr<app::AbstractRenderItem> item, int layerType, const QString& title,
                     int flags, QWidget* parent);
  ~AbstractFilterBase() override;

  // The item's id.
  const QUuid& id() const;
  // Where the item stands in its document list; 0 when it is not there.
  int index() const;
  int listIndex() const { return index(); }
  // Item and panel back to their defaults, posting no render request.
  virtual void restoreDefaults();

  EffectFamily family() const;
  int layerType() const;

signals:
  void SignalMove(QUuid id, mtr::ui::common::MoveDirection direction);

protected:
  std::shared_ptr<MattoraModel> model() const;
  const std::shared_ptr<app::AbstractRenderItem>& item() const;
  // Posts what a change of the item asks of the canvas: keys redo the key
  // stage, filters their layer's filter stage, composites the composite.
  void postRenderChange(int cacheType);

private:
  struct AbstractFilterBaseImpl;
  AbstractFilterBaseImpl* d;
};

}  // namespace mtr::ui::common

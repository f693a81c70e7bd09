#pragma once

#include <QList>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <vector>

#include "ui/panels/effects/abstractfilterbase.h"

class QGridLayout;

namespace mtr::app {
class AbstractRenderItem;
}

namespace mtr::ui::common {

class Button;
class MattoraModel;

// What the key, filter and effect stacks share: one parameter panel per item
// of a document list, in list order, in a grid column with "Reset All" below;
// moving a panel swaps its grid row and its list entry; "Reset All" resets
// every panel and then posts one set of render requests. A stack is made
// afresh whenever the image whose items it shows changes.
class EffectStackWidget : public QWidget {
  Q_OBJECT
public:
  ~EffectStackWidget() override;

  // The panels top to bottom.
  QList<AbstractFilterBase*> panels() const;
  Button* resetAllButton() const;
  int layerType() const;

protected:
  // scrolled: the grid sits on a framed page in a scroll area under a
  // placard (the filter pages), else straight on the stack.
  EffectStackWidget(const std::shared_ptr<MattoraModel>& model, EffectFamily family, int layerType, bool scrolled,
                    QWidget* parent);

  // Makes the panels; called by the subclasses once they can answer items().
  void build();
  // The document list shown, in order.
  virtual std::vector<std::shared_ptr<app::AbstractRenderItem>> items() const = 0;
  // Swaps the item with its neighbour in the document list (0 up, 1 down).
  virtual void moveListItem(const QUuid& id, MoveDirection direction);
  virtual void postMoved();
  virtual void postResetAll() = 0;

  void movePanel(const QUuid& id, MoveDirection direction);
  void resetAll();
  std::shared_ptr<MattoraModel> model() const;

private:
  // The Tab key's order: the panels as their rows show them, then "Reset All".
  void orderTabStops();

  struct EffectStackWidgetImpl;
  EffectStackWidgetImpl* d;
};

}  // namespace mtr::ui::common

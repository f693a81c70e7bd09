#pragma once

#include <memory>

class QGraphicsView;

namespace mtr::ui::common {

class MattoraModel;

// What every item handler of the canvas starts with: its own reference to
// the Edit screen's model (so the model outlives the handler's items) and
// the view that owns it.
class CanvasItemHandler {
public:
  virtual ~CanvasItemHandler();
  CanvasItemHandler(const CanvasItemHandler&) = delete;
  CanvasItemHandler& operator=(const CanvasItemHandler&) = delete;

protected:
  CanvasItemHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view);

  // Empty when the model was already gone when the handler was made.
  const std::shared_ptr<MattoraModel>& model() const { return m_model; }
  QGraphicsView* view() const { return m_view; }

private:
  std::shared_ptr<MattoraModel> m_model;
  QGraphicsView* m_view;
};

}  // namespace mtr::ui::common

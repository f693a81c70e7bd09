/*
 * Locks the weak model reference once, at construction; a model already gone leaves the pointer
 * empty.
 */
#include "ui/canvas/canvasitemhandler.h"

#include "ui/model/mattoramodel.h"

namespace mtr::ui::common {

CanvasItemHandler::CanvasItemHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view)
    : m_model(model.lock()), m_view(view) {}

CanvasItemHandler::~CanvasItemHandler() = default;

}  // namespace mtr::ui::common

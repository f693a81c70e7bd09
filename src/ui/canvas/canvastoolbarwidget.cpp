#include "ui/canvas/canvastoolbarwidget.h"

#include "ui/model/mattoramodel.h"

namespace mtr::ui::common {

CanvasToolbarWidget::CanvasToolbarWidget(const std::weak_ptr<MattoraModel>& model, const QSize& hint,
                                         QWidget* parent)
    : QWidget(parent), m_model(model), m_hint(hint) {
  setFixedSize(hint);
}

CanvasToolbarWidget::~CanvasToolbarWidget() = default;

QSize CanvasToolbarWidget::sizeHint() const { return m_hint; }

std::shared_ptr<MattoraModel> CanvasToolbarWidget::model() const { return m_model.lock(); }

}  // namespace mtr::ui::common

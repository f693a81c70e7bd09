#pragma once

#include <QSize>
#include <QWidget>

#include <memory>

namespace mtr::ui::common {

class MattoraModel;

// The common part of the controls that float over the canvas view: the
// model they read and post through, and the size the view lays them out by.
class CanvasToolbarWidget : public QWidget {
  Q_OBJECT
public:
  CanvasToolbarWidget(const std::weak_ptr<MattoraModel>& model, const QSize& hint, QWidget* parent);
  ~CanvasToolbarWidget() override;

  QSize sizeHint() const override;

protected:
  std::shared_ptr<MattoraModel> model() const;

private:
  std::weak_ptr<MattoraModel> m_model;
  QSize m_hint;
};

}  // namespace mtr::ui::common

#pragma once

#include <QHash>

#include "ui/canvas/canvastoolbarwidget.h"

namespace mtr::ui::common {

class Button;

// The view-mode button over the canvas ("Foreground Alpha" or "Full Color").
class CanvasColorWidget : public CanvasToolbarWidget {
  Q_OBJECT
public:
  CanvasColorWidget(const std::weak_ptr<MattoraModel>& model, QWidget* parent);
  ~CanvasColorWidget() override;

  // Shows the document's state again.
  void refresh();

  Button* button() const { return m_button; }

private slots:
  void SlotMenuActionTriggered();
  void SlotToggleMatteView();

private:
  void choose(int type);

  Button* m_button = nullptr;
  QHash<int, QString> m_labels;
};

}  // namespace mtr::ui::common

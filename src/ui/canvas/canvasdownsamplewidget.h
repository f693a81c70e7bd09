#pragma once

#include <QHash>

#include "ui/canvas/canvastoolbarwidget.h"

namespace mtr::ui::common {

class Button;

// The preview-level button over the canvas ("Quarter Sample" or "Half Sample").
class CanvasDownsampleWidget : public CanvasToolbarWidget {
  Q_OBJECT
public:
  CanvasDownsampleWidget(const std::weak_ptr<MattoraModel>& model, QWidget* parent);
  ~CanvasDownsampleWidget() override;

  // Shows the document's state again.
  void refresh();

  Button* button() const { return m_button; }

private slots:
  void SlotMenuActionTriggered();

private:
  Button* m_button = nullptr;
  QHash<int, QString> m_labels;
};

}  // namespace mtr::ui::common

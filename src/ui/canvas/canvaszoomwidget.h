#pragma once

#include "ui/canvas/canvastoolbarwidget.h"

class QAction;

namespace mtr::ui::common {

class Button;

// The zoom button over the canvas: presets, "Scale to Fit" and keyboard steps.
class CanvasZoomWidget : public CanvasToolbarWidget {
  Q_OBJECT
public:
  CanvasZoomWidget(const std::weak_ptr<MattoraModel>& model, QWidget* parent);
  ~CanvasZoomWidget() override;

  // Shows the document's state again.
  void refresh();

  // "66.7%" for 0.667.
  static QString zoomText(double factor);
  // The preset after (direction 0) or before (1) `zoom` in the zoom presets.
  static float nextZoomPreset(float zoom, int direction);

  Button* button() const { return m_button; }
  QAction* scaleToFitAction() const { return m_scaleToFit; }

private slots:
  void SlotMenuActionTriggered();
  void SlotSetScaleToFit();
  void SlotZoomIn();
  void SlotZoomOut();

private:
  void setZoomDisplay(double factor, int mode);
  void applyZoom(float factor);
  void step(int direction);

  Button* m_button = nullptr;
  QAction* m_scaleToFit = nullptr;
};

}  // namespace mtr::ui::common

#pragma once

#include <QUuid>
#include <QWidget>

#include <memory>

#include "ui/widgets/cachetype.h"

namespace mtr::app {
class TransformationTransformItem;
}

namespace mtr::ui::common {

class Button;
class Container;
class DoubleSpinDial;
class DoubleSpinSlider;
class MattoraModel;

// Edits where the current foreground (layer type 1) or background (0) sits
// on the canvas: position, scale, rotation and mirroring. Mirroring lives in
// the signs of the scale, so the scale shown is always a magnitude. Not an
// observer itself: its panel forwards the document's changes.
class PositionWidget : public QWidget {
  Q_OBJECT
public:
  PositionWidget(const std::shared_ptr<MattoraModel>& model, int layerType, QWidget* parent = nullptr);
  ~PositionWidget() override;

  int layerType() const;
  // Reloads every control and the mirror state from the layer.
  void refresh();
  // Reloads the values when `layerId` names the edited layer (a drag on the
  // canvas, say); the mirror state stays.
  void refreshFromLayer(const QUuid& layerId);

  DoubleSpinSlider* horizontalSlider() const;
  DoubleSpinSlider* verticalSlider() const;
  DoubleSpinSlider* scaleSlider() const;
  DoubleSpinDial* rotationDial() const;
  Button* flipHorizontalButton() const;
  Button* flipVerticalButton() const;
  Button* resetButton() const;
  Container* positionBox() const;
  Container* scaleBox() const;
  Container* rotationBox() const;

public slots:
  void SlotInvalidateCache(CacheType cacheType);
  void SlotUpdateHorizontalPosition(double value, CacheType cacheType);
  void SlotUpdateVerticalPosition(double value, CacheType cacheType);
  void SlotUpdateScale(double value, CacheType cacheType);
  void SlotUpdateRotation(double value, CacheType cacheType);
  void SlotFlipHorizontal();
  void SlotFlipVertical();
  void SlotResetPositionParameters(bool update);
  void SlotResetPositionParameters();
  void SlotResetScaleParameters(bool update);
  void SlotResetScaleParameters();
  void SlotResetRotationParameters(bool update);
  void SlotResetRotationParameters();
  void SlotResetPositionSection();

private:
  // 0 found; 19 no placement in the layer's list; 22 no current background.
  int transformationItem(std::shared_ptr<app::TransformationTransformItem>& item) const;
  void setMaskScale(double scale);
  void notifyTransformChanged(CacheType cacheType);
  void notifyFitsChanged(CacheType cacheType);
  void finishReset();
  void flip(bool horizontal);
  QUuid editedLayerId() const;

  struct PositionWidgetImpl;
  PositionWidgetImpl* d;
};

}  // namespace mtr::ui::common

#pragma once

#include <memory>

#include "ui/panels/abstractcontrols.h"
#include "ui/widgets/cachetype.h"

namespace mtr::app {
class FitTransformItem;
class TransformationTransformItem;
}  // namespace mtr::app

namespace mtr::ui::common {

class Button;
class CheckBox;
class ComboBox;
class Container;
class DoubleSpinDial;
class DoubleSpinSlider;
class SingleImport;

// The Overlay toolset: the overlay's image, whether it shows, and where it
// sits: fitted to the canvas, the foreground or the background, or placed
// by hand with position, scale, rotation and mirroring.
class OverlayControls : public AbstractControls {
  Q_OBJECT
public:
  OverlayControls(const std::shared_ptr<MattoraModel>& model, QWidget* parent);
  ~OverlayControls() override;

  const QUuid& id() const override;
  void notified(const Notification& n) override;

  SingleImport* imageSlot() const;
  Container* overlayBox() const;
  Container* autofitBox() const;
  CheckBox* fitToCheck() const;
  ComboBox* fitCombo() const;
  Container* positionBox() const;
  DoubleSpinSlider* horizontalSlider() const;
  DoubleSpinSlider* verticalSlider() const;
  Container* scaleBox() const;
  DoubleSpinSlider* scaleSlider() const;
  Container* rotationBox() const;
  DoubleSpinDial* rotationDial() const;
  Button* flipHorizontalButton() const;
  Button* flipVerticalButton() const;
  Button* resetButton() const;

public slots:
  void SlotEnableOverlay(bool enabled);
  void SlotInvalidateCache(CacheType cacheType);
  void SlotFitToChanged();
  void SlotUpdateHorizontalPosition(double value, CacheType cacheType);
  void SlotUpdateVerticalPosition(double value, CacheType cacheType);
  void SlotUpdateScale(double value, CacheType cacheType);
  void SlotUpdateRotation(double value, CacheType cacheType);
  void SlotFlipHorizontal();
  void SlotFlipVertical();
  void SlotResetFitToParameters(bool update);
  void SlotResetFitToParameters();
  void SlotResetPositionParameters(bool update);
  void SlotResetPositionParameters();
  void SlotResetScaleParameters(bool update);
  void SlotResetScaleParameters();
  void SlotResetRotationParameters(bool update);
  void SlotResetRotationParameters();
  void SlotResetOverlaySection();

private:
  void registerImageSlot();
  // 0 with the item; 19 when the overlay's settings lack it.
  int transformationItem(std::shared_ptr<app::TransformationTransformItem>& item) const;
  int fitItem(std::shared_ptr<app::FitTransformItem>& item) const;
  void notifyTransformChanged(CacheType cacheType);
  // The overlay's placement changed for good: its render is stale and redone.
  void rerender();
  void postLayerItemsShown(bool shown);
  bool onOverlayToolset() const;
  void applyFit();
  void clearFit();
  void refresh();
  void refreshFromLayer(const QUuid& layerId);
  void showOverlayEnabled();
  void flip(bool horizontal);

  struct OverlayControlsImpl;
  OverlayControlsImpl* d;
};

}  // namespace mtr::ui::common

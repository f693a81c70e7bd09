#pragma once

#include <QUuid>
#include <QWidget>

#include <memory>

#include "ui/model/commonmodel.h"
#include "ui/widgets/cachetype.h"

class QMimeData;

namespace mtr::app {
class FitTransformItem;
class ImageLayer;
class TransformationTransformItem;
}  // namespace mtr::app

namespace mtr::ui::common {

class Button;
class ButtonPopupMenu;
class CheckBox;
class ComboBox;
class Container;
class DoubleSpinDial;
class DoubleSpinSlider;
class MattoraModel;
class ThumbnailPreview;

// The properties of the plain image layer selected in the Layers panel: its
// picture (add, change, drop, remove, relink) and its placement, by hand or
// fitted to the canvas, the foreground or the background. Not an observer
// itself: the Layers panel binds it to a layer and forwards the records that
// concern it. While the Layers toolset is current it also drives the
// canvas's layer items.
class LayerPropertiesWidget : public QWidget {
  Q_OBJECT
public:
  LayerPropertiesWidget(const std::shared_ptr<MattoraModel>& model, QWidget* parent = nullptr);
  ~LayerPropertiesWidget() override;

  // Binds the panel to a plain layer (and shows it when asked).
  void setLayer(const std::shared_ptr<app::ImageLayer>& layer, bool show);
  // Hides the panel and forgets the layer.
  void clear();
  void setLayerEnabled(bool on);
  void setLayerName(const QString& name);
  // Loads a file into the shown layer, when `id` is the shown layer.
  void importImageFor(const QUuid& id, const QString& path);
  // Reads the layer's own file again and hands it to the renderer, silently.
  void loadStoredImage(const std::shared_ptr<app::ImageLayer>& layer);
  // A layer, or a layer's picture, was removed.
  void layerRemoved(const Notification& n);
  void onImageChanged(const QUuid& id);
  void onImageMissing(const QUuid& id);
  void onImageRelinked(const QUuid& id);
  // A layer was moved, on the canvas or here: the controls follow.
  void refreshFromLayer(const QUuid& id);
  void refreshColorManagement();
  // The relink dialog for a layer whose file is missing.
  void relinkIfOffline(const QUuid& id);

  const QUuid& layerId() const;
  bool isMirroredHorizontally() const;
  bool isMirroredVertically() const;
  QString title() const;
  Container* propertiesBox() const;
  ThumbnailPreview* preview() const;
  ButtonPopupMenu* imageButton() const;
  Button* removeImageButton() const;
  CheckBox* fitToCheck() const;
  ComboBox* fitCombo() const;
  QWidget* transformPanel() const;
  DoubleSpinSlider* horizontalSlider() const;
  DoubleSpinSlider* verticalSlider() const;
  DoubleSpinSlider* scaleSlider() const;
  DoubleSpinDial* rotationDial() const;
  Button* flipHorizontalButton() const;
  Button* flipVerticalButton() const;

signals:
  void SignalUpdateOfflineColumn();

public slots:
  void SlotChangeImage(QString filePath);
  void SlotRemoveImage();
  void SlotReplaceImage(const QMimeData* mimeData);
  void SlotRelinkImage();
  void SlotInvalidateCache(CacheType cacheType);
  void SlotFitToChanged();
  void SlotUpdateHorizontalPosition(double position, CacheType cacheType);
  void SlotUpdateVerticalPosition(double position, CacheType cacheType);
  void SlotUpdateScale(double scale, CacheType cacheType);
  void SlotUpdateRotation(double angle, CacheType cacheType);
  void SlotFlipHorizontal();
  void SlotFlipVertical();
  void SlotResetLayerParameters();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void updateTitle(int width);
  void addFitChoice(const QString& text, int fit);
  // 0 found, 19 the shown layer's settings have no such item.
  int transformationItem(std::shared_ptr<app::TransformationTransformItem>& item) const;
  int fitItem(std::shared_ptr<app::FitTransformItem>& item) const;
  // Runs `edit` on the shown layer's placement and announces it; nothing
  // without a placement item.
  template <class Edit>
  void editPlacement(Edit edit, CacheType cacheType);
  void resetTransform();
  // True when the file was loaded into the layer.
  bool importLayerImage(const QString& path, const QUuid& layerId, bool interactive, QWidget* parent);
  void notifyTransformChanged(CacheType cacheType);
  void postLayerItems(const QUuid& id, bool show);
  void postDocument(int field, const QVariant& value = QVariant());
  bool onLayersToolset() const;
  void applyFit();
  void clearFit();
  void flip(bool horizontal);

  struct LayerPropertiesWidgetImpl;
  LayerPropertiesWidgetImpl* d;
};

}  // namespace mtr::ui::common

#pragma once

// The Edit screen's view of the composite: shows the canvas scene, floats the
// canvas toolbar widgets over it, pans and zooms the canvas, routes mouse work
// to the handler of the item under the cursor, and follows the document's
// notifications (tool items of the current toolset, decoded photos, the
// matte view).

#include <QGraphicsView>
#include <QRegion>

#include <memory>

#include "ui/model/mattoramodel.h"
#include "ui/model/modelobserveradaptor.h"

namespace mtr::ui::common {

class CanvasColorWidget;
class CanvasDownsampleWidget;
class CanvasNavigation;
class CanvasZoomWidget;
class CropItemHandler;
class CrossHairHandler;
class LayerItemsHandler;
class MaskItemsHandler;
class RedEyeHandler;
class ShadowItemsHandler;
class TextItemsHandler;

class CanvasView : public QGraphicsView, public ModelObserverAdaptor<MattoraModel> {
  Q_OBJECT
public:
  // Where a press goes by the kind of the top item under it.
  enum PressRoute { PressNowhere, PressPan, PressMask, PressShadow, PressLayer, PressText, PressBase };

  // The observer part is registered by the owner (immediate).
  CanvasView(std::shared_ptr<MattoraModel> model, QWidget* parent = nullptr);
  ~CanvasView() override;

  void layoutControls();
  // Where the view's own controls lie over the picture, in view pixels:
  // nothing of the document is drawn there.
  QRegion controlsArea() const;
  void updateViewOrigin();
  // Centres the canvas beside the toolset selector and has the scene fit it
  // into the room there again.
  void scaleToFit();
  void updateToolItems();
  void setApplicationMode(int mode);

  bool isSpaceHeld() const;
  bool isPanning() const;

  void inserted(const Notification& n) override;
  void aboutToRemove(const Notification& n) override;
  void removed(const Notification& n) override;
  void removeFinished(const Notification& n) override;
  void notified(const Notification& n) override;

  // The route of a press outside the Masks toolset on an item of this type
  // (0: no item at all).
  static PressRoute pressRoute(int itemType);
  // The zoom in percent after one wheel step of `delta` (±120 a notch) from
  // `scale`, the zoom as a fraction: first to the next multiple of 5 % against
  // the turn, then 5 % a notch, within 1 % to 400 %.
  static float wheelZoomPercent(float scale, int delta);

  LayerItemsHandler* layerItemsHandler() const;
  TextItemsHandler* textItemsHandler() const;
  CropItemHandler* cropItemHandler() const;
  ShadowItemsHandler* shadowItemsHandler() const;
  MaskItemsHandler* maskItemsHandler() const;
  CrossHairHandler* crossHairHandler() const;
  RedEyeHandler* redEyeHandler() const;
  CanvasColorWidget* colorWidget() const;
  CanvasDownsampleWidget* downsampleWidget() const;
  CanvasZoomWidget* zoomWidget() const;
  CanvasNavigation* navigation() const;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private slots:
  void SlotWheelEventTimout();

private:
  class KeyEventHandler;
  void setSpaceHeld(bool held);
  void startPan(QMouseEvent* event);
  void routePress(QMouseEvent* event);
  void updateAllItems();
  void loadDecodedPhotos(const QVariant& value);
  void switchMatteView(int colorType);
  void postMatteRequests();
  void postDocument(int field);

  struct CanvasViewImpl;
  std::unique_ptr<CanvasViewImpl> d;
};

}  // namespace mtr::ui::common

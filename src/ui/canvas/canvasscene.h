#pragma once

// The scene of the Edit screen's canvas: its background pass paints black,
// the checkerboard under the canvas and the latest composite, rendering it
// first when a render request is pending. Render notifications only record
// what to render (the last request before a paint wins) and mark caches
// stale; the render happens in the next paint. A photo that has just become
// current (or has just been decoded) is keyed and scaled on a worker
// instead: the paint shows the photo drawn early from its preview-level key
// meanwhile (or, when there is none to draw from, the last picture), the
// request waits, and the key's arrival repaints the scene, whose render then
// keys nothing.
// The picture of the photo it leaves is kept (RecentPhotoSources) with what
// it was drawn from; going back to that photo shows it at once, while the
// photo's source and key are made again, when they have to be, as for a new
// photo.

#include <QGraphicsScene>
#include <QImage>
#include <QUuid>

#include <memory>

#include "ui/model/mattoramodel.h"
#include "ui/model/modelobserveradaptor.h"
#include "ui/model/mtrdocument.h"

namespace mtr::ui::common {

class CanvasScene : public QGraphicsScene, public ModelObserverAdaptor<MattoraModel> {
  Q_OBJECT
public:
  // The observer part is registered by the owner (throttled).
  CanvasScene(std::shared_ptr<MtrDocument> document, QObject* parent = nullptr);
  ~CanvasScene() override;

  void removed(const Notification& n) override;
  void notified(const Notification& n) override;

  // Fits the canvas into the view when the zoom follows the view, then asks
  // for a full render.
  void scaleToFit();
  void requestFullRender(int level);
  void requestLayerRender(const QUuid& id, int stage, int level);

  // The canvas in view pixels.
  QRectF canvasRect() const;
  // The last composite; kept between renders.
  const QImage& picture() const;
  bool isReady() const;
  bool isZooming() const;
  bool isSuspended() const;
  bool showsUniqueFrame() const;
  // 1 nothing pending, 2 one layer and the composite, 4 every layer.
  int pendingRequest() const;
  // A photo's key is being made on the worker; the pending request waits
  // for it.
  bool isKeying() const;
  // The foreground photo the picture shows: set by a render with that photo
  // loaded, or by its picture kept from its last showing; null when the
  // picture shows none.
  QUuid shownPhoto() const;
  // The preview level the picture of shownPhoto was rendered at; -1 for
  // none, or for a picture drawn early, before the photo's key arrived.
  int shownLevel() const;

signals:
  // A render has finished and left nothing pending: the picture is what was
  // asked for.
  void SignalRenderSettled();

protected:
  void timerEvent(QTimerEvent* event) override;
  void drawBackground(QPainter* painter, const QRectF& rect) override;
  void drawForeground(QPainter* painter, const QRectF& rect) override;

  // The render steps of the background pass; each answers the render
  // pipeline's result code.
  virtual int renderAllLayers(QImage& picture, int level);
  virtual int renderLayerAndCanvas(QImage& picture, const QUuid& id, int stage, int level);

private slots:
  void SlotSceneRectChanged(const QRectF& rect);

private:
  // Makes the pending render's key for the worker when it would key a
  // photo not keyed before (started as the paint ends); true while a key is
  // on its way.
  bool keysOffThread();
  void updateUniqueFrame();
  void postFullRenderRequests();
  void reportOutOfMemory();
  // Keeps the picture of the photo `id` on show as it leaves, when it is
  // the finished full-resolution picture of the document as it stands and
  // of the version of the file its source was decoded from, under that
  // version.
  void keepLeavingPicture(const QUuid& id);
  // Shows the picture kept for the photo `id` just made current when it
  // was drawn from what would draw it now.
  void bringBackPicture(const QUuid& id);

  struct CanvasSceneImpl;
  std::unique_ptr<CanvasSceneImpl> d;
};

}  // namespace mtr::ui::common

#pragma once

#include <QDomElement>
#include <QList>
#include <QUuid>
#include <QXmlStreamWriter>

#include <map>
#include <memory>

#include "app/items/abstractprojectitem.h"
#include "app/project/imagelayer.h"
#include "app/project/layerlistview.h"

namespace mtr::app {

using ImageLayerPtr = std::shared_ptr<ImageLayer>;

// addLayer: a layer with that id is already in the list.
constexpr int kImageLayerListDuplicateId = 16;

// Every image layer that is not a foreground photograph: the backgrounds
// (type 0), the one overlay (type 2) and the plain layers (type 3), keyed by
// id and walked in QUuid order. Beside them: the composite order (bottom
// first; foregroundId and backgroundId stand for the current photograph's and
// the current background's places, the overlay is drawn last and is not in
// it), the global background, the Layers panel's selection and naming counter
// and the import screen's view of the background list.
class ImageLayerList : public AbstractProjectItem {
public:
  using LayerMap = std::map<QUuid, ImageLayerPtr>;
  using const_iterator = LayerMap::const_iterator;

  // Null ids, no layers, an empty composite order; the global background
  // enabled and collapsed, view 1 (icon), arranged by 2 (name), ascending.
  ImageLayerList();
  ~ImageLayerList() override;
  ImageLayerList(const ImageLayerList&) = delete;
  ImageLayerList& operator=(const ImageLayerList&) = delete;

  const QUuid& currentSelectedLayer() const;
  void setCurrentSelectedLayer(const QUuid& id);
  int layerSuffix() const;
  void setLayerSuffix(int suffix);
  void incrementLayerSuffix();
  const QUuid& globalBackgroundId() const;
  void setGlobalBackgroundId(const QUuid& id);
  bool isGlobalBackgroundEnabled() const;
  void setGlobalBackgroundEnabled(bool enabled);
  bool isGlobalBackgroundCollapsed() const;
  void setGlobalBackgroundCollapsed(bool collapsed);
  int viewType() const;  // TreeViewType
  void setViewType(int viewType);
  int arrangedBy() const;  // ArrangedBySorting
  void setArrangedBy(int arrangedBy);
  int sortOrder() const;  // Qt::SortOrder
  void setSortOrder(int sortOrder);
  bool isForegroundId(const QUuid& id) const;
  bool isBackgroundId(const QUuid& id) const;
  const QUuid& foregroundId() const;
  const QUuid& backgroundId() const;
  const QUuid& overlayId() const;
  const QList<QUuid>& compositeOrder() const;
  // Replaces the order as a whole; adding or removing layers never touches it.
  void setCompositeOrder(const QList<QUuid>& order);

  // The layers, in id order.
  const_iterator begin() const;
  const_iterator end() const;
  bool contains(const QUuid& id) const;
  // The layer, or an empty pointer; nothing is added.
  ImageLayerPtr layer(const QUuid& id) const;
  QList<ImageLayerPtr> layers() const;
  ImageLayerPtr globalBackground() const;
  ImageLayerPtr overlay() const;
  // The backgrounds (type 0) chosen for batch export, in id order.
  QList<ImageLayerPtr> batchedBackgrounds() const;
  // 0, or 16 when the id is taken (nothing changes), or 5 for no layer. No
  // settings are made here.
  int addLayer(const ImageLayerPtr& layer);
  // The number of layers removed, 0 or 1; the composite order and the global
  // background id are left as they are.
  int removeLayer(const QUuid& id);
  void removeLayersOfType(int type);

  // Reads the "layerList" element itself: 0, 5 (a missing or unreadable
  // required item or a layer that failed to read) or 7 (out of memory). The
  // global background's values fall back to their defaults together. Layers
  // with an id read before are dropped.
  int load(const QDomElement& element) override;
  // Writes "layerList": 0, or 18 when any part could not be written (the
  // element then being left unfinished); no exception leaves it.
  int save(QXmlStreamWriter& writer) override;

private:
  struct ImageLayerListImpl;
  std::unique_ptr<ImageLayerListImpl> d;
};

using ImageLayerListPtr = std::shared_ptr<ImageLayerList>;

}  // namespace mtr::app

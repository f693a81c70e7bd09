#pragma once

#include <QDomElement>
#include <QDomNode>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QXmlStreamWriter>

#include <map>
#include <memory>

#include "app/items/abstractprojectitem.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayersettings.h"
#include "app/project/layerlistview.h"

namespace mtr::app {

using ImageLayerPtr = std::shared_ptr<ImageLayer>;

// addLayer: a photograph with that id is already in the list.
constexpr int kForegroundListDuplicateId = 23;

// Every foreground photograph of the project, keyed by id and walked in
// QUuid order, with the settings that all non-unique photographs share: one
// ForegroundImageLayerSettings and one ImageLayerSettings per background,
// overlay and plain layer. Also the import screen's state of the list (view,
// sort, hot folder, running automatic export).
class ForegroundImageLayerList : public AbstractProjectItem {
public:
  using LayerMap = std::map<QUuid, ForegroundImageLayerPtr>;
  using const_iterator = LayerMap::const_iterator;

  // Enabled, view 1 (icon), arranged by 2 (name), ascending, no hot folder,
  // no photographs; the shared settings are empty until the list is read.
  ForegroundImageLayerList();
  ~ForegroundImageLayerList() override;
  ForegroundImageLayerList(const ForegroundImageLayerList&) = delete;
  ForegroundImageLayerList& operator=(const ForegroundImageLayerList&) = delete;

  bool isEnabled() const;
  void setEnabled(bool enabled);
  bool isCollapsed() const;
  void setCollapsed(bool collapsed);
  int viewType() const;  // TreeViewType
  void setViewType(int viewType);
  int arrangedBy() const;  // ArrangedBySorting
  void setArrangedBy(int arrangedBy);
  int sortOrder() const;  // Qt::SortOrder
  void setSortOrder(int sortOrder);
  bool isUsingHotFolder() const;
  void setUsingHotFolder(bool used);
  const QString& hotFolderDirectory() const;
  void setHotFolderDirectory(const QString& directory);
  // Not saved: a read project starts with no automatic export running.
  bool isAutoExporting() const;
  void setAutoExporting(bool exporting);
  const QString& autoExportDirectory() const;
  void setAutoExportDirectory(const QString& directory);

  // The photographs, in id order.
  const_iterator begin() const;
  const_iterator end() const;
  bool isEmpty() const;
  bool contains(const QUuid& id) const;
  // The photograph, or an empty pointer; nothing is added.
  ForegroundImageLayerPtr layer(const QUuid& id) const;
  QList<ForegroundImageLayerPtr> layers() const;
  // Some photograph has this very path (native separators, case-sensitive).
  bool containsPath(const QString& path) const;
  // The photographs with this very path, as containsPath compares it.
  QList<QUuid> idsWithPath(const QString& path) const;
  // 0, or 23 when the id is taken (nothing changes), or 5 for no layer. The
  // photograph is given the shared settings before it is stored.
  int addLayer(const ForegroundImageLayerPtr& layer);
  // The number of photographs removed, 0 or 1.
  int removeLayer(const QUuid& id);
  void removeAllLayers();
  // `name`, or name + " - Copy", or name + " - Copy (n)" for n = 2, 3, ...:
  // the first that no photograph bears (case-sensitive).
  QString uniqueName(const QString& name) const;

  // The shared settings (empty before the list was read).
  ForegroundImageLayerSettingsPtr defaultSettings() const;
  const LayerSettingsMap& defaultLayerSettings() const;
  // The settings of that photograph (own when unique, else shared); the
  // shared ones for an id that the list does not hold, the null id included.
  ForegroundImageLayerSettingsPtr settingsFor(const QUuid& foregroundId) const;
  // The settings of image layer `layerId` as seen by that photograph, or the
  // shared ones when the list does not hold it; empty when there are none.
  // Nothing is added.
  ImageLayerSettingsPtr layerSettingsFor(const QUuid& layerId, const QUuid& foregroundId) const;
  // Makes the settings of a newly added background (type 0), overlay (2) or
  // plain layer (3) from the parsed default layer-settings document (root
  // "defaultLayerSettings"): one shared object that every photograph gets,
  // and an own copy for every unique photograph. Throws XmlException 5
  // ("Invalid layer type") when the document has no element for the layer's
  // type, 7 when memory runs out; nothing is stored then.
  void addDefaultLayerSettings(const QDomNode& document, const ImageLayerPtr& layer);
  // Drops a removed image layer's settings everywhere; a photograph that used
  // it as its own background gets the null id instead.
  void removeLayerSettings(const QUuid& layerId);

  // Reads the "foregroundImageLayerList" element itself: 0, 5 (a missing or
  // unreadable required item, failed settings or photograph) or 7 (out of
  // memory). Sort, view and hot-folder values fall back to their defaults.
  // Photographs with an id read before are dropped.
  int load(const QDomElement& element) override;
  // Writes "foregroundImageLayerList": 0, or the first failure (the shared
  // settings' own result, else 18); no exception leaves it.
  int save(QXmlStreamWriter& writer) override;
  // save, with only the photographs whose ids are in `photos` (those the
  // list holds): the list's own values and shared settings whole. Its time
  // grows with those photographs, not with the ones left out.
  int save(QXmlStreamWriter& writer, const QSet<QUuid>& photos);

private:
  // The index of the photographs by path, made again when some layer's path
  // was set since it was made.
  void indexPaths() const;
  // save's work; every photograph when `photos` is null.
  int saveList(QXmlStreamWriter& writer, const QSet<QUuid>* photos);

  struct ForegroundImageLayerListImpl;
  std::unique_ptr<ForegroundImageLayerListImpl> d;
};

using ForegroundImageLayerListPtr = std::shared_ptr<ForegroundImageLayerList>;

}  // namespace mtr::app

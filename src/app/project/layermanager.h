#pragma once

#include <QDomElement>
#include <QList>
#include <QSet>
#include <QUuid>
#include <QXmlStreamWriter>

#include <memory>

#include "app/items/abstractprojectitem.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayersettings.h"

namespace mtr::app {

class ForegroundImageLayerList;
class ImageLayerList;

// Adding an image layer: the layer's id is already in the image layer list.
constexpr int kMtDuplicateImageLayer = 16;
// Adding a foreground photo: its id is already in the foreground list.
constexpr int kMtDuplicateForegroundLayer = 23;
// Removing a foreground photo: no photo has that id.
constexpr int kMtNoSuchForegroundLayer = 24;
// Adding a layer: its file name or path holds a character a project file
// cannot store (unstorableFileNameMessage words it for the user).
constexpr int kMtUnstorableFileName = 25;
// The built-in default-layers document cannot be opened (1) or parsed (4).
constexpr int kMtCannotOpenFile = 1;
constexpr int kMtNotWellFormed = 4;

// The project's single entry to its layers: the foreground photos and the
// background, overlay and plain image layers, and which photo is current.
// Adding and removing layers keeps the per-layer settings of every photo in
// step; the settings queries answer which settings apply to a layer as a
// photo sees it. An id that the foreground list does not hold counts as no
// current photo everywhere.
class LayerManager : public AbstractProjectItem {
public:
  LayerManager();
  ~LayerManager() override;
  LayerManager(const LayerManager&) = delete;
  LayerManager& operator=(const LayerManager&) = delete;

  // Reads "currentForegroundId", "layerList" and "foregroundImageLayerList"
  // of the project element; 0 or the first failure.
  int load(const QDomElement& projectElement) override;
  // Writes the same three elements; 0, or 18 when any part of them could not
  // be written (the document is then unfinished).
  int save(QXmlStreamWriter& writer) override;
  // save with only the foreground photos whose ids are in `photos`
  // (ForegroundImageLayerList::save).
  int save(QXmlStreamWriter& writer, const QSet<QUuid>& photos);

  // Copies of the pointers: a list may outlive the manager.
  std::shared_ptr<ImageLayerList> imageLayerList() const;
  std::shared_ptr<ForegroundImageLayerList> foregroundLayerList() const;

  const QUuid& currentForegroundId() const;
  // Stored unchecked.
  void setCurrentForegroundId(const QUuid& id);
  // False when no photo is current; else that photo's unique flag.
  bool isCurrentForegroundUnique() const;

  // Adds a background (0), the overlay (2) or a plain layer (3) and gives it
  // default per-layer settings in every photo from the built-in default-layers
  // document. The document is read before anything changes, so a layer is
  // never left in the list without settings: 0; 15 for a foreground or
  // unknown type; 16 when the id is already there; 1 or 4 when the document
  // cannot be opened or parsed; 5 or 7 when its settings cannot be made.
  int addImageLayer(std::shared_ptr<ImageLayer> layer);
  // 0, or 23 when the id is already there. The photo shares the list's
  // default settings.
  int addForegroundLayer(std::shared_ptr<ForegroundImageLayer> layer);
  // Removes a background or plain layer with its settings everywhere; the
  // overlay is emptied instead, never removed. Always 0.
  int removeImageLayer(const QUuid& id);
  // 0, or 24 for an id no photo has. A current photo stops being current
  // first, whatever the outcome.
  int removeForegroundLayer(const QUuid& id);
  void setCompositeOrder(const QList<QUuid>& order);

  std::shared_ptr<ImageLayer> imageLayer(const QUuid& id) const;
  std::shared_ptr<ForegroundImageLayer> foregroundLayer(const QUuid& id) const;
  // The current photo's own background when it is unique, else the global
  // background; empty when there is none.
  std::shared_ptr<ImageLayer> currentBackgroundLayer() const;
  std::shared_ptr<ImageLayer> overlayLayer() const;
  // Type 1 counts photos; any other value the image layers of that type.
  int layerCount(int type) const;
  // Type 1 removes every photo (and no photo is current afterwards); any
  // other value every image layer of that type. Settings are not touched.
  void removeAllLayers(int type);

  // The settings of the current background (type 0) or the overlay (type 2)
  // as the current photo sees them; empty for any other type.
  ImageLayerSettingsPtr currentLayerSettings(int type) const;
  ImageLayerSettingsPtr layerSettings(const QUuid& layerId) const;
  // As `foregroundId` sees the layer; the list's defaults for a photo it
  // does not hold.
  ImageLayerSettingsPtr layerSettingsFor(const QUuid& layerId, const QUuid& foregroundId) const;
  ForegroundImageLayerSettingsPtr currentForegroundSettings() const;
  ForegroundImageLayerSettingsPtr foregroundSettings(const QUuid& foregroundId) const;

private:
  // save's work; every photo when `photos` is null.
  int saveLayers(QXmlStreamWriter& writer, const QSet<QUuid>* photos);

  struct LayerManagerImpl;
  std::unique_ptr<LayerManagerImpl> d;
};

}  // namespace mtr::app

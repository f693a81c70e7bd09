#pragma once

#include <QDomElement>
#include <QString>
#include <QUuid>
#include <QXmlStreamWriter>

#include <map>
#include <memory>
#include <vector>

#include "app/project/foregroundimagelayersettings.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayersettings.h"
#include "imaging/core/eyeregion.h"

namespace mtr::app {

using EyeRegion = orv::image::EyeRegion;

// Per-layer settings of the background, overlay and plain layers, filed under
// the layer's id (equal to the settings' parentId) and walked in QUuid order.
using LayerSettingsMap = std::map<QUuid, ImageLayerSettingsPtr>;

// Reads the "layerSetting" elements inside the "layerSettings" child of
// `parent` (a photograph's own settings or the list's defaults) into `map`,
// a later entry for a layer replacing the earlier one; none when the child is
// missing. Throws XmlException 5 when an entry does not read.
void readLayerSettingsMap(const QDomElement& parent, LayerSettingsMap& map);
// Writes `map` as a "layerSettings" element; throws XmlException 18 when an
// entry is missing or does not write.
void writeLayerSettingsMap(QXmlStreamWriter& writer, const LayerSettingsMap& map);

class ForegroundImageLayer;
using ForegroundImageLayerPtr = std::shared_ptr<ForegroundImageLayer>;

// One imported foreground photograph: an image layer of type 1 with the
// flags of the import list and batch export, the background chosen for it
// alone, its eye regions, and the link to the settings it is processed with.
//
// A photograph that is not unique points to its list's shared settings (the
// very same objects for every such photograph, so an edit reaches them all);
// a unique one owns deep copies and is drawn over its own background.
class ForegroundImageLayer : public ImageLayer {
public:
  // A new random id, type 1, the path with native separators. No shared
  // settings until a list takes the photograph in.
  ForegroundImageLayer(const QString& name, const QString& path);
  // The converters' form: the given id, empty name and path, default flags.
  explicit ForegroundImageLayer(const QUuid& id);
  ~ForegroundImageLayer() override;

  // An independent copy for the Duplicate action: a new id, the copy marker
  // set, no thumbnail, not exported, no shared settings (the list hands them
  // over when the copy is added), deep copies of any unique settings.
  // Everything else, the name included, is as in this photograph.
  ForegroundImageLayerPtr duplicate() const;

  bool isUnique() const;
  // Kept for the screens: read, written and copied; set only when an older
  // project is converted.
  bool isViewed() const;
  void setViewed(bool viewed);
  bool isBatched() const;
  void setBatched(bool batched);
  bool isExported() const;
  void setExported(bool exported);
  const QUuid& uniqueBackgroundId() const;
  void setUniqueBackgroundId(const QUuid& id);

  // Eye regions for red-eye correction, stored here as they were found or
  // placed by hand; nothing in the document computes them.
  const std::vector<EyeRegion>& eyes() const;
  bool hasDetection() const;
  void setEyes(const std::vector<EyeRegion>& eyes);
  void addEye(const EyeRegion& eye);
  void clearEyeDetection();

  // Switching on gives the photograph deep copies of the shared settings as
  // they are now (nothing happens when it is unique already); switching off
  // drops its own copies. The unique background id is not touched.
  void setUnique(bool unique);
  // The settings the photograph is edited and rendered with: its own when
  // unique, else the shared ones (empty before a list has taken it in).
  ForegroundImageLayerSettingsPtr settings() const;
  // The settings of image layer `layerId` as seen by this photograph, or an
  // empty pointer; the lookup never adds an entry.
  ImageLayerSettingsPtr layerSettings(const QUuid& layerId) const;
  // The list's shared settings; the map is copied, its entries keep pointing
  // to the list's objects.
  void setSharedSettings(const ForegroundImageLayerSettingsPtr& settings, const LayerSettingsMap& layerSettings);
  // Forgets everything of a removed image layer: its shared and own settings
  // and, when it was this photograph's own background, that choice.
  void removeLayerSettings(const QUuid& layerId);

  // Reads the photograph's own "foregroundImageLayer" element: 0, 5 (missing
  // or unreadable item, unreadable own settings), 7 (out of memory), 14 (null
  // id) or 15 (type outside 0..3). A unique photograph reads its own settings
  // from the same element; a shared one ignores any it carries.
  int load(const QDomElement& element) override;
  // Writes one "foregroundImageLayer" element (with the own settings while
  // unique): 0, or 18 when any part could not be written, the element then
  // being left unfinished.
  int save(QXmlStreamWriter& writer) override;

protected:
  // Copies every field; the settings are shared with the source, not copied.
  ForegroundImageLayer(const ForegroundImageLayer& other);

private:
  friend class ForegroundImageLayerList;
  // The list's steps when an image layer is added: the shared object under
  // the layer's id, and (only while unique) an own copy.
  void setSharedLayerSettings(const QUuid& layerId, const ImageLayerSettingsPtr& settings);
  void setUniqueLayerSettings(const QUuid& layerId, const ImageLayerSettingsPtr& settings);

  struct ForegroundImageLayerImpl;
  std::unique_ptr<ForegroundImageLayerImpl> d;
};

}  // namespace mtr::app

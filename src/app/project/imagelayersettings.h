#pragma once

#include <QDomElement>
#include <QUuid>
#include <QXmlStreamWriter>

#include <memory>

#include "app/items/abstractprojectitem.h"
#include "app/items/filterlist.h"
#include "app/items/transformlist.h"

namespace mtr::app {

// What is applied to one background, overlay or plain image layer as seen by
// a foreground photo: its filters and transforms. parentId names the image
// layer; the settings are filed under it. Copies are deep.
class ImageLayerSettings : public AbstractProjectItem {
public:
  // Null parentId, two empty lists.
  ImageLayerSettings();
  // The settings a new image layer starts with: the filter and transform
  // lists read from `defaults` (the layer kind's element of the default
  // layer-settings document). A kind without filters has no "filterList"
  // there and simply gets an empty list.
  ImageLayerSettings(const QUuid& parentId, const QDomElement& defaults);
  ImageLayerSettings(const ImageLayerSettings& other);
  ImageLayerSettings& operator=(const ImageLayerSettings& other);
  ~ImageLayerSettings() override;

  const QUuid& parentId() const;
  FilterList& filterList();
  const FilterList& filterList() const;
  TransformList& transformList();
  const TransformList& transformList() const;

  // Reads a "layerSetting" element itself: the required "parentId" (text
  // that is no id gives the null id), then the lists. 0, 5 for a missing
  // "parentId", or the first list's failure.
  int load(const QDomElement& element) override;
  // Writes "layerSetting"; the first failure is returned and the element is
  // left unfinished.
  int save(QXmlStreamWriter& writer) override;

private:
  struct ImageLayerSettingsImpl;
  std::unique_ptr<ImageLayerSettingsImpl> d;
};

using ImageLayerSettingsPtr = std::shared_ptr<ImageLayerSettings>;

}  // namespace mtr::app

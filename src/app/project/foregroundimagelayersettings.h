#pragma once

#include <QDomElement>
#include <QXmlStreamWriter>

#include <memory>

#include "app/items/abstractprojectitem.h"
#include "app/items/compositelist.h"
#include "app/items/filterlist.h"
#include "app/items/keylist.h"
#include "app/items/masklist.h"
#include "app/items/textlist.h"
#include "app/items/transformlist.h"

namespace mtr::app {

// The element "foregroundLayerSettings" is missing. The foreground layer and
// its list report it as 5.
constexpr int kMtNoForegroundLayerSettings = 12;

// Everything applied to a foreground photo: its filters, transforms, keyers,
// composite effects, masks and text items, each kind in its own list. One set
// is shared by every photo that is not unique; a unique photo owns a copy.
// Copies are deep: no item is shared between two sets.
class ForegroundImageLayerSettings : public AbstractProjectItem {
public:
  ForegroundImageLayerSettings();
  ForegroundImageLayerSettings(const ForegroundImageLayerSettings& other);
  ForegroundImageLayerSettings& operator=(const ForegroundImageLayerSettings& other);
  ~ForegroundImageLayerSettings() override;

  FilterList& filterList();
  const FilterList& filterList() const;
  TransformList& transformList();
  const TransformList& transformList() const;
  KeyList& keyList();
  const KeyList& keyList() const;
  CompositeList& compositeList();
  const CompositeList& compositeList() const;
  MaskList& maskList();
  const MaskList& maskList() const;
  TextList& textList();
  const TextList& textList() const;

  // `parent` is the element that holds "foregroundLayerSettings" (not that
  // element itself); the lists append what they read, so a fresh set reads a
  // file. 0, 12 when the element is missing, or the first list's failure
  // (the lists after it stay untouched).
  int load(const QDomElement& parent) override;
  // Writes "foregroundLayerSettings" with the lists in the order key, filter,
  // transform, composite, mask, text. The first list's failure is returned
  // and the element is left unfinished.
  int save(QXmlStreamWriter& writer) override;

private:
  struct ForegroundImageLayerSettingsImpl;
  std::unique_ptr<ForegroundImageLayerSettingsImpl> d;
};

using ForegroundImageLayerSettingsPtr = std::shared_ptr<ForegroundImageLayerSettings>;

}  // namespace mtr::app

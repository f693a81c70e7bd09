#pragma once

#include <memory>

#include "app/items/abstractkeyitem.h"
#include "app/xml/projectxml.h"

namespace mtr::app {

// The automatic chroma keyer of a foreground: key colour (chosen by hand or
// found by detection), view and the ten matte controls of the keyer panel.
// The parameters live in a private record that a copy duplicates, never shares.
class AutoChromaKeyItem : public AbstractKeyItem {
public:
  AutoChromaKeyItem();
  AutoChromaKeyItem(const AutoChromaKeyItem& other);
  AutoChromaKeyItem& operator=(const AutoChromaKeyItem& other);
  ~AutoChromaKeyItem() override;

  int load(const QDomElement& element) override;
  int save(QXmlStreamWriter& writer) override;
  int itemType() const override { return kAutoChromaKeyItem; }
  int apply(orv::image::OvImageKeyer& keyer, double sizeScale) const override;
  void cloneInto(std::vector<KeyItemPtr>& items) const override;

  int keyView() const;
  RgbTriple keyColor() const;
  // The detected key colour: runtime data, set by the render pipeline before
  // it builds a chain, copied with the item and never saved.
  RgbTriple autoKeyColor() const;
  bool isAutoKey() const;
  bool isAdaptiveColor() const;
  double gain() const;
  double balance() const;
  double hueBalance() const;
  double clipBackground() const;
  double clipForeground() const;
  double clipRollback() const;
  double gamma() const;
  double erodeExpand() const;
  double subtract() const;
  double recover() const;

  void setKeyView(int value);
  void setKeyColor(const RgbTriple& value);
  void setAutoKeyColor(const RgbTriple& value);
  void setAutoKey(bool value);
  void setAdaptiveColor(bool value);
  void setGain(double value);
  void setBalance(double value);
  void setHueBalance(double value);
  void setClipBackground(double value);
  void setClipForeground(double value);
  void setClipRollback(double value);
  void setGamma(double value);
  void setErodeExpand(double value);
  void setSubtract(double value);
  void setRecover(double value);

private:
  struct AutoChromaKeyItem_Impl;
  std::shared_ptr<AutoChromaKeyItem_Impl> d;
};

}  // namespace mtr::app

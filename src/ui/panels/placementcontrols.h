#pragma once

#include <QObject>

#include "ui/widgets/cachetype.h"

namespace mtr::app {
class TransformationTransformItem;
}

namespace mtr::ui::common {

class DoubleSpinDial;
class DoubleSpinSlider;

// The four value controls of a layer's placement and the mirror state they
// keep, shared by the panels that place layers by hand. Position is shown in
// percent of the layer's travel, scale as a magnitude in percent (mirroring
// lives in the signs of the item's scale), rotation in degrees. Setting them
// never writes the document: the controls' setters emit nothing.
struct PlacementControls {
  DoubleSpinSlider* horizontal = nullptr;
  DoubleSpinSlider* vertical = nullptr;
  DoubleSpinSlider* scale = nullptr;
  DoubleSpinDial* rotation = nullptr;
  bool mirroredHorizontally = false;
  bool mirroredVertically = false;

  // Makes the four controls (without parents: the caller's layout takes
  // them); `showDial` shows the rotation's dial and its turn buttons.
  void create(bool showDial);
  // Routes the controls' edits and cache requests to the receiver's slots.
  template <class Receiver>
  void connectTo(Receiver* receiver) const;

  // Translation 0, 0, scale 100 %, rotation 0.
  void showNeutral() const;
  // Shows the item and takes the mirror state from the signs of its scale.
  void show(const app::TransformationTransformItem& item);
  // Shows the item's values and keeps the mirror state (a drag elsewhere).
  void follow(const app::TransformationTransformItem& item) const;
  // A uniform scale of `percent` with the mirror signs.
  void writeScale(app::TransformationTransformItem& item, double percent) const;
  // Mirrors the item on one axis and remembers it.
  void flip(app::TransformationTransformItem& item, bool horizontalAxis);
};

}  // namespace mtr::ui::common

#include "ui/widgets/doublespindial.h"
#include "ui/widgets/doublespinslider.h"

namespace mtr::ui::common {

template <class Receiver>
void PlacementControls::connectTo(Receiver* receiver) const {
  QObject::connect(horizontal, &DoubleSpinSlider::SignalSliderUpdate, receiver, &Receiver::SlotUpdateHorizontalPosition);
  QObject::connect(vertical, &DoubleSpinSlider::SignalSliderUpdate, receiver, &Receiver::SlotUpdateVerticalPosition);
  QObject::connect(scale, &DoubleSpinSlider::SignalSliderUpdate, receiver, &Receiver::SlotUpdateScale);
  QObject::connect(rotation, &DoubleSpinDial::SignalDialUpdate, receiver, &Receiver::SlotUpdateRotation);
  for (DoubleSpinSlider* slider : {horizontal, vertical, scale})
    QObject::connect(slider, &DoubleSpinSlider::SignalInvalidateCache, receiver, &Receiver::SlotInvalidateCache);
  QObject::connect(rotation, &DoubleSpinDial::SignalInvalidateCache, receiver, &Receiver::SlotInvalidateCache);
}

}  // namespace mtr::ui::common

#pragma once

#include <QAbstractButton>

#include "ui/widgets/button.h"
#include "ui/widgets/container.h"
#include "ui/widgets/doublespindial.h"
#include "ui/widgets/doublespinslider.h"
#include "ui/panels/placementcontrols.h"

namespace mtr::app {
class TransformationTransformItem;
}

namespace mtr::ui::common {

// The Position, Scale and Rotation sections of the panels that place a
// layer by hand, and the edits they make to its transformation item. The
// mirroring lives in the signs of the scale factors, so the scale shown is a
// magnitude and the mirror state is kept here beside it.
struct PlacementBoxes {
  // Builds the three sections as children of `parent`.
  explicit PlacementBoxes(QWidget* parent);

  // The four value controls and the mirror state, inside the sections below.
  PlacementControls controls;
  Container* positionBox = nullptr;
  Container* scaleBox = nullptr;
  Container* rotationBox = nullptr;
  Button* flipHorizontalButton = nullptr;
  Button* flipVerticalButton = nullptr;

  // Scale factors ± value / 100, keeping the mirroring.
  void writeScale(app::TransformationTransformItem& item, double value) const;
  // Toggles one mirror state and the sign of its factor.
  void flip(app::TransformationTransformItem& item, bool horizontal);
  // Each reset writes the item and shows the result; the rotation reset also
  // un-mirrors, as the mirror buttons sit in its section.
  void resetPosition(app::TransformationTransformItem& item) const;
  void resetScale(app::TransformationTransformItem& item) const;
  void resetRotation(app::TransformationTransformItem& item);
  // Shows the item and takes the mirror state from its signs.
  void showPlacement(const app::TransformationTransformItem& item);
  // Shows the item's values; the mirror state stays.
  void showValues(const app::TransformationTransformItem& item) const;
  // Shows the centred, unscaled, unrotated placement without writing it.
  void showNeutral() const;

  // Connects the sections' value, cache, flip and reset signals to the
  // receiver's slots of the same names.
  template <class Receiver>
  void connectTo(Receiver* receiver) const {
    controls.connectTo(receiver);
    QObject::connect(flipHorizontalButton, &QAbstractButton::clicked, receiver, &Receiver::SlotFlipHorizontal);
    QObject::connect(flipVerticalButton, &QAbstractButton::clicked, receiver, &Receiver::SlotFlipVertical);
    QObject::connect(positionBox, &Container::SignalReset, receiver,
                     qOverload<>(&Receiver::SlotResetPositionParameters));
    QObject::connect(scaleBox, &Container::SignalReset, receiver, qOverload<>(&Receiver::SlotResetScaleParameters));
    QObject::connect(rotationBox, &Container::SignalReset, receiver,
                     qOverload<>(&Receiver::SlotResetRotationParameters));
  }
};

}  // namespace mtr::ui::common

/*
 * Builds the Position, Scale and Rotation sections and moves values between their widgets and a
 * transformation item. The owner supplies the item on each call, since none is stored here, and is
 * also the one to request a render afterwards. The mirror flags live in the shared controls and
 * tie the sections together: a negative scale in the item stands for mirroring, while the scale
 * slider shows a positive percentage.
 */
#include "ui/panels/placementboxes.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

#include "app/items/transformationtransformitem.h"
#include "ui/base/theme.h"

namespace mtr::ui::common {

namespace {

// The translation context is a fixed string, so the texts stay under that name in the translation
// files whichever panel uses the boxes.
QString trPlacement(const char* text) { return QCoreApplication::translate("PlacementBoxes", text); }

}  // namespace

PlacementBoxes::PlacementBoxes(QWidget* parent) {
  positionBox = new Container(trPlacement("Position"), Container::ResetButton, parent);
  // The sliders and the dial must exist before the layouts below can add them.
  controls.create(true);
  auto* grid = new QGridLayout;
  grid->setContentsMargins(5, 5, 5, 5);
  grid->setHorizontalSpacing(5);
  grid->setVerticalSpacing(5);
  grid->addWidget(new ToolboxLabel(trPlacement("Horizontal")), 0, 0);
  grid->addWidget(controls.horizontal, 0, 1);
  grid->addWidget(new ToolboxLabel(trPlacement("Vertical")), 1, 0);
  grid->addWidget(controls.vertical, 1, 1);
  positionBox->setBodyLayout(grid);

  scaleBox = new Container(trPlacement("Scale"), Container::ResetButton, parent);
  auto* scaleLayout = new QVBoxLayout;
  scaleLayout->setContentsMargins(5, 5, 5, 5);
  scaleLayout->setSpacing(0);
  scaleLayout->addWidget(controls.scale);
  scaleBox->setBodyLayout(scaleLayout);

  rotationBox = new Container(trPlacement("Rotation"), Container::ResetButton, parent);
  flipHorizontalButton =
      new Button(trPlacement("Flip Horizontal"), pictureFromFile(QStringLiteral(":/Icons/FlipHorizontal.png")), 0);
  flipVerticalButton =
      new Button(trPlacement("Flip Vertical"), pictureFromFile(QStringLiteral(":/Icons/FlipVertical.png")), 0);
  auto* flips = new QHBoxLayout;
  flips->setContentsMargins(0, 0, 0, 0);
  flips->setSpacing(5);
  flips->addWidget(flipHorizontalButton);
  flips->addWidget(flipVerticalButton);
  auto* rotationLayout = new QVBoxLayout;
  rotationLayout->setContentsMargins(5, 5, 5, 5);
  rotationLayout->setSpacing(5);
  rotationLayout->addWidget(controls.rotation);
  rotationLayout->addLayout(flips);
  rotationBox->setBodyLayout(rotationLayout);
}

void PlacementBoxes::writeScale(app::TransformationTransformItem& item, double value) const {
  controls.writeScale(item, value);
}

void PlacementBoxes::flip(app::TransformationTransformItem& item, bool horizontal) { controls.flip(item, horizontal); }

void PlacementBoxes::resetPosition(app::TransformationTransformItem& item) const {
  item.setTranslateX(0.0);
  item.setTranslateY(0.0);
  controls.horizontal->setValue(0);
  controls.vertical->setValue(0);
}

void PlacementBoxes::resetScale(app::TransformationTransformItem& item) const {
  // The sign is kept, so resetting the scale leaves a mirrored layer mirrored: with the horizontal
  // flag set, a scale of -1.5 becomes -1, and the slider shows 100.
  item.setScaleX(controls.mirroredHorizontally ? -1.0 : 1.0);
  item.setScaleY(controls.mirroredVertically ? -1.0 : 1.0);
  controls.scale->setValue(100);
}

void PlacementBoxes::resetRotation(app::TransformationTransformItem& item) {
  // Each mirrored axis has its sign turned back while its size stays: -1.5 becomes 1.5 and the
  // slider shows 150. The flags are cleared after these steps because the steps depend on them; a
  // second reset then leaves the scale alone.
  if (controls.mirroredHorizontally) item.setScaleX(-item.scaleX());
  if (controls.mirroredVertically) item.setScaleY(-item.scaleY());
  if (controls.mirroredHorizontally || controls.mirroredVertically)
    controls.scale->setValue(std::abs(item.scaleX()) * 100.0);
  controls.mirroredHorizontally = controls.mirroredVertically = false;
  item.setRotation(0.0);
  controls.rotation->setValue(0);
}

void PlacementBoxes::showPlacement(const app::TransformationTransformItem& item) { controls.show(item); }

void PlacementBoxes::showValues(const app::TransformationTransformItem& item) const { controls.follow(item); }

// Touches no item. In OverlayControls, applyFit() and refresh() clear the mirror flags themselves
// before calling it.
void PlacementBoxes::showNeutral() const { controls.showNeutral(); }

}  // namespace mtr::ui::common

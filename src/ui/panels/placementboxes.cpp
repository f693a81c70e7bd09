#include "ui/panels/placementboxes.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

#include "app/items/transformationtransformitem.h"

namespace mtr::ui::common {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("PlacementBoxes", text); }

}  // namespace

PlacementBoxes::PlacementBoxes(QWidget* parent) {
  const QString percent = QStringLiteral("%");
  positionBox = new Container(tr("Position"), Container::ResetButton, parent);
  horizontalSlider = new DoubleSpinSlider(-100, 100, 0, 0.01, 1, 5);
  verticalSlider = new DoubleSpinSlider(-100, 100, 0, 0.01, 1, 5);
  horizontalSlider->setSuffix(percent);
  verticalSlider->setSuffix(percent);
  auto* grid = new QGridLayout;
  grid->setContentsMargins(5, 5, 5, 5);
  grid->setHorizontalSpacing(5);
  grid->setVerticalSpacing(5);
  grid->addWidget(new ToolboxLabel(tr("Horizontal")), 0, 0);
  grid->addWidget(horizontalSlider, 0, 1);
  grid->addWidget(new ToolboxLabel(tr("Vertical")), 1, 0);
  grid->addWidget(verticalSlider, 1, 1);
  positionBox->setBodyLayout(grid);

  scaleBox = new Container(tr("Scale"), Container::ResetButton, parent);
  scaleSlider = new DoubleSpinSlider(10, 500, 100, 0.01, 1, 5);
  scaleSlider->setSuffix(percent);
  auto* scaleLayout = new QVBoxLayout;
  scaleLayout->setContentsMargins(5, 5, 5, 5);
  scaleLayout->setSpacing(0);
  scaleLayout->addWidget(scaleSlider);
  scaleBox->setBodyLayout(scaleLayout);

  rotationBox = new Container(tr("Rotation"), Container::ResetButton, parent);
  rotationDial = new DoubleSpinDial(0, 359.99, 0, true);
  rotationDial->setSuffix(QString(QChar(0x00B0)));
  flipHorizontalButton =
      new Button(tr("Flip Horizontal"), QPixmap(QStringLiteral(":/Icons/FlipHorizontal.png")), 0);
  flipVerticalButton = new Button(tr("Flip Vertical"), QPixmap(QStringLiteral(":/Icons/FlipVertical.png")), 0);
  auto* flips = new QHBoxLayout;
  flips->setContentsMargins(0, 0, 0, 0);
  flips->setSpacing(5);
  flips->addWidget(flipHorizontalButton);
  flips->addWidget(flipVerticalButton);
  auto* rotationLayout = new QVBoxLayout;
  rotationLayout->setContentsMargins(5, 5, 5, 5);
  rotationLayout->setSpacing(5);
  rotationLayout->addWidget(rotationDial);
  rotationLayout->addLayout(flips);
  rotationBox->setBodyLayout(rotationLayout);
}

void PlacementBoxes::writeScale(app::TransformationTransformItem& item, double value) const {
  const double s = value / 100.0;
  item.setScaleX(mirroredHorizontally ? -s : s);
  item.setScaleY(mirroredVertically ? -s : s);
}

void PlacementBoxes::flip(app::TransformationTransformItem& item, bool horizontal) {
  if (horizontal) {
    mirroredHorizontally = !mirroredHorizontally;
    item.setScaleX(-item.scaleX());
  } else {
    mirroredVertically = !mirroredVertically;
    item.setScaleY(-item.scaleY());
  }
}

void PlacementBoxes::resetPosition(app::TransformationTransformItem& item) const {
  item.setTranslateX(0.0);
  item.setTranslateY(0.0);
  horizontalSlider->setValue(0);
  verticalSlider->setValue(0);
}

void PlacementBoxes::resetScale(app::TransformationTransformItem& item) const {
  item.setScaleX(mirroredHorizontally ? -1.0 : 1.0);
  item.setScaleY(mirroredVertically ? -1.0 : 1.0);
  scaleSlider->setValue(100);
}

void PlacementBoxes::resetRotation(app::TransformationTransformItem& item) {
  if (mirroredHorizontally) item.setScaleX(-item.scaleX());
  if (mirroredVertically) item.setScaleY(-item.scaleY());
  if (mirroredHorizontally || mirroredVertically) scaleSlider->setValue(std::abs(item.scaleX()) * 100.0);
  mirroredHorizontally = mirroredVertically = false;
  item.setRotation(0.0);
  rotationDial->setValue(0);
}

void PlacementBoxes::showPlacement(const app::TransformationTransformItem& item) {
  mirroredHorizontally = item.scaleX() * 100.0 < 0;
  mirroredVertically = item.scaleY() * 100.0 < 0;
  showValues(item);
}

void PlacementBoxes::showValues(const app::TransformationTransformItem& item) const {
  horizontalSlider->setValue(item.translateX() * 100.0);
  verticalSlider->setValue(item.translateY() * 100.0);
  scaleSlider->setValue(std::abs(item.scaleX()) * 100.0);
  rotationDial->setValue(item.rotation());
}

void PlacementBoxes::showNeutral() const {
  horizontalSlider->setValue(0);
  verticalSlider->setValue(0);
  scaleSlider->setValue(100);
  rotationDial->setValue(0);
}

}  // namespace mtr::ui::common

/*
 * Converts between a transformation item's factors and the percents and degrees its controls show.
 * create() must run before anything is shown, since the display methods dereference the controls.
 * show() reads the signs of the item's scale into the mirror flags, writeScale() puts them back on
 * a new magnitude, and flip() changes flag and factor together so the two stay in step.
 */
#include "ui/panels/placementcontrols.h"

#include <QChar>
#include <QString>

#include <cmath>

#include "app/items/transformationtransformitem.h"

namespace mtr::ui::common {

void PlacementControls::create(bool showDial) {
  const QString percent = QStringLiteral("%");
  horizontal = new DoubleSpinSlider(-100, 100, 0, 0.01, 1, 5);
  vertical = new DoubleSpinSlider(-100, 100, 0, 0.01, 1, 5);
  scale = new DoubleSpinSlider(10, 500, 100, 0.01, 1, 5);
  rotation = new DoubleSpinDial(0, 359.99, 0, showDial, nullptr, showDial);
  horizontal->setSuffix(percent);
  vertical->setSuffix(percent);
  scale->setSuffix(percent);
  rotation->setSuffix(QString(QChar(0x00B0)));
}

void PlacementControls::showNeutral() const {
  horizontal->setValue(0);
  vertical->setValue(0);
  scale->setValue(100);
  rotation->setValue(0);
}

void PlacementControls::show(const app::TransformationTransformItem& item) {
  mirroredHorizontally = item.scaleX() * 100.0 < 0;
  mirroredVertically = item.scaleY() * 100.0 < 0;
  follow(item);
}

void PlacementControls::follow(const app::TransformationTransformItem& item) const {
  horizontal->setValue(item.translateX() * 100.0);
  vertical->setValue(item.translateY() * 100.0);
  // Only the x factor is read, and without its sign: a scaleX of -1.5 shows as 150.
  scale->setValue(std::abs(item.scaleX() * 100.0));
  rotation->setValue(item.rotation());
}

void PlacementControls::writeScale(app::TransformationTransformItem& item, double percent) const {
  const double s = percent / 100.0;
  // With percent 150 and only the horizontal mirror set, the factors become -1.5 and 1.5.
  item.setScaleX(mirroredHorizontally ? -s : s);
  item.setScaleY(mirroredVertically ? -s : s);
}

void PlacementControls::flip(app::TransformationTransformItem& item, bool horizontalAxis) {
  if (horizontalAxis) {
    mirroredHorizontally = !mirroredHorizontally;
    item.setScaleX(-item.scaleX());
  } else {
    mirroredVertically = !mirroredVertically;
    item.setScaleY(-item.scaleY());
  }
}

}  // namespace mtr::ui::common

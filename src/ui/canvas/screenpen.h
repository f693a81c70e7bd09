#pragma once

// The canvas's outlines are sized in pixels, like its handles: on a screen
// with two device pixels per pixel they are twice as wide in device pixels.

#include <QPen>

class QPainter;

namespace mtr::ui::common {

// Sets `pen` on the painter. Qt keeps a cosmetic pen's width in device
// pixels, whatever the screen's pixel ratio; here it is widened by the ratio
// of the device painted on, so that the outline keeps its width to the eye.
void setScreenPen(QPainter* painter, QPen pen);

}  // namespace mtr::ui::common

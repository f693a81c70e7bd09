#pragma once

// Values of the records the effect panels post for the canvas: the crop side
// (1317) comes with the canvas's types, the shadow-cast shape (1318) here.

#include <QMetaType>

#include "ui/model/canvastypes.h"

namespace orv::image {

// The preset form of a shadow cast.
enum OvShadowCastShape : int {
  ShadowCastRight = 0,
  ShadowCastLeft = 1,
  ShadowCastDrop = 2,
  ShadowCastForward = 3,
};

}  // namespace orv::image

Q_DECLARE_METATYPE(orv::image::OvShadowCastShape)

#pragma once

// Values of the records the effect panels post for the canvas.

#include <QMetaType>

namespace mtr::ui::common {

// The crop side being edited (1317).
enum ActiveCropSide : int {
  ActiveCropSideNone = 0,
  ActiveCropSideLeft = 1,
  ActiveCropSideRight = 2,
  ActiveCropSideTop = 3,
  ActiveCropSideBottom = 4,
};

}  // namespace mtr::ui::common

namespace orv::image {

// The preset form of a shadow cast (1318).
enum OvShadowCastShape : int {
  ShadowCastRight = 0,
  ShadowCastLeft = 1,
  ShadowCastDrop = 2,
  ShadowCastForward = 3,
};

}  // namespace orv::image

Q_DECLARE_METATYPE(mtr::ui::common::ActiveCropSide)
Q_DECLARE_METATYPE(orv::image::OvShadowCastShape)

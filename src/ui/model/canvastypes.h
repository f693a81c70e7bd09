#pragma once

// Values that travel in the canvas's notification records, beside
// RenderLayerData: the view mode, the crop side being edited, the photo
// navigation ids, the mask mode and the decoded photos handed to the render
// pipeline. The import code posts BatchImageData and the canvas reads it, so
// the types live below both.

#include <QMetaType>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <type_traits>

#include <Magick++.h>

#include "app/files/imagefiles.h"
#include "app/files/recentphotosources.h"
#include "imaging/core/ovimage8.h"
#include "ui/model/renderlayerdata.h"

namespace mtr::app {

// The canvas view mode; kept in the project, not saved.
enum CanvasColorType : int {
  CanvasColorForegroundAlpha = 0,  // the foreground's matte
  CanvasColorFullColor = 1,
};

enum MaskMode : int {
  MaskModeCreate = 0,  // a left click on the canvas adds a point
  MaskModeSelect = 1,
};

// One decoded photo on its way into the render pipeline.
struct BatchImageData {
  int kind = 1;  // 0 an image layer, 1 a foreground
  QUuid layerId;
  QString path;
  Magick::Image image;
  // The photo's pixels as the decode made them beside `image`, or none; for
  // `image` as it was decoded only. A photo no colour conversion would
  // change is decoded to them alone: `image` is then empty, and
  // `embeddedProfile` the profile its picture would carry (empty: none).
  PhotoPixels pixels;
  Magick::Blob embeddedProfile;
  int result = 1000;  // an ImageIoResult; 1000 success
  // How the foreground's source is made now (foregroundSourceVariant), as
  // the request saw it; empty: its source is neither looked up nor kept.
  QByteArray sourceVariant;
  // The file as it was before it was decoded, for keeping its source.
  RecentPhotoSources::Stamp stamp;
  // A source built before from this very file, found instead of decoding
  // it (`image` is then empty).
  KeptPhotoSource kept;
};

}  // namespace mtr::app

namespace mtr::ui::common {

enum ActiveCropSide : int {
  CropSideNone = 0,
  CropSideLeft = 1,
  CropSideRight = 2,
  CropSideTop = 3,
  CropSideBottom = 4,
};

// The ids of the photos above and below the import list's current one; null
// when there is none.
struct CanvasNavigationData {
  QUuid previousId;
  QUuid nextId;
};

// Registers the names under which these values travel; once per process,
// from any thread.
void registerCanvasMetaTypes();

// A record value as T: the value itself when it holds a T, else T's
// default. Enumerations posted as plain ints are taken too.
template <class T>
T notificationValue(const QVariant& value, const T& fallback = T()) {
  if (value.metaType() == QMetaType::fromType<T>()) return value.value<T>();
  if constexpr (std::is_enum_v<T>) {
    if (value.metaType() == QMetaType::fromType<int>()) return static_cast<T>(value.toInt());
  }
  return fallback;
}

// The RenderLayerData of a render record; {foreground, composite only, final}
// when the record carries none. (A default-constructed RenderLayerData reads
// differently, which is why every reader goes through here.)
inline RenderLayerData renderLayerDataOf(const QVariant& value) {
  return notificationValue<RenderLayerData>(value, RenderLayerData(LayerTypeForeground, 5, CacheTypeFinal));
}

}  // namespace mtr::ui::common

Q_DECLARE_METATYPE(mtr::app::CanvasColorType)
Q_DECLARE_METATYPE(mtr::app::MaskMode)
Q_DECLARE_METATYPE(mtr::app::BatchImageData)
Q_DECLARE_METATYPE(mtr::ui::common::ActiveCropSide)
Q_DECLARE_METATYPE(mtr::ui::common::CanvasNavigationData)
Q_DECLARE_METATYPE(orv::image::OvDownsampleFactor)

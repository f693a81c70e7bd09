#pragma once

#include <QMap>
#include <QPainterPath>
#include <QTransform>
#include <QUuid>

#include <memory>
#include <vector>

#include "app/render/alphamask.h"
#include "imaging/core/blendtable.h"
#include "imaging/core/ovimage8.h"

namespace mtr::app {

class Mask;

// The cache entry of one mask: its raster at full resolution and at the
// renderer's level, each with a flag telling whether it is current.
struct CacheData {
  bool fullValid = false;
  bool levelValid = false;
  // The feather radius each raster was drawn with: a raster drawn for
  // another radius (a zoom or placement that reached the mask without an
  // invalidation) is redrawn rather than shown stale.
  int fullRadius = 0;
  int levelRadius = 0;
  AlphaMaskPtr fullMask;
  AlphaMaskPtr levelMask;
};

using CacheDataPtr = std::shared_ptr<CacheData>;

// The preview's mask renderer: applies a layer's masks to its alpha, keeping
// each mask's raster at full resolution and at the current level, redrawn
// only after an invalidation. Moving a layer or changing a filter therefore
// does not repaint the masks; the feather blur runs once per change.
class AlphaMaskRenderer {
public:
  // width x height: the full-resolution raster size (the screen rectangle).
  // Negative sizes count as 0.
  AlphaMaskRenderer(int width, int height, orv::image::OvDownsampleFactor level);

  AlphaMaskRenderer(const AlphaMaskRenderer&) = delete;
  AlphaMaskRenderer& operator=(const AlphaMaskRenderer&) = delete;

  // Applies the masks, in list order, to the alpha of `image`, a screen-space
  // layer image at `level`, reusing each mask's raster while its flag for
  // that level is set. t maps the layer image's full-resolution coordinates
  // into `image`; clipPath is the layer's cropped image area in `image`.
  // Masks that are open, disabled or without handles are skipped. 0, or the
  // first failure: 36 when a feather or a combination failed (that mask is
  // left out, its flag stays clear), 56 when memory ran out.
  int renderMasks(const std::vector<std::shared_ptr<Mask>>& masks, std::shared_ptr<orv::image::OvImage8> image,
                  const orv::image::BlendTable* tables, const QTransform& t, const QPainterPath& clipPath,
                  orv::image::OvDownsampleFactor level);

  // Clears both flags of the mask's entry (the rasters stay, redrawn on next
  // use); nothing for a mask the renderer has not seen.
  void invalidateMask(const QUuid& maskId);
  void invalidateAllMasks();
  // Forgets a removed mask.
  void removeMask(const QUuid& maskId);

  // A level change: the scale of the new level and an empty map, since an
  // entry's rasters keep the sizes they were made with.
  void setDownsampleFactor(orv::image::OvDownsampleFactor level);

  double scale() const { return m_scale; }
  int width() const { return m_width; }
  int height() const { return m_height; }
  // The entry of a mask, or empty; never adds one.
  CacheDataPtr cacheData(const QUuid& maskId) const;
  int cacheSize() const { return int(m_masks.size()); }

private:
  orv::image::BlendTable m_tables;
  double m_scale;
  QMap<QUuid, CacheDataPtr> m_masks;
  int m_width;
  int m_height;
};

using AlphaMaskRendererPtr = std::shared_ptr<AlphaMaskRenderer>;

}  // namespace mtr::app

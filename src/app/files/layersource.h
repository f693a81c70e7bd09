#pragma once

#include <QHash>

#include <Magick++.h>

#include <memory>
#include <mutex>
#include <string>

#include "app/files/filestamp.h"
#include "imaging/core/ovimage8.h"

namespace mtr::app {

class ImageLayer;
struct PhotoPixels;

// The keyed images a foreground's source gave while its photo was on screen,
// parked here while another photo is: going back to the photo then keys
// nothing as long as its key chain is the same. Each is kept with the very
// source image it was keyed from and the signature of the chain that keyed
// it; it is handed back only against the same source image, and the render
// uses it only for an equal chain. Beside it waits the keyed image as it was
// drawn to the view, with what drew it (the chain, the placement, the view's
// size): the render copies it instead of scaling the key again only when all
// of that is still the same. Taking an image moves it out, so no
// image is ever both parked and written. Mattes are parked only while the
// source itself is kept for a switch back (RecentPhotoSources): a source
// the render pipeline merely still holds parks nothing.
//
// A key that only sets alpha leaves the keyed image's colours those of its
// source, byte for byte: parked whole, a camera photo's key would keep a
// second copy of the photo's colours beside the photo (96 MB at 24
// megapixels). pack() keeps such a key as its alpha alone, run-length
// coded, and unpack() (or take()) makes the very same keyed image again
// from the source's colours and that alpha. Thread-safe.
class KeptMattes {
public:
  struct Matte {
    orv::image::OvImage8Ptr source;
    std::string chain;
    orv::image::OvImage8Ptr keyed;
    orv::image::OvImage8Ptr drawn;
    std::string drawnBy;
  };
  // Whether the source is kept; false also drops what is parked.
  void setKept(bool kept);
  // Parks `matte` for its level, replacing what was parked there; nothing
  // while the source is not kept.
  void park(int level, Matte matte);
  // Moves out the matte parked for `level` when it was keyed from `source`,
  // its keyed image made whole again if it was packed; false (and nothing
  // moved) otherwise. Waits for a pack() or unpack() under way.
  bool take(int level, const orv::image::OvImage8Ptr& source, Matte& out);
  // Packs every parked matte whose keyed image has its source's layout and
  // colours: the keyed image goes, its alpha stays. The work (reading both
  // pictures) runs on the calling thread and the workers: call it off the
  // GUI thread. A matte taken, dropped or parked anew meanwhile is left
  // alone.
  void pack();
  // Makes the keyed images of the packed mattes whole again, as take() would,
  // so that a take() that follows soon finds them ready: for the thread that
  // finds a kept source before the GUI thread takes its mattes.
  void unpack();
  void clear();
  int count() const;
  // How many parked mattes hold their alpha alone.
  int packedCount() const;
  // The bytes of the parked keyed images a pack() would give back: those
  // held whole with their source's layout.
  std::int64_t packableBytes() const;

  // The run-length code of a keyed image's alpha (opaque outside this file).
  struct PackedAlpha;

private:
  struct Slot {
    Matte matte;
    // Set when the matte is packed: matte.keyed is then empty.
    std::shared_ptr<const PackedAlpha> alpha;
  };
  mutable std::mutex m_mutex;
  // Held through a pack or an unpack, and by take(): a keyed image is never
  // read for packing once it may be handed to the render, which writes it.
  std::mutex m_packing;
  bool m_kept = false;
  QHash<int, Slot> m_byLevel;
};

// A layer's decoded photo as the render pipeline uses it: BGRA images by
// downsample level (0 = full resolution) and the ICC profile its pixels are
// in. Copies share the images and the parked mattes.
struct LayerSource {
  QHash<int, orv::image::OvImage8Ptr> imagesByLevel;
  Magick::Blob iccProfile;
  std::shared_ptr<KeptMattes> mattes = std::make_shared<KeptMattes>();
  // The version of the layer's file the pixels were decoded from, taken
  // before the decode; empty when it is not known. A file that holds
  // another version now is read again by the output rather than exported
  // from these pixels.
  FileStamp file;
};

// A copy of `blob`'s bytes with a count of its own. GraphicsMagick counts a
// blob's users without a lock, so a blob that another thread copies or drops
// must share no count with the ones this thread keeps: copy it so on the
// thread that owns it, before the other thread sees it.
Magick::Blob ownedCopy(const Magick::Blob& blob);
// A copy of `source` whose profile is an ownedCopy; the images and mattes are
// shared as copies share them.
LayerSource ownedCopy(const LayerSource& source);

// Converts a decoded photo for the render pipeline: the full-resolution image
// under key 0, with `withLevelCopy` also a copy scaled to `level` under that
// key, and the photo's embedded profile (sRGB when it has none). For a
// foreground layer the backdrop and key colour found in the photo are
// written into the layer. Throws std::runtime_error("Cannot load image")
// for an invalid photo; GraphicsMagick exceptions and std::bad_alloc pass to
// the caller. `pixels`, the photo's export already made (as loadPhoto gives
// it), is taken as the full-resolution image when its size and format are
// the photo's and `pixelFormat` (the photo is then read only for the copy),
// and its detection's results when it has them.
LayerSource buildLayerSource(const std::shared_ptr<ImageLayer>& layer, const Magick::Image& photo, int pixelFormat,
                             int level, bool withLevelCopy, const PhotoPixels* pixels = nullptr);

// The block side of the copy of a photo's pixels at preview `level` when it
// is made of whole blocks (each pixel the mean of a block, see
// buildLayerSource): 2 at half size, 4 at a quarter, else 0.
int levelBlockFactor(int level);
// Rows [begin, end) of such a copy `copy` of `full` (factor 2 or 4, the
// sides of `full` divisible by it).
void blockMeanRowsOf(const orv::image::OvImage8& full, orv::image::OvImage8& copy, int factor, int begin, int end);

// buildLayerSource for a photo of which only the pixels were decoded
// (DecodedPhoto's): `pixels` are the full-resolution image, `embeddedProfile`
// the profile of the picture they are the export of (empty without one,
// sRGB then); the level copy is the one the picture's build would make
// (the one the decode made beside the pixels, where it did).
// Throws std::runtime_error("Cannot load image") when there are no pixels
// or they are not in `pixelFormat`.
LayerSource buildLayerSource(const std::shared_ptr<ImageLayer>& layer, const PhotoPixels& pixels,
                             const Magick::Blob& embeddedProfile, int pixelFormat, int level = 0,
                             bool withLevelCopy = false);

}  // namespace mtr::app

#include "app/files/layersource.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <future>
#include <stdexcept>
#include <string>
#include <system_error>

#include "app/color/iccprofile.h"
#include "app/files/imagefiles.h"
#include "app/project/imagelayer.h"
#include "imaging/core/chaindata.h"
#include "imaging/core/thread.h"
#include "imaging/keyers/autochromakeycolorselector.h"

namespace mtr::app {
namespace {

using orv::image::OvImage8;
using orv::image::OvImage8Ptr;

// GraphicsMagick's export to 8-bit B, G, R, A, done on the workers: each
// colour is its quantum scaled down as the library scales it (truncated),
// alpha is the opacity turned round for an image with matte and 255 for one
// without. Only for direct-class RGB images held in memory, and for an image
// without matte only when no pixel carries an opacity; false (with `target`
// partly written) when the library's own export must do it.
bool exportFromMemory(const Magick::PixelPacket* pixels, bool matte, OvImage8& target) {
  const int width = target.width();
  const int height = target.height();
  constexpr unsigned kStep = unsigned(MaxRGB) / 255U;
  std::atomic<bool> exact{true};
  orv::image::ThreadedForLoop_SE(height, orv::image::workerCount(), [&](int begin, int end) {
    bool opaque = true;
    for (int y = begin; y < end; ++y) {
      const Magick::PixelPacket* p = pixels + std::size_t(y) * std::size_t(width);
      orv::image::uchar* q = target.data() + std::size_t(y) * std::size_t(width) * 4;
      for (int x = 0; x < width; ++x, ++p, q += 4) {
        q[0] = static_cast<orv::image::uchar>(p->blue / kStep);
        q[1] = static_cast<orv::image::uchar>(p->green / kStep);
        q[2] = static_cast<orv::image::uchar>(p->red / kStep);
        q[3] = matte ? static_cast<orv::image::uchar>((MaxRGB - p->opacity) / kStep) : 255;
        opaque = opaque && p->opacity == 0;
      }
    }
    if (!matte && !opaque) exact = false;
  });
  return exact;
}

bool exportOnWorkers(const Magick::Image& source, OvImage8& target) {
  if (source.classType() != Magick::DirectClass || source.colorSpace() != Magick::RGBColorspace) return false;
  const Magick::PixelPacket* pixels = source.getConstPixels(0, 0, unsigned(target.width()), unsigned(target.height()));
  if (pixels == nullptr) return false;
  return exportFromMemory(pixels, source.matte(), target);
}

// The photo's pixels where exportOnWorkers can read them while another
// thread reads the photo through the library: the image's own memory, one
// block for the whole picture, which a read through the library leaves as
// it is. Null otherwise, also when the library hands out the region as a
// copy in a buffer of its own, which a later read would overwrite: a second
// region then does not lie where the first says it does.
const Magick::PixelPacket* pixelsInMemory(const Magick::Image& source) {
  if (source.classType() != Magick::DirectClass || source.colorSpace() != Magick::RGBColorspace) return nullptr;
  const unsigned width = unsigned(source.columns());
  const unsigned height = unsigned(source.rows());
  if (width == 0 || height < 2) return nullptr;
  const Magick::PixelPacket* pixels = source.getConstPixels(0, 0, width, height);
  if (pixels == nullptr || source.getConstPixels(0, 1, width, 1) != pixels + width) return nullptr;
  return pixels;
}

// The image's pixels as 8-bit B, G, R, A by the library's own export.
void libraryExport(const Magick::Image& source, OvImage8& target) {
  Magick::Image pixels(source);
  pixels.write(0, 0, source.columns(), source.rows(), "BGRA", Magick::CharPixel, target.data());
}

// The image's pixels as 8-bit B, G, R, A (GraphicsMagick's opacity turned
// into alpha by the export), whatever its internal depth.
OvImage8Ptr exportPixels(const Magick::Image& source, int pixelFormat) {
  const int width = orv::image::clampToInt(source.columns(), 0, INT_MAX);
  const int height = orv::image::clampToInt(source.rows(), 0, INT_MAX);
  auto image = std::make_shared<OvImage8>(width, height, pixelFormat, false);
  if (!exportOnWorkers(source, *image)) libraryExport(source, *image);
  return image;
}

// The size Magick::Image::scale(Geometry(width, height)) gives the photo.
void scaledGeometry(unsigned long fromColumns, unsigned long fromRows, unsigned width, unsigned height,
                    unsigned long& columns, unsigned long& rows) {
  long x = 0;
  long y = 0;
  columns = fromColumns;
  rows = fromRows;
  const std::string geometry = Magick::Geometry(width, height);
  MagickLib::GetMagickGeometry(geometry.c_str(), &x, &y, &columns, &rows);
}

// The photo scaled as Magick::Image::scale(Geometry(width, height)) scales
// it (the same geometry arithmetic, the same ScaleImage), read straight from
// the photo: scale() on a copy that shares the photo's pixels would first
// clone every one of them (at 16 bits a channel, twice the photo's BGRA
// size) only to read them.
Magick::Image scaledCopy(const Magick::Image& photo, unsigned width, unsigned height) {
  unsigned long columns = 0;
  unsigned long rows = 0;
  scaledGeometry(photo.columns(), photo.rows(), width, height, columns, rows);
  MagickLib::ExceptionInfo exception;
  MagickLib::GetExceptionInfo(&exception);
  MagickLib::Image* scaled = MagickLib::ScaleImage(photo.constImage(), columns, rows, &exception);
  Magick::Image copy;
  if (scaled) copy.replaceImage(scaled);
  try {
    Magick::throwException(exception);
  } catch (...) {
    MagickLib::DestroyExceptionInfo(&exception);
    throw;
  }
  MagickLib::DestroyExceptionInfo(&exception);
  if (!scaled) throw std::runtime_error("Cannot scale image");
  return copy;
}

// The copy's bytes of four channel sums of `kCells` samples each (16-bit
// lanes 0..3 of `sums`), alpha made opaque, as blockMeanRows' scalar loop
// writes them: floor((514 sum + cells) / (514 cells)), the 8-bit part of the
// rounded quantum. The float quotient of those integers (below 2^22) lies
// within 2^-16 of the exact one, which is an integer or at least
// 1 / (514 cells) from one, so that its truncation is the floor.
template <unsigned kCells>
[[gnu::always_inline]] inline std::uint32_t meanBytes(__m128i sums) {
  const __m128 wide = _mm_cvtepi32_ps(_mm_unpacklo_epi16(sums, _mm_setzero_si128()));
  const __m128 scaled = _mm_add_ps(_mm_mul_ps(wide, _mm_set1_ps(514.0f)), _mm_set1_ps(float(kCells)));
  const __m128i means = _mm_cvttps_epi32(_mm_div_ps(scaled, _mm_set1_ps(float(514 * kCells))));
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(means, means), _mm_setzero_si128());
  return std::uint32_t(_mm_cvtsi128_si32(bytes)) | 0xFF000000u;
}

// The channel sums (16-bit lanes 0..3) of the pixel blocks starting at
// column `column` of the kFactor rows from `top` on, each 4 x kFactor bytes,
// for an output pixel (kFactor 4) or for two side by side (kFactor 2: the
// second's sums in lanes 4..7).
template <int kFactor>
[[gnu::always_inline]] inline __m128i blockSums(const orv::image::uchar* top, std::size_t stride, std::size_t column) {
  const __m128i zero = _mm_setzero_si128();
  __m128i low = zero;
  __m128i high = zero;
  for (int r = 0; r < kFactor; ++r) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + std::size_t(r) * stride + column));
    low = _mm_add_epi16(low, _mm_unpacklo_epi8(four, zero));
    high = _mm_add_epi16(high, _mm_unpackhi_epi8(four, zero));
  }
  if (kFactor == 4) {
    const __m128i pairs = _mm_add_epi16(low, high);
    return _mm_add_epi16(pairs, _mm_srli_si128(pairs, 8));
  }
  return _mm_add_epi16(_mm_unpacklo_epi64(low, high), _mm_unpackhi_epi64(low, high));
}

// The rows [begin, end) of the copy, of blocks of kFactor x kFactor pixels:
// a block size known here makes the divisions multiplications.
template <int kFactor>
void blockMeanRows(const OvImage8& full, OvImage8& copy, int begin, int end) {
  constexpr unsigned kCells = unsigned(kFactor * kFactor);
  const int width = copy.width();
  const std::size_t inStride = std::size_t(full.width()) * 4;
  for (int y = begin; y < end; ++y) {
    const orv::image::uchar* top = full.data() + std::size_t(y) * std::size_t(kFactor) * inStride;
    orv::image::uchar* q = copy.data() + std::size_t(y) * std::size_t(width) * 4;
    // Sixteen bytes a row at a time: one output pixel's blocks at factor
    // 4, two side by side at factor 2.
    constexpr int kStep = kFactor == 4 ? 1 : 2;
    int x = 0;
    for (; x + kStep <= width; x += kStep, q += 4 * kStep) {
      const __m128i sums = blockSums<kFactor>(top, inStride, std::size_t(x) * std::size_t(kFactor) * 4);
      const std::uint32_t first = meanBytes<kCells>(sums);
      std::memcpy(q, &first, 4);
      if (kStep == 2) {
        const std::uint32_t second = meanBytes<kCells>(_mm_srli_si128(sums, 8));
        std::memcpy(q + 4, &second, 4);
      }
    }
    for (; x < width; ++x, q += 4) {
      unsigned sum[3] = {0, 0, 0};
      for (int r = 0; r < kFactor; ++r) {
        const orv::image::uchar* p = top + std::size_t(r) * inStride + std::size_t(x) * std::size_t(kFactor) * 4;
        for (int c = 0; c < kFactor; ++c, p += 4) {
          sum[0] += p[0];
          sum[1] += p[1];
          sum[2] += p[2];
        }
      }
      for (int k = 0; k < 3; ++k) {
        // floor(257 * sum / cells + 1/2), then its 8-bit part.
        const unsigned quantum = (2U * 257U * sum[k] + kCells) / (2U * kCells);
        q[k] = static_cast<orv::image::uchar>(quantum / 257U);
      }
      q[3] = 255;
    }
  }
}

}  // namespace

int levelBlockFactor(int level) {
  const double scale = orv::image::downsampleScale(static_cast<orv::image::OvDownsampleFactor>(level));
  return scale == 0.5 ? 2 : scale == 0.25 ? 4 : 0;
}

void blockMeanRowsOf(const OvImage8& full, OvImage8& copy, int factor, int begin, int end) {
  if (factor == 2) {
    blockMeanRows<2>(full, copy, begin, end);
  } else if (factor == 4) {
    blockMeanRows<4>(full, copy, begin, end);
  }
}

namespace {

// exportPixels(scaledCopy(photo, ...)) made from the photo's export `full`
// by the workers, for a copy whose every pixel is the mean of a `factor` x
// `factor` block (factor 2 or 4, the sides divisible by it). ScaleImage
// then adds each block's quantums times 1/factor a row and a column at a
// time: every partial sum is a multiple of 1/16 far below 2^53, so the
// double it ends with is the exact mean, which it rounds half up to a
// quantum. A quantum here is an 8-bit sample times 257 (the 16-bit picture
// of an 8-bit one), and the export takes the quantum's 8-bit part.
OvImage8Ptr blockMeanCopy(const OvImage8& full, int factor, int pixelFormat) {
  const int width = full.width() / factor;
  const int height = full.height() / factor;
  auto copy = std::make_shared<OvImage8>(width, height, pixelFormat, false);
  orv::image::ThreadedForLoop_SE(height, orv::image::workerCount(),
                                 [&](int begin, int end) { blockMeanRowsOf(full, *copy, factor, begin, end); });
  return copy;
}

// The block size of a copy of `full` at `columns` x `rows` made of whole
// blocks, or 0.
int wholeBlockFactor(const OvImage8& full, unsigned long columns, unsigned long rows) {
  for (int factor : {2, 4}) {
    if (full.width() % factor == 0 && full.height() % factor == 0 &&
        columns == unsigned(full.width() / factor) && rows == unsigned(full.height() / factor)) {
      return factor;
    }
  }
  return 0;
}

// Writes into a foreground layer the backdrop and key colour of its photo:
// those the decode counted in `full` when it did, else found in `full` here.
void detectInto(const std::shared_ptr<ImageLayer>& layer, const OvImage8& full, const PhotoPixels* counted) {
  if (!layer || layer->type() != kForegroundLayer) return;
  if (counted && counted->detected) {
    layer->setDetectedBackdrop(counted->backdrop);
    layer->setDetectedKeyColor(counted->keyColor[0], counted->keyColor[1], counted->keyColor[2]);
    return;
  }
  const int threads = orv::image::workerCount();
  int backdrop = orv::image::AutoChromaKeyColorSelector::kGreenBackdrop;
  orv::image::AutoChromaKeyColorSelector::detectBackdrop(full, threads, &backdrop);
  layer->setDetectedBackdrop(backdrop);
  orv::image::uchar rgb[3] = {0, 255, 0};
  orv::image::AutoChromaKeyColorSelector::selectKeyColor(full, threads, rgb);
  layer->setDetectedKeyColor(rgb[0], rgb[1], rgb[2]);
}

// `pixels` can stand for the export of a picture of `width` x `height` in
// `pixelFormat`.
bool pixelsFit(const PhotoPixels* pixels, int pixelFormat, unsigned long width, unsigned long height) {
  const OvImage8* made = pixels ? pixels->image.get() : nullptr;
  return made && made->format() == pixelFormat && made->pixelType() == orv::image::kPixelType8 &&
         made->stride() == made->width() * 4 && unsigned(made->width()) == width &&
         unsigned(made->height()) == height;
}

}  // namespace

Magick::Blob ownedCopy(const Magick::Blob& blob) {
  // Reading the bytes leaves the count alone; the new blob starts its own.
  return blob.length() != 0 ? Magick::Blob(blob.data(), blob.length()) : Magick::Blob();
}

LayerSource ownedCopy(const LayerSource& source) {
  LayerSource copy;
  copy.imagesByLevel = source.imagesByLevel;
  copy.mattes = source.mattes;
  copy.iccProfile = ownedCopy(source.iccProfile);
  copy.file = source.file;
  return copy;
}

LayerSource buildLayerSource(const std::shared_ptr<ImageLayer>& layer, const Magick::Image& photo, int pixelFormat,
                             int level, bool withLevelCopy, const PhotoPixels* pixels) {
  initializeMagick();
  if (!photo.isValid()) {
    throw std::runtime_error("Cannot load image");
  }
  LayerSource source;
  const Magick::Blob embedded = photo.iccColorProfile();
  source.iccProfile = embedded.length() != 0 ? embedded : sRgbProfileBlob();

  // The level copy is made on a thread of its own, beside the detection,
  // which reads only the full image. It reads the photo through the
  // library, so it starts once nothing else does: before the export when
  // the export reads the photo's memory, after it otherwise.
  std::future<OvImage8Ptr> levelCopy;
  const double scale = orv::image::downsampleScale(static_cast<orv::image::OvDownsampleFactor>(level));
  // A side of 0 would ask GraphicsMagick for the other side's aspect
  // instead; a photo a few pixels wide keeps at least one.
  const int width = std::max(1, orv::image::clampToInt(std::trunc(photo.columns() * scale), 0, INT_MAX));
  const int height = std::max(1, orv::image::clampToInt(std::trunc(photo.rows() * scale), 0, INT_MAX));
  const auto startLevelCopy = [&] {
    if (!withLevelCopy) return;
    const auto makeCopy = [&photo, width, height, pixelFormat] {
      return exportPixels(scaledCopy(photo, static_cast<unsigned>(width), static_cast<unsigned>(height)), pixelFormat);
    };
    try {
      levelCopy = std::async(std::launch::async, makeCopy);
    } catch (const std::system_error&) {
      // No thread to be had: the copy is made here, when it is asked for.
      levelCopy = std::async(std::launch::deferred, makeCopy);
    }
  };
  OvImage8Ptr full;
  const bool taken = pixelsFit(pixels, pixelFormat, photo.columns(), photo.rows());
  if (taken) {
    full = pixels->image;
    unsigned long columns = 0;
    unsigned long rows = 0;
    if (withLevelCopy) scaledGeometry(photo.columns(), photo.rows(), unsigned(width), unsigned(height), columns, rows);
    if (const int factor = withLevelCopy ? wholeBlockFactor(*full, columns, rows) : 0) {
      // The copy of whole blocks comes from the 8-bit pixels, on the
      // workers, without reading the 16-bit picture.
      source.imagesByLevel.insert(level, blockMeanCopy(*full, factor, pixelFormat));
    } else {
      // Nothing else reads the photo meanwhile: the copy starts at once.
      startLevelCopy();
    }
  } else if (const Magick::PixelPacket* memory = withLevelCopy ? pixelsInMemory(photo) : nullptr) {
    const bool matte = photo.matte();
    full = std::make_shared<OvImage8>(orv::image::clampToInt(photo.columns(), 0, INT_MAX),
                                      orv::image::clampToInt(photo.rows(), 0, INT_MAX), pixelFormat, false);
    startLevelCopy();
    if (!exportFromMemory(memory, matte, *full)) {
      // The library's export reads the photo through the library too.
      levelCopy.wait();
      libraryExport(photo, *full);
    }
  } else {
    full = exportPixels(photo, pixelFormat);
    startLevelCopy();
  }

  detectInto(layer, *full, taken ? pixels : nullptr);
  // With level 0 the full image takes the copy's place.
  if (levelCopy.valid()) source.imagesByLevel.insert(level, levelCopy.get());
  source.imagesByLevel.insert(0, full);
  return source;
}

LayerSource buildLayerSource(const std::shared_ptr<ImageLayer>& layer, const PhotoPixels& pixels,
                             const Magick::Blob& embeddedProfile, int pixelFormat, int level, bool withLevelCopy) {
  initializeMagick();
  if (!pixels.image || !pixelsFit(&pixels, pixelFormat, unsigned(pixels.image->width()),
                                  unsigned(pixels.image->height()))) {
    throw std::runtime_error("Cannot load image");
  }
  LayerSource source;
  source.iccProfile = embeddedProfile.length() != 0 ? embeddedProfile : sRgbProfileBlob();
  const OvImage8& full = *pixels.image;
  if (withLevelCopy) {
    // The copy the picture's would be: of whole blocks from the pixels, any
    // other from the picture made of them, scaled by the library.
    const double scale = orv::image::downsampleScale(static_cast<orv::image::OvDownsampleFactor>(level));
    const int width = std::max(1, orv::image::clampToInt(std::trunc(full.width() * scale), 0, INT_MAX));
    const int height = std::max(1, orv::image::clampToInt(std::trunc(full.height() * scale), 0, INT_MAX));
    unsigned long columns = 0;
    unsigned long rows = 0;
    scaledGeometry(unsigned(full.width()), unsigned(full.height()), unsigned(width), unsigned(height), columns,
                   rows);
    if (const int factor = wholeBlockFactor(full, columns, rows)) {
      // The decode may have made it already, beside its rows.
      const OvImage8* made = pixels.levelCopy.get();
      const bool taken = made && made->format() == pixelFormat &&
                         made->width() == full.width() / factor && made->height() == full.height() / factor;
      source.imagesByLevel.insert(level, taken ? pixels.levelCopy : blockMeanCopy(full, factor, pixelFormat));
    } else {
      source.imagesByLevel.insert(
          level, exportPixels(scaledCopy(pictureOfPixels(full, embeddedProfile), unsigned(width), unsigned(height)),
                              pixelFormat));
    }
  }
  detectInto(layer, full, &pixels);
  // With level 0 the full image takes the copy's place.
  source.imagesByLevel.insert(0, pixels.image);
  return source;
}

}  // namespace mtr::app

#include "app/color/colortransform.h"

#include <QDebug>

#include <Magick++.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <type_traits>

#include "app/color/iccprofile.h"

namespace mtr::app {

namespace {

// Little CMS's 8-bit format for pixels whose bytes lie in memory as blue,
// green, red, fourth byte: QImage's 32-bit formats and our own buffers.
constexpr cmsUInt32Number kBgra8Format =
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    TYPE_BGRA_8;
#else
    TYPE_ARGB_8;
#endif

// GraphicsMagick's pixel cache holds quanta of QuantumDepth bits in the
// channel order of its PixelPacket. Converting it in its own depth keeps the
// precision of 16-bit photos; the opacity channel is the extra channel and is
// left alone.
#if QuantumDepth == 8
#if defined(MAGICK_PIXELS_BGRA)
constexpr cmsUInt32Number kMagickPixelFormat = TYPE_BGRA_8;
#else
constexpr cmsUInt32Number kMagickPixelFormat = TYPE_RGBA_8;
#endif
#elif QuantumDepth == 16
#if defined(MAGICK_PIXELS_BGRA)
constexpr cmsUInt32Number kMagickPixelFormat = TYPE_BGRA_16;
#else
constexpr cmsUInt32Number kMagickPixelFormat = TYPE_RGBA_16;
#endif
#else
#error "Colour conversions need GraphicsMagick built with 8- or 16-bit quanta"
#endif
static_assert(sizeof(Magick::PixelPacket) == 4 * sizeof(Magick::Quantum), "PixelPacket must be 4 quanta");

constexpr int kSlicesPerWorker = 4;

// The largest run handed to one ThreadedDataProcessing call, whose indices
// are ints; longer runs are converted piece by piece.
constexpr std::uint64_t kMaxPixelsPerRun = static_cast<std::uint64_t>(std::numeric_limits<int>::max());

// Pixels that hold red, green and blue (grey ones hold the same value in
// all three). Any other model (CMYK, YCbCr, ...) would be misread as RGB.
bool holdsRgb(Magick::ColorspaceType space) {
  return space == Magick::RGBColorspace || space == Magick::TransparentColorspace ||
         space == Magick::GRAYColorspace || space == Magick::Rec601LumaColorspace ||
         space == Magick::Rec709LumaColorspace;
}

struct TransformDeleter {
  void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using TransformPtr = std::unique_ptr<void, TransformDeleter>;

// Shared, read only, by every slice of one run.
struct WorkDescription {
  const uchar* in;
  std::size_t bytesPerPixel;
  uchar* out;
  cmsHTRANSFORM transform;
};

void transformPixels(cmsHTRANSFORM transform, const void* in, void* out, std::uint64_t count,
                     std::size_t bytesPerPixel) {
  const auto* source = static_cast<const uchar*>(in);
  auto* target = static_cast<uchar*>(out);
  while (count > 0) {
    const std::uint64_t run = std::min(count, kMaxPixelsPerRun);
    const WorkDescription work{source, bytesPerPixel, target, transform};
    // Several slices per worker: the run lasts as long as its slowest slice,
    // and on a machine where other programs hold some cores, equal shares per
    // worker leave the rest waiting for the one that was held up. Pixels are
    // converted independently, so the slicing never changes a byte.
    ThreadedDataProcessing(static_cast<int>(run), kSlicesPerWorker * orv::image::workerCount(),
                           static_cast<unsigned>(run),
                           [&work](int begin, int end) {
                             const std::size_t offset = static_cast<std::size_t>(begin) * work.bytesPerPixel;
                             cmsDoTransform(work.transform, work.in + offset, work.out + offset,
                                            static_cast<cmsUInt32Number>(end - begin));
                           });
    count -= run;
    source += run * bytesPerPixel;
    target += run * bytesPerPixel;
  }
}

// Both profiles open and differ by description: the only pair between which
// a conversion is made.
bool differentProfiles(const IccProfile& source, const IccProfile& target) {
  return source && target && profileDescription(source.get()) != profileDescription(target.get());
}

// The steps every conversion shares: both profiles open and differ by
// description, and a transform between them in `format` can be made; then
// convert(transform), whose answer is returned; false when there was no
// transform to make. Profiles and transform are released on every path.
template <class Convert>
bool withTransform(const Magick::Blob& sourceProfile, const Magick::Blob& targetProfile, cmsUInt32Number format,
                   int intent, Convert convert) {
  if (sourceProfile.length() == 0 || targetProfile.length() == 0) {
    return false;
  }
  const IccProfile source = IccProfile::fromBlob(sourceProfile);
  const IccProfile target = IccProfile::fromBlob(targetProfile);
  if (!differentProfiles(source, target)) {
    return false;
  }
  const TransformPtr transform(cmsCreateTransform(source.get(), format, target.get(), format,
                                                  static_cast<cmsUInt32Number>(intent), 0));
  if (!transform) {
    return false;
  }
  return convert(transform.get());
}

}  // namespace

bool profilesMayConvert(const Magick::Blob& sourceProfile, const Magick::Blob& targetProfile) {
  if (sourceProfile.length() == 0 || targetProfile.length() == 0) {
    return false;
  }
  try {
    return differentProfiles(IccProfile::fromBlob(sourceProfile), IccProfile::fromBlob(targetProfile));
  } catch (const std::exception&) {
    // Whatever went wrong here, a conversion would be tried.
    return true;
  }
}

int colorTransformSliceCount(int requestedThreads, unsigned count) {
  if (requestedThreads <= 0) {
    return 1;
  }
  const unsigned bySize = count / kColorTransformSlicePixels + 1;
  return static_cast<int>(std::min(static_cast<unsigned>(requestedThreads), bySize));
}

void transformPixelsThreaded(cmsHTRANSFORM transform, const uchar* in, uchar* out, unsigned count) {
  transformPixels(transform, in, out, count, 4);
}

bool transformMagickImage(Magick::Image& image, const Magick::Blob& targetProfile, int intent) {
  try {
    const unsigned columns = image.columns();
    const unsigned rows = image.rows();
    if (columns == 0 || rows == 0 || !holdsRgb(image.colorSpace())) {
      return false;
    }
    return withTransform(imageSourceProfile(image), targetProfile, kMagickPixelFormat, intent,
                  [&](cmsHTRANSFORM transform) {
                    // Converted pixels no longer index the palette; without
                    // this a palette image would be written from its old one.
                    image.classType(Magick::DirectClass);
                    image.modifyImage();
                    Magick::PixelPacket* pixels = image.getPixels(0, 0, columns, rows);
                    if (!pixels) {
                      return false;
                    }
                    transformPixels(transform, pixels, pixels, std::uint64_t(columns) * rows,
                                    sizeof(Magick::PixelPacket));
                    image.syncPixels();
                    return true;
                  });
  } catch (const std::exception& e) {
    // The pixels may be partly converted: they are not the decode's any more.
    qDebug() << "colour conversion failed:" << e.what();
    return true;
  }
}

void transformQImage(const Magick::Blob& sourceProfile, QImage& image, const Magick::Blob& targetProfile,
                     int intent) {
  const QImage::Format format = image.format();
  if (image.isNull() ||
      (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
       format != QImage::Format_ARGB32_Premultiplied) ||
      image.bytesPerLine() != static_cast<qsizetype>(image.width()) * 4) {
    return;
  }
  try {
    withTransform(sourceProfile, targetProfile, kBgra8Format, intent, [&](cmsHTRANSFORM transform) {
      uchar* bits = image.bits();  // unshares the pixels before they change
      if (!bits) {
        return false;
      }
      transformPixels(transform, bits, bits, std::uint64_t(image.width()) * image.height(), 4);
      return true;
    });
  } catch (const std::exception& e) {
    qDebug() << "colour conversion failed:" << e.what();
  }
}

void transformQColor(const Magick::Blob& sourceProfile, QColor& color, const Magick::Blob& targetProfile,
                     int intent) {
  try {
    withTransform(sourceProfile, targetProfile, TYPE_BGRA_8, intent, [&](cmsHTRANSFORM transform) {
      const uchar in[4] = {static_cast<uchar>(color.blue()), static_cast<uchar>(color.green()),
                           static_cast<uchar>(color.red()), 255};
      uchar out[4] = {};
      transformPixelsThreaded(transform, in, out, 1);
      color.setRgb(out[2], out[1], out[0], 255);
      return true;
    });
  } catch (const std::exception& e) {
    qDebug() << "colour conversion failed:" << e.what();
  }
}

}  // namespace mtr::app

/*
 * Converts CMYK and Lab pictures to RGB inside the Magick::Image they arrive in. Both conversions
 * first read what they need from the picture, then pass it row by row through a colour transform,
 * using buffers one row long, and write the results over the same pixels. Only after the last row
 * are the colourspace and the embedded profile replaced, so that they match the pixels on return.
 * An exception midway can leave converted rows under the old colourspace.
 */
#include "app/files/photocolours.h"

#include <lcms2.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "app/color/cmyktorgb.h"
#include "app/color/iccprofile.h"

namespace mtr::app {
namespace {

// An 8-bit sample scaled up as GraphicsMagick's readers store it.
Magick::Quantum quantumOfByte(unsigned char sample) {
  // With a MaxRGB of 65535 the factor is 257, so 128 becomes 32896 and 255 becomes 65535 exactly.
  return static_cast<Magick::Quantum>(unsigned(sample) * (unsigned(MaxRGB) / 255U));
}

// A 16-bit sample as a quantum, rounded.
Magick::Quantum quantumOfShort(std::uint16_t sample) {
  return static_cast<Magick::Quantum>((std::uint64_t(sample) * MaxRGB + 32767U) / 65535U);
}

// The rows of a picture converted in place, one at a time.
template <class ConvertRow>
void convertRows(Magick::Image& image, ConvertRow convertRow) {
  const unsigned width = image.columns();
  const unsigned height = image.rows();
  // Copies of a Magick::Image share pixels; this gives the image its own before they are
  // overwritten.
  image.modifyImage();
  for (unsigned y = 0; y < height; ++y) {
    Magick::PixelPacket* pixels = image.getPixels(0, int(y), width, 1);
    if (pixels == nullptr) throw std::bad_alloc();
    // The indexes belong to the region getPixels fetched last, so they are asked for after it;
    // syncPixels then stores the row.
    convertRow(pixels, image.getIndexes(), width);
    image.syncPixels();
  }
}

struct TransformDeleter {
  void operator()(void* transform) const { cmsDeleteTransform(transform); }
};

}  // namespace

// The old profile describes the colours before the conversion, so it goes under both names.
// Without `throughProfile` the picture ends up with none, which buildLayerSource takes as sRGB.
void replaceConvertedProfile(Magick::Image& image, bool throughProfile) {
  image.modifyImage();
  MagickLib::Image* target = image.image();
  MagickLib::DeleteImageProfile(target, "ICM");
  MagickLib::DeleteImageProfile(target, "ICC");
  if (throughProfile) {
    const Magick::Blob srgb = sRgbProfileBlob();
    MagickLib::SetImageProfile(target, "ICM", static_cast<const unsigned char*>(srgb.data()), srgb.length());
  }
}

void magickCmykToRgb(Magick::Image& image, bool holdsInk, bool colourManaged) {
  const Magick::Blob profile = colourManaged ? image.iccColorProfile() : Magick::Blob();
  // CmykToRgb's inverted values are 255 minus the ink, which is what the
  // loop below makes of ink amounts.
  const CmykToRgb conversion(holdsInk, profile.data(), profile.length());
  const bool alpha = image.matte();
  const bool associated = alpha && image.attribute("alpha") == "Associated";
  std::vector<unsigned char> cmyk(std::size_t(image.columns()) * 4);
  std::vector<unsigned char> rgb(std::size_t(image.columns()) * 3);
  convertRows(image, [&](Magick::PixelPacket* pixels, const MagickLib::IndexPacket* indexes, unsigned width) {
    // In a CMYK picture the opacity field holds the black ink, so transparency sits in the index
    // channel.
    if (alpha && indexes == nullptr) throw std::bad_alloc();
    for (unsigned x = 0; x < width; ++x) {
      Magick::Quantum ink[4] = {pixels[x].red, pixels[x].green, pixels[x].blue, pixels[x].opacity};
      if (associated) {
        // Associated inks were multiplied by alpha, so they are divided by it, rounded and capped
        // at MaxRGB: at a MaxRGB of 65535, ink 16384 under alpha 32768 becomes 32768. A fully
        // transparent pixel gets no ink instead of a division by zero.
        const unsigned opaque = MaxRGB - unsigned(indexes[x]);
        for (Magick::Quantum& amount : ink) {
          amount = opaque == 0 ? 0
                               : Magick::Quantum(std::min<std::uint64_t>(
                                     MaxRGB, (std::uint64_t(amount) * MaxRGB + opaque / 2) / opaque));
        }
      }
      for (int c = 0; c < 4; ++c) cmyk[4 * x + c] = static_cast<unsigned char>(255 - ScaleQuantumToChar(ink[c]));
    }
    conversion.convert(cmyk.data(), rgb.data(), width);
    for (unsigned x = 0; x < width; ++x) {
      pixels[x].red = quantumOfByte(rgb[3 * x]);
      pixels[x].green = quantumOfByte(rgb[3 * x + 1]);
      pixels[x].blue = quantumOfByte(rgb[3 * x + 2]);
      // Black ink left here would be read as transparency in RGB.
      pixels[x].opacity = alpha ? indexes[x] : OpaqueOpacity;
    }
  });
  image.image()->colorspace = MagickLib::RGBColorspace;
  image.image()->matte = alpha ? MagickTrue : MagickFalse;
  replaceConvertedProfile(image, conversion.throughProfile());
}

void magickLabToRgb(Magick::Image& image, bool colourManaged) {
  // Little CMS's Lab is relative to D50, as the profiles' connection space;
  // relative colorimetric keeps Lab's white the picture's white.
  const IccProfile lab(cmsCreateLab4Profile(nullptr));
  const IccProfile srgb = IccProfile::sRgb();
  if (!lab || !srgb) throw std::runtime_error("No Lab profile");
  const std::unique_ptr<void, TransformDeleter> transform(cmsCreateTransform(
      lab.get(), TYPE_Lab_DBL, srgb.get(), TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, 0));
  if (!transform) throw std::runtime_error("No transform from Lab");
  const bool bytes = image.depth() <= 8;
  // A stored a or b as a signed number of units.
  const auto chroma = [bytes](Magick::Quantum q) {
    // The sample's bits are read as two's complement: byte 246 is -10, and so is the 16-bit 62976,
    // which is -2560 in steps of 1/256.
    if (bytes) return double(static_cast<std::int8_t>(ScaleQuantumToChar(q)));
    return double(static_cast<std::int16_t>(ScaleQuantumToShort(q))) / 256.0;
  };
  std::vector<cmsCIELab> in(image.columns());
  std::vector<std::uint16_t> out(std::size_t(image.columns()) * 3);
  convertRows(image, [&](Magick::PixelPacket* pixels, const MagickLib::IndexPacket*, unsigned width) {
    for (unsigned x = 0; x < width; ++x) {
      // L is unsigned, unlike a and b: 0 to MaxRGB spans 0 to 100.
      in[x].L = double(pixels[x].red) * 100.0 / double(MaxRGB);
      in[x].a = chroma(pixels[x].green);
      in[x].b = chroma(pixels[x].blue);
    }
    cmsDoTransform(transform.get(), in.data(), out.data(), cmsUInt32Number(width));
    for (unsigned x = 0; x < width; ++x) {
      pixels[x].red = quantumOfShort(out[3 * x]);
      pixels[x].green = quantumOfShort(out[3 * x + 1]);
      pixels[x].blue = quantumOfShort(out[3 * x + 2]);
    }
  });
  image.image()->colorspace = MagickLib::RGBColorspace;
  replaceConvertedProfile(image, colourManaged);
}

}  // namespace mtr::app

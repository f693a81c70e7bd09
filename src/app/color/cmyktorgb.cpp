/*
 * Converts CMYK bytes to RGB by one of two routes, picked once at construction. A transform is
 * made only when the given profile opens and holds CMYK data; after any failure the handle stays
 * null and convert() falls back to plain byte arithmetic. Converting changes no member.
 */
#include "app/color/cmyktorgb.h"

namespace mtr::app {
namespace {

// a x b / 255, rounded, for bytes a and b.
inline unsigned char productOfBytes(unsigned a, unsigned b) {
  // Rounds without a division: 255 x 255 gives v = 65153, adding v >> 8 (254) makes 65407, and the
  // last shift leaves 255.
  const unsigned v = a * b + 128;
  return static_cast<unsigned char>((v + (v >> 8)) >> 8);
}

}  // namespace

CmykToRgb::CmykToRgb(bool inverted, const void* profile, std::size_t size) : inverted_(inverted) {
  if (profile == nullptr || size == 0) return;
  cmsHPROFILE source = cmsOpenProfileFromMem(profile, cmsUInt32Number(size));
  if (source == nullptr) return;
  if (cmsGetColorSpace(source) == cmsSigCmykData) {
    cmsHPROFILE target = cmsCreate_sRGBProfile();
    if (target != nullptr) {
      // Inverted values are what Little CMS calls reversed CMYK.
      transform_ = cmsCreateTransform(source, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, target, TYPE_RGB_8,
                                      INTENT_PERCEPTUAL, 0);
      // A finished transform no longer needs its profiles, so both are closed here and it alone
      // lives until the destructor.
      cmsCloseProfile(target);
    }
  }
  cmsCloseProfile(source);
}

CmykToRgb::~CmykToRgb() {
  if (transform_ != nullptr) cmsDeleteTransform(transform_);
}

void CmykToRgb::convert(const unsigned char* cmyk, unsigned char* rgb, std::size_t count) const {
  if (transform_ != nullptr) {
    // One call per slice of pixels: Little CMS counts them in 32 bits.
    constexpr std::size_t kSlice = std::size_t(1) << 24;
    for (std::size_t done = 0; done < count; done += kSlice) {
      const std::size_t n = count - done < kSlice ? count - done : kSlice;
      cmsDoTransform(transform_, cmyk + done * 4, rgb + done * 3, cmsUInt32Number(n));
    }
    return;
  }
  if (inverted_) {
    for (std::size_t i = 0; i < count; ++i, cmyk += 4, rgb += 3) {
      const unsigned k = cmyk[3];
      rgb[0] = productOfBytes(cmyk[0], k);
      rgb[1] = productOfBytes(cmyk[1], k);
      rgb[2] = productOfBytes(cmyk[2], k);
    }
  } else {
    for (std::size_t i = 0; i < count; ++i, cmyk += 4, rgb += 3) {
      // Ink amounts are flipped to light first: C = 55 with K = 0 gives 200 x 255 / 255 = 200.
      const unsigned k = 255u - cmyk[3];
      rgb[0] = productOfBytes(255u - cmyk[0], k);
      rgb[1] = productOfBytes(255u - cmyk[1], k);
      rgb[2] = productOfBytes(255u - cmyk[2], k);
    }
  }
}

}  // namespace mtr::app

// Arbitrary bytes through the ICC profile loader, as a profile file, an
// embedded photo profile or a monitor's published profile would arrive. The
// loader must return one of its codes and never crash; an accepted profile
// must be stored in a form that loads again with the same description, and
// conversions into and out of it must leave every alpha byte alone.

#include <QColor>
#include <QImage>

#include <Magick++.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/color/colortransform.h"
#include "app/color/iccprofile.h"
#include "app/files/imagefiles.h"

namespace {

using namespace mtr::app;

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  initializeMagick();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Magick::Blob profile;
  const int result = loadProfileData(data, size, profile);
  check(result == kProfileAccepted || result == kProfileUnreadable || result == kProfileNotDisplayRgb);
  if (result != kProfileAccepted) {
    check(profile.length() == 0);
    return 0;
  }
  check(profile.length() > 0);

  Magick::Blob again;
  check(loadProfileData(profile.data(), profile.length(), again) == kProfileAccepted);
  check(sameProfileDescription(profile, again));
  const IccProfile opened = IccProfile::fromBlob(profile);
  check(static_cast<bool>(opened));
  check(profileDescription(opened.get()).size() <= 127);

  static const Magick::Blob srgb = sRgbProfileBlob();
  const int intent = size > 0 ? data[size - 1] % 4 : 0;
  QImage image(7, 5, QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      image.setPixel(x, y, qRgba(x * 37, y * 51, (x + y) * 23, x * 31 + y));
    }
  }
  const QImage original = image.copy();
  transformQImage(srgb, image, profile, intent);
  transformQImage(profile, image, srgb, intent);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      check(qAlpha(image.pixel(x, y)) == qAlpha(original.pixel(x, y)));
    }
  }
  QColor color(12, 200, 99, 3);
  transformQColor(profile, color, srgb, intent);
  check(color.alpha() == 3 || color.alpha() == 255);
  return 0;
}

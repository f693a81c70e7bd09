// Colour conversions of a 24-megapixel photo and a 1920 x 1080 screen, sRGB
// to a wide-gamut display profile, beside Little CMS's own cmsDoTransform of
// the same pixels on one thread. The threaded conversion should beat the
// one-thread call by at least (cores - 1) times; the QImage form includes
// opening both profiles and building the transform on every call, as the
// viewer pays it.

#include <benchmark/benchmark.h>

#include <QImage>

#include <lcms2.h>

#include <cstring>
#include <vector>

#include "app/color/colortransform.h"
#include "app/color/iccprofile.h"
#include "benchsupport.h"
#include "greenscreen.h"

namespace orv::bench {
namespace {

// A gamma-2.2 display profile with Rec. 2020 primaries.
Magick::Blob wideGamutProfile() {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries{{0.708, 0.292, 1.0}, {0.170, 0.797, 1.0}, {0.131, 0.046, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(gamma);
  cmsMLU* text = cmsMLUalloc(nullptr, 1);
  cmsMLUsetWide(text, "en", "US", L"Wide gamut display");
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
  cmsMLUfree(text);
  Magick::Blob blob = mtr::app::profileToBlob(profile);
  cmsCloseProfile(profile);
  return blob;
}

// sRGB to the wide profile, as the transform the conversions make.
class SrgbToWide {
public:
  SrgbToWide() : source(mtr::app::IccProfile::sRgb()), wide(wideGamutProfile()) {
    const mtr::app::IccProfile target = mtr::app::IccProfile::fromBlob(wide);
    transform = cmsCreateTransform(source.get(), TYPE_BGRA_8, target.get(), TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
  }
  ~SrgbToWide() {
    if (transform) cmsDeleteTransform(transform);
  }
  SrgbToWide(const SrgbToWide&) = delete;
  SrgbToWide& operator=(const SrgbToWide&) = delete;

  mtr::app::IccProfile source;
  Magick::Blob wide;
  cmsHTRANSFORM transform = nullptr;
};

void screenAndPhoto(benchmark::internal::Benchmark* b) {
  b->Args({6000, 4000})->Args({1920, 1080});
  realTime(b);
}

// Converts the photo of the size the first two arguments give into a buffer
// of its own once per iteration, with convert(transform, in, out, pixels).
template <class Convert>
void measureConversion(benchmark::State& state, Convert convert) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const GreenScreen& picture = greenScreen(width, height);
  std::vector<image::uchar> out(picture.byteSize());
  const SrgbToWide srgbToWide;
  for (auto _ : state) {
    convert(srgbToWide.transform, picture.photo.data(), out.data(), static_cast<unsigned>(width) * height);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_ColorTransformThreaded(benchmark::State& state) {
  measureConversion(state, mtr::app::transformPixelsThreaded);
}
BENCHMARK(BM_ColorTransformThreaded)->Apply(screenAndPhoto);

void BM_CmsDoTransformOneThread(benchmark::State& state) {
  measureConversion(state, cmsDoTransform);
}
BENCHMARK(BM_CmsDoTransformOneThread)->Apply(screenAndPhoto);

void BM_TransformQImage(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const GreenScreen& picture = greenScreen(width, height);
  const SrgbToWide convert;
  const Magick::Blob srgb = mtr::app::sRgbProfileBlob();
  QImage image(width, height, QImage::Format_ARGB32);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(image.bits(), picture.photo.data(), picture.byteSize());
    state.ResumeTiming();
    mtr::app::transformQImage(srgb, image, convert.wide, INTENT_PERCEPTUAL);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_TransformQImage)->Apply(screenAndPhoto);

}  // namespace
}  // namespace orv::bench

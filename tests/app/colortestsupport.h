#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <Magick++.h>
#include <lcms2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/color/iccprofile.h"
#include "app/files/imagefiles.h"
#include "imaging/core/thread.h"
#include "imagefiletestsupport.h"

// Profiles and images for the colour tests, all made in code by Little CMS
// and GraphicsMagick.
namespace mtr::app::test {

inline void initMagick() {
  initializeMagick();
}

class WorkerCountGuard {
public:
  explicit WorkerCountGuard(int count) { orv::image::setWorkerCountOverride(count); }
  ~WorkerCountGuard() { orv::image::setWorkerCountOverride(0); }
  WorkerCountGuard(const WorkerCountGuard&) = delete;
  WorkerCountGuard& operator=(const WorkerCountGuard&) = delete;
};

inline Magick::Blob serialise(cmsHPROFILE profile) {
  Magick::Blob blob = profileToBlob(profile);
  cmsCloseProfile(profile);
  return blob;
}

inline void setDescription(cmsHPROFILE profile, const std::wstring& description) {
  cmsMLU* text = cmsMLUalloc(nullptr, 1);
  cmsMLUsetWide(text, "en", "US", description.c_str());
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
  cmsMLUfree(text);
}

inline Magick::Blob sRgbBlob() {
  return serialise(cmsCreate_sRGBProfile());
}

// A gamma-2.2 RGB display profile; `wide` picks Rec. 2020 primaries, else
// those of Adobe RGB, so two profiles can share a description but not content.
inline cmsHPROFILE rgbDisplayHandle(const std::wstring& description, bool wide = true) {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries =
      wide ? cmsCIExyYTRIPLE{{0.708, 0.292, 1.0}, {0.170, 0.797, 1.0}, {0.131, 0.046, 1.0}}
           : cmsCIExyYTRIPLE{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(gamma);
  setDescription(profile, description);
  return profile;
}

inline Magick::Blob rgbDisplayBlob(const std::wstring& description, bool wide = true) {
  return serialise(rgbDisplayHandle(description, wide));
}

// A CMYK printer profile: valid, but not one the application works in.
inline Magick::Blob cmykPrinterBlob() {
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(profile, 4.3);
  cmsSetDeviceClass(profile, cmsSigOutputClass);
  cmsSetColorSpace(profile, cmsSigCmykData);
  cmsSetPCS(profile, cmsSigLabData);
  setDescription(profile, L"Press CMYK");
  return serialise(profile);
}

// An RGB profile of a scanner: RGB, but not of a display.
inline Magick::Blob rgbScannerBlob() {
  cmsHPROFILE profile = rgbDisplayHandle(L"Scanner RGB");
  cmsSetDeviceClass(profile, cmsSigInputClass);
  return serialise(profile);
}

// A display profile of grey, not RGB.
inline Magick::Blob greyDisplayBlob() {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsHPROFILE profile = cmsCreateGrayProfile(&white, gamma);
  cmsFreeToneCurve(gamma);
  setDescription(profile, L"Grey display");
  return serialise(profile);
}

inline QByteArray blobBytes(const Magick::Blob& blob) {
  return QByteArray(static_cast<const char*>(blob.data()), static_cast<int>(blob.length()));
}

inline std::wstring descriptionOf(const Magick::Blob& blob) {
  const IccProfile profile = IccProfile::fromBlob(blob);
  return profile ? profileDescription(profile.get()) : std::wstring(L"<unopenable>");
}

// Repeatable pseudo-random bytes (xorshift).
inline std::vector<unsigned char> noiseBytes(std::size_t count, std::uint32_t seed) {
  std::vector<unsigned char> bytes(count);
  std::uint32_t state = seed ? seed : 1u;
  for (unsigned char& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<unsigned char>(state >> 24);
  }
  return bytes;
}

}  // namespace mtr::app::test

#pragma once

#include <Magick++/Blob.h>
#include <lcms2.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Magick {
class Image;
}

namespace mtr::app {

// Results of the profile loaders. They share the numbering of the image-file
// routines (1000 is success) with meanings of their own.
enum ProfileLoadResult : int {
  kProfileAccepted = 1000,
  // No file at the path; for an image: the image is empty.
  kProfileMissing = 1001,
  // Unreadable, empty, not an ICC profile, or an exception while loading.
  kProfileUnreadable = 1002,
  // A valid profile that is not an RGB display profile.
  kProfileNotDisplayRgb = 1003,
};

// ICC header signatures of the only profiles the application works in.
constexpr std::uint32_t kIccDisplayClass = 0x6D6E7472;  // 'mntr'
constexpr std::uint32_t kIccRgbData = 0x52474220;       // 'RGB '

// Info texts are read into a buffer of 128 characters, terminator included, so
// every text holds at most 127 characters. Profile descriptions are compared
// after this cut, so two descriptions that differ only beyond it are equal.
constexpr int kProfileTextCharacters = 128;

// Owns one Little CMS profile handle and closes it on every path.
class IccProfile {
public:
  IccProfile() = default;
  explicit IccProfile(cmsHPROFILE handle) : handle_(handle) {}
  ~IccProfile();
  IccProfile(const IccProfile&) = delete;
  IccProfile& operator=(const IccProfile&) = delete;
  IccProfile(IccProfile&& other) noexcept : handle_(other.release()) {}
  IccProfile& operator=(IccProfile&& other) noexcept;

  // Opens serialised profile bytes; a null handle when they are no profile.
  static IccProfile fromMemory(const void* data, std::size_t size);
  static IccProfile fromBlob(const Magick::Blob& blob);
  // The built-in sRGB profile of Little CMS.
  static IccProfile sRgb();

  cmsHPROFILE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  cmsHPROFILE release();

  // Device class 'mntr' and data colour space 'RGB '.
  bool isDisplayRgb() const;
  // Whether transforms from and to sRGB can be made: a profile without
  // usable tags, with tags past its end or with a singular matrix opens, but
  // every conversion through it would quietly do nothing.
  bool convertsWithSRgb() const;

private:
  cmsHPROFILE handle_ = nullptr;
};

// Opens the bytes as a profile and checks that it is an RGB display profile
// that converts to and from sRGB: 1000 with `out` = a fresh serialisation of
// it, else 1002 (no profile, or none that converts) or 1003 (another kind),
// `out` left as it was.
int loadProfileData(const void* data, std::size_t size, Magick::Blob& out);

// The image's embedded "ICM" profile through the same checks: 1001 when the
// image has no rows or no columns, 1002 when it has no profile or it does
// not open, 1003 when it is not an RGB display profile, 1000 with `out` set.
int readImageProfile(const Magick::Image& image, Magick::Blob& out);

// The image's embedded "ICM" bytes as they are; empty when it has none or
// they cannot be read.
Magick::Blob embeddedImageProfile(const Magick::Image& image);

// The image's embedded "ICM" bytes as they are, else the serialised built-in
// sRGB profile: the profile its pixels are in.
Magick::Blob imageSourceProfile(const Magick::Image& image);

// The profile serialised by Little CMS; empty when that fails.
Magick::Blob profileToBlob(cmsHPROFILE profile);

// The serialised built-in sRGB profile; empty when that fails.
Magick::Blob sRgbProfileBlob();

// One of the profile's info texts for "en"/"US", at most 127 characters.
std::wstring profileInfoText(cmsHPROFILE profile, cmsInfoType info);

// The profile's "description" for "en"/"US", at most 127 characters.
std::wstring profileDescription(cmsHPROFILE profile);

// False when b is empty or either profile does not open; otherwise whether
// the two descriptions are equal.
bool sameProfileDescription(const Magick::Blob& a, const Magick::Blob& b);

}  // namespace mtr::app

#include "app/color/iccprofile.h"

#include <Magick++.h>

#include <limits>
#include <memory>
#include <new>
#include <utility>

namespace mtr::app {

namespace {

// The name under which GraphicsMagick keeps an image's ICC profile.
const char* const kImageProfileName = "ICM";

// An ICC profile starts with a 128-byte header whose first four bytes give
// the profile's length, big-endian.
constexpr std::size_t kIccHeaderSize = 128;

}  // namespace

IccProfile::~IccProfile() {
  if (handle_) {
    cmsCloseProfile(handle_);
  }
}

IccProfile& IccProfile::operator=(IccProfile&& other) noexcept {
  if (this != &other) {
    if (handle_) {
      cmsCloseProfile(handle_);
    }
    handle_ = other.release();
  }
  return *this;
}

cmsHPROFILE IccProfile::release() {
  return std::exchange(handle_, nullptr);
}

IccProfile IccProfile::fromMemory(const void* data, std::size_t size) {
  // Little CMS takes a 32-bit length; a larger buffer cannot be one profile
  // and must not be handed over cut short.
  if (!data || size == 0 || size > std::numeric_limits<cmsUInt32Number>::max()) {
    return IccProfile();
  }
  // Little CMS opens a profile whose file was cut short and quietly drops the
  // tags that lay beyond the cut, leaving a profile that names no colours. The
  // header states the whole length, so such a profile is refused here.
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (size >= kIccHeaderSize) {
    const std::uint32_t declared = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
                                   (std::uint32_t(bytes[2]) << 8) | std::uint32_t(bytes[3]);
    if (declared > size) {
      return IccProfile();
    }
  }
  return IccProfile(cmsOpenProfileFromMem(data, static_cast<cmsUInt32Number>(size)));
}

IccProfile IccProfile::fromBlob(const Magick::Blob& blob) {
  return fromMemory(blob.data(), blob.length());
}

IccProfile IccProfile::sRgb() {
  return IccProfile(cmsCreate_sRGBProfile());
}

bool IccProfile::isDisplayRgb() const {
  return handle_ && static_cast<std::uint32_t>(cmsGetDeviceClass(handle_)) == kIccDisplayClass &&
         static_cast<std::uint32_t>(cmsGetColorSpace(handle_)) == kIccRgbData;
}

bool IccProfile::convertsWithSRgb() const {
  if (!handle_) {
    return false;
  }
  const IccProfile sRgb = IccProfile::sRgb();
  for (const auto& [from, to] : {std::pair(handle_, sRgb.get()), std::pair(sRgb.get(), handle_)}) {
    cmsHTRANSFORM transform = cmsCreateTransform(from, TYPE_BGRA_8, to, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
    if (!transform) {
      return false;
    }
    cmsDeleteTransform(transform);
  }
  return true;
}

int loadProfileData(const void* data, std::size_t size, Magick::Blob& out) {
  const IccProfile profile = IccProfile::fromMemory(data, size);
  if (!profile) {
    return kProfileUnreadable;
  }
  if (!profile.isDisplayRgb()) {
    return kProfileNotDisplayRgb;
  }
  if (!profile.convertsWithSRgb()) {
    return kProfileUnreadable;
  }
  Magick::Blob serialised = profileToBlob(profile.get());
  // A profile that opens but cannot be written out again leaves nothing to
  // store; calling it accepted would hand the caller an empty slot.
  if (serialised.length() == 0) {
    return kProfileUnreadable;
  }
  out = serialised;
  return kProfileAccepted;
}

int readImageProfile(const Magick::Image& image, Magick::Blob& out) {
  try {
    if (image.rows() == 0 || image.columns() == 0) {
      return kProfileMissing;
    }
    const Magick::Blob embedded = image.profile(kImageProfileName);
    return loadProfileData(embedded.data(), embedded.length(), out);
  } catch (const std::exception&) {
    return kProfileUnreadable;
  }
}

Magick::Blob embeddedImageProfile(const Magick::Image& image) {
  try {
    return image.profile(kImageProfileName);
  } catch (const std::exception&) {
    return Magick::Blob();
  }
}

Magick::Blob imageSourceProfile(const Magick::Image& image) {
  // An image whose profile cannot be read is taken to be sRGB.
  Magick::Blob embedded = embeddedImageProfile(image);
  return embedded.length() > 0 ? embedded : sRgbProfileBlob();
}

Magick::Blob profileToBlob(cmsHPROFILE profile) {
  Magick::Blob blob;
  cmsUInt32Number size = 0;
  if (!profile || !cmsSaveProfileToMem(profile, nullptr, &size) || size == 0) {
    return blob;
  }
  std::unique_ptr<char[]> bytes(new (std::nothrow) char[size]);
  if (!bytes || !cmsSaveProfileToMem(profile, bytes.get(), &size) || size == 0) {
    return blob;
  }
  try {
    blob.updateNoCopy(bytes.get(), size, Magick::Blob::NewAllocator);
    bytes.release();
  } catch (const std::exception&) {
    return Magick::Blob();
  }
  return blob;
}

Magick::Blob sRgbProfileBlob() {
  const IccProfile sRgb = IccProfile::sRgb();
  return profileToBlob(sRgb.get());
}

std::wstring profileInfoText(cmsHPROFILE profile, cmsInfoType info) {
  wchar_t buffer[kProfileTextCharacters] = {};
  if (!profile || cmsGetProfileInfo(profile, info, "en", "US", buffer, sizeof(buffer)) == 0) {
    return std::wstring();
  }
  buffer[kProfileTextCharacters - 1] = L'\0';
  return std::wstring(buffer);
}

std::wstring profileDescription(cmsHPROFILE profile) {
  return profileInfoText(profile, cmsInfoDescription);
}

bool sameProfileDescription(const Magick::Blob& a, const Magick::Blob& b) {
  if (b.length() == 0) {
    return false;
  }
  const IccProfile first = IccProfile::fromBlob(a);
  const IccProfile second = IccProfile::fromBlob(b);
  if (!first || !second) {
    return false;
  }
  return profileDescription(first.get()) == profileDescription(second.get());
}

}  // namespace mtr::app

#pragma once

// Keys a photograph the way the application does: a project from the
// built-in blank project around the photo, the photo loaded with automatic
// backdrop and key-colour detection, the foreground rendered as the export
// renders it (no background), with its alpha.

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mtr::app {
class KeyList;
}

namespace mtr::keyquality {

// The values of a foreground's key stack that a default project sets. The
// detection stays automatic (auto key on, colour difference backdrop 0).
struct KeyStack {
  bool uvBlur = true;
  double uvBlurRadius = 2;
  int uvBlurType = 3;
  bool colorDifference = false;
  double keyDetail = 1, greyDetail = 0, greyThreshold = 0.33;
  bool adaptive = false;
  double gain = 100, balance = 0, hueBalance = 100, clipBackground = 0, clipForeground = 100, clipRollback = 0,
         gamma = 1, erodeExpand = 0, subtract = 0, recover = 0;
  bool erode = false;
  int erodeDistance = 0;
  bool superContrast = false;
  double blackLevel = 0, whiteLevel = 1;
  bool alphaBlur = false;
  double alphaBlurRadius = 0;
  bool spill = true;
  int spillType = 1;
  double spillStrength = 1;

  std::string describe() const;
};

// The stack as it stood before these measurements (blur 2 Gaussian, auto
// chroma key at gain 100 and hue balance 100, extended spill at full
// strength).
KeyStack previousDefaultStack();

KeyStack readStack(const app::KeyList& keys);
void writeStack(app::KeyList& keys, const KeyStack& stack);

// One photo in one project, rendered as often as asked.
class AppKeyer {
public:
  // The photo is read from the file as the application reads it. Throws
  // std::runtime_error when the project or the photo cannot be made.
  explicit AppKeyer(const QString& photoPath);
  ~AppKeyer();
  AppKeyer(const AppKeyer&) = delete;
  AppKeyer& operator=(const AppKeyer&) = delete;

  // B, G, R, A bytes of the keyed photo (colours not premultiplied). With a
  // stack, the foreground's key items take its values first; without, the
  // built-in defaults key.
  std::vector<std::uint8_t> key(const KeyStack* stack = nullptr);
  // The key stack the built-in blank project gave the photo.
  KeyStack defaultStack() const;

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace mtr::keyquality

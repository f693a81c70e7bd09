#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <Magick++/Blob.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Magick {
class Image;
}

namespace mtr::app {

// One installed RGB display profile of the catalogue.
struct ProfileInfo {
  QString fileName;  // without folder
  QString filePath;  // absolute
  std::wstring manufacturer;
  std::wstring description;
  std::wstring model;
  std::wstring copyright;
  std::uint32_t deviceClass = 0;      // always 'mntr' in the catalogue
  std::uint32_t colorSpace = 0;       // always 'RGB '
  std::uint32_t connectionSpace = 0;  // 'XYZ ' or 'Lab '
};

class ColorProfileManagerImpl;

// The single holder of the application's ICC profiles: the built-in sRGB
// default, the working, embedded, output and monitor profiles, the rendering
// intent, and the catalogue of installed RGB display profiles. Every profile
// it stores is a fresh serialisation of a profile Little CMS opened. A slot
// that is not set reads as the default profile.
class ColorProfileManager {
public:
  using const_iterator = std::vector<ProfileInfo>::const_iterator;

  // Fills the catalogue from the system's colour folders.
  ColorProfileManager();
  // Fills the catalogue from the given folders, in order.
  explicit ColorProfileManager(const QStringList& profileFolders);
  ~ColorProfileManager();
  ColorProfileManager(const ColorProfileManager&) = delete;
  ColorProfileManager& operator=(const ColorProfileManager&) = delete;

  // The folders scanned for installed profiles: the system-wide ICC folder,
  // the user's one and colord's store.
  static QStringList systemProfileFolders();

  // 1001 when no file exists at the path, 1002 when it cannot be read or is
  // no profile, 1003 when it is not an RGB display profile, 1000 otherwise.
  static int checkProfileFile(const QString& path);

  const_iterator profilesBegin() const;
  const_iterator profilesEnd() const;

  bool isEnabled() const;
  void setEnabled(bool enabled);
  // Little CMS's intent, passed unchanged to every transform (0 perceptual,
  // 1 relative colorimetric, 2 saturation, 3 absolute colorimetric).
  int renderIntent() const;
  void setRenderIntent(int intent);
  bool alwaysUseEmbedded() const;
  void setAlwaysUseEmbedded(bool alwaysUseEmbedded);

  const Magick::Blob& defaultProfile() const;
  const Magick::Blob& workingProfile() const;
  const Magick::Blob& embeddedProfile() const;
  const Magick::Blob& outputProfile() const;
  const Magick::Blob& monitorProfile() const;
  // The profile pictures are worked on in: the embedded profile when the
  // user always uses it, else the working profile.
  const Magick::Blob& workspaceProfile() const;

  // Stored as given, without a check.
  void setOutputProfile(const Magick::Blob& profile);
  // Loads the file into the working slot; on any result but 1000 the working
  // profile becomes the default. Returns the loader's result.
  int setWorkingProfile(const QString& path);
  // Takes the image's embedded profile (the default when it has none usable).
  // True when the previous photo had a profile with the same description.
  bool setEmbeddedProfile(const Magick::Image& image);
  // setEmbeddedProfile for a photo whose picture would carry `embedded`
  // (empty: none).
  bool setEmbeddedProfile(const Magick::Blob& embedded);
  // A manager of its own with this one's settings and copies of its
  // profiles' bytes, without the catalogue: for a job that renders on
  // another thread while the window goes on changing this one (another
  // photo shown, the options changed, an earlier job's profile learned).
  // Made on the thread that owns this manager.
  std::shared_ptr<ColorProfileManager> snapshot() const;
  // Follows the profile of the monitor nearest to the point. True only when
  // the monitor profile changed and the pictures on screen must be redrawn.
  bool updateMonitorProfile(const QPoint& globalPoint);

private:
  // The embedded profile becomes `profile`: whether it has the previous
  // one's description.
  bool takeEmbeddedProfile(const Magick::Blob& profile);

  std::unique_ptr<ColorProfileManagerImpl> d;
};

// checkProfileFile's steps; on 1000 `out` receives the profile, otherwise it
// is left as it was.
int loadProfileFile(const QString& path, Magick::Blob& out);

}  // namespace mtr::app

#include "app/color/colorprofilemanager.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <Magick++.h>

#include <limits>
#include <memory>
#include <set>

#include "app/color/iccprofile.h"
#include "app/color/monitorprofile.h"
#include "app/files/binaryfilereader.h"
#include "app/files/layersource.h"

namespace mtr::app {

class ColorProfileManagerImpl {
public:
  bool enabled = false;
  int renderIntent = 0;
  bool alwaysUseEmbedded = false;
  Magick::Blob defaultProfile;
  Magick::Blob workingProfile;
  Magick::Blob embeddedProfile;
  Magick::Blob outputProfile;
  // The bytes of the monitor profile last loaded: a desktop publishes the
  // profile itself rather than a file name, so the bytes tell whether it
  // changed.
  QByteArray monitorProfileData;
  Magick::Blob monitorProfile;
  std::vector<ProfileInfo> catalogue;

  const Magick::Blob& orDefault(const Magick::Blob& profile) const {
    return profile.length() > 0 ? profile : defaultProfile;
  }
};

namespace {

// Profiles hold a few tables and curves; the largest in use are a few
// megabytes. A larger file is not read into memory at all.
constexpr qint64 kMaxProfileFileBytes = qint64(16) << 20;

// The bytes of a whole profile file, read once and handed on as they are.
struct ProfileFile {
  std::unique_ptr<char[]> bytes;
  qint64 size = 0;
};

// Reads a whole profile file; an empty result when it is not a regular file
// (opening a named pipe in a profile folder would wait for a writer for
// ever), is empty, too large or cannot be read.
ProfileFile readProfileFile(const QString& path) {
  BinaryFileReader reader(path);
  char* buffer = nullptr;
  ProfileFile file;
  file.size = reader.readAll(buffer, kMaxProfileFileBytes);
  file.bytes.reset(buffer);
  if (file.size <= 0) {
    file.bytes.reset();
    file.size = 0;
  }
  return file;
}

struct ScanState {
  // Files are recorded by their canonical path, so one profile reached along
  // two routes is listed once.
  std::set<QString> visitedFiles;
  // Folders are recorded too, so links that lead back into a folder being
  // scanned (a cycle) cannot make the scan run for ever.
  std::set<QString> visitedFolders;
  std::vector<ProfileInfo>* catalogue = nullptr;
};

void scanProfileFile(const QFileInfo& entry, ScanState& state) {
  const QString absolute = entry.absoluteFilePath();
  const QString canonical = entry.canonicalFilePath();
  if (!state.visitedFiles.insert(canonical.isEmpty() ? absolute : canonical).second) {
    return;
  }
  const ProfileFile file = readProfileFile(absolute);
  const IccProfile profile = IccProfile::fromMemory(file.bytes.get(), static_cast<std::size_t>(file.size));
  if (!profile) {
    qDebug() << "could not load" << absolute;
    return;
  }
  ProfileInfo info;
  info.deviceClass = static_cast<std::uint32_t>(cmsGetDeviceClass(profile.get()));
  info.colorSpace = static_cast<std::uint32_t>(cmsGetColorSpace(profile.get()));
  info.connectionSpace = static_cast<std::uint32_t>(cmsGetPCS(profile.get()));
  if (!profile.isDisplayRgb() || !profile.convertsWithSRgb()) {
    return;
  }
  info.fileName = entry.fileName();
  info.filePath = absolute;
  info.manufacturer = profileInfoText(profile.get(), cmsInfoManufacturer);
  info.description = profileInfoText(profile.get(), cmsInfoDescription);
  info.model = profileInfoText(profile.get(), cmsInfoModel);
  info.copyright = profileInfoText(profile.get(), cmsInfoCopyright);
  state.catalogue->push_back(info);
}

void scanProfileDirectory(const QString& path, ScanState& state) {
  const QFileInfo folder(path);
  if (!folder.isDir()) {
    return;
  }
  const QString canonical = folder.canonicalFilePath();
  if (canonical.isEmpty() || !state.visitedFolders.insert(canonical).second) {
    return;
  }
  const QFileInfoList entries = QDir(path).entryInfoList(
      QDir::Files | QDir::AllDirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
  for (const QFileInfo& entry : entries) {
    if (entry.isSymLink()) {
      // Only a link to a folder leads anywhere; a link to a file is ignored.
      scanProfileDirectory(entry.symLinkTarget(), state);
    } else if (entry.isDir()) {
      scanProfileDirectory(entry.absoluteFilePath(), state);
    } else {
      try {
        scanProfileFile(entry, state);
      } catch (const std::exception&) {
        qDebug() << "could not load" << entry.absoluteFilePath();
      }
    }
  }
}

}  // namespace

ColorProfileManager::ColorProfileManager() : ColorProfileManager(systemProfileFolders()) {}

ColorProfileManager::ColorProfileManager(const QStringList& profileFolders)
    : d(std::make_unique<ColorProfileManagerImpl>()) {
  d->defaultProfile = sRgbProfileBlob();
  ScanState state;
  state.catalogue = &d->catalogue;
  for (const QString& folder : profileFolders) {
    scanProfileDirectory(folder, state);
  }
}

ColorProfileManager::~ColorProfileManager() = default;

std::shared_ptr<ColorProfileManager> ColorProfileManager::snapshot() const {
  auto copy = std::make_shared<ColorProfileManager>(QStringList());
  ColorProfileManagerImpl& to = *copy->d;
  to.enabled = d->enabled;
  to.renderIntent = d->renderIntent;
  to.alwaysUseEmbedded = d->alwaysUseEmbedded;
  // GraphicsMagick counts a blob's users without a lock: the copy shares
  // no blob with this manager.
  to.defaultProfile = ownedCopy(d->defaultProfile);
  to.workingProfile = ownedCopy(d->workingProfile);
  to.embeddedProfile = ownedCopy(d->embeddedProfile);
  to.outputProfile = ownedCopy(d->outputProfile);
  to.monitorProfileData = d->monitorProfileData;
  to.monitorProfile = ownedCopy(d->monitorProfile);
  return copy;
}

QStringList ColorProfileManager::systemProfileFolders() {
  return {QStringLiteral("/usr/share/color/icc"),
          QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/icc"),
          QStringLiteral("/var/lib/colord/icc")};
}

int ColorProfileManager::checkProfileFile(const QString& path) {
  Magick::Blob scratch;
  return loadProfileFile(path, scratch);
}

ColorProfileManager::const_iterator ColorProfileManager::profilesBegin() const {
  return d->catalogue.cbegin();
}

ColorProfileManager::const_iterator ColorProfileManager::profilesEnd() const {
  return d->catalogue.cend();
}

bool ColorProfileManager::isEnabled() const {
  return d->enabled;
}

void ColorProfileManager::setEnabled(bool enabled) {
  d->enabled = enabled;
}

int ColorProfileManager::renderIntent() const {
  return d->renderIntent;
}

void ColorProfileManager::setRenderIntent(int intent) {
  d->renderIntent = intent;
}

bool ColorProfileManager::alwaysUseEmbedded() const {
  return d->alwaysUseEmbedded;
}

void ColorProfileManager::setAlwaysUseEmbedded(bool alwaysUseEmbedded) {
  d->alwaysUseEmbedded = alwaysUseEmbedded;
}

const Magick::Blob& ColorProfileManager::defaultProfile() const {
  return d->defaultProfile;
}

const Magick::Blob& ColorProfileManager::workingProfile() const {
  return d->orDefault(d->workingProfile);
}

const Magick::Blob& ColorProfileManager::embeddedProfile() const {
  return d->orDefault(d->embeddedProfile);
}

const Magick::Blob& ColorProfileManager::outputProfile() const {
  return d->orDefault(d->outputProfile);
}

const Magick::Blob& ColorProfileManager::monitorProfile() const {
  return d->orDefault(d->monitorProfile);
}

const Magick::Blob& ColorProfileManager::workspaceProfile() const {
  return d->alwaysUseEmbedded ? embeddedProfile() : workingProfile();
}

void ColorProfileManager::setOutputProfile(const Magick::Blob& profile) {
  d->outputProfile = profile;
}

int ColorProfileManager::setWorkingProfile(const QString& path) {
  const int result = loadProfileFile(path, d->workingProfile);
  if (result != kProfileAccepted) {
    d->workingProfile = d->defaultProfile;
  }
  return result;
}

bool ColorProfileManager::setEmbeddedProfile(const Magick::Image& image) {
  Magick::Blob accepted;
  const bool read = readImageProfile(image, accepted) == kProfileAccepted;
  return takeEmbeddedProfile(read ? accepted : d->defaultProfile);
}

bool ColorProfileManager::setEmbeddedProfile(const Magick::Blob& embedded) {
  Magick::Blob accepted;
  const bool read = loadProfileData(embedded.data(), embedded.length(), accepted) == kProfileAccepted;
  return takeEmbeddedProfile(read ? accepted : d->defaultProfile);
}

bool ColorProfileManager::takeEmbeddedProfile(const Magick::Blob& profile) {
  const Magick::Blob previous = d->embeddedProfile;
  d->embeddedProfile = profile;
  if (previous.length() == 0) {
    return false;
  }
  return sameProfileDescription(previous, d->embeddedProfile);
}

bool ColorProfileManager::updateMonitorProfile(const QPoint& globalPoint) {
  MonitorProfile current;
  if (!MonitorProfile::at(globalPoint, current)) {
    return false;
  }
  if (current.data == d->monitorProfileData) {
    return false;
  }
  if (current.data.isEmpty()) {
    // The desktop withdrew the profile: the monitor shows sRGB again.
    qDebug() << "Monitor profile changed to" << "sRGB";
    d->monitorProfile = Magick::Blob();
    d->monitorProfileData.clear();
    return true;
  }
  const int result =
      loadProfileData(current.data.constData(), static_cast<std::size_t>(current.data.size()), d->monitorProfile);
  if (result != kProfileAccepted) {
    // The monitor now shows through the default profile, so nothing loaded
    // is remembered: the next check tries these bytes again, and a return to
    // the profile loaded before loads it anew instead of being taken as no
    // change while the default stays in use.
    d->monitorProfile = d->defaultProfile;
    d->monitorProfileData.clear();
    return false;
  }
  qDebug() << "Monitor profile changed to" << current.source;
  d->monitorProfileData = current.data;
  return true;
}

int loadProfileFile(const QString& path, Magick::Blob& out) {
  try {
    if (path.isEmpty() || !QFileInfo::exists(path)) {
      return kProfileMissing;
    }
    const ProfileFile file = readProfileFile(path);
    if (!file.bytes) {
      return kProfileUnreadable;
    }
    return loadProfileData(file.bytes.get(), static_cast<std::size_t>(file.size), out);
  } catch (const std::exception&) {
    return kProfileUnreadable;
  }
}

}  // namespace mtr::app

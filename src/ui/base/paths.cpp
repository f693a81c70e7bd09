#include "ui/base/paths.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ui/base/settings.h"
#include "ui/base/theme.h"

namespace mtr::ui::common {

namespace {

bool nonEmpty(const QString& location, QString& folder) {
  if (location.isEmpty()) return false;
  folder = location;
  return true;
}

// Every cached thumbnail, walked without entering linked folders or
// counting linked files: what a link points at is not the cache's.
template <class Visit>
void forEachCachedThumbnail(Visit visit) {
  const QString root = thumbnailCacheRoot();
  if (root.isEmpty()) return;
  QDirIterator it(root, QStringList{QStringLiteral("*.png")}, QDir::Files | QDir::NoSymLinks,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    visit(it.fileInfo());
  }
}

QString cleanAbsolute(const QFileInfo& info) { return QDir::cleanPath(info.absoluteFilePath()); }

}  // namespace

bool executableFolderPath(QString& folder) {
  if (!QCoreApplication::instance()) return false;
  return nonEmpty(QCoreApplication::applicationDirPath(), folder);
}

bool documentsFolderPath(QString& folder) {
  return nonEmpty(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), folder);
}

QString desktopFolderPath() {
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  if (!desktop.isEmpty() && QFileInfo(desktop).isDir()) return desktop;
  return QFileInfo(QDir::homePath()).isDir() ? QDir::homePath() : QDir::rootPath();
}

QString existingFolderOrDesktop(const QString& folder) {
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : desktopFolderPath();
}

bool localAppDataFolderPath(QString& folder) {
  return nonEmpty(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation), folder);
}

namespace {

// The cache's own folders below the local data folder, outermost first.
QStringList ownCacheFolders() {
  return {organizationName(), organizationName() + QLatin1Char('/') + settingsApplicationName(),
          organizationName() + QLatin1Char('/') + settingsApplicationName() + QStringLiteral("/cache")};
}

// Whether `path` is a symbolic link; a missing entry is none.
bool isLink(const QString& path) { return QFileInfo(path).isSymLink(); }

// Clearing and pruning delete whatever lies below the cache root. Were one of
// the program's own folders on the way a link, they would delete in the folder
// it names, which is not the cache's; the cache is then not used at all. The
// local data folder itself is the user's to place, and may be a link.
bool ownCacheFoldersAreReal(const QDir& local) {
  for (const QString& folder : ownCacheFolders()) {
    if (isLink(local.filePath(folder))) return false;
  }
  return true;
}

}  // namespace

QString thumbnailCacheRoot() {
  QString local;
  if (!localAppDataFolderPath(local)) return {};
  const QDir base(local);
  if (!ownCacheFoldersAreReal(base)) return {};
  return base.path() + QLatin1Char('/') + ownCacheFolders().last() + QLatin1Char('/');
}

bool isPlainFolderName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QString cacheFolderPath(const QString& subFolder) {
  if (!isPlainFolderName(subFolder)) return {};
  // Checked before the folders are made, which would otherwise be made in
  // a link's target.
  const QString root = thumbnailCacheRoot();
  if (root.isEmpty()) return {};
  const QString folder = root + subFolder;
  // The project's own folder is the cache's too: a link there is not
  // followed, by the writes of thumbnails as little as by the deletes.
  if (isLink(folder) || !QDir().mkpath(folder) || isLink(folder)) return {};
  return folder + QLatin1Char('/');
}

namespace {

constexpr int kTempNameRandomCharacters = 8;
constexpr int kTempNameAttempts = 100;

// An open folder that only this user may enter: a real folder (not a link)
// owned by us. One that others could write into may already hold what they
// put there and is not taken; one only readable by others (as earlier
// versions made it) is closed to them first. -1 when `folder` is no such
// folder.
int openPrivateFolder(const QString& folder) {
  const QByteArray name = QFile::encodeName(folder);
  // A new folder is ours alone from the start.
  ::mkdir(name.constData(), 0700);
  const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat status {};
  const bool ours = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
                    (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  if (!ours || ((status.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The folder of temporary pictures, open: <temp>/<settings name> when that is
// a private folder of ours, else a private folder made afresh for this
// process beside it (removed at exit). What stands at the fixed name
// otherwise (another user's folder, a link) is left alone, never used.
int openTemporaryPictureFolder(QString& folder) {
  folder = QDir::tempPath() + QLatin1Char('/') + settingsApplicationName();
  int fd = openPrivateFolder(folder);
  if (fd >= 0) return fd;
  static const QTemporaryDir fresh(folder + QStringLiteral("-XXXXXX"));
  if (!fresh.isValid()) return -1;
  folder = fresh.path();
  return openPrivateFolder(folder);
}

QString randomTempNamePart() {
  static const char kCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  QString part;
  for (int i = 0; i < kTempNameRandomCharacters; ++i)
    part += QLatin1Char(kCharacters[QRandomGenerator::global()->bounded(int(sizeof kCharacters - 1))]);
  return part;
}

}  // namespace

QString uniqueTempFilePath(const QString& extension) {
  QString folder;
  const int folderFd = openTemporaryPictureFolder(folder);
  if (folderFd < 0) return {};
  // The name is drawn and the file created in one step in the folder opened
  // and checked above, so no other process or call can be handed the same
  // name, nor the folder be swapped in between. The C locale keeps month
  // names ASCII in file names.
  const QString day = QLocale::c().toString(QDate::currentDate(), QStringLiteral("dMMMyyyy"));
  QString name;
  int fd = -1;
  for (int attempt = 0; attempt < kTempNameAttempts && fd < 0; ++attempt) {
    name = day + randomTempNamePart() + QLatin1Char('.') + extension;
    fd = ::openat(folderFd, QFile::encodeName(name).constData(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  ::close(folderFd);
  if (fd < 0) return {};
  ::close(fd);
  return QDir::toNativeSeparators(QDir(folder).absoluteFilePath(name));
}

QString readTextFile(const QString& path) {
  // No path, no file: QFile would warn about the missing name on stderr.
  if (path.isEmpty()) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QTextStream stream(&file);
  return stream.readAll();
}

void removeFolderRecursively(const QString& path) {
  // Without a trailing "/": "link/" would resolve to the link's target.
  const QString folder = QDir::cleanPath(path);
  if (folder.isEmpty()) return;
  const QFileInfo self(folder);
  if (self.isSymLink()) {
    // A link that stands where a folder is expected goes, its target stays.
    QFile::remove(self.absoluteFilePath());
    return;
  }
  if (!self.isDir()) return;
  QDir dir(folder);
  // System lists broken links too; hidden entries are not listed and stay.
  const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                                                  QDir::Unsorted);
  for (const QFileInfo& entry : entries) {
    if (entry.isSymLink()) {
      QFile::remove(entry.absoluteFilePath());
    } else if (entry.isDir()) {
      removeFolderRecursively(entry.absoluteFilePath());
    } else {
      QFile::remove(entry.absoluteFilePath());
    }
  }
  const QString name = dir.dirName();
  if (dir.cdUp()) dir.rmdir(name);
}

void openWithShell(const QString& target) {
  setOrChangeOverrideCursorShape(Qt::BusyCursor);
  const QUrl url = QFileInfo(target).isAbsolute() && !target.contains(QStringLiteral("://"))
                       ? QUrl::fromLocalFile(target)
                       : QUrl(target, QUrl::TolerantMode);
  QDesktopServices::openUrl(url);
  restoreOverrideCursor();
}

namespace {

QString contentSubFolder(int id) {
  switch (id) {
    case GreenScreenSamplesFolder: return QStringLiteral("/Sample Images/Green Screen/");
    case BackgroundSamplesFolder: return QStringLiteral("/Sample Images/Backgrounds/");
    case OverlaySamplesFolder: return QStringLiteral("/Sample Images/Overlay/");
    case WebContentFolder: return QStringLiteral("/WebContent/");
    default: return {};
  }
}

}  // namespace

QString contentFolderPath(int id) {
  const QString sub = contentSubFolder(id);
  if (sub.isEmpty()) return {};
  QString base;
  if (id == WebContentFolder) {
    if (!executableFolderPath(base)) return {};
  } else {
    QString documents;
    if (!documentsFolderPath(documents)) return {};
    base = documents + QLatin1Char('/') + organizationName() + QLatin1Char('/') + applicationDisplayName();
  }
  if (!QFileInfo(base).isDir()) return {};
  const QString folder = QFileInfo(base).absoluteFilePath() + sub;
  if (!QFileInfo(folder).isDir()) return {};
  return QDir::toNativeSeparators(QDir::cleanPath(folder)) + QDir::separator();
}

namespace {

// The freedesktop file-manager interface: the one common way on Linux
// desktops to open a folder with a file in it selected.
const QString kPathsFileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPathsFileManagerObject = QStringLiteral("/org/freedesktop/FileManager1");

// Whether the session bus has such a file manager, running or startable.
bool sessionBusOffersFileManager(const QDBusConnection& bus) {
  const QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
  if (!daemon) return false;
  if (daemon->isServiceRegistered(kPathsFileManagerService)) return true;
  const QDBusReply<QStringList> startable = daemon->activatableServiceNames();
  return startable.isValid() && startable.value().contains(kPathsFileManagerService);
}

}  // namespace

void showInExplorer(const QString& path) {
  if (path.isEmpty()) return;
  const QFileInfo info(path);
  if (info.isDir()) {
    openWithShell(info.absoluteFilePath());
    return;
  }
  const QString folder = info.absolutePath();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!sessionBusOffersFileManager(bus)) {
    openWithShell(folder);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kPathsFileManagerService, kPathsFileManagerObject,
                                                    kPathsFileManagerService, QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
  // Asked without waiting: a file manager started on demand takes a while,
  // and the window keeps working meanwhile. A refusal still opens the folder.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [folder](QDBusPendingCallWatcher* done) {
    if (done->isError()) {
      qDebug() << "The file manager did not show the photo:" << done->error().message();
      openWithShell(folder);
    }
    done->deleteLater();
  });
}

bool openInImageEditor(const QString& path, QString& error) {
  if (path.isEmpty()) {
    error = QCoreApplication::translate("MediaActions", "Could not open image editor. Image path was empty.");
    return false;
  }
  const QString editor = Settings::openInEditorPath();
  if (editor.isEmpty()) {
    error = QCoreApplication::translate("MediaActions",
                                        "The path to the chosen image editor has not been set.\n\nPlease edit your "
                                        "settings in the Options dialog.");
    return false;
  }
  if (!QProcess::startDetached(editor, {QFileInfo(path).absoluteFilePath()})) {
    error = QCoreApplication::translate("MediaActions",
                                        "Mattora was unable to open your chosen image editor.\n\nPlease edit your "
                                        "settings in the Options dialog.");
    return false;
  }
  return true;
}

QString thumbnailCacheSizeText() {
  qint64 total = 0;
  forEachCachedThumbnail([&total](const QFileInfo& info) { total += info.size(); });
  constexpr qint64 kKilo = 1024;
  constexpr qint64 kMega = 1024 * 1024;
  // Strictly above: exactly one megabyte still reads in kilobytes.
  if (total > kMega) return QCoreApplication::translate("mtr::ui::common", "%L1 MB").arg(total / kMega);
  if (total > kKilo) return QCoreApplication::translate("mtr::ui::common", "%L1 KB").arg(total / kKilo);
  return QCoreApplication::translate("mtr::ui::common", "%L1 bytes").arg(total);
}

void clearThumbnailCache(const QString& keptSubFolder) {
  const QString keptPath = cacheFolderPath(keptSubFolder);
  const QString kept = keptPath.isEmpty() ? QString() : cleanAbsolute(QFileInfo(keptPath));
  const QString root = thumbnailCacheRoot();
  if (root.isEmpty() || !QFileInfo(root).isDir()) return;
  const QFileInfoList folders = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
  for (const QFileInfo& folder : folders) {
    if (cleanAbsolute(folder) == kept) continue;
    removeFolderRecursively(folder.absoluteFilePath());
  }
}

void markThumbnailUsed(const QString& path) {
  QFile file(path);
  // Opened for reading only: the time is set on the open file, which never
  // creates one.
  if (!file.open(QIODevice::ReadOnly)) return;
  if (!file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime))
    qDebug() << "Could not note the use of thumbnail" << path;
}

void pruneThumbnailCache(int days) {
  const QDateTime limit = QDateTime::currentDateTime().addDays(-days);
  QStringList stale;
  forEachCachedThumbnail([&](const QFileInfo& info) {
    // The time of the program's last use, which markThumbnailUsed keeps.
    if (info.lastModified() < limit) stale << info.absoluteFilePath();
  });
  for (const QString& path : stale) QFile::remove(path);
}

}  // namespace mtr::ui::common

#include "app/files/binaryfilewriter.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mtr::app {

namespace {

constexpr int kRandomCharacters = 6;
constexpr int kCreateAttempts = 100;

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

QString randomSuffix() {
  static const char kCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  QString suffix;
  for (int i = 0; i < kRandomCharacters; ++i)
    suffix += QLatin1Char(kCharacters[QRandomGenerator::global()->bounded(int(sizeof kCharacters - 1))]);
  return suffix;
}

// The file a write to `path` replaces: a symbolic link is followed, so that
// the link survives the rename, unless the link itself is to be replaced.
QString resolvedTarget(const QString& path, BinaryFileWriter::LinkAtTarget link = BinaryFileWriter::FollowLink) {
  const QFileInfo info(path);
  if (link == BinaryFileWriter::ReplaceLink || !info.isSymLink()) return info.absoluteFilePath();
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

// Whether `fd` is the file at `path` now, not one that was there before.
bool isAtPath(int fd, const QByteArray& path) {
  struct stat opened {};
  struct stat there {};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &there) == 0 && opened.st_dev == there.st_dev &&
         opened.st_ino == there.st_ino;
}

// Removes temporary files of the same target that a killed writer left. A
// writer holds a lock on its file from before it writes a byte until the
// file has its final name or is gone, so a file no one holds was left by a
// writer that died, however new it is; a locked one is never touched,
// however old.
void removeStaleTemporariesIn(const QDir& folder, const QString& prefix) {
  // The names are compared as the folder lists them, without a look at each
  // file: an export folder may hold tens of thousands of pictures, and each
  // picture written sweeps it.
  const QByteArray wanted = encoded(prefix);
  DIR* listing = ::opendir(encoded(folder.path()).constData());
  if (listing == nullptr) return;
  while (const dirent* entry = ::readdir(listing)) {
    const std::size_t length = std::strlen(entry->d_name);
    if (length != std::size_t(wanted.size()) + kRandomCharacters ||
        std::memcmp(entry->d_name, wanted.constData(), std::size_t(wanted.size())) != 0)
      continue;
    const QByteArray path = encoded(folder.path()) + '/' + entry->d_name;
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat status {};
    // Removed while the lock is held, so that no writer can take it up again
    // in between; and only while the name is still the file locked, not one
    // a writer made there since this sweep opened it.
    const bool stale = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                       isAtPath(fd, path);
    if (stale && ::unlink(path.constData()) != 0)
      qDebug() << "Cannot remove the stale temporary file" << QFile::decodeName(path) << ":" << std::strerror(errno);
    ::close(fd);
  }
  ::closedir(listing);
}

// A file whose writes go on after a short one until every byte is written
// or the system refuses: a disk that fills up mid-write takes some bytes
// without a word, and only the next write says why, which the device then
// keeps as its error for the user's message.
class WholeWriteFile : public QFile {
protected:
  qint64 writeData(const char* data, qint64 length) override {
    qint64 written = 0;
    while (written < length) {
      const qint64 n = QFile::writeData(data + written, length - written);
      if (n <= 0) return written > 0 ? written : n;
      written += n;
    }
    return written;
  }
};

// Whether the user may write the plain file `status` describes, at `name`.
// The system lets the superuser write any file; for the superuser the
// owner's write bit decides, so that a file made read-only is left alone
// whoever runs the program.
bool userMayWrite(const QByteArray& name, const struct stat& status, BinaryFileWriter::LinkAtTarget link) {
  const int flags = AT_EACCESS | (link == BinaryFileWriter::ReplaceLink ? AT_SYMLINK_NOFOLLOW : 0);
  // Only a refusal counts: a read-only file system or a vanished file fail
  // the write itself, in their own words.
  if (::faccessat(AT_FDCWD, name.constData(), W_OK, flags) != 0 && (errno == EACCES || errno == EPERM)) return false;
  return ::geteuid() != 0 || (status.st_mode & S_IWUSR) != 0;
}

}  // namespace

bool BinaryFileWriter::refusesTarget(const QString& path, LinkAtTarget link) {
  if (path.isEmpty()) return false;
  const QByteArray name = encoded(resolvedTarget(path, link));
  struct stat status {};
  const int found = link == ReplaceLink ? ::lstat(name.constData(), &status) : ::stat(name.constData(), &status);
  return found == 0 && S_ISREG(status.st_mode) && !userMayWrite(name, status, link);
}

void BinaryFileWriter::removeStaleTemporaries(const QString& path) {
  if (path.isEmpty()) return;
  const QFileInfo target(resolvedTarget(path));
  removeStaleTemporariesIn(target.absoluteDir(), temporaryPrefix(target.fileName()));
}

QString BinaryFileWriter::temporaryPrefix(const QString& fileName) {
  return QLatin1Char('.') + fileName + QStringLiteral(".mattora-");
}

BinaryFileWriter::BinaryFileWriter(const QString& path, LinkAtTarget link, TargetName name) {
  if (path.isEmpty()) {
    error_ = QStringLiteral("No file name");
    return;
  }
  target_ = resolvedTarget(path, link);
  const QFileInfo target(target_);
  const QDir folder = target.absoluteDir();
  const QString prefix = temporaryPrefix(target.fileName());
  if (name == KnownName) removeStaleTemporariesIn(folder, prefix);

  struct stat existing {};
  const bool exists = link == ReplaceLink ? ::lstat(encoded(target_).constData(), &existing) == 0 &&
                                                S_ISREG(existing.st_mode)
                                          : ::stat(encoded(target_).constData(), &existing) == 0;
  if (exists && S_ISREG(existing.st_mode) && !userMayWrite(encoded(target_), existing, link)) {
    targetReadOnly_ = true;
    fail(EACCES);
    return;
  }
  int error = 0;
  for (int attempt = 0; attempt < kCreateAttempts && fd_ < 0; ++attempt) {
    temporary_ = folder.filePath(prefix + randomSuffix());
    const QByteArray name = encoded(temporary_);
    // 0666 under the user's umask, as a new file would get; O_EXCL so that
    // no other file of that name is ever written to. Readable too, for a
    // device that reads back what it wrote.
    fd_ = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0) {
      error = errno;
      if (error != EEXIST) break;
      continue;
    }
    // Marks the file as in use for the sweep of other writers and openers.
    // A sweep may have opened it in the moment before: one that locked it
    // first removes it, and the file is given up for another. A file
    // system without locks only loses the mark (and a sweep there cannot
    // lock a file to remove it either).
    const bool locked = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    const bool unlockable = !locked && errno != EWOULDBLOCK;
    if ((locked && isAtPath(fd_, name)) || unlockable) break;
    error = EEXIST;
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ < 0) {
    fail(error);
    temporary_.clear();
    return;
  }
  // Another user's permissions are not this user's choice: replacing a
  // stranger's file that anyone may write must not make the new one so.
  if (exists && existing.st_uid == ::geteuid() && ::fchmod(fd_, existing.st_mode & 07777) != 0) {
    qDebug() << "Cannot give" << temporary_ << "the permissions of" << target_ << ":" << std::strerror(errno);
  }
  good_ = true;
}

BinaryFileWriter::~BinaryFileWriter() { discard(); }

bool BinaryFileWriter::good() const { return good_; }

QString BinaryFileWriter::errorString() const {
  if (error_.isEmpty() && device_ && device_->error() != QFileDevice::NoError) return device_->errorString();
  return error_;
}

bool BinaryFileWriter::targetReadOnly() const { return targetReadOnly_; }

void BinaryFileWriter::fail(int error) {
  // A write that stores nothing without an error counts as a full disk.
  error_ = QString::fromLocal8Bit(std::strerror(error != 0 ? error : ENOSPC));
  good_ = false;
}

void BinaryFileWriter::discard() {
  device_.reset();
  // Removed while still locked: once the lock goes, the name may be a
  // sweep's to remove and then another writer's.
  if (!temporary_.isEmpty()) {
    ::unlink(encoded(temporary_).constData());
    temporary_.clear();
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  good_ = false;
}

bool BinaryFileWriter::write(const void* data, std::size_t length) {
  if (!good_) {
    return false;
  }
  const char* bytes = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t n = ::write(fd_, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fail(n < 0 ? errno : 0);
      discard();
      return false;
    }
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

QIODevice& BinaryFileWriter::device() {
  if (!device_) {
    device_ = std::make_unique<WholeWriteFile>();
    // Unbuffered: every write reaches the file at once, so a failure shows
    // on the write that met it, and commit has nothing left to flush. A
    // writer that is not good gives a closed device, on which writes fail.
    if (good_ && !device_->open(fd_, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
      fail(EBADF);
    }
  }
  return *device_;
}

bool BinaryFileWriter::commit() {
  if (device_ && device_->error() != QFileDevice::NoError) {
    error_ = device_->errorString();
    good_ = false;
  }
  if (!good_) {
    discard();
    return false;
  }
  // Flushed before the rename, so that a crash of the machine cannot leave
  // the name on a file whose bytes never reached the disk.
  if (::fsync(fd_) != 0) {
    fail(errno);
    discard();
    return false;
  }
  device_.reset();
  // Taken from the file itself: what has the target's name by the time the
  // caller looks may already be another writer's file.
  const FileStamp written = FileStamp::ofOpenFile(fd_);
  // The lock stays on the file until it has its name, on a descriptor of
  // its own: a sweep between the close (which may still report a failed
  // write) and the rename would otherwise take a file just written whole.
  const int held = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (held < 0) {
    fail(errno);
    discard();
    return false;
  }
  const int closed = ::close(fd_);
  fd_ = held;
  if (closed != 0) {
    fail(errno);
    discard();
    return false;
  }
  if (::rename(encoded(temporary_).constData(), encoded(target_).constData()) != 0) {
    fail(errno);
    discard();
    return false;
  }
  temporary_.clear();
  ::close(fd_);
  fd_ = -1;
  good_ = false;
  committed_ = written;
  return true;
}

const FileStamp& BinaryFileWriter::committedStamp() const { return committed_; }

}  // namespace mtr::app

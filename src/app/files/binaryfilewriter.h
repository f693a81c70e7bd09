#pragma once

#include <QString>

#include <cstddef>
#include <memory>

#include "app/files/filestamp.h"

class QFile;
class QIODevice;

namespace mtr::app {

// Writes a whole file. The bytes go to a temporary file beside the target,
// which replaces the target only when every byte was written and flushed: a
// full disk, a failed write or a kill half-way leaves the old file (or no
// file) in place instead of a truncated one that looks complete.
//
// The temporary file is named ".<name>.mattora-XXXXXX" beside the target and
// is locked from its making until it has the target's name. A process killed
// before it renamed the file leaves it behind; the next writer of the same
// target, and opening the project, remove such files that no writer holds,
// however new.
class BinaryFileWriter {
public:
  // What becomes of a symbolic link at the target name.
  enum LinkAtTarget {
    // Written through: the link stays, its file is replaced. For the
    // user's own files (a project kept behind a link).
    FollowLink,
    // The link itself is replaced by the file and what it points to is
    // never opened: for files written into folders that others share or
    // may have been handed, where a link planted at the name, before or
    // during the write, must not send the bytes elsewhere.
    ReplaceLink,
  };
  // Whether the folder is looked over for what earlier writers of the
  // target left.
  enum TargetName {
    // The target may have been written before: stale temporary files of it
    // are removed first.
    KnownName,
    // A name just made up (a random one, for a cache file): no writer can
    // have left anything of it, and a folder of thousands of such files
    // is not read through for every one written.
    NewName,
  };

  // Opens the temporary file; a failure leaves the writer not good. A plain
  // file at the target that the user may not write is refused (see
  // refusesTarget). A new file gets the permissions the user's umask gives;
  // the permissions of a file it replaces carry over only when that file is
  // the user's own (with ReplaceLink only a plain file's, never those of a
  // link or what it points to).
  explicit BinaryFileWriter(const QString& path, LinkAtTarget link = FollowLink, TargetName name = KnownName);
  // Without a successful commit the temporary file is removed and the target
  // is left as it was.
  ~BinaryFileWriter();

  BinaryFileWriter(const BinaryFileWriter&) = delete;
  BinaryFileWriter& operator=(const BinaryFileWriter&) = delete;

  // True while the file is open and every write so far succeeded.
  bool good() const;

  // Appends the bytes when the writer is good; a failed write makes it not
  // good. Returns good().
  bool write(const void* data, std::size_t length);

  // The temporary file as a device, for encoders that write through one
  // (and seek, as a TIFF's does); use either it or write(), not both. A
  // failed write on it makes commit fail.
  QIODevice& device();

  // The temporary file's descriptor while the writer is good, else -1: for
  // a library that opens the file anew by it (/proc/self/fd) to rewrite it
  // in place. Nothing may be written through device() meanwhile.
  int descriptor() const { return good_ ? fd_ : -1; }

  // Puts the written file in place of the target. False when the writer is
  // not good or the file cannot be flushed or renamed; the temporary file is
  // then removed.
  bool commit();
  // The version of the file a successful commit put in place (the bytes
  // this writer wrote); empty before.
  const FileStamp& committedStamp() const;

  // Why the last step failed, in the system's words ("No space left on
  // device"), a failed write on device() included; empty while nothing has
  // failed.
  QString errorString() const;
  // True when the writer was refused because the file at the target is one
  // the user may not write.
  bool targetReadOnly() const;

  // Whether `path` holds a plain file (with FollowLink: what a link there
  // points to) that the user may not write, which a writer leaves alone.
  // The rename that replaces a file needs only the folder's permission, so
  // without this a file the user made read-only would silently go. For the
  // superuser, whom the system lets write anything, the owner's write bit
  // decides: a file made read-only stays so for everyone.
  static bool refusesTarget(const QString& path, LinkAtTarget link = FollowLink);

  // The name every temporary file of `fileName` starts with.
  static QString temporaryPrefix(const QString& fileName);
  // Removes what killed writers of `path` left (see above).
  static void removeStaleTemporaries(const QString& path);

private:
  void fail(int error);
  void discard();

  QString target_;
  QString temporary_;
  QString error_;
  FileStamp committed_;
  std::unique_ptr<QFile> device_;
  int fd_ = -1;
  bool good_ = false;
  bool targetReadOnly_ = false;
};

}  // namespace mtr::app

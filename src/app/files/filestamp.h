#pragma once

#include <QString>

#include <cstdint>

namespace mtr::app {

// What tells one version of a file from another without reading it: the
// file itself (device and inode: a file renamed over the name is another
// file), its size, and its modification and status-change times to the
// nanosecond. A rewrite within the same second, or of the same length, is
// another version; so is one whose writer put the modification time back
// afterwards (a copy that keeps times, `touch -r`), which only the
// status-change time tells, since a program cannot set it. The price: a
// change of the file's permissions, owner or links also counts as a new
// version, and such a file is read again once more than needed.
//
// A file deleted and another made at its path may get its inode back (ext4
// hands out the lowest free one), and a copy that keeps times gives it the
// same size and modification time too: its birth time, which a new file
// never shares with the old one and a rename keeps, tells the two apart
// where the file system records one.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = -1;
  std::int64_t modifiedNs = 0;
  std::int64_t statusChangedNs = 0;
  // When the file was made; 0 where the file system does not say.
  std::int64_t bornNs = 0;

  // The regular file at `path` as it is now, links followed; an empty stamp
  // when there is none.
  static FileStamp of(const QString& path);
  // The regular file open as `fd`, whatever name it has now: the version
  // that was read or written through it.
  static FileStamp ofOpenFile(int fd);

  bool exists() const { return size >= 0; }
  // The same version of the same file.
  bool operator==(const FileStamp& other) const {
    return sameFile(other) && size == other.size && modifiedNs == other.modifiedNs &&
           statusChangedNs == other.statusChangedNs;
  }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
  // The same file written the same way: what its size and modification time
  // tell of its contents. A change of its permissions or links, or the
  // rename that put it in place, is no other version of what it holds.
  bool sameWriting(const FileStamp& other) const {
    return sameFile(other) && size == other.size && modifiedNs == other.modifiedNs;
  }
  // The same file, whatever was written to it since: its inode, and its
  // birth where both stamps know it (an inode handed on to a new file is
  // another file).
  bool sameFile(const FileStamp& other) const {
    return device == other.device && inode == other.inode && sameBirth(bornNs, other.bornNs);
  }
  // Two birth times of one inode that may be of one file: equal, or one of
  // them not known.
  static bool sameBirth(std::int64_t one, std::int64_t other) { return one == 0 || other == 0 || one == other; }
  // Not touched at all since: the same version (a write under way that put
  // the times back moves the status-change time).
  bool untouchedSince(const FileStamp& earlier) const { return *this == earlier; }
};

}  // namespace mtr::app

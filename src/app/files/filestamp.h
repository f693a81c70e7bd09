#pragma once

#include <QString>

#include <cstdint>

namespace mtr::app {

// What tells one version of a file from another without reading it: the
// file itself (device and inode: a file renamed over the name is another
// file), its size and its modification time to the nanosecond (a rewrite
// within the same second, or of the same length, is still another version).
// The status-change time is kept beside them for those that watch a writer
// at work; it is no part of the version, since it also moves when nothing
// but the file's permissions or links change.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = -1;
  std::int64_t modifiedNs = 0;
  std::int64_t statusChangedNs = 0;

  // The regular file at `path` as it is now, links followed; an empty stamp
  // when there is none.
  static FileStamp of(const QString& path);
  // The regular file open as `fd`, whatever name it has now: the version
  // that was read or written through it.
  static FileStamp ofOpenFile(int fd);

  bool exists() const { return size >= 0; }
  // The same version of the same file.
  bool operator==(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size && modifiedNs == other.modifiedNs;
  }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
  // Not touched at all since: the same version, and no write under way
  // that put the times back.
  bool untouchedSince(const FileStamp& earlier) const {
    return *this == earlier && statusChangedNs == earlier.statusChangedNs;
  }
};

}  // namespace mtr::app

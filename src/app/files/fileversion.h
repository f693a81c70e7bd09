#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/files/filestamp.h"

namespace mtr::app {

// A version of a file as it was read: its stamp and, when the file was read
// whole, a digest of its bytes. The stamp tells a new version without
// reading, but not every new stamp is a new version of what the file holds:
// a hard link made to it (a backup's snapshot), a change of its permissions
// or owner, or its own times set again (touch -r) move only its
// status-change time. So does a rewrite in place at the same length whose
// writer put the modification time back; only the bytes tell the two apart.
struct FileVersion {
  FileStamp stamp;
  // XXH64 of the whole file; none when it was not read, or changed while it
  // was read.
  std::optional<std::uint64_t> digest;

  // The file is read in pieces of this size: a photo of any size costs
  // no more memory than that.
  static constexpr std::size_t kReadPiece = std::size_t(256) << 10;

  // The regular file at `path` read whole, links followed: its stamp and the
  // digest of its bytes, or without a digest when it cannot be read, or
  // changes while it is read, or `interrupted` (asked between pieces) says
  // so. The stamp is then the one it has after; empty when there is no
  // such file.
  static FileVersion read(const QString& path, const std::function<bool()>& interrupted = {});

  enum class Sameness {
    Same,
    // Only the status-change time moved and `now` was not read: reading it
    // tells.
    Unknown,
    Other,
  };
  // How `now` stands to this version, taken earlier: the same stamp is the
  // same version; a stamp that differs in more than its status-change time
  // is another; one that differs in that alone is the same version when
  // both digests are known and agree, and another when they differ. When
  // this version's digest is not known (the file was not read yet: a
  // project's photos are read in the background once it opens), `now` read
  // whole is taken for the same version: what this one held is not known
  // and never will be, and a change of the status-change time alone is
  // nearly always one of metadata (a backup's hard-link snapshot, chmod,
  // touch -r), which must not make a photo new. Only a rewrite at the same
  // length whose writer put the times back before the file was first read
  // goes unseen so; after that first read, it is told.
  Sameness compare(const FileVersion& now) const;
};

}  // namespace mtr::app

#include "app/files/fileversion.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace mtr::app {

namespace {

// XXH64 (seed 0): fast enough that reading the file costs more than the
// digest, and 64 bits make two versions that differ collide about once in
// 2^64. Nobody is expected to forge a photo that collides with its own
// earlier version, so nothing cryptographic is needed.
class Xxh64 {
public:
  void add(const unsigned char* data, std::size_t size) {
    m_length += size;
    if (m_buffered + size < kStripe) {
      std::memcpy(m_buffer + m_buffered, data, size);
      m_buffered += size;
      return;
    }
    if (m_buffered > 0) {
      const std::size_t fill = kStripe - m_buffered;
      std::memcpy(m_buffer + m_buffered, data, fill);
      stripes(m_buffer, 1);
      data += fill;
      size -= fill;
      m_buffered = 0;
    }
    stripes(data, size / kStripe);
    data += size / kStripe * kStripe;
    size %= kStripe;
    std::memcpy(m_buffer, data, size);
    m_buffered = size;
  }

  std::uint64_t value() const {
    std::uint64_t hash;
    if (m_length >= kStripe) {
      hash = rotl(m_lanes[0], 1) + rotl(m_lanes[1], 7) + rotl(m_lanes[2], 12) + rotl(m_lanes[3], 18);
      for (const std::uint64_t lane : m_lanes) hash = (hash ^ round(0, lane)) * kPrime1 + kPrime4;
    } else {
      hash = kPrime5;
    }
    hash += m_length;
    const unsigned char* tail = m_buffer;
    std::size_t left = m_buffered;
    for (; left >= 8; tail += 8, left -= 8) hash = rotl(hash ^ round(0, read64(tail)), 27) * kPrime1 + kPrime4;
    if (left >= 4) {
      hash = rotl(hash ^ (std::uint64_t(read32(tail)) * kPrime1), 23) * kPrime2 + kPrime3;
      tail += 4;
      left -= 4;
    }
    for (; left > 0; ++tail, --left) hash = rotl(hash ^ (*tail * kPrime5), 11) * kPrime1;
    hash ^= hash >> 33;
    hash *= kPrime2;
    hash ^= hash >> 29;
    hash *= kPrime3;
    hash ^= hash >> 32;
    return hash;
  }

private:
  static constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
  static constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
  static constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ULL;
  static constexpr std::uint64_t kPrime4 = 0x85EBCA77C2B2AE63ULL;
  static constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5ULL;
  static constexpr std::size_t kStripe = 32;

  static std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
  // The digest is defined on little-endian words, which the processors the
  // program runs on read as they are.
  static std::uint64_t read64(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static std::uint32_t read32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static std::uint64_t round(std::uint64_t lane, std::uint64_t input) {
    return rotl(lane + input * kPrime2, 31) * kPrime1;
  }
  // The lanes stay in registers: stored through the object, each would be
  // reloaded after every read of the bytes, which may alias it.
  void stripes(const unsigned char* p, std::size_t count) {
    std::uint64_t lane0 = m_lanes[0], lane1 = m_lanes[1], lane2 = m_lanes[2], lane3 = m_lanes[3];
    for (; count > 0; --count, p += kStripe) {
      lane0 = round(lane0, read64(p));
      lane1 = round(lane1, read64(p + 8));
      lane2 = round(lane2, read64(p + 16));
      lane3 = round(lane3, read64(p + 24));
    }
    m_lanes[0] = lane0;
    m_lanes[1] = lane1;
    m_lanes[2] = lane2;
    m_lanes[3] = lane3;
  }

  std::uint64_t m_lanes[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
  unsigned char m_buffer[kStripe] = {};
  std::size_t m_buffered = 0;
  std::uint64_t m_length = 0;
};

struct VersionReadDescriptor {
  int fd = -1;
  ~VersionReadDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

FileVersion FileVersion::read(const QString& path, const std::function<bool()>& interrupted) {
  FileVersion version;
  if (path.isEmpty()) return version;
  // Not waiting on a pipe or device put at the path: the type is checked on
  // the open descriptor.
  VersionReadDescriptor file;
  file.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (file.fd < 0) {
    version.stamp = FileStamp::of(path);
    return version;
  }
  const FileStamp before = FileStamp::ofOpenFile(file.fd);
  version.stamp = before;
  if (!before.exists()) return version;
  const auto piece = std::make_unique<unsigned char[]>(kReadPiece);
  Xxh64 digest;
  std::int64_t total = 0;
  for (;;) {
    if (interrupted && interrupted()) return version;
    const ssize_t got = ::read(file.fd, piece.get(), kReadPiece);
    if (got < 0) {
      if (errno == EINTR) continue;
      return version;
    }
    if (got == 0) break;
    digest.add(piece.get(), std::size_t(got));
    total += got;
  }
  // A write while it was read moves the stamp; what was read may then be
  // of two versions, and is the digest of neither.
  const FileStamp after = FileStamp::ofOpenFile(file.fd);
  version.stamp = after;
  if (after != before || total != before.size) return version;
  version.digest = digest.value();
  return version;
}

FileVersion::Sameness FileVersion::compare(const FileVersion& now) const {
  if (stamp == now.stamp) return Sameness::Same;
  if (!stamp.sameWriting(now.stamp)) return Sameness::Other;
  if (!now.digest) return Sameness::Unknown;
  if (!digest) return Sameness::Same;
  return *digest == *now.digest ? Sameness::Same : Sameness::Other;
}

}  // namespace mtr::app

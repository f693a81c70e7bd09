// A hot-folder photo read whole for its version (the stamp and the digest
// of its bytes), as the hot folder's worker reads each photo it hands over
// and each whose status-change time alone moved: a 24 MB file, the size of
// a 24-megapixel camera JPEG at its finest quality, from the page cache as
// a file just written or backed up lies there. Beside it the same file read
// alone, in the same pieces (the floor of any digest), and memcpy of 24 MB
// (the bandwidth floor). The digest's own cost is the difference to the
// plain read.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "app/files/fileversion.h"
#include "benchsupport.h"

namespace orv::bench {
namespace {

constexpr std::size_t kPhotoFileBytes = std::size_t(24) << 20;

// A file of camera-like entropy, written once per process.
struct VersionedPhotoFile {
  VersionedPhotoFile() {
    std::vector<char> bytes(kPhotoFileBytes);
    std::uint64_t noise = 0x9E3779B97F4A7C15ULL;
    for (std::size_t i = 0; i < bytes.size(); i += sizeof noise) {
      noise ^= noise << 13;
      noise ^= noise >> 7;
      noise ^= noise << 17;
      std::memcpy(&bytes[i], &noise, sizeof noise);
    }
    path = folder.filePath("camera.jpg");
    QFile file(path);
    good = file.open(QIODevice::WriteOnly) && file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
  }
  QTemporaryDir folder;
  QString path;
  bool good = false;
};

const VersionedPhotoFile& versionedPhotoFile() {
  static const VersionedPhotoFile file;
  return file;
}

void BM_FileVersionRead(benchmark::State& state) {
  const VersionedPhotoFile& file = versionedPhotoFile();
  if (!file.good) {
    state.SkipWithError("cannot write the file");
    return;
  }
  for (auto _ : state) {
    const mtr::app::FileVersion version = mtr::app::FileVersion::read(file.path);
    if (!version.digest) state.SkipWithError("no digest");
    benchmark::DoNotOptimize(version);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kPhotoFileBytes));
}
BENCHMARK(BM_FileVersionRead)->Apply(realTime);

void BM_FileReadAlone(benchmark::State& state) {
  const VersionedPhotoFile& file = versionedPhotoFile();
  const auto piece = std::make_unique<unsigned char[]>(mtr::app::FileVersion::kReadPiece);
  for (auto _ : state) {
    const int fd = ::open(QFile::encodeName(file.path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      state.SkipWithError("cannot open the file");
      return;
    }
    while (::read(fd, piece.get(), mtr::app::FileVersion::kReadPiece) > 0) benchmark::ClobberMemory();
    ::close(fd);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kPhotoFileBytes));
}
BENCHMARK(BM_FileReadAlone)->Apply(realTime);

void BM_FileVersionMemcpyFloor(benchmark::State& state) {
  std::vector<char> from(kPhotoFileBytes, 1), to(kPhotoFileBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), to.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kPhotoFileBytes));
}
BENCHMARK(BM_FileVersionMemcpyFloor)->Apply(realTime);

}  // namespace
}  // namespace orv::bench

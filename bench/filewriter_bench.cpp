// A picture-sized file (12 MB, a 24-megapixel JPEG at high quality) written
// as every export writes it, through BinaryFileWriter: a new file beside the
// target, flushed and renamed over the name, after a look for temporaries a
// killed writer left. Beside it the same steps done by hand without that
// look, the floor. Each into an export folder that is empty or already holds
// 20,000 pictures, as a long batch leaves it: the look reads the folder.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "app/files/binaryfilewriter.h"
#include "benchsupport.h"

namespace orv::bench {
namespace {

constexpr int kPictureBytes = 12 << 20;

// An export folder holding `pictures` empty files named as a batch names them.
struct ExportFolder {
  explicit ExportFolder(int pictures) : bytes(kPictureBytes, 'p') {
    for (int i = 0; i < pictures; ++i) {
      const QByteArray name = QFile::encodeName(folder.filePath(QStringLiteral("photo %1_background.jpg").arg(i)));
      const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd >= 0) ::close(fd);
    }
  }
  QTemporaryDir folder;
  QByteArray bytes;
};

void BM_BinaryFileWriterExport(benchmark::State& state) {
  ExportFolder f(int(state.range(0)));
  const QString target = f.folder.filePath(QStringLiteral("picture.jpg"));
  for (auto _ : state) {
    mtr::app::BinaryFileWriter writer(target, mtr::app::BinaryFileWriter::ReplaceLink);
    if (!writer.write(f.bytes.constData(), std::size_t(f.bytes.size())) || !writer.commit()) {
      state.SkipWithError("the write failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * kPictureBytes);
}
BENCHMARK(BM_BinaryFileWriterExport)->ArgName("files")->Arg(0)->Arg(20000)->Apply(realTime);

void BM_PlainReplaceByRename(benchmark::State& state) {
  ExportFolder f(int(state.range(0)));
  const QByteArray target = QFile::encodeName(f.folder.filePath(QStringLiteral("picture.jpg")));
  const QByteArray temporary = QFile::encodeName(f.folder.filePath(QStringLiteral(".picture.jpg.tmp")));
  for (auto _ : state) {
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const bool ok = fd >= 0 && ::write(fd, f.bytes.constData(), std::size_t(f.bytes.size())) == f.bytes.size() &&
                    ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!ok || std::rename(temporary.constData(), target.constData()) != 0) {
      state.SkipWithError("the write failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * kPictureBytes);
}
BENCHMARK(BM_PlainReplaceByRename)->ArgName("files")->Arg(0)->Arg(20000)->Apply(realTime);

}  // namespace
}  // namespace orv::bench

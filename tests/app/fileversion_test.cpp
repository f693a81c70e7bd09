#include "app/files/fileversion.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "filetimestestsupport.h"

namespace mtr::app {
namespace {

// Bytes that differ from one position to the next and from one 512-byte
// block to the next.
QByteArray versionTestBytes(std::size_t size) {
  QByteArray bytes(qsizetype(size), '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[qsizetype(i)] = char((i * 7 + (i >> 9)) & 0xFF);
  return bytes;
}

bool writeVersionTestFile(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode) {
  QFile file(path);
  return file.open(mode) && file.write(bytes) == bytes.size();
}

// The digest is XXH64 of the whole file, whatever its length and however it
// falls into the pieces it is read in: the values are the reference
// implementation's. A digest that left out a tail or a piece's end would
// take a rewrite there for the same picture.
TEST(FileVersion, ItsDigestIsXxh64OfTheWholeFile) {
  constexpr std::size_t kPiece = FileVersion::kReadPiece;
  ASSERT_EQ(kPiece, 262144u) << "the values below straddle the pieces of this size";
  struct Case {
    std::size_t size;
    std::uint64_t xxh64;
  };
  const std::vector<Case> cases = {
      {0, 0xEF46DB3751D8E999ULL},          {3, 0x9FF70A635A6209ABULL},
      {31, 0x0F187C62B1E722B7ULL},         {32, 0x91B0CB0931A8C629ULL},
      {33, 0x931B043CF8D65B94ULL},         {100, 0x8E2272C08247D5DBULL},
      {kPiece - 1, 0x826433C9AF5266D4ULL}, {kPiece, 0x93C655455B4960A6ULL},
      {kPiece + 1, 0xD6852C7942EFE722ULL}, {kPiece * 5 / 2 + 7, 0x9FA3AA0C90088051ULL},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes");
    const QString path = dir.filePath(QStringLiteral("file%1").arg(c.size));
    ASSERT_TRUE(writeVersionTestFile(path, versionTestBytes(c.size), QIODevice::WriteOnly));
    const FileVersion version = FileVersion::read(path);
    EXPECT_EQ(version.stamp, FileStamp::of(path));
    ASSERT_TRUE(version.digest.has_value());
    EXPECT_EQ(*version.digest, c.xxh64);
  }
}

// No digest where none can be trusted: no file, no regular file (read
// without waiting for a writer), a file written while it is read, a read
// given up.
TEST(FileVersion, HasNoDigestForWhatWasNotReadWholeAsOneVersion) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("photo.jpg"));
  const QByteArray bytes = versionTestBytes(FileVersion::kReadPiece * 2 + 5);
  ASSERT_TRUE(writeVersionTestFile(path, bytes, QIODevice::WriteOnly));
  const QString pipe = dir.filePath(QStringLiteral("pipe.jpg"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

  EXPECT_FALSE(FileVersion::read(dir.filePath(QStringLiteral("missing.jpg"))).stamp.exists());
  EXPECT_FALSE(FileVersion::read(dir.filePath(QStringLiteral("missing.jpg"))).digest);
  EXPECT_FALSE(FileVersion::read(pipe).digest);
  EXPECT_FALSE(FileVersion::read(pipe).stamp.exists());

  // The writer appends once the first piece is read.
  int asked = 0;
  const FileVersion written = FileVersion::read(path, [&] {
    if (++asked == 2) {
      EXPECT_TRUE(writeVersionTestFile(path, "more", QIODevice::Append));
    }
    return false;
  });
  EXPECT_FALSE(written.digest) << "a digest of two versions";
  EXPECT_EQ(written.stamp, FileStamp::of(path)) << "not the stamp it has after";
  EXPECT_EQ(written.stamp.size, bytes.size() + 4);

  EXPECT_FALSE(FileVersion::read(path, [] { return true; }).digest);
  EXPECT_TRUE(FileVersion::read(path).digest);
}

// What a change of the file is, as the version read before it and the file
// read again (or only looked at) after it tell: its metadata alone (a hard
// link, its permissions, its own times set again) leaves the version it
// was; a rewrite in place at the same length with its times put back, or a
// new modification time, makes another.
TEST(FileVersion, TellsAChangeOfItsMetadataFromAnotherVersion) {
  QTemporaryDir dir;
  const QByteArray bytes = versionTestBytes(5000);
  QByteArray other = bytes;
  other[4000] = char(other[4000] ^ 1);
  const auto timesOf = [](const QString& path) {
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    return std::vector<timespec>{status.st_atim, status.st_mtim};
  };
  const auto setTimes = [](const QString& path, const std::vector<timespec>& times) {
    EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times.data(), 0), 0);
  };
  using Same = FileVersion::Sameness;
  struct Case {
    const char* what;
    std::function<void(const QString& path)> change;
    Same read;  // the file read whole again
    Same looked;  // only its stamp taken
  };
  const std::vector<Case> cases = {
      {"untouched", [](const QString&) {}, Same::Same, Same::Same},
      {"made read-only",
       [](const QString& path) { EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0); }, Same::Same,
       Same::Unknown},
      {"linked elsewhere",
       [&](const QString& path) {
         EXPECT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(path + ".snapshot").constData()), 0);
       },
       Same::Same, Same::Unknown},
      {"its own times set again", [&](const QString& path) { setTimes(path, timesOf(path)); }, Same::Same,
       Same::Unknown},
      {"rewritten at its length, its times put back",
       [&](const QString& path) {
         const auto times = timesOf(path);
         EXPECT_TRUE(writeVersionTestFile(path, other, QIODevice::ReadWrite));
         setTimes(path, times);
       },
       Same::Other, Same::Unknown},
      {"touched",
       [&](const QString& path) {
         auto times = timesOf(path);
         times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
         setTimes(path, times);
       },
       Same::Other, Same::Other},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
    ASSERT_TRUE(writeVersionTestFile(path, bytes, QIODevice::WriteOnly));
    const FileVersion before = FileVersion::read(path);
    ASSERT_TRUE(before.digest);
    ASSERT_TRUE(test::untilFileTimesMove(path));
    c.change(path);
    EXPECT_EQ(before.compare(FileVersion::read(path)), c.read);
    EXPECT_EQ(before.compare(FileVersion{FileStamp::of(path), std::nullopt}), c.looked);
    // A version whose bytes were never read has only its stamp to speak:
    // where its status-change time alone moved, the bytes read now are
    // taken for those it held (a change of metadata is no new version),
    // which a rewrite with its times put back before that read passes.
    const FileVersion unread{before.stamp, std::nullopt};
    EXPECT_EQ(unread.compare(FileVersion{FileStamp::of(path), std::nullopt}), c.looked);
    EXPECT_EQ(unread.compare(FileVersion::read(path)), c.looked == Same::Other ? Same::Other : Same::Same);
  }
}

}  // namespace
}  // namespace mtr::app

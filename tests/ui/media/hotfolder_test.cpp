#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "mediatestsupport.h"
#include "app/files/storedpaths.h"
#include "ui/base/mediaactions.h"
#include "ui/media/hotfolderao.h"
#include "ui/media/hotfolderwaits.h"

namespace mtr::ui::common {
namespace {

using app::test::Bgra;
using test::writePhoto;

constexpr Bgra kGreen{40, 200, 60, 255};

// What the worker handed back, on its own thread: each path with the size
// its file had at that moment.
class Arrivals {
public:
  using Clock = std::chrono::steady_clock;
  HotFolderAO::FileReady callback() {
    return [this](const QString& path) {
      std::lock_guard<std::mutex> lock(mutex_);
      seen_.emplace_back(path, QFileInfo(path).size());
      times_.push_back(Clock::now());
    };
  }
  std::vector<std::pair<QString, qint64>> seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  // When `path` was first handed back, if it was.
  std::optional<Clock::time_point> arrivedAt(const QString& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < seen_.size(); ++i) {
      if (seen_[i].first == path) return times_[i];
    }
    return std::nullopt;
  }
  bool waitFor(size_t count) {
    return QTest::qWaitFor([&] { return seen().size() >= count; }, 30000);
  }

private:
  std::mutex mutex_;
  std::vector<std::pair<QString, qint64>> seen_;
  std::vector<Clock::time_point> times_;
};

TEST(HotFolderWorker, HandsBackAFileWrittenInPiecesOnceItsWriterHasFinished) {
  QTemporaryDir dir;
  const QByteArray bytes = app::test::encode(app::test::solid(1200, 900, kGreen), "JPEG");
  const QString path = dir.filePath(QStringLiteral("slow.jpg"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The header goes first, so the file reads as a picture from the start.
  constexpr int kPieces = 6;
  const qint64 piece = bytes.size() / kPieces + 1;
  file.write(bytes.left(piece));
  file.flush();

  Arrivals arrivals;
  HotFolderAO worker(arrivals.callback());
  worker.push({path});
  for (int i = 1; i < kPieces; ++i) {
    QTest::qWait(300);
    // The folder changes with every piece and the list pushes the file again.
    worker.push({path});
    file.write(bytes.mid(i * piece, piece));
    file.flush();
  }
  file.close();

  ASSERT_TRUE(arrivals.waitFor(1));
  const auto seen = arrivals.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, path);
  EXPECT_EQ(seen[0].second, bytes.size()) << "handed back before the last piece was written";
}

// A writer that stalls longer than the settle time before the file reads at
// all (a network copy, a tethered camera): the folder's watch does not fire
// when the file grows, so the worker must look at it again by itself.
TEST(HotFolderWorker, LooksAgainAtAFileThatDidNotReadUntilItDoes) {
  QTemporaryDir dir;
  const QByteArray bytes = app::test::encode(app::test::solid(300, 200, kGreen), "PNG");
  const QString path = dir.filePath(QStringLiteral("stalled.png"));
  // The signature and part of the header chunk: no picture yet.
  app::test::writeFile(path, bytes.left(20));

  Arrivals arrivals;
  HotFolderAO worker(arrivals.callback());
  worker.push({path});
  // Longer than the settle time, so the worker has tried the first piece.
  QTest::qWait(int(HotFolderAO::kSettleTime.count()) * 2);
  EXPECT_TRUE(arrivals.seen().empty());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write(bytes.mid(20));
  file.close();

  ASSERT_TRUE(arrivals.waitFor(1)) << "a file refused once was never looked at again";
  const auto seen = arrivals.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].second, bytes.size());
}

// A file that already reads as a picture but is not all there: a JPEG's
// header reads while its scan data is cut off, a PNG's header reads without
// its end chunk. Handing either over would import half a photo. The JPEG is
// a photo-like picture, so that its half ends inside the scan data: half of
// a one-colour JPEG ends in its header and never reads at all, which would
// leave the check for the end of the file untried.
TEST(HotFolderWorker, WaitsForTheEndOfAFileThatReadsBeforeItIsComplete) {
  struct Case {
    const char* format;
    const char* name;
    int missing;  // bytes held back until the writer resumes; 0: half
    bool detailed;  // a photo-like picture rather than one colour
    bool firstPartReads;  // else the wait ends before the file's end is looked for
  };
  for (const Case& c : {Case{"JPEG", "cut.jpg", 0, true, true}, Case{"PNG", "cut.png", 12, false, true},
                        Case{"TIFF", "cut.tif", 0, false, false}, Case{"BMP", "cut.bmp", 100, false, false}}) {
    SCOPED_TRACE(c.format);
    QTemporaryDir dir;
    const QByteArray bytes = app::test::encode(
        c.detailed ? app::test::photoLike(600, 400) : app::test::solid(600, 400, kGreen), c.format);
    const int first = c.missing ? bytes.size() - c.missing : bytes.size() / 2;
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    app::test::writeFile(path, bytes.left(first));
    Magick::Image header;
    EXPECT_EQ(app::readImageFile(path, header) == app::kIoSuccess, c.firstPartReads);

    Arrivals arrivals;
    HotFolderAO worker(arrivals.callback(), {std::chrono::milliseconds(200), std::chrono::milliseconds(50)});
    worker.push({path});
    // The writer pauses longer than the worker's settle time.
    QTest::qWait(700);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes.mid(first));
    file.close();

    ASSERT_TRUE(arrivals.waitFor(1));
    const auto seen = arrivals.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].second, bytes.size()) << "handed over before the file was complete";
  }
}

// Some cameras pad a JPEG with zero bytes after its end marker, a few or
// many kilobytes. Such a file is complete: it is handed over once settled,
// not held back until the limit for incomplete files. Cut before its end
// marker, padded or not, it is still held.
TEST(HotFolderWorker, TakesAJpegPaddedWithZerosAfterItsEndAsComplete) {
  const QByteArray bytes = app::test::encode(app::test::photoLike(300, 200), "JPEG");
  ASSERT_TRUE(bytes.endsWith("\xFF\xD9"));
  struct Case {
    int padding;
    bool cut;  // the end marker's last byte missing
  };
  // 65535 and 65537: the marker's two bytes on either side of a 64 KB piece.
  for (const Case& c : {Case{0, false}, Case{63, false}, Case{4096, false}, Case{65535, false},
                        Case{65536, false}, Case{65537, false}, Case{300000, false}, Case{4096, true},
                        Case{65536, true}}) {
    SCOPED_TRACE(testing::Message() << c.padding << " zero bytes" << (c.cut ? ", cut" : ""));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("padded.jpg"));
    const QByteArray written = (c.cut ? bytes.chopped(1) : bytes) + QByteArray(c.padding, '\0');
    app::test::writeFile(path, written);
    Arrivals arrivals;
    HotFolderAO worker(arrivals.callback(),
                       {std::chrono::milliseconds(50), std::chrono::milliseconds(20), std::chrono::milliseconds(1500)});
    const auto pushed = std::chrono::steady_clock::now();
    worker.push({path});
    ASSERT_TRUE(arrivals.waitFor(1));
    const auto waited = *arrivals.arrivedAt(path) - pushed;
    EXPECT_EQ(arrivals.seen()[0].second, written.size());
    // Half the limit apart: the limit runs from the file's last change.
    if (c.cut) {
      EXPECT_GE(waited, std::chrono::milliseconds(750)) << "a file without its end was taken as complete";
    } else {
      EXPECT_LT(waited, std::chrono::milliseconds(750)) << "a complete file was held as incomplete";
    }
  }
}

// Some writers end a file their own way; one that stays incomplete and
// unchanged for the limit is handed over as it is, not kept back for ever.
TEST(HotFolderWorker, HandsOverAFileThatStaysIncompleteForTheLimit) {
  QTemporaryDir dir;
  const QByteArray bytes = app::test::encode(app::test::solid(600, 400, kGreen), "JPEG");
  const QString path = dir.filePath(QStringLiteral("truncated.jpg"));
  app::test::writeFile(path, bytes.left(bytes.size() / 2));
  Arrivals arrivals;
  HotFolderAO worker(arrivals.callback(), {std::chrono::milliseconds(50), std::chrono::milliseconds(20),
                                           std::chrono::milliseconds(400)});
  worker.push({path});
  ASSERT_TRUE(arrivals.waitFor(1));
  const auto seen = arrivals.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].second, bytes.size() / 2);
}

TEST(HotFolderWorker, DropsWhatIsNoPictureOrIsGoneAndKeepsTheOrder) {
  QTemporaryDir dir;
  const QString text = dir.filePath(QStringLiteral("notes.jpg"));
  app::test::writeFile(text, "not a picture");
  const QString gone = dir.filePath(QStringLiteral("gone.png"));
  // Written in the order they are pushed: a file settles its own time after
  // its last write, and one written later may still be settling when the
  // other is ready, which on a busy machine would decide the order instead.
  const QString b = writePhoto(dir.filePath(QStringLiteral("b.png")), 20, 20, kGreen);
  const QString a = writePhoto(dir.filePath(QStringLiteral("a.png")), 20, 20, kGreen);

  Arrivals arrivals;
  HotFolderAO worker(arrivals.callback());
  worker.push({text, b, gone});
  worker.push({a});
  ASSERT_TRUE(arrivals.waitFor(2));
  const auto seen = arrivals.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, b);
  EXPECT_EQ(seen[1].first, a);
}

TEST(HotFolderWorker, EndsWhileAFileIsStillBeingWritten) {
  QTemporaryDir dir;
  const QString path = writePhoto(dir.filePath(QStringLiteral("busy.png")), 20, 20, kGreen);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::Append));
  // Another program that never finishes.
  QTimer writer;
  QObject::connect(&writer, &QTimer::timeout, [&file] {
    file.write("x");
    file.flush();
  });
  writer.start(50);
  Arrivals arrivals;
  {
    HotFolderAO worker(arrivals.callback());
    worker.push({path});
    QTest::qWait(600);
  }  // must not wait for the file
  EXPECT_TRUE(arrivals.seen().empty());
}

// A file that keeps changing (a large copy over a slow link, a tether's live
// view rewritten twice a second) holds up no other: photos written beside
// it arrive as soon as their own writes have settled, while it still grows.
// The times are those of the field divided by ten.
TEST(HotFolderWorker, AFileThatKeepsChangingHoldsUpNoOtherFile) {
  using std::chrono::milliseconds;
  using Clock = Arrivals::Clock;
  const HotFolderAO::Timing timing{milliseconds(100), milliseconds(25)};
  QTemporaryDir dir;
  const QByteArray growingBytes = app::test::encode(app::test::solid(900, 600, kGreen), "JPEG");
  const QString growing = dir.filePath(QStringLiteral("copy.jpg"));
  QFile file(growing);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The copy writes a piece every 50 ms; it would take 3 s in all.
  constexpr int kPieces = 60;
  const qint64 piece = growingBytes.size() / kPieces + 1;
  qint64 written = 0;
  const auto writePiece = [&] {
    written += file.write(growingBytes.mid(written, piece));
    file.flush();
  };
  writePiece();

  Arrivals arrivals;
  HotFolderAO worker(arrivals.callback(), timing);
  worker.push({growing});
  struct Photo {
    milliseconds at;
    QString path;
    Clock::time_point written;
  };
  std::vector<Photo> photos = {{milliseconds(300), dir.filePath(QStringLiteral("first.png")), {}},
                               {milliseconds(1000), dir.filePath(QStringLiteral("second.png")), {}}};
  const Clock::time_point start = Clock::now();
  const auto allArrived = [&] {
    return std::all_of(photos.begin(), photos.end(), [&](const Photo& p) { return bool(arrivals.arrivedAt(p.path)); });
  };
  // The copy goes on until both photos arrived, or for good.
  while (written < growingBytes.size() - piece && !allArrived()) {
    QTest::qWait(50);
    writePiece();
    for (Photo& photo : photos) {
      if (photo.written == Clock::time_point() && Clock::now() - start >= photo.at) {
        writePhoto(photo.path, 20, 20, kGreen);
        photo.written = Clock::now();
        // The list names every file the document lacks on each change.
        worker.push({growing, photo.path});
      }
    }
  }
  ASSERT_TRUE(allArrived()) << "the photos waited for the copy beside them";
  EXPECT_FALSE(arrivals.arrivedAt(growing)) << "handed back while still being written";
  for (const Photo& photo : photos) {
    SCOPED_TRACE(photo.path.toStdString());
    // The settle time and the worker's rounds, with room for a loaded machine.
    EXPECT_LT(*arrivals.arrivedAt(photo.path) - photo.written, milliseconds(1000));
  }

  // The copy ends and arrives in its turn, whole.
  file.write(growingBytes.mid(written));
  file.close();
  ASSERT_TRUE(arrivals.waitFor(3));
  const auto seen = arrivals.seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].first, growing);
  EXPECT_EQ(seen[2].second, growingBytes.size());
}

// Switching the hot folder off or moving it clears the worker: a file it
// held, finished afterwards, is never handed over; named again, it is taken
// as new.
TEST(HotFolderWorker, ForgetsEveryFileItWaitedOnWhenCleared) {
  using std::chrono::milliseconds;
  const HotFolderAO::Timing timing{milliseconds(50), milliseconds(10), HotFolderAO::kIncompleteLimit,
                                   milliseconds(20)};
  QTemporaryDir dir;
  const QByteArray bytes = app::test::encode(app::test::solid(300, 200, kGreen), "PNG");
  const QString half = dir.filePath(QStringLiteral("half.png"));
  app::test::writeFile(half, bytes.left(bytes.size() - 12));

  Arrivals arrivals;
  HotFolderAO worker(arrivals.callback(), timing);
  worker.push({half});
  // Long enough for the half file to be read and held.
  QTest::qWait(150);
  // Written just now: still settling when the worker is cleared.
  const QString settling = writePhoto(dir.filePath(QStringLiteral("settling.png")), 20, 20, kGreen);
  worker.push({settling});
  worker.clear();
  QFile file(half);
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write(bytes.right(12));
  file.close();

  // A file named after the clear goes through; the forgotten ones would
  // have been handed over by then, or soon after.
  const QString later = writePhoto(dir.filePath(QStringLiteral("later.png")), 20, 20, kGreen);
  worker.push({later});
  ASSERT_TRUE(arrivals.waitFor(1));
  QTest::qWait(150);
  const auto seen = arrivals.seen();
  QStringList names;
  for (const auto& [path, size] : seen) names << QFileInfo(path).fileName();
  ASSERT_EQ(names, QStringList{QStringLiteral("later.png")});

  worker.push({half});
  ASSERT_TRUE(arrivals.waitFor(2)) << "a file forgotten was not taken again when named again";
  EXPECT_EQ(arrivals.seen()[1].first, half);
}

// The files the list asks about are read whole when no look is due, one at a
// time: a photo finished by its writer meanwhile is handed over after the
// read under way, not after all of them. Each comes with the digest of its
// bytes. Cleared, the worker reads none of those still asked about.
TEST(HotFolderWorker, ReadsTheFilesAskedAboutOneAtATimeBehindArrivals) {
  QTemporaryDir dir;
  QStringList asked;
  for (int i = 0; i < 20; ++i) {
    const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(i, 2, 10, QChar('0')));
    ASSERT_TRUE(app::test::writeFile(path, QByteArray(256 * 1024 + i, char('a' + i))));
    asked.append(path);
  }
  const QString arriving = writePhoto(dir.filePath(QStringLiteral("arriving.png")), 20, 20, kGreen);
  std::mutex mutex;
  QStringList order;
  std::vector<std::pair<QString, app::FileVersion>> versions;
  HotFolderAO* self = nullptr;
  const auto record = [&](const char* how, const QString& path) {
    std::lock_guard<std::mutex> lock(mutex);
    order.append(QString::fromLatin1(how) + QFileInfo(path).fileName());
    return order.size();
  };
  // An hour to settle: only its writer's word hands the photo over.
  HotFolderAO worker([&](const QString& path) { record("ready ", path); },
                     HotFolderAO::Timing{std::chrono::hours(1), std::chrono::milliseconds(10)},
                     [&](const QString& path, const app::FileVersion& version) {
                       {
                         std::lock_guard<std::mutex> lock(mutex);
                         versions.emplace_back(path, version);
                       }
                       if (record("read ", path) == 1) {
                         self->push({arriving});
                         self->finished({arriving});
                       }
                     });
  self = &worker;
  worker.read(asked);
  const auto heard = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    return order;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return heard().size() == asked.size() + 1; }, 30000));
  QStringList expected{"read photo00.jpg", "ready arriving.png"};
  for (int i = 1; i < asked.size(); ++i) expected << "read " + QFileInfo(asked[i]).fileName();
  EXPECT_EQ(heard(), expected);
  for (const auto& [path, version] : versions) {
    SCOPED_TRACE(path.toStdString());
    const app::FileVersion again = app::FileVersion::read(path);
    ASSERT_TRUE(version.digest);
    EXPECT_EQ(version.digest, again.digest);
    EXPECT_EQ(version.stamp, again.stamp);
  }

  worker.read(asked);
  worker.clear();
  const qsizetype cleared = heard().size();
  // A photo named after the clear goes through; the reads forgotten would
  // have come before it.
  const QString later = writePhoto(dir.filePath(QStringLiteral("later.png")), 20, 20, kGreen);
  worker.push({later});
  worker.finished({later});
  ASSERT_TRUE(QTest::qWaitFor([&] { return heard().contains("ready later.png"); }, 30000));
  EXPECT_EQ(heard().mid(cleared), QStringList{"ready later.png"}) << "read after it was forgotten";
}

// Writers as they happen in the field, all at once on one folder: each file
// the worker takes is written by a thread of its own, with pauses longer
// than the worker's settle time between its pieces.
void hotWriteInPieces(FILE* file, const QByteArray& bytes, int pieces, std::chrono::milliseconds pause) {
  const int piece = bytes.size() / pieces + 1;
  for (int i = 0; i < pieces; ++i) {
    if (i > 0) std::this_thread::sleep_for(pause);
    std::fwrite(bytes.constData() + i * piece, 1, std::size_t(std::min(piece, int(bytes.size()) - i * piece)), file);
    std::fflush(file);
  }
}

TEST(HotFolderWorker, RealWritersEndImportedOnceOrReportedNeverLost) {
  using std::chrono::milliseconds;
  const milliseconds pause(600);
  const HotFolderAO::Timing timing{milliseconds(200), milliseconds(50), HotFolderAO::kIncompleteLimit};
  QTemporaryDir dir;
  const QByteArray base = QFile::encodeName(dir.path()) + '/';
  const QByteArray jpeg = app::test::encode(app::test::solid(900, 600, kGreen), "JPEG");
  const QByteArray png = app::test::encode(app::test::solid(300, 200, kGreen), "PNG");

  enum class Outcome { Imported, Reported, Nothing };
  struct Case {
    const char* what;
    QByteArray name;  // as the writer names it, bytes
    Outcome outcome;
    qint64 size;  // when imported
    std::function<void(const QByteArray& path)> writer;
  };
  const std::vector<Case> cases = {
      {"slow JPEG", "slow.jpg", Outcome::Imported, jpeg.size(),
       [&](const QByteArray& path) {
         FILE* f = std::fopen(path.constData(), "wb");
         hotWriteInPieces(f, jpeg, 3, pause);
         std::fclose(f);
       }},
      {"slow PNG", "slow.png", Outcome::Imported, png.size(),
       [&](const QByteArray& path) {
         FILE* f = std::fopen(path.constData(), "wb");
         hotWriteInPieces(f, png, 3, pause);
         std::fclose(f);
       }},
      {"temporary renamed into place", "final.png", Outcome::Imported, png.size(),
       [&](const QByteArray& path) {
         const QByteArray temporary = base + "incoming.png";
         FILE* f = std::fopen(temporary.constData(), "wb");
         hotWriteInPieces(f, png, 2, pause);
         std::fclose(f);
         std::rename(temporary.constData(), path.constData());
       }},
      {"deleted while written", "deleted.jpg", Outcome::Nothing, 0,
       [&](const QByteArray& path) {
         FILE* f = std::fopen(path.constData(), "wb");
         hotWriteInPieces(f, jpeg.left(jpeg.size() / 2), 2, pause);
         std::remove(path.constData());
         std::fwrite(jpeg.constData() + jpeg.size() / 2, 1, std::size_t(jpeg.size() - jpeg.size() / 2), f);
         std::fclose(f);
       }},
      {"empty, filled later", "empty.png", Outcome::Imported, png.size(),
       [&](const QByteArray& path) {
         std::fclose(std::fopen(path.constData(), "wb"));
         std::this_thread::sleep_for(pause * 2);
         FILE* f = std::fopen(path.constData(), "wb");
         hotWriteInPieces(f, png, 1, pause);
         std::fclose(f);
       }},
      {"Latin-1 name", "caf\xE9.jpg", Outcome::Reported, 0,
       [&](const QByteArray& path) {
         FILE* f = std::fopen(path.constData(), "wb");
         hotWriteInPieces(f, jpeg, 1, pause);
         std::fclose(f);
       }},
      {"newline in the name", "two\nlines.png", Outcome::Reported, 0,
       [&](const QByteArray& path) {
         FILE* f = std::fopen(path.constData(), "wb");
         hotWriteInPieces(f, png, 1, pause);
         std::fclose(f);
       }},
  };

  // The list's part: on every change of the folder, what it does not hold
  // yet goes to the worker and what the listing leaves out is reported.
  Arrivals arrivals;
  HotFolderAO worker(arrivals.callback(), timing);
  QSet<QString> reported;
  const auto compare = [&] {
    QStringList files;
    QStringList leftOut;
    listSupportedImageFiles(dir.path(), files, &leftOut);
    for (const QString& line : leftOut) reported.insert(line.section(QLatin1Char(':'), 0, 0));
    QSet<QString> held;
    for (const auto& [path, size] : arrivals.seen()) held.insert(path);
    QStringList fresh;
    for (const QString& file : files)
      if (!held.contains(file)) fresh.append(file);
    worker.push(fresh);
  };
  QFileSystemWatcher watcher({dir.path()});
  QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, compare);

  std::vector<std::thread> writers;
  for (const Case& c : cases) writers.emplace_back(c.writer, base + c.name);
  std::atomic<int> running{int(writers.size())};
  std::thread joiner([&] {
    for (std::thread& writer : writers) writer.join();
    running = 0;
  });
  const auto pathOf = [&](const Case& c) { return QDir::toNativeSeparators(QFile::decodeName(base + c.name)); };
  const auto settled = [&] {
    if (running != 0) return false;
    for (const Case& c : cases) {
      const auto seen = arrivals.seen();
      const bool arrived = std::any_of(seen.begin(), seen.end(), [&](const auto& s) { return s.first == pathOf(c); });
      if (c.outcome == Outcome::Imported && !arrived) return false;
      if (c.outcome == Outcome::Reported && !reported.contains(app::storableText(QFile::decodeName(c.name))) &&
          !reported.contains(QString::fromLatin1(c.name)))
        return false;
    }
    return true;
  };
  const bool done = QTest::qWaitFor(settled, 30000);
  joiner.join();
  // A last file through the worker: what it handed back before this one is
  // all it will hand back for the files above.
  const QString sentinel = writePhoto(dir.filePath(QStringLiteral("zz-last.png")), 8, 8, kGreen);
  worker.push({sentinel});
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const auto seen = arrivals.seen();
    return std::any_of(seen.begin(), seen.end(), [&](const auto& s) { return s.first == sentinel; });
  }, 30000));
  EXPECT_TRUE(done);

  const auto seen = arrivals.seen();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<qint64> sizes;
    for (const auto& [path, size] : seen)
      if (path == pathOf(c)) sizes.push_back(size);
    switch (c.outcome) {
    case Outcome::Imported:
      ASSERT_EQ(sizes.size(), 1u) << "imported once";
      EXPECT_EQ(sizes[0], c.size) << "imported before it was complete";
      break;
    case Outcome::Reported:
      EXPECT_TRUE(sizes.empty());
      EXPECT_TRUE(reported.contains(app::storableText(QFile::decodeName(c.name))) ||
                  reported.contains(QString::fromLatin1(c.name)));
      break;
    case Outcome::Nothing: EXPECT_TRUE(sizes.empty()); break;
    }
  }
  const bool temporaryTaken = std::any_of(seen.begin(), seen.end(),
                                          [&](const auto& s) { return s.first.endsWith(QStringLiteral("incoming.png")); });
  EXPECT_FALSE(temporaryTaken) << "the temporary was imported before it was renamed";
  ::unlink((base + "caf\xE9.jpg").constData());
}

}  // namespace
}  // namespace mtr::ui::common

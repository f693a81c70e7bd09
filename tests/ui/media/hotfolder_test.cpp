#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

#include "../model/modeltestsupport.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "mediatestsupport.h"
#include "ui/base/mediaactions.h"
#include "ui/media/hotfolderao.h"
#include "ui/media/hotfolderchanges.h"

namespace mtr::ui::common {
namespace {

using app::test::Bgra;
using test::writePhoto;

constexpr Bgra kGreen{40, 200, 60, 255};

// What the worker handed back, on its own thread: each path with the size
// its file had at that moment.
class Arrivals {
public:
  HotFolderAO::FileReady callback() {
    return [this](const QString& path) {
      std::lock_guard<std::mutex> lock(mutex_);
      seen_.emplace_back(path, QFileInfo(path).size());
    };
  }
  std::vector<std::pair<QString, qint64>> seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  bool waitFor(size_t count) {
    return QTest::qWaitFor([&] { return seen().size() >= count; }, 30000);
  }

private:
  std::mutex mutex_;
  std::vector<std::pair<QString, qint64>> seen_;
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

// A file that already reads as a picture but is not all there: a JPEG
// decodes cut off with a warning, a PNG's header reads without its end
// chunk. Handing either over would import (and thumbnail) half a photo.
TEST(HotFolderWorker, WaitsForTheEndOfAFileThatReadsBeforeItIsComplete) {
  struct Case {
    const char* format;
    const char* name;
    int missing;  // bytes held back until the writer resumes; 0: half
  };
  for (const Case& c : {Case{"JPEG", "cut.jpg", 0}, Case{"PNG", "cut.png", 12}, Case{"TIFF", "cut.tif", 0},
                        Case{"BMP", "cut.bmp", 100}}) {
    SCOPED_TRACE(c.format);
    QTemporaryDir dir;
    const QByteArray bytes = app::test::encode(app::test::solid(600, 400, kGreen), c.format);
    const int first = c.missing ? bytes.size() - c.missing : bytes.size() / 2;
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    app::test::writeFile(path, bytes.left(first));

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
  const QString a = writePhoto(dir.filePath(QStringLiteral("a.png")), 20, 20, kGreen);
  const QString b = writePhoto(dir.filePath(QStringLiteral("b.png")), 20, 20, kGreen);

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

TEST(HotFolderChanges, MirrorsTheFolderInTheForegroundList) {
  test::DocumentFixture f;
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("hot"));
  QDir().mkpath(folder);
  const QString kept = writePhoto(folder + QStringLiteral("/kept.png"), 8, 8, kGreen);
  const QString removed = writePhoto(folder + QStringLiteral("/removed.png"), 8, 8, kGreen);
  const QString renamed = writePhoto(folder + QStringLiteral("/old.png"), 8, 8, kGreen);
  importImageFiles(f.model, DataTypeForegroundLayer, {kept, removed, renamed});
  ASSERT_EQ(f.layers->layerCount(app::kForegroundLayer), 3);

  ASSERT_TRUE(QFile::remove(removed));
  const QString newName = folder + QStringLiteral("/new.png");
  ASSERT_TRUE(QFile::rename(renamed, newName));
  const QString arrived = writePhoto(folder + QStringLiteral("/arrived.jpg"), 8, 8, kGreen, "JPEG");
  app::test::writeFile(folder + QStringLiteral("/readme.txt"), "ignored");

  QStringList log;
  test::Recorder<> recorder(QStringLiteral("r"), &log);
  recorder.setModel(f.model);
  QStringList fresh = HotFolderChanges::apply(f.model, folder);
  fresh.sort();
  EXPECT_EQ(fresh, (QStringList{QDir::toNativeSeparators(arrived), QDir::toNativeSeparators(newName)}));
  // Two removals announced, the photos gone; the one still there stays.
  EXPECT_EQ(log.count(QStringLiteral("r:aboutToRemove")), 2);
  ASSERT_EQ(f.layers->layerCount(app::kForegroundLayer), 1);
  EXPECT_TRUE(f.layers->foregroundLayerList()->containsPath(QDir::toNativeSeparators(kept)));

  // The comparison alone: a path is matched exactly, case included.
  const HotFolderChanges changes = HotFolderChanges::compare(
      *f.layers->foregroundLayerList(), {QDir::toNativeSeparators(kept).toUpper(), QDir::toNativeSeparators(kept)});
  EXPECT_TRUE(changes.gone.isEmpty());
  EXPECT_EQ(changes.added, QStringList{QDir::toNativeSeparators(kept).toUpper()});

  // The folder itself gone: every photo goes.
  log.clear();
  ASSERT_TRUE(QDir(folder).removeRecursively());
  EXPECT_TRUE(HotFolderChanges::apply(f.model, folder).isEmpty());
  EXPECT_EQ(f.layers->layerCount(app::kForegroundLayer), 0);
  EXPECT_EQ(log.count(QStringLiteral("r:aboutToRemove")), 1);
}

}  // namespace
}  // namespace mtr::ui::common

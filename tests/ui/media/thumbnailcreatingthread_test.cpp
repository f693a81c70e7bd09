#include "ui/media/thumbnailcreatingthread.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "../../residentbytes.h"
#include "../../sanitizedbuild.h"
#include "app/files/heapretention.h"
#include "mediatestsupport.h"

namespace mtr::ui::common {
namespace {

using app::ThumbnailCreatingData;
using app::test::Bgra;
using test::writePhoto;

constexpr Bgra kThumbnailGreen{40, 200, 60, 255};
constexpr Bgra kBlue{220, 80, 30, 255};

// The first pixel of a thumbnail, blue, green, red.
std::vector<unsigned char> firstPixel(const Magick::Image& image) {
  const std::vector<unsigned char> bytes = app::test::bgraOf(image);
  return std::vector<unsigned char>(bytes.begin(), bytes.begin() + 3);
}
// The same of a picture an answer carries.
std::vector<unsigned char> firstPixel(const QImage& picture) {
  if (picture.isNull()) return {};
  const QRgb pixel = picture.pixel(0, 0);
  return {static_cast<unsigned char>(qBlue(pixel)), static_cast<unsigned char>(qGreen(pixel)),
          static_cast<unsigned char>(qRed(pixel))};
}
std::vector<unsigned char> rgbOf(Bgra colour) { return {colour.b, colour.g, colour.r}; }

class ThumbnailThreadTest : public ::testing::Test {
protected:
  // Runs the worker and collects its answers on this (the GUI) thread, as
  // the list does through its queued connection.
  std::unique_ptr<ThumbnailCreatingThread> makeThread(std::vector<ThumbnailCreatingData>& answers) {
    auto thread = std::make_unique<ThumbnailCreatingThread>(QStringLiteral("test-project"));
    // The thread object lives on this thread, so the answers arrive queued,
    // and none arrives after it is gone.
    QObject::connect(thread.get(), &ThumbnailCreatingThread::SignalFinishedLoad, thread.get(),
                     [&answers](const QVariant& data) {
                       ASSERT_TRUE(data.canConvert<ThumbnailCreatingData>());
                       answers.push_back(data.value<ThumbnailCreatingData>());
                     });
    return thread;
  }
  // Answers the request the way the worker does, and waits for it.
  ThumbnailCreatingData answer(const ThumbnailCreatingData& request) {
    std::vector<ThumbnailCreatingData> answers;
    auto thread = makeThread(answers);
    thread->enqueue(request);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, 60000));
    return answers.empty() ? ThumbnailCreatingData() : answers.front();
  }
  QString photo(const QString& name) const { return dir_.filePath(name); }

  QTemporaryDir dir_;
};

TEST_F(ThumbnailThreadTest, AnswersInTheOrderAskedAndCachesEachThumbnail) {
  const struct {
    QString name;
    int width, height;
    QSize thumbnail;
  } photos[] = {
      {QStringLiteral("a.png"), 800, 400, {400, 200}},
      {QStringLiteral("b.png"), 300, 900, {133, 400}},
      {QStringLiteral("c.png"), 50, 50, {400, 400}},
  };
  std::vector<ThumbnailCreatingData> answers;
  auto thread = makeThread(answers);
  std::vector<QUuid> ids;
  for (const auto& p : photos) {
    ids.push_back(QUuid::createUuid());
    thread->enqueue(ThumbnailCreatingData(writePhoto(photo(p.name), p.width, p.height, kThumbnailGreen), ids.back(), false,
                                          QString(), true));
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 3; }, 60000));
  for (size_t i = 0; i < 3; ++i) {
    const ThumbnailCreatingData& a = answers[i];
    EXPECT_EQ(a.id, ids[i]);
    EXPECT_EQ(a.result, app::kIoSuccess);
    EXPECT_FALSE(a.refresh);
    EXPECT_EQ(a.size, QSize(photos[i].width, photos[i].height));
    // The picture the list shows, made on the worker; nothing of
    // GraphicsMagick's reaches the list.
    EXPECT_EQ(a.picture.size(), photos[i].thumbnail);
    EXPECT_EQ(a.picture.format(), QImage::Format_ARGB32);
    EXPECT_EQ(firstPixel(a.picture), rgbOf(kThumbnailGreen));
    EXPECT_FALSE(a.thumbnail.isValid());
    EXPECT_GT(a.dpiX, 0);
    // A new file of its own, named by a fresh id, in the project's folder.
    EXPECT_EQ(QFileInfo(a.thumbnailPath).absolutePath() + QLatin1Char('/'), thread->cacheFolder());
    EXPECT_TRUE(a.thumbnailPath.endsWith(QLatin1String("}.png")));
    EXPECT_TRUE(QFileInfo::exists(a.thumbnailPath));
  }
  EXPECT_NE(answers[0].thumbnailPath, answers[1].thumbnailPath);
}

TEST_F(ThumbnailThreadTest, ServesAnUnchangedPhotoFromTheCacheAndRebuildsAChangedOne) {
  const QString path = writePhoto(photo(QStringLiteral("p.png")), 600, 300, kThumbnailGreen);
  const QUuid id = QUuid::createUuid();
  const ThumbnailCreatingData first = answer(ThumbnailCreatingData(path, id, false, QString(), false));
  ASSERT_EQ(first.result, app::kIoSuccess);
  const QString cache = first.thumbnailPath;
  ASSERT_FALSE(cache.isEmpty());

  // Unchanged: from the cache, which leaves the resolution at 0 (the layer
  // keeps its own) and the file name as it was.
  // Served from the cache, the thumbnail counts as used now, so that the
  // cache's pruning keeps it.
  {
    QFile file(cache);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-20), QFileDevice::FileModificationTime));
  }
  const ThumbnailCreatingData again = answer(ThumbnailCreatingData(path, id, false, cache, false));
  EXPECT_GT(QFileInfo(cache).lastModified(), QDateTime::currentDateTime().addSecs(-60));
  EXPECT_EQ(again.result, app::kIoSuccess);
  EXPECT_EQ(again.dpiX, 0);
  EXPECT_EQ(again.dpiY, 0);
  EXPECT_EQ(again.thumbnailPath, cache);
  EXPECT_EQ(again.size, QSize(600, 300));
  EXPECT_EQ(firstPixel(again.picture), rgbOf(kThumbnailGreen));

  // Each change is noticed from the photo's file alone, the changed-on-disk
  // flag clear: a new picture of another size; the same size with another
  // modification time (as a copy that kept its old time has).
  const struct {
    const char* what;
    int width, height;
    Bgra colour;
    QDateTime modified;
  } changes[] = {
      {"other size", 200, 400, kBlue, QDateTime()},
      {"older copy, same size", 200, 400, kThumbnailGreen, QDateTime::currentDateTime().addDays(-30)},
      {"touched", 200, 400, kThumbnailGreen, QDateTime::currentDateTime().addSecs(5)},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    writePhoto(path, c.width, c.height, c.colour);
    if (c.modified.isValid()) {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      ASSERT_TRUE(file.setFileTime(c.modified, QFileDevice::FileModificationTime));
    }
    const ThumbnailCreatingData rebuilt = answer(ThumbnailCreatingData(path, id, false, cache, false));
    EXPECT_EQ(rebuilt.result, app::kIoSuccess);
    EXPECT_GT(rebuilt.dpiX, 0) << "decoded again";
    EXPECT_EQ(rebuilt.thumbnailPath, cache) << "the same cache file is rewritten";
    EXPECT_EQ(firstPixel(rebuilt.picture), rgbOf(c.colour));
    // And the rewritten file serves the next request.
    const ThumbnailCreatingData cached = answer(ThumbnailCreatingData(path, id, false, cache, false));
    EXPECT_EQ(cached.dpiX, 0);
    EXPECT_EQ(firstPixel(cached.picture), rgbOf(c.colour));
  }

  // Marked changed by the list: rebuilt even though the file looks the same,
  // and the flag comes back clear.
  const ThumbnailCreatingData refreshed = answer(ThumbnailCreatingData(path, id, false, cache, true));
  EXPECT_GT(refreshed.dpiX, 0);
  EXPECT_FALSE(refreshed.refresh);
  EXPECT_EQ(refreshed.thumbnailPath, cache);
}

TEST_F(ThumbnailThreadTest, UprightSizeFromTheCacheAndFromADecode) {
  // Every orientation that turns the picture a quarter (5 to 8) swaps the
  // sides; a half turn does not.
  for (const int orientation : {3, 5, 6, 7, 8}) {
    SCOPED_TRACE(orientation);
    const QString path =
        writePhoto(photo(QStringLiteral("turned%1.jpg").arg(orientation)), 300, 100, kThumbnailGreen, "JPEG", orientation);
    const QSize upright = orientation >= 5 ? QSize(100, 300) : QSize(300, 100);
    const ThumbnailCreatingData fresh = answer(ThumbnailCreatingData(path, {}, false, QString(), false));
    ASSERT_EQ(fresh.result, app::kIoSuccess);
    EXPECT_EQ(fresh.size, upright);
    EXPECT_EQ(fresh.picture.size(), upright.scaled(400, 400, Qt::KeepAspectRatio));
    const ThumbnailCreatingData cached = answer(ThumbnailCreatingData(path, {}, false, fresh.thumbnailPath, false));
    EXPECT_EQ(cached.dpiX, 0);
    EXPECT_EQ(cached.size, upright);
  }
  // A BigTIFF's tag, which no EXIF block carries, turns it too.
  app::test::RgbTiffWriting bigTiff;
  bigTiff.bigTiff = true;
  bigTiff.orientation = 6;
  const QString path = photo(QStringLiteral("turned.tif"));
  ASSERT_TRUE(app::test::writeFile(path, app::test::rgbTiff(app::test::solid(300, 100, kThumbnailGreen), bigTiff)));
  const ThumbnailCreatingData fresh = answer(ThumbnailCreatingData(path, {}, false, QString(), false));
  ASSERT_EQ(fresh.result, app::kIoSuccess);
  EXPECT_EQ(fresh.size, QSize(100, 300));
  const ThumbnailCreatingData cached = answer(ThumbnailCreatingData(path, {}, false, fresh.thumbnailPath, false));
  EXPECT_EQ(cached.size, QSize(100, 300));
}

// A CMYK TIFF's thumbnail has its true colours. One cached while the decode
// handed its inks on as they were (a negative, under the mark the cache
// gave every photo then: size, modification time, colour managed) is not
// its picture: it is made again, and the new one is served after.
TEST_F(ThumbnailThreadTest, AThumbnailOfACmykPhotoCachedAsANegativeIsMadeAgain) {
  constexpr Bgra kRed{30, 40, 220, 255};
  const auto expectRed = [&](const QImage& thumbnail) {
    const std::vector<unsigned char> pixel = firstPixel(thumbnail);
    const std::vector<unsigned char> want = rgbOf(kRed);
    ASSERT_EQ(pixel.size(), 3u);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixel[c], want[c], 2) << "channel " << c;
  };
  const QString path = photo(QStringLiteral("red.tif"));
  app::test::CmykTiffWriting how;
  how.magick = true;
  ASSERT_TRUE(app::test::writeFile(path, app::test::cmykTiff(app::test::solid(64, 48, kRed), how)));
  const ThumbnailCreatingData made = answer(ThumbnailCreatingData(path, {}, false, QString(), false));
  ASSERT_EQ(made.result, app::kIoSuccess);
  ASSERT_FALSE(made.thumbnailPath.isEmpty());
  expectRed(made.picture);

  const QFileInfo info(path);
  Magick::Image negative = app::test::solid(400, 300, {225, 215, 35, 255});
  negative.attribute("mattora-source", QStringLiteral("%1 %2 0")
                                           .arg(info.size())
                                           .arg(info.lastModified().toMSecsSinceEpoch())
                                           .toStdString());
  ASSERT_EQ(app::writeImageFile(made.thumbnailPath, negative), app::kIoSuccess);
  const ThumbnailCreatingData remade = answer(ThumbnailCreatingData(path, {}, false, made.thumbnailPath, false));
  EXPECT_GT(remade.dpiX, 0) << "decoded again";
  EXPECT_EQ(remade.thumbnailPath, made.thumbnailPath);
  expectRed(remade.picture);
  const ThumbnailCreatingData cached = answer(ThumbnailCreatingData(path, {}, false, made.thumbnailPath, false));
  EXPECT_EQ(cached.dpiX, 0) << "from the cache";
  expectRed(cached.picture);
}

TEST_F(ThumbnailThreadTest, FailuresAndUnusableCacheFiles) {
  // A missing or undecodable photo: its result and no thumbnail.
  const struct {
    QString path;
    int result;
  } failures[] = {
      {photo(QStringLiteral("gone.png")), app::kIoFileMissing},
      {[&] {
         app::test::writeFile(photo(QStringLiteral("text.jpg")), "no picture here");
         return photo(QStringLiteral("text.jpg"));
       }(),
       app::kIoUnreadable},
  };
  for (const auto& f : failures) {
    const ThumbnailCreatingData a = answer(ThumbnailCreatingData(f.path, {}, false, QString(), false));
    EXPECT_EQ(a.result, f.result) << f.path.toStdString();
    EXPECT_TRUE(a.picture.isNull());
    EXPECT_TRUE(a.thumbnailPath.isEmpty());
  }

  const QString path = writePhoto(photo(QStringLiteral("p.png")), 64, 64, kBlue);
  const ThumbnailCreatingData made = answer(ThumbnailCreatingData(path, {}, false, QString(), false));
  ASSERT_FALSE(made.thumbnailPath.isEmpty());

  // Without a cache folder the thumbnail still comes back, and nothing is
  // written anywhere else.
  ThumbnailCreatingData uncached(path, {}, false, QString(), false);
  ThumbnailCreatingThread::createThumbnail(uncached, QString());
  EXPECT_EQ(uncached.result, app::kIoSuccess);
  EXPECT_TRUE(uncached.thumbnail.isValid());
  EXPECT_TRUE(uncached.thumbnailPath.isEmpty());

  // A damaged cache file is rebuilt in place.
  app::test::writeFile(made.thumbnailPath, "\x89PNG\r\n\x1a\n garbage");
  const ThumbnailCreatingData repaired = answer(ThumbnailCreatingData(path, {}, false, made.thumbnailPath, false));
  EXPECT_EQ(repaired.result, app::kIoSuccess);
  EXPECT_GT(repaired.dpiX, 0);
  EXPECT_EQ(repaired.thumbnailPath, made.thumbnailPath);
  EXPECT_EQ(firstPixel(repaired.picture), rgbOf(kBlue));

  // A cache file in a folder that is gone: a new file in this project's folder.
  const QString stale = QFileInfo(made.thumbnailPath).absolutePath() + QStringLiteral("/../gone-project/x.png");
  const ThumbnailCreatingData moved = answer(ThumbnailCreatingData(path, {}, false, stale, false));
  EXPECT_EQ(moved.result, app::kIoSuccess);
  EXPECT_EQ(QFileInfo(moved.thumbnailPath).absolutePath(), QFileInfo(made.thumbnailPath).absolutePath());
  EXPECT_NE(moved.thumbnailPath, made.thumbnailPath);
  EXPECT_TRUE(QFileInfo::exists(moved.thumbnailPath));

  // A thumbnail name outside the cache (a project file is outside data) is
  // neither read nor written.
  const QString outside = photo(QStringLiteral("keep.png"));
  const QByteArray kept = app::test::encode(app::test::solid(8, 8, kThumbnailGreen), "PNG");
  app::test::writeFile(outside, kept);
  const ThumbnailCreatingData guarded = answer(ThumbnailCreatingData(path, {}, false, outside, true));
  EXPECT_EQ(guarded.result, app::kIoSuccess);
  EXPECT_NE(guarded.thumbnailPath, outside);
  EXPECT_EQ(app::test::readFile(outside), kept);
  EXPECT_TRUE(cachedThumbnailPath(outside).isEmpty());
  EXPECT_TRUE(cachedThumbnailPath(QStringLiteral("../../.profile")).isEmpty());
  EXPECT_EQ(cachedThumbnailPath(made.thumbnailPath), made.thumbnailPath);
}

// A project may name a thumbnail in a folder of the cache that is a link: it
// is neither read nor written there, and a new one is made in the project's
// own folder.
TEST_F(ThumbnailThreadTest, AThumbnailInALinkedCacheFolderIsNeitherReadNorWritten) {
  const QString path = writePhoto(photo(QStringLiteral("p.png")), 64, 64, kBlue);
  const ThumbnailCreatingData made = answer(ThumbnailCreatingData(path, {}, false, QString(), false));
  ASSERT_FALSE(made.thumbnailPath.isEmpty());
  const QString root = QFileInfo(QFileInfo(made.thumbnailPath).absolutePath()).absolutePath();
  QTemporaryDir outside;
  const QString link = root + QStringLiteral("/linked");
  ASSERT_TRUE(QFile::link(outside.path(), link));
  const std::shared_ptr<void> unlink(nullptr, [&link](void*) { QFile::remove(link); });
  const QByteArray foreign = app::test::encode(app::test::solid(8, 8, kThumbnailGreen), "PNG");
  app::test::writeFile(outside.filePath(QStringLiteral("old.png")), foreign);

  for (const char* name : {"linked/old.png", "linked/new.png"}) {
    SCOPED_TRACE(name);
    const QString stored = root + QLatin1Char('/') + QLatin1String(name);
    EXPECT_TRUE(cachedThumbnailPath(stored).isEmpty());
    const ThumbnailCreatingData a = answer(ThumbnailCreatingData(path, {}, false, stored, false));
    EXPECT_EQ(a.result, app::kIoSuccess);
    EXPECT_EQ(firstPixel(a.picture), rgbOf(kBlue));
    EXPECT_EQ(QFileInfo(a.thumbnailPath).absolutePath(), QFileInfo(made.thumbnailPath).absolutePath());
  }
  EXPECT_EQ(app::test::readFile(outside.filePath(QStringLiteral("old.png"))), foreign);
  EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.png")});
}

// The rows on screen are served before those below them: the requests
// asked to go first, of those still waiting, come next in the order they
// were asked, and the others keep theirs. A large photo first keeps the
// worker busy while the rest wait.
TEST_F(ThumbnailThreadTest, RequestsPreferredGoFirstInTheOrderAsked) {
  std::vector<ThumbnailCreatingData> answers;
  auto thread = makeThread(answers);
  std::vector<QUuid> ids;
  const QString big = writePhoto(photo(QStringLiteral("big.jpg")), 4000, 3000, kThumbnailGreen, "JPEG");
  for (int i = 0; i < 7; ++i) {
    ids.push_back(QUuid::createUuid());
    const QString path = i == 0 ? big : writePhoto(photo(QStringLiteral("p%1.png").arg(i)), 16, 16, kBlue);
    thread->enqueue(path, ids.back(), false, QString(), true);
  }
  const int waiting = thread->preferFirst({ids[5], ids[3]});
  ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == ids.size(); }, 60000));
  std::vector<int> order;
  for (const auto& a : answers) order.push_back(int(std::find(ids.begin(), ids.end(), a.id) - ids.begin()));
  // The others in the order asked, whenever the worker took them.
  std::vector<int> others;
  for (int i : order) {
    if (i != 3 && i != 5) others.push_back(i);
  }
  EXPECT_TRUE(std::is_sorted(others.begin(), others.end()));
  // Both still waiting, as the worker was still on the large photo: they
  // come together, before every other request that was waiting with them.
  if (waiting == 2) {
    const auto third = std::find(order.begin(), order.end(), 3);
    ASSERT_NE(third, order.end());
    ASSERT_NE(third + 1, order.end());
    EXPECT_EQ(*(third + 1), 5);
    EXPECT_TRUE(std::all_of(order.begin(), third, [](int i) { return i < 3; }));
  }
  EXPECT_EQ(thread->preferFirst({QUuid::createUuid()}), 0) << "nothing waits any more";
}

TEST_F(ThumbnailThreadTest, StopsAfterTheRequestInHandAndDropsTheQueue) {
  // Large photos, so that the queue cannot drain before the list goes.
  const QString path = writePhoto(photo(QStringLiteral("big.jpg")), 4000, 3000, kThumbnailGreen, "JPEG");
  constexpr int kRequests = 8;
  // Counted on the worker as they are made: queued answers to a list that
  // is gone are never delivered.
  std::atomic<int> made{0};
  {
    ThumbnailCreatingThread thread(QStringLiteral("test-project"));
    QObject::connect(&thread, &ThumbnailCreatingThread::SignalFinishedLoad, &thread, [&made] { ++made; },
                     Qt::DirectConnection);
    for (int i = 0; i < kRequests; ++i)
      thread.enqueue(ThumbnailCreatingData(path, QUuid::createUuid(), false, QString(), true));
    // Destroyed at once, as the list's destructor does after SlotAbortProcessing.
    thread.SlotAbortProcessing();
  }
  EXPECT_LT(made.load(), kRequests);

  std::vector<ThumbnailCreatingData> answers;

  // A worker that never started, and one asleep on an empty queue, end too.
  { ThumbnailCreatingThread idle(QStringLiteral("test-project")); }
  {
    auto thread = makeThread(answers);
    const size_t before = answers.size();
    thread->enqueue(ThumbnailCreatingData(writePhoto(photo(QStringLiteral("s.png")), 8, 8, kBlue), {}, false,
                                          QString(), false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == before + 1; }, 60000));
    ASSERT_TRUE(thread->isRunning());
  }
}

// An answer still holds an (empty) image of GraphicsMagick's, which counts
// its users without a lock, and the list copies and drops answers on its own
// thread: once an answer is handed over, nothing the worker lets go of
// later may still share it. The worker runs here at idle priority on the one
// processor this thread has, so this thread runs as soon as the answer wakes
// it, before the worker goes on; a share still on the worker's side shows as
// a picture that is not the list's alone once the answer was handled.
TEST_F(ThumbnailThreadTest, AHandedThumbnailSharesItsPictureWithNothingOnTheWorker) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  struct Restore {
    const cpu_set_t& set;
    ~Restore() { sched_setaffinity(0, sizeof set, &set); }
  } restore{all};

  const QString path = writePhoto(photo(QStringLiteral("s.png")), 8, 8, kBlue);
  // Made on the one processor, so the worker is too.
  ThumbnailCreatingThread thread(QStringLiteral("test-project"));
  QImage kept;
  bool handed = false;
  QObject::connect(
      &thread, &ThumbnailCreatingThread::SignalFinishedLoad, &thread,
      [&](const QVariant& data) {
        kept = data.value<ThumbnailCreatingData>().picture;
        handed = true;
      },
      Qt::DirectConnection);
  // Wakes the wait below now and then, should an answer never come.
  QTimer guard;
  guard.start(1000);
  constexpr int kRounds = 20;
  int shared = 0;
  for (int round = 0; round < kRounds; ++round) {
    handed = false;
    thread.enqueue(ThumbnailCreatingData(path, QUuid::createUuid(), false, QString(), true));
    if (round == 0) thread.setPriority(QThread::IdlePriority);
    QElapsedTimer clock;
    clock.start();
    // Asleep until woken, not polling: the answer's arrival wakes this
    // thread at once.
    while (!handed && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_TRUE(handed);
    ASSERT_FALSE(kept.isNull());
    // The answer the list was handed is gone with its turn of the loop.
    if (!kept.isDetached()) ++shared;
  }
  EXPECT_EQ(shared, 0) << "answers whose picture the worker still shared once they were handled, of " << kRounds;
}

// A run of thumbnails that ends soon after the heaps' free pages last went
// back gives them back too, once that is long enough ago: what its decodes
// freed stayed resident until the next run otherwise, for as long as the
// user made no other import.
TEST_F(ThumbnailThreadTest, ARunEndingSoonAfterTheLastGiveBackStillGivesTheHeapsBack) {
#ifdef MATTORA_TEST_SANITIZED
  GTEST_SKIP() << "the sanitizers' allocator is not the C library's heap";
#else
  app::limitHeapRetention();
  // Free memory left resident for the give-back alone, as a decode's
  // picture is, wherever the heap places it: the tests before this one
  // leave the heaps with free blocks of every size, and a block freed next
  // to the heap's top would otherwise go back by itself. Nothing goes back
  // on its own while the test runs; the program's bound is set again after.
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  struct Restore {
    ~Restore() { app::limitHeapRetention(); }
  } restore;
  constexpr long kBlock = 24 << 20;
  // The resident memory now, after a block of kBlock was freed.
  const auto residentWithFreedBlock = [] {
    char* block = new char[kBlock];
    std::memset(block, 1, kBlock);
    asm volatile("" : : "r"(block) : "memory");
    delete[] block;
    return residentBytes();
  };
  const auto givenBack = [](long resident) {
    return QTest::qWaitFor([&] { return residentBytes() < resident - kBlock * 2 / 3; }, 60000);
  };

  const QString path = writePhoto(photo(QStringLiteral("p.png")), 64, 64, kThumbnailGreen);
  std::vector<ThumbnailCreatingData> answers;
  auto thread = makeThread(answers);
  long resident = residentWithFreedBlock();
  thread->enqueue(ThumbnailCreatingData(path, QUuid::createUuid(), false, QString(), false));
  ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 1; }, 60000));
  // The first run's give-back follows its answer at once.
  ASSERT_TRUE(givenBack(resident)) << "the first run gave nothing back";

  resident = residentWithFreedBlock();
  thread->enqueue(ThumbnailCreatingData(path, QUuid::createUuid(), false, QString(), false));
  ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, 60000));
  EXPECT_TRUE(givenBack(resident)) << "the freed block's pages are still resident";
#endif
}

}  // namespace
}  // namespace mtr::ui::common

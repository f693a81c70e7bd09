#include "ui/media/hotfolderwaits.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace mtr::ui::common {
namespace {

// A made-up disk on a made-up clock for the worker's schedule: what each
// file holds, when it was last written, and how often it was looked at.
class ScriptedDisk : public HotFolderWaits::Probe {
public:
  using Clock = HotFolderWaits::Clock;
  explicit ScriptedDisk(const Clock::time_point& now) : now_(now), epoch_(now) {}

  // A new version of the file, written now, that reads as `reading` once
  // settled.
  void write(const QString& path, Reading reading) {
    File& file = files_[path];
    file.stamp.inode = 1 + qHash(path);
    file.stamp.size += 1;
    file.stamp.modifiedNs = file.stamp.statusChangedNs = nanoseconds(now_ - epoch_).count();
    file.reading = reading;
  }
  int looks(const QString& path) const { return looks_.value(path); }

  app::FileStamp look(const QString& path) override {
    ++looks_[path];
    return files_.value(path).stamp;
  }
  std::chrono::milliseconds untouchedFor(const app::FileStamp& stamp) override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now_ - epoch_ - nanoseconds(stamp.modifiedNs));
  }
  Reading read(const QString& path) override { return files_.value(path).reading; }

private:
  using nanoseconds = std::chrono::nanoseconds;
  struct File {
    app::FileStamp stamp;
    Reading reading = Unreadable;
  };
  const Clock::time_point& now_;
  const Clock::time_point epoch_;
  QHash<QString, File> files_;
  QHash<QString, int> looks_;
};

// The field's case on the schedule alone: a copy that grows for 30 s beside
// two photos copied in at 3 s and 10 s. Each photo is handed over one settle
// time after its own write, the copy one settle time after its last.
TEST(HotFolderWaits, EachFileWaitsOnItsOwnWritesOnly) {
  using std::chrono::milliseconds;
  using Clock = HotFolderWaits::Clock;
  const HotFolderTiming timing;
  Clock::time_point now{};
  ScriptedDisk disk(now);
  HotFolderWaits waits(timing, disk);
  const Clock::time_point start = now;
  const QString copy = QStringLiteral("/hot/copy.jpg");
  struct Photo {
    QString path;
    milliseconds at;
  };
  const std::vector<Photo> photos = {{QStringLiteral("/hot/first.jpg"), milliseconds(3000)},
                                     {QStringLiteral("/hot/second.jpg"), milliseconds(10000)}};
  constexpr milliseconds kTick(10);
  QHash<QString, milliseconds> handed;
  for (milliseconds t(0); t <= milliseconds(40000); t += kTick) {
    now = start + t;
    if (t <= milliseconds(30000) && t.count() % 500 == 0) {
      disk.write(copy, t < milliseconds(30000) ? HotFolderWaits::Probe::Incomplete : HotFolderWaits::Probe::Ready);
      waits.add(copy, now);
    }
    for (const Photo& photo : photos) {
      if (t != photo.at) continue;
      disk.write(photo.path, HotFolderWaits::Probe::Ready);
      waits.add(photo.path, now);
    }
    for (const QString& path : waits.step(now).ready) {
      EXPECT_FALSE(handed.contains(path)) << path.toStdString() << " handed over twice";
      handed.insert(path, t);
    }
  }
  for (const Photo& photo : photos) {
    SCOPED_TRACE(photo.path.toStdString());
    ASSERT_TRUE(handed.contains(photo.path));
    EXPECT_GE(handed[photo.path] - photo.at, timing.settle);
    EXPECT_LE(handed[photo.path] - photo.at, timing.settle + kTick);
  }
  ASSERT_TRUE(handed.contains(copy));
  EXPECT_GE(handed[copy], milliseconds(30000) + timing.settle);
  EXPECT_LE(handed[copy], milliseconds(30000) + timing.settle + timing.retry);
  EXPECT_EQ(waits.size(), 0);
}

// A file that does not read (thousands of empty files, say) is looked at
// less and less often while it stays as it is, and sooner when the folder
// changes, but never more often than the retry interval however often the
// folder changes; once written it is noticed within the longest wait.
TEST(HotFolderWaits, HeldFilesAreLookedAtLessOftenUntilTheFolderChanges) {
  using std::chrono::milliseconds;
  using Clock = HotFolderWaits::Clock;
  const HotFolderTiming timing;
  Clock::time_point now{};
  ScriptedDisk disk(now);
  HotFolderWaits waits(timing, disk);
  const Clock::time_point start = now;
  const QString empty = QStringLiteral("/hot/empty.jpg");
  // It lay in the folder before the watch began: read at the first look.
  disk.write(empty, HotFolderWaits::Probe::Unreadable);
  now += 2 * timing.settle;
  constexpr milliseconds kTick(10);
  const auto run = [&](milliseconds span, const std::function<void()>& eachTick = {}) {
    std::vector<qint64> looks;  // ms
    QStringList ready;
    for (const Clock::time_point end = now + span; now < end;) {
      now += kTick;
      if (eachTick) eachTick();
      const int before = disk.looks(empty);
      ready += waits.step(now).ready;
      if (disk.looks(empty) != before) looks.push_back(std::chrono::duration_cast<milliseconds>(now - start).count());
    }
    return std::make_pair(looks, ready);
  };
  waits.add(empty, now);

  // Ten minutes untouched: the waits between looks grow to the longest and
  // stay there.
  const auto [quiet, none] = run(milliseconds(600000));
  EXPECT_TRUE(none.isEmpty());
  ASSERT_GE(quiet.size(), 3u);
  for (std::size_t i = 2; i < quiet.size(); ++i) {
    EXPECT_GE(quiet[i] - quiet[i - 1], quiet[i - 1] - quiet[i - 2]) << "look " << i;
    EXPECT_LE(quiet[i] - quiet[i - 1], (timing.longestLook + kTick).count()) << "look " << i;
  }
  EXPECT_GE(quiet.back() - quiet[quiet.size() - 2], timing.longestLook.count());
  EXPECT_LE(quiet.size(), std::size_t(600000 / timing.longestLook.count() + 10));

  // The folder changes on every tick for two seconds: one look per retry
  // interval at most.
  const auto [storm, stillNone] = run(milliseconds(2000), [&] { waits.folderChanged(now); });
  EXPECT_TRUE(stillNone.isEmpty());
  EXPECT_GE(storm.size(), 2u);
  EXPECT_LE(storm.size(), std::size_t(2000 / timing.retry.count() + 1));

  // Left alone again, it is written to at last: handed over once it has
  // settled, within the longest wait of the write.
  run(milliseconds(60000));
  disk.write(empty, HotFolderWaits::Probe::Ready);
  const Clock::time_point written = now;
  Clock::time_point handed{};
  run(timing.longestLook + timing.settle + timing.retry, [&] {
    if (handed == Clock::time_point() && !waits.contains(empty)) handed = now;
  });
  ASSERT_NE(handed, Clock::time_point()) << "the written file was not handed over";
  EXPECT_LE(handed - written, timing.longestLook + timing.settle + 2 * kTick);
}

// A file whose writer is done with it (closed after writing, or renamed in
// whole) is handed over as soon as it reads as a complete picture, with no
// quiet time, also when the system told of it just before the listing named
// it. One that does not read, or not complete, waits as any other file: once
// written again, it is handed over only after the quiet time.
TEST(HotFolderWaits, AFileItsWriterFinishedIsHandedOverAsSoonAsItReadsComplete) {
  using std::chrono::milliseconds;
  using Clock = HotFolderWaits::Clock;
  using Reading = HotFolderWaits::Probe::Reading;
  const HotFolderTiming timing;
  struct Case {
    const char* what;
    milliseconds finished;  // when its writer finished, from its naming
    Reading reading;
    bool atOnce;
  };
  const Case cases[] = {
      {"finished as it was named", milliseconds(0), HotFolderWaits::Probe::Ready, true},
      {"finished just before it was named", milliseconds(-100), HotFolderWaits::Probe::Ready, true},
      {"finished long before it was named", milliseconds(-10000), HotFolderWaits::Probe::Ready, false},
      {"finished, not complete", milliseconds(0), HotFolderWaits::Probe::Incomplete, false},
      {"finished, does not read", milliseconds(0), HotFolderWaits::Probe::Unreadable, false},
  };
  constexpr milliseconds kTick(10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clock::time_point now{};
    ScriptedDisk disk(now);
    HotFolderWaits waits(timing, disk);
    const QString path = QStringLiteral("/hot/shot.jpg");
    now += milliseconds(20000);
    disk.write(path, c.reading);
    const Clock::time_point named = now;
    if (c.finished < milliseconds(0)) waits.finished(path, named + c.finished);
    waits.add(path, named);
    if (c.finished >= milliseconds(0)) waits.finished(path, named);
    EXPECT_EQ(waits.step(now).ready.contains(path), c.atOnce);
    if (c.atOnce) continue;
    // Otherwise the quiet time counts as ever: from the last write.
    Clock::time_point written = named;
    if (c.reading != HotFolderWaits::Probe::Ready) {
      for (const Clock::time_point end = now + milliseconds(3000); now < end;) {
        now += kTick;
        ASSERT_FALSE(waits.step(now).ready.contains(path)) << "handed over before it read complete";
      }
      disk.write(path, HotFolderWaits::Probe::Ready);
      written = now;
    }
    Clock::time_point handed{};
    const Clock::time_point end = now + timing.longestLook + 2 * timing.settle;
    while (now < end && handed == Clock::time_point()) {
      now += kTick;
      if (waits.step(now).ready.contains(path)) handed = now;
    }
    ASSERT_NE(handed, Clock::time_point()) << "never handed over";
    EXPECT_GE(handed - written, timing.settle);
  }
}

}  // namespace
}  // namespace mtr::ui::common

#include "ui/media/hotfolderchanges.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "../model/modeltestsupport.h"
#include "app/files/fileversion.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/layermanager.h"
#include "ui/base/mediaactions.h"
#include "mediatestsupport.h"
#include "../../app/filetimestestsupport.h"

namespace mtr::ui::common {
namespace {

using app::test::Bgra;
using test::writePhoto;

constexpr Bgra kHotFolderGreen{40, 200, 60, 255};

TEST(HotFolderChanges, MirrorsTheFolderInTheForegroundList) {
  test::DocumentFixture f;
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("hot"));
  QDir().mkpath(folder);
  const QString kept = writePhoto(folder + QStringLiteral("/kept.png"), 8, 8, kHotFolderGreen);
  const QString removed = writePhoto(folder + QStringLiteral("/removed.png"), 8, 8, kHotFolderGreen);
  const QString renamed = writePhoto(folder + QStringLiteral("/old.png"), 8, 8, kHotFolderGreen);
  importImageFiles(f.model, DataTypeForegroundLayer, {kept, removed, renamed});
  ASSERT_EQ(f.layers->layerCount(app::kForegroundLayer), 3);

  ASSERT_TRUE(QFile::remove(removed));
  const QString newName = folder + QStringLiteral("/new.png");
  ASSERT_TRUE(QFile::rename(renamed, newName));
  const QString arrived = writePhoto(folder + QStringLiteral("/arrived.jpg"), 8, 8, kHotFolderGreen, "JPEG");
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

// With the files as they were read: a photo whose file is another now,
// under the same name, is to be read again; one whose status-change time
// alone moved is to be read whole first when what it held is known (else it
// is taken for another); one untouched is neither. A photo seen for the
// first time is to be read whole, to learn what it holds.
TEST(HotFolderChanges, TellsThePhotosWhoseFilesWereReplacedUnderTheirNames) {
  test::DocumentFixture f;
  QTemporaryDir dir;
  const QString folder = dir.path();
  enum Outcome { Untouched, ToRead, Changed };
  struct Case {
    const char* what;
    std::function<void(const QString& path)> change;
    bool readWhole;  // before the change, as the worker reads what it hands over
    Outcome outcome;
  };
  const QByteArray same = app::test::encode(app::test::solid(8, 8, kHotFolderGreen), "BMP");
  const QByteArray other = app::test::encode(app::test::solid(8, 8, Bgra{200, 30, 160, 255}), "BMP");
  ASSERT_EQ(same.size(), other.size());
  const auto timeOf = [](const QString& path) {
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mtim;
  };
  const auto setTime = [](const QString& path, timespec when) {
    const timespec times[2] = {when, when};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
  };
  const auto readOnly = [](const QString& path) { ::chmod(QFile::encodeName(path).constData(), 0444); };
  const std::vector<Case> cases = {
      {"untouched", [](const QString&) {}, true, Untouched},
      {"rewritten longer", [&](const QString& path) { app::test::writeFile(path, same + "more"); }, true, Changed},
      {"renamed over, same length and time",
       [&](const QString& path) {
         const QString incoming = path + ".incoming";
         app::test::writeFile(incoming, other);
         setTime(incoming, timeOf(path));
         std::rename(QFile::encodeName(incoming).constData(), QFile::encodeName(path).constData());
       },
       true, Changed},
      {"touched",
       [&](const QString& path) {
         const timespec was = timeOf(path);
         setTime(path, timespec{was.tv_sec, (was.tv_nsec + 1) % 1000000000});
       },
       true, Changed},
      {"made read-only", readOnly, true, ToRead},
      {"linked elsewhere",
       [](const QString& path) {
         ::link(QFile::encodeName(path).constData(), QFile::encodeName(path + ".link").constData());
       },
       true, ToRead},
      {"its own time set again", [&](const QString& path) { setTime(path, timeOf(path)); }, true, ToRead},
      {"rewritten at its length, its time put back",
       [&](const QString& path) {
         const timespec was = timeOf(path);
         QFile file(path);
         if (file.open(QIODevice::ReadWrite)) file.write(other);
         file.close();
         setTime(path, was);
       },
       true, ToRead},
      // Not read yet (a project just opened): its bytes, once read, are
      // taken for what it held; a new modification time is another version.
      {"made read-only, never read whole", readOnly, false, ToRead},
      {"linked elsewhere, never read whole",
       [](const QString& path) {
         ::link(QFile::encodeName(path).constData(), QFile::encodeName(path + ".link").constData());
       },
       false, ToRead},
      {"touched, never read whole",
       [&](const QString& path) {
         const timespec was = timeOf(path);
         setTime(path, timespec{was.tv_sec, (was.tv_nsec + 1) % 1000000000});
       },
       false, Changed},
  };
  HotFolderChanges::Stamps stamps;
  QStringList files;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const QString path = QDir::toNativeSeparators(folder + QStringLiteral("/case%1.bmp").arg(i));
    app::test::writeFile(path, same);
    files.append(path);
  }
  importImageFiles(f.model, DataTypeForegroundLayer, files);
  const auto& photos = *f.layers->foregroundLayerList();
  HotFolderChanges first = HotFolderChanges::compare(photos, files, &stamps);
  EXPECT_TRUE(first.changed.isEmpty());
  first.toRead.sort();
  QStringList sorted = files;
  sorted.sort();
  EXPECT_EQ(first.toRead, sorted) << "first seen";
  EXPECT_EQ(stamps.size(), int(cases.size()));
  QStringList toRead, changed;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const QString& path = files[int(i)];
    if (cases[i].readWhole) stamps[path] = app::FileVersion::read(path);
    ASSERT_TRUE(app::test::untilFileTimesMove(path));
    cases[i].change(path);
    if (cases[i].outcome == ToRead) toRead.append(path);
    if (cases[i].outcome == Changed) changed.append(path);
  }
  HotFolderChanges changes = HotFolderChanges::compare(photos, files, &stamps);
  // In the list's order, which is not the folder's.
  changes.changed.sort();
  changes.toRead.sort();
  changed.sort();
  toRead.sort();
  EXPECT_EQ(changes.changed, changed);
  EXPECT_EQ(changes.toRead, toRead);
  EXPECT_TRUE(changes.added.isEmpty());
  EXPECT_TRUE(changes.gone.isEmpty());
}

}  // namespace
}  // namespace mtr::ui::common

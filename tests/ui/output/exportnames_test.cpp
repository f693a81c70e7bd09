// Whose each exported file name is, kept across runs, sessions and program
// windows, through the real export thread and real files: two photos whose
// names meet keep their own names after their files are deleted, a record
// that is damaged, lost or cannot be written never gives a photo another
// photo's file, and two windows exporting into one folder keep every file.

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <random>

#include "app/project/foregroundimagelayer.h"
#include "app/project/layermanager.h"
#include "ui/output/exportnames.h"
#include "ui/output/exportrenderahead.h"
#include "ui/output/exportthread.h"
#include "outputtestsupport.h"
#include "../scriptedprompter.h"

using namespace mtr::ui::common;
using Report = ExportThread::CallbackData;
using Photo = std::shared_ptr<mtr::app::ForegroundImageLayer>;

namespace {

// Photos of their own colours exported automatically into `out`, run after
// run, with every file's owner followed: the photo whose picture a file
// holds.
struct NamedExports : test::ExportFixture {
  QString out = path("out");
  test::ScopedDataFolder data{path("data")};
  // The photo each file of `out` was last written for.
  QHash<QString, QUuid> ownerOfFile;
  // Files written over another photo's file, "file: whose -> whose".
  QStringList replaced;
  std::vector<Report> lastRun;

  NamedExports() : test::ExportFixture(64, 48) { QDir().mkpath(out); }

  // A photo at `file` (beside the others, in a folder of its own when the
  // name holds one) whose subject has the given red and blue.
  Photo addShot(const QString& file, int red, int blue) { return addPhotoFile(file, shotBytes(red, blue)); }
  // A photo of the given bytes at `file`.
  Photo addPhotoFile(const QString& file, const QByteArray& bytes) {
    const QString at = path(file);
    QDir().mkpath(QFileInfo(at).path());
    EXPECT_TRUE(mtr::app::test::writeFile(at, bytes));
    return addLayer(file);
  }
  // A photo of the list for the file already at `file`: as a new project
  // over it, or the list finding it in the hot folder, makes one.
  Photo addLayer(const QString& file) {
    auto layer = std::make_shared<mtr::app::ForegroundImageLayer>(QFileInfo(file).completeBaseName(), path(file));
    EXPECT_EQ(project->layerManager()->addForegroundLayer(layer), 0);
    return layer;
  }
  static QByteArray shotBytes(int red, int blue) {
    const Magick::Image image = mtr::app::test::makeImage(64, 48, [&](int x, int y) {
      const bool subject = x > 16 && x < 48 && y > 16;
      return subject ? mtr::app::test::Bgra{std::uint8_t(blue), 30, std::uint8_t(red), 255}
                     : mtr::app::test::Bgra{40, 210, 30, 255};
    });
    return mtr::app::test::encode(image, "PNG");
  }
  QString recordFolder() const { return ExportNames::defaultRecordFolder(); }
  QString record() const {
    const QByteArray key =
        QCryptographicHash::hash(QFile::encodeName(QDir::cleanPath(out)), QCryptographicHash::Sha1).toHex();
    return recordFolder() + "/" + QString::fromLatin1(key) + ".names";
  }

  // One run of the automatic export (or of a batch, mode 0) over `photos`,
  // each exported under the layer's name; the file names each photo was
  // written to.
  QHash<QUuid, QString> run(const QList<Photo>& photos, int mode = 1) {
    test::ScopedPrompter prompts;
    QHash<QUuid, QString> names;
    lastRun.clear();
    {
      ExportThread thread(mode, model);
      QObject::connect(&thread, &ExportThread::SignalExportCallback, &thread,
                       [this](const QVariant& value) { lastRun.push_back(value.value<Report>()); });
      for (const Photo& photo : photos) thread.addJob(ExportJob{out, photo->id(), photo->name(), {ExportBackground()}});
      thread.startOrWake();
      const auto done = [&] {
        int written = 0;
        for (const Report& r : lastRun) written += r.type == ExportThread::TargetWrittenJobDone;
        return written == photos.size();
      };
      EXPECT_TRUE(QTest::qWaitFor(done, 60000));
      thread.SlotAbortProcessing();
      EXPECT_TRUE(thread.wait(60000));
    }
    for (const Report& r : lastRun) {
      if (r.type != ExportThread::TargetWrittenJobDone) continue;
      const QString name = QFileInfo(r.path).fileName();
      names.insert(r.id, name);
      const QUuid before = ownerOfFile.value(name);
      if (!before.isNull() && before != r.id) replaced << name;
      ownerOfFile.insert(name, r.id);
    }
    EXPECT_TRUE(prompts->log.isEmpty()) << prompts->log.join('\n').toStdString();
    return names;
  }
  int told() const {
    int count = 0;
    for (const Report& r : lastRun) count += r.type == ExportThread::NamesNotKept;
    return count;
  }
  QStringList files() const { return QDir(out).entryList(QDir::Files, QDir::Name); }
  // The first line of the record names its folder.
  bool recordWhole() const {
    QFile file(record());
    if (!QFileInfo(record()).isFile() || !file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.readLine();
    return head.endsWith('\n') &&
           QUrl::fromPercentEncoding(head.left(head.indexOf('\t') < 0 ? head.size() - 1 : head.indexOf('\t'))) ==
               QDir::cleanPath(out);
  }
  // Each file holds the picture of the photo it was last written for: the
  // red one's subject is red, the blue one's blue.
  void expectPictures(const QHash<QUuid, int>& redOf) const {
    for (auto it = ownerOfFile.cbegin(); it != ownerOfFile.cend(); ++it) {
      const QImage image(QDir(out).filePath(it.key()));
      ASSERT_FALSE(image.isNull()) << it.key().toStdString();
      EXPECT_EQ(qRed(image.pixel(32, 40)) > 128, redOf.value(it.value()) > 128) << it.key().toStdString();
    }
  }
};

// After the user deletes the exports, the next run in another order gives
// each photo its own name again, not the first one free.
TEST(ExportNames, PhotosKeepTheirOwnNamesAfterTheirFilesWereDeleted) {
  NamedExports e;
  const Photo a = e.addShot("a/IMG_1.png", 230, 20);
  const Photo b = e.addShot("b/IMG_1.png", 20, 230);
  const QHash<QUuid, QString> first = e.run({a, b});
  ASSERT_EQ(first.value(a->id()), QStringLiteral("IMG_1.png"));
  ASSERT_EQ(first.value(b->id()), QStringLiteral("IMG_1 (2).png"));
  for (const QString& name : e.files()) ASSERT_TRUE(QFile::remove(QDir(e.out).filePath(name)));
  e.ownerOfFile.clear();
  EXPECT_EQ(e.run({b, a}), first);
  ExportNames::forgetWhatWasRead();
  EXPECT_EQ(e.run({b, a}), first) << "in a new session";
  EXPECT_EQ(e.files(), (QStringList{"IMG_1 (2).png", "IMG_1.png"}));
  e.expectPictures({{a->id(), 230}, {b->id(), 20}});
}

// The same from a record an earlier version wrote, which named each file's
// owner by its path alone.
TEST(ExportNames, ARecordOfPathsAloneStillGivesEachPhotoItsOwnName) {
  NamedExports e;
  const Photo a = e.addShot("a/IMG_1.png", 230, 20);
  const Photo b = e.addShot("b/IMG_1.png", 20, 230);
  ASSERT_TRUE(QDir().mkpath(e.recordFolder()));
  const auto line = [](const QString& name, const QString& owner) {
    return QUrl::toPercentEncoding(name) + '\t' + QUrl::toPercentEncoding(owner) + '\n';
  };
  ASSERT_TRUE(mtr::app::test::writeFile(e.record(), QUrl::toPercentEncoding(QDir::cleanPath(e.out)) + '\n' +
                                                        line("IMG_1.png", a->path()) +
                                                        line("IMG_1 (2).png", b->path())));
  const QHash<QUuid, QString> names = e.run({b, a});
  EXPECT_EQ(names.value(a->id()), QStringLiteral("IMG_1.png"));
  EXPECT_EQ(names.value(b->id()), QStringLiteral("IMG_1 (2).png"));
  EXPECT_EQ(e.told(), 0);
}

// The same from a record whose lines hold the photo's file without its
// birth, as written before births were recorded: the same file, in a new
// project, is the photo of its export.
TEST(ExportNames, ARecordWithoutBirthsStillKnowsTheSameFile) {
  NamedExports e;
  const Photo a = e.addShot("a/IMG_1.png", 230, 20);
  const Photo b = e.addShot("b/IMG_1.png", 20, 230);
  e.run({a, b});
  QList<QByteArray> lines = mtr::app::test::readFile(e.record()).split('\n');
  for (QByteArray& line : lines) {
    QList<QByteArray> fields = line.split('\t');
    if (fields.size() == 8) line = fields.mid(0, 7).join('\t');
  }
  ASSERT_TRUE(mtr::app::test::writeFile(e.record(), lines.join('\n')));
  ExportNames::forgetWhatWasRead();
  for (const Photo& photo : {a, b}) ASSERT_EQ(e.project->layerManager()->removeForegroundLayer(photo->id()), 0);
  const Photo newA = e.addLayer("a/IMG_1.png");
  const Photo newB = e.addLayer("b/IMG_1.png");
  const QHash<QUuid, QString> names = e.run({newB, newA});
  EXPECT_EQ(names.value(newA->id()), QStringLiteral("IMG_1.png"));
  EXPECT_EQ(names.value(newB->id()), QStringLiteral("IMG_1 (2).png"));
  EXPECT_EQ(e.files(), (QStringList{"IMG_1 (2).png", "IMG_1.png"}));
  EXPECT_EQ(e.told(), 0);
  ExportNames::forgetWhatWasRead();
}

// The record damaged between two sessions: what can be read of it is used,
// a file whose owner it may have lost is passed by for a numbered name
// rather than taken, the user is told once, and the record is written whole
// again, so that later runs, in either order, add no file.
TEST(ExportNames, ADamagedRecordNeverGivesAPhotoAnotherPhotosFile) {
  struct Case {
    const char* name;
    std::function<void(const QString& record)> damage;
  };
  const Case cases[] = {
      {"made empty on a full disk, then appended to without its first line",
       [](const QString& record) {
         QFile file(record);
         ASSERT_TRUE(file.open(QIODevice::ReadWrite));
         QByteArray text = file.readAll();
         text = text.mid(text.indexOf('\n') + 1);
         ASSERT_TRUE(file.resize(0));
         ASSERT_TRUE(file.seek(0));
         ASSERT_EQ(file.write(text), text.size());
       }},
      {"its last line cut short",
       [](const QString& record) {
         QFile file(record);
         ASSERT_TRUE(file.open(QIODevice::ReadWrite));
         ASSERT_TRUE(file.resize(file.size() - 9));
       }},
      {"a folder in its place",
       [](const QString& record) {
         ASSERT_TRUE(QFile::remove(record));
         ASSERT_TRUE(QDir().mkpath(record + "/inside"));
       }},
      {"100 MB of garbage in its place",
       [](const QString& record) {
         QFile file(record);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
         std::mt19937 random(7);
         QByteArray block(1 << 20, Qt::Uninitialized);
         for (char& c : block) c = char(random());
         for (int i = 0; i < 100; ++i) ASSERT_EQ(file.write(block), block.size());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NamedExports e;
    const Photo a = e.addShot("a/IMG_1.png", 230, 20);
    const Photo b = e.addShot("b/IMG_1.png", 20, 230);
    e.run({a, b});
    ASSERT_EQ(e.files(), (QStringList{"IMG_1 (2).png", "IMG_1.png"}));
    EXPECT_EQ(e.told(), 0);
    c.damage(e.record());
    ExportNames::forgetWhatWasRead();

    e.run({b, a});
    EXPECT_EQ(e.told(), 1) << "the user was not told";
    EXPECT_TRUE(e.recordWhole()) << "the record was not mended";
    const QStringList afterDamage = e.files();
    for (const QList<Photo>& order : {QList<Photo>{a, b}, QList<Photo>{b, a}}) {
      ExportNames::forgetWhatWasRead();
      e.run(order);
      EXPECT_EQ(e.told(), 0);
    }
    EXPECT_EQ(e.files(), afterDamage) << "a rerun added a file";
    EXPECT_LE(afterDamage.size(), 4);
    EXPECT_TRUE(e.replaced.isEmpty()) << e.replaced.join(' ').toStdString();
    e.expectPictures({{a->id(), 230}, {b->id(), 20}});
  }
  ExportNames::forgetWhatWasRead();
}

// The data folder full when the first files are exported into a folder: the
// exports go on and the user is told; once there is room, the record is
// written whole with the names of the run before, in this session and read
// in the next.
TEST(ExportNames, ARecordThatCouldNotBeWrittenIsWrittenWholeOnceThereIsRoom) {
  NamedExports e;
  ASSERT_TRUE(QDir().mkpath(e.recordFolder()));
  test::FilledDisk disk(e.recordFolder());
  if (!disk.mounted()) GTEST_SKIP() << "only the superuser may mount a small disk";
  const Photo a = e.addShot("a/IMG_1.png", 230, 20);
  const Photo b = e.addShot("b/IMG_1.png", 20, 230);
  const QHash<QUuid, QString> first = e.run({a, b});
  EXPECT_EQ(first.value(a->id()), QStringLiteral("IMG_1.png"));
  EXPECT_EQ(first.value(b->id()), QStringLiteral("IMG_1 (2).png"));
  EXPECT_EQ(e.told(), 1);
  for (const Report& r : e.lastRun) {
    if (r.type != ExportThread::NamesNotKept) continue;
    EXPECT_EQ(r.path, QDir::toNativeSeparators(QDir::cleanPath(e.out)));
    EXPECT_TRUE(r.reason.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << r.reason.toStdString();
  }
  EXPECT_FALSE(e.recordWhole());

  ASSERT_TRUE(disk.makeRoom());
  EXPECT_EQ(e.run({b, a}), first);
  EXPECT_EQ(e.told(), 0);
  EXPECT_TRUE(e.recordWhole()) << "the record was not mended";
  ExportNames::forgetWhatWasRead();
  EXPECT_EQ(e.run({b, a}), first) << "in a new session";
  EXPECT_EQ(e.files(), (QStringList{"IMG_1 (2).png", "IMG_1.png"}));
  EXPECT_TRUE(e.replaced.isEmpty()) << e.replaced.join(' ').toStdString();
  e.expectPictures({{a->id(), 230}, {b->id(), 20}});
  ExportNames::forgetWhatWasRead();
}

// The session ends while the data folder is still full: the sessions after
// it, on a full disk still and then with room, never give a photo another's
// file (the record left empty tells them names are missing), and once the
// record is written whole, runs add no file.
TEST(ExportNames, ASessionWhoseNamesWereNeverRecordedLeavesTheNextSafe) {
  NamedExports e;
  ASSERT_TRUE(QDir().mkpath(e.recordFolder()));
  test::FilledDisk disk(e.recordFolder());
  if (!disk.mounted()) GTEST_SKIP() << "only the superuser may mount a small disk";
  const Photo a = e.addShot("a/IMG_1.png", 230, 20);
  const Photo b = e.addShot("b/IMG_1.png", 20, 230);
  e.run({a, b});
  ExportNames::forgetWhatWasRead();
  e.run({b, a});
  EXPECT_EQ(e.told(), 1);
  ASSERT_TRUE(disk.makeRoom());
  ExportNames::forgetWhatWasRead();
  e.run({a, b});
  EXPECT_TRUE(e.recordWhole()) << "the record was not mended";
  // Each session that could not record its names wrote under new ones.
  const QStringList mended = e.files();
  ExportNames::forgetWhatWasRead();
  e.run({b, a});
  EXPECT_EQ(e.files(), mended) << "a rerun added a file";
  EXPECT_TRUE(e.replaced.isEmpty()) << e.replaced.join(' ').toStdString();
  e.expectPictures({{a->id(), 230}, {b->id(), 20}});
  ExportNames::forgetWhatWasRead();
}

// Whether the file system of `path` records when each file was made.
bool recordsBirths(const QString& path) {
  struct statx status {};
  return ::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BTIME, &status) == 0 &&
         (status.stx_mask & STATX_BTIME) != 0;
}

struct stat statusOf(const QString& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
  return status;
}

// A photo deleted, and another picture made at its path of the same size
// with its times kept (a copy that keeps times), which ext4 gives the
// deleted file's inode: another photo, whose export gets a number beside the
// first photo's rather than replacing it.
TEST(ExportNames, ANewFileWithADeletedPhotosInodeSizeAndTimesIsAnotherPhoto) {
  NamedExports e;
  if (!recordsBirths(e.out)) GTEST_SKIP() << "the file system records no birth times";
  // Two pictures of one length: the shorter padded after its end, which
  // readers pass by.
  QByteArray red = NamedExports::shotBytes(230, 20), blue = NamedExports::shotBytes(20, 230);
  const qsizetype length = std::max(red.size(), blue.size());
  red.append(length - red.size(), '\0');
  blue.append(length - blue.size(), '\0');
  const Photo a = e.addPhotoFile("IMG_1.png", red);
  ASSERT_EQ(e.run({a}).value(a->id()), QStringLiteral("IMG_1.png"));
  const struct stat was = statusOf(a->path());

  ASSERT_EQ(e.project->layerManager()->removeForegroundLayer(a->id()), 0);
  ASSERT_TRUE(QFile::remove(a->path()));
  ASSERT_TRUE(mtr::app::test::writeFile(a->path(), blue));
  const timespec times[2] = {was.st_atim, was.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(a->path()).constData(), times, 0), 0);
  const struct stat now = statusOf(a->path());
  ASSERT_EQ(now.st_size, was.st_size);
  ASSERT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
  if (now.st_ino != was.st_ino) {
    // The file system did not hand the inode on this time: the record is
    // made to say the first photo's file had the inode the new one got.
    QByteArray record = mtr::app::test::readFile(e.record());
    const QByteArray tail = '\t' + QByteArray::number(qint64(was.st_size)) + '\t';
    record.replace('\t' + QByteArray::number(quint64(was.st_ino)) + tail,
                   '\t' + QByteArray::number(quint64(now.st_ino)) + tail);
    ASSERT_TRUE(mtr::app::test::writeFile(e.record(), record));
    ExportNames::forgetWhatWasRead();
  }

  const Photo b = e.addLayer("IMG_1.png");
  EXPECT_EQ(e.run({b}).value(b->id()), QStringLiteral("IMG_1 (2).png"));
  EXPECT_TRUE(e.replaced.isEmpty()) << e.replaced.join(' ').toStdString();
  e.expectPictures({{a->id(), 230}, {b->id(), 20}});
  ExportNames::forgetWhatWasRead();
}

// An editor saves the photo in place after the batch was started, before
// its picture is rendered: the export shows the new picture, and the record
// says that version was written, so that a new project over the same folder
// finds the very same file to be the photo of that export and writes no
// second copy of it beside.
TEST(ExportNames, TheRecordSaysWhichVersionOfThePhotoWasWritten) {
  NamedExports e;
  const Photo a = e.addShot("IMG_1.png", 230, 20);
  std::atomic<bool> saved{false};
  const QByteArray edited = NamedExports::shotBytes(20, 230);
  setRenderStartGate([&](const QString& photo) {
    if (saved.exchange(true)) return;
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(edited), edited.size());
  });
  const QHash<QUuid, QString> first = e.run({a}, 0);
  setRenderStartGate({});
  ASSERT_TRUE(saved);
  ASSERT_EQ(first.value(a->id()), QStringLiteral("IMG_1.png"));
  e.expectPictures({{a->id(), 20}});

  ASSERT_EQ(e.project->layerManager()->removeForegroundLayer(a->id()), 0);
  ExportNames::forgetWhatWasRead();
  const Photo again = e.addLayer("IMG_1.png");
  EXPECT_EQ(e.run({again}).value(again->id()), QStringLiteral("IMG_1.png"));
  EXPECT_EQ(e.files(), QStringList{"IMG_1.png"});
  ExportNames::forgetWhatWasRead();
}

// Something other than a file in the record's place (a FIFO) is put aside
// under a name beside the record that nothing holds: whatever was put aside
// before, of any kind, stays as it was.
TEST(ExportNames, WhatWasPutAsideBeforeStays) {
  struct Case {
    const char* name;
    std::function<void(const QString& aside)> make;
    std::function<void(const QString& aside)> expectKept;
  };
  ino_t madeInode = 0;
  const Case cases[] = {
      {"a file",
       [](const QString& aside) { ASSERT_TRUE(mtr::app::test::writeFile(aside, "put aside before")); },
       [](const QString& aside) {
         // Read only as a file: a FIFO put in its place would not open.
         ASSERT_TRUE(S_ISREG(statusOf(aside).st_mode));
         EXPECT_EQ(mtr::app::test::readFile(aside), QByteArray("put aside before"));
       }},
      {"a folder", [](const QString& aside) { ASSERT_TRUE(QDir().mkpath(aside + "/inside")); },
       [](const QString& aside) { EXPECT_TRUE(QFileInfo(aside + "/inside").isDir()); }},
      {"a FIFO",
       [&](const QString& aside) {
         ASSERT_EQ(::mkfifo(QFile::encodeName(aside).constData(), 0600), 0);
         madeInode = statusOf(aside).st_ino;
       },
       [&](const QString& aside) {
         const struct stat status = statusOf(aside);
         EXPECT_TRUE(S_ISFIFO(status.st_mode));
         EXPECT_EQ(status.st_ino, madeInode);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NamedExports e;
    const Photo a = e.addShot("IMG_1.png", 230, 20);
    e.run({a});
    const QString aside = e.record() + ".damaged";
    c.make(aside);
    ASSERT_TRUE(QFile::remove(e.record()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(e.record()).constData(), 0600), 0);
    ExportNames::forgetWhatWasRead();

    e.run({a});
    EXPECT_EQ(e.told(), 1);
    EXPECT_TRUE(e.recordWhole()) << "the record was not mended";
    c.expectKept(aside);
    const QString recordName = QFileInfo(e.record()).fileName();
    const QStringList putAside = QDir(e.recordFolder())
                                     .entryList({recordName + ".damaged*"},
                                                QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    ASSERT_EQ(putAside.size(), 2) << putAside.join(' ').toStdString();
    for (const QString& name : putAside) {
      if (name == QFileInfo(aside).fileName()) continue;
      EXPECT_TRUE(S_ISFIFO(statusOf(QDir(e.recordFolder()).filePath(name)).st_mode)) << name.toStdString();
    }
    ExportNames::forgetWhatWasRead();
  }
}

// Two program windows, each a process of its own with photos p01..p40 of
// its own, export automatically into one folder at once, one data folder
// between them: every photo keeps a file of its own. Each window is this
// executable started afresh to run the window's part of this test.
constexpr char kWindowVariable[] = "MATTORA_TEST_NAMES_WINDOW";
constexpr int kPhotosPerWindow = 40;

TEST(ExportNames, TwoWindowsExportingIntoOneFolderKeepEveryFile) {
  if (qEnvironmentVariableIsSet(kWindowVariable)) {
    // A window's part: its photos, then its exports once both are ready.
    const QString out = qEnvironmentVariable("MATTORA_TEST_NAMES_OUT");
    const QString me = qEnvironmentVariable(kWindowVariable);
    test::ExportFixture f(64, 48);
    // One data folder between the two windows, in place of the one the
    // fixture gives each test.
    const test::ScopedDataFolder data(qEnvironmentVariable("MATTORA_TEST_NAMES_DATA"));
    QList<Photo> photos;
    for (int i = 1; i <= kPhotosPerWindow; ++i) {
      const QString file = f.path(QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')));
      ASSERT_TRUE(mtr::app::test::writeFile(file, NamedExports::shotBytes(i * 5, 100)));
      auto layer = std::make_shared<mtr::app::ForegroundImageLayer>(QFileInfo(file).completeBaseName(), file);
      ASSERT_EQ(f.project->layerManager()->addForegroundLayer(layer), 0);
      photos << layer;
    }
    ASSERT_TRUE(mtr::app::test::writeFile(out + "/../ready-" + me, "ready"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(out + "/../go"); }, 60000));
    test::ScopedPrompter prompts;
    QStringList written;
    {
      ExportThread thread(1, f.model);
      QObject::connect(&thread, &ExportThread::SignalExportCallback, &thread, [&](const QVariant& value) {
        const Report r = value.value<Report>();
        if (r.type == ExportThread::TargetWrittenJobDone) written << QFileInfo(r.path).fileName();
      });
      for (const Photo& photo : photos) thread.addJob(ExportJob{out, photo->id(), photo->name(), {ExportBackground()}});
      thread.startOrWake();
      ASSERT_TRUE(QTest::qWaitFor([&] { return written.size() == kPhotosPerWindow; }, 120000));
      thread.SlotAbortProcessing();
      ASSERT_TRUE(thread.wait(60000));
    }
    EXPECT_TRUE(prompts->log.isEmpty());
    ASSERT_TRUE(mtr::app::test::writeFile(out + "/../written-" + me, written.join('\n').toUtf8()));
    return;
  }

  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString out = folder.filePath("out");
  ASSERT_TRUE(QDir().mkpath(out));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const QString& name : environment.keys()) {
    if (name.startsWith(QLatin1String("GTEST_"))) environment.remove(name);
  }
  environment.insert("MATTORA_TEST_NAMES_DATA", folder.filePath("data"));
  environment.insert("MATTORA_TEST_NAMES_OUT", out);
  std::vector<std::unique_ptr<QProcess>> windows;
  for (const char* me : {"one", "two"}) {
    auto window = std::make_unique<QProcess>();
    QProcessEnvironment own = environment;
    own.insert(kWindowVariable, me);
    window->setProcessEnvironment(own);
    window->setProcessChannelMode(QProcess::MergedChannels);
    window->start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=ExportNames.TwoWindowsExportingIntoOneFolderKeepEveryFile")});
    ASSERT_TRUE(window->waitForStarted(-1)) << window->errorString().toStdString();
    windows.push_back(std::move(window));
  }
  const auto ready = [&] {
    return QFile::exists(folder.filePath("ready-one")) && QFile::exists(folder.filePath("ready-two"));
  };
  const bool bothReady = QTest::qWaitFor(ready, 60000);
  ASSERT_TRUE(mtr::app::test::writeFile(folder.filePath("go"), "go"));
  QStringList written;
  for (const auto& window : windows) {
    ASSERT_TRUE(window->waitForFinished(180000));
    const std::string output = window->readAll().toStdString();
    EXPECT_EQ(window->exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(window->exitCode(), 0) << output;
  }
  ASSERT_TRUE(bothReady);
  for (const char* me : {"one", "two"}) {
    const QByteArray list = mtr::app::test::readFile(folder.filePath(QStringLiteral("written-") + me));
    written << QString::fromUtf8(list).split('\n', Qt::SkipEmptyParts);
  }
  EXPECT_EQ(written.size(), 2 * kPhotosPerWindow);
  written.removeDuplicates();
  EXPECT_EQ(written.size(), 2 * kPhotosPerWindow) << "a window wrote over the other's file";
  EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 2 * kPhotosPerWindow);
}

}  // namespace

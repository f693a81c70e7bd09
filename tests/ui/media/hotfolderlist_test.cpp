// The foreground list while the hot folder fills it: what its worker found
// reaches the document only while the hot folder is on and the file lies in
// it, a photo replaced under its name is read anew, a folder made again at
// the hot folder's path is watched again, a file held back until it reads
// arrives once it does; photos arriving together are announced as one
// group, and photos leaving go a slice at a time, the lists agreeing with
// the document between slices.

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <optional>

#include "app/files/imagefiles.h"
#include "ui/media/hotfolderao.h"
#include "ui/widgets/animatedthumbnail.h"
#include "hotfoldertestsupport.h"
#include "../../app/filetimestestsupport.h"
#include "medialisttestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

class HotFolderList : public test::MediaListTest {
protected:
  void SetUp() override {
    test::MediaListTest::SetUp();
    // Thumbnails cached, as the started program's project has them: a cached
    // one must not stand in for a file replaced under its name.
    project->setCurrentThumbnailFolder("hotfolderlist");
    // The list's worker with short waits: its files settle in 50 ms.
    using std::chrono::milliseconds;
    HotFolderAO::setTimingOverride(
        HotFolderAO::Timing{milliseconds(50), milliseconds(10), HotFolderAO::kIncompleteLimit, milliseconds(20)});
    foregrounds = std::make_unique<MediaTreeWidget>(model, DataTypeForegroundLayer, MediaTreeWidget::kToolsetImport);
    HotFolderAO::setTimingOverride(std::nullopt);
    foregrounds->setModel(model, {DataTypeForegroundLayer});
  }

  QString hotFolder(const QString& name) {
    QDir(folder.path()).mkpath(name);
    return folder.filePath(name);
  }

  // As the import page does when a folder is chosen.
  void chooseFolder(const QString& hot) {
    const auto list = layers->foregroundLayerList();
    list->setUsingHotFolder(true);
    list->setHotFolderDirectory(hot);
    model->notify(Notification(DataTypeForegroundLayer, document->id(), DataFieldHotFolderDirectory, hot, 1));
  }

  // As the import page does when the switch is turned off.
  void switchOff() {
    const auto list = layers->foregroundLayerList();
    list->setHotFolderDirectory(QString());
    list->setUsingHotFolder(false);
    model->notify(Notification(DataTypeForegroundLayer, document->id(), DataFieldHotFolderEnabled, false, 1));
  }

  bool holdsPath(const QString& path) const {
    return layers->foregroundLayerList()->containsPath(QDir::toNativeSeparators(path));
  }

  static bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 60000); }

  // The photos handed to the automatic export, in order.
  QList<QUuid> exported() const {
    QList<QUuid> ids;
    for (const Notification& n : heard.records) {
      if (n.field == DataFieldMediaTreeThumbnailLoaded) ids << n.id;
    }
    return ids;
  }

  QList<QUuid> ids() const {
    QList<QUuid> result;
    for (const auto& layer : layers->foregroundLayerList()->layers()) result << layer->id();
    return result;
  }
};

// A half-written file the worker waits on when the hot folder is switched off
// or moved is not imported when it is finished, and a file that the worker
// found ready is imported only while the hot folder is on and holds it.
TEST_F(HotFolderList, OnlyFilesOfTheHotFolderInUseArrive) {
  QFile source(photo("model.png", QSize(120, 90)));
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QByteArray whole = source.readAll();
  struct Case {
    const char* what;
    bool moved;
  };
  int round = 0;
  for (const Case& c : {Case{"switched off", false}, Case{"moved", true}}) {
    SCOPED_TRACE(c.what);
    ++round;
    const QString old = hotFolder(QStringLiteral("old%1").arg(round));
    const QString half = old + "/half.png";
    {
      QFile file(half);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(whole.left(whole.size() - 12));
    }
    chooseFolder(old);
    // Long enough for the worker to read the half file and hold it.
    QTest::qWait(150);
    ASSERT_FALSE(holdsPath(half));

    const QString next = hotFolder(QStringLiteral("next%1").arg(round));
    const QString sentinel = photo(QStringLiteral("next%1/sentinel.png").arg(round));
    if (c.moved) {
      chooseFolder(next);
    } else {
      switchOff();
    }
    {
      QFile file(half);
      ASSERT_TRUE(file.open(QIODevice::Append));
      file.write(whole.right(12));
    }
    if (c.moved) {
      ASSERT_TRUE(waitFor([&] { return holdsPath(sentinel); }));
    }
    // The half file, finished, would have settled and arrived by now.
    QTest::qWait(200);
    EXPECT_FALSE(holdsPath(half)) << "a file of the folder left behind was imported";
    EXPECT_EQ(layers->foregroundLayerList()->layers().size(), c.moved ? 1u : 0u);
    switchOff();
  }

  // What the worker hands over is checked again on arrival.
  const QString hot = hotFolder("hot");
  const QString outside = photo("outside.png");
  const QString inside = photo("hot/inside.png");
  foregrounds->SlotAddFilesFromHotFolder({inside});
  QTest::qWait(50);
  EXPECT_FALSE(holdsPath(inside)) << "imported while the hot folder was off";
  chooseFolder(hot);
  ASSERT_TRUE(waitFor([&] { return holdsPath(inside); }));
  foregrounds->SlotAddFilesFromHotFolder({outside});
  QTest::qWait(50);
  EXPECT_FALSE(holdsPath(outside)) << "imported from outside the hot folder";
}

// The colour in the middle of a picture.
QColor middleOf(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); }

// A photo of the hot folder replaced in one rename by another picture, or
// written over in place (as a tether program or a copy that keeps times
// does), is read again: its size, its row's thumbnail and, as it is the
// current photo, the canvas's image. The name alone never changes; another
// file of the same length and time is told only by being another file, the
// same file written again only by its status-change time.
TEST_F(HotFolderList, APhotoReplacedUnderItsNameIsReadAgain) {
  struct Case {
    const char* what;
    QSize size;  // of the new picture; the first is 64 x 48
    bool inPlace;  // written over in place, else renamed over the name
  };
  int round = 0;
  for (const Case& c : {Case{"another size", QSize(80, 60), false},
                        Case{"the same length and time", QSize(64, 48), false},
                        Case{"in place, its length and time put back", QSize(64, 48), true}}) {
    SCOPED_TRACE(c.what);
    ++round;
    const QString hot = hotFolder(QStringLiteral("hot%1").arg(round));
    const QString shot = hot + "/shot.bmp";
    QImage first(64, 48, QImage::Format_RGB32);
    first.fill(QColor(40, 180, 60));
    ASSERT_TRUE(first.save(shot, "BMP"));
    chooseFolder(hot);
    ASSERT_TRUE(waitFor([&] { return holdsPath(shot) && !busy(); }));
    const auto photo = layers->foregroundLayerList()->layers().front();
    ASSERT_EQ(layers->currentForegroundId(), photo->id());
    ASSERT_EQ(photo->size(), QSize(64, 48));
    heard.records.clear();

    // Written beside it and renamed over it, or written over it in place,
    // keeping the old time: in place at the same length only the
    // status-change time tells.
    QImage second(c.size, QImage::Format_RGB32);
    second.fill(QColor(200, 30, 160));
    const QString incoming = folder.filePath(QStringLiteral("incoming%1.bmp").arg(round));
    ASSERT_TRUE(second.save(incoming, "BMP"));
    struct stat old {};
    ASSERT_EQ(::stat(QFile::encodeName(shot).constData(), &old), 0);
    const timespec times[2] = {old.st_mtim, old.st_mtim};
    if (c.inPlace) {
      QFile in(incoming);
      ASSERT_TRUE(in.open(QIODevice::ReadOnly));
      const QByteArray bytes = in.readAll();
      ASSERT_EQ(bytes.size(), old.st_size);
      QFile file(shot);
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      ASSERT_EQ(file.write(bytes), bytes.size());
      file.close();
      ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(shot).constData(), times, 0), 0);
      struct stat now {};
      ASSERT_EQ(::stat(QFile::encodeName(shot).constData(), &now), 0);
      ASSERT_EQ(now.st_ino, old.st_ino);
      ASSERT_EQ(now.st_size, old.st_size);
      ASSERT_EQ(now.st_mtim.tv_nsec, old.st_mtim.tv_nsec);
    } else {
      ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(incoming).constData(), times, 0), 0);
      ASSERT_EQ(std::rename(QFile::encodeName(incoming).constData(), QFile::encodeName(shot).constData()), 0);
    }

    // The folder's watch sees the rename, the watch of written files the
    // write.
    const auto* row = foregrounds->rowForId(photo->id());
    const bool reread = waitFor([&] {
      const QPixmap thumbnail = row->thumbnail()->pixmap();
      return !row->isLoading() && !thumbnail.isNull() && middleOf(thumbnail.toImage()) == QColor(200, 30, 160) &&
             !busy();
    });
    ASSERT_TRUE(reread) << "the row kept the picture it had";
    EXPECT_EQ(photo->size(), c.size);
    EXPECT_EQ(static_cast<QLabel*>(row->sizeLabel())->text(),
              QStringLiteral("%1 x %2 pixels").arg(c.size.width()).arg(c.size.height()));
    const auto records = last(DataFieldLoadLayerImage).value.toList();
    ASSERT_EQ(records.size(), 1);
    const auto record = records.first().value<app::BatchImageData>();
    EXPECT_EQ(record.layerId, photo->id());
    const QImage shown = app::magickToQPixmap(record.image).toImage();
    EXPECT_EQ(shown.size(), c.size);
    EXPECT_EQ(middleOf(shown), QColor(200, 30, 160)) << "the canvas kept the picture it had";
    EXPECT_EQ(layers->foregroundLayerList()->layers().size(), 1u);
    switchOff();
  }
}

// The photos of a project opened with its hot folder were never read by
// this run of the program: their files are read whole in the background.
// After that a change of a photo's metadata alone (permissions, its own
// times set again) reads none of them again and leaves their exported
// marks, while a photo rewritten in place at its length, its times put
// back, is read again. Its writer keeps it open, so that the watch of
// written files does not hurry it: were the others taken for new pictures,
// they would settle no later than it and be read again first.
TEST_F(HotFolderList, APhotoOfAnOpenedProjectIsNotReadAgainForAChangeOfItsMetadata) {
  const QString hot = hotFolder("hot");
  const auto bmp = [this](const QString& name, QColor color) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(color);
    const QString path = folder.filePath(name);
    EXPECT_TRUE(image.save(path, "BMP"));
    return path;
  };
  // As the project was saved by an automatic export.
  const auto readonly = addForeground("readonly", photo("hot/readonly.png"));
  const auto touched = addForeground("touched", photo("hot/touched.png"));
  const auto rewritten = addForeground("rewritten", bmp("hot/rewritten.bmp", QColor(40, 180, 60)));
  for (const auto& layer : {readonly, touched, rewritten}) layer->setExported(true);
  const auto list = layers->foregroundLayerList();
  list->setUsingHotFolder(true);
  list->setHotFolderDirectory(hot);
  foregrounds->populate();
  ASSERT_TRUE(waitFor([&] { return !foregrounds->isReadingHotFolderPhotos() && !busy(); }));
  ASSERT_EQ(list->layers().size(), 3u);
  for (const auto& layer : {readonly, touched, rewritten}) {
    ASSERT_TRUE(app::test::untilFileTimesMove(layer->path()));
  }
  heard.records.clear();

  // In one go: the folder is compared once, with every change made.
  ASSERT_EQ(::chmod(QFile::encodeName(readonly->path()).constData(), 0444), 0);
  struct stat was {};
  ASSERT_EQ(::stat(QFile::encodeName(touched->path()).constData(), &was), 0);
  const timespec own[2] = {was.st_atim, was.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(touched->path()).constData(), own, 0), 0);
  ASSERT_EQ(::stat(QFile::encodeName(rewritten->path()).constData(), &was), 0);
  QFile source(bmp("magenta.bmp", QColor(200, 30, 160)));
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QByteArray magenta = source.readAll();
  ASSERT_EQ(magenta.size(), was.st_size);
  QFile writer(rewritten->path());
  ASSERT_TRUE(writer.open(QIODevice::ReadWrite));
  ASSERT_EQ(writer.write(magenta), magenta.size());
  ASSERT_TRUE(writer.flush());
  const timespec times[2] = {was.st_atim, was.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(rewritten->path()).constData(), times, 0), 0);

  const auto* row = foregrounds->rowForId(rewritten->id());
  ASSERT_TRUE(waitFor([&] {
    const QPixmap thumbnail = row->thumbnail()->pixmap();
    return !row->isLoading() && !thumbnail.isNull() && middleOf(thumbnail.toImage()) == QColor(200, 30, 160) &&
           !busy();
  })) << "the rewrite was missed";
  EXPECT_FALSE(rewritten->isExported()) << "its new picture is taken for exported";
  for (const auto& layer : {readonly, touched}) {
    SCOPED_TRACE(layer->path().toStdString());
    EXPECT_TRUE(layer->isExported());
    for (const Notification& n : heard.records) {
      if (n.id != layer->id()) continue;
      EXPECT_NE(n.field, DataFieldImageEditedOutside) << "read again";
      EXPECT_FALSE(n.field == DataFieldExported && !n.value.toBool()) << "its exported mark was cleared";
    }
  }
}

// A hot folder deleted and made again, or renamed away and another made at
// its path (a tether program's new session, a sync client, a card mounted
// again, a clean-up script), is watched again: while no folder is there the
// list says so, and a photo copied into the new folder, soon or long after,
// arrives once and is handed to the automatic export once. A path whose
// parent is a file now names no folder either: it is gone, not one the
// system cannot look at, which would keep the photos of a folder that went.
TEST_F(HotFolderList, AFolderMadeAgainAtItsPathIsWatchedAgain) {
  enum Going { Deleted, RenamedAway, ParentNowAFile };
  struct Case {
    const char* what;
    Going going;
    int copiedAfterMs;  // after the folder is back
  };
  const auto list = layers->foregroundLayerList();
  list->setAutoExporting(true);
  int round = 0;
  for (const Case& c : {Case{"deleted", Deleted, 1000}, Case{"renamed away", RenamedAway, 1000},
                        Case{"its parent replaced by a file", ParentNowAFile, 0},
                        Case{"deleted, the photo copied 10 s later", Deleted, 10000}}) {
    SCOPED_TRACE(c.what);
    ++round;
    const QString parent = hotFolder(QStringLiteral("parent%1").arg(round));
    const QString hot = hotFolder(QStringLiteral("parent%1/hot").arg(round));
    const QString before = photo(QStringLiteral("parent%1/hot/before.png").arg(round));
    heard.records.clear();
    chooseFolder(hot);
    ASSERT_TRUE(waitFor([&] { return holdsPath(before) && !busy(); }));
    const QUuid beforeId = list->layers().front()->id();
    EXPECT_FALSE(foregrounds->isHotFolderMissing());
    QList<HotFolderState> states;
    std::optional<QObject> hearing(std::in_place);
    QObject::connect(foregrounds.get(), &MediaTreeWidget::SignalHotFolderState, &*hearing,
                     [&](HotFolderState s) { states << s; });

    // In one go: the list looks only once the path is as it ends up.
    switch (c.going) {
    case Deleted: ASSERT_TRUE(QDir(hot).removeRecursively()); break;
    case RenamedAway: ASSERT_TRUE(QDir().rename(hot, hot + "-away")); break;
    case ParentNowAFile:
      ASSERT_TRUE(QDir(parent).removeRecursively());
      {
        QFile file(parent);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      }
      break;
    }
    ASSERT_TRUE(waitFor([&] { return !states.isEmpty(); })) << "the folder's going was not seen";
    EXPECT_EQ(int(states.first()), int(HotFolderState::Gone)) << "Watched 0, Listed 1, Unreadable 2, Gone 3";
    EXPECT_TRUE(foregrounds->isHotFolderMissing());
    EXPECT_TRUE(list->isEmpty()) << "the photos of a folder that went were kept";
    hearing.reset();
    if (c.going == ParentNowAFile) {
      ASSERT_TRUE(QFile::remove(parent));
    }
    ASSERT_TRUE(QDir().mkpath(hot));
    ASSERT_TRUE(waitFor([&] { return !foregrounds->isHotFolderMissing(); })) << "the new folder was not seen";

    QTest::qWait(c.copiedAfterMs);
    const QString shot = hot + "/shot.png";
    ASSERT_TRUE(QFile::copy(photo(QStringLiteral("shot%1.png").arg(round), QSize(80, 60)), shot));
    ASSERT_TRUE(waitFor([&] { return holdsPath(shot) && !busy(); })) << "the photo copied in never arrived";
    // Time for a second arrival, were there one.
    QTest::qWait(300);
    ASSERT_EQ(list->layers().size(), 1u);
    const QUuid shotId = list->layers().front()->id();
    EXPECT_EQ(exported(), QList<QUuid>({beforeId, shotId}));
    switchOff();
  }
}

// A hot folder deleted and made again, or renamed away and another made at
// its path, before the program looks, with a photo under the name of one of
// the old folder's (a tether program's new session counting from 1 again):
// that file is another, and its picture is read and handed to the automatic
// export as a new one, not taken for the picture of the file that went.
TEST_F(HotFolderList, AFileUnderAnOldNameInAFolderMadeAgainIsANewPicture) {
  const auto list = layers->foregroundLayerList();
  list->setAutoExporting(true);
  struct Case {
    const char* what;
    bool renamed;  // else deleted with everything in it
  };
  int round = 0;
  for (const Case& c : {Case{"deleted", false}, Case{"renamed away", true}}) {
    SCOPED_TRACE(c.what);
    ++round;
    const QString hot = hotFolder(QStringLiteral("hot%1").arg(round));
    const QString shot = photo(QStringLiteral("hot%1/IMG_0001.png").arg(round));
    chooseFolder(hot);
    ASSERT_TRUE(waitFor([&] { return holdsPath(shot) && !busy(); }));
    const auto layer = list->layers().front();
    ASSERT_EQ(layer->size(), QSize(64, 48));
    heard.records.clear();

    // In one go: the list looks once the new folder holds its photo.
    if (c.renamed) {
      ASSERT_TRUE(QDir().rename(hot, hot + "-away"));
    } else {
      ASSERT_TRUE(QDir(hot).removeRecursively());
    }
    ASSERT_TRUE(QDir().mkdir(hot));
    photo(QStringLiteral("hot%1/IMG_0001.png").arg(round), QSize(80, 60), QColor(200, 30, 160));

    const auto* row = foregrounds->rowForId(layer->id());
    ASSERT_TRUE(waitFor([&] {
      const QPixmap thumbnail = row->thumbnail()->pixmap();
      return !row->isLoading() && !thumbnail.isNull() && middleOf(thumbnail.toImage()) == QColor(200, 30, 160) &&
             !busy();
    })) << "taken for the picture of the file that went";
    EXPECT_EQ(layer->size(), QSize(80, 60));
    EXPECT_EQ(list->layers().size(), 1u);
    EXPECT_EQ(exported(), QList<QUuid>({layer->id()}));
    switchOff();
  }
}

// A file renamed into the hot folder whole (as tethering software writes its
// photos), or closed by the writer that made it there, is finished: it
// arrives as soon as it reads complete, without the quiet time that tells
// other writers' files finished. Here that time is an hour, so only the
// writer's own word can bring the photo in.
TEST_F(HotFolderList, AFileRenamedInOrClosedByItsWriterArrivesWithoutTheQuietTime) {
  using std::chrono::milliseconds;
  HotFolderAO::setTimingOverride(
      HotFolderAO::Timing{std::chrono::hours(1), milliseconds(10), HotFolderAO::kIncompleteLimit, milliseconds(20)});
  foregrounds = std::make_unique<MediaTreeWidget>(model, DataTypeForegroundLayer, MediaTreeWidget::kToolsetImport);
  HotFolderAO::setTimingOverride(std::nullopt);
  foregrounds->setModel(model, {DataTypeForegroundLayer});
  const QString hot = hotFolder("hot");
  chooseFolder(hot);
  struct Case {
    const char* what;
    bool renamed;  // else written in place, in two pieces
  };
  int round = 0;
  for (const Case& c : {Case{"renamed in", true}, Case{"written and closed", false}}) {
    SCOPED_TRACE(c.what);
    ++round;
    // Written just now: not quiet yet.
    QFile source(photo(QStringLiteral("source%1.png").arg(round), QSize(80, 60)));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    const QString shot = hot + QStringLiteral("/shot%1.png").arg(round);
    if (c.renamed) {
      ASSERT_TRUE(QFile::rename(source.fileName(), shot));
    } else {
      QFile file(shot);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      ASSERT_EQ(file.write(bytes.left(bytes.size() / 2)), bytes.size() / 2);
      ASSERT_TRUE(file.flush());
      // A writer that pauses: the folder's listing names the file half
      // written.
      QTest::qWait(200);
      ASSERT_FALSE(holdsPath(shot));
      ASSERT_EQ(file.write(bytes.mid(bytes.size() / 2)), bytes.size() - bytes.size() / 2);
    }
    ASSERT_TRUE(waitFor([&] { return holdsPath(shot) && !busy(); })) << "waited for the quiet time";
    const auto list = layers->foregroundLayerList();
    const QList<QUuid> arrived = list->idsWithPath(QDir::toNativeSeparators(shot));
    ASSERT_EQ(arrived.size(), 1);
    EXPECT_EQ(list->layer(arrived.first())->size(), QSize(80, 60));
  }
}

// A file the worker holds because it does not read yet, or reads but is not
// complete, may be finished by a writer that rewrites it in place at the
// same length and then puts its modification time back (a copy that keeps
// times, a tether program's own writer): only its status-change time tells
// that it was touched. It is imported once it reads.
TEST_F(HotFolderList, AHeldFileRewrittenInPlaceWithItsTimePutBackArrives) {
  QFile source(photo("model.png", QSize(120, 90)));
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QByteArray whole = source.readAll();
  struct Case {
    const char* what;
    QByteArray first;  // what the held file holds before the rewrite
  };
  QByteArray noEnd = whole;
  // The end chunk overwritten: the picture reads, its end is not there.
  noEnd.replace(noEnd.size() - 12, 12, QByteArray(12, '\0'));
  int round = 0;
  for (const Case& c : {Case{"did not read", QByteArray(whole.size(), 'x')}, Case{"was not complete", noEnd}}) {
    SCOPED_TRACE(c.what);
    ++round;
    ASSERT_EQ(c.first.size(), whole.size());
    const QString hot = hotFolder(QStringLiteral("held%1").arg(round));
    const QString held = hot + "/held.png";
    {
      QFile file(held);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      ASSERT_EQ(file.write(c.first), c.first.size());
    }
    // Untouched for longer than the list's settle time, so that the worker
    // reads it at once and holds it.
    QTest::qWait(300);
    chooseFolder(hot);
    QTest::qWait(300);
    ASSERT_FALSE(holdsPath(held)) << "imported before it was finished";

    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(held).constData(), &before), 0);
    {
      // In place: the same file, no truncation, the same length.
      QFile file(held);
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      ASSERT_EQ(file.write(whole), whole.size());
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(held).constData(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(held).constData(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    ASSERT_TRUE(waitFor([&] { return holdsPath(held) && !busy(); })) << "the finished file was never imported";
    const auto photos = layers->foregroundLayerList()->layers();
    ASSERT_EQ(photos.size(), 1u);
    EXPECT_EQ(photos.front()->size(), QSize(120, 90));
    switchOff();
  }
}

// With no watch to be had (the per-user limit of watches used up by other
// programs, or no file descriptor left for one), the hot folder is listed
// every second instead: photos copied in arrive and go to the automatic
// export once each, and the list says how it follows the folder. Watches
// given back are taken up again.
TEST_F(HotFolderList, AFolderWithNoWatchToBeHadIsListedInstead) {
  const auto list = layers->foregroundLayerList();
  list->setAutoExporting(true);
  struct Case {
    const char* what;
    bool refused;  // else no file descriptor while the folder is chosen
  };
  int round = 0;
  for (const Case& c : {Case{"the watches refused", true}, Case{"no file descriptor for a watch", false}}) {
    SCOPED_TRACE(c.what);
    ++round;
    const QString hot = hotFolder(QStringLiteral("hot%1").arg(round));
    const QString source = photo(QStringLiteral("shot%1.png").arg(round), QSize(80, 60));
    heard.records.clear();
    std::optional<test::WatchesRefused> refused;
    if (c.refused) {
      refused.emplace();
      chooseFolder(hot);
      EXPECT_EQ(foregrounds->hotFolderState(), HotFolderState::Listed);
    } else {
      {
        test::NoFreeFileDescriptors none;
        ASSERT_TRUE(none.holds());
        chooseFolder(hot);
      }
      EXPECT_NE(foregrounds->hotFolderState(), HotFolderState::Watched);
    }

    const QString shot = hot + "/shot.png";
    ASSERT_TRUE(QFile::copy(source, shot));
    ASSERT_TRUE(waitFor([&] { return holdsPath(shot) && !busy(); })) << "the photo copied in never arrived";
    // Time for a second arrival, were there one.
    QTest::qWait(1200);
    ASSERT_EQ(list->layers().size(), 1u);
    EXPECT_EQ(exported(), QList<QUuid>({list->layers().front()->id()}));
    if (c.refused) {
      EXPECT_EQ(foregrounds->hotFolderState(), HotFolderState::Listed);
      refused.reset();
    }
    EXPECT_TRUE(waitFor([&] { return foregrounds->hotFolderState() == HotFolderState::Watched; }))
        << "the watches to be had again were not taken up";
    switchOff();
  }
}

// A listing that fails (here for want of a file descriptor; as well when the
// folder's permissions flip for a moment or a network share does not
// answer) is no empty folder: the photos stay with their ids and exported
// marks, the list says that the folder cannot be read, and compares it again
// once it reads, with no change of the folder to tell it; nothing is
// exported twice.
TEST_F(HotFolderList, AFolderThatCannotBeReadForAMomentKeepsItsPhotos) {
  const auto list = layers->foregroundLayerList();
  list->setAutoExporting(true);
  const QString hot = hotFolder("hot");
  const QString anna = photo("hot/anna.png");
  const QString bert = photo("hot/bert.png", QSize(80, 60));
  chooseFolder(hot);
  ASSERT_TRUE(waitFor([&] { return holdsPath(anna) && holdsPath(bert) && !busy(); }));
  const QList<QUuid> before = ids();
  ASSERT_EQ(before.size(), 2);
  // As the automatic export marks a photo it wrote.
  list->layers().front()->setExported(true);
  heard.records.clear();

  {
    test::NoFreeFileDescriptors none;
    ASSERT_TRUE(none.holds());
    foregrounds->SlotCheckHotFolderDirectory(hot);
  }
  EXPECT_EQ(ids(), before) << "a folder that could not be read was taken as empty";
  EXPECT_EQ(foregrounds->hotFolderState(), HotFolderState::Unreadable);
  ASSERT_TRUE(waitFor([&] { return foregrounds->hotFolderState() == HotFolderState::Watched; }))
      << "the folder was not read again";
  // Time for photos taken for new ones to arrive, were there any.
  QTest::qWait(1200);
  EXPECT_EQ(ids(), before);
  EXPECT_TRUE(list->layers().front()->isExported());
  EXPECT_EQ(exported(), QList<QUuid>()) << "exported again";
  switchOff();
}

// The ids of a list's rows.
QSet<QUuid> rowIds(const MediaTreeWidget& tree) {
  QSet<QUuid> ids;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) ids << static_cast<TreeWidgetItem*>(tree.topLevelItem(i))->id();
  return ids;
}

// How long the lists import or remove hot-folder photos in one go, for the
// test's lifetime.
struct SliceOverride {
  explicit SliceOverride(qint64 ms) { MediaTreeWidget::setHotFolderSliceOverride(ms); }
  ~SliceOverride() { MediaTreeWidget::setHotFolderSliceOverride(std::nullopt); }
};

// Photos whose files left the hot folder go a slice at a time (here one
// photo a slice), and between slices the document and both lists agree: a
// photo leaves the document and both lists in the same slice, the selection
// never names a row that went, and the current photo moves once, before the
// first slice, to the nearest photo that stays below, else above; with none
// left there is no current photo.
TEST_F(HotFolderList, PhotosLeavingGoASliceAtATimeFromTheDocumentAndBothLists) {
  const SliceOverride onePerSlice(0);
  const auto list = layers->foregroundLayerList();
  MediaTreeWidget exportList(model, DataTypeForegroundLayer, MediaTreeWidget::kToolsetBatchExport);
  exportList.setModel(model, {DataTypeForegroundLayer});
  watched.push_back(&exportList);
  struct Case {
    const char* what;
    int firstGone, lastGone, current;
    const char* next;  // the photo current once they went, or "" for none
  };
  int round = 0;
  for (const Case& c : {Case{"one below stays", 2, 8, 4, "p09"}, Case{"one above stays", 5, 9, 7, "p04"},
                        Case{"none stays", 0, 9, 3, ""}}) {
    SCOPED_TRACE(c.what);
    ++round;
    const QString hot = hotFolder(QStringLiteral("hot%1").arg(round));
    QStringList files;
    for (int i = 0; i < 10; ++i) files << photo(QStringLiteral("hot%1/p%2.png").arg(round).arg(i, 2, 10, QChar('0')));
    chooseFolder(hot);
    ASSERT_TRUE(waitFor([&] { return ids().size() == 10 && !busy(); }));
    QList<QUuid> made;
    for (const QString& file : files) made << list->idsWithPath(QDir::toNativeSeparators(file)).value(0);
    foregrounds->makeCurrent(made[c.current]);
    settle();
    foregrounds->clearSelection();
    for (int i : {c.firstGone + 1, c.current, c.lastGone}) foregrounds->itemForId(made[i])->setSelected(true);
    exportList.itemForId(made[c.lastGone])->setSelected(true);

    for (int i = c.firstGone; i <= c.lastGone; ++i) ASSERT_TRUE(QFile::remove(files[i]));
    heard.records.clear();
    foregrounds->SlotCheckHotFolderDirectory(hot);
    // Wakes the waits below should nothing else come.
    QTimer heartbeat;
    heartbeat.start(50);
    int partial = 0;
    for (int turn = 0; turn < 1000; ++turn) {
      const QList<QUuid> now = ids();
      const QSet<QUuid> held(now.begin(), now.end());
      ASSERT_EQ(rowIds(*foregrounds), held) << "Import list, turn " << turn;
      ASSERT_EQ(rowIds(exportList), held) << "Batch Export list, turn " << turn;
      for (const MediaTreeWidget* tree : {static_cast<const MediaTreeWidget*>(foregrounds.get()),
                                          static_cast<const MediaTreeWidget*>(&exportList)}) {
        for (const QUuid& id : tree->selectedIds()) ASSERT_TRUE(held.contains(id)) << "turn " << turn;
      }
      const QUuid current = layers->currentForegroundId();
      EXPECT_EQ(nameOf(current), *c.next ? QString(c.next) : QStringLiteral("null")) << "turn " << turn;
      if (foregrounds->hotFolderPhotosLeaving() == 0) break;
      ++partial;
      // Until the next slice comes, or the heartbeat.
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    ASSERT_EQ(foregrounds->hotFolderPhotosLeaving(), 0);
    EXPECT_GT(partial, 1) << "removed in one go";
    EXPECT_EQ(ids().size(), std::size_t(10 - (c.lastGone - c.firstGone + 1)));
    // Chosen once for all the removals, not once per photo removed.
    if (*c.next) {
      EXPECT_EQ(heardRecords({DataFieldCurrentLayer}), QStringList({QStringLiteral("1102:1523:%1").arg(c.next)}));
    } else {
      EXPECT_EQ(heardRecords({DataFieldCurrentLayer}), QStringList());
    }
    switchOff();
  }
}

// While a folder of photos leaves, the rows on screen stay where they are,
// with the parts they were built with, until they are the last to go: the
// rows above the screen leave without moving them, and no row passes across
// the screen to be built and laid out, slice after slice.
TEST_F(HotFolderList, RowsOnScreenStayPutUntilTheyAreTheLastToLeave) {
  const SliceOverride onePerSlice(0);
  const QString hot = hotFolder("hot");
  for (int i = 0; i < 40; ++i) photo(QStringLiteral("hot/p%1.png").arg(i, 2, 10, QChar('0')));
  chooseFolder(hot);
  ASSERT_TRUE(waitFor([&] { return ids().size() == 40 && !busy(); }));
  foregrounds->resize(420, 300);
  foregrounds->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(foregrounds.get()));
  // Halfway down, a row cut by the top edge.
  const int rowHeight = foregrounds->visualItemRect(foregrounds->topLevelItem(0)).height();
  ASSERT_GT(rowHeight, 0);
  foregrounds->verticalScrollBar()->setValue(15 * rowHeight + rowHeight / 3);
  QCoreApplication::processEvents();

  // The rows on screen: each with its place and the parts it shows.
  struct OnScreen {
    QUuid id;
    int top;
    QList<QWidget*> parts;
  };
  const auto onScreen = [&] {
    QList<OnScreen> rows;
    const QRect area = foregrounds->viewport()->rect();
    for (QTreeWidgetItem* item = foregrounds->itemAt(area.topLeft()); item; item = foregrounds->itemBelow(item)) {
      const QRect rect = foregrounds->visualItemRect(item);
      if (rect.top() > area.bottom()) break;
      const QUuid id = static_cast<TreeWidgetItem*>(item)->id();
      const ImageLayerTreeWidget* row = foregrounds->rowForId(id);
      rows.append({id, rect.top(), row ? row->findChildren<QWidget*>() : QList<QWidget*>()});
    }
    return rows;
  };
  const QList<OnScreen> before = onScreen();
  ASSERT_GE(before.size(), 3);
  ASSERT_LT(before.front().top, 0);
  QSet<QUuid> shown;
  for (const OnScreen& row : before) {
    ASSERT_FALSE(row.parts.isEmpty());
    shown.insert(row.id);
  }

  for (const QFileInfo& file : QDir(hot).entryInfoList(QDir::Files)) ASSERT_TRUE(QFile::remove(file.filePath()));
  foregrounds->SlotCheckHotFolderDirectory(hot);
  // Wakes the waits below should nothing else come.
  QTimer heartbeat;
  heartbeat.start(50);
  int turns = 0;
  while (foregrounds->hotFolderPhotosLeaving() > qsizetype(shown.size())) {
    ASSERT_LT(++turns, 1000);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const QList<OnScreen> now = onScreen();
    ASSERT_EQ(now.size(), before.size()) << "turn " << turns;
    for (int i = 0; i < now.size(); ++i) {
      EXPECT_EQ(now[i].id, before[i].id) << "row " << i << ", turn " << turns;
      EXPECT_EQ(now[i].top, before[i].top) << "row " << i << ", turn " << turns;
      EXPECT_EQ(now[i].parts, before[i].parts) << "row " << i << " built again, turn " << turns;
    }
    if (HasFailure()) return;
  }
  const QList<QUuid> left = ids();
  EXPECT_EQ(QSet<QUuid>(left.begin(), left.end()), shown) << "the rows on screen were not the last to go";
  ASSERT_TRUE(waitFor([&] { return foregrounds->hotFolderPhotosLeaving() == 0; }));
  EXPECT_TRUE(ids().isEmpty());
  EXPECT_EQ(foregrounds->topLevelItemCount(), 0);
}

// A file written again under the name of a photo still waiting to leave is
// a new picture: when it arrives between slices, the old photo goes at
// once and the new one comes in, read as it now is, in the same place of
// both lists.
TEST_F(HotFolderList, AFileBackUnderTheNameOfAPhotoWaitingToLeaveIsANewPhoto) {
  const SliceOverride onePerSlice(0);
  MediaTreeWidget exportList(model, DataTypeForegroundLayer, MediaTreeWidget::kToolsetBatchExport);
  exportList.setModel(model, {DataTypeForegroundLayer});
  watched.push_back(&exportList);
  const QString hot = hotFolder("hot");
  QStringList files;
  for (int i = 0; i < 10; ++i) files << photo(QStringLiteral("hot/p%1.png").arg(i, 2, 10, QChar('0')));
  chooseFolder(hot);
  ASSERT_TRUE(waitFor([&] { return ids().size() == 10 && !busy(); }));
  const auto list = layers->foregroundLayerList();
  QList<QUuid> made;
  for (const QString& file : files) made << list->idsWithPath(QDir::toNativeSeparators(file)).value(0);

  for (int i = 1; i <= 8; ++i) ASSERT_TRUE(QFile::remove(files[i]));
  foregrounds->SlotCheckHotFolderDirectory(hot);
  ASSERT_GT(foregrounds->hotFolderPhotosLeaving(), 1);
  // The last to go: the slices are far from it when it arrives.
  photo("hot/p08.png", QSize(80, 60), QColor(200, 30, 160));
  // As the worker hands the file over once it is written.
  foregrounds->SlotAddFilesFromHotFolder({files[8]});
  // Turn by turn, to see whether it comes between slices.
  const auto reborn = [&] {
    const QList<QUuid> now = list->idsWithPath(QDir::toNativeSeparators(files[8]));
    return now.size() == 1 && now.front() != made[8];
  };
  QElapsedTimer waited;
  waited.start();
  // Wakes the wait below should nothing else come.
  QTimer heartbeat;
  heartbeat.start(50);
  while (!reborn() && waited.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  ASSERT_TRUE(reborn());
  EXPECT_GT(foregrounds->hotFolderPhotosLeaving(), 0) << "the new photo waited for the old one's slice";
  ASSERT_TRUE(waitFor([&] { return foregrounds->hotFolderPhotosLeaving() == 0 && !busy(); }));
  const auto fresh = list->layer(list->idsWithPath(QDir::toNativeSeparators(files[8])).front());
  EXPECT_EQ(fresh->size(), QSize(80, 60));
  EXPECT_FALSE(layers->foregroundLayer(made[8]));
  const QStringList names = {"p00", "p08", "p09"};
  EXPECT_EQ(order(*foregrounds), names);
  EXPECT_EQ(order(exportList), names);
}

// Photos that arrive together join the document first and are then
// announced to every observer as one group, in the order they arrived,
// without a record for each; both lists lay in their rows in their sorted
// places, the first photo of an empty list is selected and, its thumbnail
// come first, made current.
TEST_F(HotFolderList, PhotosArrivingTogetherAreAnnouncedAsOneGroupInTheirOrder) {
  // Long enough for every arrival to join one slice.
  const SliceOverride oneSlice(60000);
  MediaTreeWidget exportList(model, DataTypeForegroundLayer, MediaTreeWidget::kToolsetBatchExport);
  exportList.setModel(model, {DataTypeForegroundLayer});
  watched.push_back(&exportList);
  QStringList log;
  test::Recorder<> observer(QStringLiteral("observer"), &log);
  observer.setModel(model, {DataTypeForegroundLayer});
  const QString hot = hotFolder("hot");
  chooseFolder(hot);
  QStringList files;
  for (const char* name : {"c", "a", "e", "b", "d"}) files << photo(QStringLiteral("hot/%1.png").arg(name));
  foregrounds->SlotAddFilesFromHotFolder(files);
  ASSERT_TRUE(waitFor([&] { return ids().size() == 5 && !busy(); }));

  EXPECT_EQ(log.filter("observer:group").size(), 1) << log.join(' ').toStdString();
  EXPECT_TRUE(log.filter("nsert").isEmpty()) << log.join(' ').toStdString();
  ASSERT_EQ(observer.groups.size(), 1u);
  const NotificationGroup& group = observer.groups.front();
  EXPECT_EQ(group.type, DataTypeForegroundLayer);
  QStringList announced;
  for (const QUuid& id : group.ids.value(GroupInserted)) announced << nameOf(id);
  EXPECT_EQ(announced, QStringList({"c", "a", "e", "b", "d"}));
  const QStringList sorted = {"a", "b", "c", "d", "e"};
  EXPECT_EQ(order(*foregrounds), sorted);
  EXPECT_EQ(order(exportList), sorted);
  ASSERT_EQ(foregrounds->selectedIds().size(), 1);
  EXPECT_EQ(nameOf(foregrounds->selectedIds().front()), "c");
  EXPECT_EQ(nameOf(layers->currentForegroundId()), "c");
  for (const QUuid& id : ids()) {
    EXPECT_EQ(exportList.rowForId(id)->thumbnailResult(), 1000) << nameOf(id).toStdString();
  }
}

}  // namespace

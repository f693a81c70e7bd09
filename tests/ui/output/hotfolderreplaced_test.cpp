// A photo of the hot folder whose file is replaced under its name while the
// automatic export runs, as camera software that reuses names does: the
// export folder must follow the list, with the new picture under the same
// output name, written once for each replacement.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "app/project/exportsettings.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/layermanager.h"
#include "ui/media/mediatreewidget.h"
#include "ui/media/multipleimport.h"
#include "ui/output/exportthread.h"
#include "ui/output/multipleexport.h"
#include "hotfolderexporttestsupport.h"
#include "outputtestsupport.h"
#include "../model/modeltestsupport.h"
#include "../scriptedprompter.h"
#include "../../app/filetimestestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

QByteArray shot(std::uint8_t red, const char* format = "JPEG") { return test::hotFolderShot(red, format); }

class HotFolderReplaced : public test::HotFolderExportTest {};

TEST_F(HotFolderReplaced, APhotoReplacedUnderItsNameIsExportedAgainOncePerReplacement) {
  // What the new pictures look like once exported, each under a name of
  // its own.
  const QByteArray second = shot(120), third = shot(250);
  dropAndExport("second.jpg", second);
  dropAndExport("third.jpg", third);
  const QUuid id = dropAndExport("SPORT_0005.jpg", shot(180));
  ASSERT_FALSE(id.isNull());
  ASSERT_NE(exported("SPORT_0005"), exported("second"));
  const QString photo = QDir(hot).filePath("SPORT_0005.jpg");

  // Another file renamed over the name (mv -f).
  const QString staged = fixture.path("incoming.jpg");
  ASSERT_TRUE(app::test::writeFile(staged, second));
  ASSERT_EQ(std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(photo).constData()), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return written.value(id) == 2; }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return list()->layer(id)->isExported(); }, 30000));
  EXPECT_EQ(exported("SPORT_0005"), exported("second"));

  // The same file written over in place.
  {
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(third), third.size());
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return written.value(id) == 3; }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return list()->layer(id)->isExported(); }, 30000));
  EXPECT_EQ(exported("SPORT_0005"), exported("third"));

  // No more than once per replacement, and one file per photo.
  QTest::qWait(1500);
  EXPECT_EQ(written.value(id), 3);
  EXPECT_EQ(list()->layers().size(), 3u);
  EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name),
            (QStringList{"Ev_SPORT_0005.png", "Ev_second.png", "Ev_third.png"}));
}

// A change of a photo's metadata alone is no new picture: a backup's
// hard-link snapshot of the folder (cp -al), permissions changed, a hard
// link made elsewhere, the photo's own times set again (touch -r). Each
// moves only the status-change time; none of the photos is read or exported
// again, and none loses its exported mark. A photo rewritten in place at
// its length, its times put back, is another picture and is exported again.
// Its writer keeps it open, so that the watch of written files does not hurry
// it: were the others taken for new pictures, they would settle no later
// than it and be read again before its export is written.
TEST_F(HotFolderReplaced, AChangeOfItsMetadataAloneExportsAPhotoNoSecondTime) {
  test::Recorder<> heard(QStringLiteral("heard"), nullptr);
  heard.setModel(fixture.model, {DataTypeForegroundLayer});
  const QStringList unchanged = {"plain.jpg", "readonly.jpg", "linked.jpg", "touched.jpg"};
  QHash<QString, QUuid> ids;
  for (int i = 0; i < unchanged.size(); ++i) ids[unchanged[i]] = dropAndExport(unchanged[i], shot(100 + 30 * i));
  const QByteArray before = shot(60, "BMP"), after = shot(250, "BMP");
  ASSERT_EQ(before.size(), after.size());
  // What the new picture looks like once exported.
  dropAndExport("reference.bmp", after);
  const QUuid rewrittenId = dropAndExport("rewritten.bmp", before);
  ASSERT_NE(exported("rewritten"), exported("reference"));
  // What the photos hold is read once they are taken, off their way.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !imports.tree()->isReadingHotFolderPhotos(); }, 30000));
  const QString rewritten = QDir(hot).filePath("rewritten.bmp");
  const auto pathOf = [this](const QString& name) { return QDir(hot).filePath(name); };
  const auto statusOf = [](const QString& path) {
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    return status;
  };
  QHash<QString, struct stat> was;
  for (const QString& name : unchanged + QStringList{"rewritten.bmp"}) {
    ASSERT_TRUE(app::test::untilFileTimesMove(pathOf(name)));
    was.insert(name, statusOf(pathOf(name)));
  }
  heard.records.clear();

  // All in one go: the folder is compared once, with every change made. As
  // the tools do it, without starting them: the sanitizers' run of these
  // tests is one process, which must not fork.
  const auto linkTo = [](const QString& from, const QString& to) {
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
  };
  // cp -al hot snapshot
  const QString snapshot = fixture.path("snapshot");
  ASSERT_TRUE(QDir().mkpath(snapshot));
  for (const QString& name : QDir(hot).entryList(QDir::Files)) {
    ASSERT_TRUE(linkTo(pathOf(name), QDir(snapshot).filePath(name)));
  }
  // chmod 0444 readonly.jpg
  ASSERT_EQ(::chmod(QFile::encodeName(pathOf("readonly.jpg")).constData(), 0444), 0);
  // ln linked.jpg elsewhere/
  const QString elsewhere = fixture.path("elsewhere");
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  ASSERT_TRUE(linkTo(pathOf("linked.jpg"), QDir(elsewhere).filePath("linked.jpg")));
  // touch -r touched.jpg touched.jpg
  const timespec own[2] = {was["touched.jpg"].st_atim, was["touched.jpg"].st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(pathOf("touched.jpg")).constData(), own, 0), 0);
  QFile writer(rewritten);
  ASSERT_TRUE(writer.open(QIODevice::ReadWrite));
  ASSERT_EQ(writer.write(after), after.size());
  ASSERT_TRUE(writer.flush());
  const timespec times[2] = {was["rewritten.bmp"].st_atim, was["rewritten.bmp"].st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(rewritten).constData(), times, 0), 0);
  for (auto it = was.cbegin(); it != was.cend(); ++it) {
    SCOPED_TRACE(it.key().toStdString());
    const struct stat now = statusOf(pathOf(it.key()));
    ASSERT_EQ(now.st_size, it->st_size);
    ASSERT_EQ(now.st_mtim.tv_sec, it->st_mtim.tv_sec);
    ASSERT_EQ(now.st_mtim.tv_nsec, it->st_mtim.tv_nsec);
    ASSERT_TRUE(now.st_ctim.tv_sec != it->st_ctim.tv_sec || now.st_ctim.tv_nsec != it->st_ctim.tv_nsec);
  }

  ASSERT_TRUE(QTest::qWaitFor([&] { return written.value(rewrittenId) == 2; }, 30000)) << "the rewrite was missed";
  ASSERT_TRUE(QTest::qWaitFor([&] { return list()->layer(rewrittenId)->isExported(); }, 30000));
  EXPECT_EQ(exported("rewritten"), exported("reference")) << "the old picture was kept";
  for (const QString& name : unchanged) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(written.value(ids[name]), 1) << "exported again";
    EXPECT_TRUE(list()->layer(ids[name])->isExported());
    for (const Notification& n : heard.records) {
      if (n.id != ids[name]) continue;
      EXPECT_NE(n.field, DataFieldImageEditedOutside) << "read again";
      EXPECT_FALSE(n.field == DataFieldExported && !n.value.toBool()) << "its exported mark was cleared";
    }
  }
  EXPECT_EQ(list()->layers().size(), 6u);
}

// A hot folder deleted and made again at its path before the program looks,
// or renamed away and another made there, is a new folder, watched as such,
// whether or not the file system gave it the inode number of the one that
// went: a photo copied in afterwards arrives and is exported once, and
// written over in place it is read and exported again, also when its writer
// put its length and modification time back. While another program keeps
// the old folder open (its working folder, say), the system tells of its
// end only once that program lets go, and gives the new folder another inode
// number: that number alone tells the two apart, and the watch of written
// files must follow the new one.
TEST_F(HotFolderReplaced, AFolderMadeAgainBeforeTheProgramLooksIsWatchedAsANewOne) {
  struct Case {
    const char* what;
    bool renamed;  // else deleted with everything in it
    bool heldOpen;  // by another program while it goes and the new one is used
  };
  // Of one length, as the files of BMPs of one size are.
  const QByteArray second = shot(120, "BMP"), third = shot(250, "BMP");
  ASSERT_EQ(second.size(), third.size());
  int round = 0;
  for (const Case& c : {Case{"deleted", false, false}, Case{"renamed away", true, false},
                        Case{"deleted while another program keeps it open", false, true}}) {
    SCOPED_TRACE(c.what);
    ++round;
    const auto named = [round](const char* base) { return QStringLiteral("%1%2").arg(base).arg(round); };
    dropAndExport(named("first") + ".jpg", shot(60));
    struct HeldOpen {
      int fd = -1;
      ~HeldOpen() {
        if (fd >= 0) ::close(fd);
      }
    } holder;
    struct stat old {};
    ASSERT_EQ(::stat(QFile::encodeName(hot).constData(), &old), 0);
    if (c.heldOpen) {
      holder.fd = ::open(QFile::encodeName(hot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_GE(holder.fd, 0);
    }
    // In one go: no event is served in between.
    if (c.renamed) {
      ASSERT_TRUE(QDir().rename(hot, hot + named("-away")));
    } else {
      ASSERT_TRUE(QDir(hot).removeRecursively());
    }
    ASSERT_TRUE(QDir().mkdir(hot));
    if (c.heldOpen) {
      struct stat made {};
      ASSERT_EQ(::stat(QFile::encodeName(hot).constData(), &made), 0);
      ASSERT_EQ(made.st_dev, old.st_dev);
      ASSERT_NE(made.st_ino, old.st_ino);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return list()->layers().empty(); }, 30000))
        << "the folder that went was not seen";
    const auto watched = [this] { return imports.tree()->hotFolderState() == HotFolderState::Watched; };
    EXPECT_TRUE(QTest::qWaitFor(watched, 30000)) << "the new folder is not watched";

    dropAndExport(named("second") + ".bmp", second);
    dropAndExport(named("third") + ".bmp", third);
    const QString shotName = named("SPORT_000");
    const QUuid id = dropAndExport(shotName + ".bmp", shot(180, "BMP"));
    ASSERT_FALSE(id.isNull());
    ASSERT_NE(exported(shotName), exported(named("third")));
    const QString photo = QDir(hot).filePath(shotName + ".bmp");
    const QByteArray encoded = QFile::encodeName(photo);

    // Written over in place.
    {
      QFile file(photo);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      ASSERT_EQ(file.write(third), third.size());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.value(id) == 2; }, 30000)) << "not exported again";
    ASSERT_TRUE(QTest::qWaitFor([&] { return list()->layer(id)->isExported(); }, 30000));
    EXPECT_EQ(exported(shotName), exported(named("third")));

    // Written over in place at the same length, its time put back.
    struct stat before {};
    ASSERT_EQ(::stat(encoded.constData(), &before), 0);
    {
      QFile file(photo);
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      ASSERT_EQ(file.write(second), second.size());
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, encoded.constData(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(encoded.constData(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.value(id) == 3; }, 30000)) << "the old picture was kept";
    ASSERT_TRUE(QTest::qWaitFor([&] { return list()->layer(id)->isExported(); }, 30000));
    EXPECT_EQ(exported(shotName), exported(named("second")));

    QTest::qWait(1500);
    EXPECT_EQ(written.value(id), 3);
    EXPECT_EQ(list()->layers().size(), 3u);
    EXPECT_TRUE(watched()) << "the new folder is not watched";
  }
}

}  // namespace

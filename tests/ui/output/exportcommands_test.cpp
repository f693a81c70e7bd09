/*
 * Runs the export commands against real files in each fixture's folder and checks what reaches the
 * disk, the model's notifications and the remembered folders. Dialogs are answered by a scripted
 * prompter: a test queues file names and button presses before it calls a command, then compares
 * the log of what was asked. The commands have finished their job when they return, so results are
 * read straight afterwards. Settings are reached through static functions and outlive a fixture,
 * so a folder stored by one test can be seen by the next.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

#include "app/project/canvas.h"
#include "app/project/exportsettings.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/layermanager.h"
#include "ui/base/settings.h"
#include "ui/output/exportcommands.h"
#include "outputtestsupport.h"
#include "../model/modeltestsupport.h"
#include "../scriptedprompter.h"

using namespace mtr::ui::common;
using mtr::ui::common::test::ExportFixture;

namespace {

std::shared_ptr<mtr::app::ForegroundImageLayer> foregroundOf(ExportFixture& f) {
  return f.project->layerManager()->foregroundLayer(f.foregroundId());
}

// Names the format Magick++ finds on reading the file back. A file that is not there is answered
// first, because read() would throw for it and the test would lose the plain comparison.
std::string readBackFormat(const QString& path) {
  if (!QFile::exists(path)) return "missing";
  Magick::Image image;
  image.read(path.toStdString());
  return image.magick();
}

// The hex escape stops at P, which is no hex digit, so the literal holds exactly the 8 bytes given
// as the length.
const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

}  // namespace

TEST(ExportCommands, ExportCanvasWritesTheChosenFileAndMarksThePhotoExported) {
  struct Case {
    const char* typed;
    const char* written;
  };
  // With format 4 the written file is a JPEG. An extension that already fits is kept in the case
  // it was typed, a bare name gets .jpg, and a foreign extension is added to, not replaced: x.png
  // becomes x.png.jpg.
  const Case cases[] = {{"X.JPG", "X.JPG"}, {"x", "x.jpg"}, {"x.png", "x.png.jpg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ExportFixture f;
    f.project->exportSettings().setFormat(4);
    test::Recorder<> records("views", nullptr);
    records.setModel(f.model, {DataTypeForegroundLayer});
    test::ScopedPrompter prompts;
    prompts->files.push_back(f.path(c.typed));
    exportCanvas(f.model, nullptr);

    EXPECT_EQ(prompts->log, QStringList{"save:Save Image As"});
    EXPECT_EQ(readBackFormat(f.path(c.written)), "JPEG");
    EXPECT_TRUE(foregroundOf(f)->isExported());
    EXPECT_EQ(Settings::stringValue("RecentFolders", "export"), f.folder.path());
    // Asserted, not just expected, because the lines below index the list. The order matters too:
    // the job is reported as ended before the photo is reported as exported.
    ASSERT_EQ(records.records.size(), 3u);
    EXPECT_EQ(records.records[0].field, DataFieldJobRunning);
    EXPECT_TRUE(records.records[0].value.toBool());
    EXPECT_EQ(records.records[1].field, DataFieldJobRunning);
    EXPECT_FALSE(records.records[1].value.toBool());
    EXPECT_EQ(records.records[2].field, DataFieldExported);
    EXPECT_EQ(records.records[2].id, f.foregroundId());
    EXPECT_TRUE(records.records[2].value.toBool());
  }
}

// Typed without its extension in the photo's own folder, the photo's name
// names the camera's original once completed: it is asked about before the
// export replaces it. No shows the dialog again at the completed name; a
// Yes replaces another picture of that name.
TEST(ExportCommands, ANameTypedWithoutTheExtensionIsAskedAboutBeforeThatFileIsReplaced) {
  ExportFixture f;
  f.project->exportSettings().setFormat(4);
  const QByteArray original = mtr::app::test::readFile(f.photo);
  test::ScopedPrompter prompts;
  // The second, empty answer cancels the dialog that comes back after No; without it the export
  // would ask again with nothing queued.
  prompts->files = {f.path("photo"), QString()};
  prompts->buttons.push_back(QMessageBox::No);
  exportCanvas(f.model, nullptr);
  EXPECT_EQ(prompts->log, (QStringList{"save:Save Image As",
                                       "message:photo.jpg already exists.\nDo you want to replace it?",
                                       "save:Save Image As"}));
  ASSERT_EQ(prompts->starts.size(), 2);
  EXPECT_EQ(prompts->starts[1], f.photo);
  EXPECT_TRUE(mtr::app::test::readFile(f.photo) == original);
  EXPECT_FALSE(foregroundOf(f)->isExported());

  const QString earlier = f.path("earlier.jpg");
  ASSERT_TRUE(mtr::app::test::writeFile(earlier, "earlier"));
  // The log keeps growing over the prompter's life, so it is emptied for the second half to be
  // compared as a whole.
  prompts->log.clear();
  prompts->files.push_back(f.path("earlier"));
  prompts->buttons.push_back(QMessageBox::Yes);
  exportCanvas(f.model, nullptr);
  EXPECT_EQ(prompts->log, (QStringList{"save:Save Image As",
                                       "message:earlier.jpg already exists.\nDo you want to replace it?"}));
  EXPECT_EQ(readBackFormat(earlier), "JPEG");
  EXPECT_TRUE(foregroundOf(f)->isExported());
  Settings::setStringValue("RecentFolders", "export", QString());
}

TEST(ExportCommands, ACancelledDialogWritesAndStoresNothing) {
  ExportFixture f;
  // A folder no dialog here returns: reading it back unchanged shows that the cancelled export
  // stored nothing.
  Settings::setStringValue("RecentFolders", "export", "/nowhere");
  test::ScopedPrompter prompts;
  prompts->files.push_back(QString());
  exportCanvas(f.model, nullptr);
  prompts->files.push_back(QString());
  EXPECT_TRUE(chooseExportFolder(nullptr, "autoExport").isNull());
  EXPECT_EQ(Settings::stringValue("RecentFolders", "export"), "/nowhere");
  EXPECT_FALSE(foregroundOf(f)->isExported());
  EXPECT_EQ(QDir(f.folder.path()).entryList(QDir::Files).size(), 1);  // the photo

  // The chosen folder is stored under the key passed in, so autoExport and export are remembered
  // apart.
  prompts->files.push_back(f.folder.path());
  EXPECT_EQ(chooseExportFolder(nullptr, "autoExport"), f.folder.path());
  EXPECT_EQ(Settings::stringValue("RecentFolders", "autoExport"), f.folder.path());
  Settings::setStringValue("RecentFolders", "export", QString());
}

// The message says why, so that the user knows what to mend.
TEST(ExportCommands, AFailedExportKeepsTheFileTheUserMeantToReplaceAndSaysWhy) {
  struct Case {
    const char* name;
    bool readOnly;  // else the disk fills up while writing
    QString why;
  };
  // The full disk is played by a file-size limit. A write past such a limit fails with EFBIG, so
  // that error's text is the reason expected.
  const Case cases[] = {
      {"a full disk", false, QString::fromLocal8Bit(std::strerror(EFBIG))},
      {"a file the user made read-only", true, "The file there is read-only: it was not replaced."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A picture far larger than the copy of the document the job renders,
    // so that the limit below stops the picture's write, not the copy's.
    ExportFixture f(400, 300);
    const QString earlier = f.path("earlier.png");
    ASSERT_TRUE(mtr::app::test::writeFile(earlier, "earlier"));
    if (c.readOnly) {
      // A file's own mode does not stop another file being renamed over it, as that needs only
      // write access to the folder. The export has to notice the read-only mode itself.
      ASSERT_EQ(::chmod(QFile::encodeName(earlier).constData(), 0444), 0);
    }
    test::ScopedPrompter prompts;
    prompts->files.push_back(earlier);
    prompts->buttons.push_back(QMessageBox::Ok);
    {
      // The limit lives only in this block, so it is lifted before the checks below. It is 65536
      // bytes, and the read-only case runs without it.
      std::optional<test::FileSizeLimit> limit;
      if (!c.readOnly) limit.emplace(64 * 1024);
      exportCanvas(f.model, nullptr);
    }
    // One save dialog and one failure message: the name was typed with its extension, so no
    // question about replacing comes between them.
    ASSERT_EQ(prompts->log.size(), 2);
    EXPECT_EQ(prompts->log[1], "message:The following image could not be saved:\n\n" + earlier + "\n\n" + c.why);
    EXPECT_EQ(mtr::app::test::readFile(earlier), QByteArray("earlier"));
    EXPECT_FALSE(foregroundOf(f)->isExported());
    EXPECT_FALSE(isExportJobRunning());
  }
}

// A photo that cannot be read gives no picture (not the background alone):
// nothing is written, and the message says the photo is the cause.
TEST(ExportCommands, APhotoThatCannotBeReadIsNotExportedAndTheMessageSaysWhy) {
  ExportFixture f;
  // Spoiled after the fixture has built its project around the photo, so it is the export that
  // meets the unreadable file.
  test::spoil(f.photo);
  const QString target = f.path("out.png");
  test::ScopedPrompter prompts;
  prompts->files.push_back(target);
  prompts->buttons.push_back(QMessageBox::Ok);
  exportCanvas(f.model, nullptr);
  ASSERT_EQ(prompts->log.size(), 2);
  EXPECT_EQ(prompts->log[1], "message:The following image could not be saved:\n\n" + target + "\n\nThe photo " +
                                 f.photo + " cannot be read.");
  EXPECT_FALSE(QFile::exists(target));
  EXPECT_FALSE(foregroundOf(f)->isExported());
}

TEST(ExportCommands, EditsDuringTheJobDoNotReachTheFile) {
  ExportFixture f(900, 600);
  const auto foreground = foregroundOf(f);
  test::ScopedPrompter prompts;
  // The first export learns the photo's resolution; the second is the
  // picture an unedited export gives.
  prompts->files.push_back(f.path("first.png"));
  exportCanvas(f.model, nullptr);
  prompts->files.push_back(f.path("quiet.png"));
  exportCanvas(f.model, nullptr);

  // The user goes on editing once the job has started.
  test::Recorder<> records("views", nullptr);
  records.setModel(f.model, {DataTypeForegroundLayer});
  int edits = 0;
  // Called from inside exportCanvas when the job reports that it is running. The report of its end
  // is ignored, which is why one export gives exactly one round of edits.
  records.onNotified = [&](const Notification& n) {
    if (n.field != DataFieldJobRunning || !n.value.toBool()) return;
    foreground->setDpiX(999);
    f.project->canvas().setDpi(999);
    f.project->exportSettings().setFormat(4);
    f.model->notifyForegroundRenderChanged(1001);
    ++edits;
  };
  prompts->files.push_back(f.path("busy.png"));
  exportCanvas(f.model, nullptr);
  EXPECT_EQ(edits, 1);
  // Had the job read the live document, the 999 dpi or the JPEG format would make these bytes
  // differ.
  EXPECT_EQ(mtr::app::test::readFile(f.path("busy.png")), mtr::app::test::readFile(f.path("quiet.png")));
}

TEST(ExportCommands, SendBackReplacesTheHandOverFileInOneStep) {
  ExportFixture f(900, 600);
  const QByteArray before = mtr::app::test::readFile(f.photo);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<int> reads{0};
  // Reads the photo over and over while the main thread exports onto the same path.
  std::thread reader([&] {
    while (!done) {
      const QByteArray now = mtr::app::test::readFile(f.photo);
      ++reads;
      // Whole means the old bytes, or a PNG from its signature to IEND, the chunk that closes it.
      // An empty read is neither, so a file caught just after truncation counts as torn.
      const bool whole = now == before || (now.startsWith(kPngSignature) && now.contains("IEND"));
      if (!whole) ++torn;
    }
  });
  test::ScopedPrompter prompts;
  exportToImageEditor(f.model, nullptr);
  done = true;
  reader.join();
  EXPECT_TRUE(prompts->log.isEmpty());
  EXPECT_EQ(torn, 0);
  // Without a single read, the zero count of torn files would prove nothing.
  EXPECT_GT(reads, 0);
  Magick::Image back;
  back.read(f.photo.toStdString());
  // The contents are PNG although the path still ends in .jpg.
  EXPECT_EQ(back.magick(), "PNG");
  EXPECT_TRUE(back.matte());
  EXPECT_EQ(back.depth(), 8u);
  // Hidden files are counted as well, so a leftover temporary file with a leading dot would show.
  EXPECT_EQ(QDir(f.folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(ExportCommands, AFailedSendBackDeletesTheHandOverFile) {
  ExportFixture f;
  test::ScopedPrompter prompts;
  prompts->buttons.push_back(QMessageBox::Ok);
  {
    // At 100 bytes the picture cannot be written in full. Unlike a failed exportCanvas, which
    // keeps the earlier file, a failed send back leaves none at the path.
    test::FileSizeLimit limit(100);
    exportToImageEditor(f.model, nullptr);
  }
  EXPECT_EQ(prompts->log, QStringList{"message:Mattora failed to export the image back to Photoshop"});
  EXPECT_FALSE(QFile::exists(f.photo));
}

// Both kinds of slash become underscores, so a name cannot lead into another folder. Dots stay
// within a longer name, but a bare .. would mean the parent folder and becomes a single
// underscore.
TEST(ExportCommands, LayerNamesBecomePlainFileNames) {
  EXPECT_EQ(plainFileName("../../etc/passwd"), ".._.._etc_passwd");
  EXPECT_EQ(plainFileName(".."), "_");
  EXPECT_EQ(plainFileName("Portrait (2)"), "Portrait (2)");
  EXPECT_EQ(plainFileName("a\\b"), "a_b");
}

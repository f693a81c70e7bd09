// What a writer killed half-way through leaves beside its target, and what
// the next writer of that name, or the opening of a project, does with it:
// a temporary file no running writer holds goes, however new; one that a
// writer in another process is still writing stays, and that writer still
// puts its file in place.

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/files/binaryfilewriter.h"
#include "imagefiletestsupport.h"
#include "writerprocess.h"

namespace mtr::app {
namespace {

class KilledWriterTest : public ::testing::Test {
protected:
  QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }
  // The folder's files, hidden ones too, by name: "a, b".
  std::string entries() const {
    return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name).join(", ").toStdString();
  }
  QStringList temporariesOf(const QString& name) const {
    return QDir(dir_.path()).entryList({BinaryFileWriter::temporaryPrefix(name) + "*"}, QDir::Files | QDir::Hidden);
  }

  QTemporaryDir dir_;
};

// Killed while its file was half-written, and the name written again at
// once: by the same program started anew, whose start may fall in the very
// second the file was last written to, or by a window that was running all
// along; or the project it belongs to opened.
TEST_F(KilledWriterTest, AKilledWritersTemporaryGoesWithTheNextWriteOfItsNameAtOnce) {
  struct Case {
    const char* name;
    // What comes next; false when it failed.
    std::function<bool(const QString& target)> next;
    QByteArray left;  // what the target then holds
  };
  const auto writeAgain = [](const QString& target) {
    BinaryFileWriter writer(target, BinaryFileWriter::ReplaceLink);
    return writer.write("again", 5) && writer.commit();
  };
  const auto openProject = [](const QString& target) {
    BinaryFileWriter::removeStaleTemporaries(target);
    return true;
  };
  const Case cases[] = {
      {"written again", writeAgain, "again"},
      {"swept as its project opens", openProject, "before"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = QStringLiteral("picture%1.png").arg(++number);
    const QString target = path(name);
    ASSERT_TRUE(test::writeFile(target, "before"));
    {
      test::WriterInAnotherProcess killed(target, 4 << 20);
      ASSERT_TRUE(killed.writing());
      ASSERT_EQ(temporariesOf(name).size(), 1);
      ASSERT_TRUE(killed.kill());
    }
    // Nothing half-written under the name.
    EXPECT_EQ(test::readFile(target), QByteArray("before"));
    ASSERT_EQ(temporariesOf(name).size(), 1) << "the killed writer left nothing to sweep";
    ASSERT_TRUE(c.next(target));
    EXPECT_EQ(test::readFile(target), c.left);
    EXPECT_TRUE(temporariesOf(name).isEmpty()) << "the killed writer's file outlived the next write: " << entries();
  }
  EXPECT_EQ(entries(), "picture1.png, picture2.png");
}

// Another window writing the same name right now: the sweep of a write of
// it here leaves that window's file alone, and both writes land, the later
// commit last.
TEST_F(KilledWriterTest, AWriterAtWorkInAnotherProcessKeepsItsFileThroughASweep) {
  const QString target = path(QStringLiteral("shared.png"));
  test::WriterInAnotherProcess other(target, 1 << 20);
  ASSERT_TRUE(other.writing());
  const QStringList theirs = temporariesOf(QStringLiteral("shared.png"));
  ASSERT_EQ(theirs.size(), 1);
  {
    BinaryFileWriter writer(target, BinaryFileWriter::ReplaceLink);
    ASSERT_TRUE(writer.write("mine", 4));
    BinaryFileWriter::removeStaleTemporaries(target);
    ASSERT_TRUE(writer.commit());
  }
  EXPECT_EQ(test::readFile(target), QByteArray("mine"));
  EXPECT_TRUE(temporariesOf(QStringLiteral("shared.png")) == theirs) << entries();
  ASSERT_TRUE(other.finish());
  const QByteArray written = test::readFile(target);
  EXPECT_EQ(written.size(), (1 << 20) + 3);
  EXPECT_TRUE(written.endsWith("hend"));
  EXPECT_EQ(entries(), "shared.png");
}

}  // namespace
}  // namespace mtr::app

/*
 * Calls the shared UI helpers directly and compares their results with fixed tables and values:
 * path suffixes, version and file name rules, zoom presets, cached text files, the override cursor
 * and fonts. Two of the helpers keep state between calls. The text cache remembers what it found
 * for a path, so its test works in a fresh temporary folder. The override cursor belongs to the
 * whole application, so its test starts and ends with none set. The font checks ask both what a
 * font requests and what the system resolves it to.
 */
#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

#include "ui/base/theme.h"

using namespace mtr::ui::common;

TEST(FileTypes, SuffixesAreComparedLowerCasedAndRefusedOnesAreNotOpenable) {
  struct Case {
    const char* path;
    bool project;
    bool openable;
    bool image;
    bool handOver;
  };
  // A project suffix does not imply an openable one: mtr4 and mtr3 are recognised but refused.
  // Only the last suffix counts, so b.mtr6pro.bak is no project.
  const Case cases[] = {
      {"/a/b.MTR6", true, true, false, false},      {"/a/b.mtr6pro", true, true, false, false},
      {"/a/b.mtr3pro", true, true, false, false},   {"/a/b.mtr4", true, false, false, false},
      {"/a/b.Mtr3", true, false, false, false},     {"/a/b.mtr6pro.bak", false, false, false, false},
      {"/a/b.JPEG", false, false, true, false},     {"/a/b.tga", false, false, false, false},
      {"/a/b.tiff", false, false, true, false},     {"/a/b.MtrPlugTmp", false, false, false, true},
      {"/a/noSuffix", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Seeded with the opposite of the expected answer, so the check fails if isProjectFile returns
    // without writing its output argument.
    bool openable = !c.openable;
    EXPECT_EQ(isProjectFile(QString::fromLatin1(c.path), openable), c.project);
    EXPECT_EQ(openable, c.openable);
    EXPECT_EQ(isImageFile(QString::fromLatin1(c.path)), c.image);
    EXPECT_EQ(isPluginHandOverFile(QString::fromLatin1(c.path)), c.handOver);
  }
  // The hot folder has its own list: TGA passes here although isImageFile refuses b.tga above.
  EXPECT_TRUE(isHotFolderImageSuffix(QStringLiteral("TGA")));
  EXPECT_TRUE(isHotFolderImageSuffix(QStringLiteral("jpg")));
  EXPECT_FALSE(isHotFolderImageSuffix(QStringLiteral("gif")));
}

TEST(Names, VersionAndFileNamePattern) {
  EXPECT_EQ(applicationVersionText(true), QStringLiteral("6.0.0024"));
  EXPECT_EQ(applicationVersionText(false), QStringLiteral("600024"));
  // Anchored so that the whole name has to match; otherwise the valid "a" in "a/b" would count as
  // a hit.
  const QRegularExpression pattern(QRegularExpression::anchoredPattern(fileNameRegExp().pattern()));
  EXPECT_TRUE(pattern.match(QStringLiteral("Shoot 2026 (final)")).hasMatch());
  // The literal "a\x01" "b" is split because b is a hex digit: written together, the escape would
  // read as the single character 0x1B.
  for (const char* bad : {"a/b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a\\b", "a|b", "a\tb", "a\x01" "b", "a\x7f"}) {
    EXPECT_FALSE(pattern.match(QString::fromLatin1(bad)).hasMatch()) << bad;
  }
  ASSERT_EQ(zoomPresets().size(), 24u);
  EXPECT_TRUE(std::is_sorted(zoomPresets().begin(), zoomPresets().end()));
  // As the presets are sorted, these six are the first six entries.
  EXPECT_EQ(std::count_if(zoomPresets().begin(), zoomPresets().end(), [](float z) { return z < minimumZoom(); }), 6);
}

TEST(ReadTextFileCached, AMissKeepsReadingEmptyAfterTheFileAppears) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("late.css"));
  EXPECT_TRUE(readTextFileCached(path).isEmpty());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("QWidget { color: red; }");
  file.close();
  // The first read stored the miss, so the file written since then is not looked at.
  EXPECT_TRUE(readTextFileCached(path).isEmpty());

  const QString other = dir.filePath(QStringLiteral("early.css"));
  QFile first(other);
  ASSERT_TRUE(first.open(QIODevice::WriteOnly));
  first.write("one");
  first.close();
  EXPECT_EQ(readTextFileCached(other), QStringLiteral("one"));
  // The new text has the same length as the old one, and the read below still gives the first
  // content.
  ASSERT_TRUE(first.open(QIODevice::WriteOnly | QIODevice::Truncate));
  first.write("two");
  first.close();
  EXPECT_EQ(readTextFileCached(other), QStringLiteral("one"));
}

// Qt keeps override cursors on a stack, and each set normally needs its own restore. Three sets
// followed by one restore must leave nothing behind, so the helpers change the top entry instead
// of pushing another.
TEST(OverrideCursor, HelpersNeverStack) {
  ASSERT_EQ(QApplication::overrideCursor(), nullptr);
  setOrChangeOverrideCursorShape(Qt::WaitCursor);
  setOrChangeOverrideCursorShape(Qt::BusyCursor);
  setOrChangeOverrideCursor(QCursor(Qt::ArrowCursor));
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
  restoreOverrideCursor();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(ThemeFonts, FamilyWeightAndSubstitution) {
  // Has to come before the QFontInfo checks, which depend on the substitutions; family() only
  // repeats the name that was asked for.
  installFontSubstitutions();
  const QFont demi = Theme::demiBoldFont(12);
  EXPECT_EQ(demi.family(), QStringLiteral("Trebuchet MS"));
  EXPECT_EQ(demi.pixelSize(), 12);
  EXPECT_EQ(demi.weight(), QFont::DemiBold);
  EXPECT_EQ(Theme::font(11).weight(), QFont::Normal);
  // What the font system really resolves, not only the substitution table.
  EXPECT_EQ(QFontInfo(Theme::font(12)).family(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Arial"))).family(), QStringLiteral("Liberation Sans"));
  EXPECT_EQ(Theme::highlightBlue(50), QColor(46, 103, 183, 50));
}


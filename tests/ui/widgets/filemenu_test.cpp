// The file menu's widgets: the recent-projects list against the settings,
// and the placard and light controls' drawing.

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

#include "kittestsupport.h"
#include "ui/base/settings.h"
#include "ui/base/theme.h"
#include "ui/widgets/filemenu.h"
#include "../userfolders.h"

using namespace mtr::ui::common;

namespace {

// Checks the recent-projects list against the stored "MRU"/"Project" setting, and the sizes and
// painted pixels of the other file-menu widgets. The list tests create real files in a temporary
// folder, write their paths to the setting, call reload() and read back both the rows and the
// setting. That setting is shared state, so each list test writes it before it reloads. The
// drawing tests grab a widget into an image and sample single pixels.
const mtr::ui::common::test::UserFolders kFolders("ui-widgets");

// Opening for writing creates an empty file, which the QFile destructor closes on return. The path
// is absolute because the tests compare it with the rows and the setting as plain text.
QString touch(const QTemporaryDir& dir, const QString& name) {
  QFile file(dir.filePath(name));
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  return QFileInfo(file).absoluteFilePath();
}

}  // namespace

TEST(FileMenuRecentListWidget, ReloadDropsVanishedAndFolderEntriesAndWritesTheListBack) {
  QTemporaryDir dir;
  const QString a = touch(dir, "a.mtr6pro"), b = touch(dir, "b.mtr6pro");
  const QString gone1 = dir.filePath("gone1.mtr6pro"), gone2 = dir.filePath("gone2.mtr6pro");
  // Two missing files, the folder with and without its trailing slash, and two real files: only a
  // and b may survive, in that order.
  Settings::setStringListValue("MRU", "Project", {gone1, a, gone2, dir.path() + "/", dir.path(), b});
  FileMenuRecentListWidget list;
  list.reload();
  EXPECT_EQ(Settings::stringListValue("MRU", "Project"), QStringList({a, b}));
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.item(0)->data(Qt::UserRole).toString(), a);
  auto* row = qobject_cast<FileMenuItemWidget*>(list.itemWidget(list.item(1)));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->textLabel()->text(), "b.mtr6pro");
  EXPECT_EQ(list.item(0)->sizeHint().height(), 25);

  QSignalSpy open(&list, &FileMenuRecentListWidget::SignalOpenRecentProject);
  // The slot is called directly, without a click. The row shows only the file name, but the signal
  // must carry the full path.
  list.SlotItemClicked(list.item(1));
  ASSERT_EQ(open.count(), 1);
  EXPECT_EQ(open.at(0).at(0).toString(), b);

  // With nothing valid left, the setting must be emptied too, not just the rows.
  Settings::setStringListValue("MRU", "Project", {gone1, gone2, dir.filePath("gone3.mtr6pro")});
  list.reload();
  EXPECT_EQ(list.count(), 0);
  EXPECT_TRUE(Settings::stringListValue("MRU", "Project").isEmpty());
}

// The limit of ten applies to the rows shown; reload() must not cut the stored list down to it.
TEST(FileMenuRecentListWidget, TwelveValidEntriesShowTenAndKeepAllTwelve) {
  QTemporaryDir dir;
  QStringList projects;
  for (int i = 0; i < 12; ++i) projects << touch(dir, QString("p%1.mtr6pro").arg(i));
  Settings::setStringListValue("MRU", "Project", projects);
  FileMenuRecentListWidget list;
  list.reload();
  EXPECT_EQ(list.count(), 10);
  EXPECT_EQ(Settings::stringListValue("MRU", "Project"), projects);
}

TEST(Placard, BordersOnlyOnChosenSidesAndNoFillWhenTransparent) {
  struct Case {
    int sides;
    bool transparentFill;
  };
  for (Case c : {Case{15, false}, Case{0, false}, Case{15, true}}) {
    // Gives each case its own number in a failure message: 150, 0 and 151.
    SCOPED_TRACE(c.sides * 10 + c.transparentFill);
    QWidget back;
    back.setAutoFillBackground(true);
    back.setPalette(QPalette(QColor(1, 2, 3)));
    back.resize(60, 40);
    Placard placard(c.sides, &back);
    placard.resize(60, 40);
    if (c.transparentFill) placard.setFillColors(Qt::transparent, Qt::transparent);
    const QImage image = back.grab().toImage();
    // Columns 0 and 59 are the left and right edges at half height, and (30, 20) is the middle.
    // Comparing two booleans also fails when a border or the background shows where it should not.
    EXPECT_EQ(image.pixelColor(0, 20) == QColor(77, 77, 77), c.sides != 0);
    EXPECT_EQ(image.pixelColor(59, 20) == QColor(77, 77, 77), c.sides != 0);
    EXPECT_EQ(image.pixelColor(30, 20) == QColor(1, 2, 3), c.transparentFill);
  }
}

TEST(FileMenuItem, SizeHintWidthTable) {
  QPixmap icon(24, 24);
  icon.fill(Qt::blue);
  FileMenuItem iconOnly(QIcon(icon), "");
  iconOnly.setIconSize(QSize(24, 24));
  EXPECT_EQ(iconOnly.sizeHint().width(), 24 + 30);
  FileMenuItem both(QIcon(icon), "Open");
  both.setIconSize(QSize(24, 24));
  EXPECT_EQ(both.sizeHint().width(), 24 + both.fontMetrics().size(Qt::TextShowMnemonic, "Open").width() + 8 + 32);
  EXPECT_EQ(both.height(), 32);
}

TEST(FileMenuCheckBox, PictureFollowsStateAndHighlight) {
  FileMenuCheckBox box;
  EXPECT_EQ(box.sizeHint(), QSize(16, 16));
  box.resize(16, 16);
  const auto shows = [&box](const char* path) {
    return box.grab().toImage().pixelColor(7, 7).rgb() == QImage(path).pixelColor(7, 7).rgb();
  };
  EXPECT_TRUE(shows(":/Icons/light_unchecked.png"));
  // The states add up from here: the highlight stays on when the box is checked, and the disabled
  // picture must win over both.
  box.setHighlighted(true);
  EXPECT_TRUE(shows(":/Icons/light_unchecked_over.png"));
  box.setChecked(true);
  EXPECT_TRUE(shows(":/Icons/light_checked_over.png"));
  box.setEnabled(false);
  EXPECT_TRUE(shows(":/Icons/light_checked_disabled.png"));
}

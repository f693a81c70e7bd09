/*
 * Exercises how changed, vanished and moved image files are noticed and how layers follow them, on
 * real files in temporary folders. Modification times are set by hand, so no test has to wait for
 * the clock. The tracker tests depend on order: record() notes the state of the layers' files, the
 * test then alters the disk, and compare() reports the difference by flagging layers. The relink
 * tests build old and new trees side by side and check which layers move, while dialogs are
 * answered from a script. The remaining tests cover small helpers for names, table rows, fit
 * settings and badges.
 */
#include <QDir>
#include <QFontMetrics>
#include <QFile>
#include <QImage>
#include <QTableWidget>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "../model/modeltestsupport.h"
#include "app/items/fittransformitem.h"
#include "app/project/imagelayersettings.h"
#include "../scriptedprompter.h"
#include "basetestsupport.h"
#include "ui/base/fileidentity.h"
#include "ui/base/theme.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"

using namespace mtr::ui::common;
using namespace mtr::ui::common::test;
using mtr::app::ImageLayer;

namespace {

// A small real picture: the image check reads the file's header.
void writePicture(const QString& path, QColor color = Qt::green) {
  // QImage::save does not create folders, so they have to be there before it runs.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(color);
  ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

// A path below the folder, with "/" as this platform writes it.
QString under(const QTemporaryDir& dir, const char* relative) {
  return dir.path() + QLatin1Char('/') + QLatin1String(relative);
}

// A time without milliseconds, a minute back: adding 250 or 400 ms to it stays within the same
// second, and it differs from the time a fresh write leaves.
QDateTime wholeSecond() {
  return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 60);
}

}  // namespace

TEST(FileIdentity, ChangesWithPathTimeAndSizeEvenWithinOneSecond) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("a.png"));
  // An empty path and a path with no file behind it both give an empty identity rather than an
  // error.
  EXPECT_TRUE(fileIdentity(QString()).isEmpty());
  EXPECT_TRUE(fileIdentity(path).isEmpty());

  writeFile(path, "12345");
  const QDateTime t0 = wholeSecond();
  setModified(path, t0);
  const QByteArray first = fileIdentity(path);
  EXPECT_EQ(first.size(), 32);
  EXPECT_EQ(first, first.toLower());
  EXPECT_EQ(fileIdentity(path), first);

  // Only the fraction differs here, .000 against .400, so an identity built from whole seconds
  // would fail.
  setModified(path, t0.addMSecs(400));  // rewritten in the same second
  EXPECT_NE(fileIdentity(path), first);

  setModified(path, t0);
  writeFile(path, "123456");
  // Writing moved the time to now. Setting it back to t0 leaves the size, 6 bytes against 5, as
  // the only difference.
  setModified(path, t0);
  EXPECT_NE(fileIdentity(path), first);

  const QString twin = dir.filePath(QStringLiteral("b.png"));
  // Same bytes and same time as the first file had, so only the path can tell the two apart.
  writeFile(twin, "12345");
  setModified(twin, t0);
  EXPECT_NE(fileIdentity(twin), first);
}

TEST(FileStateTracker, FlagsChangedAndVanishedFilesOnce) {
  QTemporaryDir dir;
  const QString shared = dir.filePath(QStringLiteral("shoot/portrait.png"));
  const QString backdrop = dir.filePath(QStringLiteral("bg/studio.png"));
  const QString broken = dir.filePath(QStringLiteral("shoot/broken.png"));
  writePicture(shared);
  writePicture(backdrop, Qt::gray);
  writeFile(broken, "not a picture");
  const QDateTime t0 = wholeSecond();
  setModified(shared, t0);

  auto project = blankProject();
  auto first = addForeground(*project, shared);
  auto second = addForeground(*project, shared);  // the same photo twice
  auto background = addBackground(*project, backdrop);
  auto unusable = addForeground(*project, broken);
  auto missing = addForeground(*project, dir.filePath(QStringLiteral("nowhere.png")));

  FileStateTracker tracker;
  tracker.record(*project);
  // The table counts layers, not files: the two on the shared photo and the background make 3. The
  // unreadable and the missing file get no entry.
  EXPECT_EQ(tracker.size(), 3);
  EXPECT_EQ(tracker.identity(first->id()), tracker.identity(second->id()));
  EXPECT_TRUE(tracker.identity(unusable->id()).isEmpty());
  EXPECT_TRUE(tracker.identity(missing->id()).isEmpty());

  // Back without changes: nothing flagged.
  EXPECT_EQ(tracker.compare(*project), 0);

  // The shared photo rewritten within the same second flags both its layers.
  tracker.record(*project);
  setModified(shared, t0.addMSecs(250));
  // The return value is the number of layers flagged, here both on the one photo.
  EXPECT_EQ(tracker.compare(*project), 2);
  EXPECT_TRUE(first->isFileChanged());
  EXPECT_TRUE(second->isChangedOnDisk());
  EXPECT_FALSE(background->isFileChanged());
  first->setFileChanged(false);
  second->setFileChanged(false);
  // The flags were cleared by hand, yet nothing is flagged again: the previous compare() already
  // took over the new identity.
  EXPECT_EQ(tracker.compare(*project), 0);

  // A vanished file is flagged once and leaves the table.
  ASSERT_TRUE(QFile::remove(backdrop));
  // Recording again drops the entry of a file that is gone, so the compare() after it has nothing
  // to miss and flags nothing.
  tracker.record(*project);  // the file went while the application was active
  EXPECT_EQ(tracker.size(), 2);
  EXPECT_EQ(tracker.compare(*project), 0);

  // Now the file is back and recorded, and goes between record() and compare(). That is the case
  // which counts as a change.
  writePicture(backdrop, Qt::gray);
  tracker.record(*project);
  ASSERT_EQ(tracker.size(), 3);
  ASSERT_TRUE(QFile::remove(backdrop));
  EXPECT_EQ(tracker.compare(*project), 1);
  EXPECT_TRUE(background->isFileChanged());
  EXPECT_EQ(tracker.size(), 2);
  background->setFileChanged(false);
  // The entry left the table with the first report, so clearing the flag does not bring a second
  // one.
  EXPECT_EQ(tracker.compare(*project), 0);
  EXPECT_FALSE(background->isFileChanged());

  // A layer added while active is only known from the next deactivation on.
  const QString late = dir.filePath(QStringLiteral("shoot/late.png"));
  writePicture(late);
  // This layer has no entry yet, so its altered time cannot count as a change until record() has
  // seen it.
  auto added = addForeground(*project, late);
  setModified(late, t0);
  EXPECT_EQ(tracker.compare(*project), 0);
  tracker.record(*project);
  EXPECT_FALSE(tracker.identity(added->id()).isEmpty());

  tracker.clear();
  EXPECT_EQ(tracker.size(), 0);
}

TEST(ImageLayerRelinker, MovesMissingLayersByWholeLeadingFolders) {
  QTemporaryDir dir;
  auto path = [&dir](const char* relative) { return under(dir, relative); };

  // Found again under the new root.
  writePicture(path("backup/day1/img_02.png"));
  // The old root inside a longer folder name, and the old root further in:
  // a text search would send both to these files.
  writePicture(path("backup2/day1/img_03.png"));
  writePicture(path("x/backup/day1/img_04.png"));
  writePicture(path("shoot/day1/img_05.png"));  // present: not missing, stays

  auto project = blankProject();
  // Replacing the text "shoot" by "backup" would turn shoot2/day1/img_03.png into
  // backup2/day1/img_03.png, and x/shoot into x/backup. Both targets exist on disk, so only a
  // match of whole folders from the start of the path leaves these layers alone.
  struct Case {
    const char* layerPath;
    const char* expected;  // null: untouched
  } cases[] = {
      {"shoot/day1/img_02.png", "backup/day1/img_02.png"},
      {"shoot2/day1/img_03.png", nullptr},
      {"x/shoot/day1/img_04.png", nullptr},
      {"shoot/day1/img_05.png", nullptr},
      {"shoot/day1/img_06.png", nullptr},  // nothing there either
  };
  std::vector<std::shared_ptr<ImageLayer>> layers;
  for (const Case& c : cases) layers.push_back(addForeground(*project, path(c.layerPath)));

  writePicture(path("backup/day1/img_01.png"));
  // The constructor does the whole move. The two paths share the tail day1/img_01.png; what stands
  // before it, shoot and backup, becomes the old and the new root.
  ImageLayerRelinker relinker(project, path("shoot/day1/img_01.png"), path("backup/day1/img_01.png"));
  EXPECT_EQ(relinker.oldRoot(), path("shoot"));
  EXPECT_EQ(relinker.newRoot(), path("backup"));
  EXPECT_EQ(relinker.relinked().size(), 1);
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.layerPath);
    EXPECT_EQ(layers[i]->path(), path(c.expected ? c.expected : c.layerPath));
    // A moved layer is also flagged as changed; one that keeps its path keeps a clear flag.
    EXPECT_EQ(layers[i]->isFileChanged(), c.expected != nullptr);
  }

  // Different file names: only the relinked layer itself moves.
  ImageLayerRelinker other(project, path("shoot/day1/a.png"), path("backup/day1/b.png"));
  // The paths already differ in their last part, a.png against b.png, so no other layer is taken
  // along.
  EXPECT_TRUE(other.relinked().isEmpty());
  EXPECT_EQ(layers[4]->path(), path("shoot/day1/img_06.png"));
}

TEST(RelinkImageLayer, PostsEveryMovedLayerOrRestoresThePath) {
  QTemporaryDir dir;
  auto path = [&dir](const char* relative) { return under(dir, relative); };
  writePicture(path("new/a.png"));
  writePicture(path("new/b.png"));
  writeFile(path("new/garbage.png"), "no picture here");

  auto document = std::make_shared<MtrDocument>();
  document->project() = blankProject();
  auto model = std::make_shared<MattoraModel>(document);
  Recorder<> recorder(QStringLiteral("r"), nullptr);
  // Attached before any relinking, so the records hold whatever the calls below post to the model.
  recorder.setModel(model, {}, 0);
  auto a = addForeground(*document->project(), path("old/a.png"));
  auto b = addBackground(*document->project(), path("old/b.png"));

  // Stands in for the dialogs: each answer is queued before the call that will ask for it.
  ScopedPrompter prompter;
  // Cancelled: nothing changes.
  prompter->files.push_back(QString());
  EXPECT_FALSE(relinkImageLayer(a, model, nullptr));
  EXPECT_EQ(a->path(), path("old/a.png"));
  EXPECT_FALSE(a->isFileChanged());

  // Not a picture: a warning, the old path back, the flag left set.
  prompter->files.push_back(path("new/garbage.png"));
  prompter->buttons.push_back(QMessageBox::Ok);
  EXPECT_FALSE(relinkImageLayer(a, model, nullptr));
  EXPECT_EQ(prompter->log.last(), QStringLiteral("message:This file could not be read"));
  EXPECT_EQ(a->path(), path("old/a.png"));
  EXPECT_TRUE(a->isFileChanged());
  EXPECT_TRUE(recorder.records.empty());

  // One answer moves two layers: old/a.png to new/a.png gives the roots old and new, and new/b.png
  // exists, so the background follows.
  prompter->files.push_back(path("new/a.png"));
  EXPECT_TRUE(relinkImageLayer(a, model, nullptr));
  EXPECT_EQ(a->path(), path("new/a.png"));
  EXPECT_EQ(b->path(), path("new/b.png"));
  EXPECT_TRUE(b->isFileChanged());
  // The chosen layer is posted first, then the one that came along, each under the type of its own
  // kind. ASSERT, because the lines below index into the records.
  ASSERT_EQ(recorder.records.size(), 2u);
  EXPECT_EQ(recorder.records[0].type, DataTypeForegroundLayer);
  EXPECT_EQ(recorder.records[0].id, a->id());
  EXPECT_EQ(recorder.records[0].field, DataFieldImageRelinked);
  EXPECT_EQ(recorder.records[0].value.value<std::shared_ptr<ImageLayer>>(), a);
  EXPECT_EQ(recorder.records[1].type, DataTypeBackgroundLayer);
  EXPECT_EQ(recorder.records[1].id, b->id());
  EXPECT_TRUE(prompter->log.first().startsWith(QStringLiteral("open:Choose a file to relink 'a.png'")));
}

TEST(LayerHelpers, NamesAndRowMoves) {
  EXPECT_EQ(layerTypeName(0), QStringLiteral("Background"));
  EXPECT_EQ(layerTypeName(3), QStringLiteral("Layer"));
  EXPECT_EQ(layerTypeName(7), QStringLiteral("Unknown"));
  EXPECT_EQ(dataTypeName(1102), QStringLiteral("Foreground"));
  EXPECT_EQ(dataTypeName(1105), QStringLiteral("Unknown"));

  QTableWidget table(3, 2);
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 2; ++column) {
      // Each text names the cell it started in, so a moved item can be recognised. The table owns
      // the items.
      table.setItem(row, column, new QTableWidgetItem(QStringLiteral("%1,%2").arg(row).arg(column)));
    }
  }
  // Created after the table is filled, so it counts only what the move emits.
  QSignalSpy changed(&table, &QTableWidget::cellChanged);
  // With true the row goes up: the order 0, 1, 2 becomes 0, 2, 1, and whole rows change places.
  moveTableRow(&table, 2, true);
  EXPECT_EQ(table.item(1, 0)->text(), QStringLiteral("2,0"));
  EXPECT_EQ(table.item(1, 1)->text(), QStringLiteral("2,1"));
  EXPECT_EQ(table.item(2, 1)->text(), QStringLiteral("1,1"));
  // The move must stay silent for listeners on cellChanged, and must not leave the table's signals
  // blocked afterwards.
  EXPECT_EQ(changed.count(), 0);
  EXPECT_FALSE(table.signalsBlocked());
}

TEST(LayerHelpers, FitToNoneOnlyWithAFitItemSaySo) {
  EXPECT_FALSE(isFitToNone(nullptr));
  auto settings = std::make_shared<mtr::app::ImageLayerSettings>();
  // An empty list has no fit item to ask, so the answer is false, as it is for null settings.
  settings->transformList().clear();
  EXPECT_FALSE(isFitToNone(settings));
  auto fit = std::make_shared<mtr::app::FitTransformItem>();
  settings->transformList().append(fit);
  // The list shares the item, so each setFit() shows through the settings without appending again.
  for (int value : {0, 1, 2, 3}) {
    fit->setFit(value);
    EXPECT_EQ(isFitToNone(settings), value == mtr::app::FitTransformItem::kFitNone) << value;
  }
}

TEST(LayerHelpers, StatusBadgeShowsTheTextInCapitals) {
  const QPixmap plain = statusBadgePixmap(StatusBadgeNormal, QStringLiteral("jpg"));
  EXPECT_EQ(plain.height(), 18);
  // The width follows the capitals as measured in the badge's own font, plus 8 pixels; measuring
  // "jpg" could give another width.
  EXPECT_EQ(plain.width(), QFontMetrics(Theme::demiBoldFont(10)).boundingRect(QStringLiteral("JPG")).width() + 8);
  const QImage image = plain.toImage();
  // The corner pixel is fully transparent, while the badge's fill is translucent at 180 of 255.
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);                 // outside the badge
  EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, 3)), 180);  // the badge
}

/*
 * Drives the export progress dialog through its running, complete and cancelling states, in batch
 * mode (0) and automatic mode (1), and checks the wording helpers and the list of files that lost
 * data. The dialogs are read as a user sees them, through the texts of shown labels and the
 * captions of buttons. The count of updates behind the time estimate outlives a dialog and is
 * shared by the process, so the estimate test restarts it first.
 */
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/base/resourcebundles.h"
#include "ui/base/theme.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/output/exifwarningdialog.h"
#include "ui/output/exportprogressdialog.h"
#include "ui/widgets/button.h"
#include "ui/widgets/textentry.h"
#include "../model/modeltestsupport.h"
#include "../scriptedprompter.h"

using namespace mtr::ui::common;

namespace {

std::shared_ptr<MattoraModel> emptyModel() {
  return std::make_shared<MattoraModel>(std::make_shared<MtrDocument>());
}

// The texts of the dialog's labels that are shown, top to bottom.
QStringList shownTexts(const QWidget& dialog) {
  QList<QLabel*> labels = dialog.findChildren<QLabel*>();
  // Labels may sit in different parents, so positions are mapped to the dialog before comparing.
  // Labels at the same height come in no fixed order.
  std::sort(labels.begin(), labels.end(), [&](QLabel* a, QLabel* b) {
    return a->mapTo(&dialog, QPoint()).y() < b->mapTo(&dialog, QPoint()).y();
  });
  QStringList out;
  for (QLabel* label : labels) {
    // Visibility is asked relative to the dialog, so a label counts even while the dialog itself
    // is not shown.
    if (label->isVisibleTo(&dialog) && !label->text().isEmpty()) out << label->text();
  }
  return out;
}

// Finds hidden buttons too, so that tests can check that one is hidden. The result is null when no
// caption matches exactly, and callers use it unchecked.
Button* buttonNamed(const QWidget& dialog, const QString& text) {
  for (Button* button : dialog.findChildren<Button*>()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

}  // namespace

TEST(ExportProgressDialog, DurationsNameTheTwoLargestUnits) {
  // Parts of a second are dropped, so 59999 ms gives 59 seconds. The second unit is the one just
  // below the first and is left out when zero: 90000000 ms is 1 day and 1 hour, but 3 days and 59
  // seconds is just 3 days.
  const std::pair<quint32, const char*> cases[] = {
      {0, "0 seconds"},
      {1000, "1 second"},
      {59999, "59 seconds"},
      {60000, "1 minute"},
      {61000, "1 minute and 1 second"},
      {3600000, "1 hour"},
      {3720000, "1 hour and 2 minutes"},
      {86400000, "1 day"},
      {90000000, "1 day and 1 hour"},
      {3u * 86400000u + 59000u, "3 days"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(formatDuration(ms), text) << ms;
  EXPECT_EQ(imageCountWord(0), "");
  EXPECT_EQ(imageCountWord(1), "image");
  EXPECT_EQ(imageCountWord(7), "images");
}

TEST(ExportProgressDialog, ABatchShowsItsProgressAndTheFirstEstimateWaitsForSixUpdates) {
  registerResourceBundles();
  // Other tests of this process may have run exports before this one.
  restartExportEstimates();
  QWidget window;
  ExportProgressDialog dialog(emptyModel(), "Export Batched Images", "/tmp/out", 0, &window);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Export Batched Images");
  EXPECT_TRUE(dialog.isModal());
  const QStringList running = shownTexts(dialog);
  ASSERT_EQ(running.size(), 4);
  EXPECT_EQ(running[0], "EXPORTING...");
  EXPECT_TRUE(running[1].startsWith("Time Started: "));
  EXPECT_EQ(running[2], "Time Elapsed: 0 seconds");
  EXPECT_EQ(running[3], "Time Remaining: calculating...");
  EXPECT_TRUE(buttonNamed(dialog, "Cancel")->isVisible());
  EXPECT_FALSE(buttonNamed(dialog, "OK")->isVisible());

  // The application's first estimate is a guess from six updates.
  for (int i = 0; i < 6; ++i) dialog.setProgress(12.5);
  // The bar holds whole numbers, and 12.5 rounds up to 13. Six updates are still too few for an
  // estimate; the seventh, below, gives the first.
  EXPECT_EQ(dialog.findChild<QProgressBar*>()->value(), 13);
  EXPECT_EQ(shownTexts(dialog).last(), "Time Remaining: calculating...");
  dialog.setProgress(25);
  EXPECT_EQ(shownTexts(dialog).last(), "Time Remaining: less than 10 seconds");

  // Later batches estimate from their first update.
  ExportProgressDialog later(emptyModel(), "Export Selected Images", "/tmp/out", 0, &window);
  later.show();
  // The first dialog has used up the wait, but progress of zero still gives nothing to estimate
  // from; the next update does.
  later.setProgress(0);
  EXPECT_EQ(shownTexts(later).last(), "Time Remaining: calculating...");
  later.setProgress(50);
  EXPECT_EQ(shownTexts(later).last(), "Time Remaining: less than 10 seconds");
}

TEST(ExportProgressDialog, ReturnCancelsARunningExportAndAcceptsACompleteOne) {
  registerResourceBundles();
  QWidget window;
  {
    ExportProgressDialog dialog(emptyModel(), "Export", "/tmp/out", 0, &window);
    QSignalSpy cancels(&dialog, &ExportProgressDialog::SignalCancel);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(cancels.count(), 1);
    EXPECT_FALSE(dialog.isVisible());
    // Return hid the dialog, so it is shown again for Escape. The spy keeps counting, hence 2.
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(cancels.count(), 2);
  }

  ExportProgressDialog dialog(emptyModel(), "Export", "/tmp/out", 0, &window);
  QSignalSpy cancels(&dialog, &ExportProgressDialog::SignalCancel);
  QSignalSpy accepted(&dialog, &QDialog::accepted);
  dialog.show();
  // Taken before the state changes, to compare with the height once the animation is over.
  const int runningHeight = dialog.height();
  dialog.setState(ExportProgressDialog::Complete);
  // The fade, the height animation and the fade back.
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownTexts(dialog).value(0) == "EXPORT COMPLETE"; }, 60000));
  EXPECT_TRUE(buttonNamed(dialog, "OK")->isVisible());
  EXPECT_FALSE(buttonNamed(dialog, "Cancel")->isVisible());
  EXPECT_TRUE(buttonNamed(dialog, "Open Folder")->isVisible());
  EXPECT_EQ(dialog.findChild<LineEdit*>()->text(), QDir::toNativeSeparators("/tmp/out"));
  EXPECT_FALSE(dialog.findChild<QProgressBar*>()->isVisible());
  EXPECT_NE(dialog.height(), runningHeight);
  // The same key that cancelled a running export now accepts, and must not emit a cancel as well.
  QTest::keyClick(&dialog, Qt::Key_Return);
  EXPECT_EQ(accepted.count(), 1);
  EXPECT_EQ(cancels.count(), 0);
}

TEST(ExportProgressDialog, AnAutomaticExportShowsItsQueueAndStops) {
  registerResourceBundles();
  ExportProgressDialog dialog(emptyModel(), "Auto Export Images", "/tmp/out", 1);
  dialog.show();
  EXPECT_TRUE(buttonNamed(dialog, "Stop")->isVisible());
  EXPECT_FALSE(dialog.findChild<QProgressBar*>()->isVisible());
  // The first number is the queue and the second the files processed; 2 and 1 also cover the
  // plural and the singular.
  dialog.setQueueState(2, 1);
  const QStringList texts = shownTexts(dialog);
  EXPECT_EQ(texts.value(0), "AUTO EXPORTING...");
  EXPECT_TRUE(texts.contains("Queue Count: 2 images"));
  EXPECT_TRUE(texts.contains("Total Processed: 1 image"));
  EXPECT_FALSE(texts.join('\n').contains("Time Remaining"));

  dialog.setState(ExportProgressDialog::Cancelling);
  // The heading changes only after a fade, so it is waited for. value(0) gives an empty string
  // should no label be shown meanwhile, where an index would be out of range.
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownTexts(dialog).value(0) == "CANCELLING EXPORT..."; }, 60000));
  EXPECT_EQ(shownTexts(dialog).size(), 1);
  EXPECT_FALSE(buttonNamed(dialog, "Stop")->isVisible());
}

TEST(ExifWarningDialog, ListsFileNamesOnlyAndIsShownOnlyWhenSomethingWasLost) {
  // Folders are stripped but equal names are kept, so two files called one.jpg give two rows.
  ExifWarningDialog dialog({"/a/one.jpg", "/b/one.jpg", "/c/two.png"});
  EXPECT_EQ(dialog.rows(), (QStringList{"one.jpg", "one.jpg", "two.png"}));

  test::ScopedPrompter prompts;
  showExifWarnings({}, nullptr);
  EXPECT_TRUE(prompts->log.isEmpty());
  // The answer is queued before the call, since the prompter replies from its script while the box
  // runs. The log then holds one entry, as the empty list above opened nothing.
  prompts->dialogResults.push_back(QDialog::Accepted);
  showExifWarnings({"/a/one.jpg"}, nullptr);
  EXPECT_EQ(prompts->log, QStringList{"exec:" + applicationDisplayName()});
}

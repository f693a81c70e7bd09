/*
 * Shows the export progress and warning dialogs one after another in fixed states and writes a PNG
 * of each. Every dialog is built, shown and waited for until its window is exposed, then put into
 * its state where it has one, and only then handed to the helper that takes the picture. The
 * checks cover only that windows appear and that pictures are taken and stored; how the dialogs
 * look is left to whoever opens the files.
 */
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/base/resourcebundles.h"
#include "ui/base/theme.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/output/exifwarningdialog.h"
#include "ui/output/exportprogressdialog.h"

using namespace mtr::ui::common;

namespace {

// Pending events run first, so that changes just made to the widget are handled before it is
// drawn. grab() renders the widget itself rather than the screen, so dialogs still open from
// earlier steps cannot cover it. The expectations don't stop the test: one failed picture leaves
// the later ones to be taken.
void save(QWidget& widget, const QString& name) {
  QApplication::processEvents();
  const QImage shot = widget.grab().toImage();
  EXPECT_FALSE(shot.isNull());
  // A bare name lands in the working directory of the run, replacing a file already there, and its
  // .png suffix picks the format.
  EXPECT_TRUE(shot.save(QDir::current().filePath(name)));
}

}  // namespace

// Leaves pictures of the export dialogs beside the test binary for a look
// by eye.
TEST(ExportDialogsOnScreen, ProgressInEachStateAndTheMetadataWarning) {
  registerResourceBundles();
  installFontSubstitutions();
  auto model = std::make_shared<MattoraModel>(std::make_shared<MtrDocument>());

  ExportProgressDialog batch(model, "Export Batched Images", "/home/studio/Pictures/Wedding export", 0);
  batch.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&batch));
  batch.setProgress(42);
  save(batch, "exportprogress_running.png");
  batch.setState(ExportProgressDialog::Complete);
  ASSERT_TRUE(QTest::qWaitFor([&] { return batch.findChildren<QWidget*>().size() > 0 && !batch.isHidden(); }, 60000));
  QTest::qWait(1400);  // fade in, resize, fade out
  save(batch, "exportprogress_complete.png");

  ExportProgressDialog automatic(model, "Auto Export Images", "/home/studio/Hot folder out", 1);
  automatic.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&automatic));
  automatic.setQueueState(3, 12);
  save(automatic, "exportprogress_automatic.png");
  automatic.setState(ExportProgressDialog::Cancelling);
  // Waits as long as after the change to Complete, so the picture isn't taken right after the
  // state is set.
  QTest::qWait(1400);
  save(automatic, "exportprogress_cancelling.png");

  ExifWarningDialog warning({"/home/studio/out/IMG_0412.jpg", "/home/studio/out/IMG_0413.jpg",
                             "/home/studio/out/Portrait with a rather long name (final).jpg"});
  warning.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&warning));
  save(warning, "exifwarning.png");

  // The end of a run that also failed to write some files: those first.
  ExifWarningDialog report({"/home/studio/out/IMG_0415.jpg"}, nullptr,
                           {"IMG_0413.jpg: the photo cannot be read",
                            "IMG_0414.jpg: the file could not be written\nNo space left on device",
                            "IMG_0416.jpg: the file there is read-only and was kept"});
  report.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&report));
  save(report, "exportfailures.png");
  // With the first list empty, this pictures the dialog with a failure alone.
  ExifWarningDialog failuresOnly({}, nullptr, {"IMG_0413.jpg: the photo cannot be read"});
  failuresOnly.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&failuresOnly));
  save(failuresOnly, "exportfailures_only.png");
  // A folder whose record of file names was damaged, beside a failure.
  ExifWarningDialog names({}, nullptr, {"IMG_0413.jpg: the photo cannot be read"},
                          {"/home/studio/Hot folder out: the record of which photo each file belongs to was damaged; "
                           "photos exported there before may get new numbered names"});
  names.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&names));
  save(names, "exportnamesnotkept.png");
}

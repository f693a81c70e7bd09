/*
 * Drives the batch export page through its slots and checks what comes out: files on disk,
 * exported marks, questions asked and notifications sent. A test queues the answers to the coming
 * dialogs first, then calls a slot, which asks its questions and returns while a thread does the
 * work. The thread's reports arrive through the event loop, so the tests wait by spinning it,
 * never by blocking. Two ends are waited for separately: the page dropping its running thread, and
 * the second job notification reaching the recorder. Each test, and each row of a case table,
 * builds a fresh page and project, so no answers or files carry over.
 */
#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "app/files/imagefiles.h"
#include "app/project/exportsettings.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "ui/media/mediaactionsmenu.h"
#include "ui/media/mediatreewidget.h"
#include "ui/media/previewwidget.h"
#include "ui/model/projectmetatypes.h"
#include "ui/media/treewidgetitem.h"
#include "ui/output/exifwarningdialog.h"
#include "ui/output/exportprogressdialog.h"
#include "ui/output/exportthread.h"
#include "ui/output/multipleexport.h"
#include "outputtestsupport.h"
#include "../model/modeltestsupport.h"
#include "../scriptedprompter.h"

using namespace mtr::ui::common;
using mtr::ui::common::test::ExportFixture;

namespace {

// The length is given, so exactly eight bytes are compared. The first hex escape ends at the P
// because P is not a hex digit.
const QByteArray kPngFileSignature("\x89PNG\r\n\x1a\n", 8);

// Looks at the header only: a picture cut short after its first eight bytes would still pass, so
// tests that care about the content compare whole files.
bool isPngFile(const QString& file) { return mtr::app::test::readFile(file).startsWith(kPngFileSignature); }

// A project of green-screen photos and backgrounds made in code, its batch
// export page, and the notifications the model saw.
struct Page : ExportFixture {
  QString out;
  test::ScopedPrompter prompts;
  test::Recorder<> heard{QStringLiteral("heard"), nullptr};
  // Declared last, so that even without the explicit reset it would be destroyed before the
  // recorder and the prompter it may still talk to.
  std::unique_ptr<MultipleExport> page;

  // The recorder is attached before the page exists, so nothing the page announces is missed. The
  // fixture's own photo was there before the page, hence the insertion sent by hand once the page
  // listens. With these settings the photo "anna" becomes P_anna_S.png, and over the background
  // "beach" P_annabeach_S.png; the expected names in the tests are built on that.
  Page() {
    out = path("out");
    QDir().mkpath(out);
    mtr::app::ExportSettings& settings = project->exportSettings();
    settings.setFormat(3);
    settings.setPrefix(L"P_");
    settings.setSuffix(L"_S");
    heard.setModel(model, {DataTypeForegroundLayer});
    page = std::make_unique<MultipleExport>(model, nullptr);
    page->setModel(model, {DataTypeApplication, DataTypeForegroundLayer});
    model->notifyInserted(Notification(DataTypeForegroundLayer, foregroundId(), DataFieldObject,
                                       QVariant::fromValue(foreground(foregroundId())), 1));
  }
  // The page goes first, while the model, recorder and prompter are still alive. The wait then
  // runs the event loop, which a plain sleep would not do, so late events are handled before the
  // fixture is torn down.
  ~Page() {
    page.reset();
    // A released thread lets go once its worker has left.
    QTest::qWait(50);
  }

  std::shared_ptr<mtr::app::ForegroundImageLayer> foreground(const QUuid& id) const {
    return project->layerManager()->foregroundLayer(id);
  }

  // Another photo, announced to the lists.
  std::shared_ptr<mtr::app::ForegroundImageLayer> addPhoto(const QString& name, int w = 80, int h = 60) {
    // The qualified call is needed: this method hides the fixture's, and an unqualified call would
    // recurse without end.
    auto layer = ExportFixture::addPhoto(name, w, h);
    model->notifyInserted(
        Notification(DataTypeForegroundLayer, layer->id(), DataFieldObject, QVariant::fromValue(layer), 1));
    return layer;
  }

  // Replaces the selection instead of adding to it. A fatal assertion leaves only this helper, not
  // the calling test, so with an unknown id the test carries on with the ids selected up to then
  // and is marked as failed.
  void select(const QList<QUuid>& ids) {
    page->tree()->clearSelection();
    for (const QUuid& id : ids) {
      ASSERT_TRUE(page->tree()->itemForId(id));
      page->tree()->itemForId(id)->setSelected(true);
    }
  }

  // Spins the event loop for up to a minute and returns false on timeout, so callers must assert
  // the result. It says only that the page has let go of its thread; the closing job notification
  // may still be on its way.
  bool waitForRunEnd() {
    return QTest::qWaitFor([&] { return !page->runningThread(); }, 60000);
  }
  // Until the thread has announced the end of the output render.
  bool waitForRenderEnd() {
    // Counts notifications without looking at their values: a run gives true and then false, so
    // two entries mean it is over. It fits one run per page, since a second run would find the
    // count already reached.
    return QTest::qWaitFor([&] { return jobRunning().size() >= 2; }, 60000);
  }
  // Gives the values of the job notifications in order of arrival, leaving out the insertions and
  // other fields the recorder also hears. The local list hides the member that holds the output
  // folder.
  std::vector<bool> jobRunning() const {
    std::vector<bool> out;
    for (const Notification& n : heard.records) {
      if (n.field == DataFieldJobRunning) out.push_back(n.value.toBool());
    }
    return out;
  }
  // The project watches a hot folder, as automatic export needs.
  std::shared_ptr<mtr::app::ForegroundImageLayerList> useHotFolder() {
    const QString hot = path("hot");
    QDir().mkpath(hot);
    const auto list = project->layerManager()->foregroundLayerList();
    list->setUsingHotFolder(true);
    list->setHotFolderDirectory(hot);
    model->notify(Notification(DataTypeForegroundLayer, foregroundId(), DataFieldHotFolderEnabled, true));
    return list;
  }
  // The end of the run's box, as the prompter was given it: the rows of
  // files not written and of those written without metadata.
  QStringList failureRows;
  QStringList metadataRows;
  // Must be called before the run starts, as it queues the answer that closes the box. The rows
  // are copied while the box is at hand and no pointer to it is kept. If the box never comes, both
  // lists stay empty, so a test expecting rows fails on the comparison.
  void expectEndBox() {
    prompts->dialogResults.push_back(QDialog::Accepted);
    prompts->execSeen = [this](QDialog* dialog) {
      if (auto* box = qobject_cast<ExifWarningDialog*>(dialog)) {
        failureRows = box->failureRows();
        metadataRows = box->rows();
      }
    };
  }

  QString file(const QString& name) const { return QDir(out).filePath(name); }
  bool exported(const QUuid& id) const { return foreground(id)->isExported(); }
  // Matches the text shown at the moment, not a fixed name. A button whose text changes, such as
  // the sort direction, has to be looked up once and its pointer kept. Gives null when no button
  // has the text.
  QAbstractButton* button(const QString& text) const {
    for (auto* b : page->findChildren<QAbstractButton*>()) {
      if (b->text() == text) return b;
    }
    return nullptr;
  }
};

}  // namespace

TEST(MultipleExport, ExportsTheSelectedPhotosAndMarksThemExported) {
  Page p;
  const auto anna = p.addPhoto("anna");
  const auto bert = p.addPhoto("bert");
  p.select({anna->id(), bert->id()});
  p.prompts->files.push_back(p.out);
  p.page->SlotExportSelectedImages();
  // The slot has returned but the run has not ended: its end is noticed only once the event loop
  // turns. These checks therefore see the state at the start, with the dialog up and the button
  // locked.
  ASSERT_TRUE(p.page->runningThread());
  ASSERT_TRUE(p.page->progressDialog());
  EXPECT_TRUE(p.page->progressDialog()->isVisible());
  EXPECT_FALSE(p.button("Batch Export")->isEnabled()) << "one run at a time";
  ASSERT_TRUE(p.waitForRunEnd());

  EXPECT_TRUE(isPngFile(p.file("P_anna_S.png")));
  EXPECT_TRUE(isPngFile(p.file("P_bert_S.png")));
  // Exactly two: the fixture's own photo is in the list as well but was not selected, so a third
  // file would mean the selection was ignored.
  EXPECT_EQ(QDir(p.out).entryList(QDir::Files).size(), 2);
  EXPECT_TRUE(p.exported(anna->id()));
  EXPECT_TRUE(p.exported(bert->id()));
  EXPECT_FALSE(p.exported(p.foregroundId())) << "not selected";
  EXPECT_EQ(p.page->progressDialog()->state(), ExportProgressDialog::Complete);
  EXPECT_TRUE(p.button("Batch Export")->isEnabled());
  // The thread brackets the run; the page adds no bracket of its own.
  ASSERT_TRUE(p.waitForRenderEnd());
  // Both expected notifications are in by now. The extra time lets a surplus one arrive, which the
  // exact comparison below would then catch.
  QTest::qWait(50);
  EXPECT_EQ(p.jobRunning(), (std::vector<bool>{true, false}));
  EXPECT_EQ(p.prompts->log, QStringList{"folder:Select the folder where you want to save the images."});
}

// The canvas photo's source is of no use to a run, whose renders read the
// photo from its file: the window lets go of it until the run has ended,
// and the photo's file is the one its source would have given.
TEST(MultipleExport, ARunLetsGoOfTheCanvasPhotosSourceAndWritesTheSameFile) {
  Page p;
  auto* processor = p.document->renderProcessor().get();
  const auto canvasPhoto = p.foreground(p.foregroundId());
  // Decoded as the Import list decodes it, its size and resolution recorded
  // as the import records them.
  mtr::app::DecodedPhoto decoded;
  ASSERT_EQ(mtr::app::loadPhotoOrItsPixels(canvasPhoto->path(), false, true, [](const Magick::Blob&) { return true; },
                                           decoded, true),
            mtr::app::kIoSuccess);
  canvasPhoto->setSize(decoded.size);
  canvasPhoto->setDpiX(decoded.dpiX != 0 ? decoded.dpiX : mtr::app::kScreenDotsPerInch);
  canvasPhoto->setDpiY(decoded.dpiY != 0 ? decoded.dpiY : mtr::app::kScreenDotsPerInch);
  // A decoding gives either a usable image or bare pixels with the profile found in the file, and
  // each form has its own way into the processor. Both return 0 on success.
  ASSERT_EQ(decoded.image.isValid() ? processor->loadLayerImage(canvasPhoto, decoded.image, &decoded.pixels)
                                    : processor->loadLayerPixels(canvasPhoto, decoded.pixels, decoded.embeddedProfile),
            0);
  // Drops the test's own hold on the decoded data. Anything still shared with the processor would
  // otherwise keep the source alive and spoil the expiry check below.
  decoded = mtr::app::DecodedPhoto();
  // Weak, so that the test can watch the source without prolonging its life.
  const std::weak_ptr<orv::image::OvImage8> source = processor->sourceImage(canvasPhoto->id(), 0);
  // The file as the photo's source on the canvas gives it.
  const QString reference = p.path(QStringLiteral("reference.png"));
  {
    // The reference is written from a detached copy inside its own scope. Copy and handler are
    // gone before the run starts, so neither can be what holds the source when its release is
    // checked.
    int result = -1;
    const std::shared_ptr<mtr::app::RenderProcessor> copy = processor->detachedCopy(&result);
    ASSERT_TRUE(copy);
    const ExportOptions options = writeOptionsOf(p.project->exportSettings());
    ExportHandler handler(copy->project(), copy, p.document->colorProfileManager());
    ASSERT_TRUE(handler.exportImage(canvasPhoto->id(), QUuid(), options, reference).written());
  }

  p.select({canvasPhoto->id()});
  p.prompts->files.push_back(p.out);
  p.page->SlotExportSelectedImages();
  ASSERT_TRUE(p.page->runningThread());
  // Checked before any waiting: the source has to be gone as soon as the slot returns, not merely
  // by the end of the run.
  EXPECT_TRUE(source.expired()) << "the window still holds the canvas photo's source";
  EXPECT_FALSE(processor->isLayerLoaded(canvasPhoto->id()));
  EXPECT_EQ(processor->foregroundLetGo(), canvasPhoto->id());
  ASSERT_TRUE(p.waitForRunEnd());
  ASSERT_TRUE(p.waitForRenderEnd());
  const QByteArray written = mtr::app::test::readFile(p.file(QStringLiteral("P_%1_S.png").arg(canvasPhoto->name())));
  // Without this, two files that both read as empty would count as equal.
  ASSERT_FALSE(written.isEmpty());
  EXPECT_TRUE(written == mtr::app::test::readFile(reference));
  // The Import list loads it again (its own tests): until then it stays let go.
  EXPECT_EQ(processor->foregroundLetGo(), canvasPhoto->id());
}

TEST(MultipleExport, ExportsTheBatchedPhotosOverEveryBatchedBackground) {
  Page p;
  const auto anna = p.addPhoto("anna");
  const auto bert = p.addPhoto("bert");
  p.addBackground("beach", {200, 150, 50, 255});
  p.addBackground("wood", {20, 60, 120, 255});
  // The batch flag, not the selection, decides here. The fixture's photo is left without it and
  // must stay unexported.
  for (const auto& layer : {anna, bert}) layer->setBatched(true);
  p.page->SlotUpdateUseBatchedBackgrounds(true);
  EXPECT_TRUE(p.project->exportSettings().useBatchedBackgrounds());
  p.prompts->files.push_back(p.out);
  p.page->SlotExportBatchedImages();
  ASSERT_TRUE(p.waitForRunEnd());

  // Two photos over two backgrounds give four files, the background's name following the photo's
  // directly. The folder is listed by name, so this list has to be in that order too.
  QStringList expected{"P_annabeach_S.png", "P_annawood_S.png", "P_bertbeach_S.png", "P_bertwood_S.png"};
  EXPECT_EQ(QDir(p.out).entryList(QDir::Files, QDir::Name), expected);
  for (const QString& name : expected) EXPECT_TRUE(isPngFile(p.file(name))) << name.toStdString();
  EXPECT_TRUE(p.exported(anna->id()));
  EXPECT_TRUE(p.exported(bert->id()));
  EXPECT_FALSE(p.exported(p.foregroundId()));
}

TEST(MultipleExport, RefusesToStartWithoutWhatTheRunNeeds) {
  struct Case {
    const char* name;
    bool batchedPhoto;
    bool useBackgrounds;
    const char* folder;  // the folder dialog's answer
    const char* expectedLog;
  };
  const Case cases[] = {
      {"no batched photo", false, false, "out", "message:You need to select at least one image to be batched."},
      {"no batched background", true, true, "out",
       "message:Please go to the Import toolset and select at least one background image to be batched."},
      {"folder dialog cancelled", true, false, "",
       "folder:Select the folder where you want to save the images."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    const auto anna = p.addPhoto("anna");
    anna->setBatched(c.batchedPhoto);
    p.page->SlotUpdateUseBatchedBackgrounds(c.useBackgrounds);
    // An empty answer stands for a cancelled folder dialog. The first two cases are refused before
    // that dialog opens, as their logs show, so for them the answer goes unused.
    p.prompts->files.push_back(QString(c.folder).isEmpty() ? QString() : p.out);
    p.prompts->buttons.push_back(QMessageBox::Ok);
    p.page->SlotExportBatchedImages();
    EXPECT_EQ(p.prompts->log, QStringList{c.expectedLog});
    EXPECT_FALSE(p.page->runningThread());
    EXPECT_FALSE(p.page->progressDialog());
    EXPECT_TRUE(p.jobRunning().empty());
    EXPECT_TRUE(QDir(p.out).entryList(QDir::Files).isEmpty());
    // Every case leaves something over: the refused ones the folder, the cancelled one the Ok. The
    // queues are emptied before the page and its prompter go.
    p.prompts->files.clear();
    p.prompts->buttons.clear();
  }
}

TEST(MultipleExport, AFailedWriteIsReportedAndLeavesThePhotoUnexported) {
  Page p;
  const auto anna = p.addPhoto("anna");
  const auto bert = p.addPhoto("bert");
  // A folder where the file should go: no write can replace it.
  QDir().mkpath(p.file("P_anna_S.png"));
  p.select({anna->id(), bert->id()});
  p.prompts->files.push_back(p.out);
  p.prompts->choices.push_back(1);  // "No": do not abort the rest
  p.expectEndBox();
  p.page->SlotExportSelectedImages();
  ASSERT_TRUE(p.waitForRunEnd());
  EXPECT_TRUE(p.prompts->log.contains("choose:The image P_anna_S.png failed to export, do you wish to abort all "
                                      "processing?\n\nThe file could not be written"));
  EXPECT_FALSE(p.exported(anna->id()));
  EXPECT_TRUE(p.exported(bert->id()));
  EXPECT_TRUE(isPngFile(p.file("P_bert_S.png")));
  EXPECT_EQ(p.failureRows, QStringList{"P_anna_S.png: the file could not be written"});
}

// A file the user made read-only is not asked about nor replaced, and a
// write the disk refuses names the system's reason: both are listed at the
// end as files that failed, with why.
TEST(MultipleExport, AReadOnlyFileOrAFailedWriteIsListedAtTheEndWithWhy) {
  // Both cases start with a file already at the target, and both must leave its old content
  // untouched.
  struct Case {
    const char* name;
    bool readOnly;  // else the disk fills up while writing
    QString row;
  };
  const Case cases[] = {
      {"read-only", true, "P_anna_S.png: the file there is read-only and was kept"},
      {"full disk", false,
       "P_anna_S.png: the file could not be written\n" + QString::fromLocal8Bit(std::strerror(EFBIG))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    // A picture far larger than the copy of the document the run renders,
    // so that the limit below stops the picture's write, not the copy's.
    const auto anna = p.addPhoto("anna", 400, 300);
    ASSERT_TRUE(mtr::app::test::writeFile(p.file("P_anna_S.png"), QByteArray("earlier")));
    if (c.readOnly) {
      ASSERT_EQ(::chmod(QFile::encodeName(p.file("P_anna_S.png")).constData(), 0444), 0);
    }
    p.select({anna->id()});
    p.prompts->files.push_back(p.out);
    // Answers are used in the order queued, so the one about replacing must come before the one
    // about aborting. A read-only file raises no question about replacing; an extra answer there
    // would be taken for the abort question.
    if (!c.readOnly) p.prompts->choices.push_back(0);  // "Yes": replace it
    p.prompts->choices.push_back(1);                   // "No": do not abort the rest
    p.expectEndBox();
    {
      // Optional, so that only the one case sets a limit, here 65536 bytes. The scope lifts it as
      // soon as the run has ended, before the checks.
      std::optional<test::FileSizeLimit> limit;
      if (!c.readOnly) limit.emplace(64 * 1024);
      p.page->SlotExportSelectedImages();
      ASSERT_TRUE(p.waitForRunEnd());
    }
    EXPECT_EQ(p.prompts->log.filter("already exists").size(), c.readOnly ? 0 : 1)
        << p.prompts->log.join("\n").toStdString();
    EXPECT_EQ(p.prompts->log.filter("P_anna_S.png failed to export").size(), 1);
    EXPECT_EQ(p.failureRows, QStringList{c.row});
    EXPECT_EQ(mtr::app::test::readFile(p.file("P_anna_S.png")), QByteArray("earlier"));
    EXPECT_FALSE(p.exported(anna->id()));
  }
}

// Automatic export replaces files without asking, but not one the user
// made read-only: that one is listed at the end.
TEST(MultipleExport, AutomaticExportLeavesAReadOnlyFileAndListsIt) {
  Page p;
  p.useHotFolder();
  const auto anna = p.addPhoto("anna");
  const QString kept = p.file("P_anna_S.png");
  ASSERT_TRUE(mtr::app::test::writeFile(kept, QByteArray("earlier")));
  ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0444), 0);

  p.prompts->files.push_back(p.out);
  p.prompts->choices.push_back(0);  // "Continue" into a folder that holds files
  p.prompts->choices.push_back(1);  // "No": do not abort
  p.expectEndBox();
  p.page->SlotStartAutoExport();
  // Held here as well, so the thread object outlives the page's own hold on it while the test
  // listens to its signal.
  const auto thread = p.page->runningThread();
  ASSERT_TRUE(thread);
  // The failure's report follows the answer to its question; a cancel that
  // came between them would leave it out of the end box.
  bool failureReported = false;
  // With the page as context, the handler runs in the page's thread, so the plain flag needs no
  // locking. It is set while the wait below spins the event loop.
  QObject::connect(thread.get(), &ExportThread::SignalExportCallback, p.page.get(), [&](const QVariant& v) {
    if (v.value<ExportThread::CallbackData>().type == ExportThread::TargetFailedGoingOn) failureReported = true;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return failureReported; }, 60000));
  EXPECT_EQ(p.prompts->log.filter("failed to export").size(), 1);
  // The fixture's photo was waiting too. Its export shows that the failure did not stop the run.
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.exported(p.foregroundId()); }, 60000));
  // An automatic run waits for more photos and does not end by itself, so without this the next
  // wait would time out.
  p.page->SlotCancelBatchExport();
  ASSERT_TRUE(p.waitForRunEnd());
  EXPECT_EQ(p.failureRows, QStringList{"P_anna_S.png: the file there is read-only and was kept"});
  EXPECT_EQ(mtr::app::test::readFile(kept), QByteArray("earlier"));
  EXPECT_FALSE(p.exported(anna->id()));
}

// A photo that cannot be read has no picture: a text file named like a
// JPEG among the photos writes nothing (not the background alone), and the
// end of the run names it with why, not as a picture that lost its
// metadata.
TEST(MultipleExport, APhotoThatCannotBeReadWritesNothingAndTheEndSaysWhy) {
  Page p;
  // With metadata to be kept, a photo can also be listed for having lost it. That makes the check
  // on the metadata rows below meaningful.
  p.project->exportSettings().setPreserveExifData(true);
  const auto anna = p.addPhoto("anna");
  const QString notes = p.path("carl.jpg");
  ASSERT_TRUE(mtr::app::test::writeFile(notes, "call the lab about the prints\n"));
  // Built by hand because the file is not a picture. It skips the page's helper, so the insertion
  // has to be announced here as well.
  auto carl = std::make_shared<mtr::app::ForegroundImageLayer>(QStringLiteral("carl"), notes);
  ASSERT_EQ(p.project->layerManager()->addForegroundLayer(carl), 0);
  p.model->notifyInserted(
      Notification(DataTypeForegroundLayer, carl->id(), DataFieldObject, QVariant::fromValue(carl), 1));
  const auto bert = p.addPhoto("bert");
  p.select({anna->id(), carl->id(), bert->id()});
  p.prompts->files.push_back(p.out);
  p.prompts->choices.push_back(1);  // "No": go on with the others
  p.expectEndBox();
  p.page->SlotExportSelectedImages();
  ASSERT_TRUE(p.waitForRunEnd());

  EXPECT_EQ(QDir(p.out).entryList(QDir::Files, QDir::Name), QStringList({"P_anna_S.png", "P_bert_S.png"}));
  EXPECT_TRUE(p.prompts->log.contains("choose:The image P_carl_S.png failed to export, do you wish to abort all "
                                      "processing?\n\nThe photo cannot be read"));
  EXPECT_EQ(p.failureRows, QStringList{"P_carl_S.png: the photo cannot be read"});
  EXPECT_FALSE(p.metadataRows.contains("P_carl_S.png"));
  EXPECT_FALSE(p.exported(carl->id()));
  EXPECT_TRUE(p.exported(anna->id()));
  EXPECT_TRUE(p.exported(bert->id()));
}

TEST(MultipleExport, APhotoWithOneFailedBackgroundIsNotMarkedExported) {
  Page p;
  const auto anna = p.addPhoto("anna");
  p.addBackground("beach", {200, 150, 50, 255});
  p.addBackground("wood", {20, 60, 120, 255});
  // The first background's file fails, so that the photo's last file is
  // written and reported as its job done.
  const auto order = p.project->layerManager()->imageLayerList()->batchedBackgrounds();
  ASSERT_EQ(order.size(), 2);
  QDir().mkpath(p.file("P_anna" + order[0]->name() + "_S.png"));
  p.page->SlotUpdateUseBatchedBackgrounds(true);
  p.select({anna->id()});
  p.prompts->files.push_back(p.out);
  p.prompts->choices.push_back(1);
  p.expectEndBox();
  p.page->SlotExportSelectedImages();
  ASSERT_TRUE(p.waitForRunEnd());
  ASSERT_EQ(p.prompts->log.filter("failed to export").size(), 1);
  EXPECT_EQ(p.failureRows, QStringList{"P_anna" + order[0]->name() + "_S.png: the file could not be written"});
  EXPECT_TRUE(isPngFile(p.file("P_anna" + order[1]->name() + "_S.png")));
  EXPECT_FALSE(p.exported(anna->id())) << "its picture over the beach is missing";
}

TEST(MultipleExport, CancelStopsTheRunAndClosesTheDialog) {
  Page p;
  QList<QUuid> ids;
  for (int i = 0; i < 6; ++i) ids << p.addPhoto(QStringLiteral("photo%1").arg(i))->id();
  p.select(ids);
  p.prompts->files.push_back(p.out);
  p.page->SlotExportSelectedImages();
  ASSERT_TRUE(p.page->progressDialog());
  emit p.page->progressDialog()->SignalCancel();
  ASSERT_TRUE(p.waitForRunEnd());
  EXPECT_FALSE(p.page->progressDialog()->isVisible());
  // How many photos finish before the cancel takes hold depends on timing, so only the upper bound
  // is fixed: one file for each of the six photos.
  EXPECT_LE(QDir(p.out).entryList(QDir::Files).size(), 6);
  EXPECT_TRUE(p.button("Batch Export")->isEnabled());
  ASSERT_TRUE(p.waitForRenderEnd());
  int marked = 0;
  for (const QUuid& id : ids) marked += p.exported(id) ? 1 : 0;
  // Whatever the timing, marks and files must agree: a photo whose file was written is marked, and
  // one that was stopped is not. With four files on disk, four photos are marked.
  EXPECT_EQ(marked, QDir(p.out).entryList(QDir::Files).size());
}

TEST(MultipleExport, AutomaticExportWritesTheWaitingPhotosAndEachAnnouncedOneWithoutAsking) {
  Page p;
  const auto list = p.useHotFolder();
  // The page has not been shown, so asking whether the button is visible would give false in any
  // case. The hidden flag tells whether the page itself hides it.
  EXPECT_FALSE(p.button("Auto Export")->isHidden());
  const auto done = p.addPhoto("done");
  done->setExported(true);
  const auto anna = p.addPhoto("anna");
  // A file of the same name is replaced without a question.
  ASSERT_TRUE(mtr::app::test::writeFile(p.file("P_anna_S.png"), QByteArray("old")));

  p.prompts->files.push_back(p.out);
  p.prompts->choices.push_back(0);  // "Continue" into a folder that holds files
  p.page->SlotStartAutoExport();
  ASSERT_TRUE(p.page->runningThread());
  EXPECT_EQ(p.page->runningThread()->mode(), 1);
  EXPECT_TRUE(list->isAutoExporting());
  EXPECT_EQ(list->autoExportDirectory(), p.out);
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.exported(anna->id()) && p.exported(p.foregroundId()); }, 60000));
  EXPECT_TRUE(isPngFile(p.file("P_anna_S.png")));
  EXPECT_FALSE(QFileInfo::exists(p.file("P_done_S.png"))) << "already exported";
  EXPECT_TRUE(p.page->runningThread()) << "it waits for more photos";

  // A new photo of the hot folder.
  std::vector<ExportThread::CallbackData> reports;
  QObject::connect(p.page->runningThread().get(), &ExportThread::SignalExportCallback, p.page.get(),
                   [&](const QVariant& v) { reports.push_back(v.value<ExportThread::CallbackData>()); });
  const auto bert = p.addPhoto("bert");
  // The photo has now been announced twice, by its insertion and by its thumbnail, and a third
  // announcement follows once it is exported. All three together may start just one job, as the
  // counts below check.
  p.model->notify(Notification(DataTypeForegroundLayer, bert->id(), DataFieldMediaTreeThumbnailLoaded, QVariant()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.exported(bert->id()); }, 60000));
  EXPECT_TRUE(isPngFile(p.file("P_bert_S.png")));
  // An exported photo announced again is not written again.
  p.model->notify(Notification(DataTypeForegroundLayer, bert->id(), DataFieldMediaTreeThumbnailLoaded, QVariant()));
  // There is no event to wait for when nothing should happen, so a wrongly queued job gets a fixed
  // time to show up in the reports.
  QTest::qWait(100);
  int starts = 0, written = 0;
  for (const auto& r : reports) {
    starts += r.type == ExportThread::JobStarting ? 1 : 0;
    written += r.type == ExportThread::TargetWrittenJobDone && r.id == bert->id() ? 1 : 0;
  }
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(written, 1);
  // The one question is about continuing into a folder that holds files. Replacing the old
  // P_anna_S.png raised none.
  EXPECT_EQ(p.prompts->log.filter("choose:").size(), 1) << p.prompts->log.join("\n").toStdString();

  // Turning it off.
  EXPECT_FALSE(p.button("Batch Export")->isEnabled());
  p.page->SlotCancelBatchExport();
  ASSERT_TRUE(p.waitForRunEnd());
  EXPECT_FALSE(list->isAutoExporting());
  EXPECT_TRUE(p.button("Batch Export")->isEnabled());
  EXPECT_TRUE(p.button("Auto Export")->isEnabled());
  ASSERT_TRUE(p.waitForRenderEnd());
  QTest::qWait(50);
  EXPECT_EQ(p.jobRunning(), (std::vector<bool>{true, false}));
  // Announcements now queue nothing.
  const auto carl = p.addPhoto("carl");
  p.model->notify(Notification(DataTypeForegroundLayer, carl->id(), DataFieldMediaTreeThumbnailLoaded, QVariant()));
  QTest::qWait(50);
  EXPECT_FALSE(p.page->runningThread());
  EXPECT_FALSE(QFileInfo::exists(p.file("P_carl_S.png")));
}

TEST(MultipleExport, AutomaticExportRefusesABadHotFolderOrTarget) {
  struct Case {
    const char* name;
    bool validHotFolder;
    bool targetIsHotFolder;
    bool targetHoldsFiles;
    QStringList expectedLog;
  };
  const QString chooser = "folder:Select the folder where you want to save the images.";
  const Case cases[] = {
      {"no hot folder", false, false, false, {"message:You must select a valid hot folder directory."}},
      {"the hot folder as target", true, true, false,
       {chooser, "message:You cannot select the same folder as the hot folder."}},
      {"overwrite warning cancelled", true, false, true,
       {chooser, "choose:This folder already contains files which may be overwritten by the auto export "
                 "process.\nAre you sure you want to continue?"}},
      {"folder dialog cancelled", true, false, false, {chooser}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    const QString hot = p.path("hot");
    if (c.validHotFolder) QDir().mkpath(hot);
    const auto list = p.project->layerManager()->foregroundLayerList();
    // The path is set in every case but the folder is created only for a valid one, so "no hot
    // folder" means a path that leads nowhere.
    list->setHotFolderDirectory(hot);
    if (c.targetHoldsFiles) {
      ASSERT_TRUE(mtr::app::test::writeFile(p.file("earlier.png"), QByteArray("x")));
    }
    if (c.validHotFolder) {
      // With neither target flag set, the only refusal left is cancelling the folder dialog, so
      // the answer is empty. Otherwise the answer is the hot folder itself or the output folder;
      // the warning case takes the latter, with earlier.png in it.
      const bool cancelled = !c.targetIsHotFolder && !c.targetHoldsFiles;
      p.prompts->files.push_back(cancelled ? QString() : c.targetIsHotFolder ? hot : p.out);
    }
    // Declines the warning, which is the second question after the folder.
    if (c.targetHoldsFiles) p.prompts->choices.push_back(1);
    p.prompts->buttons.push_back(QMessageBox::Ok);
    p.page->SlotStartAutoExport();
    EXPECT_EQ(p.prompts->log, c.expectedLog);
    EXPECT_FALSE(p.page->runningThread());
    EXPECT_FALSE(list->isAutoExporting());
    EXPECT_TRUE(p.jobRunning().empty());
    p.prompts->buttons.clear();
  }
}

TEST(MultipleExport, KeepsTheListsViewSettingsInTheDocumentAndFollowsThem) {
  Page p;
  const auto list = p.project->layerManager()->foregroundLayerList();
  // Looked up once and kept, because the click changes the very text it was found by.
  QAbstractButton* direction = p.button("Ascending");
  ASSERT_TRUE(direction);
  direction->click();
  EXPECT_EQ(list->sortOrder(), int(Qt::DescendingOrder));
  EXPECT_EQ(direction->text(), "Descending");
  direction->click();
  EXPECT_EQ(direction->text(), "Ascending");

  QAbstractButton* arrange = p.button("Arrange By: Name");
  ASSERT_TRUE(arrange);
  p.model->notify(Notification(DataTypeForegroundLayer, p.document->id(), DataFieldListArrangedBy,
                               QVariant::fromValue(mtr::app::kArrangedByExported), 1));
  EXPECT_EQ(arrange->text(), "Arrange By: Exported");

  // The switch follows the document without writing it back.
  p.heard.records.clear();
  p.model->notify(Notification(DataTypeForegroundLayer, p.document->id(), DataFieldExportBatchedBackgrounds, true, 1));
  // The single record is the notification sent by the test. A page that wrote the value back would
  // announce it again and make it two. The document's setting stays false, since the notification
  // only carries a value and does not store one.
  EXPECT_EQ(p.heard.records.size(), 1u);
  EXPECT_FALSE(p.project->exportSettings().useBatchedBackgrounds());
}

TEST(MultipleExport, ThePreviewShowsTheListsSelectionWhenThePageComesIntoView) {
  Page p;
  const auto anna = p.addPhoto("anna");
  p.project->setCurrentToolset(mtr::app::ToolsetImport);
  p.select({anna->id()});
  // Lets pending events run first, so that a preview update still on its way would be seen and
  // fail the check.
  QCoreApplication::processEvents();
  EXPECT_TRUE(p.page->preview()->shownIds().isEmpty()) << "the Import toolset's preview shows it";
  p.project->setCurrentToolset(mtr::app::ToolsetBatchExport);
  p.page->show();
  EXPECT_EQ(p.page->preview()->shownIds(), QList<QUuid>{anna->id()});
}

TEST(MultipleExport, ClosingThePageEndsAnAutomaticExport) {
  Page p;
  const QString hot = p.path("hot");
  QDir().mkpath(hot);
  const auto list = p.project->layerManager()->foregroundLayerList();
  list->setHotFolderDirectory(hot);
  p.prompts->files.push_back(p.out);
  p.page->SlotStartAutoExport();
  ASSERT_TRUE(list->isAutoExporting());
  // From here on only the recorder can tell how the run ends, so the test waits for its second
  // notification and does not ask the page for its thread. The destructor's later reset of the
  // empty pointer does nothing.
  p.page.reset();
  EXPECT_FALSE(list->isAutoExporting());
  ASSERT_TRUE(p.waitForRenderEnd());
  EXPECT_EQ(p.jobRunning(), (std::vector<bool>{true, false}));
}

TEST(MultipleExport, ExportingAnEmptySelectionSaysSoAndStartsNothing) {
  Page p;
  // An empty list still clears the tree, so nothing selected earlier can slip into the run. No
  // folder is queued, because the refusal comes before the folder dialog.
  p.select({});
  p.prompts->buttons.push_back(QMessageBox::Ok);
  p.page->SlotExportSelectedImages();
  EXPECT_EQ(p.prompts->log, QStringList{"message:You need to select at least one image to be exported."});
  EXPECT_FALSE(p.page->runningThread());
  EXPECT_FALSE(p.page->progressDialog()) << "a dialog would wait for photos that never come";
}

TEST(MultipleExport, TheListsContextCommandExportsTheSelectionLikeThePagesOwn) {
  Page p;
  const auto anna = p.addPhoto("anna");
  p.select({anna->id()});
  QAction* exportSelection = p.page->actions()->action(MediaActions::ActionExportSelection);
  ASSERT_TRUE(exportSelection);
  p.prompts->files.push_back(p.out);
  // Triggering the action has to start the run before it returns, just as the slot does, since the
  // thread and the dialog are checked right after it.
  exportSelection->trigger();
  ASSERT_TRUE(p.page->runningThread());
  ASSERT_TRUE(p.page->progressDialog());
  EXPECT_FALSE(p.button("Batch Export")->isEnabled()) << "one run at a time";
  ASSERT_TRUE(p.waitForRunEnd());
  EXPECT_TRUE(isPngFile(p.file("P_anna_S.png")));
  EXPECT_EQ(QDir(p.out).entryList(QDir::Files).size(), 1);
  EXPECT_TRUE(p.exported(anna->id()));
  EXPECT_FALSE(p.exported(p.foregroundId())) << "not selected";
}

// A photographer's whole day in the real program, in this process, on an X
// server: the program starts as main starts it (ProgramRun), and the test
// works its real windows as a user does: clicks on buttons found by their
// text, keys typed into the real file choosers and message boxes the real
// prompter shows, a double click on a photo's row. Nothing is posted to the
// model or called on it; the model is only read to check the outcome.
// Screenshots of the screens after each step go to day/ in the build
// folder.
//
// The program is one per process (its web engine cannot start twice), so
// this file has its own main and is its own executable.

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QBuffer>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QSignalSpy>
#include <QApplication>
#include <QCompleter>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include <unistd.h>

#include "../testprocess.h"

#include <gtest/gtest.h>

#include "app/files/imagefiles.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "greenscreen.h"
#include "ui/base/resourcebundles.h"
#include "ui/canvas/canvasscene.h"
#include "ui/canvas/canvasview.h"
#include "ui/media/mediatreewidget.h"
#include "ui/media/multipleimport.h"
#include "ui/media/treewidgetitem.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/output/multipleexport.h"
#include "ui/panels/exportcontrols.h"
#include "ui/panels/importcontrols.h"
#include "ui/panels/maskscontrols.h"
#include "ui/panels/textcontrols.h"
#include "ui/widgets/spinbox.h"
#include "ui/widgets/spinslider.h"
#include "ui/widgets/textentry.h"
#include "ui/shell/mainappwindow.h"
#include "ui/shell/filemenuwidget.h"
#include "ui/shell/mtrapplication.h"
#include "ui/shell/programrun.h"
#include "ui/shell/ribbonbar.h"
#include "ui/shell/screens.h"
#include "ui/shell/sections.h"
#include "ui/shell/toolboxdockwidget.h"
#include "ui/shell/toolsetwidget.h"
#include "ui/shell/viewer.h"
#include "ui/shell/webpage.h"
#include "ui/shell/webviewwidget.h"
#include "ui/widgets/button.h"
#include "ui/widgets/buttonpopupmenu.h"
#include "ui/widgets/container.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/base/theme.h"
#include "../output/realservers.h"
#include "realdialogs.h"
#include "../userfolders.h"
#include "ui/base/settings.h"
#include "ui/output/emailsender.h"
#include "ui/widgets/fadeoverlay.h"

using namespace mtr;
using namespace mtr::ui::common;
using mtr::ui::MainAppWindow;
using namespace mtr::ui::common::test;

namespace {

// Settings, caches and thumbnails of a fresh user: made before main, since
// QSettings fixes its folder at first use.
const test::UserFolders kDayFolders("day");

bool waitFor(const std::function<bool()>& condition, int ms = kWaitMs) { return QTest::qWaitFor(condition, ms); }

QString dayShotPath(const QString& name) {
  QDir().mkpath(QStringLiteral(MATTORA_BUILD_DIR "/day"));
  return QStringLiteral(MATTORA_BUILD_DIR "/day/") + name;
}

// The studio's photos ------------------------------------------------------

// The synthetic portrait of the benchmarks (fine strands, soft edges, an
// unevenly lit noisy backdrop) as a camera file.
QImage greenScreenPhoto(int width, int height) {
  orv::bench::GreenScreen& shot = orv::bench::greenScreen(width, height);
  // 8-bit BGRA in memory is QImage's ARGB32 on a little-endian machine.
  QImage photo(shot.photo.data(), width, height, width * 4, QImage::Format_ARGB32);
  QImage opaque = photo.convertToFormat(QImage::Format_RGB32);
  // A soft shadow on the backdrop to the subject's right: darker green.
  QPainter painter(&opaque);
  QRadialGradient shade(QPointF(width * 0.78, height * 0.85), height * 0.25);
  shade.setColorAt(0.0, QColor(0, 0, 0, 70));
  shade.setColorAt(1.0, QColor(0, 0, 0, 0));
  painter.fillRect(QRectF(width * 0.55, height * 0.6, width * 0.45, height * 0.4), shade);
  painter.end();
  return opaque;
}

QImage backgroundPhoto(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  QPainter painter(&picture);
  QLinearGradient sky(0, 0, 0, height);
  sky.setColorAt(0.0, QColor(40, 90, 200));
  sky.setColorAt(1.0, QColor(240, 180, 60));
  painter.fillRect(picture.rect(), sky);
  return picture;
}

// Pixels ---------------------------------------------------------------------

int channelDistance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The mean per-channel difference of two pictures of one size; -1 when the
// sizes differ.
double meanDifference(const QImage& first, const QImage& second) {
  if (first.size() != second.size()) return -1.0;
  const QImage a = first.convertToFormat(QImage::Format_ARGB32);
  const QImage b = second.convertToFormat(QImage::Format_ARGB32);
  double sum = 0.0;
  for (int y = 0; y < a.height(); ++y) {
    const QRgb* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const QRgb* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      sum += std::abs(qRed(ra[x]) - qRed(rb[x])) + std::abs(qGreen(ra[x]) - qGreen(rb[x])) +
             std::abs(qBlue(ra[x]) - qBlue(rb[x]));
    }
  }
  return sum / (3.0 * a.width() * a.height());
}

// The day --------------------------------------------------------------------

class PhotographersDay : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    studio = std::make_unique<QTemporaryDir>();
  }
  static void TearDownTestSuite() { studio.reset(); }

  MainAppWindow* window() const { return run->window(); }
  std::shared_ptr<MtrDocument> document() const { return run->application().document(); }
  std::shared_ptr<app::LayerManager> layers() const { return document()->project()->layerManager(); }

  CanvasScene* scene() const {
    return qobject_cast<CanvasScene*>(window()->editScreen()->viewer()->view()->scene());
  }

  void click(QWidget* widget) {
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
  }

  void showScreen(ScreenType screen) {
    click(window()->ribbon()->screenButton(screen));
    ASSERT_TRUE(waitFor([&] { return window()->windowSystemModel()->screen() == screen; }));
  }

  template <class Panel>
  Panel* openToolset(int toolset) {
    QTest::mouseClick(window()->editScreen()->toolsetWidget()->button(toolset), Qt::LeftButton);
    QCoreApplication::processEvents();
    return qobject_cast<Panel*>(window()->toolbox()->section(toolset)->panel());
  }

  // The canvas has finished drawing what the document now holds.
  bool canvasSettled() {
    CanvasScene* s = scene();
    return s && s->isReady() && s->pendingRequest() <= 1 && !s->picture().isNull();
  }

  // The canvas has the photo's size, as it has once the photo's size is
  // known.
  bool canvasFitsPhoto(const app::ImageLayer& photo) {
    const app::Canvas& canvas = document()->project()->canvas();
    return !photo.size().isEmpty() && QSize(canvas.actualWidth(), canvas.actualHeight()) == photo.size();
  }

  // What the X server shows of the window: the web pages draw through
  // their own surfaces, which a widget's grab may not hold yet.
  QImage screenShot() {
    QCoreApplication::processEvents();
    return window()->screen()->grabWindow(window()->winId()).toImage();
  }

  // Each step's picture, and the time the step took (for the record).
  void photograph(const QString& name) {
    std::printf("[day] %-28s %6lld ms\n", qPrintable(name), static_cast<long long>(stepClock.restart()));
    std::fflush(stdout);
    EXPECT_TRUE(screenShot().save(dayShotPath(name)));
    stepClock.restart();
  }

  // What a page's screen is at, for a failure's message.
  static std::string pageState(WebViewWidget* page) {
    if (!page) return "no page";
    return std::string("loaded ") + (page->isLoadFinished() ? "yes" : "no") + ", visible " +
           (page->isVisible() ? "yes" : "no") + ", " + page->page()->url().toString().toStdString();
  }

  // A web page's screen once its content is on screen: the area below the
  // ribbon is more than one flat colour.
  bool pageShown(WebViewWidget* page) {
    if (!page || !page->isLoadFinished() || !page->isVisible()) return false;
    const QImage shot = screenShot();
    const QRect area(page->mapTo(window(), QPoint(0, 0)), page->size());
    const QRgb corner = shot.pixel(area.topLeft() + QPoint(2, 2));
    for (int y = area.top(); y < area.bottom(); y += 7) {
      for (int x = area.left(); x < area.right(); x += 7) {
        if (channelDistance(shot.pixel(x, y), corner) > 60) return true;
      }
    }
    return false;
  }

  void fileMenuCommand(const QString& text) {
    click(window()->ribbon()->fileButton());
    FileMenuWidget* menu = MtrApplication::fileMenu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
    QWidget* row = menu->row(text);
    ASSERT_TRUE(row) << text.toStdString();
    click(row);
  }

  // The full-size picture of the current photo over the current background,
  // rendered afresh by the document's pipeline.
  QImage freshRender() {
    const auto manager = layers();
    const auto background = manager->currentBackgroundLayer();
    QImage out;
    EXPECT_EQ(document()->renderProcessor()->renderOutput(document()->colorProfileManager().get(),
                                                          manager->currentForegroundId(),
                                                          background ? background->id() : QUuid(), out),
              0);
    return out;
  }

  static std::unique_ptr<QTemporaryDir> studio;
  std::unique_ptr<ui::ProgramRun> run;
  QElapsedTimer stepClock;
  std::unique_ptr<UnexpectedDialogs> unexpected;
};

std::unique_ptr<QTemporaryDir> PhotographersDay::studio;

TEST_F(PhotographersDay, FromTheFirstPhotoToThePrintedAndEmailedPicture) {
  ASSERT_TRUE(studio->isValid());
  QDir root(studio->path());
  for (const char* folder : {"shoot", "backgrounds", "projects", "exports", "batch", "hot", "auto"})
    ASSERT_TRUE(root.mkpath(folder));

  // The morning's first photo, at camera size.
  const QString first = root.filePath("shoot/Portrait 01.jpg");
  ASSERT_TRUE(greenScreenPhoto(3000, 2000).save(first, "JPG", 95));

  // Start-up, as main does, with the photo on the command line.
  QByteArray programName("mattora"), photoArgument = first.toLocal8Bit();
  static int argc = 2;
  static char* argv[] = {programName.data(), photoArgument.data(), nullptr};
  stepClock.start();
  run = std::make_unique<ui::ProgramRun>(argc, argv);
  unexpected = std::make_unique<UnexpectedDialogs>();
  ASSERT_TRUE(run->isRunning());
  // The name every box and the window system show, not the executable's.
  EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Mattora 6 Pro"));
  ASSERT_TRUE(window());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
  ASSERT_EQ(window()->windowSystemModel()->screen(), ScreenEdit);

  // The backdrop is keyed away and the subject kept.
  ASSERT_TRUE(waitFor([&] { return layers()->foregroundLayerList()->layers().size() == 1; }));
  ASSERT_TRUE(waitFor([&] { return canvasSettled() && layers()->currentForegroundId() != QUuid(); }));
  {
    const QImage keyed = freshRender();
    ASSERT_EQ(keyed.size(), QSize(3000, 2000));
    EXPECT_LT(qAlpha(keyed.pixel(2500, 400)), 10) << "backdrop";
    EXPECT_LT(qAlpha(keyed.pixel(2850, 1900)), 10) << "shadowed backdrop";
    EXPECT_GT(qAlpha(keyed.pixel(1500, 1950)), 245) << "subject";
  }
  photograph("01-edit-keyed.png");
  showScreen(ScreenHome);
  ASSERT_TRUE(waitFor([&] { return pageShown(window()->findChild<WebViewWidget*>(QStringLiteral("home"))); }))
      << pageState(window()->findChild<WebViewWidget*>(QStringLiteral("home")));
  photograph("02-home.png");
  showScreen(ScreenHelp);
  ASSERT_TRUE(waitFor([&] { return pageShown(window()->findChild<WebViewWidget*>(QStringLiteral("help"))); }))
      << pageState(window()->findChild<WebViewWidget*>(QStringLiteral("help")));
  photograph("03-help.png");
  showScreen(ScreenEdit);

  // A background, imported through the real chooser and made the backdrop
  // by a double click on its row.
  const QString beach = root.filePath("backgrounds/Beach.png");
  ASSERT_TRUE(backgroundPhoto(1500, 1000).save(beach));
  auto* import = openToolset<ImportControls>(app::ToolsetImport);
  ASSERT_TRUE(import);
  auto* backgroundPage = qobject_cast<MultipleImport*>(import->backgroundPage());
  auto* foregroundPage = qobject_cast<MultipleImport*>(import->foregroundPage());
  ASSERT_TRUE(backgroundPage && foregroundPage);
  ASSERT_NO_FATAL_FAILURE(click(tabWithText(import, QStringLiteral("Background"))));
  bool chooserSeen = false;
  answerFileDialog(beach, &chooserSeen);
  click(backgroundPage->importButton()->mainButton());
  ASSERT_TRUE(chooserSeen);
  const auto backgrounds = layers()->imageLayerList();
  QUuid beachId;
  ASSERT_TRUE(waitFor([&] {
    for (const auto& layer : backgrounds->layers()) {
      if (QFileInfo(layer->path()) == QFileInfo(beach)) beachId = layer->id();
    }
    return !beachId.isNull();
  }));
  const std::size_t imageLayerCount = backgrounds->layers().size();
  MediaTreeWidget* backgroundList = backgroundPage->tree();
  ASSERT_TRUE(waitFor([&] { return backgroundList->itemForId(beachId) != nullptr; }));
  {
    const QRect row = backgroundList->visualItemRect(backgroundList->itemForId(beachId));
    QTest::mouseDClick(backgroundList->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
  }
  ASSERT_TRUE(waitFor([&] { return backgrounds->globalBackgroundId() == beachId; }));
  ASSERT_TRUE(waitFor([&] { return canvasSettled() && document()->renderProcessor()->isLayerLoaded(beachId); }));
  {
    const QImage composite = freshRender();
    // Where the backdrop was, the beach's sky now shows, opaque.
    // The background keeps its own pixel size by design: 1500 x 1000 in
    // the middle of the 3000 x 2000 canvas.
    const QRgb sky = composite.pixel(800, 1300);
    EXPECT_EQ(qAlpha(sky), 255);
    EXPECT_LT(channelDistance(sky, backgroundPhoto(1500, 1000).pixel(50, 800)), 12);
  }
  photograph("04-edit-background.png");

  // Four more portraits of the session, imported at once through the
  // chooser, then looked at one after another.
  QStringList more;
  for (int i = 2; i <= 5; ++i) {
    const QString path = root.filePath(QStringLiteral("shoot/Portrait %1.jpg").arg(i, 2, 10, QLatin1Char('0')));
    ASSERT_TRUE(greenScreenPhoto(600 + 40 * i, 400 + 20 * i).save(path, "JPG", 92));
    more << QStringLiteral("\"%1\"").arg(QFileInfo(path).fileName());
  }
  ASSERT_NO_FATAL_FAILURE(click(tabWithText(import, QStringLiteral("Foreground"))));
  const auto foregrounds = layers()->foregroundLayerList();
  chooserSeen = false;
  answerFileDialog(root.filePath("shoot"), more.join(' '), &chooserSeen);
  click(foregroundPage->importButton()->mainButton());
  ASSERT_TRUE(chooserSeen);
  ASSERT_TRUE(waitFor([&] { return foregrounds->layers().size() == 5; })) << foregrounds->layers().size();
  MediaTreeWidget* foregroundList = foregroundPage->tree();
  QImage previous;
  for (const auto& layer : foregrounds->layers()) {
    SCOPED_TRACE(layer->name().toStdString());
    ASSERT_TRUE(waitFor([&] { return foregroundList->itemForId(layer->id()) != nullptr; }));
    foregroundList->scrollToItem(foregroundList->itemForId(layer->id()));
    const QRect row = foregroundList->visualItemRect(foregroundList->itemForId(layer->id()));
    QTest::mouseDClick(foregroundList->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    // The canvas takes the photo's size once the photo's thumbnail has told
    // it; a photo shown before (its thumbnail still on the way on a loaded
    // machine) is first drawn on the default canvas.
    ASSERT_TRUE(waitFor([&] {
      return layers()->currentForegroundId() == layer->id() && document()->renderProcessor()->isLayerLoaded(layer->id()) &&
             canvasFitsPhoto(*layer) && canvasSettled();
    }));
    // Each portrait is framed differently: the canvas changes with each.
    const QImage shown = scene()->picture().copy();
    EXPECT_NE(shown, previous);
    previous = shown;
  }
  photograph("05-edit-fifth-photo.png");

  // A closed four-point mask drawn on the canvas with four clicks, closed
  // with Close Mask, feathered by typing into the Feather field.
  const QImage unmasked = freshRender();
  auto* maskPanel = openToolset<MasksControls>(app::ToolsetMasks);
  ASSERT_TRUE(maskPanel && maskPanel->addButton());
  click(maskPanel->addButton());
  QWidget* canvasSurface = window()->editScreen()->viewer()->view()->viewport();
  {
    // A quadrangle over the subject's left shoulder, in view pixels of the
    // canvas as shown.
    const QRectF shown = scene()->canvasRect();
    const QPoint origin = window()->editScreen()->viewer()->view()->mapFromScene(shown.topLeft());
    const QSize extent(int(shown.width()), int(shown.height()));
    const QPoint corners[] = {origin + QPoint(extent.width() * 30 / 100, extent.height() * 70 / 100),
                              origin + QPoint(extent.width() * 48 / 100, extent.height() * 72 / 100),
                              origin + QPoint(extent.width() * 46 / 100, extent.height() * 95 / 100),
                              origin + QPoint(extent.width() * 28 / 100, extent.height() * 93 / 100)};
    for (const QPoint& corner : corners) {
      QTest::mouseClick(canvasSurface, Qt::LeftButton, Qt::NoModifier, corner);
      QCoreApplication::processEvents();
    }
  }
  QAbstractButton* closeMask = buttonWithText(window(), QStringLiteral("Close Mask"));
  ASSERT_TRUE(closeMask);
  click(closeMask);
  ASSERT_TRUE(waitFor([&] { return buttonWithText(window(), QStringLiteral("Open Mask")) != nullptr; }));
  SpinBox* feather = nullptr;
  for (SpinSlider* slider : maskPanel->findChildren<SpinSlider*>()) {
    if (slider->isVisible() && slider->spinBox()) feather = slider->spinBox();
  }
  ASSERT_TRUE(feather && feather->editor());
  click(feather->editor());
  QTest::keyClick(feather->editor(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(feather->editor(), QStringLiteral("20"));
  QTest::keyClick(feather->editor(), Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return feather->value() == 20; }));
  ASSERT_TRUE(waitFor([&] { return canvasSettled() && meanDifference(freshRender(), unmasked) > 0.05; }))
      << meanDifference(freshRender(), unmasked);
  photograph("05a-edit-mask.png");

  // A caption: Add Text, the words typed into the text field, Bold, and
  // size 150 typed into the size field.
  const QImage uncaptioned = freshRender();
  auto* textPanel = openToolset<TextControls>(app::ToolsetText);
  ASSERT_TRUE(textPanel && textPanel->addButton());
  click(textPanel->addButton());
  TextEdit* words = nullptr;
  ASSERT_TRUE(waitFor([&] {
    for (TextEdit* edit : window()->findChildren<TextEdit*>()) {
      if (edit->isVisible() && edit->isEnabled()) words = edit;
    }
    return words != nullptr;
  }));
  click(words->viewport());
  QTest::keyClick(words->viewport(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(words->viewport(), QStringLiteral("Studio Day"));
  ASSERT_EQ(words->toPlainText(), QStringLiteral("Studio Day"));
  QAbstractButton* bold = nullptr;
  for (QAbstractButton* button : window()->findChildren<QAbstractButton*>()) {
    if (button->isVisible() && button->toolTip() == QStringLiteral("Make the text bold")) bold = button;
  }
  ASSERT_TRUE(bold);
  click(bold);
  EXPECT_TRUE(bold->isChecked());
  SpinBox* size = nullptr;
  for (SpinSlider* slider : window()->findChildren<SpinSlider*>()) {
    if (slider->isVisible() && slider->value() == 72 && slider->spinBox()) size = slider->spinBox();
  }
  ASSERT_TRUE(size && size->editor());
  click(size->editor());
  QTest::keyClick(size->editor(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(size->editor(), QStringLiteral("150"));
  QTest::keyClick(size->editor(), Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return size->value() == 150; }));
  ASSERT_TRUE(waitFor([&] { return canvasSettled() && meanDifference(freshRender(), uncaptioned) > 0.05; }))
      << meanDifference(freshRender(), uncaptioned);
  photograph("05b-edit-caption.png");

  // Save As, through the file menu and the real chooser.
  const QString projectFile = root.filePath("projects/Studio Day.mtr6pro");
  chooserSeen = false;
  answerFileDialog(projectFile, &chooserSeen);
  ASSERT_NO_FATAL_FAILURE(fileMenuCommand(QStringLiteral("Save As")));
  ASSERT_TRUE(chooserSeen);
  ASSERT_TRUE(waitFor([&] { return QFile::exists(projectFile); }));
  EXPECT_EQ(window()->projectPath(), projectFile);
  EXPECT_EQ(window()->windowTitle(), QStringLiteral("Studio Day - Mattora 6 Pro"));
  const QImage canvasBefore = scene()->picture().copy();
  const QUuid currentBefore = layers()->currentForegroundId();
  QStringList namesBefore;
  for (const auto& layer : foregrounds->layers()) namesBefore << layer->path();

  // Closed: a new blank project takes its place.
  ASSERT_NO_FATAL_FAILURE(fileMenuCommand(QStringLiteral("New Project")));
  ASSERT_TRUE(waitFor([&] { return layers()->foregroundLayerList()->layers().empty(); }));
  EXPECT_TRUE(window()->projectPath().isEmpty());

  // Reopened from the Home page's recent projects, with a click.
  showScreen(ScreenHome);
  auto* home = window()->findChild<WebViewWidget*>(QStringLiteral("home"));
  ASSERT_TRUE(home);
  auto* homeView = home->findChild<QWebEngineView*>();
  ASSERT_TRUE(homeView);
  // Asked of the page one question at a time, each answer awaited however
  // long a loaded machine's page takes: a question given up on for the next
  // one never saw its answer count. The answers are kept apart from this
  // frame, which may be gone when a late one comes.
  struct Probe {
    bool asking = false;
    QRect link;
    QString answer;  // the last, for a failure's message
  };
  const auto probe = std::make_shared<Probe>();
  ASSERT_TRUE(waitFor([&] {
    if (!probe->asking) {
      probe->asking = true;
      home->page()->runJavaScript(
          QStringLiteral("(function(){var a=document.getElementById('recent0');if(!a)return '';"
                         "var r=a.getBoundingClientRect();return [a.title,r.left,r.top,r.width,r.height].join('|');})()"),
          [probe, projectFile](const QVariant& value) {
            probe->asking = false;
            probe->answer = value.toString();
            const QStringList parts = value.toString().split('|');
            if (parts.size() == 5 && parts[0] == projectFile)
              probe->link = QRect(parts[1].toDouble(), parts[2].toDouble(), parts[3].toDouble(), parts[4].toDouble());
          });
    }
    return !probe->link.isEmpty();
  })) << pageState(home) << ", answered \"" << probe->answer.toStdString() << "\"";
  const QRect link = probe->link;
  photograph("06-home-recent.png");
  QWidget* pageSurface = homeView->focusProxy() ? homeView->focusProxy() : homeView;
  QTest::mouseClick(pageSurface, Qt::LeftButton, Qt::NoModifier, link.center());
  ASSERT_TRUE(waitFor([&] { return window()->projectPath() == projectFile; }));
  ASSERT_TRUE(waitFor([&] { return window()->windowSystemModel()->screen() == ScreenEdit; }));
  {
    QStringList namesAfter;
    for (const auto& layer : layers()->foregroundLayerList()->layers()) namesAfter << layer->path();
    EXPECT_EQ(namesAfter, namesBefore);
    EXPECT_EQ(layers()->currentForegroundId(), currentBefore);
    EXPECT_EQ(layers()->imageLayerList()->layers().size(), imageLayerCount);
    EXPECT_EQ(layers()->imageLayerList()->globalBackgroundId(), beachId);
  }
  ASSERT_TRUE(waitFor([&] {
    return canvasSettled() && document()->renderProcessor()->isLayerLoaded(layers()->currentForegroundId()) &&
           scene()->picture() == canvasBefore;
  })) << meanDifference(scene()->picture(), canvasBefore);
  photograph("07-edit-reopened.png");

  // Export Canvas to JPEG and to PNG: the format chosen on the Batch Export
  // toolset, the file named in the real chooser. Each file is the
  // full-size picture of the document.
  ASSERT_TRUE(openToolset<ExportControls>(app::ToolsetBatchExport));
  const QImage full = freshRender();
  for (const auto& [format, name] : {std::make_pair(QStringLiteral("JPG"), QStringLiteral("Studio Day.jpg")),
                                     std::make_pair(QStringLiteral("PNG"), QStringLiteral("Studio Day.png"))}) {
    SCOPED_TRACE(name.toStdString());
    QWidget* formatButton = nullptr;
    for (auto* candidate : window()->findChildren<QAbstractButton*>(QStringLiteral("format"))) {
      if (candidate->isVisible()) formatButton = candidate;
    }
    ASSERT_TRUE(formatButton);
    bool chosen = false;
    answerMenu(format, &chosen);
    click(formatButton);
    ASSERT_TRUE(waitFor([&] { return chosen && !QApplication::activePopupWidget(); }));
    ASSERT_EQ(static_cast<QAbstractButton*>(formatButton)->text(), format);
    const QString path = root.filePath("exports/" + name);
    chooserSeen = false;
    answerFileDialog(path, &chooserSeen);
    ASSERT_NO_FATAL_FAILURE(fileMenuCommand(QStringLiteral("Export Canvas")));
    ASSERT_TRUE(chooserSeen);
    ASSERT_TRUE(waitFor([&] { return QImageReader(path).canRead(); }));
    const QImage written(path);
    ASSERT_EQ(written.size(), full.size());
    // Where the picture is opaque, the file shows it (JPEG within its loss).
    double sum = 0.0;
    long count = 0;
    int worst = 0;
    for (int y = 0; y < full.height(); y += 3) {
      for (int x = 0; x < full.width(); x += 3) {
        if (qAlpha(full.pixel(x, y)) < 255) continue;
        const int d = channelDistance(full.pixel(x, y), written.pixel(x, y));
        sum += d;
        worst = std::max(worst, d);
        ++count;
      }
    }
    ASSERT_GT(count, 0);
    if (format == QLatin1String("PNG")) {
      EXPECT_LE(worst, 1);
    } else {
      EXPECT_LT(sum / count, 3.0);
    }
  }
  photograph("08-edit-exported.png");

  // Every photo to the batch list through the list's context menu, then
  // Batch Export into a folder chosen in the chooser: five files.
  auto* output = openToolset<ExportControls>(app::ToolsetBatchExport);
  ASSERT_TRUE(output);
  auto* exportPage = qobject_cast<MultipleExport*>(output->exportPage());
  ASSERT_TRUE(exportPage);
  MediaTreeWidget* exportList = exportPage->tree();
  ASSERT_TRUE(waitFor([&] { return exportList->topLevelItemCount() == 5; }));
  const auto contextMenuOnList = [&](const QString& action) {
    bool seen = false;
    answerMenu(action, &seen);
    const QPoint at = exportList->visualItemRect(exportList->topLevelItem(0)).center();
    // A right click as the window system delivers it: press, then the
    // context menu event.
    QTest::mouseClick(window()->windowHandle(), Qt::RightButton, Qt::NoModifier,
                      exportList->viewport()->mapTo(window(), at));
    EXPECT_TRUE(waitFor([&] { return seen && !QApplication::activePopupWidget(); })) << action.toStdString();
  };
  contextMenuOnList(QStringLiteral("Select All"));
  ASSERT_TRUE(waitFor([&] { return exportList->selectedItems().size() == 5; }));
  contextMenuOnList(QStringLiteral("Add Selected Images To Batch List"));
  ASSERT_TRUE(waitFor([&] { return exportList->batchedForegroundLayers().size() == 5; }));
  const QString batchFolder = root.filePath("batch");
  const QUuid canvasPhoto = layers()->currentForegroundId();
  const QImage canvasBeforeBatch = scene()->picture().copy();
  chooserSeen = false;
  answerFileDialog(batchFolder, &chooserSeen);
  click(buttonWithText(exportPage, QStringLiteral("Batch Export")));
  ASSERT_TRUE(chooserSeen);
  ASSERT_TRUE(waitFor([&] { return QDir(batchFolder).entryList(QDir::Files).size() == 5; }))
      << QDir(batchFolder).entryList(QDir::Files).join(", ").toStdString();
  ASSERT_TRUE(waitFor([&] { return !exportPage->runningThread(); }));
  // The progress box says done and offers OK, which closes it.
  QPointer<QWidget> progress = QApplication::activeModalWidget();
  ASSERT_TRUE(progress);
  QAbstractButton* ok = nullptr;
  EXPECT_TRUE(waitFor([&] {
    ok = buttonWithText(progress, QStringLiteral("OK"));
    return ok && labelShown(progress, QStringLiteral("EXPORT COMPLETE"));
  }));
  // The box's contents fade in after its header changes: the picture shows
  // the box as it then stays.
  EXPECT_TRUE(waitFor([&] {
    const auto* overlay = progress ? progress->findChild<FadeOverlay*>() : nullptr;
    return overlay && overlay->opacity() == 0.0;
  }));
  photograph("09-edit-batch-done.png");
  ASSERT_TRUE(ok);
  click(ok);
  ASSERT_TRUE(waitFor([&] { return !QApplication::activeModalWidget(); }));
  // The canvas photo, whose source the window let go of while the batch
  // ran, is loaded again, and the canvas shows the very picture it showed.
  EXPECT_TRUE(waitFor([&] {
    return document()->renderProcessor()->isLayerLoaded(canvasPhoto) && canvasSettled() &&
           scene()->picture() == canvasBeforeBatch;
  })) << meanDifference(scene()->picture(), canvasBeforeBatch);
  for (const QString& file : QDir(batchFolder).entryList(QDir::Files)) {
    EXPECT_FALSE(QImage(QDir(batchFolder).filePath(file)).isNull()) << file.toStdString();
  }

  // The hot folder: switched on (the box about the list answered with
  // Return, its default Continue), its folder chosen in the chooser.
  import = openToolset<ImportControls>(app::ToolsetImport);
  ASSERT_TRUE(import);
  foregroundPage = qobject_cast<MultipleImport*>(import->foregroundPage());
  ASSERT_NO_FATAL_FAILURE(click(tabWithText(import, QStringLiteral("Foreground"))));
  bool boxSeen = false;
  whenModalShown<QMessageBox>([&boxSeen](QMessageBox* box) {
    boxSeen = true;
    QTest::keyClick(box, Qt::Key_Return);
  });
  click(foregroundPage->hotFolderSwitch());
  ASSERT_TRUE(boxSeen);
  ASSERT_TRUE(waitFor([&] { return layers()->foregroundLayerList()->isUsingHotFolder() && layers()->foregroundLayerList()->layers().empty(); }))
      << layers()->foregroundLayerList()->isUsingHotFolder() << " " << layers()->foregroundLayerList()->layers().size();
  const QString hot = root.filePath("hot");
  chooserSeen = false;
  answerFileDialog(hot, &chooserSeen);
  click(foregroundPage->browseButton());
  ASSERT_TRUE(chooserSeen);
  ASSERT_EQ(QFileInfo(layers()->foregroundLayerList()->hotFolderDirectory()), QFileInfo(hot));
  EXPECT_EQ(QFileInfo(foregroundPage->hotFolderField()->text()), QFileInfo(hot));

  // Auto Export, into a folder of its own.
  output = openToolset<ExportControls>(app::ToolsetBatchExport);
  exportPage = qobject_cast<MultipleExport*>(output->exportPage());
  ASSERT_TRUE(exportPage);
  const QString autoFolder = root.filePath("auto");
  chooserSeen = false;
  answerFileDialog(autoFolder, &chooserSeen);
  click(buttonWithText(exportPage, QStringLiteral("Auto Export")));
  ASSERT_TRUE(chooserSeen);
  ASSERT_TRUE(waitFor([&] { return exportPage->runningThread() && layers()->foregroundLayerList()->isAutoExporting(); }));

  // Five photos from the camera's tether, each written in two pieces: the
  // folder's watcher sees the first piece before the second comes.
  QFileSystemWatcher* watcher = foregroundPage->tree()->hotFolderWatcher();
  ASSERT_TRUE(watcher);
  for (int i = 1; i <= 5; ++i) {
    QByteArray bytes;
    {
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      ASSERT_TRUE(greenScreenPhoto(640, 420).save(&buffer, "JPG", 90));
    }
    QFile file(QDir(hot).filePath(QStringLiteral("Tether %1.jpg").arg(i)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QSignalSpy seen(watcher, &QFileSystemWatcher::directoryChanged);
    file.write(bytes.left(bytes.size() / 2));
    file.flush();
    EXPECT_TRUE(seen.wait(kWaitMs));
    file.write(bytes.mid(bytes.size() / 2));
    file.close();
  }
  ASSERT_TRUE(waitFor([&] { return QDir(autoFolder).entryList(QDir::Files).size() >= 5; }))
      << QDir(autoFolder).entryList(QDir::Files).join(", ").toStdString();
  ASSERT_TRUE(waitFor([&] {
    if (layers()->foregroundLayerList()->layers().size() != 5) return false;
    for (const auto& layer : layers()->foregroundLayerList()->layers()) {
      if (!layer->isExported()) return false;
    }
    return true;
  })) << layers()->foregroundLayerList()->layers().size();
  {
    QStringList paths;
    for (const auto& layer : layers()->foregroundLayerList()->layers()) paths << QFileInfo(layer->path()).canonicalFilePath();
    paths.removeDuplicates();
    EXPECT_EQ(paths.size(), 5);
    EXPECT_EQ(QDir(autoFolder).entryList(QDir::Files).size(), 5);
    for (const QString& file : QDir(autoFolder).entryList(QDir::Files)) {
      EXPECT_EQ(QImage(QDir(autoFolder).filePath(file)).size(), QSize(640, 420)) << file.toStdString();
    }
  }
  photograph("10-edit-auto-export.png");
  // Auto Export ends with the progress box's Stop.
  progress = QApplication::activeModalWidget();
  ASSERT_TRUE(progress);
  QAbstractButton* stop = buttonWithText(progress, QStringLiteral("Stop"));
  ASSERT_TRUE(stop);
  click(stop);
  ASSERT_TRUE(waitFor([&] { return !exportPage->runningThread() && !layers()->foregroundLayerList()->isAutoExporting(); }));

  // Last, the picture leaves the studio: printed on the CUPS queue that
  // prints into PDF files, and e-mailed through a real SMTP server on
  // loopback. CI has both; elsewhere a missing one skips the rest.
  const test::PdfQueue queue = test::pdfQueue();
  MATTORA_REQUIRE_REAL_SERVER(queue.missing);
  // The file's time has whole seconds.
  const QDateTime printStart = QDateTime::currentDateTime().addSecs(-1);
  bool printSeen = false;
  whenModalShown<QPrintDialog>([&printSeen, name = queue.name](QPrintDialog* dialog) {
    printSeen = true;
    // The queue picked in the printer list by typing its name, then Print.
    if (auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"))) {
      printers->setFocus();
      const int index = printers->findText(name);
      while (printers->currentIndex() != index && index >= 0) {
        const int before = printers->currentIndex();
        QTest::keyClick(printers, index > before ? Qt::Key_Down : Qt::Key_Up);
        if (printers->currentIndex() == before) break;
      }
    }
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    QAbstractButton* print = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
    if (print) {
      QTest::mouseClick(print, Qt::LeftButton, Qt::NoModifier, print->rect().center());
    } else {
      dialog->reject();
    }
  });
  ASSERT_NO_FATAL_FAILURE(fileMenuCommand(QStringLiteral("Print Canvas")));
  ASSERT_TRUE(printSeen);
  // cups-pdf names the file after the job, the project's name: a file of
  // that name written since the print began, whole (ending in "%%EOF").
  QString printed;
  ASSERT_TRUE(waitFor([&] {
    for (const QFileInfo& file : QDir(queue.folder).entryInfoList({QStringLiteral("Studio_Day*.pdf")}, QDir::Files)) {
      if (file.lastModified() < printStart) continue;
      QFile pdf(file.absoluteFilePath());
      if (!pdf.open(QIODevice::ReadOnly) || pdf.size() < 16) continue;
      pdf.seek(pdf.size() - 16);
      if (pdf.read(16).trimmed().endsWith("%%EOF")) printed = file.absoluteFilePath();
    }
    return !printed.isEmpty();
  })) << "no PDF came out of " << queue.name.toStdString();
  photograph("11-edit-printed.png");

  // The mail account as the photographer set it up in the options; the
  // message itself through the real E-mail dialog.
  test::RealSmtpServer server;
  MATTORA_REQUIRE_REAL_SERVER(server.start(false));
  Settings::setEmailHost(QStringLiteral("127.0.0.1"));
  Settings::setEmailPort(server.port());
  Settings::setEmailUsingSsl(false);
  Settings::setEmailUsername(QString::fromLatin1(test::RealSmtpServer::kUser));
  Settings::setEmailPassword(QString::fromLatin1(test::RealSmtpServer::kPassword));
  Settings::setEmailSendersEmail(QStringLiteral("studio@example.com"));
  Settings::setEmailSendersName(QStringLiteral("Studio"));
  bool mailSent = false;
  QString mailStatus;
  whenModalShown<EmailSender>([&mailSent, &mailStatus](EmailSender* dialog) {
    auto* subject = dialog->findChild<QLineEdit*>(QStringLiteral("subject"));
    auto* to = dialog->findChild<QLineEdit*>(QStringLiteral("recipients"));
    auto* send = dialog->findChild<QAbstractButton*>(QStringLiteral("send"));
    if (!subject || !to || !send) {
      dialog->reject();
      return;
    }
    QTest::mouseClick(subject, Qt::LeftButton);
    QTest::keyClicks(subject, QStringLiteral("Your portraits"));
    QTest::mouseClick(to, Qt::LeftButton);
    QTest::keyClicks(to, QStringLiteral("anna@example.com"));
    QTest::mouseClick(send, Qt::LeftButton, Qt::NoModifier, send->rect().center());
    (void)QTest::qWaitFor([&] {
      const int state = dialog->state();
      return state == EmailSender::StateSent || state == EmailSender::StateSendFailed ||
             state == EmailSender::StateRenderFailed;
    }, 60000);
    mailSent = dialog->state() == EmailSender::StateSent;
    if (auto* status = dialog->findChild<QLabel*>(QStringLiteral("status"))) mailStatus = status->text();
    if (auto* ok = dialog->findChild<QAbstractButton*>(QStringLiteral("ok")); ok && ok->isVisible()) {
      QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
    } else {
      dialog->reject();
    }
  });
  ASSERT_NO_FATAL_FAILURE(fileMenuCommand(QStringLiteral("Email Canvas")));
  ASSERT_TRUE(waitFor([&] { return !QApplication::activeModalWidget(); }));
  ASSERT_TRUE(mailSent) << mailStatus.toStdString() << "\n" << server.errors().toStdString();
  ASSERT_TRUE(server.waitForMessages(1));
  const QList<test::ReceivedMail> mails = server.messages();
  ASSERT_EQ(mails.size(), 1);
  EXPECT_EQ(mails.front().recipients, QStringList{QStringLiteral("anna@example.com")});
  EXPECT_EQ(mails.front().subject, QStringLiteral("Your portraits"));
  ASSERT_EQ(mails.front().attachments.size(), 1);
  EXPECT_FALSE(QImage::fromData(mails.front().attachments.front().second).isNull());
  photograph("12-edit-emailed.png");

}

}  // namespace

int main(int argc, char** argv) {
  mtr::ui::test::prepareTestProcess(argc, argv);
  // As main does before the application object exists.
  registerResourceBundles();
  app::initializeMagick();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

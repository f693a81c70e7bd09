/*
 * Puts the project document through its life on disk: building a blank one, starting from an
 * image, reading files of several formats, saving, comparing and copying. A test typically edits
 * either the project object or the bytes of a saved or built-in document, reads the result back in
 * a second Project, and compares values, bytes or result codes. Constructors report their code
 * through an int pointer, while save and load return it, with 0 meaning success. The fixture gives
 * each test its own folder and an empty set of converters. Tests that change process-wide state,
 * such as the message handler, the file size limit, TMPDIR or the working folder, put it back
 * themselves.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtGlobal>

#include <sys/resource.h>

#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "app/files/binaryfilewriter.h"
#include "app/files/storedpaths.h"
#include "app/items/fittransformitem.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/project/projectconverters.h"
#include "app/render/renderprocessor.h"
#include "writerprocess.h"

// These tests move the process's working folder (opening a project does);
// they must not run on parallel threads of one process.
namespace mtr::app {
namespace {

// A file that cannot be opened gives the same empty array as an empty file, so the callers assert
// that the save succeeded before they compare bytes. Resource paths beginning with ":/" work here
// too.
QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly truncates, so the same name can be rewritten from case to case. The QFile closes as
// the function ends, which puts the bytes on disk before the caller opens a project on them. A
// failed ASSERT leaves only this function; the calling test goes on, marked as failed.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Keeps the order of the list, so comparing the vector checks both which item types are there and
// where each one stands. Works for a list of pointers to items that have itemType().
template <class List>
std::vector<int> projectTypesOf(const List& list) {
  std::vector<int> types;
  for (const auto& item : list) types.push_back(item->itemType());
  return types;
}

// The code starts at -1 so that a constructor that never sets it fails the check. EXPECT is used
// because ASSERT only compiles in functions that return void.
std::unique_ptr<Project> blankTestProject() {
  int result = -1;
  auto project = std::make_unique<Project>(&result);
  EXPECT_EQ(result, 0);
  return project;
}

// The blank project's document with one text replaced.
QByteArray blankDocumentWith(const QByteArray& from, const QByteArray& to) {
  // The contains check guards the tests built on this: if the built-in document no longer held the
  // text, replace would do nothing and the case would run on an unchanged document. replace
  // changes every occurrence, so the text passed in has to be specific, tags included.
  QByteArray bytes = fileBytes(QStringLiteral(":/Files/DefaultXml_RIDed.xml"));
  EXPECT_TRUE(bytes.contains(from)) << from.constData();
  bytes.replace(from, to);
  return bytes;
}

// Qt's message handler is a plain function and cannot capture anything, so the collected text
// lives in a function-level static. It outlasts a single test and has to be cleared before each
// use.
QString& loggedText() {
  static QString text;
  return text;
}

void keepLog(QtMsgType, const QMessageLogContext&, const QString& message) { loggedText() += message + '\n'; }

// setProjectConverters returns the set that was installed before, which TearDown puts back so that
// one test's converters do not reach the next. With the empty set installed by SetUp, a file in an
// old format is converted only when the test supplies a converter.
class ProjectTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    previousConverters = setProjectConverters(ProjectConverters());
  }
  void TearDown() override { setProjectConverters(previousConverters); }

  QString path(const QString& name) const { return dir.filePath(name); }

  QTemporaryDir dir;
  ProjectConverters previousConverters;
};

// Pins the defaults that a new document starts with. Item lists are compared as type numbers in
// list order, so moving an item fails here just as removing one does. A deliberate change to the
// built-in document has to be repeated in these numbers.
TEST_F(ProjectTest, BlankProjectHoldsTheBuiltInDefaults) {
  // Loading the built-in document registers the resources on first use.
  const auto project = blankTestProject();
  EXPECT_EQ(project->openMode(), 0);
  EXPECT_EQ(project->fileFormat(), QStringLiteral("6.0"));
  EXPECT_EQ(project->currentToolset(), 1);
  EXPECT_EQ(project->currentLayerType(), 1);
  EXPECT_EQ(project->canvas().width(), 1200);
  EXPECT_EQ(project->canvas().height(), 1800);
  EXPECT_EQ(project->canvas().actualWidth(), 1200);
  EXPECT_EQ(project->canvas().dpi(), 300);
  EXPECT_EQ(project->canvas().canvasDimensionType(), 2);
  EXPECT_EQ(project->exportSettings().format(), 3);
  EXPECT_EQ(project->exportSettings().quality(), 100);
  EXPECT_TRUE(project->exportSettings().embedColorProfile());
  EXPECT_TRUE(project->exportSettings().preserveExifData());

  const auto manager = project->layerManager();
  EXPECT_EQ(manager->layerCount(kOverlayLayer), 1);
  EXPECT_EQ(manager->layerCount(kForegroundLayer), 0);
  EXPECT_EQ(manager->layerCount(kBackgroundLayer), 0);
  EXPECT_TRUE(manager->currentForegroundId().isNull());
  const auto list = manager->imageLayerList();
  ASSERT_TRUE(list->overlay());
  EXPECT_TRUE(list->overlay()->path().isEmpty());
  // The order names both the background and the foreground id although the two layer counts
  // checked above are 0, so the ids exist before any picture is added.
  EXPECT_EQ(list->compositeOrder(), (QList<QUuid>{list->backgroundId(), list->foregroundId()}));

  // The current foreground id is null at this point, yet settings are still handed out. They are
  // the ones a first photo starts with, as the next test checks through
  // foregroundSettings(QUuid()).
  const auto settings = manager->currentForegroundSettings();
  ASSERT_TRUE(settings);
  // Red eye, UV blur, colour difference, auto chroma, erode, alpha super
  // contrast, alpha blur, crop, spill suppression, light wrap.
  EXPECT_EQ(projectTypesOf(settings->keyList()), (std::vector<int>{10, 0, 1, 9, 8, 6, 7, 3, 2, 4}));
  EXPECT_EQ(projectTypesOf(settings->filterList()),
            (std::vector<int>{8, 18, 21, 20, 19, 0, 1, 2, 3, 4, 5, 6, 7, 11, 9, 17, 15, 16, 22, 23, 24, 25, 12, 13}));
  for (const auto& item : settings->filterList()) EXPECT_FALSE(item->isEnabled()) << item->itemType();
  EXPECT_EQ(projectTypesOf(settings->compositeList()), (std::vector<int>{4, 5, 2, 3, 1, 0}));
  for (const auto& item : settings->compositeList()) EXPECT_FALSE(item->isEnabled()) << item->itemType();
  EXPECT_EQ(projectTypesOf(settings->transformList()), (std::vector<int>{0}));
  // The keyers a first key on a green or blue screen needs are on: the
  // automatic chroma key and spill suppression (the UV blur raised the
  // alpha error of the measured one-click key, so it starts off).
  std::map<int, bool> enabled;
  // The map drops the order, which was checked above, and pairs each type with its switch.
  // Comparing whole maps also fails when a type is missing or added. Only types 2 and 9 are
  // expected to be on.
  for (const auto& item : settings->keyList()) enabled[item->itemType()] = item->isEnabled();
  EXPECT_EQ(enabled, (std::map<int, bool>{{0, false}, {1, false}, {2, true}, {3, false}, {4, false},
                                          {6, false}, {7, false}, {8, false}, {9, true}, {10, false}}));

  const auto overlaySettings = manager->currentLayerSettings(kOverlayLayer);
  ASSERT_TRUE(overlaySettings);
  EXPECT_EQ(overlaySettings->parentId(), list->overlay()->id());
  EXPECT_EQ(overlaySettings->filterList().size(), 0u);
  ASSERT_EQ(projectTypesOf(overlaySettings->transformList()), (std::vector<int>{0, 1}));
  // The cast is not checked at run time, and stepping to the second item needs two of them. The
  // ASSERT on the types {0, 1} just before covers both: it stops the test unless the second item
  // exists and has type 1.
  EXPECT_EQ(std::static_pointer_cast<FitTransformItem>(*std::next(overlaySettings->transformList().begin()))->fit(), 0);
}

// Modes 1 and 2 take the path of a picture instead of a project file and add it as the one
// foreground layer. Its contents are not decoded on the way: the file holds plain text and the
// code is still 0. The layer's name is the file name without its extension.
TEST_F(ProjectTest, ImageAndPluginModesMakeTheImageTheCurrentForeground) {
  writeFile(path(QStringLiteral("a.jpg")), "not read here");
  int result = -1;
  Project image(1, path(QStringLiteral("a.jpg")), &result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(image.openMode(), 1);
  EXPECT_EQ(image.currentToolset(), 1);
  const auto manager = image.layerManager();
  ASSERT_EQ(manager->layerCount(kForegroundLayer), 1);
  const auto current = manager->foregroundLayer(manager->currentForegroundId());
  ASSERT_TRUE(current);
  EXPECT_EQ(current->name(), QStringLiteral("a"));
  EXPECT_EQ(current->path(), QFileInfo(path(QStringLiteral("a.jpg"))).absoluteFilePath());
  // The first photo has the settings that are kept under the null id, so what was set up before
  // there was a photo applies to it.
  EXPECT_EQ(current->settings(), manager->foregroundSettings(QUuid()));

  // The picture named here was never written to the folder, and the project still opens with a
  // layer for it. Mode 2 differs from mode 1 in its starting values: toolset 2 instead of 1, and
  // neither the colour profile nor the EXIF data kept on export.
  Project plugin(2, path(QStringLiteral("Mattora-1a2b-3c4d.mtrplugtmp")), &result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(plugin.currentToolset(), 2);
  EXPECT_FALSE(plugin.exportSettings().embedColorProfile());
  EXPECT_FALSE(plugin.exportSettings().preserveExifData());
  const auto pluginManager = plugin.layerManager();
  EXPECT_EQ(pluginManager->foregroundLayer(pluginManager->currentForegroundId())->name(),
            QStringLiteral("Mattora-1a2b-3c4d"));
  const auto settings = pluginManager->currentForegroundSettings();
  // This is the blank project's key list in the same order without its last item, type 4. The
  // filter and composite lists, 24 and 6 items long in a blank project, start out empty.
  EXPECT_EQ(projectTypesOf(settings->keyList()), (std::vector<int>{10, 0, 1, 9, 8, 6, 7, 3, 2}));
  EXPECT_EQ(settings->filterList().size(), 0u);
  EXPECT_EQ(settings->compositeList().size(), 0u);
}

TEST_F(ProjectTest, BlankProjectSavedAndReloadedGivesTheSameBytes) {
  // The flag changes the layout of the file as well as its paths, so both forms are put through
  // save, read and save again. Both saves get the same version strings, which leaves reading as
  // the only possible source of a difference. An id made anew or an item moved on reading would
  // show up in the bytes.
  for (const bool relative : {false, true}) {
    SCOPED_TRACE(relative);
    const auto project = blankTestProject();
    const QString first = path(QStringLiteral("first.mtr6pro"));
    const QString second = path(QStringLiteral("second.mtr6pro"));
    ASSERT_EQ(project->save(first, QStringLiteral("6.0.0024"), relative, QStringLiteral("6.0")), 0);
    int result = -1;
    Project reloaded(0, first, &result);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(reloaded.save(second, QStringLiteral("6.0.0024"), relative, QStringLiteral("6.0")), 0);
    const QByteArray bytes = fileBytes(first);
    EXPECT_EQ(bytes, fileBytes(second));
    EXPECT_TRUE(bytes.startsWith("<?xml version=")) << bytes.left(60).constData();
    EXPECT_TRUE(bytes.left(60).contains("UTF-8"));
    // One line when paths stay absolute; one element per line otherwise.
    const int lineBreaks = int(bytes.count('\n'));
    if (relative)
      EXPECT_GT(lineBreaks, 100);
    else
      EXPECT_LE(lineBreaks, 1);
  }
}

TEST_F(ProjectTest, ImagePathsRoundTripRelativeAndAbsolute) {
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("img")));
  QTemporaryDir elsewhere;
  // One picture lies below the project's folder and one in an unrelated temporary folder. Neither
  // file is created, as only the path text matters. The hot folder goes through the same
  // conversion as the photos.
  const QString inside = QDir(dir.path()).filePath(QStringLiteral("img/b.jpg"));
  const QString outside = QDir(elsewhere.path()).filePath(QStringLiteral("c.jpg"));
  const QString hotFolder = QDir(dir.path()).filePath(QStringLiteral("img"));

  const auto project = blankTestProject();
  const auto manager = project->layerManager();
  ASSERT_EQ(manager->addForegroundLayer(std::make_shared<ForegroundImageLayer>(QStringLiteral("b"), inside)), 0);
  ASSERT_EQ(manager->addImageLayer(std::make_shared<ImageLayer>(kBackgroundLayer, QStringLiteral("c"), outside)), 0);
  manager->foregroundLayerList()->setHotFolderDirectory(hotFolder);

  for (const bool relative : {true, false}) {
    SCOPED_TRACE(relative);
    const QString file = path(QStringLiteral("paths.mtr6pro"));
    ASSERT_EQ(project->save(file, QStringLiteral("6.0.0024"), relative, QStringLiteral("6.0")), 0);
    const QByteArray bytes = fileBytes(file);
    // Each check flips with the flag: saved with relative paths the photo is stored as img/b.jpg,
    // otherwise with its full path. For the picture outside the folder nothing is said about the
    // stored form, only that the same path comes back below.
    EXPECT_EQ(bytes.contains("<path><![CDATA[img/b.jpg]]></path>"), relative);
    EXPECT_EQ(bytes.contains("<directory><![CDATA[img]]></directory>"), relative);
    EXPECT_EQ(bytes.contains(("<path><![CDATA[" + inside + "]]></path>").toUtf8()), !relative);

    int result = -1;
    Project reloaded(0, file, &result);
    ASSERT_EQ(result, 0);
    const auto reloadedManager = reloaded.layerManager();
    // Paths from both lists are gathered and sorted, so the order of the lists does not matter.
    // Three entries are expected: the two pictures and the empty path of the overlay. A layer lost
    // or read twice changes the count and fails the comparison.
    QStringList paths;
    for (const auto& layer : reloadedManager->foregroundLayerList()->layers()) paths << layer->path();
    for (const auto& layer : reloadedManager->imageLayerList()->layers()) paths << layer->path();
    paths.sort();
    QStringList expected{inside, outside, QString()};  // the overlay has no file
    expected.sort();
    EXPECT_EQ(paths, expected);
    EXPECT_EQ(reloadedManager->foregroundLayerList()->hotFolderDirectory(), hotFolder);
  }
}

TEST_F(ProjectTest, WindowsPathsInAFileReadAsThisPlatformsPaths) {
  const auto project = blankTestProject();
  const auto manager = project->layerManager();
  const auto relative = std::make_shared<ForegroundImageLayer>(QStringLiteral("r"), QStringLiteral("/x/r.jpg"));
  const auto drive = std::make_shared<ForegroundImageLayer>(QStringLiteral("d"), QStringLiteral("/x/d.jpg"));
  manager->addForegroundLayer(relative);
  manager->addForegroundLayer(drive);
  const QString file = path(QStringLiteral("windows.mtr6pro"));
  ASSERT_EQ(project->save(file, QStringLiteral("6.0.0024"), false, QStringLiteral("6.0")), 0);
  QByteArray bytes = fileBytes(file);
  // The Windows forms are put into the saved bytes, not set on the layers, because a backslash set
  // through a layer belongs to a file name of this platform and has to survive as it is. The
  // layers keep their ids through the edit, which is how they are found again after reading.
  bytes.replace("/x/r.jpg", "img\\sub\\r.jpg");
  bytes.replace("/x/d.jpg", "C:\\Photos\\d.jpg");
  writeFile(file, bytes);

  int result = -1;
  Project reloaded(0, file, &result);
  ASSERT_EQ(result, 0);
  // The stored text img\sub\r.jpg is taken as relative to the folder of the project file, with the
  // backslashes as separators. Neither that subfolder nor the photo has to exist.
  EXPECT_EQ(reloaded.layerManager()->foregroundLayer(relative->id())->path(),
            QDir(dir.path()).filePath(QStringLiteral("img/sub/r.jpg")));
  // A drive-letter path names no file here: the photo is offline.
  const auto offline = reloaded.layerManager()->foregroundLayer(drive->id());
  ASSERT_TRUE(offline);
  EXPECT_FALSE(offline->path().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(offline->path()));
}

TEST_F(ProjectTest, FormatAndProductChooseTheReadingPath) {
  // The converters report which of them ran; none produces a file, so a
  // converted format reads as unsupported (6).
  QString called;
  ProjectConverters recording;
  // The returned function keeps name by value, because the parameter of the outer lambda is gone
  // by the time a project calls the converter. called is held by reference so that the test sees
  // what was written to it.
  const auto record = [&called](const char* name) {
    return [&called, name](const QString&) {
      called = QString::fromLatin1(name);
      return QString();
    };
  };
  recording.convertProject20 = record("20");
  recording.convertProject40 = record("40");
  recording.convertProject50Pro = record("50Pro");
  recording.convertProject50 = record("50");
  recording.convertProject50Lite = record("50Lite");
  recording.convertProject60 = record("60");
  recording.convertProject60Lite = record("60Lite");
  setProjectConverters(recording);

  const QByteArray format = "<fileFormat><![CDATA[6.0]]></fileFormat>";
  const QByteArray product = "<product>2000</product>";
  struct Case {
    const char* suffix;
    QByteArray fileFormat;  // replaces the format element; empty keeps it
    QByteArray productElement;  // replaces the product element
    int result;
    const char* converter;  // empty: read directly
  };
  // The product, where present, outweighs the suffix. For "mtr6" without a product element the
  // suffix decides: converter 60 runs, returns an empty name, and the code is 6. The same suffix
  // with product 2500 reads directly with code 0. For format 5.0 without a product the suffix
  // picks among the three 50 converters. Formats 3.0, 1.0, 7.0 and "6.0 " with a trailing space
  // reach no converter and give 6, while a missing format element or a product that is not a
  // number gives 5.
  const std::vector<Case> cases = {
      {"mtr6pro", "", product, 0, ""},
      {"mtr6", "", "", 6, "60"},
      {"mtr6pro", "", "", 0, ""},
      {"MTR6PRO", "", "", 0, ""},
      {"xml", "", "", 0, ""},
      {"mtr6lite", "", "", 6, "60Lite"},
      {"mtr6", "", "<product>2500</product>", 0, ""},  // an unknown edition counts as Pro
      {"mtr6pro", "", "<product>1000</product>", 6, "60"},
      {"mtr6pro", "", "<product>3000</product>", 6, "60Lite"},
      {"mtr6pro", "", "<product>abc</product>", 5, ""},
      {"mtr5pro", "<fileFormat>5.0</fileFormat>", "", 6, "50Pro"},
      {"mtr5", "<fileFormat>5.0</fileFormat>", "", 6, "50"},
      {"mtr5lite", "<fileFormat>5.0</fileFormat>", "", 6, "50Lite"},
      {"mtr4pro", "<fileFormat>4.0</fileFormat>", product, 6, "40"},
      {"mtr3pro", "<fileFormat>2.0</fileFormat>", product, 6, "20"},
      {"mtr6pro", "<fileFormat>3.0</fileFormat>", product, 6, ""},
      {"mtr6pro", "<fileFormat>1.0</fileFormat>", product, 6, ""},
      {"mtr6pro", "<fileFormat>7.0</fileFormat>", product, 6, ""},
      {"mtr6pro", "<fileFormat>6.0 </fileFormat>", product, 6, ""},
      {"mtr6pro", "<format>6.0</format>", product, 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.suffix) + " " + c.fileFormat.toStdString() + " " + c.productElement.toStdString());
    QByteArray bytes = blankDocumentWith(product, c.productElement);
    // The two columns treat an empty value differently: an empty productElement has already
    // removed the product from the document, while an empty fileFormat leaves the 6.0 element in
    // place.
    if (!c.fileFormat.isEmpty()) bytes.replace(format, c.fileFormat);
    const QString file = path(QStringLiteral("case.") + QLatin1String(c.suffix));
    writeFile(file, bytes);
    // Cleared for each case, or a file that is read directly would still show the converter of the
    // case before it.
    called.clear();
    int result = -1;
    Project project(0, file, &result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(called, QLatin1String(c.converter));
  }
}

TEST_F(ProjectTest, FileLevelFailuresReturnTheirCodes) {
  writeFile(path(QStringLiteral("text.mtr6pro")), "this is not XML");
  // Each pair breaks one thing in a document that is otherwise valid and well-formed: a value out
  // of its range, or a required element taken out. These all give 5, which keeps them apart from a
  // missing file (1) and from text that is not XML (4).
  const std::vector<std::pair<QByteArray, QByteArray>> invalid = {
      {"<currentToolset>1</currentToolset>", "<currentToolset>11</currentToolset>"},
      {"<currentToolset>1</currentToolset>", "<currentToolset>-1</currentToolset>"},
      {"<currentLayerType>1</currentLayerType>", "<currentLayerType>4</currentLayerType>"},
      {"<currentThumbnailFolder><![CDATA[]]></currentThumbnailFolder>", ""},
      {"<currentForegroundId><![CDATA[]]></currentForegroundId>", ""},
      {"<canvasDimensionType>2</canvasDimensionType>", ""},
  };
  int result = -1;
  Project missing(0, path(QStringLiteral("missing.mtr6pro")), &result);
  EXPECT_EQ(result, 1);
  Project text(0, path(QStringLiteral("text.mtr6pro")), &result);
  EXPECT_EQ(result, 4);
  for (const auto& [from, to] : invalid) {
    SCOPED_TRACE(from.toStdString());
    writeFile(path(QStringLiteral("invalid.mtr6pro")), blankDocumentWith(from, to));
    Project project(0, path(QStringLiteral("invalid.mtr6pro")), &result);
    EXPECT_EQ(result, 5);
  }
  // The boundaries themselves are valid.
  writeFile(path(QStringLiteral("edge.mtr6pro")),
            blankDocumentWith("<currentToolset>1</currentToolset>", "<currentToolset>10</currentToolset>"));
  Project edge(0, path(QStringLiteral("edge.mtr6pro")), &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(edge.currentToolset(), 10);
}

TEST_F(ProjectTest, AConvertedFileIsReadAndDeletedAlsoWhenItFails) {
  const QString converted = path(QStringLiteral("MT6_converted.mtr6pro"));
  QByteArray convertedBytes;
  QString convertedFrom;
  ProjectConverters converters;
  // The lambda captures by reference, so it writes whatever convertedBytes holds when a project is
  // opened, not when it was installed. That lets one converter deliver a good file first and a
  // broken one later.
  converters.convertProject50Pro = [&](const QString& from) {
    convertedFrom = from;
    writeFile(converted, convertedBytes);
    return converted;
  };
  setProjectConverters(converters);
  const QString old = path(QStringLiteral("old.mtr5pro"));
  writeFile(old, blankDocumentWith("<fileFormat><![CDATA[6.0]]></fileFormat>", "<fileFormat>5.0</fileFormat>"));

  // Toolset 7 marks the converted document. The old file still says toolset 1 and format 5.0, so
  // reading 7 and 6.0 afterwards proves that the content came from the converter's file.
  convertedBytes = blankDocumentWith("<currentToolset>1</currentToolset>", "<currentToolset>7</currentToolset>");
  int result = -1;
  Project project(0, old, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(convertedFrom, old);
  EXPECT_EQ(project.currentToolset(), 7);
  EXPECT_EQ(project.fileFormat(), QStringLiteral("6.0"));
  EXPECT_FALSE(QFile::exists(converted));

  convertedBytes = "broken";
  Project failed(0, old, &result);
  EXPECT_EQ(result, 4);
  EXPECT_FALSE(QFile::exists(converted));

  // A converter that hands back an old format is not called again.
  int calls = 0;
  // This converter returns a copy of the 5.0 file it was given. Reading that by the usual rules
  // would call the converter again without end, so the second look at an old format has to stop
  // with code 6. QFile::copy does not overwrite, so the copy also depends on the earlier reads
  // having deleted their converted file.
  converters.convertProject50Pro = [&](const QString& from) {
    ++calls;
    QFile::copy(from, converted);
    return converted;
  };
  setProjectConverters(converters);
  Project looping(0, old, &result);
  EXPECT_EQ(result, 6);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(QFile::exists(converted));
}

TEST_F(ProjectTest, AFileThatCannotBeReadLeavesTheProjectAsItWas) {
  int result = -1;
  writeFile(path(QStringLiteral("a.jpg")), "x");
  Project project(1, path(QStringLiteral("a.jpg")), &result);
  ASSERT_EQ(result, 0);
  // These values differ from a new project's (position 0 and toolset 1), so a failed load that
  // reset them would be noticed.
  project.canvas().setPosition(12, 34);
  project.setCurrentToolset(4);
  const QUuid current = project.layerManager()->currentForegroundId();
  const auto manager = project.layerManager();

  // This file is well-formed XML and fails only on a value out of range, whereas the absent one
  // fails before there is anything to parse. The project has to stay whole in both cases, down to
  // the same layer manager object, so that others who hold it are not left with a discarded one.
  writeFile(path(QStringLiteral("bad.mtr6pro")),
            blankDocumentWith("<currentLayerType>1</currentLayerType>", "<currentLayerType>9</currentLayerType>"));
  EXPECT_EQ(project.load(path(QStringLiteral("bad.mtr6pro"))), 5);
  EXPECT_EQ(project.load(path(QStringLiteral("absent.mtr6pro"))), 1);
  EXPECT_EQ(project.layerManager(), manager);
  EXPECT_EQ(project.layerManager()->currentForegroundId(), current);
  EXPECT_EQ(project.layerManager()->layerCount(kForegroundLayer), 1);
  EXPECT_EQ(project.canvas().positionX(), 12);
  EXPECT_EQ(project.currentToolset(), 4);

  // A file that reads replaces the content and keeps the view's values.
  project.setZoomMode(1);
  EXPECT_EQ(project.load(QStringLiteral(":/Files/DefaultXml_RIDed.xml")), 0);
  EXPECT_EQ(project.layerManager()->layerCount(kForegroundLayer), 0);
  EXPECT_EQ(project.canvas().positionX(), 0);
  EXPECT_EQ(project.zoomMode(), 1);
}

TEST_F(ProjectTest, OpeningAProjectLeavesTheWorkingFolderAsItWas) {
  const QString before = QDir::currentPath();
  const auto project = blankTestProject();
  ASSERT_EQ(project->save(path(QStringLiteral("p.mtr6pro")), QStringLiteral("6.0.0024"), false, QStringLiteral("6.0")), 0);
  writeFile(path(QStringLiteral("bad.mtr6pro")), "<project/>");
  // The three names cover a read that succeeds, one that fails on its content and one that finds
  // no file. The working folder has to be restored on each of these ways out.
  for (const QString& name : {QStringLiteral("p.mtr6pro"), QStringLiteral("bad.mtr6pro"), QStringLiteral("gone.mtr6pro")}) {
    int result = -1;
    Project opened(0, path(name), &result);
    EXPECT_EQ(QDir::currentPath(), before) << name.toStdString();
  }
  EXPECT_FALSE(project->matchesSavedFile(path(QStringLiteral("bad.mtr6pro"))));
  EXPECT_EQ(QDir::currentPath(), before);
}

// Without a file name the project is compared with a blank one. The comparison sets the ignored
// values to fixed ones in the project itself for its duration, which is why the test reads them
// again afterwards.
TEST_F(ProjectTest, MatchesSavedFileIgnoresOnlyTheForcedValues) {
  const auto project = blankTestProject();
  EXPECT_TRUE(project->matchesSavedFile(QString()));

  // Output size, output format and view values are not changes.
  project->canvas().setSize(640, 480);
  project->canvas().setActualSize(640, 480);
  project->canvas().setScale(0.5f);
  project->exportSettings().setFormat(4);
  project->setCurrentToolset(7);
  project->setCurrentThumbnailFolder(QStringLiteral("thumbs"));
  EXPECT_TRUE(project->matchesSavedFile(QString()));
  // The forced values are put back.
  EXPECT_EQ(project->canvas().width(), 640);
  EXPECT_EQ(project->canvas().scale(), 0.5f);
  EXPECT_EQ(project->exportSettings().format(), 4);
  EXPECT_EQ(project->currentToolset(), 7);
  EXPECT_EQ(project->currentThumbnailFolder(), QStringLiteral("thumbs"));

  // Moving the canvas counts as a change, and moving it back makes the project match again. The
  // comparison therefore goes by content and not by a flag that remembers that something was
  // touched.
  project->canvas().setPosition(5, 0);
  EXPECT_FALSE(project->matchesSavedFile(QString()));
  project->canvas().setPosition(0, 0);
  ASSERT_TRUE(project->matchesSavedFile(QString()));
  project->layerManager()->addImageLayer(std::make_shared<ImageLayer>(kPlainImageLayer, QStringLiteral("l"), QString()));
  EXPECT_FALSE(project->matchesSavedFile(QString()));

  // Against a saved file: equal until the next change.
  const QString file = path(QStringLiteral("saved.mtr6pro"));
  ASSERT_EQ(project->save(file, QStringLiteral("6.0.0024"), true, QStringLiteral("6.0")), 0);
  EXPECT_TRUE(project->matchesSavedFile(file));
  // The export prefix counts as a change, although the export format, set further up, does not.
  // Only chosen export settings are ignored, not the whole group.
  project->exportSettings().setPrefix(L"final-");
  EXPECT_FALSE(project->matchesSavedFile(file));
  EXPECT_FALSE(project->matchesSavedFile(path(QStringLiteral("missing.mtr6pro"))));
}

// A project whose canvas lost its size opens on a new project's canvas; the
// repair is made the same way on every read, so opening it is no change.
TEST_F(ProjectTest, AProjectWithoutACanvasSizeOpensOnTheBlankCanvasUnchanged) {
  // One lost dimension is enough to bring back the whole blank canvas: with width 0 and the other
  // sizes intact, both sizes read as 1200 x 1800 at 300 dpi. An absent element is treated like a
  // zero. The last pair replaces a text with itself and shows that an intact file passes the same
  // checks.
  const std::pair<QByteArray, QByteArray> cases[] = {
      {"<width>1200</width>", "<width>0</width>"},
      {"<actualHeight>1800</actualHeight>", "<actualHeight>0</actualHeight>"},
      {"<height>1800</height>", ""},
      {"<positionX>0</positionX>", "<positionX>0</positionX>"},  // untouched
  };
  for (const auto& [from, to] : cases) {
    SCOPED_TRACE(to.isEmpty() ? "without " + from.toStdString() : to.toStdString());
    const QString file = path(QStringLiteral("sizeless.mtr6pro"));
    writeFile(file, blankDocumentWith(from, to));
    int result = -1;
    Project opened(0, file, &result);
    ASSERT_EQ(result, 0);
    const Canvas& canvas = opened.canvas();
    EXPECT_EQ(QSize(canvas.width(), canvas.height()), QSize(1200, 1800));
    EXPECT_EQ(QSize(canvas.actualWidth(), canvas.actualHeight()), QSize(1200, 1800));
    EXPECT_EQ(canvas.dpi(), 300);
    EXPECT_EQ(canvas.canvasDimensionType(), 2);
    EXPECT_TRUE(opened.matchesSavedFile(file));
  }
}

TEST_F(ProjectTest, DigestsThatCannotBeComputedNeverMatch) {
  const auto project = blankTestProject();
  // The temporary folder is a regular file: no temporary file can be made,
  // so neither side has a digest.
  writeFile(path(QStringLiteral("plain")), "a regular file");
  // qgetenv gives a null array for a variable that is not set, which differs from one set to
  // nothing. The distinction decides below whether TMPDIR is removed again or given its old value.
  // The answer is kept in a variable so that the environment is back in order before anything is
  // checked.
  const QByteArray previous = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(path(QStringLiteral("plain"))));
  const bool matches = project->matchesSavedFile(QString());
  if (previous.isNull())
    qunsetenv("TMPDIR");
  else
    qputenv("TMPDIR", previous);
  EXPECT_FALSE(matches);
  // A file that cannot be read has an empty digest. Two such failures would be equal in a plain
  // comparison of the strings, so a match needs digests that were really computed. An unsaved
  // change could otherwise pass for saved.
  EXPECT_EQ(Project::fileDigest(path(QStringLiteral("missing"))), QString());
}

TEST_F(ProjectTest, Sha512MatchesTheStandardVectors) {
  std::string hex;
  // The length is passed separately from the text and the result is lower-case hex, 128 digits. A
  // file of no bytes has a full digest of its own, unlike a missing file, for which fileDigest
  // gives an empty string and sha512FileHex the code 11.
  ASSERT_EQ(Project::sha512Hex("abc", 3, hex), 0);
  EXPECT_EQ(hex,
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
            "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
  writeFile(path(QStringLiteral("empty")), QByteArray());
  EXPECT_EQ(Project::fileDigest(path(QStringLiteral("empty"))),
            QStringLiteral("cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
                           "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"));
  std::string unused;
  EXPECT_EQ(Project::sha512FileHex(path(QStringLiteral("missing")), unused), 11);
}

TEST_F(ProjectTest, AFailedSaveLeavesTheOldFileByteIdentical) {
  const auto project = blankTestProject();
  writeFile(path(QStringLiteral("plain")), "a regular file");
  // One target lies in a folder that does not exist, the other uses a regular file as if it were a
  // folder. Both fail for root too, which a test based on permissions would not.
  const std::vector<QString> unwritable = {path(QStringLiteral("no/such/folder/p.mtr6pro")),
                                           path(QStringLiteral("plain/p.mtr6pro"))};
  for (const QString& target : unwritable)
    EXPECT_EQ(project->save(target, QStringLiteral("6.0.0024"), false, QStringLiteral("6.0")), 18)
        << target.toStdString();

  // A disk that fills up half-way: the process may not write files larger
  // than the old one (a limit that binds root too).
  const QString file = path(QStringLiteral("old.mtr6pro"));
  const QByteArray old = "<?xml version=\"1.0\"?><project/>";
  writeFile(file, old);
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  // Going over the file size limit raises SIGXFSZ, which ends the process by default. With the
  // signal ignored, the write fails with an error instead, and save can report it.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
  // soft one again afterwards without special rights. 4096 bytes hold the 31 bytes of the old file
  // but not a whole project.
  rlimit small = previous;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  loggedText().clear();
  const QtMessageHandler previousLog = qInstallMessageHandler(keepLog);
  const int relative = project->save(file, QStringLiteral("6.0.0024"), true, QStringLiteral("6.0"));
  const int oneLine = project->save(file, QStringLiteral("6.0.0024"), false, QStringLiteral("6.0"));
  // The limit, the signal handler and the log handler are all put back before the first check. The
  // save at the end of the test relies on this: it writes the same project to the same file and
  // has to succeed.
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  qInstallMessageHandler(previousLog);
  // The log says why, in the system's words, not "Unknown error".
  EXPECT_TRUE(loggedText().contains(QStringLiteral("File too large"))) << loggedText().toStdString();
  EXPECT_EQ(relative, 18);
  EXPECT_EQ(oneLine, 18);
  EXPECT_EQ(fileBytes(file), old);
  // The two files expected are "plain" and the old project. Hidden files are counted as well, so a
  // leftover temporary file whose name starts with a dot would be seen.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file left behind";
  EXPECT_EQ(project->save(file, QStringLiteral("6.0.0024"), false, QStringLiteral("6.0")), 0);
}

TEST_F(ProjectTest, TemporaryFilesAKilledSaveLeftAreSweptByTheNextSave) {
  const auto project = blankTestProject();
  const QString file = path(QStringLiteral("p.mtr6pro"));
  const QString prefix = BinaryFileWriter::temporaryPrefix(QStringLiteral("p.mtr6pro"));
  // Another save at work right now, in another window.
  test::WriterInAnotherProcess other(file, 1024);
  ASSERT_TRUE(other.writing());
  // The other process chooses the end of its temporary name itself, so the name is found by
  // listing the prefix. The listing has to come before the stale file is made, as that one has the
  // same prefix.
  const QStringList busy = QDir(dir.path()).entryList({prefix + "*"}, QDir::Files | QDir::Hidden);
  ASSERT_EQ(busy.size(), 1);
  const QString fresh = path(busy.first());
  const QString stale = path(prefix + QStringLiteral("Ab12Cd"));
  // Names that come close but must stay: a longer name beside the project, the right prefix with
  // seven characters after it instead of the six in Ab12Cd, and the right six characters after
  // another project's prefix.
  const QString others[] = {path(QStringLiteral("p.mtr6pro.backup")), path(prefix + QStringLiteral("longer1")),
                            path(BinaryFileWriter::temporaryPrefix(QStringLiteral("q.mtr6pro")) + "Ab12Cd")};
  writeFile(stale, "half a project");
  for (const QString& name : others) writeFile(name, "not ours");
  // The files are dated an hour back, the lookalikes included, so it is their names and not their
  // age that must keep the lookalikes. Setting the time needs an open file and comes after the
  // writing, which would otherwise set the time to now.
  for (const QString& name : QStringList{stale} + QStringList(std::begin(others), std::end(others))) {
    QFile old(name);
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
  }

  ASSERT_EQ(project->save(file, QStringLiteral("6.0.0024"), false, QStringLiteral("6.0")), 0);
  EXPECT_FALSE(QFileInfo::exists(stale));
  EXPECT_TRUE(QFileInfo::exists(fresh));
  for (const QString& name : others) EXPECT_TRUE(QFileInfo::exists(name)) << name.toStdString();
}

TEST_F(ProjectTest, TemporaryFilesAKilledSaveLeftAreSweptWhenTheProjectIsOpened) {
  const auto project = blankTestProject();
  const QString file = path(QStringLiteral("p.mtr6pro"));
  ASSERT_EQ(project->save(file, QStringLiteral("6.0.0024"), false, QStringLiteral("6.0")), 0);
  const QString prefix = BinaryFileWriter::temporaryPrefix(QStringLiteral("p.mtr6pro"));
  const QString stale = path(prefix + QStringLiteral("Ab12Cd"));
  const QString otherProject = path(BinaryFileWriter::temporaryPrefix(QStringLiteral("q.mtr6pro")) + "Ab12Cd");
  for (const QString& name : {stale, otherProject}) writeFile(name, "half a project");
  // A save of the same project at work in this moment, however long it has
  // been writing.
  BinaryFileWriter inUse(file);
  ASSERT_TRUE(inUse.good());
  QStringList busy = QDir(dir.path()).entryList({prefix + "*"}, QDir::Files | QDir::Hidden);
  // The stale file has the same prefix and turns up in the listing too. With it taken out, the one
  // name left is that of the open writer.
  busy.removeAll(QFileInfo(stale).fileName());
  ASSERT_EQ(busy.size(), 1);
  const QString writing = path(busy.first());
  // The file of the open writer is dated back as well. Age then cannot tell it from the stale one,
  // and opening the project has to notice by other means that it is still in use.
  for (const QString& name : {stale, otherProject, writing}) {
    QFile old(name);
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
  }

  int opened = -1;
  Project reopened(kOpenProjectFile, file, &opened);
  EXPECT_EQ(opened, 0);
  EXPECT_FALSE(QFileInfo::exists(stale));
  EXPECT_TRUE(QFileInfo::exists(writing));
  EXPECT_TRUE(QFileInfo::exists(otherProject));
  // That the name still exists is not enough. The writer also has to be able to go on and commit
  // after the project was opened beside it.
  ASSERT_TRUE(inUse.write("x", 1));
  EXPECT_TRUE(inUse.commit());
}

TEST_F(ProjectTest, ALayerNameAProjectCannotStoreIsRefusedWhenSetAndMadeStorableWhenRead) {
  // Given by the user: refused, the name stays.
  ForegroundImageLayer photo(QStringLiteral("photo"), QStringLiteral("/p/photo.jpg"));
  // The first literal is split because a hex escape takes in as many hex digits as follow: "\x01b"
  // would be the single character 0x1b. The last entry is half of a surrogate pair, which is no
  // valid text on its own.
  const QString refused[] = {QStringLiteral("a\x01" "b"), QStringLiteral("tab\tname"), QStringLiteral("line\nend"),
                             QStringLiteral("del\x7f"), QString(QChar(0xD800))};
  for (const QString& name : refused) {
    SCOPED_TRACE(name.toStdString());
    photo.setName(name);
    EXPECT_EQ(photo.name(), QStringLiteral("photo"));
  }
  photo.setName(QStringLiteral("studio \u00e9 1"));
  EXPECT_EQ(photo.name(), QStringLiteral("studio \u00e9 1"));

  // Read from a file that holds one (a tab is well-formed XML): the project
  // still saves, and still copies for a render.
  const auto project = blankTestProject();
  const auto manager = project->layerManager();
  ASSERT_EQ(manager->addForegroundLayer(std::make_shared<ForegroundImageLayer>(QStringLiteral("kid"), path("kid.jpg"))),
            0);
  ASSERT_EQ(manager->addImageLayer(std::make_shared<ImageLayer>(kBackgroundLayer, QStringLiteral("sky"), path("s.jpg"))),
            0);
  const QString file = path(QStringLiteral("names.mtr6pro"));
  ASSERT_EQ(project->save(file, QStringLiteral("6.0.0024"), false, QStringLiteral("6.0")), 0);
  QByteArray bytes = fileBytes(file);
  ASSERT_TRUE(bytes.contains("<![CDATA[kid]]></name>"));
  ASSERT_TRUE(bytes.contains("<![CDATA[sky]]></name>"));
  // setName would refuse these names, so they are put into the bytes of a saved file. The two
  // ASSERTs before make sure that there is something to replace; otherwise the test would pass on
  // harmless names.
  bytes.replace("<![CDATA[kid]]></name>", "<![CDATA[k\tid]]></name>");
  bytes.replace("<![CDATA[sky]]></name>", "<![CDATA[s\nky]]></name>");
  writeFile(file, bytes);

  int opened = -1;
  Project reloaded(kOpenProjectFile, file, &opened);
  ASSERT_EQ(opened, 0);
  QStringList names;
  for (const auto& layer : reloaded.layerManager()->foregroundLayerList()->layers()) names << layer->name();
  for (const auto& layer : reloaded.layerManager()->imageLayerList()->layers()) names << layer->name();
  // Only that the names can be stored is checked, not what takes the place of the tab and the line
  // break. Copying and saving below would be the steps to fail if such a name stayed in the
  // project.
  for (const QString& name : names) EXPECT_TRUE(isStorableText(name)) << name.toStdString();
  int copied = -1;
  EXPECT_TRUE(copyProject(reloaded, &copied));
  EXPECT_EQ(copied, 0);
  EXPECT_EQ(reloaded.save(file, QStringLiteral("6.0.0024"), false, QStringLiteral("6.0")), 0);
}

// A job's copy of the document: the file save writes, with only the photos
// named, read back on the job's thread without touching what the window's
// list of photos has indexed.
TEST_F(ProjectTest, APartialFileIsTheSavedFileWithTheNamedPhotosAloneAndReadsBackWithoutTheWindow) {
  const auto project = blankTestProject();
  const auto manager = project->layerManager();
  std::vector<std::shared_ptr<ForegroundImageLayer>> photos;
  for (const char* name : {"bride", "groom", "guest"}) {
    photos.push_back(std::make_shared<ForegroundImageLayer>(QString(name), path(QString(name) + ".jpg")));
    ASSERT_EQ(manager->addForegroundLayer(photos.back()), 0);
  }
  // Both marks are set on a photo that goes into the partial copy, so that the copy can be checked
  // for them and not just for the path.
  photos[2]->setUnique(true);
  photos[2]->setExported(true);
  QSet<QUuid> all;
  for (const auto& photo : photos) all.insert(photo->id());

  const QString file = path(QStringLiteral("whole.mtr6pro"));
  ASSERT_EQ(project->save(file, QStringLiteral("RenderCopy"), false, QStringLiteral("6.0")), 0);
  QByteArray bytes;
  // Asked for every photo, the partial file has to equal the saved one byte for byte. That holds
  // only because both get the same version text and the save uses absolute paths.
  ASSERT_EQ(project->writePartialFile(bytes, all, QStringLiteral("RenderCopy")), 0);
  EXPECT_TRUE(bytes == fileBytes(file));

  // The random id belongs to no photo. It is passed over without an error, and the copy ends up
  // with two photos, not three.
  ASSERT_EQ(project->writePartialFile(bytes, {photos[0]->id(), photos[2]->id(), QUuid::createUuid()},
                                      QStringLiteral("RenderCopy")),
            0);
  // The revision is one counter shared by all image layers. If it is the same after the read,
  // building the copy's layers did not announce a change of paths, and whatever was indexed by it
  // stays valid.
  const quint64 revision = ImageLayer::pathRevision();
  int read = -1;
  const std::shared_ptr<Project> copy = Project::fromWrittenFile(bytes, &read);
  ASSERT_EQ(read, 0);
  ASSERT_TRUE(copy);
  EXPECT_EQ(ImageLayer::pathRevision(), revision);
  const auto copied = copy->layerManager()->foregroundLayerList();
  EXPECT_EQ(copied->layers().size(), 2);
  EXPECT_FALSE(copied->contains(photos[1]->id()));
  const auto guest = copied->layer(photos[2]->id());
  ASSERT_TRUE(guest);
  EXPECT_EQ(guest->path(), photos[2]->path());
  EXPECT_TRUE(guest->isUnique());
  EXPECT_TRUE(guest->isExported());
  EXPECT_TRUE(copied->containsPath(photos[0]->path()));

  // The elements are never closed, so the read gives no project. The code was 0 from the read
  // before, so a value other than 0 must have been set by this one.
  EXPECT_FALSE(Project::fromWrittenFile("<project><canvas>", &read));
  EXPECT_NE(read, 0);
}

TEST_F(ProjectTest, RelativePathsWithAFolderAreMadeAbsoluteBeforeTheWorkingFolderMoves) {
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("shoots")));
  const auto project = blankTestProject();
  ASSERT_EQ(project->save(path(QStringLiteral("shoots/a.mtr6pro")), QStringLiteral("6.0.0024"), false,
                          QStringLiteral("6.0")),
            0);
  // The working folder is moved so that "shoots/..." means something, and it is put back before
  // the first check on the results, because a failing ASSERT leaves the test at once.
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  int opened = -1;
  Project fromFile(kOpenProjectFile, QStringLiteral("shoots/a.mtr6pro"), &opened);
  int started = -1;
  Project fromImage(kOpenImageFile, QStringLiteral("shoots/b.jpg"), &started);
  QDir::setCurrent(previous);
  EXPECT_EQ(opened, 0);
  ASSERT_EQ(started, 0);
  const auto photo = fromImage.layerManager()->foregroundLayer(fromImage.layerManager()->currentForegroundId());
  ASSERT_TRUE(photo);
  // Resolved only after a move into the project's folder, the path would come out as
  // shoots/shoots/b.jpg. The expected result has shoots once, below the folder that was current
  // when the project was made.
  EXPECT_EQ(photo->path(), path(QStringLiteral("shoots/b.jpg")));
}

TEST_F(ProjectTest, BackslashesInThisPlatformsFileNamesSurviveReloading) {
  QTemporaryDir elsewhere;
  // On this platform a backslash is an ordinary character in a file name. The second name is the
  // hardest: relative to the project's folder it is "C:\x.jpg", exactly what a Windows drive path
  // looks like, and it still has to come back as a file in this folder. The third lies outside the
  // folder, so it is covered without a relative form below the project.
  const QStringList names = {path(QStringLiteral("a\\b.jpg")), path(QStringLiteral("C:\\x.jpg")),
                             elsewhere.filePath(QStringLiteral("c\\d.jpg"))};
  const auto project = blankTestProject();
  for (const QString& name : names)
    ASSERT_EQ(project->layerManager()->addForegroundLayer(std::make_shared<ForegroundImageLayer>(name, name)), 0);
  for (const bool relative : {true, false}) {
    SCOPED_TRACE(relative);
    const QString file = path(QStringLiteral("names.mtr6pro"));
    ASSERT_EQ(project->save(file, QStringLiteral("6.0.0024"), relative, QStringLiteral("6.0")), 0);
    int result = -1;
    Project reloaded(kOpenProjectFile, file, &result);
    ASSERT_EQ(result, 0);
    QStringList paths;
    for (const auto& layer : reloaded.layerManager()->foregroundLayerList()->layers()) paths << layer->path();
    paths.sort();
    QStringList expected = names;
    expected.sort();
    EXPECT_EQ(paths, expected);
  }
}

TEST_F(ProjectTest, StoredPathsSurviveLoadAndSaveButWritersSeeThemAsUnsafe) {
  const auto project = blankTestProject();
  // These values point out of the folders they are meant for. Loading and saving keep them
  // untouched, so that a project does not change by being opened. The limit is applied where a
  // file is written, through storedPathInside, which returns an empty string for a path it
  // refuses.
  const QString thumbnailFolder = QStringLiteral("../../..");
  const QString thumbnail = QStringLiteral("/home/someone/.profile");
  const std::wstring exportFolder = L"/tmp/exports";
  const std::wstring prefix = L"../../home/someone/.";
  project->setCurrentThumbnailFolder(thumbnailFolder);
  project->exportSettings().setPath(exportFolder);
  project->exportSettings().setPrefix(prefix);
  auto photo = std::make_shared<ForegroundImageLayer>(QStringLiteral("a"), path(QStringLiteral("a.jpg")));
  photo->setThumbnailFilename(thumbnail);
  ASSERT_EQ(project->layerManager()->addForegroundLayer(photo), 0);

  const QString file = path(QStringLiteral("stored.mtr6pro"));
  ASSERT_EQ(project->save(file, QStringLiteral("6.0.0024"), false, QStringLiteral("6.0")), 0);
  int result = -1;
  Project reloaded(kOpenProjectFile, file, &result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(reloaded.currentThumbnailFolder(), thumbnailFolder);
  EXPECT_EQ(reloaded.exportSettings().path(), exportFolder);
  EXPECT_EQ(reloaded.exportSettings().prefix(), prefix);
  const auto reloadedPhoto = reloaded.layerManager()->foregroundLayer(photo->id());
  ASSERT_TRUE(reloadedPhoto);
  EXPECT_EQ(reloadedPhoto->thumbnailFilename(), thumbnail);

  const QString cache = QStringLiteral("/home/someone/.cache/mattora/cache");
  const QString exports = QString::fromStdWString(reloaded.exportSettings().path());
  EXPECT_TRUE(storedPathInside(cache, reloaded.currentThumbnailFolder()).isEmpty());
  EXPECT_TRUE(storedPathInside(cache + "/thumbs", reloadedPhoto->thumbnailFilename()).isEmpty());
  // Joined to the export folder this is /tmp/exports/../../home/someone/.a.png, which comes down
  // to /home/someone/.a.png and so lies outside. The prefix is harmful only in combination, so the
  // check has to see the whole name and not just the folder.
  EXPECT_TRUE(storedPathInside(exports, QString::fromStdWString(reloaded.exportSettings().prefix()) + "a.png").isEmpty());
  // What every writer may use as it is.
  EXPECT_EQ(storedPathInside(cache, QStringLiteral("thumbs")), cache + "/thumbs");
  // A path that is already absolute is accepted when it lies inside the folder, and is returned as
  // it is instead of being appended a second time.
  EXPECT_EQ(storedPathInside(cache + "/thumbs", cache + "/thumbs/{1}.png"), cache + "/thumbs/{1}.png");
  EXPECT_EQ(storedPathInside(exports, QStringLiteral("x-a.png")), QStringLiteral("/tmp/exports/x-a.png"));
  // The folder itself is refused, whether given as nothing, as "." or by its full path, since a
  // file needs a name inside it. "a/../.." goes down one level and up two, ending at /tmp.
  // "/tmp/exportsX/a.png" begins with the same letters but is a different folder, so comparing
  // text alone is not enough. A line break is refused anywhere in the name.
  for (const QString& unsafe : {QStringLiteral(""), QStringLiteral("."), QStringLiteral("a/../.."),
                                QStringLiteral("/tmp/exports"), QStringLiteral("/tmp/exportsX/a.png"),
                                QStringLiteral("a\nb.png")})
    EXPECT_TRUE(storedPathInside(exports, unsafe).isEmpty()) << unsafe.toStdString();
}

}  // namespace
}  // namespace mtr::app

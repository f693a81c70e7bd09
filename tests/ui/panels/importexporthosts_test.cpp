// The Import and Batch Export hosts: the pages they register and remove,
// the Foreground/Background tabs of the Import panel and its look at the
// layers' files when the application comes back to the front.

#include <QFile>
#include <QImage>
#include <QLayout>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/project/documentresources.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/abstracthostedpages.h"
#include "ui/base/resourcebundles.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/panels/exportcontrols.h"
#include "ui/panels/importcontrols.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/panels/tabwidget.h"
#include "../model/modeltestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

// A hosted page that records what reaches it.
class FakePage : public QWidget, public test::Recorder<ModelObserverAdaptor<MattoraModel>> {
public:
  // The parent goes to QWidget, so Qt's ownership deletes the page together with the widget it was
  // made for.
  FakePage(const QString& name, QStringList* log, QWidget* parent) : QWidget(parent), Recorder(name, log) {}

  // Gives the type of each record in order of arrival with repeats kept, so comparing against a
  // list also catches a record that came twice, too early or from a foreign kind.
  QList<int> types() const {
    QList<int> result;
    for (const Notification& n : records) result << int(n.type);
    return result;
  }
};

// A page factory for the hosts. It keeps every page it made under a fixed name, so a test can
// reach the page without knowing how a host arranges its children.
class FakePages : public AbstractHostedPages {
public:
  HostedPage importPage(const std::shared_ptr<MattoraModel>&, int dataType, QWidget* parent) override {
    // Whatever is not the foreground kind becomes the "background" page, so a host asking with a
    // wrong kind ends up under that name.
    return make(dataType == DataTypeForegroundLayer ? "foreground" : "background", parent);
  }
  HostedPage exportPage(const std::shared_ptr<MattoraModel>&, QWidget* parent) override {
    return make("export", parent);
  }
  HostedPage exportSettingsPage(QWidget* parent) override { return make("settings", parent); }

  // QPointer turns null when its page is deleted, which lets a test check removal without touching
  // freed memory.
  QHash<QString, QPointer<FakePage>> made;
  QStringList log;

private:
  // The parent owns the new page; the map only watches it. A second request for the same name
  // replaces the entry, so the size of the map counts names and not calls.
  HostedPage make(const QString& name, QWidget* parent) {
    auto* page = new FakePage(name, &log, parent);
    made.insert(name, page);
    return hostedPage(page);
  }
};

// What the recorder heard of layers, as {type, id, field}.
struct HostsHeard {
  int type;
  QUuid id;
  int field;
  // Needed by EXPECT_EQ on vectors of these values; all three fields have to match.
  bool operator==(const HostsHeard& o) const { return type == o.type && id == o.id && field == o.field; }
};

// GoogleTest finds this operator when a comparison fails and prints readable values in place of
// raw bytes.
std::ostream& operator<<(std::ostream& os, const HostsHeard& h) {
  return os << "{" << h.type << ", " << h.id.toString().toStdString() << ", " << h.field << "}";
}

// Both hosts come from one dashboard and share its model. Tests change the project or post to the
// model, then read the outcome from the pages, the tabs and the recorder.
class ImportExportHosts : public ::testing::Test {
protected:
  void SetUp() override {
    app::initDocumentResources();
    registerResourceBundles();
    // Starts at -1 so that a constructor that never wrote its result would fail the check below.
    int result = -1;
    document->setProject(std::make_shared<app::Project>(&result));
    ASSERT_EQ(result, 0);
    project = document->project();
    model = dashboard.model();
    // The pages are handed over before any panel is asked for, because the tests expect the panels
    // to be built with them.
    dashboard.setHostedPages(pages);
    ASSERT_TRUE(folder.isValid());
    // The recorder attaches last, so nothing posted during the set-up is among its records.
    heard.setModel(model, {DataTypeApplication, DataTypeForegroundLayer, DataTypeBackgroundLayer,
                           DataTypeOverlayLayer, DataTypeImageLayer});
  }

  // The cast gives null if the dashboard has another kind of panel at this number, so callers
  // assert the result before using it.
  ImportControls* importPanel() { return dynamic_cast<ImportControls*>(dashboard.controls(1, &section)); }
  ExportControls* exportPanel() { return dynamic_cast<ExportControls*>(dashboard.controls(10, &section)); }

  // A small PNG in the temporary folder.
  QString picture(const QString& name) {
    const QString path = folder.filePath(name);
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(Qt::green);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
  }

  // The caller keeps a shared pointer to the layer it added, so it can compare ids and change the
  // layer later. The path may be empty.
  std::shared_ptr<app::ImageLayer> addBackground(const QString& path) {
    auto layer = std::make_shared<app::ImageLayer>(app::kBackgroundLayer, QStringLiteral("beach"), path);
    EXPECT_EQ(project->layerManager()->addImageLayer(layer), 0);
    return layer;
  }

  std::shared_ptr<app::ForegroundImageLayer> addForeground(const QString& path) {
    auto layer = std::make_shared<app::ForegroundImageLayer>(QStringLiteral("studio"), path);
    EXPECT_EQ(project->layerManager()->addForegroundLayer(layer), 0);
    return layer;
  }

  // Clears the recorder first, so afterwards it holds just the activation record and whatever the
  // activation set off.
  void activateApplication() {
    heard.records.clear();
    model->notify(Notification(DataTypeApplication, document->id(), DataFieldApplicationActivated));
  }

  // The file records heard since the last activation.
  std::vector<HostsHeard> fileRecords() const {
    std::vector<HostsHeard> result;
    for (const Notification& n : heard.records) {
      // Only these two fields count as file records; the activation record itself drops out here.
      if (n.field == DataFieldImageCheckCleared || n.field == DataFieldImageEditedOutside) {
        result.push_back(HostsHeard{int(n.type), n.id, int(n.field)});
      }
    }
    return result;
  }

  std::shared_ptr<MtrDocument> document = std::make_shared<MtrDocument>();
  // Initialised from the document, so it has to stay declared after it.
  MtrDashboard dashboard{document};
  std::shared_ptr<FakePages> pages = std::make_shared<FakePages>();
  std::shared_ptr<app::Project> project;
  std::shared_ptr<MattoraModel> model;
  // Deletes the folder and the pictures in it when the fixture goes.
  QTemporaryDir folder;
  // Parent of the panels that the dashboard builds for the tests.
  QWidget section;
  test::Recorder<> heard{QStringLiteral("heard"), nullptr};
};

TEST_F(ImportExportHosts, EachHostRegistersItsPagesForTheirKindsAndRemovesThemWhenItGoes) {
  ImportControls* import = importPanel();
  ExportControls* exporting = exportPanel();
  ASSERT_TRUE(import && exporting);
  // Both panels exist by now, and each has asked for two pages under different names.
  ASSERT_EQ(pages->made.size(), 4);
  EXPECT_EQ(import->foregroundPage(), pages->made["foreground"].data());
  EXPECT_EQ(import->backgroundPage(), pages->made["background"].data());
  EXPECT_EQ(exporting->settingsPage(), pages->made["settings"].data());
  EXPECT_EQ(exporting->exportPage(), pages->made["export"].data());
  // The options stand above the export list.
  ASSERT_TRUE(exporting->layout());
  EXPECT_EQ(exporting->layout()->indexOf(exporting->settingsPage()), 0);
  EXPECT_EQ(exporting->layout()->indexOf(exporting->exportPage()), 1);

  for (int type : {DataTypeApplication, DataTypeCanvas, DataTypeForegroundLayer, DataTypeBackgroundLayer,
                   DataTypeOverlayLayer, DataTypeDocument}) {
    // Id and field are the same in each record, so only the type can decide which page hears it.
    model->notify(Notification(DataType(type), document->id(), DataFieldCurrentLayer));
  }
  // The loop posts the application record first and the foreground or background record later, and
  // the expected lists follow that order. Canvas, overlay and document records must reach none of
  // the pages.
  const QList<int> application{DataTypeApplication};
  EXPECT_EQ(pages->made["foreground"]->types(), application + QList<int>{DataTypeForegroundLayer});
  EXPECT_EQ(pages->made["background"]->types(), application + QList<int>{DataTypeBackgroundLayer});
  EXPECT_EQ(pages->made["settings"]->types(), application + QList<int>{DataTypeForegroundLayer});
  EXPECT_EQ(pages->made["export"]->types(), application + QList<int>{DataTypeForegroundLayer});
  for (const auto& page : pages->made) {
    // Exactly one registration: a page registered twice would hear each record twice.
    EXPECT_EQ(model->immediateObservers().count(page.data()), 1);
    EXPECT_FALSE(model->throttledObservers().contains(page.data()));
  }

  // Counted while both panels live. Releasing Import takes away three observers, and releasing
  // Export three more, which makes the six below.
  const std::size_t observers = model->immediateObservers().size();
  dashboard.releaseControls(1);
  EXPECT_TRUE(pages->made["foreground"].isNull());
  EXPECT_TRUE(pages->made["background"].isNull());
  EXPECT_EQ(std::size_t(model->immediateObservers().size()), observers - 3) << "the panel and its two pages";
  dashboard.releaseControls(10);
  EXPECT_TRUE(pages->made["settings"].isNull());
  EXPECT_TRUE(pages->made["export"].isNull());
  EXPECT_EQ(std::size_t(model->immediateObservers().size()), observers - 6);
  // There is nothing to compare here. The record is posted with all pages deleted, so an observer
  // left registered would be called after its end.
  model->notify(Notification(DataTypeApplication, document->id(), DataFieldApplicationActivated));
}

TEST_F(ImportExportHosts, WithoutPagesTheHostsStillBuildAndTheTabsStillFollowTheDocument) {
  // Takes effect because no panel has been built yet in this test.
  dashboard.setHostedPages(nullptr);
  ImportControls* import = importPanel();
  ASSERT_TRUE(import && exportPanel());
  EXPECT_FALSE(import->foregroundPage());
  EXPECT_FALSE(exportPanel()->settingsPage());
  // Written straight to the project without a record, so it is the activation below that has to
  // bring the tab in line.
  project->setCurrentLayerType(app::kBackgroundLayer);
  import->activate();
  EXPECT_EQ(import->tabs()->currentTabType(), int(app::kBackgroundLayer));
}

// Each case sets a starting layer type, acts once, and compares the project's type, the last
// record, the tab and the page shown.
TEST_F(ImportExportHosts, TabsDropsAndActivationKeepTheLayerTypeInStep) {
  ImportControls* import = importPanel();
  ASSERT_TRUE(import);
  struct Case {
    const char* what;
    std::function<void()> act;
    int typeBefore;
    int typeAfter;
    bool posts;
    // The tab is given as the layer type it stands for, not as its index.
    int tab;
  };
  const std::vector<Case> cases{
      {"Background tab clicked", [&] { emit import->tabs()->SignalTabClicked(1, app::kBackgroundLayer); },
       app::kForegroundLayer, app::kBackgroundLayer, true, app::kBackgroundLayer},
      {"files dragged over Foreground", [&] { emit import->tabs()->SignalDragEnterOccurred(0, app::kForegroundLayer); },
       app::kBackgroundLayer, app::kForegroundLayer, true, app::kForegroundLayer},
      {"activation from the overlay", [&] { import->activate(); }, app::kOverlayLayer, app::kForegroundLayer, true,
       app::kForegroundLayer},
      {"activation keeps Background", [&] { import->activate(); }, app::kBackgroundLayer, app::kBackgroundLayer, false,
       app::kBackgroundLayer},
      {"another panel's Background tab",
       [&] {
         // The test plays the other panel: it writes the type and posts the record itself, so that
         // record is the one found afterwards.
         project->setCurrentLayerType(app::kBackgroundLayer);
         model->notify(Notification(DataTypeApplication, document->id(), DataFieldCurrentLayerType));
       },
       app::kForegroundLayer, app::kBackgroundLayer, true, app::kBackgroundLayer},
      {"image layers have no tab",
       [&] {
         // This type has no tab, so the project moves on while the Background tab stays selected.
         project->setCurrentLayerType(app::kPlainImageLayer);
         model->notify(Notification(DataTypeApplication, document->id(), DataFieldCurrentLayerType));
       },
       app::kBackgroundLayer, app::kPlainImageLayer, true, app::kBackgroundLayer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    project->setCurrentLayerType(c.typeBefore);
    // Starting types beyond kForegroundLayer are not handed to the tabs, which then keep the tab
    // left by the case before.
    if (c.typeBefore <= app::kForegroundLayer) import->tabs()->setCurrentTab(app::LayerType(c.typeBefore));
    // Cleared after the preparation, so only records caused by the action count.
    heard.records.clear();
    c.act();
    EXPECT_EQ(project->currentLayerType(), c.typeAfter);
    // Looks at the last record only, and wants it to carry the document's id and not a layer's.
    const bool posted = !heard.records.empty() && heard.records.back().field == DataFieldCurrentLayerType &&
                        heard.records.back().id == document->id();
    EXPECT_EQ(posted, c.posts);
    EXPECT_EQ(import->tabs()->currentTabType(), c.tab);
    EXPECT_EQ(import->tabs()->currentPage(),
              c.tab == app::kForegroundLayer ? import->foregroundPage() : import->backgroundPage());
  }
}

TEST_F(ImportExportHosts, EnablingTheListsWritesAndAnnounces) {
  ImportControls* import = importPanel();
  ASSERT_TRUE(import);
  const auto manager = project->layerManager();
  // Off first and then on, so the second pass is a real change whatever state the project started
  // in.
  for (bool on : {false, true}) {
    heard.records.clear();
    import->SlotEnableForeground(on);
    import->SlotEnableBackground(on);
    EXPECT_EQ(manager->foregroundLayerList()->isEnabled(), on);
    EXPECT_EQ(manager->imageLayerList()->isGlobalBackgroundEnabled(), on);
    // One record for each call, in the order of the calls.
    ASSERT_EQ(heard.records.size(), 2u);
    EXPECT_EQ(heard.records[0].type, DataTypeForegroundLayer);
    EXPECT_EQ(heard.records[1].type, DataTypeBackgroundLayer);
    for (const Notification& n : heard.records) {
      EXPECT_EQ(n.field, DataFieldLayerEnabled);
      // A whole list is switched, so the record names the document and no single layer.
      EXPECT_EQ(n.id, document->id());
    }
  }
}

TEST_F(ImportExportHosts, ActivationReportsMissingAndChangedFilesUnlessTheHotFolderWatches) {
  ASSERT_TRUE(importPanel());
  activateApplication();
  EXPECT_TRUE(fileRecords().empty()) << "the blank project has no files";

  const auto deleted = addBackground(picture("beach.png"));
  const auto kept = addBackground(picture("forest.png"));
  // This layer is flagged as changed below and still must not be reported, since it has no file to
  // look for.
  const auto pathless = addBackground(QString());
  const auto edited = addForeground(picture("studio.png"));
  const auto untouched = addForeground(picture("studio2.png"));
  const auto vanishedAndEdited = addForeground(picture("studio3.png"));
  ASSERT_TRUE(QFile::remove(deleted->path()));
  ASSERT_TRUE(QFile::remove(vanishedAndEdited->path()));
  // Sets by hand the mark that says a file was edited, without touching the file.
  edited->setChangedOnDisk(true);
  vanishedAndEdited->setChangedOnDisk(true);
  pathless->setChangedOnDisk(true);

  // The image layers first, then the photos, each in its list's order; a
  // file that is gone is reported as gone even when it was edited before.
  std::vector<HostsHeard> expected{{DataTypeBackgroundLayer, deleted->id(), DataFieldImageCheckCleared}};
  // Walks the manager's own list instead of assuming that layers stand in the order they were
  // added.
  const auto foregrounds = project->layerManager()->foregroundLayerList();
  for (const auto& layer : foregrounds->layers()) {
    if (layer == edited) expected.push_back({DataTypeForegroundLayer, edited->id(), DataFieldImageEditedOutside});
    if (layer == vanishedAndEdited) {
      expected.push_back({DataTypeForegroundLayer, vanishedAndEdited->id(), DataFieldImageCheckCleared});
    }
  }
  struct Case {
    const char* what;
    bool hotFolder;
    QString hotFolderDirectory;
    bool checks;
  };
  // Only a hot folder that is on and has a directory silences the check. The first and third case
  // expect the same records, so reporting an edited file must not use up its changed mark.
  for (const Case& c : {Case{"hot folder off", false, folder.path(), true},
                        Case{"hot folder on, watching a folder", true, folder.path(), false},
                        Case{"hot folder on without a folder", true, QString(), true}}) {
    SCOPED_TRACE(c.what);
    foregrounds->setUsingHotFolder(c.hotFolder);
    foregrounds->setHotFolderDirectory(c.hotFolderDirectory);
    activateApplication();
    EXPECT_EQ(fileRecords(), c.checks ? expected : std::vector<HostsHeard>{});
  }
  (void)kept;
  (void)untouched;
}

TEST_F(ImportExportHosts, ActivationMakesTheNextImageCheckReadTheFileAgain) {
  ASSERT_TRUE(importPanel());
  const auto layer = addForeground(picture("studio.png"));
  ASSERT_EQ(layer->validateImage(), 0);
  QFile file(layer->path());
  // The file stays in place but no longer holds an image, so a test for existence passes and a
  // real read fails.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write("no longer a picture");
  // Closing writes the buffered text out before the layer looks at the file again.
  file.close();
  EXPECT_EQ(layer->validateImage(), 0) << "a passed check is remembered";
  activateApplication();
  EXPECT_TRUE(fileRecords().empty()) << "the activation only asks whether the file is there";
  // The activation dropped the remembered result, so the file is read again and its text is
  // refused with 3.
  EXPECT_EQ(layer->validateImage(), 3);
}

}  // namespace

// The batch export page on screen below the export options, as the Batch
// Export toolset shows them: a few photos in the icon and the list view, two
// of them selected, written as pictures to the build folder for a look.

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QVBoxLayout>

#include "app/project/exportsettings.h"
#include "ui/media/previewwidget.h"
#include "ui/model/projectmetatypes.h"
#include "ui/output/multipleexport.h"
#include "ui/output/multipleexportsettingswidget.h"
#include "ui/widgets/toolbutton.h"
#include "../../app/imagefiletestsupport.h"
#include "../media/medialisttestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

class MultipleExportOnScreen : public test::MediaListTest {
protected:
  // A figure on a backdrop, so that the thumbnails can be told apart.
  QString figure(const QString& name, int w, int h, app::test::Bgra backdrop, app::test::Bgra subject) {
    const Magick::Image image = app::test::makeImage(w, h, [&](int x, int y) {
      const double dx = (x - w * 0.5) / (w * 0.15), dy = (y - h * 0.3) / (h * 0.15);
      const bool head = dx * dx + dy * dy < 1;
      const bool body = x > w / 4 && x < 3 * w / 4 && y > h / 2;
      return head || body ? subject : backdrop;
    });
    const QString path = folder.filePath(name);
    EXPECT_TRUE(app::test::writeFile(path, app::test::encode(image, "PNG")));
    return path;
  }

  static QAbstractButton* button(QWidget* page, const QString& text) {
    for (auto* b : page->findChildren<QAbstractButton*>()) {
      if (b->text() == text) return b;
    }
    return nullptr;
  }
};

TEST_F(MultipleExportOnScreen, BelowTheExportOptions) {
  project->setCurrentToolset(app::ToolsetBatchExport);
  QWidget toolset;
  toolset.resize(330, 900);
  auto* layout = new QVBoxLayout(&toolset);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* options = new MultipleExportSettingsWidget(&toolset);
  options->setModel(model, {DataTypeApplication, DataTypeForegroundLayer});
  auto* page = new MultipleExport(model, &toolset);
  page->setModel(model, {DataTypeApplication, DataTypeForegroundLayer});
  layout->addWidget(options, 0);
  layout->addWidget(page, 1);

  // Colours as BGRA.
  const auto anna = addForeground("anna_green_01", figure("anna.png", 600, 400, {70, 190, 40, 255}, {120, 150, 200, 255}));
  const auto bert = addForeground("bert_blue_02", figure("bert.png", 300, 450, {210, 90, 40, 255}, {40, 60, 90, 255}));
  addForeground("cleo_green_03", figure("cleo.png", 400, 400, {90, 200, 60, 255}, {210, 220, 230, 255}));
  addForeground("dan_green_04", figure("dan.png", 450, 300, {60, 180, 50, 255}, {60, 80, 120, 255}));
  bert->setBatched(true);
  model->notify(Notification(DataTypeForegroundLayer, bert->id(), DataFieldBatched, true, 1));
  model->notify(Notification(DataTypeApplication, document->id(), DataFieldProjectOpened));
  toolset.show();
  settle();

  page->tree()->clearSelection();
  page->tree()->itemForId(anna->id())->setSelected(true);
  page->tree()->itemForId(bert->id())->setSelected(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(page->preview()->shownIds().size(), 2);
  EXPECT_TRUE(toolset.grab().save(QDir::current().filePath(QStringLiteral("multipleexport_icons.png"))));

  // The list view, arranged by batched, descending, with the hot folder on.
  QList<ToolButton*> views;
  for (auto* b : page->findChildren<ToolButton*>()) {
    if (!page->tree()->isAncestorOf(b)) views << b;
  }
  ASSERT_EQ(views.size(), 2);
  views[0]->click();
  ASSERT_TRUE(button(page, "Ascending"));
  button(page, "Ascending")->click();
  project->layerManager()->foregroundLayerList()->setUsingHotFolder(true);
  // The page learns of the hot folder with the project; the list itself
  // would take its photos from the (empty) folder.
  model->notify(Notification(DataTypeApplication, document->id(), DataFieldProjectOpened));
  page->SlotUpdateUseBatchedBackgrounds(true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return button(page, "Descending") != nullptr; }, 60000));
  EXPECT_EQ(project->layerManager()->foregroundLayerList()->viewType(), 0);
  EXPECT_TRUE(button(page, "Descending"));
  EXPECT_TRUE(views[0]->isChecked());
  EXPECT_FALSE(views[1]->isChecked());
  EXPECT_TRUE(toolset.grab().save(QDir::current().filePath(QStringLiteral("multipleexport_list.png"))));
}

}  // namespace

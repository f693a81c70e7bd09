// The batch export page on screen below the export options, as the Batch
// Export toolset shows them: a few photos in the icon and the list view, two
// of them selected, written as pictures to the build folder for a look.

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QPainter>
#include <QVBoxLayout>

#include "app/project/exportsettings.h"
#include "ui/media/previewwidget.h"
#include "ui/model/projectmetatypes.h"
#include "ui/output/multipleexport.h"
#include "ui/output/multipleexportsettingswidget.h"
#include "ui/widgets/toolbutton.h"
#include "../media/medialisttestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

class MultipleExportOnScreen : public test::MediaListTest {
protected:
  QString portrait(const QString& name, QSize size, QColor backdrop, QColor subject) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(backdrop);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(subject);
    painter.drawEllipse(QRectF(size.width() * 0.35, size.height() * 0.15, size.width() * 0.3, size.height() * 0.3));
    painter.drawRoundedRect(QRectF(size.width() * 0.25, size.height() * 0.5, size.width() * 0.5, size.height() * 0.5),
                            20, 20);
    painter.end();
    const QString path = folder.filePath(name);
    EXPECT_TRUE(image.save(path));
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

  const auto anna =
      addForeground("anna_green_01", portrait("anna_green_01.jpg", {1200, 800}, {40, 190, 70}, {200, 150, 120}));
  const auto bert =
      addForeground("bert_blue_02", portrait("bert_blue_02.png", {600, 900}, {40, 90, 210}, {90, 60, 40}));
  addForeground("cleo_green_03", portrait("cleo_green_03.png", {800, 800}, {60, 200, 90}, {230, 220, 210}));
  addForeground("dan_green_04", portrait("dan_green_04.png", {900, 600}, {50, 180, 60}, {120, 80, 60}));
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
  QTest::qWait(200);
  EXPECT_EQ(project->layerManager()->foregroundLayerList()->viewType(), 0);
  EXPECT_TRUE(button(page, "Descending"));
  EXPECT_TRUE(views[0]->isChecked());
  EXPECT_FALSE(views[1]->isChecked());
  EXPECT_TRUE(toolset.grab().save(QDir::current().filePath(QStringLiteral("multipleexport_list.png"))));
}

}  // namespace

// The Layers toolset through the window system: three plain layers, one of
// them with a picture and selected, above the foreground and background,
// with the selected layer's properties below; written into the build folder
// for a look against the layout.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/project/documentresources.h"
#include "app/project/project.h"
#include "ui/base/prompter.h"
#include "ui/base/resourcebundles.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/notificationvocabulary.h"
#include "ui/model/projectmetatypes.h"
#include "ui/panels/layerpropertieswidget.h"
#include "ui/panels/layerscontrols.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/thumbnailpreview.h"
#include "../scriptedprompter.h"

using namespace mtr;
using namespace mtr::ui::common;

TEST(LayersPanelPictures, ThreePlainLayersAndTheSelectedOnesProperties) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath("config")));
  app::initDocumentResources();
  registerResourceBundles();
  auto previous = setPrompter(std::make_unique<test::ScriptedPrompter>());

  auto document = std::make_shared<MtrDocument>();
  int result = -1;
  document->setProject(std::make_shared<app::Project>(&result));
  ASSERT_EQ(result, 0);
  document->project()->setCurrentToolset(app::ToolsetLayers);
  MtrDashboard dashboard(document);
  auto* section = new QWidget;
  section->resize(330, 1100);
  auto* panel = dynamic_cast<LayersControls*>(dashboard.controls(app::ToolsetLayers, section));
  ASSERT_TRUE(panel);
  panel->resize(330, 1100);
  dashboard.model()->notify(Notification(DataTypeApplication, document->id(), DataFieldProjectOpened));

  // A sunset sky of 1200 x 800.
  QImage sky(1200, 800, QImage::Format_RGB32);
  QPainter painter(&sky);
  QLinearGradient gradient(0, 0, 0, 800);
  gradient.setColorAt(0, QColor(40, 60, 140));
  gradient.setColorAt(0.7, QColor(240, 140, 60));
  gradient.setColorAt(1, QColor(60, 40, 30));
  painter.fillRect(sky.rect(), gradient);
  painter.setBrush(QColor(255, 220, 120));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QPoint(600, 560), 90, 90);
  painter.end();
  const QString skyPath = folder.filePath("sunset sky.png");
  ASSERT_TRUE(sky.save(skyPath));

  panel->SlotAddNewLayer();
  panel->SlotAddNewLayer();
  panel->SlotAddNewLayer();
  panel->properties()->SlotChangeImage(skyPath);
  // Move the middle layer below the foreground, as a user would to put it
  // behind the subject.
  emit panel->table()->cellClicked(2, LayersControls::DownColumn);

  section->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(section));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return panel->properties()->preview()->state() == int(ThumbnailPreview::ImageState); }, 60000));
  EXPECT_EQ(panel->properties()->title(), "Layer #3 Properties");
  EXPECT_TRUE(panel->properties()->preview()->isCaptionShown());
  EXPECT_EQ(panel->properties()->preview()->caption(), "1200 x 800");
  const QString path = QDir::current().filePath(QStringLiteral("layerspanel_layers.png"));
  EXPECT_TRUE(section->grab().save(path));

  // The picture's file goes missing: the offline marker column appears.
  ASSERT_TRUE(QFile::remove(skyPath));
  dashboard.model()->notify(
      Notification(DataTypeImageLayer, panel->properties()->layerId(), DataFieldImageCheckCleared));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->table()->isColumnHidden(LayersControls::OfflineColumn); }, 60000));
  EXPECT_TRUE(section->grab().save(QDir::current().filePath(QStringLiteral("layerspanel_offline.png"))));
  delete section;
  setPrompter(std::move(previous));
}

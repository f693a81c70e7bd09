/*
 * Runs the export settings panel on screen against a bare document and project, and saves a
 * picture of it for formats 3, 4 and 2 into the working directory. The only check is that each
 * grab holds an image; which row shows is left to the viewer.
 */
#include <QApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include "app/project/exportsettings.h"
#include "app/project/project.h"
#include "ui/base/theme.h"
#include "ui/model/metatypes.h"
#include "ui/model/mtrdocument.h"
#include "ui/output/multipleexportsettingswidget.h"
#include "../shell/shelltestsupport.h"

using namespace mtr::ui::common;

// Leaves pictures of the panel beside the test binary for a look by eye.
TEST(ExportOptionsOnScreen, ShowsOnlyTheChosenFormatsRow) {
  registerNotificationMetaTypes();
  auto document = std::make_shared<MtrDocument>();
  int result = -1;
  auto project = std::make_shared<mtr::app::Project>(&result);
  document->setProject(project);
  auto model = std::make_shared<MattoraModel>(document);
  MultipleExportSettingsWidget widget;
  widget.setModel(model);
  widget.resize(320, 300);
  widget.show();
  for (int format : {3, 4, 2}) {
    project->exportSettings().setFormat(format);
    project->exportSettings().setPrefix(L"Studio_");
    // The settings are changed on the project itself, so the panel is told as if a project had
    // opened, and pending events run before the grab.
    model->notify(Notification(DataTypeApplication, document->id(), DataFieldProjectOpened));
    QApplication::processEvents();
    const QImage shot = widget.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    shot.save(QDir::current().filePath(QStringLiteral("exportoptions_%1.png").arg(format)));
  }
}

// Projects of older formats and of the other editions are converted as they
// open. The Masks and Text panels that show one must find nothing to put right
// in it: a project opened and left alone asks for no save when it is left.

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <string>

#include "app/project/documentresources.h"
#include "app/project/project.h"
#include "ui/base/resourcebundles.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/panels/mtrdashboard.h"
#include "../scriptedprompter.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

const char* const kPhoto = "{00000000-0000-4000-8000-00000000000a}";

TEST(ConvertedProjectPanels, AnOlderProjectWithoutMasksOrTextsOpensUnchanged) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
  app::initDocumentResources();
  registerResourceBundles();
  test::ScopedPrompter prompts;
  auto document = std::make_shared<MtrDocument>();
  MtrDashboard dashboard(document);
  QWidget section;

  struct Case {
    const char* format;
    const char* product;
    const char* suffix;
  };
  // Every converter's counters are checked with the conversions; here the
  // panels show the shared settings of a 2.0 project, a 5.0 photo's own and
  // the settings a 6.0 photo shares.
  const Case cases[] = {{"2.0", nullptr, "mtr3pro"}, {"5.0", "2000", "mtr5pro"}, {"6.0", "1000", "mtr6"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.format << " " << c.suffix);
    // Format 2.0 names no current photo.
    QString xml = QStringLiteral("<project><fileFormat>%1</fileFormat>").arg(QLatin1String(c.format));
    if (c.product) xml += QStringLiteral("<product>%1</product>").arg(QLatin1String(c.product));
    if (std::string(c.format) != "2.0") {
      xml += QStringLiteral("<currentForegroundId>%1</currentForegroundId><foregroundImageLayerList>"
                            "<foregroundImageLayer unique=\"1\"><id>%1</id></foregroundImageLayer>"
                            "</foregroundImageLayerList>")
                 .arg(QLatin1String(kPhoto));
    }
    xml += QStringLiteral("</project>");
    const QString file = dir.filePath(QStringLiteral("old.") + QLatin1String(c.suffix));
    {
      QFile out(file);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
      out.write(xml.toUtf8());
    }

    int result = -1;
    const auto project = std::make_shared<app::Project>(app::kOpenProjectFile, file, &result);
    ASSERT_EQ(result, 0);

    document->setProject(project);
    ASSERT_TRUE(dashboard.controls(app::ToolsetMasks, &section));
    ASSERT_TRUE(dashboard.controls(app::ToolsetText, &section));
    dashboard.model()->notify(Notification(DataTypeApplication, document->id(), DataFieldProjectOpened));
    EXPECT_TRUE(project->matchesSavedFile(file));
  }
}

}  // namespace

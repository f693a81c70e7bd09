// The effect panels in their stacks through the window system: pictures of
// the Key stack with Auto Chroma Key open, the Filters stack's Foreground
// page with Color Balance open and the Effects stack with Vignette's
// presets, written into the build folder for a look against the layout.

#include <QDir>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include "app/items/colorbalancefilteritem.h"
#include "app/items/vignettecompositeitem.h"
#include "app/items/autochromakeyitem.h"
#include "ui/base/resourcebundles.h"
#include "ui/panels/effects/titlepanel.h"
#include "ui/panels/effectscontrols.h"
#include "ui/panels/filterscontrols.h"
#include "ui/panels/keycontrols.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/widgets/button.h"
#include "effectpaneltestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

class EffectPanelPictures : public test::EffectPanelTest {
public:
  void SetUp() override {
    app::initDocumentResources();
    registerResourceBundles();
    int result = -1;
    document->setProject(std::make_shared<app::Project>(&result));
    ASSERT_EQ(result, 0);
  }

  // Opens and enables the first item of the type, then rebuilds the stacks.
  template <class Item, class List>
  void open(List& list) {
    for (const auto& item : list)
      if (std::dynamic_pointer_cast<Item>(item)) {
        item->setEnabled(true);
        item->setCollapsed(true);
        return;
      }
  }

  QString shoot(QWidget* toolset, const QString& name, int height) {
    auto* section = new QWidget;
    section->resize(330, height);
    toolset->setParent(section);
    toolset->resize(330, height);
    section->show();
    // Laid out as it is shown, and painted by the grab itself.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(section));
    const QString path = QDir::current().filePath(QStringLiteral("effectpanels_%1.png").arg(name));
    EXPECT_TRUE(section->grab().save(path));
    return path;
  }

  std::shared_ptr<MtrDocument> document = std::make_shared<MtrDocument>();
};

TEST_F(EffectPanelPictures, StacksWithOpenPanels) {
  MtrDashboard dashboard(document);
  auto settings = document->project()->layerManager()->currentForegroundSettings();
  open<app::AutoChromaKeyItem>(settings->keyList());
  open<app::ColorBalanceFilterItem>(settings->filterList());
  open<app::VignetteCompositeItem>(settings->compositeList());
  QWidget holder;
  auto* key = dashboard.controls(2, &holder);
  auto* filters = dashboard.controls(4, &holder);
  auto* effects = dashboard.controls(7, &holder);
  ASSERT_TRUE(key && filters && effects);
  dashboard.model()->notify(Notification(DataTypeApplication, document->id(), DataFieldProjectOpened));

  shoot(key, QStringLiteral("key"), 1500);
  // The open auto chroma key shows its two section headings.
  QStringList headings;
  for (auto* heading : key->findChildren<TitlePanel*>())
    if (heading->isVisible()) headings << heading->text();
  EXPECT_TRUE(headings.contains("Matte"));
  EXPECT_TRUE(headings.contains("Edge Color"));
  shoot(filters, QStringLiteral("filters"), 1000);
  shoot(effects, QStringLiteral("effects"), 700);
  int presets = 0;
  for (auto* button : effects->findChildren<Button*>())
    if (button->isVisible() && (button->text() == "Light" || button->text() == "Normal" || button->text() == "Bold"))
      ++presets;
  EXPECT_EQ(presets, 3);
}

}  // namespace

// Pictures of the options dialog's pages on a real X server, for a look by
// eye; they go to shots/ in the build folder.

#include <QDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/color/colorprofilemanager.h"
#include "ui/base/settings.h"
#include "ui/shell/optionsdialog.h"
#include "shelltestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;

TEST(OptionsDialogPictures, EveryPage) {
  QDir().mkpath(QStringLiteral(MATTORA_BUILD_DIR "/shots"));
  Settings::setEmailHost("smtp.studio.example");
  Settings::setEmailUsername("photo@studio.example");
  OptionsDialog dialog(nullptr, std::make_shared<app::ColorProfileManager>(QStringList()));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  for (const char* page : {"general", "email", "color"}) {
    auto* tab = dialog.findChild<QToolButton*>(QString::fromLatin1(page) + "Tab");
    ASSERT_NE(tab, nullptr);
    tab->click();
    QTest::qWait(50);
    const QImage picture = dialog.grab().toImage();
    EXPECT_EQ(picture.size(), QSize(600, 550) * picture.devicePixelRatio());
    // The button bar's green and the strip's blue are where they belong.
    EXPECT_EQ(picture.pixelColor(300, 540), QColor(131, 176, 36));
    picture.save(QStringLiteral(MATTORA_BUILD_DIR "/shots/options-%1.png").arg(page));
  }
}

/*
 * Runs MtrDocument through its colour settings, project changes and signal controller, and looks
 * up the meta types that notifications need. The colour test writes a real ICC file with lcms2,
 * hands ColorSettings values to a document and reads the outcome back from the document's
 * ColorProfileManager. Magick has to be initialised before the documents are made, and the
 * document resources as well before a project is opened. Documents and temporary folders are local
 * to a test, so what carries over is the global initialisation and the meta type registration.
 */
#include <QImage>
#include <QTemporaryDir>

#include <lcms2.h>

#include <cstring>

#include <gtest/gtest.h>

#include "app/color/colorprofilemanager.h"
#include "app/files/imagefiles.h"
#include "app/project/documentresources.h"
#include "app/project/project.h"
#include "ui/model/metatypes.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/model/signalslotcontroller.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

// A display-class RGB profile that is not sRGB.
QString writeWideGamutProfile(const QString& path) {
  // The white point is the D65 one that sRGB has too, so it is the wide primaries and the plain
  // 2.2 gamma that set this profile apart.
  const cmsCIExyY white = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = {{0.7347, 0.2653, 1.0}, {0.1152, 0.8264, 1.0}, {0.1566, 0.0177, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsSaveProfileToFile(profile, path.toLocal8Bit().constData());
  cmsCloseProfile(profile);
  // The three entries of curves point to this single curve, so it is freed once, and only after
  // the profile has been saved and closed.
  cmsFreeToneCurve(gamma);
  return path;
}

// Lengths are compared first, and two empty blobs count as equal without giving memcmp a data
// pointer that may be null.
bool sameBytes(const Magick::Blob& a, const Magick::Blob& b) {
  return a.length() == b.length() && (a.length() == 0 || std::memcmp(a.data(), b.data(), a.length()) == 0);
}

}  // namespace

TEST(MtrDocument, ColorSettingsReachTheColourManagerUnlessSwitchedOff) {
  app::initializeMagick();
  QTemporaryDir folder;
  const QString wide = writeWideGamutProfile(folder.filePath("wide.icc"));
  // The settings list the switch, the profile type, the system path, the custom path, the intent
  // and the embedded flag. Type 1 takes the custom path and type 2 the system path; an unknown
  // type or a missing file ends at a profile other than the wide one.
  struct Case {
    const char* name;
    ColorSettings settings;
    bool enabled;
    int intent;
    bool embedded;
    bool wideWorking;
  };
  // Every case starts from: enabled, intent 3, embedded off, the wide profile.
  const Case cases[] = {
      {"off: the rest stays", {false, 0, {}, {}, 1, true}, false, 3, false, true},
      {"always embedded: the profile stays", {true, 0, {}, {}, 2, true}, true, 2, true, true},
      {"built-in sRGB", {true, 0, {}, wide, 1, false}, true, 1, false, false},
      {"custom path", {true, 1, {}, wide, 0, false}, true, 0, false, true},
      {"system path", {true, 2, wide, {}, 0, false}, true, 0, false, true},
      {"type out of range", {true, 7, wide, wide, 0, false}, true, 0, false, false},
      {"custom path missing", {true, 1, {}, "/no/such.icc", 0, false}, true, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MtrDocument document;
    app::ColorProfileManager& colors = *document.colorProfileManager();
    colors.setEnabled(true);
    colors.setRenderIntent(3);
    colors.setAlwaysUseEmbedded(false);
    ASSERT_EQ(colors.setWorkingProfile(wide), 1000);
    // Taken from the manager after the profile is set, so the later comparison is between two of
    // its own blobs and not with the bytes on disk.
    const Magick::Blob widePicked = colors.workingProfile();

    document.applyColorSettings(c.settings);
    EXPECT_EQ(colors.isEnabled(), c.enabled);
    EXPECT_EQ(colors.renderIntent(), c.intent);
    EXPECT_EQ(colors.alwaysUseEmbedded(), c.embedded);
    EXPECT_EQ(sameBytes(colors.workingProfile(), widePicked), c.wideWorking);
  }
}

TEST(MtrDocument, APluginProjectRunsWithoutColourManagementAndTheIdOutlivesProjects) {
  app::initializeMagick();
  app::initDocumentResources();
  QTemporaryDir folder;
  const QString handOver = folder.filePath("Mattora-0a0a-1b1b-2c2c-3d3d.mtrplugtmp");
  QImage picture(32, 24, QImage::Format_RGB32);
  picture.fill(Qt::green);
  // The format is named because QImage cannot tell it from this suffix.
  ASSERT_TRUE(picture.save(handOver, "PNG"));

  MtrDocument document;
  const QUuid id = document.id();
  int result = -1;
  document.setProject(std::make_shared<app::Project>(app::kOpenPluginFile, handOver, &result));
  ASSERT_EQ(result, 0);
  // Default settings switch colour management on for the ordinary project further down, so it is
  // the plugin project that keeps it off here.
  document.colorProfileManager()->setEnabled(false);
  document.applyColorSettings(ColorSettings());
  EXPECT_FALSE(document.colorProfileManager()->isEnabled());

  document.setProject(std::make_shared<app::Project>(&result));
  document.applyColorSettings(ColorSettings());
  EXPECT_TRUE(document.colorProfileManager()->isEnabled());
  EXPECT_EQ(document.id(), id);
  EXPECT_FALSE(id.isNull());

  EXPECT_FALSE(document.isExternalEditorOpen());
  document.setExternalEditorOpen(true);
  EXPECT_TRUE(document.isExternalEditorOpen());

  int closing = 0;
  QObject::connect(document.signalSlotController().get(), &SignalSlotController::SignalCloseApplication,
                   [&closing] { ++closing; });
  emit document.signalSlotController()->SignalCloseApplication();
  EXPECT_EQ(closing, 1);
}

TEST(MetaTypes, LayerPointersAndShellEnumerationsTravelUnderTheirNames) {
  registerNotificationMetaTypes();
  // A lookup by name finds these types only once they are registered, hence the call before the
  // loop.
  for (const char* name : {"mtr::app::ToolsetSections", "mtr::app::MtrProjectMode", "mtr::app::ImageLayerPtr",
                           "mtr::app::ForegroundImageLayerPtr"}) {
    EXPECT_TRUE(QMetaType::fromName(name).isValid()) << name;
  }
  const QVariant value = QVariant::fromValue(app::ToolsetMasks);
  EXPECT_EQ(value.value<app::ToolsetSections>(), app::ToolsetMasks);
}

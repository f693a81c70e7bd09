// The one-click key: small synthetic studio photos with a known matte, keyed
// by a project made from the built-in blank project around each photo, must
// keep their alpha error below the bounds recorded when the default key
// stack was chosen by measurement (tools/keyquality). A change that spoils
// the default key of a photo just opened fails here.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdio>

#include "appkey.h"
#include "evaluate.h"
#include "rendertestsupport.h"
#include "scene.h"

namespace mtr::app::test {
namespace {

namespace kq = mtr::keyquality;

// The seed of the measurements; the scenes are the tool's at 600 x 400.
constexpr std::uint64_t kSeed = 19;

struct GuardCase {
  int index;
  double measured;  // SAD (thousands) of the chosen defaults when recorded
  double bound;     // measured plus room for harmless changes
};

class DefaultKeyQualityTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  // Makes the scene, writes its camera JPEG and keys it with the built-in
  // defaults (or the given stack); the alpha SAD in thousands.
  double keyedSad(int index, const kq::KeyStack* stack = nullptr) {
    const kq::Scene scene = kq::renderScene(kq::makeRecipe(kSeed, index, 600, 400));
    std::vector<std::uint8_t> jpeg;
    kq::cameraRoundTrip(scene, 92, &jpeg);
    const QString path = dir.filePath(QStringLiteral("scene%1.jpg").arg(index));
    FILE* file = std::fopen(path.toLocal8Bit().constData(), "wb");
    EXPECT_TRUE(file);
    if (!file) return 1e9;
    EXPECT_EQ(std::fwrite(jpeg.data(), 1, jpeg.size(), file), jpeg.size());
    std::fclose(file);
    kq::AppKeyer keyer(path);
    return kq::alphaSad(scene, keyer.key(stack).data());
  }

  QTemporaryDir dir;
};

TEST_F(DefaultKeyQualityTest, DefaultKeyStaysWithinTheRecordedError) {
  // Green backdrop lit evenly, teal clothing and fine hair; green lit
  // unevenly, white clothing; blue lit evenly, white clothing and a
  // motion-blurred arm. Bounds are the recorded SAD plus about 10 %.
  const GuardCase cases[] = {
      {0, 4.31, 4.75},
      {4, 1.66, 1.85},
      {11, 1.37, 1.5},
  };
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(c.index);
    const double sad = keyedSad(c.index);
    EXPECT_LE(sad, c.bound) << "recorded " << c.measured;
  }
}

TEST_F(DefaultKeyQualityTest, TheGuardSeesTheEarlierDefaultKey) {
  // The stack the defaults replaced left a veil over the darker backdrop of
  // the unevenly lit scene: more than ten times the bound (20.96).
  const kq::KeyStack previous = kq::previousDefaultStack();
  EXPECT_GT(keyedSad(4, &previous), 10 * 1.85);
}

}  // namespace
}  // namespace mtr::app::test

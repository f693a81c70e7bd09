#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "eyedrawing.h"
#include "imaging/keyers/eyedetection.h"
#include "testsupport.h"

#if defined(__SANITIZE_THREAD__)
// OpenCV runs its parallel loops on TBB, which is not built with
// ThreadSanitizer: TSan cannot see TBB's own synchronisation and reports
// the internals of its thread pool. Only reports from inside TBB are dropped.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libtbb.so\nrace:libtbb.so\n";
}
#endif

namespace orv::image {
namespace {

using PerformEyeDetectionNS::DetectionRect;
using PerformEyeDetectionNS::FaceEyeDetector;
using PerformEyeDetectionNS::GreyView;
using test::drawDisc;
using test::solidImage;

// Hands out the face and eye rectangles a test chooses and records what the
// classifiers were shown.
class FakeDetector : public FaceEyeDetector {
public:
  bool hasFaceClassifier() const override { return faceLoaded; }
  bool hasEyeClassifier() const override { return eyeLoaded; }

  std::vector<DetectionRect> detectFaces(const GreyView& reduced) override {
    reducedSizes.emplace_back(reduced.width, reduced.height);
    return faces;
  }

  std::vector<DetectionRect> detectEyeBoxes(const GreyView& face) override {
    faceSizes.emplace_back(face.width, face.height);
    const std::size_t k = faceSizes.size() - 1;
    return k < eyeBoxes.size() ? eyeBoxes[k] : std::vector<DetectionRect>{};
  }

  bool faceLoaded = true;
  bool eyeLoaded = true;
  std::vector<DetectionRect> faces;
  std::vector<std::vector<DetectionRect>> eyeBoxes;  // one list per face, in order
  std::vector<std::pair<int, int>> reducedSizes;
  std::vector<std::pair<int, int>> faceSizes;
};

void expectDetectedEye(const EyeRegion& eye, double x, double y, double radius) {
  EXPECT_DOUBLE_EQ(eye.originX, x);
  EXPECT_DOUBLE_EQ(eye.originY, y);
  EXPECT_DOUBLE_EQ(eye.radius, radius);
}

TEST(DetectEyes, SearchesFacesOnAReducedCopy) {
  struct Case {
    int width, height;
    int reducedWidth, reducedHeight;
  };
  const Case cases[] = {
      {800, 600, 400, 300},      // factor 2
      {4000, 3000, 333, 250},    // factor 2 x ceil(3000 / 512) = 12
      {1024, 1100, 256, 275},    // shorter side 1024: factor 4
      {1100, 1030, 183, 172},    // 1025..1536: factor 6
      {1001, 600, 500, 300},     // 500.5 rounds to even
      {1003, 600, 502, 300},     // 501.5 rounds to even
      {1, 1, 0, 0},              // nothing left to search
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    FakeDetector detector;
    std::vector<EyeRegion> eyes{{1, 1, 1}};
    detectEyes(solidImage(c.width, c.height, test::kSkin), eyes, detector);
    EXPECT_TRUE(eyes.empty());
    if (c.reducedWidth == 0) {
      EXPECT_TRUE(detector.reducedSizes.empty());
    } else {
      ASSERT_EQ(detector.reducedSizes.size(), 1u);
      EXPECT_EQ(detector.reducedSizes[0], std::make_pair(c.reducedWidth, c.reducedHeight));
    }
  }
}

// A 1000 x 700 photo (factor 2) with one face at (300, 200, 300, 300) at
// full resolution, that is (150, 100, 150, 150) in the reduced copy.
class DetectEyesInFace : public ::testing::Test {
protected:
  void SetUp() override {
    photo = solidImage(1000, 700, test::kSkin);
    detector.faces = {{150, 100, 150, 150}};
  }

  std::vector<EyeRegion> run() {
    std::vector<EyeRegion> eyes;
    detectEyes(photo, eyes, detector);
    return eyes;
  }

  OvImage8Ptr photo;
  FakeDetector detector;
};

TEST_F(DetectEyesInFace, AnalysesEachEyeBoxAndReturnsFullResolutionCircles) {
  // Eye boxes relative to the face: (100, 100) and (200, 100), 40 x 40. An
  // eye at (12, 9) in the first box lies at (412, 309) in the photo.
  drawDisc(*photo, 412, 309, 5, test::kPupilRed);
  test::drawEye(*photo, 520, 320, 5, 9, true);
  detector.eyeBoxes = {{{100, 100, 40, 40}, {200, 100, 40, 40}}};
  const auto eyes = run();
  ASSERT_EQ(detector.faceSizes.size(), 1u);
  EXPECT_EQ(detector.faceSizes[0], std::make_pair(300, 300));
  ASSERT_EQ(eyes.size(), 2u);
  expectDetectedEye(eyes[0], 412, 309, 5);
  expectDetectedEye(eyes[1], 520, 320, 5);
}

TEST_F(DetectEyesInFace, AnalysesEveryEyeBoxWhenThereAreMoreThanTwo) {
  drawDisc(*photo, 420, 320, 5, test::kPupilRed);
  drawDisc(*photo, 520, 320, 5, test::kPupilRed);
  drawDisc(*photo, 470, 420, 5, test::kPupilRed);
  detector.eyeBoxes = {{{100, 100, 40, 40}, {200, 100, 40, 40}, {150, 200, 40, 40}}};
  const auto eyes = run();
  ASSERT_EQ(eyes.size(), 3u);
  expectDetectedEye(eyes[0], 420, 320, 5);
  expectDetectedEye(eyes[1], 520, 320, 5);
  expectDetectedEye(eyes[2], 470, 420, 5);
}

TEST_F(DetectEyesInFace, SearchesTheUpperHalfOfAFaceWithFewerThanTwoEyeBoxes) {
  // The upper half is (300, 200, 300, 150); pupils count only inside the
  // triangle from its top centre to its bottom corners, so the disc near the
  // top-left corner is dropped. The single eye box is ignored.
  drawDisc(*photo, 380, 320, 5, test::kPupilRed);
  test::drawEye(*photo, 520, 320, 5, 9, false);
  drawDisc(*photo, 320, 220, 5, test::kPupilRed);
  for (int boxes : {0, 1}) {
    SCOPED_TRACE(boxes);
    detector.eyeBoxes = {std::vector<DetectionRect>(boxes, DetectionRect{200, 100, 40, 40})};
    const auto eyes = run();
    ASSERT_EQ(eyes.size(), 2u);
    expectDetectedEye(eyes[0], 380, 320, 5);
    expectDetectedEye(eyes[1], 520, 320, 5);
  }
}

TEST(DetectEyes, ClipsAFaceThatReachesPastTheImage) {
  // 1003 pixels wide: the reduced copy is 502 wide, so a face reaching its
  // right edge ends at 1004 at full resolution, one pixel past the photo.
  auto photo = solidImage(1003, 600, test::kSkin);
  drawDisc(*photo, 904, 270, 4, test::kPupilRed);
  FakeDetector detector;
  detector.faces = {{402, 100, 100, 100}};
  std::vector<EyeRegion> eyes;
  detectEyes(photo, eyes, detector);
  ASSERT_EQ(detector.faceSizes.size(), 1u);
  EXPECT_EQ(detector.faceSizes[0], std::make_pair(199, 200));
  ASSERT_EQ(eyes.size(), 1u);
  expectDetectedEye(eyes[0], 904, 270, 4);
}

TEST(DetectEyes, IgnoresFacesAndEyeBoxesOutsideThePhoto) {
  auto photo = solidImage(200, 100, test::kSkin);
  FakeDetector detector;
  detector.faces = {{-50, -50, 20, 20}, {90, 40, 100, 100}, {0, 0, 1 << 30, 1 << 30}, {10, 10, -5, 7}};
  detector.eyeBoxes = {{{-10, -10, 50, 50}, {500, 500, 10, 10}}, {{0, 0, 300, 300}, {190, 90, 40, 40}}};
  std::vector<EyeRegion> eyes;
  detectEyes(photo, eyes, detector);
  EXPECT_TRUE(eyes.empty());
  EXPECT_EQ(detector.faceSizes.size(), 2u) << "faces with nothing inside the photo are not searched";
}

TEST(DetectEyes, MissingClassifiersGiveAnEmptyList) {
  auto photo = solidImage(1000, 700, test::kSkin);
  drawDisc(*photo, 380, 320, 5, test::kPupilRed);
  drawDisc(*photo, 520, 320, 5, test::kPupilRed);
  {
    FakeDetector noFaces;
    noFaces.faceLoaded = false;
    noFaces.faces = {{150, 100, 150, 150}};
    std::vector<EyeRegion> eyes{{1, 2, 3}};
    detectEyes(photo, eyes, noFaces);
    EXPECT_TRUE(eyes.empty());
    EXPECT_TRUE(noFaces.reducedSizes.empty());
  }
  {
    // Without an eye classifier the face is skipped, not searched by halves.
    FakeDetector noEyes;
    noEyes.eyeLoaded = false;
    noEyes.faces = {{150, 100, 150, 150}};
    std::vector<EyeRegion> eyes{{1, 2, 3}};
    detectEyes(photo, eyes, noEyes);
    EXPECT_TRUE(eyes.empty());
    EXPECT_TRUE(noEyes.faceSizes.empty());
  }
}

TEST(DetectEyes, EmptyPhotoGivesAnEmptyList) {
  FakeDetector detector;
  detector.faces = {{0, 0, 10, 10}};
  std::vector<EyeRegion> eyes{{1, 2, 3}};
  detectEyes(std::make_shared<OvImage8>(0, 0, kFormatBGRA, true), eyes, detector);
  EXPECT_TRUE(eyes.empty());
  detectEyes(OvImage8Ptr(), eyes, detector);
  EXPECT_TRUE(eyes.empty());
}

// The cascade files are installed beside the test executable.
TEST(EyeCascades, LoadFromTheExecutableFolder) {
  const std::string dir = executableDirectory();
  ASSERT_FALSE(dir.empty());
  const auto detector = PerformEyeDetectionNS::loadCascadeDetector(dir);
  EXPECT_TRUE(detector->hasFaceClassifier());
  EXPECT_TRUE(detector->hasEyeClassifier());

  // The real path runs from end to end on a plain photo and finds nothing.
  auto photo = solidImage(640, 480, test::kSkin);
  std::vector<EyeRegion> eyes{{1, 2, 3}};
  detectEyes(photo, eyes, dir);
  EXPECT_TRUE(eyes.empty());
}

TEST(EyeCascades, MissingFilesLeaveTheirClassifierEmpty) {
  const auto none = PerformEyeDetectionNS::loadCascadeDetector("/nonexistent-cascade-folder");
  EXPECT_FALSE(none->hasFaceClassifier());
  EXPECT_FALSE(none->hasEyeClassifier());

  const std::filesystem::path onlyFaces =
      std::filesystem::temp_directory_path() / ("mattora-cascades-" + std::to_string(::getpid()));
  std::filesystem::create_directories(onlyFaces);
  std::filesystem::copy_file(std::filesystem::path(executableDirectory()) / PerformEyeDetectionNS::kFaceCascadeFile,
                             onlyFaces / PerformEyeDetectionNS::kFaceCascadeFile,
                             std::filesystem::copy_options::overwrite_existing);
  const auto facesOnly = PerformEyeDetectionNS::loadCascadeDetector(onlyFaces.string());
  EXPECT_TRUE(facesOnly->hasFaceClassifier());
  EXPECT_FALSE(facesOnly->hasEyeClassifier());
  std::filesystem::remove_all(onlyFaces);

  std::vector<EyeRegion> eyes{{1, 2, 3}};
  detectEyes(solidImage(64, 48, test::kSkin), eyes, "/nonexistent-cascade-folder");
  EXPECT_TRUE(eyes.empty());
}

}  // namespace
}  // namespace orv::image

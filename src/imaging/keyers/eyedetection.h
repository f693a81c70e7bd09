#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/eyeregion.h"
#include "imaging/core/ovimage8.h"

namespace orv::image {

namespace PerformEyeDetectionNS {

// A rectangle as the classifiers report it.
struct DetectionRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// One face: its rectangle in the reduced detection image and its eye boxes,
// relative to the face's region of the full-resolution grey image.
struct FaceRecord {
  DetectionRect face;
  std::vector<DetectionRect> eyes;
};

// An 8-bit grey image the detector reads; rows are `stride` bytes apart.
struct GreyView {
  const uchar* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
};

// The two classifiers of eye detection. The Haar cascades are the one
// implementation; tests hand in rectangles of their own.
class FaceEyeDetector {
public:
  virtual ~FaceEyeDetector() = default;
  // Without a face classifier nothing is searched.
  virtual bool hasFaceClassifier() const = 0;
  // Without an eye classifier every face is skipped.
  virtual bool hasEyeClassifier() const = 0;
  // Faces in the reduced, histogram-equalised grey image.
  virtual std::vector<DetectionRect> detectFaces(const GreyView& reduced) = 0;
  // Eye boxes in one face's region of the full-resolution grey image.
  virtual std::vector<DetectionRect> detectEyeBoxes(const GreyView& face) = 0;
};

// Names of OpenCV's cascade files, looked up in the cascade folder.
extern const char* const kFaceCascadeFile;
extern const char* const kEyeCascadeFile;

// OpenCV's Haar cascades read from `cascadeDir`; a file that is missing or
// does not load leaves its classifier empty.
std::unique_ptr<FaceEyeDetector> loadCascadeDetector(const std::string& cascadeDir);

}  // namespace PerformEyeDetectionNS

// The folder of the running executable, where the cascade files are
// installed; empty when it cannot be found.
std::string executableDirectory();

// Finds red pupils: faces on a reduced grey copy, eye boxes inside each face
// on the full-resolution grey image, and red round texel groups inside each
// eye box (or the upper half of a face with fewer than two eye boxes). The
// list is emptied and filled with circles in full-resolution pixels. A
// missing cascade file leaves it empty. OpenCV's own errors leave as their
// exceptions, which derive from std::exception.
void detectEyes(const std::shared_ptr<OvImage8>& image, std::vector<EyeRegion>& eyes, const std::string& cascadeDir);

// The same with the classifiers given.
void detectEyes(const std::shared_ptr<OvImage8>& image, std::vector<EyeRegion>& eyes,
                PerformEyeDetectionNS::FaceEyeDetector& detector);

}  // namespace orv::image

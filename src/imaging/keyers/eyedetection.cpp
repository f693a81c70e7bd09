#include "imaging/keyers/eyedetection.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "imaging/core/glsl.h"
#include "imaging/keyers/texelgrid.h"

namespace orv::image {

namespace PerformEyeDetectionNS {

const char* const kFaceCascadeFile = "haarcascade_frontalface_alt.xml";
const char* const kEyeCascadeFile = "haarcascade_eye_tree_eyeglasses.xml";

namespace {

static_assert(sizeof(GLSL::cvec3) == 3, "the image grid is handed to OpenCV as packed 3-byte pixels");

// Faces are searched on a copy whose shorter side is below 1024 / 2 = 512 or
// near 170..256 pixels: the face cascade's work grows with the pixel count,
// and faces in a photograph are large.
constexpr int kSmallImageLimit = 1024;
constexpr double kReductionStep = 0.001953125;  // 1/512

// Both cascades run with the same settings: 10 % scale steps, two
// neighbouring hits, scaling the image rather than the detector, any size.
constexpr double kScaleFactor = 1.1;
constexpr int kMinNeighbours = 2;
constexpr int kScaleImageFlag = cv::CASCADE_SCALE_IMAGE;

// Texels closer in value than this group together.
constexpr float kGroupThreshold = 0.05f;

GreyView viewOf(const cv::Mat& m) {
  GreyView v;
  v.pixels = m.data;
  v.width = m.cols;
  v.height = m.rows;
  v.stride = m.step[0];
  return v;
}

std::vector<DetectionRect> toRects(const std::vector<cv::Rect>& found) {
  std::vector<DetectionRect> rects;
  rects.reserve(found.size());
  for (const cv::Rect& r : found) {
    rects.push_back({r.x, r.y, r.width, r.height});
  }
  return rects;
}

class CascadeDetector : public FaceEyeDetector {
public:
  explicit CascadeDetector(const std::string& dir) {
    load(faces_, dir + "/" + kFaceCascadeFile);
    load(eyes_, dir + "/" + kEyeCascadeFile);
  }

  bool hasFaceClassifier() const override { return !faces_.empty(); }
  bool hasEyeClassifier() const override { return !eyes_.empty(); }

  std::vector<DetectionRect> detectFaces(const GreyView& reduced) override { return detect(faces_, reduced); }
  std::vector<DetectionRect> detectEyeBoxes(const GreyView& face) override { return detect(eyes_, face); }

private:
  // A missing file is not handed to OpenCV, which would log an error for it.
  static void load(cv::CascadeClassifier& classifier, const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) {
      classifier.load(path);
    }
  }

  static std::vector<DetectionRect> detect(cv::CascadeClassifier& classifier, const GreyView& view) {
    const cv::Mat image(view.height, view.width, CV_8UC1, const_cast<uchar*>(view.pixels), view.stride);
    std::vector<cv::Rect> found;
    classifier.detectMultiScale(image, found, kScaleFactor, kMinNeighbours, kScaleImageFlag, cv::Size(),
                                cv::Size());
    return toRects(found);
  }

  cv::CascadeClassifier faces_;
  cv::CascadeClassifier eyes_;
};

// A rectangle in full-resolution pixels, before clipping.
struct Box {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// The part of `box` inside a width x height image (possibly empty).
Box clipToImage(const Box& box, int width, int height) {
  const std::int64_t x0 = std::max<std::int64_t>(box.x, 0);
  const std::int64_t y0 = std::max<std::int64_t>(box.y, 0);
  const std::int64_t x1 = std::min<std::int64_t>(box.x + std::max<std::int64_t>(box.width, 0), width);
  const std::int64_t y1 = std::min<std::int64_t>(box.y + std::max<std::int64_t>(box.height, 0), height);
  return {x0, y0, std::max<std::int64_t>(x1 - x0, 0), std::max<std::int64_t>(y1 - y0, 0)};
}

// A coordinate of the reduced image at full resolution, to the nearest
// integer with halves to even (as cvRound), in 64 bits so that no reported
// rectangle can overflow.
std::int64_t scaled(int v, double factor) { return static_cast<std::int64_t>(std::llrint(double(v) * factor)); }

struct FaceBoxes {
  Box face;               // full resolution, not clipped
  Box region;             // the face region the eyes were searched in (clipped)
  std::vector<DetectionRect> eyes;
};

// Looks for pupils inside one rectangle of the image and appends them in
// image coordinates.
void analyseRectangle(const TexelGrid<GLSL::cvec3>& image, const Box& wanted, bool fromEyeBox,
                      TexelGrid<GLSL::vec4>& values, std::vector<EyeRegion>& eyes) {
  const Box box = clipToImage(wanted, image.width, image.height);
  if (box.width == 0 || box.height == 0) {
    return;
  }
  const int x0 = static_cast<int>(box.x);
  const int y0 = static_cast<int>(box.y);
  const int w = static_cast<int>(box.width);
  const int h = static_cast<int>(box.height);
  TexelGrid<GLSL::cvec3> patch;
  patch.create(w, h);
  for (int row = 0; row < h; ++row) {
    std::memcpy(patch.row(row), image.row(y0 + row) + x0, std::size_t(w) * sizeof(GLSL::cvec3));
  }
  computeTexelValues(patch, values);
  const std::size_t first = eyes.size();
  groupRedTexels(patch, values, kGroupThreshold, fromEyeBox, eyes);
  for (std::size_t k = first; k < eyes.size(); ++k) {
    eyes[k].originX += x0;
    eyes[k].originY += y0;
  }
}

}  // namespace

std::unique_ptr<FaceEyeDetector> loadCascadeDetector(const std::string& cascadeDir) {
  return std::make_unique<CascadeDetector>(cascadeDir);
}

}  // namespace PerformEyeDetectionNS

std::string executableDirectory() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return {};
  }
  return exe.parent_path().string();
}

void detectEyes(const std::shared_ptr<OvImage8>& image, std::vector<EyeRegion>& eyes, const std::string& cascadeDir) {
  if (!image || image->pixelType() != kPixelType8) {
    return;
  }
  eyes.clear();
  const auto detector = PerformEyeDetectionNS::loadCascadeDetector(cascadeDir);
  detectEyes(image, eyes, *detector);
}

void detectEyes(const std::shared_ptr<OvImage8>& image, std::vector<EyeRegion>& eyes,
                PerformEyeDetectionNS::FaceEyeDetector& detector) {
  using namespace PerformEyeDetectionNS;
  if (!image || image->pixelType() != kPixelType8) {
    return;
  }
  eyes.clear();
  const int width = image->width();
  const int height = image->height();
  if (width <= 0 || height <= 0 || !detector.hasFaceClassifier()) {
    return;
  }

  // The image as (red, green, blue) texels.
  TexelGrid<GLSL::cvec3> grid;
  grid.create(width, height);
  const uchar* source = image->data();
  for (int i = 0; i < height; ++i) {
    const uchar* p = source + std::int64_t(i) * image->stride();
    GLSL::cvec3* t = grid.row(i);
    for (int j = 0; j < width; ++j, p += 4, ++t) {
      t->x = p[2];
      t->y = p[1];
      t->z = p[0];
    }
  }

  const int shorter = std::min(width, height);
  const double factor =
      shorter < kSmallImageLimit ? 2.0 : 2.0 * std::ceil(double(shorter) * kReductionStep);

  // The texels are red, green, blue, but read as blue, green, red: the grey
  // image weights red 0.114 and blue 0.299, as the cascades were tuned on.
  const cv::Mat rgb(height, width, CV_8UC3, grid.data.get());
  cv::Mat grey;
  cv::cvtColor(rgb, grey, cv::COLOR_BGR2GRAY);

  const int smallRows = cvRound(double(height) / factor);
  const int smallCols = cvRound(double(width) / factor);
  if (smallRows <= 0 || smallCols <= 0) {
    return;
  }
  cv::Mat small(smallRows, smallCols, CV_8UC1);
  cv::resize(grey, small, small.size(), 0, 0, cv::INTER_LINEAR);
  cv::equalizeHist(small, small);
  const std::vector<DetectionRect> faces = detector.detectFaces(viewOf(small));

  std::vector<FaceBoxes> records;
  for (const DetectionRect& f : faces) {
    if (!detector.hasEyeClassifier()) {
      continue;
    }
    FaceBoxes record;
    record.face = {scaled(f.x, factor), scaled(f.y, factor), scaled(f.width, factor), scaled(f.height, factor)};
    // A face scaled back up can reach past the right or bottom edge by up
    // to half the factor; only the part inside the image is searched.
    record.region = clipToImage(record.face, width, height);
    if (record.region.width > 0 && record.region.height > 0) {
      const cv::Rect roi(static_cast<int>(record.region.x), static_cast<int>(record.region.y),
                         static_cast<int>(record.region.width), static_cast<int>(record.region.height));
      record.eyes = detector.detectEyeBoxes(viewOf(grey(roi)));
    }
    records.push_back(std::move(record));
  }

  TexelGrid<GLSL::vec4> values;
  for (const FaceBoxes& record : records) {
    if (record.eyes.size() < 2) {
      // One eye box or none: look for both pupils in the upper half.
      const Box half{record.face.x, record.face.y, record.face.width,
                     static_cast<std::int64_t>(double(record.face.height) * 0.5)};
      analyseRectangle(grid, half, false, values, eyes);
    } else {
      for (const DetectionRect& r : record.eyes) {
        const Box box{record.region.x + r.x, record.region.y + r.y, r.width, r.height};
        analyseRectangle(grid, box, true, values, eyes);
      }
    }
  }
}

}  // namespace orv::image

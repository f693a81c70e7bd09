#pragma once

// What the image-file tests share: a folder of their own for each test, and
// pictures made in code that the tests of several formats compare with.

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <Magick++.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include <lcms2.h>

#include "imagefiletestsupport.h"

namespace mtr::app {

class ImageFilesTest : public ::testing::Test {
protected:
  QString file(const QString& name) const { return dir_.filePath(name); }
  QString written(const QString& name, const QByteArray& bytes) const {
    const QString path = file(name);
    EXPECT_TRUE(test::writeFile(path, bytes));
    return path;
  }
  // Entries of the folder, to see that nothing half-written stays behind.
  QStringList entries() const { return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

  QTemporaryDir dir_;
};

namespace imagefiletest {

using test::Bgra;

// The upright test picture: four quadrants of distinct colours, wider than
// high, so that every turn and mirror shows.
inline constexpr int kUprightWidth = 64;
inline constexpr int kUprightHeight = 32;
inline const Bgra kQuadrants[2][2] = {{{0, 0, 255, 255}, {0, 255, 0, 255}}, {{255, 0, 0, 255}, {255, 255, 255, 255}}};

inline Bgra upright(int x, int y) { return kQuadrants[y >= kUprightHeight / 2][x >= kUprightWidth / 2]; }

// The picture as a camera stores it for each orientation: stored pixel
// (x, y) of a w x h frame is shown at the position the EXIF definition gives.
inline Magick::Image storedFor(int orientation) {
  const bool turned = orientation >= 5;
  const int w = turned ? kUprightHeight : kUprightWidth;
  const int h = turned ? kUprightWidth : kUprightHeight;
  return test::makeImage(w, h, [&](int x, int y) {
    switch (orientation) {
      case 2: return upright(w - 1 - x, y);
      case 3: return upright(w - 1 - x, h - 1 - y);
      case 4: return upright(x, h - 1 - y);
      case 5: return upright(y, x);
      case 6: return upright(h - 1 - y, x);
      case 7: return upright(h - 1 - y, w - 1 - x);
      case 8: return upright(y, w - 1 - x);
      default: return upright(x, y);
    }
  });
}

// A camera-like picture for the decoder comparison: gradients, fine detail
// and hard colour edges, of odd size so that the last chroma block is partial.
inline Magick::Image detailedPhoto(int w, int h) {
  return test::makeImage(w, h, [](int x, int y) {
    const auto byte = [](int v) { return static_cast<unsigned char>(v & 255); };
    if ((x / 7 + y / 5) % 6 == 0) return Bgra{byte(x * 13), 255, byte(y * 29), 255};
    return Bgra{byte(x * 3 + y), byte((x ^ y) * 5), byte(x * y / 7), 255};
  });
}

// Smooth colours over the whole range, dark and light: JPEG keeps them
// within a level or two in any colour space.
inline Magick::Image smoothColours(int w, int h) {
  return test::makeImage(w, h, [=](int x, int y) {
    return Bgra{uchar((x + y) * 255 / (w + h - 2)), uchar(y * 255 / (h - 1)), uchar(x * 255 / (w - 1)), 255};
  });
}

// A CMYK printer profile that takes ink to colour by the plain rule, but
// with red and blue exchanged: a decode through it is told from one by the
// rule at a glance.
inline QByteArray exchangingCmykProfile() {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_16, lab, TYPE_Lab_16, INTENT_RELATIVE_COLORIMETRIC, 0);
  cmsCloseProfile(srgb);
  cmsCloseProfile(lab);
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(profile, 4.3);
  cmsSetDeviceClass(profile, cmsSigOutputClass);
  cmsSetColorSpace(profile, cmsSigCmykData);
  cmsSetPCS(profile, cmsSigLabData);
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
  cmsStage* table = cmsStageAllocCLut16bit(nullptr, 17, 4, 3, nullptr);
  cmsStageSampleCLut16bit(
      table,
      [](const cmsUInt16Number in[], cmsUInt16Number out[], void* transform) -> cmsInt32Number {
        const auto plain = [&](int i) {
          return cmsUInt16Number((65535.0 - in[i]) * (65535.0 - in[3]) / 65535.0 + 0.5);
        };
        const cmsUInt16Number exchanged[3] = {plain(2), plain(1), plain(0)};
        cmsDoTransform(static_cast<cmsHTRANSFORM>(transform), exchanged, out, 1);
        return TRUE;
      },
      toLab, 0);
  // Curves around the table, identities here, as the tag's layout has them.
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  cmsPipelineInsertStage(pipeline, cmsAT_END, table);
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsPipelineFree(pipeline);
  cmsDeleteTransform(toLab);
  cmsUInt32Number size = 0;
  QByteArray bytes;
  if (cmsSaveProfileToMem(profile, nullptr, &size)) {
    bytes.resize(qsizetype(size));
    cmsSaveProfileToMem(profile, bytes.data(), &size);
  }
  cmsCloseProfile(profile);
  return bytes;
}

// The mean and the largest difference of two B, G, R, A pictures of one size.
struct Difference {
  double mean = 1e9;
  int largest = 255;
};
inline Difference differenceOf(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  Difference d;
  if (a.size() != b.size() || a.empty()) return d;
  double sum = 0;
  d.largest = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const int step = std::abs(int(a[i]) - int(b[i]));
    sum += step;
    d.largest = std::max(d.largest, step);
  }
  d.mean = sum / double(a.size());
  return d;
}

inline Magick::Image exchangedRedAndBlue(const Magick::Image& picture) {
  std::vector<unsigned char> bgra = test::bgraOf(picture);
  for (std::size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
  return Magick::Image(picture.columns(), picture.rows(), "BGRA", Magick::CharPixel, bgra.data());
}
}  // namespace imagefiletest
}  // namespace mtr::app

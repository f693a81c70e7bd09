#pragma once

#include <cstdint>
#include <memory>

#include "imaging/core/ovimage8.h"
#include "imaging/core/thread.h"

namespace orv::image {

// Looks at a whole foreground photograph and tells which backdrop it was shot
// against and which colour the keyers should treat as the backdrop colour.
// Both operations run their own workers and keep no state between calls.
class AutoChromaKeyColorSelector {
public:
  // Backdrop codes written by detectBackdrop.
  static constexpr int kGreenBackdrop = 1;
  static constexpr int kBlueBackdrop = 2;

  // Base of the histogram workers: a pixel slice [begin, end) with the pass's
  // input pixels (4 bytes a pixel) as payload.
  class ThreadAutoChromaKey : public Thread {
  public:
    const uchar* input() const { return static_cast<const uchar*>(payload); }
  };

  // Writes 1 (green) or 2 (blue) to *backdrop: 2 only when more pixels are
  // blue-dominant than green-dominant. threadCount is limited to 1..255.
  // Throws std::runtime_error("Cannot join thread") when a worker cannot be
  // joined; *backdrop is then left alone.
  static void detectBackdrop(const OvAbstractImage& image, int threadCount, int* backdrop);
  // detectBackdrop's count over pixels [first, last) of BGRA bytes, added to
  // green and blue. Without eightAtATime every pixel goes through the
  // one-pixel form (for tests); both give the same counts.
  static void countBackdropPixels(const uchar* pixels, std::int64_t first, std::int64_t last, std::int64_t* green,
                                  std::int64_t* blue, bool eightAtATime = true);

  // Writes the key colour as rgb[0] red, rgb[1] green, rgb[2] blue: the
  // dominant saturated hue with the lower foot of its saturation and
  // lightness distributions. Throws std::bad_alloc (rgb unchanged) when the
  // work buffer cannot be allocated.
  static void selectKeyColor(const OvAbstractImage& image, int threadCount, uchar* rgb);
  // The hue, saturation and lightness bytes selectKeyColor takes from each
  // of `count` BGRA pixels (rgbToHsl with blue in the red position, each
  // value times 255, truncated into 0..255). Up to `widest` pixels (16, 8
  // or 4, as the processor allows) go through the same float operations in
  // the same order at once; at 1 every pixel goes through rgbToHsl (for
  // tests). Every width gives the same bytes.
  static void hslBytes(const uchar* pixels, int count, uchar* hue, uchar* saturation, uchar* lightness,
                       int widest = 16);

  // Centred three-bin moving average with edge replication, in place, three
  // values summed in a single-precision running value.
  static void smoothHistogram(int histogram[256]);

  // Walks down from the (lowest) highest bin of a smoothed histogram while
  // the bins neither rise by 10 % nor fall below 10 % of the peak.
  static int descendFromPeak(const int histogram[256]);
};

// detectBackdrop and selectKeyColor of an image whose pixels arrive in parts
// (the rows of a decode as they come): each part is counted when it comes,
// and the results are those of the two calls on the whole image, whatever
// the parts, since both only count pixels. Throws std::bad_alloc when its
// histograms cannot be allocated.
class KeyColorTally {
public:
  KeyColorTally();
  // Counts `count` more pixels of BGRA bytes.
  void add(const uchar* pixels, std::int64_t count);
  // Counts the pixels another tally counted, as if they had been added here.
  void add(const KeyColorTally& other);
  // What detectBackdrop and selectKeyColor write for the pixels counted.
  int backdrop() const;
  void keyColor(uchar* rgb) const;

private:
  std::int64_t green_ = 0;
  std::int64_t blue_ = 0;
  int hue_[256] = {};
  std::unique_ptr<int[]> saturationByHue_;
  std::unique_ptr<int[]> lightnessByHue_;
};

}  // namespace orv::image

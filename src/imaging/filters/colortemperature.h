#pragma once

#include <array>

#include "imaging/core/abstractrenderer.h"

namespace orv::image {

// Tints the picture with the colour of a black body of `kelvin` degrees
// (1500..13500): warm below about 5000 K, cool above. Each of red, green and
// blue is multiplied by its factor through a table; alpha is copied.
class ColorTemperatureRenderer : public AbstractRenderer {
public:
  explicit ColorTemperatureRenderer(double kelvin);

  int mode() const override { return 0; }
  void prepare(OvAbstractImage* source) override;
  void renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                   uchar threadCount) override;

  struct Factors {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
  };
  // The black body's chromaticity at `kelvin`, normalised to Y = 1 and taken
  // to linear RGB: the factors the tables multiply by.
  static Factors factors(double kelvin);

  const std::array<uchar, 256>& redTable() const { return redTable_; }
  const std::array<uchar, 256>& greenTable() const { return greenTable_; }
  const std::array<uchar, 256>& blueTable() const { return blueTable_; }

private:
  double kelvin_;
  std::array<uchar, 256> redTable_{};
  std::array<uchar, 256> greenTable_{};
  std::array<uchar, 256> blueTable_{};
};

}  // namespace orv::image

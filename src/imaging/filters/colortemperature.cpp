#include "imaging/filters/colortemperature.h"

#include <cmath>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/filters/pixelband.h"

namespace orv::image {

namespace {

constexpr double kMinKelvin = 1500.0;
constexpr double kMaxKelvin = 13500.0;

// Planck's law: spectral exitance M = c1 x w^-5 / (exp(c2 / (w x T)) - 1),
// with the radiation constants rounded to six figures; the factors depend on
// the rounding.
constexpr double kFirstRadiationConstant = 3.74183e-16;   // 2 pi h c^2, W m^2
constexpr double kSecondRadiationConstant = 0.014388;     // h c / k, m K
constexpr double kNanometre = 1e-9;

constexpr double kFirstWavelength = 380.0;
constexpr double kWavelengthStep = 5.0;
// The loop bound sits a little past 780 nm so that the last sample is taken
// even if the running wavelength were not exact.
constexpr double kWavelengthLimit = 780.1;
constexpr int kSamples = 81;

// The CIE 1931 2-degree standard observer: x-bar, y-bar, z-bar from 380 nm
// to 780 nm every 5 nm, in the classic four-decimal table.
constexpr double kColorMatching[kSamples][3] = {
    {0.0014, 0.0000, 0.0065}, {0.0022, 0.0001, 0.0105}, {0.0042, 0.0001, 0.0201},  // 380 nm
    {0.0076, 0.0002, 0.0362}, {0.0143, 0.0004, 0.0679}, {0.0232, 0.0006, 0.1102},  // 395 nm
    {0.0435, 0.0012, 0.2074}, {0.0776, 0.0022, 0.3713}, {0.1344, 0.0040, 0.6456},  // 410 nm
    {0.2148, 0.0073, 1.0391}, {0.2839, 0.0116, 1.3856}, {0.3285, 0.0168, 1.6230},  // 425 nm
    {0.3483, 0.0230, 1.7471}, {0.3481, 0.0298, 1.7826}, {0.3362, 0.0380, 1.7721},  // 440 nm
    {0.3187, 0.0480, 1.7441}, {0.2908, 0.0600, 1.6692}, {0.2511, 0.0739, 1.5281},  // 455 nm
    {0.1954, 0.0910, 1.2876}, {0.1421, 0.1126, 1.0419}, {0.0956, 0.1390, 0.8130},  // 470 nm
    {0.0580, 0.1693, 0.6162}, {0.0320, 0.2080, 0.4652}, {0.0147, 0.2586, 0.3533},  // 485 nm
    {0.0049, 0.3230, 0.2720}, {0.0024, 0.4073, 0.2123}, {0.0093, 0.5030, 0.1582},  // 500 nm
    {0.0291, 0.6082, 0.1117}, {0.0633, 0.7100, 0.0782}, {0.1096, 0.7932, 0.0573},  // 515 nm
    {0.1655, 0.8620, 0.0422}, {0.2257, 0.9149, 0.0298}, {0.2904, 0.9540, 0.0203},  // 530 nm
    {0.3597, 0.9803, 0.0134}, {0.4334, 0.9950, 0.0087}, {0.5121, 1.0000, 0.0057},  // 545 nm
    {0.5945, 0.9950, 0.0039}, {0.6784, 0.9786, 0.0027}, {0.7621, 0.9520, 0.0021},  // 560 nm
    {0.8425, 0.9154, 0.0018}, {0.9163, 0.8700, 0.0017}, {0.9786, 0.8163, 0.0014},  // 575 nm
    {1.0263, 0.7570, 0.0011}, {1.0567, 0.6949, 0.0010}, {1.0622, 0.6310, 0.0008},  // 590 nm
    {1.0456, 0.5668, 0.0006}, {1.0026, 0.5030, 0.0003}, {0.9384, 0.4412, 0.0002},  // 605 nm
    {0.8544, 0.3810, 0.0002}, {0.7514, 0.3210, 0.0001}, {0.6424, 0.2650, 0.0000},  // 620 nm
    {0.5419, 0.2170, 0.0000}, {0.4479, 0.1750, 0.0000}, {0.3608, 0.1382, 0.0000},  // 635 nm
    {0.2835, 0.1070, 0.0000}, {0.2187, 0.0816, 0.0000}, {0.1649, 0.0610, 0.0000},  // 650 nm
    {0.1212, 0.0446, 0.0000}, {0.0874, 0.0320, 0.0000}, {0.0636, 0.0232, 0.0000},  // 665 nm
    {0.0468, 0.0170, 0.0000}, {0.0329, 0.0119, 0.0000}, {0.0227, 0.0082, 0.0000},  // 680 nm
    {0.0158, 0.0057, 0.0000}, {0.0114, 0.0041, 0.0000}, {0.0081, 0.0029, 0.0000},  // 695 nm
    {0.0058, 0.0021, 0.0000}, {0.0041, 0.0015, 0.0000}, {0.0029, 0.0010, 0.0000},  // 710 nm
    {0.0020, 0.0007, 0.0000}, {0.0014, 0.0005, 0.0000}, {0.0010, 0.0004, 0.0000},  // 725 nm
    {0.0007, 0.0002, 0.0000}, {0.0005, 0.0002, 0.0000}, {0.0003, 0.0001, 0.0000},  // 740 nm
    {0.0002, 0.0001, 0.0000}, {0.0002, 0.0001, 0.0000}, {0.0001, 0.0000, 0.0000},  // 755 nm
    {0.0001, 0.0000, 0.0000}, {0.0001, 0.0000, 0.0000}, {0.0000, 0.0000, 0.0000},  // 770 nm
};

// XYZ (Y = 1) to linear RGB.
constexpr double kXyzToRgb[3][3] = {
    {1.78276, -0.496985, -0.26901},
    {-0.959362, 1.9478, -0.0275807},
    {0.0859318, -0.174467, 1.32283},
};

}  // namespace

ColorTemperatureRenderer::ColorTemperatureRenderer(double kelvin) : kelvin_(kelvin) {}

ColorTemperatureRenderer::Factors ColorTemperatureRenderer::factors(double kelvin) {
  double sumX = 0.0;
  double sumY = 0.0;
  double sumZ = 0.0;
  int sample = 0;
  for (double lambda = kFirstWavelength; lambda < kWavelengthLimit && sample < kSamples;
       lambda += kWavelengthStep, ++sample) {
    const double w = lambda * kNanometre;
    const double exitance =
        kFirstRadiationConstant * std::pow(w, -5.0) / (std::exp(kSecondRadiationConstant / (w * kelvin)) - 1.0);
    sumX += exitance * kColorMatching[sample][0];
    sumY += exitance * kColorMatching[sample][1];
    sumZ += exitance * kColorMatching[sample][2];
  }
  const double sum = sumX + sumY + sumZ;
  const double x = sumX / sum;
  const double y = sumY / sum;
  Factors result;
  if (y == 0.0 || !std::isfinite(y)) {
    return result;  // no colour to tint with; NaN only from a kelvin the add operation refuses
  }
  const double tristimulus[3] = {x / y, 1.0, (1.0 - x - y) / y};
  double* channels[3] = {&result.red, &result.green, &result.blue};
  for (int c = 0; c < 3; ++c) {
    *channels[c] = kXyzToRgb[c][0] * tristimulus[0] + kXyzToRgb[c][1] * tristimulus[1] +
                   kXyzToRgb[c][2] * tristimulus[2];
  }
  return result;
}

void ColorTemperatureRenderer::prepare(OvAbstractImage* /*source*/) {
  const Factors f = factors(kelvin_);
  fillScaleTable(redTable_, f.red);
  fillScaleTable(greenTable_, f.green);
  fillScaleTable(blueTable_, f.blue);
}

void ColorTemperatureRenderer::renderSlice(OvAbstractImage* source, OvAbstractImage* destination,
                                           uchar threadIndex, uchar threadCount) {
  PixelBand band;
  if (!pixelBand(source, destination, threadIndex, threadCount, band)) {
    return;
  }
  applyByteTables(pixelData(*source), pixelData(*destination), band, blueTable_.data(), greenTable_.data(),
                  redTable_.data(), nullptr);
}

int OvImageProcessor::addColorTemperature(double kelvin) {
  if (!(kelvin >= kMinKelvin && kelvin <= kMaxKelvin)) {
    return kOvOutOfRange;
  }
  return d->add([&] { return std::make_shared<ColorTemperatureRenderer>(kelvin); });
}

}  // namespace orv::image

#pragma once

// The files a photographer's camera leaves, for the benchmarks that read
// photos as the program gets them: the studio portrait with a sensor's grain
// and the camera's EXIF, and a grainy sky to key it over.

#include <QString>

#include <opencv2/core.hpp>

#include <Magick++.h>
#include <exiv2/exiv2.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "app/files/imagefiles.h"
#include "greenscreen.h"

namespace orv::bench {

// A camera's sensor grain: gaussian noise of this deviation on each colour
// channel (alpha untouched). Noise changes what the decoders, keyers and
// encoders have to do, so a noiseless picture would time another case than a
// photo.
constexpr double kGrainSigma = 7.0;

inline void addGrain(std::vector<unsigned char>& bgra, int width, int height, std::uint64_t seed) {
  cv::Mat pixels(height, width, CV_8UC4, bgra.data());
  cv::Mat noise(height, width, CV_16SC4);
  cv::RNG rng(seed);
  rng.fill(noise, cv::RNG::NORMAL, cv::Scalar(0, 0, 0, 0), cv::Scalar(kGrainSigma, kGrainSigma, kGrainSigma, 0));
  cv::Mat wide;
  pixels.convertTo(wide, CV_16SC4);
  wide += noise;
  wide.convertTo(pixels, CV_8UC4);  // saturating
}

// What a camera leaves in its files, for the metadata reads and copies.
inline bool addCameraExif(const QString& path) {
  try {
    auto file = Exiv2::ImageFactory::open(path.toStdString());
    file->readMetadata();
    Exiv2::ExifData& exif = file->exifData();
    exif["Exif.Image.Make"] = std::string("Mattora Bench");
    exif["Exif.Image.Model"] = std::string("Studio 24");
    exif["Exif.Image.Orientation"] = std::uint16_t(1);
    exif["Exif.Photo.DateTimeOriginal"] = std::string("2026:12:12 10:00:00");
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
    exif["Exif.Photo.FNumber"] = Exiv2::URational(8, 1);
    file->writeMetadata();
    return true;
  } catch (const Exiv2::AnyError&) {
    return false;
  }
}

inline bool writeCameraJpeg(const QString& path, std::vector<unsigned char>& bgra, int width, int height) {
  Magick::Image image(unsigned(width), unsigned(height), "BGRA", Magick::CharPixel, bgra.data());
  image.quality(95);
  return mtr::app::writeImageFile(path, image) == mtr::app::kIoSuccess;
}

// The studio portrait of that size as the camera wrote it: grain (the seed
// tells one shot from another), JPEG at quality 95, EXIF.
inline bool writeStudioPhoto(const QString& path, int width, int height, std::uint64_t seed = 7) {
  GreenScreen& studio = greenScreen(width, height);
  std::vector<unsigned char> pixels(studio.photo.begin(), studio.photo.end());
  addGrain(pixels, width, height, seed);
  return writeCameraJpeg(path, pixels, width, height) && addCameraExif(path);
}

// A blue sky gradient with grain: the background a batch composes over.
inline bool writeSkyPhoto(const QString& path, int width, int height) {
  std::vector<unsigned char> pixels(std::size_t(width) * std::size_t(height) * 4);
  Magick::Image sky(Magick::Geometry(unsigned(width), unsigned(height)), Magick::Color("white"));
  sky.read("gradient:#4a78b8-#d8e6f2");
  sky.write(0, 0, unsigned(width), unsigned(height), "BGRA", Magick::CharPixel, pixels.data());
  addGrain(pixels, width, height, 11);
  return writeCameraJpeg(path, pixels, width, height);
}

}  // namespace orv::bench

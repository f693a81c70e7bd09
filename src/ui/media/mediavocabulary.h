#pragma once

// Numbers the photo lists share among their files: ImageLayer::validateImage
// answers, and record fields that the vocabulary leaves unnamed.

namespace mtr::ui::common::media {

// ImageLayer::validateImage.
constexpr int kImageUsable = 0;
constexpr int kImageFileMissing = 2;
constexpr int kImageTooLarge = 4;

// ImageIoResult.
constexpr int kIoSuccess = 1000;
constexpr int kIoFileMissing = 1001;
constexpr int kIoUnreadable = 1002;
constexpr int kIoTooLarge = 1003;

// Photo list fields without a name in the shared vocabulary.
constexpr int kFieldSelectPrevious = 1519;
constexpr int kFieldSelectNext = 1520;
constexpr int kFieldSelect = 1522;
constexpr int kFieldNeighbours = 1527;
constexpr int kFieldNoCurrent = 1529;

}  // namespace mtr::ui::common::media

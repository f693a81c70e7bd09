/*
 * Builds once, on the first call, the constant record that describes the plug-in, with one entry
 * for each of seven filter cases. The PNG reader and writer take their libpng size limits from
 * this record too, so a change here also changes which pictures they accept.
 */
#include "filterhost.h"

namespace mattoraplug {

namespace {

// The first character lands in the highest byte whatever the machine's byte order: "sdk1" gives
// 0x73646B31.
constexpr uint32_t fourCharCode(const char (&code)[5]) {
  return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
         uint32_t(uint8_t(code[3]));
}

constexpr uint8_t kBlankDataAndLayerMasks = 0x06;
constexpr uint8_t kWritesOutsideSelection = 0x08;
constexpr FilterCaseInfo kWithoutSelection{MatteHandling::WhiteMatte, MatteHandling::WhiteMatte,
                                           kBlankDataAndLayerMasks};
constexpr FilterCaseInfo kWithSelection{MatteHandling::WhiteMatte, MatteHandling::WhiteMatte,
                                        kBlankDataAndLayerMasks | kWritesOutsideSelection};

}  // namespace

const PluginDescription& pluginDescription() {
  static const PluginDescription description{
      16000,
      "8BIM",
      "8BFM",
      "Edit in Mattora 6 Pro...",
      "Mattora",
      4,
      0,
      1,
      "PluginMain",
      true,
      {0, fourCharCode("sdk1"), fourCharCode("sdk1"), 16000, "9d3c7a52-41e8-4f0b-b6a2-5e17c08d2f94"},
      "PSHOP_ImageMode == RGBMode && PSHOP_HasTransparencyMask == true",
      2000000,
      2000000,
      {0x80, 0, 0, 0},
      {kWithoutSelection, kWithSelection, kWithSelection, kWithoutSelection, kWithSelection, kWithoutSelection,
       kWithSelection}};
  return description;
}

}  // namespace mattoraplug

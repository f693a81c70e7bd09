#pragma once

// What mattoraplug expects of the image editor that loads it as a filter:
// the entry-point selectors, the parameter record through which the editor
// hands over its layer and takes the result back, the result codes, and the
// description by which the editor lists the plug-in. These are our own
// declarations of that contract; a host integration fills and reads them.

#include <cstdint>

namespace mattoraplug {

// Entry-point selectors, in the order the editor calls them in one run.
enum FilterSelector : int16_t {
  filterSelectorAbout = 0,
  filterSelectorParameters = 1,
  filterSelectorPrepare = 2,
  filterSelectorStart = 3,
  filterSelectorContinue = 4,
  filterSelectorFinish = 5,
};

// Results written into the editor's result word.
constexpr int16_t noErr = 0;
constexpr int16_t userCanceledErr = -128;
constexpr int16_t filterBadMode = -30101;

// The only image mode the filter runs in: 8-bit RGB colour.
constexpr int16_t kImageModeRgb = 3;

// 16.16 fixed point, as the editor's rates are given.
using Fixed = int32_t;
constexpr Fixed kFixedOne = 0x10000;

struct HostPoint16 {
  int16_t v = 0;
  int16_t h = 0;
};

struct HostRect16 {
  int16_t top = 0;
  int16_t left = 0;
  int16_t bottom = 0;
  int16_t right = 0;
};

struct HostPoint32 {
  int32_t v = 0;
  int32_t h = 0;
};

struct HostRect32 {
  int32_t top = 0;
  int32_t left = 0;
  int32_t bottom = 0;
  int32_t right = 0;
};

// The editor's own data about its window system; only the owner window of
// the plug-in's dialog and message boxes is used.
struct PlatformData {
  void* hostWindow = nullptr;
};

// Documents larger than 16-bit coordinates allow: when the editor offers
// this block and its flag is set, the 32-bit fields replace the 16-bit ones.
struct BigDocumentData {
  int32_t PluginUsing32BitCoordinates = 0;
  HostPoint32 imageSize32;
  HostRect32 filterRect32;
  HostRect32 inRect32;
  HostRect32 outRect32;
  HostRect32 maskRect32;
};

struct FilterRecord;

// Asks the editor to deliver the areas the record's rectangles now name:
// inData/outData/maskData point at them afterwards. Non-zero is a failure.
using AdvanceStateProc = int16_t (*)(FilterRecord* record);

// The parameter record of one filter run. Everything the plug-in does not
// name here stays the editor's business.
struct FilterRecord {
  int16_t imageMode = 0;
  int16_t planes = 0;  // 3: R, G, B; 4: R, G, B and transparency
  int16_t depth = 0;   // bits per plane
  HostPoint16 imageSize;
  HostRect16 filterRect;
  HostRect16 inRect;
  HostRect16 outRect;
  HostRect16 maskRect;
  int16_t inLoPlane = 0;
  int16_t inHiPlane = 0;
  int16_t outLoPlane = 0;
  int16_t outHiPlane = 0;
  const void* inData = nullptr;
  int32_t inRowBytes = 0;
  void* outData = nullptr;
  int32_t outRowBytes = 0;
  bool haveMask = false;
  const void* maskData = nullptr;  // one byte a pixel, 0 outside the selection
  int32_t maskRowBytes = 0;
  int32_t bufferSpace = 0;
  Fixed inputRate = 0;
  Fixed maskRate = 0;
  AdvanceStateProc advanceState = nullptr;
  PlatformData* platformData = nullptr;
  BigDocumentData* bigDocumentData = nullptr;
};

// ---------------------------------------------------------------------------
// How the editor lists and enables the plug-in.

// How the editor prepares transparent pixels before and after the filter.
enum class MatteHandling : uint8_t {
  WhiteMatte = 4,
};

// Per filter case: bit 1 works on blank data, bit 2 filters layer masks
// (together 0x06: the source is copied to the destination first), bit 3
// may write outside the selection.
struct FilterCaseInfo {
  MatteHandling inputHandling;
  MatteHandling outputHandling;
  uint8_t flags;
};

// The editor's filter cases, in its order.
enum FilterCase {
  kFlatImageNoSelection,
  kFlatImageWithSelection,
  kFloatingSelection,
  kEditableTransparencyNoSelection,
  kEditableTransparencyWithSelection,
  kProtectedTransparencyNoSelection,
  kProtectedTransparencyWithSelection,
  kFilterCaseCount
};

struct TerminologyInfo {
  int version;
  uint32_t classId;
  uint32_t eventId;
  int resourceId;
  const char* uniqueString;
};

struct PluginDescription {
  int resourceId;
  const char* vendor;
  const char* kind;            // a filter
  const char* name;            // the menu entry
  const char* category;        // the filter submenu
  int interfaceVersionMajor;
  int interfaceVersionMinor;
  uint32_t nabo;
  const char* entryPoint;      // the exported entry point of 64-bit code
  bool rgbModeOnly;            // the image modes offered: RGB colour alone
  TerminologyInfo terminology;
  const char* enableExpression;
  int32_t maxWidth;
  int32_t maxHeight;
  uint8_t flly[4];
  FilterCaseInfo filterCases[kFilterCaseCount];
};

// The description of mattoraplug.
const PluginDescription& pluginDescription();

}  // namespace mattoraplug

// The library exports these names and nothing else.
#define MATTORAPLUG_EXPORT __attribute__((visibility("default")))

// The entry point the editor calls for every selector.
extern "C" MATTORAPLUG_EXPORT void PluginMain(int16_t selector, mattoraplug::FilterRecord* record, intptr_t* data, int16_t* result);

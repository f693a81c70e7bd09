#pragma once

// The state of the filter run in progress: the editor's record and result
// word as given at the latest entry call, and the hand-over file. The editor
// runs one filter at a time on one thread, so one set serves the module.

#include <cstdint>
#include <string>

#include "filterhost.h"

namespace mattoraplug {

// Every editor rectangle, read and written in this one form.
struct PluginRect {
  int32_t top = 0;
  int32_t left = 0;
  int32_t bottom = 0;
  int32_t right = 0;

  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  bool operator==(const PluginRect& other) const {
    return top == other.top && left == other.left && bottom == other.bottom && right == other.right;
  }
};

struct PluginSize {
  int32_t width = 0;
  int32_t height = 0;
};

// What tells one write of the hand-over file from another to the
// nanosecond: which file it is, its size and its times of change.
struct HandOverStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = -1;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;
  bool operator==(const HandOverStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modifiedNs == other.modifiedNs && changedNs == other.changedNs;
  }
  bool operator!=(const HandOverStamp& other) const { return !(*this == other); }
};

struct PluginState {
  FilterRecord* record = nullptr;
  int16_t* result = nullptr;
  // Narrow, as the C file functions and the started program's command line
  // take it.
  std::string handOverPath;
  // Whole seconds since 1970, recorded right after the plug-in wrote the
  // file: a rewrite within the same second is not seen.
  int64_t handOverWriteTime = 0;
  // The same moment in full: once the program has ended, a picture it sent
  // back within that second is still told from no answer at all.
  HandOverStamp handOverStamp;
  // Readable or hung up once the mattora the run started has ended; -1
  // while the run has none.
  int startedProgramWatch = -1;
};

PluginState& pluginState();

// Writes the editor's result word, when the editor gave one.
void setResult(int16_t value);

// The editor's window that owns the plug-in's dialog and boxes, or null.
void* hostWindow();

// The image size and the rectangles, through the 32-bit fields when the
// editor asks for them, else the 16-bit ones (written narrowed).
PluginSize imageSize();
PluginRect filterRect();
PluginRect inRect();
void setInRect(const PluginRect& rect);
void setOutRect(const PluginRect& rect);
void setMaskRect(const PluginRect& rect);

}  // namespace mattoraplug

#pragma once

// A fake image editor for the plug-in's tests: it owns a layer with padded
// rows, an output copy of it and an optional selection mask, and answers
// advanceState by pointing the record at the rectangles asked for. Beside
// it a scripted window system and PNG helpers.

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "filterhost.h"
#include "launcher.h"
#include "pluginstate.h"
#include "pluginui.h"

namespace mattoraplug::test {

namespace fs = boost::filesystem;

// Sets (or, with nullptr, removes) an environment variable for the lifetime
// of the guard, then puts back what was there.
class EnvironmentVariable {
public:
  EnvironmentVariable(const char* name, const char* value) : name(name) {
    if (const char* old = std::getenv(name)) previous = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvironmentVariable() {
    if (previous) {
      setenv(name, previous->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
  const char* name;
  std::optional<std::string> previous;
};

// A picture as bytes: `channels` a pixel, rows exactly width x channels.
struct Picture {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<uint8_t> bytes;

  uint8_t* pixel(int x, int y) { return bytes.data() + (size_t(y) * size_t(width) + size_t(x)) * size_t(channels); }
  std::vector<uint8_t> at(int x, int y) const {
    const uint8_t* p = bytes.data() + (size_t(y) * size_t(width) + size_t(x)) * size_t(channels);
    return std::vector<uint8_t>(p, p + channels);
  }
};

// A picture whose every byte differs from its neighbours': a swapped or
// shifted row or column shows.
inline Picture patternPicture(int width, int height, int channels, int seed = 0) {
  Picture picture{width, height, channels, std::vector<uint8_t>(size_t(width) * height * channels)};
  for (size_t i = 0; i < picture.bytes.size(); ++i) picture.bytes[i] = uint8_t((i * 37 + size_t(seed) * 11 + 5) % 251);
  return picture;
}

// What the editor holds for a straight-alpha colour byte: matted on white.
inline uint8_t matte(uint8_t c, uint8_t a) { return uint8_t(c * a / 255 + 255 - a); }

// A picture sent back (RGBA) as a layer of `planes` planes shows it.
inline Picture asLayer(const Picture& reply, int planes) {
  Picture layer{reply.width, reply.height, planes, {}};
  for (int y = 0; y < reply.height; ++y) {
    for (int x = 0; x < reply.width; ++x) {
      const std::vector<uint8_t> p = reply.at(x, y);
      for (int k = 0; k < 3; ++k) layer.bytes.push_back(planes == 4 ? matte(p[k], p[3]) : p[k]);
      if (planes == 4) layer.bytes.push_back(p[3]);
    }
  }
  return layer;
}

class FakeHost {
public:
  // A layer of `planes` planes (3 or 4) with `padding` bytes after each row.
  FakeHost(const Picture& layer, int padding = 0) : layer(layer) {
    stride = layer.width * layer.channels + padding;
    pixels.assign(size_t(stride) * size_t(layer.height), 0xEE);
    for (int y = 0; y < layer.height; ++y) {
      std::copy(layer.bytes.begin() + ptrdiff_t(y) * layer.width * layer.channels,
                layer.bytes.begin() + ptrdiff_t(y + 1) * layer.width * layer.channels,
                pixels.begin() + ptrdiff_t(y) * stride);
    }
    output = pixels;
    record.imageMode = kImageModeRgb;
    record.planes = int16_t(layer.channels);
    record.depth = 8;
    record.imageSize = {int16_t(layer.height), int16_t(layer.width)};
    record.filterRect = {0, 0, int16_t(layer.height), int16_t(layer.width)};
    record.advanceState = &FakeHost::advanceState;
    record.platformData = &platform;
    platform.hostWindow = this;
  }

  // A selection mask: one byte a pixel, rows of `maskStride` bytes.
  void select(const std::vector<uint8_t>& mask, int maskStride) {
    selection = mask;
    this->maskStride = maskStride;
    record.haveMask = true;
  }

  // Big-document coordinates: the 16-bit fields are filled with nonsense
  // that must not be used.
  void useBigDocument() {
    big.PluginUsing32BitCoordinates = 1;
    big.imageSize32 = {record.imageSize.v, record.imageSize.h};
    big.filterRect32 = {0, 0, record.imageSize.v, record.imageSize.h};
    record.imageSize = {1, 1};
    record.filterRect = {0, 0, 1, 1};
    record.bigDocumentData = &big;
  }

  // The layer as the editor shows it after the run.
  Picture result() const {
    Picture picture{layer.width, layer.height, layer.channels, {}};
    for (int y = 0; y < layer.height; ++y) {
      picture.bytes.insert(picture.bytes.end(), output.begin() + ptrdiff_t(y) * stride,
                           output.begin() + ptrdiff_t(y) * stride + layer.width * layer.channels);
    }
    return picture;
  }

  // Whether every padding byte after the rows is untouched.
  bool paddingIntact() const {
    for (int y = 0; y < layer.height; ++y) {
      for (int i = layer.width * layer.channels; i < stride; ++i) {
        if (output[size_t(y) * stride + size_t(i)] != 0xEE) return false;
      }
    }
    return true;
  }

  using Entry = void (*)(int16_t, FilterRecord*, intptr_t*, int16_t*);

  int16_t run(int16_t selector, Entry entry = &PluginMain) {
    current() = this;
    entry(selector, &record, nullptr, &resultWord);
    return resultWord;
  }

  // The whole run as the editor makes it.
  int16_t filter(Entry entry = &PluginMain) {
    for (int16_t selector : {filterSelectorPrepare, filterSelectorStart}) run(selector, entry);
    return resultWord;
  }

  bool rectanglesEmpty() const {
    auto empty16 = [](const HostRect16& r) { return r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0; };
    auto empty32 = [](const HostRect32& r) { return r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0; };
    if (record.bigDocumentData) return empty32(big.inRect32) && empty32(big.outRect32) && empty32(big.maskRect32);
    return empty16(record.inRect) && empty16(record.outRect) && empty16(record.maskRect);
  }

  Picture layer;
  int stride = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> output;
  std::vector<uint8_t> selection;
  int maskStride = 0;
  FilterRecord record;
  PlatformData platform;
  BigDocumentData big;
  int16_t resultWord = 7;  // the editor's own value, which stays unless written
  int advanceCalls = 0;
  std::vector<int16_t> advanceResults;  // answers in turn; 0 once used up
  std::vector<PluginRect> requested;    // the input rectangle of every call

private:
  static FakeHost*& current() {
    static FakeHost* host = nullptr;
    return host;
  }

  static PluginRect rect(const HostRect16& r) { return {r.top, r.left, r.bottom, r.right}; }
  static PluginRect rect(const HostRect32& r) { return {r.top, r.left, r.bottom, r.right}; }

  static int16_t advanceState(FilterRecord* record) {
    FakeHost& host = *current();
    EXPECT_EQ(record, &host.record);
    const int call = host.advanceCalls++;
    const int16_t answer = call < int(host.advanceResults.size()) ? host.advanceResults[size_t(call)] : int16_t(0);
    const bool big = record->bigDocumentData && record->bigDocumentData->PluginUsing32BitCoordinates;
    const PluginRect in = big ? rect(host.big.inRect32) : rect(record->inRect);
    const PluginRect out = big ? rect(host.big.outRect32) : rect(record->outRect);
    host.requested.push_back(in);
    const int planes = host.layer.channels;
    EXPECT_EQ(record->inLoPlane, 0);
    EXPECT_EQ(record->inHiPlane, planes - 1);
    record->inData = host.pixels.data() + ptrdiff_t(in.top) * host.stride + ptrdiff_t(in.left) * planes;
    record->inRowBytes = host.stride;
    if (out.width() > 0) {
      EXPECT_EQ(record->outHiPlane, planes - 1);
      record->outData = host.output.data() + ptrdiff_t(out.top) * host.stride + ptrdiff_t(out.left) * planes;
      record->outRowBytes = host.stride;
      if (record->haveMask) {
        record->maskData = host.selection.data() + ptrdiff_t(out.top) * host.maskStride + out.left;
        record->maskRowBytes = host.maskStride;
      }
    }
    return answer;
  }
};

// The window system as a script: the wait dialog receives init and paint,
// then for each step the step's action runs and the dialog gets its
// message, until it ends. Boxes and cursors are logged.
class ScriptedUi : public PluginUi {
public:
  struct Step {
    std::function<void()> action;
    uint32_t message;
    uintptr_t wParam;
  };
  std::deque<Step> steps;
  std::vector<std::string> log;  // "box:<caption>|<text>", "dialog:<title>", "cursor:wait", "cursor:back", "move:x,y"
  std::function<DialogPlacement()> placementAnswer = [] { return DialogPlacement{}; };
  std::function<void()> onWaitCursor;
  bool dialogEnded = false;
  intptr_t dialogResult = -1;
  void* lastOwner = nullptr;

  ScriptedUi() { setPluginUi(this); }
  ~ScriptedUi() override { setPluginUi(nullptr); }

  // Activates the dialog after `action`.
  void activateAfter(std::function<void()> action) { steps.push_back({std::move(action), kDialogActivate, 1}); }

  intptr_t runModalDialog(HostWindow owner, const DialogTemplate& layout, DialogProcedure procedure) override {
    lastOwner = owner;
    log.push_back(std::string("dialog:") + layout.title);
    dialogEnded = false;
    procedure(this, kDialogInit, 0, 0);
    procedure(this, kDialogPaint, 0, 0);
    while (!dialogEnded) {
      if (steps.empty()) {
        ADD_FAILURE() << "the wait dialog is still open after the script";
        return 0;
      }
      Step step = std::move(steps.front());
      steps.pop_front();
      if (step.action) step.action();
      procedure(this, step.message, step.wParam, 0);
    }
    return dialogResult;
  }
  void endDialog(DialogHandle dialog, intptr_t result) override {
    EXPECT_EQ(dialog, this);
    dialogEnded = true;
    dialogResult = result;
  }
  void paintSplash(DialogHandle) override {}
  DialogPlacement placement(DialogHandle) override { return placementAnswer(); }
  void moveDialog(DialogHandle, int x, int y) override {
    log.push_back("move:" + std::to_string(x) + "," + std::to_string(y));
  }
  void messageBox(HostWindow owner, const std::string& text, const std::string& caption) override {
    lastOwner = owner;
    log.push_back("box:" + caption + "|" + text);
  }
  CursorHandle setWaitCursor() override {
    log.push_back("cursor:wait");
    if (onWaitCursor) onWaitCursor();
    return &previousCursor;
  }
  void setCursor(CursorHandle cursor) override {
    EXPECT_EQ(cursor, &previousCursor);
    log.push_back("cursor:back");
  }

  // The boxes shown, their texts only.
  std::vector<std::string> boxes() const {
    std::vector<std::string> texts;
    const std::string prefix = "box:Orvent Mattora Plugin error|";
    for (const std::string& line : log) {
      if (line.rfind(prefix, 0) == 0) texts.push_back(line.substr(prefix.size()));
    }
    return texts;
  }

private:
  int previousCursor = 0;
};

// Replaces the launcher for a test's lifetime; every hand-over path it was
// asked to start is kept.
class ScriptedLauncher {
public:
  std::vector<std::string> started;
  std::function<void(const std::string&)> onStart;

  ScriptedLauncher() {
    setMainProgramLauncher([this](const std::string& path) {
      started.push_back(path);
      if (onStart) onStart(path);
    });
  }
  ~ScriptedLauncher() { setMainProgramLauncher({}); }
};

// A temporary folder, the process's TMPDIR while it lives.
class TemporaryFolder {
public:
  TemporaryFolder() : folder(fs::temp_directory_path() / fs::unique_path("mattoraplug-test-%%%%%%%%")) {
    fs::create_directories(folder);
    const char* old = std::getenv("TMPDIR");
    if (old) previous = old;
    setenv("TMPDIR", folder.c_str(), 1);
  }
  ~TemporaryFolder() {
    if (previous) {
      setenv("TMPDIR", previous->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    boost::system::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  std::vector<fs::path> files() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path());
    return found;
  }

  fs::path folder;

private:
  std::optional<std::string> previous;
};

// The PNG's header and its pixels without any transformation.
struct PngFile {
  int colorType = -1;
  int bitDepth = 0;
  int interlace = 0;
  Picture picture;
};

namespace detail {
inline bool readRows(png_structp png, png_infop info, FILE* file, PngFile* out, std::vector<uint8_t>* bytes,
                     std::vector<png_bytep>* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_read_info(png, info);
  out->picture.width = int(png_get_image_width(png, info));
  out->picture.height = int(png_get_image_height(png, info));
  out->colorType = png_get_color_type(png, info);
  out->bitDepth = png_get_bit_depth(png, info);
  out->interlace = png_get_interlace_type(png, info);
  out->picture.channels = png_get_channels(png, info);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  bytes->resize(rowBytes * size_t(out->picture.height));
  rows->resize(size_t(out->picture.height));
  for (int y = 0; y < out->picture.height; ++y) (*rows)[size_t(y)] = bytes->data() + size_t(y) * rowBytes;
  png_read_image(png, rows->data());
  png_read_end(png, nullptr);
  return true;
}

inline bool writeRows(png_structp png, png_infop info, FILE* file, const Picture* picture, int colorType,
                      int bitDepth, int interlace, std::vector<png_bytep>* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(picture->width), png_uint_32(picture->height), bitDepth, colorType, interlace,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[2] = {{0, 0, 0}, {255, 255, 255}};
    png_set_PLTE(png, info, palette, 2);
  }
  png_text note;
  note.compression = PNG_TEXT_COMPRESSION_NONE;
  note.key = const_cast<char*>("Software");
  note.text = const_cast<char*>("mattora");
  png_set_text(png, info, &note, 1);
  png_set_pHYs(png, info, 3780, 3780, PNG_RESOLUTION_METER);
  const size_t rowBytes = (size_t(picture->width) * size_t(picture->channels) * size_t(bitDepth) + 7) / 8;
  rows->resize(size_t(picture->height));
  for (int y = 0; y < picture->height; ++y) {
    (*rows)[size_t(y)] = const_cast<uint8_t*>(picture->bytes.data()) + size_t(y) * rowBytes;
  }
  png_set_rows(png, info, rows->data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  return true;
}
}  // namespace detail

inline std::optional<PngFile> readPng(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  PngFile out;
  std::vector<png_bytep> rows;
  const bool read = detail::readRows(png, info, file, &out, &out.picture.bytes, &rows);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  if (!read) return std::nullopt;
  return out;
}

// Writes `picture` (its bytes already in the PNG's row layout) with text
// and resolution chunks, as mattora's encoder does.
inline void writePng(const std::string& path, const Picture& picture, int colorType = PNG_COLOR_TYPE_RGB_ALPHA,
                     int bitDepth = 8, int interlace = PNG_INTERLACE_NONE) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(file);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows;
  const bool written = detail::writeRows(png, info, file, &picture, colorType, bitDepth, interlace, &rows);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  ASSERT_TRUE(written);
}

// 84 bytes of PNG: the header of an RGBA picture of the size given, then a
// text chunk that declares 2^31 - 1 bytes and holds a few.
inline std::string pngWithHugeTextChunk(uint32_t width, uint32_t height) {
  auto bigEndian = [](uint32_t value) {
    return std::string{char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
  };
  const std::string header = "IHDR" + bigEndian(width) + bigEndian(height) + std::string{8, 6, 0, 0, 0};
  std::string file = "\x89PNG\r\n\x1a\n" + bigEndian(13) + header +
                     bigEndian(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(header.data()), uInt(header.size()))));
  file += bigEndian(0x7FFFFFFF) + "tEXtComment";
  file += '\0';
  file.resize(84, 'x');
  return file;
}

// Sets the file's last-write time to `seconds` after the time the plug-in
// recorded: 0 is a rewrite within the same second.
inline void stampAfterRecorded(const std::string& path, int seconds) {
  fs::last_write_time(path, std::time_t(pluginState().handOverWriteTime + seconds));
}

// mattora's send-back: the picture over the hand-over file, written in a
// later second.
inline void sendBack(const std::string& path, const Picture& picture, int colorType = PNG_COLOR_TYPE_RGB_ALPHA,
                     int bitDepth = 8, int interlace = PNG_INTERLACE_NONE) {
  writePng(path, picture, colorType, bitDepth, interlace);
  stampAfterRecorded(path, 1);
}

}  // namespace mattoraplug::test

// Arbitrary bytes as the picture mattora sends back, read into an editor's
// layer of a size, plane count and selection taken from the first bytes.
// The read-back must refuse or copy, never crash, read or write outside the
// editor's buffers, or decode a picture larger than the one sent.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <unistd.h>

#include "filterhost.h"
#include "pluginstate.h"
#include "pngfile.h"

namespace {

using namespace mattoraplug;

struct Layer {
  std::vector<uint8_t> input;
  std::vector<uint8_t> output;
  std::vector<uint8_t> mask;
  int stride = 0;
  int width = 0;
};

Layer layer;

int16_t advanceState(FilterRecord* record) {
  record->inData = layer.input.data();
  record->inRowBytes = layer.stride;
  record->outData = layer.output.data();
  record->outRowBytes = layer.stride;
  record->maskData = layer.mask.data();
  record->maskRowBytes = layer.width;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const std::string path = "/tmp/handoverpng_fuzz." + std::to_string(::getpid()) + ".mtrplugtmp";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data + 3, 1, size - 3, file);
  std::fclose(file);

  const int width = 1 + data[0] % 64;
  const int height = 1 + data[1] % 64;
  const int planes = data[2] & 1 ? 4 : 3;
  layer.width = width;
  layer.stride = width * planes;
  // Exactly the editor's rows: any copy past them is a finding.
  layer.input.assign(size_t(layer.stride) * size_t(height), 0);
  layer.output.assign(layer.input.size(), 0);
  layer.mask.assign(size_t(width) * size_t(height), 0xFF);

  FilterRecord record;
  record.imageMode = kImageModeRgb;
  record.planes = int16_t(planes);
  record.depth = 8;
  record.imageSize = {int16_t(height), int16_t(width)};
  record.inRect = {0, 0, int16_t(height), int16_t(width)};
  record.haveMask = (data[2] & 2) != 0;
  record.advanceState = &advanceState;
  int16_t result = 0;
  pluginState().record = &record;
  pluginState().result = &result;
  pluginState().handOverPath = path;
  try {
    LoadPngFile();
  } catch (const std::exception&) {
  }
  std::remove(path.c_str());
  return 0;
}

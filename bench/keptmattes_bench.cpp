// The key of the photo just left, parked for a switch back, packed to its
// alpha: the next photo's key waits for it on the canvas's worker. The
// synthetic portrait's true coverage (fine strands, soft edges, a cleared
// backdrop) over its own colours, as a key that only sets alpha leaves it,
// at 24 megapixels; then made whole again, as a switch back does.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "app/files/layersource.h"
#include "benchsupport.h"

namespace orv::bench {
namespace {

struct ParkedKey {
  image::OvImage8Ptr source;
  image::OvImage8Ptr keyed;
};

ParkedKey parkedKey(int width, int height) {
  const GreenScreen& shot = greenScreen(width, height);
  ParkedKey key;
  key.source = std::make_shared<image::OvImage8>(width, height, image::kFormatBGRA, false);
  key.keyed = std::make_shared<image::OvImage8>(width, height, image::kFormatBGRA, false);
  std::memcpy(key.source->data(), shot.photo.data(), shot.photo.size());
  std::memcpy(key.keyed->data(), shot.matte.data(), shot.matte.size());
  // The matte's colours are the photo's; the source is opaque.
  for (std::size_t i = 0; i < shot.photo.size(); i += 4) {
    std::memcpy(key.keyed->data() + i, key.source->data() + i, 3);
  }
  return key;
}

void BM_KeptMattesPack(benchmark::State& state) {
  const ParkedKey key = parkedKey(int(state.range(0)), int(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    auto keyed = std::make_shared<image::OvImage8>(key.keyed->width(), key.keyed->height(), image::kFormatBGRA, false);
    std::memcpy(keyed->data(), key.keyed->data(), key.keyed->byteSize());
    mtr::app::KeptMattes mattes;
    mattes.setKept(true);
    mattes.park(0, mtr::app::KeptMattes::Matte{key.source, "chain", std::move(keyed), nullptr, {}});
    state.ResumeTiming();
    mattes.pack();
    if (mattes.packedCount() != 1) {
      state.SkipWithError("the key was not packed");
      break;
    }
  }
}
BENCHMARK(BM_KeptMattesPack)->Args({6000, 4000})->Apply(realTime);

void BM_KeptMattesUnpack(benchmark::State& state) {
  const ParkedKey key = parkedKey(int(state.range(0)), int(state.range(1)));
  mtr::app::KeptMattes mattes;
  mattes.setKept(true);
  mattes.park(0, mtr::app::KeptMattes::Matte{key.source, "chain", key.keyed, nullptr, {}});
  for (auto _ : state) {
    state.PauseTiming();
    mattes.pack();
    state.ResumeTiming();
    mattes.unpack();
    if (mattes.packedCount() != 0) {
      state.SkipWithError("the key was not made whole");
      break;
    }
  }
}
BENCHMARK(BM_KeptMattesUnpack)->Args({6000, 4000})->Apply(realTime);

}  // namespace
}  // namespace orv::bench

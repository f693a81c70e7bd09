#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "imaging/core/ovimage8.h"

namespace orv::image {

// Scratch memory of the plate, kept by its owner between runs: a run of the
// same size then finds its pages already mapped, where fresh memory would
// cost a page fault per page on every run. Pixel memory, so that an owner
// made for one render (an export's chain) hands it on to the next one.
// Its contents never matter, since the fill writes every byte before it
// reads it.
class BackdropWorkArea {
public:
  // At least `bytes` bytes of unspecified contents; reallocated only when the
  // size changes.
  uchar* reserve(std::size_t bytes);

private:
  PixelBuffer memory;
};

// Estimates the backdrop colour at every pixel for the adaptive chroma key.
// The destination holds the raw matte of a first matte pass (hard matte in
// bytes 0..2, soft matte in byte 3): on entry, or, with `rawMatteRows`, as
// that writes it for rows [first, last) just before the plate's first step
// reads them, which reads each row's matte alone. On return bytes 0..2 hold
// the plate colour (blue, green, red) and byte 3 is of no further use.
// Without a work area one is allocated for this call alone.
void buildBackdropPlate(const OvAbstractImage* source, OvAbstractImage* destination, unsigned threadCount,
                        BackdropWorkArea* workArea = nullptr,
                        const std::function<void(int, int)>& rawMatteRows = {});

// Bytes of the work area pushPullFill needs for a width x height buffer:
// about half the buffer's.
std::size_t pushPullWorkBytes(int width, int height);

// Fills the pixels of alpha below 128 of a size[0] x size[1] BGRA buffer from
// a recursive half-resolution copy of the pixels of alpha 255. The work area
// needs pushPullWorkBytes(size[0], size[1]) bytes; what it holds on entry
// does not matter. Without fourAtATime every pixel goes
// through the one-pixel forms, without eightLanes no step takes the AVX2
// forms (both for tests; every form gives the same bytes).
void pushPullFill(uchar* pixels, uchar* workArea, const int size[2], unsigned threadCount, bool fourAtATime = true,
                  bool eightLanes = true);

// The plate's first step for row y of a width x height BGRA source: a pixel
// of the raw matte (hard matte in byte 0) becomes 255 in all four bytes
// where it is clean backdrop (almost pure key, a flat neighbourhood, not
// transparent), 0 elsewhere. Without fourAtATime every pixel goes through
// the one-pixel form (for tests). eightLanes lets the row take eight pixels
// at a time where the processor can (AVX2); both give the same bytes.
void markCleanBackdropRow(const uchar* source, uchar* matte, int width, int height, int y, bool fourAtATime = true,
                          bool eightLanes = true);

// The plate's seeds in row y: the source's colours with the eroded selection
// (byte 1 of the plate) as alpha. fourAtATime as above.
void composeBackdropSeedRow(const uchar* source, uchar* plate, int width, int y, bool fourAtATime = true);

// The fill's step back up for coarse row y: the pixels of alpha below 128 in
// fine rows 2y and 2y + 1 take a weighted mean of the nearest pixels of the
// coarse level (half the fine size, rounded down, at least 1). Without
// fourAtATime every pixel goes through the one-pixel form (for tests).
// eightLanes lets the row take four coarse pixels at a time where the
// processor can (AVX2); both give the same bytes.
void upsampleBackdropRow(uchar* fine, const int fineSize[2], const uchar* coarse, int y, bool fourAtATime = true,
                         bool eightLanes = true);

}  // namespace orv::image

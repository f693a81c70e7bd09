#pragma once

#include "imaging/core/glsl.h"
#include "imaging/core/ovimage8.h"
#include "imaging/core/thread.h"

namespace orv::image {

// The steps that follow the chroma keyer's matte pass. They work in place on
// BGRA buffers of size[0] x size[1] pixels, using the four bytes of a pixel
// as working storage, on threadCount workers over disjoint bands.

// Erodes (distance < 0) or expands (distance > 0) the matte in byte 0; the
// result lands in byte 2, byte 1 is scratch, byte 3 is untouched. Every pass
// but the last writes the pair's byte its next pass reads; the last writes
// byte 2 only. With `withoutLastPass`, for a caller that reads byte 1 and
// then overwrites byte 2, that last pass is left out: byte 1 ends as it
// would have, byte 2 as the pass before left it.
void shrinkGrowMatte(uchar* pixels, float distance, const int size[2], unsigned threadCount,
                     bool withoutLastPass = false);

// Near transparent pixels (within distance) gives back the soft matte of
// byte 3 in place of the hard matte of byte 0; the result is in bytes 0..2.
// With `viewColours` (a source of the same size, not `pixels`) it writes
// the result view of that matte instead, as generateKeyView without
// unmixing would from it: those colours, the matte as alpha.
void applyClipRollback(uchar* pixels, float distance, const int size[2], unsigned threadCount,
                       const uchar* viewColours = nullptr);

// Turns the final matte in the destination's byte 2 into the output: 0 a
// three-level status picture, 1 the matte as grey, anything else the source
// colours with the matte as alpha, unmixed from the key colour by subtract.
void generateKeyView(const OvAbstractImage* source, OvAbstractImage* destination, int keyView, float subtract,
                     const GLSL::vec3& keyRgb, unsigned threadCount);

// Replaces the colours of the outer edge band (within about distance of the
// eroded interior) by colours carried from the solid interior.
void runEdgeColorRecovery(uchar* pixels, float distance, const int size[2], unsigned threadCount);

// The alpha erosion of the recovery: ping-pongs between bufferB and bufferA;
// *resultInA tells which holds the result.
void erodeAlpha(uchar* source, uchar* bufferA, uchar* bufferB, bool* resultInA, float distance,
                const int size[2], unsigned threadCount);

// One pass of shrinkGrowMatte over a band of rows.
class ShrinkGrowMatteThread : public Thread {
public:
  void setPass(uchar source, uchar target, float step);
  void run() override;

  uchar* pixels = nullptr;
  bool shrink = false;
  uchar sourceChannel = 0;
  uchar targetChannel = 2;
  float stepX = 1.0f;
  float stepY = 1.0f;
  int width = 0;
  int height = 0;
  bool fractional = false;
  // Four pixels at a time in SSE2 where every sample lies inside the image
  // and in this band's own rows; off for the table test of both forms.
  bool fourAtATime = true;
  // Lets whole steps take eight pixels at a time where the processor can
  // (AVX2); both give the same bytes.
  bool eightLanes = true;

private:
  void onePixel(int x, int y, int sx, int sy) const;
  // wholePixels: no other band reads row y, so its pixels may be written
  // whole (with their other bytes as they were).
  bool rowFourAtATime(int y, int sx, int sy, bool wholePixels, uchar* results) const;
};

// The mix of hard and soft matte of the clip rollback, over a pixel band.
class ShrinkGrowSaveDataThread : public Thread {
public:
  void run() override;

  uchar* pixels = nullptr;
  // Where set, the colours of the result view each pixel becomes.
  const uchar* viewColours = nullptr;
  uchar shrunkChannel = 2;
  uchar matteChannel = 0;
  uchar softChannel = 3;
  bool fourAtATime = true;  // as ShrinkGrowMatteThread's
  // Lets the pass take eight pixels at a time where the processor can
  // (AVX2); every width gives the same bytes.
  bool eightLanes = true;
};

// The key view over a pixel band.
class GenVisualizationThread : public Thread {
public:
  void run() override;

  const uchar* source = nullptr;
  uchar* destination = nullptr;
  int keyView = 2;
  float subtract = 0.0f;
  float keyRed = 0.0f;
  float keyGreen = 0.0f;
  float keyBlue = 0.0f;
  bool fourAtATime = true;  // the result view without unmixing, in SSE2
};

// The edge colour recovery: mode 0 one alpha erosion pass over rows, 1 row
// propagation, 2 column propagation with write-back, 3 column extension.
class RecoverEdgeColorThread : public Thread {
public:
  void setPass(uchar* source, uchar* target, float step);
  void run() override;

  uchar* source = nullptr;  // mode 0: alpha read; modes 1..3: the image
  uchar* target = nullptr;  // mode 0: alpha written; modes 1..3: colour carrier
  uchar* marks = nullptr;   // modes 1..3: distances and reach marks
  bool shrink = false;
  float stepX = 1.0f;
  float stepY = 1.0f;
  int width = 0;
  int height = 0;
  int mode = 0;
  int reach = 0;

private:
  void erodePass();
  void propagateRows();
  void extendColumns();
  void propagateColumns();
};

}  // namespace orv::image

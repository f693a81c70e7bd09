// Keeps the exact output bytes of the keyers fixed while their inner loops
// are reworked for speed: each case's output is reduced to an FNV-1a hash and
// compared with the hash the straightforward code produced. A mismatch means
// a change altered the arithmetic (order, precision, truncation) or which
// pixels take which path, not merely how fast it runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "imaging/core/blendtable.h"
#include "imaging/core/ovimagekeyer.h"
#include "imaging/keyers/autochromakeycolorselector.h"
#include "imaging/keyers/autochromakeyer.h"
#include "testsupport.h"

namespace orv::image {
namespace {

using test::noiseImage;
using test::WorkerCountGuard;

// Each byte is xored in before the multiplication; the opposite order is a different hash and
// would not reproduce the recorded values. The unsigned product wraps modulo 2^64, which the
// algorithm relies on. With size 0 the starting hash comes back unchanged, and passing an earlier
// result as hash continues it over a further buffer.
std::uint64_t fnv1a(const uchar* data, std::size_t size, std::uint64_t hash = 14695981039346656037ull) {
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= data[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

// A 32-bit xorshift generator whose whole state is the caller's variable, so equal seeds replay an
// equal sequence everywhere. The state must not be 0: shifting and xoring 0 gives 0 again, and the
// noise would become constant.
std::uint32_t nextRandom(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// A green-screen portrait: an unevenly lit, noisy backdrop of (40, 175, 75),
// an elliptical subject with a soft rim and green spill, blue clothing below
// a skin-coloured top, and thin semi-transparent strands above it. With
// matteAlpha the subject's coverage is the alpha (the input of erosion),
// otherwise the picture is opaque like a camera frame.
OvImage8Ptr greenScreenPortrait(int width, int height, bool matteAlpha) {
  auto image = std::make_shared<OvImage8>(width, height, kFormatBGRA, false);
  // Every call restarts from this nonzero seed and draws once per pixel in row order. The photo
  // and the matte of one size therefore have identical colours and differ only in alpha. An extra
  // draw inside the loop would shift the noise of all later pixels and with it the recorded
  // hashes.
  std::uint32_t state = 2463534242u;
  // At 1500 x 1000 the centre is (750, 620) and the radii are 330 and 420, so the ellipse starts
  // at row 200 and is cut off by the lower edge, like a portrait's shoulders.
  const double cx = width * 0.5;
  const double cy = height * 0.62;
  const double rx = width * 0.22;
  const double ry = height * 0.42;
  const double rim = 3.0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The remainder is 0 to 12, so the noise is -6 to 6. The cast makes the subtraction signed.
      const int noise = static_cast<int>(nextRandom(state) % 13) - 6;
      // Integer light level, rising by up to 39 from left to right and falling by up to 30 towards
      // the top and bottom. At 1500 x 1000 the top left pixel gets 200 + 0 - 30 = 170 and pixel
      // (750, 500) gets 200 + 20 - 0 = 220.
      const int light = 200 + (40 * x) / width - (30 * std::abs(2 * y - height)) / height;
      // Light 235 gives the nominal (40, 175, 75); light 170 gives (28, 126, 54) after truncation.
      // The product has to come before the division, because light / 235 alone would be 0 or 1 in
      // integers.
      int back[3] = {40 * light / 235, 175 * light / 235, 75 * light / 235};

      // Distance outside the ellipse in pixels, roughly: negative inside.
      const double ex = (x - cx) / rx;
      const double ey = (y - cy) / ry;
      // Scaling by the smaller radius makes this exact only along that axis. At 1500 x 1000, pixel
      // (1081, 620) is 1 pixel outside; one pixel straight up from the top counts as only 330 /
      // 420 = 0.79, so the rim is softer there.
      const double distance = (std::sqrt(ex * ex + ey * ey) - 1.0) * std::min(rx, ry);
      // Falls from 1 at 1.5 pixels inside the outline to 0 at 1.5 pixels outside, with 0.5 on it.
      // A distance of 1 gives 0.5 - 1 / 3 = 0.17.
      double coverage = std::clamp(0.5 - distance / rim, 0.0, 1.0);
      // Strands: thin wavy lines above the head, 45 % coverage.
      if (coverage < 0.45 && y < cy - ry * 0.7 && y > cy - ry * 1.25) {
        // The sine moves the lines sideways by up to 9 columns and the remainder repeats them
        // every 23, each one or two pixels wide. The coverage test above keeps a strand from
        // thinning the subject where the two overlap.
        const double wave = std::fmod(x + 9.0 * std::sin(y * 0.05), 23.0);
        if (wave < 1.5) {
          coverage = 0.45;
        }
      }
      // At height 1000 the clothing starts at about row 704. The strands lie far above that, so
      // they take the skin colour.
      const bool clothing = y > cy + ry * 0.2;
      const int subject[3] = {clothing ? 50 : 205, clothing ? 60 : 150, clothing ? 150 : 120};
      uchar* p = image->data() + (std::int64_t(y) * width + x) * 4;
      int rgb[3];
      for (int c = 0; c < 3; ++c) {
        // Truncated, not rounded: skin at coverage 0.45 over (40, 175, 75) gives (114, 163, 95).
        rgb[c] = static_cast<int>(coverage * subject[c] + (1.0 - coverage) * back[c]);
      }
      // Green spill on the rim.
      if (coverage > 0.0 && coverage < 1.0) {
        // Applies to strands as well as the rim: coverage 0.45 adds trunc(30 x 0.55) = 16. Fully
        // covered and bare backdrop pixels get none.
        rgb[1] += static_cast<int>(30.0 * (1.0 - coverage));
      }
      // The working colour is red, green, blue while the buffer is blue, green, red, alpha, hence
      // the crossed indices. One noise value serves all three channels, so it varies brightness
      // rather than hue. The clamp precedes the cast because narrowing to a byte would wrap.
      p[0] = static_cast<uchar>(std::clamp(rgb[2] + noise, 0, 255));
      p[1] = static_cast<uchar>(std::clamp(rgb[1] + noise, 0, 255));
      p[2] = static_cast<uchar>(std::clamp(rgb[0] + noise, 0, 255));
      // Alpha is rounded to nearest, unlike the colours: a strand's 0.45 x 255 = 114.75 becomes
      // 115.
      p[3] = matteAlpha ? static_cast<uchar>(coverage * 255.0 + 0.5) : 255;
    }
  }
  return image;
}

// One picture in the two forms the cases need; renderHash picks between them by the case's
// erosionInput flag. The name is the middle part of the hash key, so renaming an image orphans its
// recorded values.
struct TestImage {
  std::string name;
  OvImage8Ptr photo;  // what chroma keys see
  OvImage8Ptr matte;  // what erosion sees
};

// Built on first use and then shared by both tests, so the large portraits are drawn once. The
// pictures must stay unmodified, since later cases read the same buffers. The noise images add
// small and odd sizes, down to a single row of 5 pixels, where row splitting and border handling
// meet their extremes.
const std::vector<TestImage>& testImages() {
  static const std::vector<TestImage> images{
      {"portrait", greenScreenPortrait(1500, 1000, false), greenScreenPortrait(1500, 1000, true)},
      {"portrait301x203", greenScreenPortrait(301, 203, false), greenScreenPortrait(301, 203, true)},
      {"noise37x23", noiseImage(37, 23, 11, false), noiseImage(37, 23, 12, false)},
      {"noise64x17", noiseImage(64, 17, 21, true), noiseImage(64, 17, 22, false)},
      {"noise5x1", noiseImage(5, 1, 31, false), noiseImage(5, 1, 32, false)},
  };
  return images;
}

// The keyers receive only a pointer to these tables; static storage keeps them alive for every
// keyer and avoids rebuilding them for each render.
const BlendTable& blendTables() {
  static const BlendTable tables(true);
  return tables;
}

// Base settings for the chroma cases: the key is the portrait backdrop's nominal colour in red,
// green, blue order. Fields not set here keep the defaults of AutoChromaKeySettings, so the
// recorded hashes also depend on those defaults.
AutoChromaKeySettings chromaKey(bool adaptive) {
  AutoChromaKeySettings s;
  s.autoKeyColor[0] = 40;
  s.autoKeyColor[1] = 175;
  s.autoKeyColor[2] = 75;
  s.isAdaptiveColor = adaptive;
  return s;
}

// A named way to fill a keyer chain. The name is the first part of the hash key and must be
// unique, or two cases would be compared with one recorded value.
struct StabilityCase {
  std::string name;
  bool erosionInput;
  // Run against a new keyer for each render, and returns the add operation's status, which
  // renderHash checks.
  std::function<int(OvImageKeyer&)> add;
};

// Builds 20 cases: 11 chroma keys, 3 colour difference keys and 6 erosions. With five images and
// two worker counts that is 200 comparisons. A new case needs a recorded hash for each of its ten
// combinations, otherwise the test fails and prints the missing entries.
std::vector<StabilityCase> stabilityKeyerCases() {
  std::vector<StabilityCase> cases;
  auto chroma = [&cases](const std::string& name, const AutoChromaKeySettings& s) {
    // The settings are captured by value because each s below is gone at the end of its block,
    // long before the stored function runs.
    cases.push_back({name, false, [s](OvImageKeyer& k) { return k.addAutoChromaKeyer(s); }});
  };
  chroma("plain default", chromaKey(false));
  {
    // Each block starts again from chromaKey, so no setting leaks from one case into the next.
    AutoChromaKeySettings s = chromaKey(false);
    s.gamma = 2.2;
    s.clipBackground = 10.0;
    s.clipForeground = 90.0;
    chroma("plain gamma 2.2 clipped", s);
  }
  {
    AutoChromaKeySettings s = chromaKey(false);
    s.gamma = 0.6;
    s.gain = 140.0;
    s.balance = 30.0;
    s.hueBalance = 40.0;
    s.subtract = 50.0;
    chroma("plain gamma 0.6 subtract", s);
  }
  {
    AutoChromaKeySettings s = chromaKey(false);
    s.clipRollback = 3.0;
    s.erodeExpand = -2.0;
    s.recover = 4.0;
    s.clipBackground = 5.0;
    chroma("plain rollback erode recover", s);
  }
  {
    AutoChromaKeySettings s = chromaKey(false);
    s.keyView = 0;
    // Positive here and negative in the two erode cases, so both signs of this setting are
    // covered.
    s.erodeExpand = 1.5;
    chroma("plain status expand", s);
  }
  {
    AutoChromaKeySettings s = chromaKey(false);
    s.keyView = 1;
    // With the automatic key off, keyColor is filled in too, while autoKeyColor still holds the
    // green from chromaKey. The two differ, so reading the wrong one would show in the hash.
    s.isAutoKey = false;
    s.keyColor[0] = 30;
    s.keyColor[1] = 60;
    s.keyColor[2] = 200;
    chroma("plain matte blue key", s);
  }
  {
    AutoChromaKeySettings s = chromaKey(false);
    s.isAutoKey = false;
    // Equal channels: a key colour without any hue, the degenerate input for arithmetic based on
    // the dominant channel.
    s.keyColor[0] = 128;
    s.keyColor[1] = 128;
    s.keyColor[2] = 128;
    chroma("plain grey key", s);
  }
  chroma("adaptive default", chromaKey(true));
  {
    // On noise5x1 this case records the same hash as the adaptive default, so only the larger
    // images can show a change in how these settings act.
    AutoChromaKeySettings s = chromaKey(true);
    s.gamma = 0.7;
    s.clipBackground = 8.0;
    s.clipForeground = 85.0;
    s.hueBalance = 60.0;
    chroma("adaptive gamma 0.7 clipped", s);
  }
  {
    AutoChromaKeySettings s = chromaKey(true);
    s.erodeExpand = -3.0;
    s.recover = 5.0;
    s.subtract = 30.0;
    s.clipRollback = 2.0;
    chroma("adaptive erode recover", s);
  }
  {
    // The rollback with nothing after it but the result view and the
    // recovery, as the program's own key item sets it.
    AutoChromaKeySettings s = chromaKey(true);
    s.clipRollback = 2.5;
    s.recover = 2.0;
    chroma("adaptive rollback", s);
  }
  auto difference = [&cases](const std::string& name, int backdrop, double key, double grey, double threshold) {
    // Copies the four numbers, since the parameters end with this call; the list itself is not
    // captured.
    cases.push_back({name, false, [=](OvImageKeyer& k) { return k.addColorDifferenceKeyer(backdrop, key, grey, threshold); }});
  };
  // Each backdrop value 0, 1 and 2 is used once with its own key, grey and threshold. On noise5x1
  // all three record the same hash, which the plain grey key shares, so that image does not tell
  // them apart.
  difference("difference detect", 0, 1.0, 0.0, 0.33);
  difference("difference green grey", 1, 0.5, 0.5, 0.5);
  difference("difference blue grey", 2, 0.3, 0.8, 0.2);
  // Distance 50 is larger than the height of every noise image, which exercises reaches beyond the
  // border. On the single-row image, distances 5 and 50 record the same hash for each direction.
  for (int direction : {0, 1, 2}) {
    for (int distance : {5, 50}) {
      cases.push_back({"erode " + std::to_string(direction) + "/" + std::to_string(distance), true,
                       [=](OvImageKeyer& k) { return k.addWhiteErode(direction, distance); }});
    }
  }
  return cases;
}

// Renders one case twice through the same keyer and returns the hash of the first run. The checks
// are non-fatal: after a failed add or process the function still returns a hash, so one broken
// case does not stop the others from being compared.
std::uint64_t renderHash(const StabilityCase& c, const TestImage& image) {
  // Taken by reference, so the shared picture itself is the input. Its size also sets the
  // destination's.
  const OvImage8Ptr& source = c.erosionInput ? image.matte : image.photo;
  auto destination = std::make_shared<OvImage8>(source->width(), source->height(), kFormatBGRA, true);
  OvImageKeyer keyer(source, destination, &blendTables(), OvDownsampleFull);
  EXPECT_EQ(c.add(keyer), kOvSuccess);
  EXPECT_EQ(keyer.process(), kOvSuccess);
  // A second run of the same chain must not depend on the first.
  const std::uint64_t first = fnv1a(destination->data(), destination->byteSize());
  // Overwrites the first result, so any byte the second run fails to write stays 77 and shows up
  // in the hash instead of passing as a leftover of the first run.
  std::fill(destination->data(), destination->data() + destination->byteSize(), uchar{77});
  EXPECT_EQ(keyer.process(), kOvSuccess);
  // Catches state kept in the chain between runs, and a run that altered its own source.
  EXPECT_EQ(fnv1a(destination->data(), destination->byteSize()), first) << c.name << " run twice on " << image.name;
  return first;
}

// "case/image/workers" -> FNV-1a 64 of the destination.
const std::map<std::string, std::uint64_t>& expectedHashes() {
  // The worker count is part of the key, so the two counts can be recorded with different values,
  // as "plain gamma 2.2 clipped" on portrait301x203 is. If a key were listed twice, the map would
  // keep just one entry without complaint.
  static const std::map<std::string, std::uint64_t> hashes{
      {"plain default/portrait/1", 0x82e849fd0db09bdcull},
      {"plain default/portrait301x203/1", 0xcb5ceedf7c13bf9aull},
      {"plain gamma 2.2 clipped/portrait301x203/1", 0xc071d95614bec750ull},
      {"plain gamma 0.6 subtract/portrait301x203/1", 0xb59d2e54a4ff785bull},
      {"plain rollback erode recover/portrait301x203/1", 0xd9b46cc3f3f1cfdull},
      {"plain status expand/portrait301x203/1", 0xb89c24d01c4a9aa1ull},
      {"plain matte blue key/portrait301x203/1", 0x940bb5fb899af93cull},
      {"plain grey key/portrait301x203/1", 0x80a254ee702afb1dull},
      {"adaptive default/portrait301x203/1", 0x6bcaa2bac6beb82cull},
      {"adaptive gamma 0.7 clipped/portrait301x203/1", 0x8dcb927e13040ae2ull},
      {"adaptive erode recover/portrait301x203/1", 0xb464914b6ae369e6ull},
      {"difference detect/portrait301x203/1", 0x33b90c1be597e52cull},
      {"difference green grey/portrait301x203/1", 0x38829593ff5ee5c4ull},
      {"difference blue grey/portrait301x203/1", 0x9cf9b8b9977e939dull},
      {"erode 0/5/portrait301x203/1", 0x80776add54370e9aull},
      {"erode 0/50/portrait301x203/1", 0x7541f5204decc374ull},
      {"erode 1/5/portrait301x203/1", 0x467d4f34e7c855ebull},
      {"erode 1/50/portrait301x203/1", 0x5ddb75707c1a539ull},
      {"erode 2/5/portrait301x203/1", 0x13395dc6237a0053ull},
      {"erode 2/50/portrait301x203/1", 0x4de54bca1e4c4b61ull},
      {"plain default/portrait301x203/8", 0xcb5ceedf7c13bf9aull},
      {"plain gamma 2.2 clipped/portrait301x203/8", 0x85804f46a22eff70ull},
      {"plain gamma 0.6 subtract/portrait301x203/8", 0xb59d2e54a4ff785bull},
      {"plain rollback erode recover/portrait301x203/8", 0xd9b46cc3f3f1cfdull},
      {"plain status expand/portrait301x203/8", 0xb89c24d01c4a9aa1ull},
      {"plain matte blue key/portrait301x203/8", 0x940bb5fb899af93cull},
      {"plain grey key/portrait301x203/8", 0x80a254ee702afb1dull},
      {"adaptive default/portrait301x203/8", 0x6bcaa2bac6beb82cull},
      {"adaptive gamma 0.7 clipped/portrait301x203/8", 0x8dcb927e13040ae2ull},
      {"adaptive erode recover/portrait301x203/8", 0xb464914b6ae369e6ull},
      {"difference detect/portrait301x203/8", 0x33b90c1be597e52cull},
      {"difference green grey/portrait301x203/8", 0x38829593ff5ee5c4ull},
      {"difference blue grey/portrait301x203/8", 0x9cf9b8b9977e939dull},
      {"erode 0/5/portrait301x203/8", 0x80776add54370e9aull},
      {"erode 0/50/portrait301x203/8", 0x7541f5204decc374ull},
      {"erode 1/5/portrait301x203/8", 0x467d4f34e7c855ebull},
      {"erode 1/50/portrait301x203/8", 0x5ddb75707c1a539ull},
      {"erode 2/5/portrait301x203/8", 0x13395dc6237a0053ull},
      {"erode 2/50/portrait301x203/8", 0x4de54bca1e4c4b61ull},
      {"detection/portrait301x203/1", 0xea810d776a88f666ull},
      {"detection/portrait301x203/8", 0xea810d776a88f666ull},
      {"plain default/noise37x23/1", 0x2c25c3203c4d28e8ull},
      {"plain default/noise64x17/1", 0x29d91a09fe7dcc65ull},
      {"plain default/noise5x1/1", 0x7552c912c4093832ull},
      {"plain gamma 2.2 clipped/portrait/1", 0x581a004f9b2c9164ull},
      {"plain gamma 2.2 clipped/noise37x23/1", 0xbec4d5255a49c6c5ull},
      {"plain gamma 2.2 clipped/noise64x17/1", 0x43eaeceef619b651ull},
      {"plain gamma 2.2 clipped/noise5x1/1", 0x39766c9475e22348ull},
      {"plain gamma 0.6 subtract/portrait/1", 0x1fef27a9a443372aull},
      {"plain gamma 0.6 subtract/noise37x23/1", 0x48861f94749decc1ull},
      {"plain gamma 0.6 subtract/noise64x17/1", 0x1473e7c21da70553ull},
      {"plain gamma 0.6 subtract/noise5x1/1", 0x344bb18297da1353ull},
      {"plain rollback erode recover/portrait/1", 0xa6fc9698bbb97961ull},
      {"plain rollback erode recover/noise37x23/1", 0x9affc83c7f88345dull},
      {"plain rollback erode recover/noise64x17/1", 0xcdd863f50fb531a6ull},
      {"plain rollback erode recover/noise5x1/1", 0xba4a05bfaefc4f03ull},
      {"plain status expand/portrait/1", 0xcf0a976d7821fc1cull},
      {"plain status expand/noise37x23/1", 0x87ad711dc4e02a08ull},
      {"plain status expand/noise64x17/1", 0xfba55a76bb065025ull},
      {"plain status expand/noise5x1/1", 0x54932eae48a7bc38ull},
      {"plain matte blue key/portrait/1", 0x2bb188deb6077c7full},
      {"plain matte blue key/noise37x23/1", 0xc4081c18e6e7a51ull},
      {"plain matte blue key/noise64x17/1", 0xe1f2db5ba2d33e03ull},
      {"plain matte blue key/noise5x1/1", 0xcc5d7c9bd19c2178ull},
      {"plain grey key/portrait/1", 0x159bf95e10892931ull},
      {"plain grey key/noise37x23/1", 0x5d794804538293e5ull},
      {"plain grey key/noise64x17/1", 0xf1186edc2db22302ull},
      {"plain grey key/noise5x1/1", 0x2c79f48cdb746d98ull},
      {"adaptive default/portrait/1", 0x58b2aaaaf3aa03a7ull},
      {"adaptive default/noise37x23/1", 0x2e0bbf3075d5a558ull},
      {"adaptive default/noise64x17/1", 0xa193df7a7b5212d5ull},
      {"adaptive default/noise5x1/1", 0x1f544e71f2bbdbb1ull},
      {"adaptive gamma 0.7 clipped/portrait/1", 0x9c994af4ff69d957ull},
      {"adaptive gamma 0.7 clipped/noise37x23/1", 0xd5020a2342b1281cull},
      {"adaptive gamma 0.7 clipped/noise64x17/1", 0x8331462984cfaeddull},
      {"adaptive gamma 0.7 clipped/noise5x1/1", 0x1f544e71f2bbdbb1ull},
      {"adaptive erode recover/portrait/1", 0x5c2e27daee805ff6ull},
      {"adaptive erode recover/noise37x23/1", 0xbea7cbb020d07c49ull},
      {"adaptive erode recover/noise64x17/1", 0x62c662ff2f8f4696ull},
      {"adaptive erode recover/noise5x1/1", 0x61283dd2c483ee1full},
      {"difference detect/portrait/1", 0x1f483fceb2543bddull},
      {"difference detect/noise37x23/1", 0xa82625c88d9f8695ull},
      {"difference detect/noise64x17/1", 0xef0109e42df2afcfull},
      {"difference detect/noise5x1/1", 0x2c79f48cdb746d98ull},
      {"difference green grey/portrait/1", 0x350e56141514fd89ull},
      {"difference green grey/noise37x23/1", 0x5e7d82a850ed39a2ull},
      {"difference green grey/noise64x17/1", 0x8b8b7476987d408ull},
      {"difference green grey/noise5x1/1", 0x2c79f48cdb746d98ull},
      {"difference blue grey/portrait/1", 0xdf2a759a69f33e39ull},
      {"difference blue grey/noise37x23/1", 0xe577532c42c3309cull},
      {"difference blue grey/noise64x17/1", 0xfd1fa5adf5c98b50ull},
      {"difference blue grey/noise5x1/1", 0x2c79f48cdb746d98ull},
      {"erode 0/5/portrait/1", 0x26f83ea9a3331a59ull},
      {"erode 0/5/noise37x23/1", 0xf5ed818c82eca554ull},
      {"erode 0/5/noise64x17/1", 0xda97cd86d6685d11ull},
      {"erode 0/5/noise5x1/1", 0xd871a4e133e7a79dull},
      {"erode 0/50/portrait/1", 0xd2fd1288f67a1103ull},
      {"erode 0/50/noise37x23/1", 0x94310016bd2f61bdull},
      {"erode 0/50/noise64x17/1", 0x7e1853b819275be0ull},
      {"erode 0/50/noise5x1/1", 0xd871a4e133e7a79dull},
      {"erode 1/5/portrait/1", 0xef0d25b23e938ee7ull},
      {"erode 1/5/noise37x23/1", 0xbe078dc6fbc63cd4ull},
      {"erode 1/5/noise64x17/1", 0xccbc05564e915f8aull},
      {"erode 1/5/noise5x1/1", 0xadfaf64dc38215a1ull},
      {"erode 1/50/portrait/1", 0xc50b0bc309207978ull},
      {"erode 1/50/noise37x23/1", 0x122546c426962b2aull},
      {"erode 1/50/noise64x17/1", 0x6c5f1114b2c4f578ull},
      {"erode 1/50/noise5x1/1", 0xadfaf64dc38215a1ull},
      {"erode 2/5/portrait/1", 0x8debc54b9456815eull},
      {"erode 2/5/noise37x23/1", 0xedd5934be9bd5e5dull},
      {"erode 2/5/noise64x17/1", 0x2a87cab758bd3cc5ull},
      {"erode 2/5/noise5x1/1", 0x26c8800bbe602aa0ull},
      {"erode 2/50/portrait/1", 0xcded48c8c9635665ull},
      {"erode 2/50/noise37x23/1", 0xb258127e61477fa0ull},
      {"erode 2/50/noise64x17/1", 0x367c1a03f11e82f5ull},
      {"erode 2/50/noise5x1/1", 0x26c8800bbe602aa0ull},
      {"plain default/portrait/8", 0x82e849fd0db09bdcull},
      {"plain default/noise37x23/8", 0x2c25c3203c4d28e8ull},
      {"plain default/noise64x17/8", 0x29d91a09fe7dcc65ull},
      {"plain default/noise5x1/8", 0x7552c912c4093832ull},
      {"plain gamma 2.2 clipped/portrait/8", 0x581a004f9b2c9164ull},
      {"plain gamma 2.2 clipped/noise37x23/8", 0xbec4d5255a49c6c5ull},
      {"plain gamma 2.2 clipped/noise64x17/8", 0x43eaeceef619b651ull},
      {"plain gamma 2.2 clipped/noise5x1/8", 0x39766c9475e22348ull},
      {"plain gamma 0.6 subtract/portrait/8", 0x1fef27a9a443372aull},
      {"plain gamma 0.6 subtract/noise37x23/8", 0x48861f94749decc1ull},
      {"plain gamma 0.6 subtract/noise64x17/8", 0x1473e7c21da70553ull},
      {"plain gamma 0.6 subtract/noise5x1/8", 0x344bb18297da1353ull},
      {"plain rollback erode recover/portrait/8", 0xa6fc9698bbb97961ull},
      {"plain rollback erode recover/noise37x23/8", 0x9affc83c7f88345dull},
      {"plain rollback erode recover/noise64x17/8", 0xcdd863f50fb531a6ull},
      {"plain rollback erode recover/noise5x1/8", 0xba4a05bfaefc4f03ull},
      {"plain status expand/portrait/8", 0xcf0a976d7821fc1cull},
      {"plain status expand/noise37x23/8", 0x87ad711dc4e02a08ull},
      {"plain status expand/noise64x17/8", 0xfba55a76bb065025ull},
      {"plain status expand/noise5x1/8", 0x54932eae48a7bc38ull},
      {"plain matte blue key/portrait/8", 0x2bb188deb6077c7full},
      {"plain matte blue key/noise37x23/8", 0xc4081c18e6e7a51ull},
      {"plain matte blue key/noise64x17/8", 0xe1f2db5ba2d33e03ull},
      {"plain matte blue key/noise5x1/8", 0xcc5d7c9bd19c2178ull},
      {"plain grey key/portrait/8", 0x159bf95e10892931ull},
      {"plain grey key/noise37x23/8", 0x5d794804538293e5ull},
      {"plain grey key/noise64x17/8", 0xf1186edc2db22302ull},
      {"plain grey key/noise5x1/8", 0x2c79f48cdb746d98ull},
      {"adaptive default/portrait/8", 0x58b2aaaaf3aa03a7ull},
      {"adaptive default/noise37x23/8", 0x2e0bbf3075d5a558ull},
      {"adaptive default/noise64x17/8", 0xa193df7a7b5212d5ull},
      {"adaptive default/noise5x1/8", 0x1f544e71f2bbdbb1ull},
      {"adaptive gamma 0.7 clipped/portrait/8", 0x9c994af4ff69d957ull},
      {"adaptive gamma 0.7 clipped/noise37x23/8", 0xd5020a2342b1281cull},
      {"adaptive gamma 0.7 clipped/noise64x17/8", 0x8331462984cfaeddull},
      {"adaptive gamma 0.7 clipped/noise5x1/8", 0x1f544e71f2bbdbb1ull},
      {"adaptive erode recover/portrait/8", 0x5c2e27daee805ff6ull},
      {"adaptive erode recover/noise37x23/8", 0xbea7cbb020d07c49ull},
      {"adaptive erode recover/noise64x17/8", 0x62c662ff2f8f4696ull},
      {"adaptive erode recover/noise5x1/8", 0x61283dd2c483ee1full},
      {"adaptive rollback/portrait/1", 0x3be7d91a408256faull},
      {"adaptive rollback/portrait301x203/1", 0x8c431d97ca5e96adull},
      {"adaptive rollback/noise37x23/1", 0x3b0226300f572fbaull},
      {"adaptive rollback/noise64x17/1", 0x28a194e7f522b1feull},
      {"adaptive rollback/noise5x1/1", 0xf6a9fba8b9e42379ull},
      {"adaptive rollback/portrait/8", 0x3be7d91a408256faull},
      {"adaptive rollback/portrait301x203/8", 0x8c431d97ca5e96adull},
      {"adaptive rollback/noise37x23/8", 0x3b0226300f572fbaull},
      {"adaptive rollback/noise64x17/8", 0x28a194e7f522b1feull},
      {"adaptive rollback/noise5x1/8", 0xf6a9fba8b9e42379ull},
      {"difference detect/portrait/8", 0x1f483fceb2543bddull},
      {"difference detect/noise37x23/8", 0xa82625c88d9f8695ull},
      {"difference detect/noise64x17/8", 0xef0109e42df2afcfull},
      {"difference detect/noise5x1/8", 0x2c79f48cdb746d98ull},
      {"difference green grey/portrait/8", 0x350e56141514fd89ull},
      {"difference green grey/noise37x23/8", 0x5e7d82a850ed39a2ull},
      {"difference green grey/noise64x17/8", 0x8b8b7476987d408ull},
      {"difference green grey/noise5x1/8", 0x2c79f48cdb746d98ull},
      {"difference blue grey/portrait/8", 0xdf2a759a69f33e39ull},
      {"difference blue grey/noise37x23/8", 0xe577532c42c3309cull},
      {"difference blue grey/noise64x17/8", 0xfd1fa5adf5c98b50ull},
      {"difference blue grey/noise5x1/8", 0x2c79f48cdb746d98ull},
      {"erode 0/5/portrait/8", 0x26f83ea9a3331a59ull},
      {"erode 0/5/noise37x23/8", 0xf5ed818c82eca554ull},
      {"erode 0/5/noise64x17/8", 0xda97cd86d6685d11ull},
      {"erode 0/5/noise5x1/8", 0xd871a4e133e7a79dull},
      {"erode 0/50/portrait/8", 0xd2fd1288f67a1103ull},
      {"erode 0/50/noise37x23/8", 0x94310016bd2f61bdull},
      {"erode 0/50/noise64x17/8", 0x7e1853b819275be0ull},
      {"erode 0/50/noise5x1/8", 0xd871a4e133e7a79dull},
      {"erode 1/5/portrait/8", 0xef0d25b23e938ee7ull},
      {"erode 1/5/noise37x23/8", 0xbe078dc6fbc63cd4ull},
      {"erode 1/5/noise64x17/8", 0xccbc05564e915f8aull},
      {"erode 1/5/noise5x1/8", 0xadfaf64dc38215a1ull},
      {"erode 1/50/portrait/8", 0xc50b0bc309207978ull},
      {"erode 1/50/noise37x23/8", 0x122546c426962b2aull},
      {"erode 1/50/noise64x17/8", 0x6c5f1114b2c4f578ull},
      {"erode 1/50/noise5x1/8", 0xadfaf64dc38215a1ull},
      {"erode 2/5/portrait/8", 0x8debc54b9456815eull},
      {"erode 2/5/noise37x23/8", 0xedd5934be9bd5e5dull},
      {"erode 2/5/noise64x17/8", 0x2a87cab758bd3cc5ull},
      {"erode 2/5/noise5x1/8", 0x26c8800bbe602aa0ull},
      {"erode 2/50/portrait/8", 0xcded48c8c9635665ull},
      {"erode 2/50/noise37x23/8", 0xb258127e61477fa0ull},
      {"erode 2/50/noise64x17/8", 0x367c1a03f11e82f5ull},
      {"erode 2/50/noise5x1/8", 0x26c8800bbe602aa0ull},
      {"detection/portrait/1", 0xea810d776a88f666ull},
      {"detection/noise37x23/1", 0x5e4ee58f9ed3da72ull},
      {"detection/noise64x17/1", 0xbe890789f5eea84ull},
      {"detection/noise5x1/1", 0x2f6e00779178851bull},
      {"detection/portrait/8", 0xea810d776a88f666ull},
      {"detection/noise37x23/8", 0x5e4ee58f9ed3da72ull},
      {"detection/noise64x17/8", 0xbe890789f5eea84ull},
      {"detection/noise5x1/8", 0x2f6e00779178851bull},
  };
  return hashes;
}

// Runs every case on every image with 1 and with 8 workers, so a result that depends on how the
// rows are divided fails as surely as changed arithmetic. The lookup goes from case to table: a
// recorded entry whose case was removed is simply no longer read.
TEST(KeyerStabilityTest, OutputBytesMatchTheRecordedHashes) {
  const std::vector<StabilityCase> cases = stabilityKeyerCases();
  for (int workers : {1, 8}) {
    // Declared inside the outer loop so that it covers all renders of one worker count and ends
    // before the next count is set.
    WorkerCountGuard guard(workers);
    for (const StabilityCase& c : cases) {
      for (const TestImage& image : testImages()) {
        // Must be spelled exactly as in the table, for example "erode 0/5/noise37x23/8". The slash
        // inside the case name does no harm because the key is never split.
        const std::string key = c.name + "/" + image.name + "/" + std::to_string(workers);
        const std::uint64_t hash = renderHash(c, image);
        const auto expected = expectedHashes().find(key);
        if (expected == expectedHashes().end()) {
          // Fails rather than skips, and prints a line in the table's own syntax. A misspelt or
          // renamed case ends up here too, so check the name before adding the entry.
          ADD_FAILURE() << "no recorded hash: {\"" << key << "\", 0x" << std::hex << hash << "ull},";
        } else {
          // The mismatch is repeated in hexadecimal because the test framework prints the two
          // integers in decimal, which cannot be searched for in the table.
          EXPECT_EQ(hash, expected->second) << key << " now 0x" << std::hex << hash;
        }
      }
    }
  }
}

// Covers the automatic backdrop and key colour choice, which involves no keyer chain. The results
// go into the same table under the case name "detection". The worker count is passed directly to
// both functions here, so no guard is needed.
TEST(KeyerStabilityTest, DetectionMatchesTheRecordedColours) {
  for (int workers : {1, 8}) {
    for (const TestImage& image : testImages()) {
      // Fixed starting values keep the hash repeatable even if a call leaves its output untouched:
      // the bytes would then be 255, 0, 0, 0.
      int backdrop = -1;
      uchar rgb[3] = {0, 0, 0};
      AutoChromaKeyColorSelector::detectBackdrop(*image.photo, workers, &backdrop);
      AutoChromaKeyColorSelector::selectKeyColor(*image.photo, workers, rgb);
      // Packed as backdrop, then the three colour bytes; this order is part of the recorded hash.
      // Only the low byte of backdrop is kept, which is enough for small values.
      const uchar result[4] = {static_cast<uchar>(backdrop), rgb[0], rgb[1], rgb[2]};
      const std::string key = "detection/" + image.name + "/" + std::to_string(workers);
      // Hashes just these four bytes, so unlike the render hashes it is independent of image size;
      // both portraits share one recorded value.
      const std::uint64_t hash = fnv1a(result, sizeof result);
      const auto expected = expectedHashes().find(key);
      if (expected == expectedHashes().end()) {
        ADD_FAILURE() << "no recorded hash: {\"" << key << "\", 0x" << std::hex << hash << "ull},";
      } else {
        EXPECT_EQ(hash, expected->second) << key << " now 0x" << std::hex << hash;
      }
    }
  }
}

}  // namespace
}  // namespace orv::image

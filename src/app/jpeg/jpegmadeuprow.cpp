#include "app/jpeg/jpegmadeuprow.h"

#include <algorithm>
#include <climits>

namespace mtr::app::madeuprow {
namespace {

// No DC value of an 8-bit picture comes near; a damaged file's may.
constexpr int kFarthest = 1 << 20;

bool hasSize(const std::uint8_t* lengths, int size) { return size >= 0 && size <= 15 && lengths[size] != 0; }
bool available(const std::uint8_t* lengths, int value) { return hasSize(lengths, category(value)); }

// Differences that add up to `value`, each of a size the table has a code
// for: the value itself where it can, else the largest the table allows
// below it, or the smallest above it where none is below; false when they
// do not come to it soon.
bool greedySteps(const std::uint8_t* lengths, int value, std::vector<int>& steps) {
  steps.clear();
  for (int remaining = value; remaining != 0;) {
    if (steps.size() == 32) return false;
    const int sign = remaining < 0 ? -1 : 1;
    const int magnitude = remaining * sign;
    int size = std::min(category(magnitude), 15);
    while (size > 0 && lengths[size] == 0) --size;
    int step;
    if (size > 0) {
      step = std::min(magnitude, (1 << size) - 1);
    } else {
      size = category(magnitude) + 1;
      while (size <= 15 && lengths[size] == 0) ++size;
      if (size > 15) return false;
      step = 1 << (size - 1);
    }
    steps.push_back(sign * step);
    remaining -= sign * step;
  }
  return true;
}

// Differences none of which is 0 that add up to `value`, fewer than
// `most`: the largest the table allows toward it, then what remains in one,
// or in two of sizes the table has whose difference it is.
bool nonzeroSteps(const std::uint8_t* lengths, int value, long most, std::vector<int>& steps) {
  steps.clear();
  int largest = 15;
  while (largest > 0 && !hasSize(lengths, largest)) --largest;
  if (largest == 0) return false;
  const int farthest = (1 << largest) - 1;
  int remaining = value;
  while (remaining > farthest || remaining < -farthest) {
    if (long(steps.size()) >= most) return false;
    const int step = remaining > 0 ? farthest : -farthest;
    steps.push_back(step);
    remaining -= step;
  }
  if (remaining == 0) return true;
  if (available(lengths, remaining)) {
    steps.push_back(remaining);
    return long(steps.size()) < most;
  }
  const int sign = remaining < 0 ? -1 : 1;
  const int magnitude = remaining * sign;
  for (int size = 1; size <= 15; ++size) {
    if (!hasSize(lengths, size)) continue;
    for (const int down : {1 << (size - 1), (1 << size) - 1}) {
      if (!available(lengths, down + magnitude)) continue;
      steps.push_back(sign * (down + magnitude));
      steps.push_back(-sign * down);
      return long(steps.size()) < most;
    }
  }
  return false;
}

}  // namespace

int category(int value) {
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  int bits = 0;
  while (magnitude != 0) {
    ++bits;
    magnitude >>= 1;
  }
  return bits;
}

AcEndings acEndings(const std::uint8_t* lengths) {
  // From each coefficient on (64: past the last, the block ended), the
  // fewest bits to the block's end for each place in a byte, and the first
  // symbol of that way, the coefficient after it and the place from there.
  constexpr int kNone = INT_MAX / 2;
  int best[65][8];
  int symbolOf[65][8] = {};
  int nextOf[65][8] = {};
  int placeOf[65][8] = {};
  for (auto& places : best) std::fill(places, places + 8, kNone);
  best[64][0] = 0;
  for (int k = 63; k >= 1; --k) {
    for (int symbol = 0; symbol < 256; ++symbol) {
      const int length = lengths[symbol];
      if (length == 0) continue;
      const int run = symbol >> 4;
      const int size = symbol & 15;
      int next;
      int cost = length;
      if (size == 0 && run != 15) {
        next = 64;  // an end of block
      } else if (size == 0) {
        next = k + 16;  // sixteen zeros
        if (next > 64) continue;
      } else {
        if (k + run > 63) continue;
        next = k + run + 1;
        cost += size;
      }
      for (int place = 0; place < 8; ++place) {
        if (best[next][place] >= kNone) continue;
        const int total = cost + best[next][place];
        const int at = (place + cost) % 8;
        if (total < best[k][at]) {
          best[k][at] = total;
          symbolOf[k][at] = symbol;
          nextOf[k][at] = next;
          placeOf[k][at] = place;
        }
      }
    }
  }
  AcEndings out;
  for (int place = 0; place < 8; ++place) {
    if (best[1][place] >= kNone) continue;
    out.bits[place] = best[1][place];
    if (out.cheapest < 0 || out.bits[place] < out.bits[out.cheapest]) out.cheapest = place;
    for (int k = 1, at = place; k < 64;) {
      out.symbols[place].push_back(std::uint8_t(symbolOf[k][at]));
      const int next = nextOf[k][at];
      at = placeOf[k][at];
      k = next;
    }
  }
  return out;
}

bool dcDifferences(const std::uint8_t* lengths, int value, long count, std::vector<int>& out) {
  out.clear();
  if (count < 1 || value > kFarthest || value < -kFarthest) return false;
  if (hasSize(lengths, 0)) {
    // The steps to the value, then no difference.
    if (!greedySteps(lengths, value, out) || long(out.size()) > count) return false;
    out.resize(std::size_t(count), 0);
    return true;
  }
  // Every block takes a difference: the steps to the value, then pairs of
  // the least one up and down. Where that leaves one block over, the first
  // difference is one of the table's sizes and the steps reach the rest.
  int smallest = 1;
  while (smallest <= 15 && !hasSize(lengths, smallest)) ++smallest;
  if (smallest > 15) return false;
  const auto fits = [count](const std::vector<int>& steps) {
    return long(steps.size()) <= count && (count - long(steps.size())) % 2 == 0;
  };
  std::vector<int> steps;
  bool found = nonzeroSteps(lengths, value, count + 1, steps) && fits(steps);
  for (int size = smallest; !found && size <= 15; ++size) {
    if (!hasSize(lengths, size)) continue;
    for (const int magnitude : {1 << (size - 1), (1 << size) - 1}) {
      for (const int first : {magnitude, -magnitude}) {
        if (found || !nonzeroSteps(lengths, value - first, count, steps)) continue;
        steps.insert(steps.begin(), first);
        found = fits(steps);
      }
    }
  }
  if (!found) return false;
  out = steps;
  const int least = 1 << (smallest - 1);
  while (long(out.size()) < count) {
    out.push_back(least);
    out.push_back(-least);
  }
  return true;
}

}  // namespace mtr::app::madeuprow

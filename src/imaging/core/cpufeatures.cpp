/*
 * Asks the processor for each instruction set once, on the first call, and returns the stored
 * answer afterwards.
 */
#include "imaging/core/cpufeatures.h"

namespace orv::image {

bool cpuHasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

bool cpuHasAvx512() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
  }();
  return has;
}

}  // namespace orv::image

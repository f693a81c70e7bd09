#pragma once

// The functions defined between ORV_BEGIN_AVX2 (or ORV_BEGIN_AVX512F) and
// ORV_END_TARGET are compiled for that instruction set, for the loops that
// choose their wide form at run time by the checks below. They set no
// floating-point contraction of their own, so no multiply and add fuse.
#if defined(__clang__)
#define ORV_BEGIN_AVX2 _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define ORV_BEGIN_AVX512F _Pragma("clang attribute push(__attribute__((target(\"avx512f\"))), apply_to = function)")
#define ORV_END_TARGET _Pragma("clang attribute pop")
#else
#define ORV_BEGIN_AVX2 _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define ORV_BEGIN_AVX512F _Pragma("GCC push_options") _Pragma("GCC target(\"avx512f\")")
#define ORV_END_TARGET _Pragma("GCC pop_options")
#endif

namespace orv::image {

// Whether this processor, and the system, which must save the wider
// registers, run AVX2. The build targets every x86-64 processor; the few
// loops with an AVX2 form choose it at run time by this.
bool cpuHasAvx2();

// The same for AVX-512's foundation: sixteen float lanes, for the loops with
// a form that wide.
bool cpuHasAvx512();

}  // namespace orv::image

#pragma once

namespace orv::image {

// Whether this processor, and the system, which must save the wider
// registers, run AVX2. The build targets every x86-64 processor; the few
// loops with an AVX2 form choose it at run time by this.
bool cpuHasAvx2();

// The same for AVX-512's foundation: sixteen float lanes, for the loops with
// a form that wide.
bool cpuHasAvx512();

}  // namespace orv::image

#pragma once

namespace orv::image {

// Whether this processor, and the system, which must save the wider
// registers, run AVX2. The build targets every x86-64 processor; the few
// loops with an AVX2 form choose it at run time by this.
bool cpuHasAvx2();

}  // namespace orv::image

#pragma once

namespace mtr::app {

// Bounds what the C library's heap keeps of the memory freed into it, for
// the whole process. Call once, early in main, before any thread exists.
void limitHeapRetention();

// While a batch runs, each photo's renders and encoder free and take back
// the same blocks of tens of megabytes: the heap keeps more of its free top
// meanwhile, so that they are not given back and faulted in again for every
// photo. Each batch raises it when it starts and lowers it when it ends
// (the last one lowers it; then the heap's free pages go back). Any thread.
void beginBatchHeapRetention();
void endBatchHeapRetention();

}  // namespace mtr::app

#pragma once

namespace mtr::app {

// Bounds what the C library's heap keeps of the memory freed into it, for
// the whole process. Call once, early in main, before any thread exists.
void limitHeapRetention();

// Brackets a batch: what the heap keeps of its free top while a batch runs
// is set when it starts and set back when it ends (by the last one; then
// the heap's free pages go back). It keeps no more than elsewhere: each of
// the batch's threads has a heap of its own, and what every one of them
// kept added up to hundreds of megabytes. Any thread.
void beginBatchHeapRetention();
void endBatchHeapRetention();

}  // namespace mtr::app

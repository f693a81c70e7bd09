#pragma once

#include <QByteArray>

#include <functional>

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

// Gives the free pages of every thread's heap back to the system, those in
// holes between blocks still in use too, unless a batch keeps them (see
// beginBatchHeapRetention). For a thread that has finished a run of work
// whose large blocks nothing takes again soon (the thumbnails of an
// import: each decode's picture of some megabytes otherwise stays in its
// heap as a hole). Any thread.
void giveBackFreeHeap();

// Gives the heap's free pages back now, batch or not: for the places that
// know a burst of work has ended (the window's renders gone idle, a batch's
// thread starting). Any thread but the window's (see runOnHeapThread);
// every trim of the heap goes through here.
void trimFreeHeap();

// Runs `work` on a thread of its own, after the work handed over before,
// and returns at once: the window's thread gives memory back through here.
// A trim makes a system call for each free block of every thread's heap,
// and each one has every processor running the program drop its cached
// address translations: after the rows of a folder of thousands of photos
// went, the window that trimmed froze for a second and more. Work still
// waiting when the program ends is dropped. Any thread.
void runOnHeapThread(std::function<void()> work);

// Reserves room for a whole file that a thread behind the window makes in
// memory (`expected` bytes, a guess): a buffer of a megabyte and more is
// given a mapping of its own from the start, whatever the guess. Grown
// inside a heap, every step copied the whole buffer while holding the lock
// of a heap the window's thread shares, and the window waited on a thread
// that its priority keeps from running; a mapping grows by moving its pages,
// without copying and without that lock. Only touched pages are resident.
void reserveWholeFile(QByteArray& bytes, qint64 expected);

// For tests: called on the trimming thread as each trimFreeHeap begins;
// empty for none.
void setHeapTrimWatch(std::function<void()> watch);

}  // namespace mtr::app

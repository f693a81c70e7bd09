// The window's idle return of memory: the pixel memory the renders kept and
// the heap's free pages go back once idle, never on the window's thread.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>

#include "app/files/heapretention.h"
#include "imaging/core/ovimage8.h"
#include "ui/shell/mtrapplication.h"

namespace mtr::ui::common {
namespace {

TEST(IdleMemory, KeptPixelMemoryAndTheHeapGoBackOffTheWindowsThread) {
  // A buffer of the size pictures take is kept for the next render when
  // released: the memory the timer gives back once nobody asks for it.
  constexpr std::size_t kPicture = std::size_t(24) << 20;
  orv::image::releasePixelMemory(orv::image::allocatePixelMemory(kPicture, false), kPicture);
  ASSERT_GT(orv::image::keptPixelMemoryBytes(), 0) << "nothing kept to give back";

  std::atomic<bool> trimmed{false};
  std::atomic<bool> onWindowThread{false};
  const std::thread::id window = std::this_thread::get_id();
  app::setHeapTrimWatch([&] {
    onWindowThread = std::this_thread::get_id() == window;
    trimmed = true;
  });
  QObject owner;
  startIdlePixelMemoryTrim(&owner);
  // The timer looks every 3 s and gives back what lay idle that long.
  QElapsedTimer guard;
  guard.start();
  while (!trimmed && guard.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  app::setHeapTrimWatch({});
  ASSERT_TRUE(trimmed) << "the idle memory never went back";
  EXPECT_FALSE(onWindowThread) << "the heap was trimmed on the window's thread";
}

}  // namespace
}  // namespace mtr::ui::common

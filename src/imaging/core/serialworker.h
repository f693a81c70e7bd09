#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace orv::image {

// A thread of its own that runs the work handed to it one piece after
// another, started with the first piece. Going, it drops the work still
// waiting and joins the thread once the piece in hand is done. Every
// hand-over goes through the standard library's locks, which the thread
// sanitizer follows (a pool of Qt's hands its work over through locks it
// cannot see).
class SerialWorker {
public:
  SerialWorker() = default;
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // Queues `work` behind the work handed over before. Any thread.
  void run(std::function<void()> work);

private:
  void serve();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_queue;
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace orv::image

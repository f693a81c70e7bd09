/*
 * One mutex guards the queue, the stop flag and the thread's start, while each piece runs with it
 * released, so work may itself call run.
 */
#include "imaging/core/serialworker.h"

#include <utility>

namespace orv::image {

SerialWorker::~SerialWorker() {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
    m_queue.clear();
  }
  m_wake.notify_one();
  // Joined without the mutex, which serve must take again after its current piece; holding it here
  // would deadlock.
  if (m_thread.joinable()) m_thread.join();
}

void SerialWorker::run(std::function<void()> work) {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopping) return;
    m_queue.push_back(std::move(work));
    // Started under the lock, so concurrent first callers create just one thread.
    if (!m_thread.joinable()) m_thread = std::thread([this] { serve(); });
  }
  m_wake.notify_one();
}

void SerialWorker::serve() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
    if (m_stopping) return;
    std::function<void()> work = std::move(m_queue.front());
    m_queue.pop_front();
    lock.unlock();
    work();
    // The work's captures go before the next piece is waited for.
    work = nullptr;
    lock.lock();
  }
}

}  // namespace orv::image

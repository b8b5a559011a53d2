/*
 * Runs submitted tasks on a fixed number of detached threads that take them from one queue in
 * order of arrival. Queue, lock and stop flag live in a block owned jointly by the pool and its
 * threads, so a thread still busy when the pool is destroyed can finish its task and then read the
 * flag.
 */
#include "core/worker_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace korvane {

struct WorkerPool::Shared {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  bool stopping = false;
};

void WorkerPool::work(const std::shared_ptr<Shared>& shared) {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(shared->mutex);
      shared->wake.wait(lock, [&] { return shared->stopping || !shared->tasks.empty(); });
      // Stopping is tested before the queue is touched, since the destructor empties it and
      // front() would then have nothing to return.
      if (shared->stopping) return;
      // Moved out so that the task runs after the lock is released, leaving other workers and
      // submit free meanwhile.
      task = std::move(shared->tasks.front());
      shared->tasks.pop_front();
    }
    try {
      task();
    } catch (...) {
      // Tasks report their own failures; one that escapes must not take the worker down.
    }
  }
}

WorkerPool::WorkerPool(unsigned threads) : shared_(std::make_shared<Shared>()) {
  for (unsigned i = 0; i < threads; ++i) std::thread(work, shared_).detach();
}

// Drops queued tasks and returns without waiting for running ones, so a task must not rely on the
// pool's owner still existing.
WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
    shared_->tasks.clear();
  }
  shared_->wake.notify_all();
}

void WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->stopping) return;
    shared_->tasks.push_back(std::move(task));
  }
  shared_->wake.notify_one();
}

}  // namespace korvane

#pragma once

#include <functional>
#include <memory>

namespace korvane {

// A fixed set of threads taking tasks in submission order. Destroying the pool drops the
// tasks not yet started and abandons the running ones: they finish on their own threads
// (or end with the process), so closing the window never waits for a slow fetch.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::function<void()> task);

 private:
  struct Shared;
  static void work(const std::shared_ptr<Shared>& shared);
  std::shared_ptr<Shared> shared_;
};

}  // namespace korvane

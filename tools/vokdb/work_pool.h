// A few threads that run jobs for one command while its own thread does
// the reading and writing that must stay in order: the command gives jobs
// and takes their results back through futures, oldest first.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class WorkPool {
 public:
  // At most `most` threads, fewer on a machine with fewer cores (one at
  // least).
  explicit WorkPool(unsigned most) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < std::min(most, cores); ++i) threads_.emplace_back([this] { serve(); });
  }
  // Jobs not yet started are dropped; the running ones are waited for, so
  // that nothing a job uses goes away under it.
  ~WorkPool() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stop_ = true;
      queue_.clear();
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  size_t size() const { return threads_.size(); }

  // Runs `job` on one of the threads; the future gives its result.
  template <typename Job>
  auto run(Job job) -> std::future<decltype(job())> {
    auto task = std::make_shared<std::packaged_task<decltype(job())()>>(std::move(job));
    auto result = task->get_future();
    {
      std::lock_guard<std::mutex> hold(mutex_);
      queue_.emplace_back([task] { (*task)(); });
    }
    wake_.notify_one();
    return result;
  }

 private:
  void serve() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> hold(mutex_);
        wake_.wait(hold, [this] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

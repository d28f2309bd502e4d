// The one way the layers and the tools share work out to threads: a
// fork-join over a few parts, and a pool of threads that hands results
// back in the order the jobs were given.  A machine that cannot start a
// thread still does all the work, on the thread that asked for it.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace work_threads {

// Threads worth starting for work in `parts` parts: at most `most` and the
// machine's cores, one at least.
inline unsigned worth(uint64_t parts, unsigned most) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::max<uint64_t>(1, std::min<uint64_t>(parts, std::min(most, cores))));
}

// Runs work(i) for every i below n at once, the first here and each other
// in a thread of its own, and returns when all are done; what no thread can
// be started for runs here too, after the first, in order.
inline void run_each(size_t n, const std::function<void(size_t)>& work) {
  std::vector<std::thread> threads;
  size_t started = 1;
  try {
    for (; started < n; ++started) threads.emplace_back(work, started);
  } catch (const std::system_error&) {
  }
  if (n > 0) work(0);
  for (size_t i = started; i < n; ++i) work(i);
  for (std::thread& t : threads) t.join();
}

}  // namespace work_threads

// A few threads that run jobs for one command while its own thread does
// the reading and writing that must stay in order: the command gives jobs
// and takes their results back through futures, oldest first.  Without a
// thread a job runs at once, when it is given.
class WorkPool {
 public:
  // At most `most` threads, fewer on a machine with fewer cores.
  explicit WorkPool(unsigned most) {
    const unsigned n = work_threads::worth(most, most);
    try {
      for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { serve(); });
    } catch (const std::system_error&) {
    }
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

  // Jobs that can run at once (one without a thread).
  size_t size() const { return std::max<size_t>(1, threads_.size()); }

  // Runs `job` on one of the threads; the future gives its result.
  template <typename Job>
  auto run(Job job) -> std::future<decltype(job())> {
    auto task = std::make_shared<std::packaged_task<decltype(job())()>>(std::move(job));
    auto result = task->get_future();
    if (threads_.empty()) {
      (*task)();
      return result;
    }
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

// Work on many files at once whose results are reported one by one, in the order the
// files were given, so that what a run says does not depend on which file was quicker.
#pragma once

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace picexe {

// The processors this process may run on.
inline unsigned usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return unsigned(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// Calls work(k) for every k below `count` on up to `threads` threads, and report(k) on
// the calling thread for each k in turn, once work(k) is done. What work(k) throws is
// thrown by this function in report(k)'s place, once the items before it are reported
// (the other threads finish the item they are on and take no new one). With one thread
// the two alternate on the calling thread.
template <class Work, class Report>
void run_in_order(size_t count, unsigned threads, Work work, Report report) {
  threads = unsigned(std::min<size_t>(std::max(threads, 1u), count));
  if (threads <= 1) {
    for (size_t k = 0; k < count; ++k) {
      work(k);
      report(k);
    }
    return;
  }
  std::vector<char> done(count, 0);
  std::vector<std::exception_ptr> thrown(count);
  std::mutex m;
  std::condition_variable finished;
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  const auto worker = [&] {
    for (;;) {
      const size_t k = next.fetch_add(1);
      if (k >= count || stop) return;
      std::exception_ptr e;
      try {
        work(k);
      } catch (...) {
        e = std::current_exception();
      }
      {
        const std::lock_guard lock(m);
        thrown[k] = e;
        done[k] = 1;
      }
      finished.notify_all();
    }
  };
  std::vector<std::jthread> pool;
  pool.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
  // However this function is left, the threads take no new item (the pool, destroyed
  // after this, joins them).
  struct StopAtEnd {
    std::atomic<bool>& stop;
    ~StopAtEnd() { stop = true; }
  } stop_at_end{stop};
  for (size_t k = 0; k < count; ++k) {
    std::exception_ptr e;
    {
      std::unique_lock lock(m);
      finished.wait(lock, [&] { return done[k] != 0; });
      e = thrown[k];
    }
    if (e) std::rethrow_exception(e);
    report(k);
  }
}

}  // namespace picexe

// The one progress bar of the batch tools: a line on standard error with
// the records done, the total, the rate and the time left, redrawn a few
// times a second, and nothing at all when standard error is not a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class ProgressBar {
 public:
  // `what` names the work ("Loading"), `total` the records it will take
  // (0 when not known: the bar then follows update's fraction).
  ProgressBar(std::string what, uint64_t total);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // `done` records so far; cheap enough to call for every record.
  void update(uint64_t done) {
    if (shown_ && (++calls_ & 1023) == 0 && due()) draw(done, -1);
  }
  // The same where the total of records is not known: `fraction()` gives
  // the share of the work done (0 to 1), asked only when the bar is drawn.
  template <typename Fraction>
  void update(uint64_t done, Fraction fraction) {
    if (shown_ && (++calls_ & 1023) == 0 && due()) draw(done, fraction());
  }
  // The same for work that reports a block of records at a time: the
  // clock is asked at every call.
  template <typename Fraction>
  void update_block(uint64_t done, Fraction fraction) {
    if (shown_ && due()) draw(done, fraction());
  }
  // Clears the line; the bar shows nothing more.
  void finish();

 private:
  bool due();
  void draw(uint64_t done, double fraction);

  std::string what_;
  uint64_t total_;
  bool shown_;
  bool drawn_ = false;
  uint64_t calls_ = 0;
  int interval_ms_ = 100;
  std::chrono::steady_clock::time_point start_, last_;
};

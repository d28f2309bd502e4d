/*
 * Draws a progress line on the terminal and redraws it in place. The update calls in the header
 * ask `due` whether the interval has passed, and only then call `draw`, which takes its time from
 * the `last_` that `due` has just set. `finish` wipes the line and silences later updates.
 */
#include "tools/progress/progress.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kBarWidth = 24;

// 1234567 as "1,234,567".
std::string grouped(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // With 7 digits, commas go in before positions 1 and 4, where 6 and 3 digits remain.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string clock_time(double seconds) {
  // Rounded to whole seconds first, so 59.6 gives "1:00", not "0:60".
  const long s = static_cast<long>(seconds + 0.5);
  char buf[32];
  if (s >= 3600) std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

}  // namespace

ProgressBar::ProgressBar(std::string what, uint64_t total)
    : what_(std::move(what)), total_(total), shown_(::isatty(STDERR_FILENO) == 1),
      start_(std::chrono::steady_clock::now()), last_(start_) {
  // VOK_PROGRESS_EVERY_MS (tests): the redraw interval, so that work too
  // quick for the usual interval shows its bar too.
  if (const char* every = std::getenv("VOK_PROGRESS_EVERY_MS")) interval_ms_ = std::atoi(every);
}

ProgressBar::~ProgressBar() { finish(); }

// May be called again, as the destructor does: with `drawn_` cleared, nothing more is erased.
void ProgressBar::finish() {
  if (drawn_) std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
  shown_ = false;
}

bool ProgressBar::due() {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < std::chrono::milliseconds(interval_ms_)) return false;
  last_ = now;
  return true;
}

void ProgressBar::draw(uint64_t done, double fraction) {
  const auto now = last_;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  // A negative fraction asks for the share from the counts.
  if (fraction < 0) fraction = total_ > 0 ? static_cast<double>(done) / static_cast<double>(total_) : 0;
  if (fraction > 1) fraction = 1;
  const int filled = static_cast<int>(fraction * kBarWidth);
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kBarWidth - filled), '.');
  const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
  std::string line = "\r" + what_ + " [" + bar + "] " + grouped(done);
  if (total_ > 0) line += " / " + grouped(total_);
  line += "  " + grouped(static_cast<uint64_t>(rate)) + "/s";
  // 10 seconds for a quarter of the work gives 10 * 0.75 / 0.25, so "0:30 left".
  if (fraction > 0.001) line += "  " + clock_time(elapsed * (1 - fraction) / fraction) + " left";
  line += "\033[K";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  drawn_ = true;
}

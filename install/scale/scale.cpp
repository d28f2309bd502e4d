// SCALE: the scale reader of the installation, started by vok as
//
//   SCALE #1
//
// It answers in WEIGHT.DAT in the current directory: the weight right-aligned
// in 10 bytes.  When VOK_SCALE_DEVICE names a device (a serial port of an
// electronic scale), one line is read from it and its first number is the
// weight.  Otherwise the operator is asked for the weight on the screen.
// No reading (Escape, a silent or unreadable device) leaves no WEIGHT.DAT,
// which vok takes as a weight of 0.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/platform.h"
#include "scale_line.h"
#include "screen/screen.h"

namespace {

constexpr int kDeviceWaitMs = 5000;
constexpr size_t kLineMax = 80;

// A serial port is set to 9600 baud, 8 data bits, no parity, raw input.
void set_serial_mode(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
}

// One line from the device: up to the first line end that follows some
// text, at most kLineMax bytes, waiting at most kDeviceWaitMs for each byte.
std::string read_device_line(const char* device) {
  const int fd = ::open(device, O_RDONLY | O_NOCTTY);
  if (fd < 0) return {};
  if (isatty(fd)) set_serial_mode(fd);
  std::string line;
  while (line.size() < kLineMax) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kDeviceWaitMs) <= 0) break;
    char c;
    const ssize_t n = ::read(fd, &c, 1);
    if (n <= 0) break;
    if (c == '\r' || c == '\n') {
      if (!line.empty()) break;
      continue;
    }
    line.push_back(c);
  }
  ::close(fd);
  return line;
}

bool write_weight(const std::string& weight) {
  const std::string record = weight_record(weight);
  std::FILE* f = std::fopen(dos_path("WEIGHT.DAT").c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(record.data(), 1, record.size(), f) == record.size();
  return std::fclose(f) == 0 && written;
}

// Asks the operator for the weight in a small box; empty after Escape.
std::string ask_weight() {
  start_display(1);
  static const char* const kBox[] = {"4",
                                     "27",
                                     "9",
                                     "26",
                                     "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD Scale \xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB",
                                     "\xBA                          \xBA",
                                     "\xBA   Weight  [      ]       \xBA",
                                     "\xBA  ENTER=Send  ESC=Cancel  \xBA",
                                     "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC"};
  std::string weight;
  for (;;) {
    text_box(kBox);
    WindowPtr field(open_window(1, 6, 11, 39));
    if (!field) return {};
    refresh_window(field.get());
    char out[8] = {};
    const int key = edit_field(6, 1, out, weight.c_str());
    if (key == kKeyEscape) return {};
    if (key != 0) continue;
    weight = scale_weight(out);
    if (!weight.empty() && weight == out) return weight;
    weight.clear();
    beep();
  }
}

}  // namespace

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;  // "#1", the scale's port, is the only one there is
  std::string weight;
  const char* device = std::getenv("VOK_SCALE_DEVICE");
  if (device != nullptr && *device != '\0') {
    weight = scale_weight(read_device_line(device));
  } else {
    if (platform_start("SCALE") != 0) return 1;
    weight = ask_weight();
    win_end();
    platform_end();
  }
  if (weight.empty()) return 1;
  return write_weight(weight) ? 0 : 1;
}

#include "dbase/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos.h"

namespace dbase_io {

namespace {

int open_regular(const char* dos_name, int flags) {
  if (dos_name == nullptr || *dos_name == '\0') return -1;
  std::string path = dos_path(dos_name);
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int open_rw(const char* dos_name) { return open_regular(dos_name, O_RDWR); }
int open_read(const char* dos_name) { return open_regular(dos_name, O_RDONLY); }

long read_at(int fd, uint64_t offset, void* buf, size_t n) {
  if (offset > static_cast<uint64_t>(INT64_MAX) - n) return -1;
  size_t done = 0;
  auto* p = static_cast<char*>(buf);
  while (done < n) {
    ssize_t r = ::pread(fd, p + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<long>(done);
}

bool write_at(int fd, uint64_t offset, const void* buf, size_t n) {
  if (offset > static_cast<uint64_t>(INT64_MAX) - n) return false;
  size_t done = 0;
  const auto* p = static_cast<const char*>(buf);
  while (done < n) {
    ssize_t r = ::pwrite(fd, p + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

uint64_t file_size(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_size < 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

bool close_fd(int fd) { return ::close(fd) == 0; }

int replace_file(const char* dos_name, const void* data, size_t n) {
  if (dos_name == nullptr || *dos_name == '\0') return 1;
  std::string path = dos_path(dos_name);
  // An existing file that may not be written is not replaced either.
  if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) return 1;
  std::string dir = ".";
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos) dir = slash == 0 ? "/" : path.substr(0, slash);
  std::string tmpl = dir + "/.vokXXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return 1;
  // mkstemp gives 0600; a new table gets the usual read and write permission.
  mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st;
  mode_t mode = (0666 & ~mask);
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
  ::fchmod(fd, mode);
  bool ok = write_at(fd, 0, data, n) && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(tmpl.c_str());
    return 4;
  }
  if (::rename(tmpl.c_str(), path.c_str()) != 0) {
    ::unlink(tmpl.c_str());
    return 1;
  }
  return 0;
}

}  // namespace dbase_io

/*
 * Opens, reads, writes and replaces regular files through plain descriptors, which the caller owns
 * and closes. Reads and writes pass explicit offsets, so no shared file position ties one call to
 * the next. Replacement writes a nameless file in the target's directory, flushes it, links it
 * under a temporary name and renames that over the target; where this cannot be done, a named
 * temporary file takes its place. The process id in those names ties a file to its writer, and the
 * cleanup deletes only files whose process is gone.
 */
#include "dbase/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/dos.h"

namespace dbase_io {

namespace {

int open_host(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  // A directory opens read-only without error, so the type is checked, and on the descriptor,
  // since the path could change in between.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int open_regular(const char* dos_name, int flags) {
  if (dos_name == nullptr || *dos_name == '\0') return -1;
  return open_host(dos_path(dos_name), flags);
}

}  // namespace

int open_host_rw(const std::string& path) { return open_host(path, O_RDWR); }
int open_rw(const char* dos_name) { return open_regular(dos_name, O_RDWR); }
int open_read(const char* dos_name) { return open_regular(dos_name, O_RDONLY); }

long read_at(int fd, uint64_t offset, void* buf, size_t n) {
  // Subtracting n on the right avoids offset + n, which could wrap. With n = 512 the largest
  // offset accepted is INT64_MAX - 512.
  if (offset > static_cast<uint64_t>(INT64_MAX) - n) return -1;
  size_t done = 0;
  auto* p = static_cast<char*>(buf);
  while (done < n) {
    ssize_t r = ::pread(fd, p + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // End of file is no error: asking for 512 bytes with 300 left returns 300, so callers must
    // compare the count with what they asked for.
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<long>(done);
}

bool write_at(int fd, uint64_t offset, const void* buf, size_t n) {
  dos_write_point();
  if (offset > static_cast<uint64_t>(INT64_MAX) - n) return false;
  size_t done = 0;
  const auto* p = static_cast<const char*>(buf);
  while (done < n) {
    ssize_t r = ::pwrite(fd, p + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write that makes no progress would otherwise loop forever.
    if (r == 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

bool truncate_to(int fd, uint64_t size) {
  dos_write_point();
  if (size > static_cast<uint64_t>(INT64_MAX)) return false;
  int r;
  do {
    r = ::ftruncate(fd, static_cast<off_t>(size));
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

uint64_t file_size(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_size < 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

// Not retried on EINTR: Linux has released the descriptor by then, and a second close could hit
// one just given to another thread.
bool close_fd(int fd) { return ::close(fd) == 0; }

namespace {

constexpr const char* kTempMark = ".vok-";

std::string directory_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The permissions of a new file: those of the file it replaces, else the
// usual read and write permission less the umask.
mode_t mode_for(const std::string& target) {
  // umask can be read only by setting it, so the next call puts the old value back.
  mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  return 0666 & ~mask;
}

// A fresh name beside `target` for the writing process.
std::string fresh_temp_name(const std::string& target) {
  // Atomic, so that threads of one process get different names.
  static std::atomic<unsigned> counter{0};
  return directory_of(target) + "/" + kTempMark + std::to_string(::getpid()) + "-" + std::to_string(++counter) +
         "-" + std::to_string(::time(nullptr));
}

}  // namespace

void remove_stale_temps(const std::string& dir) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return;
  const size_t mark = std::strlen(kTempMark);
  while (dirent* e = ::readdir(d)) {
    const char* name = e->d_name;
    if (std::strncmp(name, kTempMark, mark) != 0) continue;
    char* end = nullptr;
    long pid = std::strtol(name + mark, &end, 10);
    // ".vok-1234-1-99" gives 1234. The process's own files stay, as another thread may be writing
    // them; ids of zero or less would make kill address process groups.
    if (end == name + mark || *end != '-' || pid <= 0 || pid == ::getpid()) continue;
    // Signal 0 only tests whether the process exists. EPERM also means it lives, so only ESRCH
    // lets the file go.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(::dirfd(d), name, 0);
  }
  ::closedir(d);
}

std::string temp_name_beside(const std::string& target) {
  remove_stale_temps(directory_of(target));
  return fresh_temp_name(target);
}

int open_unnamed_beside(const std::string& target) {
#ifdef O_TMPFILE
  int fd;
  do {
    fd = ::open(directory_of(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode_for(target));
  } while (fd < 0 && errno == EINTR);
  return fd;
#else
  (void)target;
  return -1;
#endif
}

bool name_unnamed(int fd, const std::string& target) {
  // The file gets a temporary name first (linkat cannot replace a file),
  // which is then renamed over the target.
  std::string temp = temp_name_beside(target);
  bool linked = ::linkat(fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0;
  if (!linked) {
    // Linking by descriptor alone can need a privilege; the /proc path works without it.
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0;
  }
  if (!linked) return false;
  dos_write_point();
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

int replace_file(const char* dos_name, const void* data, size_t n) {
  if (dos_name == nullptr || *dos_name == '\0') return 1;
  std::string path = dos_path(dos_name);
  // An existing file that may not be written is not replaced either.
  if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) return 1;
  const mode_t mode = mode_for(path);
  // Naming the unnamed file removes the temporary files of ended writers.
  int fd = open_unnamed_beside(path);
  if (fd >= 0) {
    ::fchmod(fd, mode);
    // Flushed before it gets a name, so that the target's name never moves to unflushed data.
    bool ok = write_at(fd, 0, data, n) && ::fsync(fd) == 0;
    if (!ok) {
      ::close(fd);
      return 4;
    }
    bool named = name_unnamed(fd, path);
    if (::close(fd) != 0 && named) return 4;
    if (named) return 0;
    // Not nameable here (no /proc, no right to link): a named copy instead.
  }
  remove_stale_temps(directory_of(path));
  // The dash after the id lets remove_stale_temps parse this name too. mkstemp fills in the X's in
  // place, so tmpl then holds the real name.
  std::string tmpl = directory_of(path) + "/" + kTempMark + std::to_string(::getpid()) + "-XXXXXX";
  fd = ::mkstemp(tmpl.data());
  if (fd < 0) return 1;
  // mkstemp gives 0600; a new table gets the usual read and write permission.
  ::fchmod(fd, mode);
  bool ok = write_at(fd, 0, data, n) && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(tmpl.c_str());
    return 4;
  }
  dos_write_point();
  if (::rename(tmpl.c_str(), path.c_str()) != 0) {
    ::unlink(tmpl.c_str());
    return 1;
  }
  return 0;
}

}  // namespace dbase_io

// Small POSIX file helpers shared by the table and index halves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dbase_io {

// Opens an existing file for reading and writing; -1 on failure.
int open_rw(const char* dos_name);
// Opens an existing file, named by its host path, for reading and writing.
int open_host_rw(const std::string& path);
// Opens an existing file for reading only; -1 on failure.
int open_read(const char* dos_name);
// Reads up to `n` bytes at `offset`, retrying short reads; returns the
// number of bytes read, or -1 on an error.
long read_at(int fd, uint64_t offset, void* buf, size_t n);
// Writes all `n` bytes at `offset`; false when the write failed or was short.
bool write_at(int fd, uint64_t offset, const void* buf, size_t n);
// Cuts the open file to `size` bytes; false on failure.
bool truncate_to(int fd, uint64_t size);
// Size of the open file in bytes (0 when unknown).
uint64_t file_size(int fd);
// Closes the file; false on failure.
bool close_fd(int fd);

// Replaces (or creates) the named file with `n` bytes in one step: the bytes
// go to a file beside it that has no name until it is complete (or, where
// the file system cannot do that, a temporary name), are flushed, and the
// file is renamed over the target.  0 ok, 1 when the file could not be
// created, 4 when the write failed or was short.
int replace_file(const char* dos_name, const void* data, size_t n);

// Temporary files beside a target carry the writing process's id in their
// name (".vok-PID-..."), so that one left behind by a killed process can be
// told from one still being written.

// A name for a temporary file in the directory of the host path `target`,
// after removing the temporary files there of processes that have ended.
std::string temp_name_beside(const std::string& target);
// Removes the temporary files in `dir` of processes that have ended.
void remove_stale_temps(const std::string& dir);
// Opens a new file without a name in the directory of `target` for reading
// and writing; -1 where the file system has no such files.
int open_unnamed_beside(const std::string& target);
// Gives the unnamed file `fd` (flushed by the caller) the name `target`,
// replacing a file of that name in one step; false on failure.
bool name_unnamed(int fd, const std::string& target);

}  // namespace dbase_io

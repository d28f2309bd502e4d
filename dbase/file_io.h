// Small POSIX file helpers shared by the table and index halves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dbase_io {

// Opens an existing file for reading and writing; -1 on failure.
int open_rw(const char* dos_name);
// Opens an existing file for reading only; -1 on failure.
int open_read(const char* dos_name);
// Reads up to `n` bytes at `offset`, retrying short reads; returns the
// number of bytes read, or -1 on an error.
long read_at(int fd, uint64_t offset, void* buf, size_t n);
// Writes all `n` bytes at `offset`; false when the write failed or was short.
bool write_at(int fd, uint64_t offset, const void* buf, size_t n);
// Size of the open file in bytes (0 when unknown).
uint64_t file_size(int fd);
// Closes the file; false on failure.
bool close_fd(int fd);

// Replaces (or creates) the named file with `n` bytes in one step: the bytes
// go to a temporary file beside it, are flushed, and the temporary file is
// renamed over the target.  0 ok, 1 when the file could not be created,
// 4 when the write failed or was short.
int replace_file(const char* dos_name, const void* data, size_t n);

}  // namespace dbase_io

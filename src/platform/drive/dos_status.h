// DOS status numbers, as the runtime report numbers them. One function turns a host errno
// into one of them.
#pragma once

constexpr int status_ok = 0;
constexpr int status_file_not_found = 2;
constexpr int status_path_not_found = 3;
constexpr int status_too_many_files = 4;
constexpr int status_access_denied = 5;
constexpr int status_no_more_entries = 18;
constexpr int status_read_fault = 100;   // disk read error
constexpr int status_write_fault = 101;  // disk write error (also a full disk)
constexpr int status_write_protected = 150;
constexpr int status_not_ready = 152;
constexpr int status_critical = 162;  // general failure: callers may repeat on it
constexpr int status_range_check = 201;
constexpr int status_heap_overflow = 203;

enum class IoDirection { reading, writing };

// REQUIRES: err is a host errno other than EINTR (the layer retries those itself).
int status_from_errno(int err, IoDirection direction);

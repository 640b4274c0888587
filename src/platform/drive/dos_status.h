// DOS status numbers, as the runtime report numbers them, and the Status a failure travels up
// in. One function turns a host errno into one of them.
#pragma once

#include <string>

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

// The outcome of an operation: status_ok, or a failure with the facts the runtime report gives
// of it. The phases return one up to the run sequence, which decides what a failure does to the
// run. An int status converts to one (with no location and no host side), so that a plain
// number (a constant, or an answer of the disc reader) flows into it; there is no way back but
// `.code`, which drops the host side. The drive view and the host process make the Status of a
// failed host call with the helpers of host_paths.h.
struct [[nodiscard]] Status {
  int code = status_ok;   // the DOS status number
  std::string location;   // what failed on which DOS file: "write C:\BBS\SYSFILE.DAT"
  std::string host_path;  // the host file behind it; empty when the host has none to name
  int error = 0;          // the host's errno, 0 for none
  std::string reason;     // the host's reason when it gave no errno for it
  bool named = false;     // the drive view has named the host file and reason on stderr itself
  std::string note;       // the whole line for standard error when the failure words it itself

  Status() = default;
  // Not explicit: `return status_ok;` and `Status s = open_file(...)` read as the int forms did.
  Status(int status_code) : code(status_code) {}
  // True on failure, so that `if (Status s = step()) return s;` stops at the first one.
  explicit operator bool() const { return code != status_ok; }
  bool operator==(int number) const { return code == number; }
};

// The same failure, reported at `where`.
Status at(Status status, const std::string& where);

// The line after the runtime report: the failure's own `note` when it has one, else
// "HOSTFILE: reason"; empty when the failure has neither, or the drive view named it already.
std::string host_note(const Status& status);

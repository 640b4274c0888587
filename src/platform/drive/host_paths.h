// Host path helpers for the files of src/platform, the only ones that know host paths exist.
#pragma once

#include <string>

#include "platform/drive/dos_status.h"

// The real path of an existing host path (links and ".." resolved); empty when it cannot be
// resolved.
std::string host_real_path(const std::string& path);

// "/srv/cd" and "GAMES" make "/srv/cd/GAMES"; the root "/" takes no second slash.
std::string host_join(const std::string& folder, const std::string& name);

// True when `path` is `folder` or lies below it (both real paths).
bool host_is_within(const std::string& path, const std::string& folder);

// True when `path` leads to a regular file (through links).
bool host_is_regular_file(const std::string& path);

// The host side of the last failed file operation, kept for the line that follows a runtime
// report: which host file, and the host's own reason.
struct HostFailure {
  std::string host_path;
  int err = 0;         // errno
  int status = 0;      // the DOS status the failure gave; 0 when nothing failed yet
  std::string reason;  // said in place of the errno's text when the host had no errno for it
  bool named = false;  // the host file and the reason are on standard error already
};

// Remembers a failure and answers `status`, so a call site can return it at once.
int host_failure(const std::string& host_path, int err, int status);
// The same for a fault the host gave no errno for ("a symbolic link, not a regular file").
int host_reason_failure(const std::string& host_path, const std::string& reason, int status);
// The same for a fault the drive view has named on standard error itself, once for the file
// however often it is met, so that a report of it does not name it again.
int host_named_failure(const std::string& host_path, const std::string& reason, int status);
// The same for an errno of a host call, turned into its DOS status.
int host_errno_failure(const std::string& host_path, int err, IoDirection direction);
// The host path behind an open descriptor, for failures of reads, writes and closes.
std::string descriptor_path(int fd);
const HostFailure& last_host_failure();
// Puts back a failure taken with last_host_failure, so that a clean-up after it does not hide it.
void remember_host_failure(const HostFailure& failure);
// "Permission denied", or the reason given with the failure.
std::string host_failure_text(const HostFailure& failure);
void forget_host_failure();

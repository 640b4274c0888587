// Host path helpers for the files of src/platform, the only ones that know host paths exist, and
// the Status a failed host call answers.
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

// The Status of a failed host call, with the host side the line after a runtime report gives:
// which host file, and the host's own reason. host_failure takes the errno and the DOS status.
Status host_failure(const std::string& host_path, int err, int status);
// The same for a fault the host gave no errno for ("a symbolic link, not a regular file").
Status host_reason_failure(const std::string& host_path, const std::string& reason, int status);
// The same for a fault the drive view has named on standard error itself, once for the file
// however often it is met, so that a report of it does not name it again.
Status host_named_failure(const std::string& host_path, const std::string& reason, int status);
// The same for an errno of a host call, turned into its DOS status.
Status host_errno_failure(const std::string& host_path, int err, IoDirection direction);
// The host path behind an open descriptor, for failures of reads, writes and closes.
std::string descriptor_path(int fd);
// "Permission denied", or the reason given with the failure.
std::string host_failure_text(const Status& failure);

// Reading a configuration file: veskado.conf and the DOS emulator's configuration. Root's run
// from cron reads them too, and a board user may be able to write the folders they lie in, so
// a file is read only when it is a regular file within the bounds below, and, when the run is
// root's, one that root owns and that no one else may write; anything else stops the run.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

// A file that a person writes is a few kilobytes; one past a mebibyte, or a line past 4096
// bytes, is no configuration, and reading it whole would only cost memory.
constexpr size_t config_file_bytes_most = 1 << 20;
constexpr size_t config_line_bytes_most = 4096;

// Reads the whole of `file` into `text`. `what` names it in a fault: "the configuration
// file". False, with `fault` a one-line text ("the configuration file /etc/veskado.conf: not a
// regular file", "FILE line 3: longer than 4096 bytes"), when it is missing, no regular file,
// too large, not trusted, holds a bad line, or cannot be read whole (a lack of memory too);
// `text` is then empty, and never taken for the file.
//
// A link at `file` is followed, so that /etc/veskado.conf may point at a file kept beside the
// board; in root's run only a link that root owns, since a link a board user planted in a
// folder of theirs would point root at any file root may read, whose first line a fault would
// then show. The rules of the file then hold for the file the links reach.
bool read_config_file(const std::string& file, const std::string& what, std::string& text,
                      std::string& fault);

// What stops a run of the user `euid` from trusting a file owned by `owner` with the mode
// `mode`: "" when nothing does. Only root's run asks anything: the file must be root's and
// writable by no group and no other user. `shown` names the file in the fix the text gives.
std::string config_trust_fault(uid_t euid, uid_t owner, mode_t mode, const std::string& shown);

// Checks the lines of `text`, the text of `file`: false, with `fault` ("FILE line 3: holds a NUL
// byte"), for a line longer than config_line_bytes_most or one that holds a NUL byte, which
// would cut a value short where the host reads it.
bool check_config_lines(const std::string& text, const std::string& file, std::string& fault);

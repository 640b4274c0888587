// Host path helpers for the files of src/platform, the only ones that know host paths exist.
#pragma once

#include <string>

// The real path of an existing host path (links and ".." resolved); empty when it cannot be
// resolved.
std::string host_real_path(const std::string& path);

// "/srv/cd" and "GAMES" make "/srv/cd/GAMES"; the root "/" takes no second slash.
std::string host_join(const std::string& folder, const std::string& name);

// True when `path` is `folder` or lies below it (both real paths).
bool host_is_within(const std::string& path, const std::string& folder);

// True when `path` leads to a regular file (through links).
bool host_is_regular_file(const std::string& path);

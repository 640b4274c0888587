// Host options: every argument that begins with "--". They belong to the Linux shell, not to
// the DOS command tail: a batch file on the board never passes them, so they are taken out of
// the arguments before the command words are read.
#pragma once

#include <string>
#include <vector>

#include "areas/run_state.h"
#include "platform/host/settings.h"

// Sorts argv[1..] into host options and the words of the DOS command tail (`dos_args` keeps
// argv[0] in front, so it reads like argv). False, with a one-line message, for an unknown
// host option or one that needs another (--csv without --list).
bool read_host_options(int argc, char** argv, HostOptions& host, std::vector<char*>& dos_args,
                       std::string& message);

// What the host options give the settings, over the configuration file and the environment.
SettingsOptions settings_options(const HostOptions& host);

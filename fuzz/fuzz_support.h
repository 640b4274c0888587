// What every fuzz target shares: a temporary folder that is drive C: and the current
// directory, a way to put the input there as a file, and a check that stops the run loudly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Each target defines this; libFuzzer calls it, and so does the replay program of the tests.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// The host path of drive C:, made once per process with the given folders below it (each a
// relative path, parents first) and removed when the process ends. `drives` holds the rest
// of VESKADO_DRIVES with "%" standing for that path, for instance "E=%/CD|LABEL".
const std::string& fuzz_drive_root(const std::vector<std::string>& folders = {},
                                   const std::string& drives = "");

// Starts the drive view afresh on the folder of fuzz_drive_root, current directory C:\ or the
// given DOS path below it, so that no input sees what an earlier one changed.
void restart_drive_view(const std::string& current_dir = "C:\\");

void write_fuzz_file(const std::string& host_path, const uint8_t* data, size_t size);

// A property that must hold for every input: when it does not, the input is a finding, so
// the run stops with a message and an abort that the fuzzer keeps the input for.
void fuzz_check(bool holds, const char* what);

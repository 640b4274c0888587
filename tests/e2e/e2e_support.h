// Runs the built program as a user would: its own process, a working folder, an environment
// of only the variables a test names, and standard output and error captured as bytes.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

struct RunResult {
  int exit_code = -1;
  std::string out;  // standard output, bytes as written
  std::string err;  // standard error
  // Peak resident size of the child in KiB, from wait4. Linux carries over into it the size of
  // the test process at the fork, so it bounds the program's own peak from above.
  long peak_kib = 0;
};

// In a child process: runs `argv`, the program's path first, with `env` as its whole
// environment (PATH aside); exit code 127 when it cannot start.
[[noreturn]] void exec_with_env(const std::vector<std::string>& argv,
                                const std::vector<std::pair<std::string, std::string>>& env);

// `env` is the child's whole environment (PATH aside), e.g. {{"VESKADO_DRIVES", "C=/tmp/x"}}.
RunResult run_veskado(const std::vector<std::string>& args, const std::string& host_cwd,
                      const std::vector<std::pair<std::string, std::string>>& env);

// The same with standard output and standard error on one terminal; `out` is what the
// terminal received from both, in the order written, and `err` stays empty.
RunResult run_veskado_on_terminal(const std::vector<std::string>& args, const std::string& host_cwd,
                                  const std::vector<std::pair<std::string, std::string>>& env);
// The same for any program, `argv` whole (the program's path first), such as strace before it.
RunResult run_on_terminal(const std::vector<std::string>& argv, const std::string& host_cwd,
                          const std::vector<std::pair<std::string, std::string>>& env);

// Text with its lines joined by CR LF, each line ended: lines({"a", "b"}) is "a\r\nb\r\n".
std::string lines(const std::vector<std::string>& text);
// The same with LF line ends, as the table of --list and the log form write them.
std::string lf_lines(const std::vector<std::string>& text);

// The start-up lines the program prints before anything else.
std::string start_lines();

// Every folder and file below `top` with its bytes and its time of last change, so a run can
// be shown to have left the disk exactly as it found it: a file written again with the same
// bytes, or one created and erased again, changes a time.
std::map<std::string, std::string> snapshot(const std::string& top);

// The keys whose entries came, went or changed between two such maps (snapshots, folder
// states), each as "KEY is gone", "KEY changed" or "KEY is new"; empty when nothing did.
std::vector<std::string> changed_entries(const std::map<std::string, std::string>& before,
                                         const std::map<std::string, std::string>& after);

// --check: the set-up looked over without touching anything (no file created, written, renamed
// or erased), one line per finding on standard output and a summary.
#pragma once

#include <string>
#include <vector>

#include "areas/run_state.h"

// A finding: `stops` when a run would stop on it, `warns` when a run goes on but the sysop
// should look.
enum class FindingKind { fine, warns, stops };
struct Finding {
  FindingKind kind = FindingKind::fine;
  std::string text;
};

// The report's bytes: "ok: ...", "warning: ...", "problem: ..." one line each, then the summary.
std::string setup_report_text(const std::vector<Finding>& findings);

// Checks the settings, the drives, the system directory, the lock, the area files and the
// areas' drives and list folders. Sets the exit code: 0 when nothing stops a run, else 1. A
// SysFile.Dat that passed its checks and then fails to read is a failure, which the caller
// reports before anything of the report is printed.
Status check_setup(const HostOptions& host, int& exit_code);

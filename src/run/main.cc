#include <new>
#include <string>
#include <vector>

#include "platform/base/console.h"
#include "platform/drive/file_system.h"
#include "platform/host/process.h"
#include "platform/host/settings.h"
#include "platform/host/signals.h"
#include "report/progress_report.h"
#include "run/host_options.h"
#include "run/run_sequence.h"
#include "run/setup_check.h"

// Settings that cannot be read, or a working folder that no drive holds and no system directory
// stands in for, leave nothing to run on: exit code 3, path not found.
constexpr int exit_no_drive = 3;

int main(int argc, char** argv) {
  guard_signals();
  try {
    HostOptions host;
    std::vector<char*> dos_args;
    std::string message;
    if (!read_host_options(argc, argv, host, dos_args, message)) {
      console_note(message);
      end_process(1);
    }
    // --help, --version and --check speak to the shell, so they are plain text like a log.
    if (host.plain || host.help || host.version || host.check) console_set_plain();
    if (host.help || host.version) {
      host.help ? print_help() : print_version();
      end_process(0);
    }
    if (host.check) {
      int exit_code = 0;
      if (Status status = check_setup(host, exit_code)) report_runtime_error(status);
      end_process(exit_code);
    }
    Settings settings;
    if (!read_settings(settings_options(host), settings, message)) {
      console_note(message);
      end_process(exit_no_drive);
    }
    set_run_settings(settings);
    if (settings.describe) host.describe = true;
    if (settings.update_lists) host.update_lists = true;
    if (host.drop_gone && !host.update_lists) {
      console_note("--drop-gone goes with --update-lists");
      end_process(1);
    }
    if (host.dry_run) start_dry_run();
    // A working folder on no drive is no stop while the system directory can stand in for it:
    // the run sequence then starts there (run_directories).
    if (!start_file_system(settings.drives, message) && settings.system.empty()) {
      console_note(message);
      end_process(exit_no_drive);
    }
    const int dos_argc = static_cast<int>(dos_args.size());
    const std::vector<std::string> words = command_arguments(dos_argc, dos_args.data());
    end_process(run_sequence(words, typed_arguments(dos_argc, dos_args.data()), host));
  } catch (const std::bad_alloc&) {
    report_runtime_error(at(status_heap_overflow, "allocation of memory"));
  }
}

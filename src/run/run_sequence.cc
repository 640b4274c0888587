#include "run/run_sequence.h"

#include "areas/area_list.h"
#include "areas/area_store.h"
#include "areas/area_table.h"
#include "areas/history.h"
#include "areas/numbering.h"
#include "areas/rebuild.h"
#include "areas/run_state.h"
#include "areas/sort.h"
#include "platform/base/console.h"
#include "platform/drive/file_system.h"
#include "platform/host/directory_lock.h"
#include "platform/host/process.h"
#include "platform/host/settings.h"
#include "report/progress_report.h"
#include "run/command_line.h"
#include "scan/catalogue_output.h"
#include "scan/list_refresh.h"
#include "scan/scanner.h"

namespace {

// A system directory on no drive leaves nothing to run on: exit code 3, path not found.
constexpr int exit_no_drive = 3;

// A system directory without SysFile.Dat is a board that starts here, which a run started in
// the wrong folder (C:\ for C:\BBS) would otherwise make without a word. Asked once the lock
// is held, and read afresh then, as recreate_area_files then finds the same: a run that waited
// for another sees the board that run made, and a commit an earlier run left unfinished has
// been put back. Only a missing file is a new board: a look that fails otherwise (an I/O
// error) ends the run here, before anything is made, as a link in its place does.
Status note_new_board(const std::string& system_dir) {
  const std::string path = system_dir + data_file_name;
  const Status status = check_own_file(path);
  if (status == status_file_not_found)
    console_note(std::string("no ") + data_file_name + " in " + system_dir +
                 "; this run starts a new board");
  else if (status != status_ok)
    return at(status, "open " + path);
  return status_ok;
}

// One run at a time on a system directory: a run that cannot take the lock could meet another
// one, so it ends here, before any area file is touched.
Status lock(const std::string& system_dir) {
  return lock_directory(system_dir);
}

// The phases, always in this order and each at most once, whatever the order of the commands.
// Every run that gets here backs up and rebuilds the area files. The first failure stops them.
Status run_phases(RunState& state) {
  const RunOptions& options = state.options;
  state.known_paths = KnownPaths{};
  state.areas_follow = options.import_list || !state.scan_path.empty();
  state.store.system_dir = state.system_dir;
  if (Status status = lock(state.system_dir)) return status;
  if (Status status = note_new_board(state.system_dir)) return status;
  state.last_number = 0;
  bool backup_open = false;
  if (Status status = recreate_area_files(state.store, backup_open)) return status;
  if (options.sort_mode != 0) hold_areas_for_sort(state.store);
  if (backup_open)
    if (Status status = copy_forward(state)) return status;
  if (options.number_mode != 0)
    if (Status status = apply_number_mode(state)) return status;
  state.area_count = 0;
  if (options.import_list)
    if (Status status = import_areas(state)) return status;
  if (!state.scan_path.empty())
    if (Status status = scan_disk(state)) return status;
  if (Status status = update_area_lists(state)) return status;
  if (Status status = close_index(state.store)) return status;
  if (options.sort_mode != 0)
    if (Status status = sort_areas(state)) return status;
  if (options.export_list)
    if (Status status = export_areas(state)) return status;
  return commit_area_files(state.store);
}

// The start and system directories, settled before anything else is said: the first note names
// the system directory and where it came from when it is not the working folder. A run with
// nowhere to start ends here: one line, and exit code 3.
RunDirectories run_directories() {
  RunDirectories dirs;
  std::string problem;
  if (!settle_run_directories("the run", dirs, problem)) {
    console_note(problem);
    end_process(exit_no_drive);
  }
  if (!dirs.note.empty()) console_note(dirs.note);
  return dirs;
}

// --list: the areas of SysFile.Dat as they stand, and nothing else. The command words of a
// run have no meaning here, so they are refused rather than ignored.
Status list_areas(const std::vector<std::string>& args, const HostOptions& host, int& exit_code) {
  if (!args.empty()) {
    console_note("--list takes no commands (" + args[0] + ")");
    exit_code = 1;
    return status_ok;
  }
  const std::string system_dir = run_directories().system_dir;
  // An empty table alone would not tell a board without areas from a folder without a board.
  if (check_own_file(system_dir + data_file_name) == status_file_not_found)
    console_note(std::string("no ") + data_file_name + " in " + system_dir + "; no areas to list");
  std::vector<AreaRecord> records;
  if (Status status = read_area_file(system_dir, records)) return status;
  print_area_table(records, host.csv);
  return status_ok;
}

// Options that stand alone refuse command words rather than ignore them.
bool takes_no_commands(const std::vector<std::string>& args, const char* option) {
  if (args.empty()) return true;
  console_note(std::string(option) + " takes no commands (" + args[0] + ")");
  return false;
}

// --history: plain text for the shell, as --help is; nothing is changed or locked.
Status show_history(const std::vector<std::string>& args, int& exit_code) {
  if (!takes_no_commands(args, "--history")) {
    exit_code = 1;
    return status_ok;
  }
  const std::string system_dir = run_directories().system_dir;
  std::string text;
  if (Status status = history_text(system_dir, text)) return status;
  if (text.empty()) console_note("no generations of the area files are kept in " + system_dir);
  console_set_plain();
  console_write(text);
  return status_ok;
}

// --restore N: a run of its own, under the lock, whose commit keeps what it replaces.
Status restore_areas(const std::vector<std::string>& args, const HostOptions& host,
                     int& exit_code) {
  if (!takes_no_commands(args, "--restore")) {
    exit_code = 1;
    return status_ok;
  }
  AreaStore store;
  store.system_dir = run_directories().system_dir;
  store.command_line = "veskado --restore " + std::to_string(host.restore);
  if (Status status = lock(store.system_dir)) return status;
  return restore_generation(store, host.restore, exit_code);
}

// Said once after a stop whose word or value looks like what a Unix shell leaves of an
// unquoted DOS path or $ value.
void note_quoting() {
  console_note("quote DOS paths and $ values in a Unix shell: 'C:\\BBS\\LISTS', '$40'");
}

// The usage stop: why argument 1 is no folder when that is known, the word that stopped the
// run, the hint; then the usage text, which ends the run.
[[noreturn]] void stop_with_usage(const std::string& cause, const UsageStop& stop) {
  if (!cause.empty()) console_note(cause);
  console_note(stop.problem);
  if (stop.quote_hint) note_quoting();
  print_usage();
}

// The run as a generation remembers it: the words as typed, host options aside.
std::string command_line_of(const std::vector<std::string>& words) {
  std::string line = "veskado";
  for (const std::string& word : words) line += " " + word;
  return line;
}

void note_system_directory(const RunState& state) {
  const std::string host_path = host_folder_text(state.system_dir);
  console_note("system directory " + state.system_dir + " is " +
               (host_path.empty() ? "no folder" : "host folder " + host_path));
}

// The catalogue of the board as a run leaves it, once its area files are in place; a failure is
// said on standard error and given its own exit code, the run's work standing.
void write_run_catalogue(const CatalogueRequest& catalogue, const RunState& state, int& exit_code) {
  if (!catalogue.wanted()) return;
  CatalogueChoice choice;
  choice.list_name = state.options.list_name;
  choice.start_dir = state.start_dir;
  choice.verbose = state.host.verbose;
  if (!write_catalogue(state.system_dir, choice, catalogue) && exit_code == 0)
    exit_code = exit_catalogue_failed;
}

// A run with the catalogue's options alone: the board as it stands, under its lock, and no
// other change; nothing on standard output.
Status catalogue_only(const CatalogueRequest& catalogue, const HostOptions& host, int& exit_code) {
  RunState state;
  state.host = host;
  const RunDirectories dirs = run_directories();
  state.start_dir = dirs.start_dir;
  state.system_dir = dirs.system_dir;
  if (Status status = lock(state.system_dir)) return status;
  write_run_catalogue(catalogue, state, exit_code);
  return status_ok;
}

// A run of the phases, from the start-up lines; `exit_code` as run_sequence answers it.
Status run_board(const std::vector<std::string>& args, const std::vector<std::string>& typed,
                 const HostOptions& host, const CatalogueRequest& catalogue, int& exit_code) {
  print_start_lines();
  if (args.empty()) print_usage();

  // Until the phases begin no file is opened, created, erased or renamed, so a usage or
  // validation stop leaves every file as it was.
  RunState state;
  state.host = host;
  const RunDirectories dirs = run_directories();
  state.start_dir = dirs.start_dir;
  state.system_dir = dirs.system_dir;
  if (Status status = resolve_scan_path(args[0], state.start_dir, state.scan_path)) return status;
  const std::string cause =
      state.scan_path.empty() ? no_folder_cause(args[0], typed.empty() ? args[0] : typed[0]) : "";

  // Argument 1 is the first command unless it named a directory to scan.
  size_t first_command = state.scan_path.empty() ? 0 : 1;
  UsageStop stop;
  if (!parse_commands(args, first_command, state.options, stop, typed))
    stop_with_usage(cause, stop);
  if (state.options.purge) state.options.hide = false;  // dropping wins over hiding

  std::string message = validate_options(state.options);
  if (!message.empty()) {
    print_line(message);
    if (directories_look_eaten(state.options)) note_quoting();
    exit_code = 1;
    return status_ok;
  }
  if (host.verbose) note_system_directory(state);
  state.store.command_line = command_line_of(typed.empty() ? args : typed);
  if (Status status = run_phases(state)) return status;
  write_run_catalogue(catalogue, state, exit_code);
  return status_ok;
}

Status run_kind(const std::vector<std::string>& args, const std::vector<std::string>& typed,
                const HostOptions& host, int& exit_code) {
  if (host.list) return list_areas(args, host, exit_code);
  if (host.history) return show_history(args, exit_code);
  if (host.restore > 0) return restore_areas(args, host, exit_code);
  CatalogueRequest catalogue;
  std::string problem;
  if (!catalogue_request(run_settings(), today_date(), catalogue, problem)) {
    console_note(problem);
    exit_code = 1;
    return status_ok;
  }
  if (args.empty() && catalogue.wanted()) return catalogue_only(catalogue, host, exit_code);
  return run_board(args, typed, host, catalogue, exit_code);
}

}  // namespace

int run_sequence(const std::vector<std::string>& args, const std::vector<std::string>& typed,
                 const HostOptions& host) {
  int exit_code = 0;
  // The one place a file failure of the run is reported; it ends the process there.
  if (Status status = run_kind(args, typed, host, exit_code)) report_runtime_error(status);
  return exit_code;
}

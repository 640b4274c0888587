#include "run/setup_check.h"

#include <cstdint>
#include <map>
#include <set>

#include "areas/area_record.h"
#include "areas/area_table.h"
#include "platform/base/console.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/file_system.h"
#include "platform/host/directory_lock.h"
#include "platform/host/process.h"
#include "platform/host/settings.h"
#include "platform/host/staged_files.h"
#include "run/command_line.h"
#include "run/host_options.h"
#include "scan/naming.h"

namespace {

// A list folder this close to its thousand FILES.nnn names is worth a look before it fills.
constexpr int list_names_near_full = 900;

// Filled in the order of check_board. system_dir is set by check_system_directory and ends in a
// backslash, so file names are appended directly. records stays empty unless the data file passed
// its checks, and the loops over it then find nothing to do.
struct Check {
  std::vector<Finding> findings;
  std::string system_dir;
  std::vector<AreaRecord> records;
};

void add(Check& check, FindingKind kind, const std::string& text) {
  check.findings.push_back(Finding{kind, text});
}

void check_settings_source(Check& check, const Settings& settings) {
  add(check, FindingKind::fine,
      "configuration file: " +
          (settings.config_file.empty() ? "none found" : settings.config_file));
  // A missing drive table only warns, because C: then stands for the host root and a run can still
  // go on.
  add(check, settings.drives.given ? FindingKind::fine : FindingKind::warns,
      "drive table: " + (settings.drives.given ? settings.drives_origin
                                               : "none, so drive C: is the host root /"));
}

// A mount line of the DOSBox file that makes no drive here, or a drive other than the
// emulator's, is a difference between the board's drives and the run's.
void check_mount_lines(Check& check, const Settings& settings) {
  for (const std::string& note : settings.mount_notes)
    add(check, FindingKind::warns, "mount line: " + note);
}

// A ready drive is named with the label LABEL would put before the titles of its areas.
void check_drive(Check& check, char letter) {
  const DriveReport drive = drive_report(letter);
  if (!drive.named) return;
  const std::string dos = std::string(1, letter) + ":";
  std::string name = "drive " + dos + " " + drive.host_text;
  std::string why;
  if (drive_state(dos, why) != DriveState::ready) {
    add(check, FindingKind::warns, name + ", not ready: " + why);
    return;
  }
  const std::string label = drive_label_text(dos);
  if (!label.empty()) name += " (label " + label + ")";
  if (!drive.folder) name += ", " + drive.kind_text + (label.empty() ? " without a label" : "");
  add(check, FindingKind::fine, name + ", ready");
}

void check_drives(Check& check) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) check_drive(check, letter);
  const std::string overlaps = overlapping_drives();
  if (!overlaps.empty()) add(check, FindingKind::warns, "drives overlap: " + overlaps);
}

// The directories as a run settles them, so that a check made where cron starts (the home
// folder, under an empty environment) meets the verdict the cron job meets.
bool check_system_directory(Check& check) {
  RunDirectories dirs;
  std::string problem;
  const bool elsewhere = !working_folder_trouble().empty();
  if (!settle_run_directories("a run", dirs, problem)) {
    add(check, FindingKind::stops, (elsewhere ? "" : "system directory: ") + problem);
    return false;
  }
  if (elsewhere) add(check, FindingKind::fine, "start directory: " + dirs.note);
  check.system_dir = dirs.system_dir;
  const std::string host = host_folder_text(check.system_dir);
  const std::string trouble = directory_write_trouble(check.system_dir);
  const std::string name =
      "system directory: " + check.system_dir + (host.empty() ? "" : " (" + host + ")");
  if (!trouble.empty()) {
    add(check, FindingKind::stops, name + ", not writable: " + trouble);
    return false;
  }
  add(check, FindingKind::fine, name + ", writable");
  return true;
}

// Who holds the lock where the system tells, so that a process that keeps the board waiting
// can be found; a lock file a run would refuse stops a run.
void check_lock(Check& check) {
  std::string about;
  switch (probe_directory_lock(check.system_dir, about)) {
    case LockProbe::free:
      return add(check, FindingKind::fine, "lock: free");
    case LockProbe::held:
      return add(check, FindingKind::warns,
                 "lock: " + (about.empty() ? "another run" : about) +
                     " holds it now; a run would wait for it to finish");
    case LockProbe::refused:
      return add(check, FindingKind::stops, "lock: cannot be taken: " + about);
  }
}

// A record of a commit an earlier run did not finish is put back by the next run when it is
// the program's own; one that is not stops every run until the sysop has looked at it.
void check_unfinished_commits(Check& check) {
  for (const FoundRecord& found : unfinished_commits(check.system_dir)) {
    if (found.judged.status != status_ok)
      add(check, FindingKind::stops, "unfinished commit: " + found.judged.trouble);
    else
      add(check, FindingKind::warns,
          "unfinished commit: " + found.record +
              " tells of a commit an earlier run did not finish; the next run puts back what "
              "it replaced");
  }
}

// The size of an area file: 0 with `size`, 2 when it is missing, another status when it is no
// plain file or cannot be read.
Status area_file_size(const std::string& path, uint64_t& size) {
  if (Status status = check_own_file(path)) return status;
  DosFile file;
  if (Status status = open_own_file(path, file)) return status;
  const Status status = file_size(file, size);
  (void)close_file(file);
  return status;
}

bool check_data_file(Check& check, uint64_t& records) {
  const std::string dat = check.system_dir + "SysFile.Dat";
  uint64_t size = 0;
  const Status status = area_file_size(dat, size);
  if (status == status_file_not_found) {
    add(check, FindingKind::fine, "area files: no " + dat + " yet; a run starts a new board");
    return false;
  }
  if (status != status_ok) {
    add(check, FindingKind::stops,
        "area files: " + dat + " cannot be read (error " + std::to_string(status.code) + ")");
    return false;
  }
  if (size % area_record_size != 0) {
    add(check, FindingKind::stops,
        "area files: " + dat + " is " + count_text(size, "byte") + ", not whole records of 640");
    return false;
  }
  records = size / area_record_size;
  add(check, FindingKind::fine, "area files: " + dat + " holds " + count_text(records, "area"));
  return true;
}

void check_index_file(Check& check, uint64_t records) {
  const std::string idx = check.system_dir + "SysFile.Idx";
  uint64_t size = 0;
  const Status status = area_file_size(idx, size);
  if (status == status_ok && size == records * index_entry_size)
    return add(check, FindingKind::fine, "area files: " + idx + " matches");
  const std::string why = status == status_file_not_found ? " is missing"
                          : status != status_ok
                              ? " cannot be read (error " + std::to_string(status.code) + ")"
                              : " is " + count_text(size, "byte") + ", not " +
                                    std::to_string(records * index_entry_size);
  add(check, FindingKind::warns, "area files: " + idx + why + "; a run writes it anew");
}

Status check_area_files(Check& check) {
  uint64_t records = 0;
  if (!check_data_file(check, records)) return status_ok;
  check_index_file(check, records);
  return read_area_file(check.system_dir, check.records);
}

// The drive with its colon: "D:\GAMES" gives "D:", and a path without a drive gets that of the
// current directory.
std::string drive_of_path(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : current_directory().substr(0, 2);
}

// A drive the area files name that a run cannot look into, and how many areas lie on it.
struct AreaDrive {
  DriveState state = DriveState::ready;
  int areas = 0;
};

std::string areas_text(int count) {
  return count == 1 ? "1 area" : std::to_string(count) + " areas";
}

// What the rebuild pass does to the areas of such a drive (rebuild.cc, judge_area): a drive
// that is not ready is a CD drive without its disk, whose areas PURGE drops and HIDE hides; a
// drive the table does not define tells nothing of its folders, and every run keeps its areas.
std::string area_drive_text(const std::string& drive, const AreaDrive& facts) {
  const std::string areas = areas_text(facts.areas);
  if (facts.state == DriveState::not_ready)
    return "areas: drive " + drive + " is not ready; PURGE would drop " + areas +
           ", HIDE would hide " + areas + ", a run without them keeps " +
           (facts.areas == 1 ? "it" : "them");
  return "areas: the drive table does not define drive " + drive +
         "; PURGE, HIDE and a run without them keep its " + areas +
         (facts.areas == 1 ? " as it is" : " as they are");
}

void check_area_drives(Check& check) {
  std::map<std::string, AreaDrive> drives;
  for (const AreaRecord& record : check.records) {
    const auto [it, added] =
        drives.try_emplace(dos_upper(drive_of_path(field_text(record.download_path))));
    std::string why;
    if (added) it->second.state = drive_state(it->first, why);
    ++it->second.areas;
  }
  for (const auto& [drive, facts] : drives)
    if (facts.state != DriveState::ready)
      add(check, FindingKind::warns, area_drive_text(drive, facts));
}

// Exactly "FILES." and three digits, so FILES.001 counts and FILES.BBS does not.
bool is_list_name(const std::string& name) {
  if (name.size() != 9 || name.compare(0, 6, "FILES.") != 0) return false;
  for (size_t i = 6; i < 9; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

int list_names_in(const std::string& dir) {
  DirSearch search;
  DirEntry entry;
  int count = 0;
  for (Status status = find_first(dir + "\\FILES.*", mask_files, search, entry);
       status == status_ok; status = find_next(search, entry))
    count += is_list_name(entry.name) ? 1 : 0;
  return count;
}

void check_list_folders(Check& check) {
  // A set, so a folder shared by many areas is searched and reported once.
  std::set<std::string> folders;
  for (const AreaRecord& record : check.records) {
    const std::string list = full_path(field_text(record.file_list));
    const size_t cut = list.rfind('\\');
    // Cutting at the last backslash turns "C:\BBS\FILES.001" into "C:\BBS", and "C:\FILES.001"
    // into "C:", to which list_names_in adds the backslash again.
    if (!list.empty() && cut != std::string::npos) folders.insert(list.substr(0, cut));
  }
  for (const std::string& dir : folders) {
    const int count = list_names_in(dir);
    // 900 names pass without a word; 901 warn.
    if (count > list_names_near_full)
      add(check, FindingKind::warns,
          "list folder " + dir + " holds " + std::to_string(count) +
              " of its 1000 FILES.nnn names");
  }
}

Status check_board(Check& check, const Settings& settings) {
  check_settings_source(check, settings);
  check_mount_lines(check, settings);
  std::string message;
  // A working folder on no drive stops a run only when no system directory stands in for it,
  // which check_system_directory decides as the run does.
  if (!start_file_system(settings.drives, message) && settings.system.empty()) {
    add(check, FindingKind::stops, message);
    return status_ok;
  }
  check_drives(check);
  if (!check_system_directory(check)) return status_ok;
  check_lock(check);
  check_unfinished_commits(check);
  if (Status status = check_area_files(check)) return status;
  check_area_drives(check);
  check_list_folders(check);
  return status_ok;
}

}  // namespace

// The kind serves as index into prefixes and counts, so fine, warns and stops must keep the values
// 0, 1 and 2. With one problem and two warnings the last line reads "1 problem, 2 warnings: a run
// would stop".
std::string setup_report_text(const std::vector<Finding>& findings) {
  static const char* const prefixes[] = {"ok: ", "warning: ", "problem: "};
  std::string text;
  int counts[3] = {0, 0, 0};
  for (const Finding& finding : findings) {
    const int kind = static_cast<int>(finding.kind);
    ++counts[kind];
    text += prefixes[kind] + finding.text + "\n";
  }
  const auto count = [](int n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
  };
  text += count(counts[2], "problem") + ", " + count(counts[1], "warning") + ": " +
          (counts[2] ? "a run would stop" : "nothing stops a run") + "\n";
  return text;
}

Status check_setup(const HostOptions& host, int& exit_code) {
  Check check;
  Settings settings;
  std::string fault;
  if (!read_settings(settings_options(host), settings, fault)) {
    add(check, FindingKind::stops, "settings: " + fault);
  } else {
    set_run_settings(settings);
    // Every change of a file stops at the folder backend, whatever the checks below reach.
    start_dry_run();
    if (Status status = check_board(check, settings)) return status;
  }
  // A finding quotes configuration lines, mount paths, drive roots and labels, which a board
  // user may have written; on a terminal their control characters are shown, not obeyed.
  for (Finding& finding : check.findings) finding.text = shown_on_stdout(finding.text);
  console_write(setup_report_text(check.findings));
  exit_code = 0;
  for (const Finding& finding : check.findings)
    if (finding.kind == FindingKind::stops) exit_code = 1;
  return status_ok;
}

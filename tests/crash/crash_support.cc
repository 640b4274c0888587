#include "crash/crash_support.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace crash {

// ---- host files -------------------------------------------------------------------------

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_bytes(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

FolderFiles read_folder(const std::string& host_dir) {
  FolderFiles files;
  for (const auto& entry : fs::directory_iterator(host_dir)) {
    if (!entry.is_regular_file()) continue;
    files[entry.path().filename().string()] = read_bytes(entry.path().string());
  }
  const fs::path disk = fs::path(host_dir) / disk_folder;
  std::error_code none;
  if (!fs::is_directory(disk, none)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(disk))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), host_dir).string()] = read_bytes(entry.path().string());
  return files;
}

void place_folder(const std::string& host_dir, const FolderFiles& files) {
  fs::remove_all(host_dir);
  fs::create_directories(host_dir);
  for (const auto& [name, bytes] : files) write_bytes(host_dir + "/" + name, bytes);
}

namespace {

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool find_file(const FolderFiles& files, const std::string& dos_name, std::string& bytes) {
  for (const auto& [name, contents] : files) {
    if (upper(name) != upper(dos_name)) continue;
    bytes = contents;
    return true;
  }
  return false;
}

std::vector<std::string> case_twins(const FolderFiles& files) {
  std::map<std::string, int> seen;
  for (const auto& entry : files) ++seen[upper(entry.first)];
  std::vector<std::string> twins;
  for (const auto& entry : files)
    if (seen[upper(entry.first)] > 1) twins.push_back(entry.first);
  return twins;
}

std::vector<std::string> staged_files(const FolderFiles& files) {
  std::vector<std::string> staged;
  for (const auto& entry : files)
    if (starts_with(entry.first.substr(entry.first.rfind('/') + 1), ".veskado-"))
      staged.push_back(entry.first);
  return staged;
}

// ---- area files, read back independently -------------------------------------------------

namespace {

constexpr size_t record_size = 640;
constexpr size_t entry_size = 22;

std::string field_text(const std::string& dat, size_t k, size_t offset, size_t width) {
  const std::string field = dat.substr(k * record_size + offset, width);
  return field.substr(0, field.find('\0'));
}

int u16_at(const std::string& bytes, size_t offset) {
  return static_cast<unsigned char>(bytes[offset]) |
         (static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

}  // namespace

AreaSummary summarize(const std::string& dat, const std::string& idx) {
  AreaSummary summary;
  summary.records = dat.size() / record_size;
  if (dat.size() % record_size != 0) {
    summary.fault = "SysFile.Dat of " + std::to_string(dat.size()) + " bytes ends in a torn record";
    return summary;
  }
  if (idx.size() != summary.records * entry_size) {
    summary.fault = "SysFile.Idx of " + std::to_string(idx.size()) + " bytes for " +
                    std::to_string(summary.records) + " records";
    return summary;
  }
  for (size_t k = 0; k < summary.records; ++k) {
    const std::string record = dat.substr(k * record_size, record_size);
    // Level, the four bytes at 206, the thirteen at 235, number and group, in that order.
    const std::string wanted = record.substr(205, 1) + record.substr(206, 4) +
                               record.substr(235, 13) + record.substr(70, 2) +
                               record.substr(203, 2);
    if (idx.compare(k * entry_size, entry_size, wanted) != 0) {
      summary.fault = "index entry " + std::to_string(k) + " does not repeat its record";
      return summary;
    }
  }
  return summary;
}

std::string area_name(const std::string& dat, size_t k) {
  return field_text(dat, k, 0, 70);
}
std::string area_path(const std::string& dat, size_t k) {
  return field_text(dat, k, 112, 40);
}
int area_number(const std::string& dat, size_t k) {
  return u16_at(dat, k * record_size + 70);
}

// ---- processes --------------------------------------------------------------------------

namespace {

// Under strace every system call of the program stops it and wakes strace, and back: with the
// two on different CPUs each of those wake-ups crosses CPUs, which on a virtual machine costs
// many times the call itself and made a traced run several times slower on an idle machine of
// many CPUs than on a busy one of two. A fresh process starts on the CPU the scheduler found
// least busy, so the traced runs of parallel tests still spread over the machine.
void stay_on_this_cpu() {
  const int cpu = sched_getcpu();
  if (cpu < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  sched_setaffinity(0, sizeof one, &one);
}

[[noreturn]] void exec_child(const std::vector<std::string>& argv, const std::string& cwd,
                             const Env& env) {
  // As a shell starts a command: the signals the program must meet are at their defaults and
  // unblocked, whatever the test runner set for itself.
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (chdir(cwd.c_str()) != 0) _exit(126);
  std::vector<std::string> env_text = {"PATH=/usr/bin:/bin"};
  for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> arg_pointers;
  for (auto& a : args) arg_pointers.push_back(a.data());
  arg_pointers.push_back(nullptr);
  if (args[0] == strace_path()) stay_on_this_cpu();
  execve(args[0].c_str(), arg_pointers.data(), envp.data());
  _exit(127);
}

void redirect(const char* path, int flags, int fd) {
  const int opened = open(path, flags | O_CLOEXEC, 0644);
  if (opened < 0) _exit(125);
  dup2(opened, fd);
}

}  // namespace

Started start_program(const std::vector<std::string>& argv, const std::string& cwd, const Env& env,
                      const std::string& scratch, const std::string& tag, int out_fd) {
  Started started;
  started.out_path = scratch + "/" + tag + ".out";
  started.err_path = scratch + "/" + tag + ".err";
  fs::create_directories(scratch);
  const int pid = fork();
  if (pid == 0) {
    redirect("/dev/null", O_RDONLY, 0);
    if (out_fd >= 0)
      dup2(out_fd, 1);
    else
      redirect(started.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 1);
    redirect(started.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 2);
    exec_child(argv, cwd, env);
  }
  started.pid = pid;
  return started;
}

Outcome wait_program(const Started& started) {
  Outcome outcome;
  int status = 0;
  if (started.pid < 0 || waitpid(started.pid, &status, 0) != started.pid) return outcome;
  if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  outcome.out = read_bytes(started.out_path);
  outcome.err = read_bytes(started.err_path);
  return outcome;
}

Outcome run_program(const std::vector<std::string>& argv, const std::string& cwd, const Env& env,
                    const std::string& scratch) {
  return wait_program(start_program(argv, cwd, env, scratch, "run"));
}

std::string strace_path() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"})
    if (access(path, X_OK) == 0) return path;
  return "";
}

// ---- the board --------------------------------------------------------------------------

namespace {

constexpr int old_area_count = 2000;

std::string four_digits(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d", n);
  return text;
}

void put16(std::string& bytes, size_t offset, int value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void put_text(std::string& bytes, size_t offset, const std::string& text) {
  bytes.replace(offset, text.size(), text);
}

// Every tenth folder is empty, for PURGE; every 25th area repeats the path of the area seven
// before it (every other time in small letters), for DUPES.
bool is_duplicate(int i) {
  return i % 25 == 24;
}
bool is_empty_folder(int i) {
  return i % 10 == 3;
}

// Fifty areas to a folder, as a disk of many areas is laid out.
std::string folder_name(int i) {
  return "FILES\\G" + four_digits(i / 50).substr(2) + "\\A" + four_digits(i);
}
std::string folder_path(int i) {
  return "C:\\" + folder_name(i) + "\\";
}

std::string download_path(int i) {
  if (!is_duplicate(i)) return folder_path(i);
  std::string path = folder_path(i - 7);
  if (i % 50 == 49)
    for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return path;
}

// Names in no particular order, so SORT:N moves nearly every area.
std::string area_title(int i) {
  uint32_t h = static_cast<uint32_t>(i + 1) * 2654435761u;
  std::string code;
  for (int k = 0; k < 5; ++k) code += static_cast<char>('A' + (h >> (5 * k)) % 26);
  return "Files " + code + " " + four_digits(i);
}

std::string old_record(int i) {
  std::string r(record_size, '\0');
  put_text(r, 0, area_title(i));
  put16(r, 70, i + 1);
  put_text(r, 112, download_path(i));
  if (i % 9 == 0) put_text(r, 152, "C:\\LISTS\\A" + four_digits(i) + ".LST");
  r[202] = static_cast<char>(i % 5 == 0 ? 0x21 : 0);
  put16(r, 203, i % 7);
  r[205] = static_cast<char>(i % 97 == 5 ? 192 : 64);
  r[210] = 48;
  r[215] = 80;
  // Bytes this system never sets travel with the record; give them something of their own.
  for (size_t offset : {206, 211, 216, 235, 248, 534})
    for (size_t k = 0; k < 4; ++k) r[offset + k] = static_cast<char>(1 + (i + k + offset) % 250);
  return r;
}

std::string index_entry(const std::string& r) {
  return r.substr(205, 1) + r.substr(206, 4) + r.substr(235, 13) + r.substr(70, 2) +
         r.substr(203, 2);
}

void area_files(int count, std::string& dat, std::string& idx) {
  for (int i = 0; i < count; ++i) {
    const std::string r = old_record(i);
    dat += r;
    idx += index_entry(r);
  }
}

// Twenty new folders, a line for a path the board has already and one in small letters,
// which the rebuild registers in capitals, so every run imports it again.
std::string import_list() {
  std::string text;
  for (int n = 1; n <= 20; ++n)
    text += "C:\\FILES\\I" + four_digits(n) + "\\,Imported area " + std::to_string(n) + "\r\n";
  text += "C:\\FILES\\G00\\A0005\\,Known already\r\n";
  text += "c:\\files\\lower\\,Small letters\r\n";
  return text;
}

void build_folders(const Board& board) {
  for (int i = 0; i < old_area_count; ++i) {
    if (is_duplicate(i)) continue;
    std::string folder = board.drive_c + "/" + folder_name(i);
    std::replace(folder.begin(), folder.end(), '\\', '/');
    fs::create_directories(folder);
    if (!is_empty_folder(i)) write_bytes(folder + "/README.TXT", "area " + std::to_string(i));
  }
  for (int n = 1; n <= 20; ++n)
    write_bytes(board.drive_c + "/FILES/I" + four_digits(n) + "/NEW.ZIP", "zip");
  write_bytes(board.drive_c + "/FILES/LOWER/LOW.ZIP", "zip");
}

const char* const disk_lists_folders[] = {"GAMES", "GAMES/DOS", "TOOLS", "TOOLS/ARC", "TEXT"};

// The disk E: the job scans: five folders whose lists name ONE.ZIP, which TWO.ZIP has joined
// since, and one without a list.
FolderFiles disk_files() {
  FolderFiles files;
  for (const char* folder : disk_lists_folders) {
    const std::string at = std::string(disk_folder) + "/" + folder + "/";
    files[at + "FILES.BBS"] = "ONE.ZIP  a file\r\n";
    files[at + "ONE.ZIP"] = "zip";
    files[at + "TWO.ZIP"] = "zip";
  }
  files[std::string(disk_folder) + "/EMPTY/NOTE.TXT"] = "no list here";
  return files;
}

std::vector<std::string> disk_list_paths() {
  std::vector<std::string> paths;
  for (const char* folder : disk_lists_folders)
    paths.push_back(std::string(disk_folder) + "/" + folder + "/FILES.BBS");
  return paths;
}

}  // namespace

const std::vector<std::string> board_files = {"SYSFILE.DAT", "SYSFILE.IDX", "SYSFILE._DA",
                                              "SYSFILE._ID", "VESKADO.IMP"};
const std::vector<std::string> disk_lists = disk_list_paths();

Env Board::env_for(const std::string& system_dos) const {
  std::string system_host = system_dos.substr(2);
  std::replace(system_host.begin(), system_host.end(), '\\', '/');
  // Under strace a sanitizer build cannot look for leaks (the leak checker refuses to run
  // beside ptrace and fails the run), so the traced runs leave that check out.
  return {{"VESKADO_DRIVES",
           "C=" + drive_c + ";E=" + drive_c + system_host + "/" + disk_folder + "|CRASHDISK"},
          {"VEMU", system_dos},
          {"VESKADO_UPDATE_LISTS", "yes"},
          {"ASAN_OPTIONS", "detect_leaks=0"}};
}

std::vector<std::string> job_arguments() {
  return {"E:\\", "PURGE", "DUPES", "IMPORT", "SORT:N", "EXPORT"};
}

namespace {

// The board as build_board lays it out, without a file written.
void lay_out_board(Board& board, const std::string& root) {
  board.root = root;
  board.drive_c = root + "/c";
  board.program = VESKADO_BINARY;
  std::string dat, idx, old_dat, old_idx;
  area_files(old_area_count, dat, idx);
  area_files(old_area_count / 2, old_dat, old_idx);
  // Host spellings as the board's other programs left them, not the program's own.
  board.before = {{"SysFile.Dat", dat},           {"SysFile.Idx", idx},
                  {"SysFile._Da", old_dat},       {"SysFile._Id", old_idx},
                  {"Veskado.Imp", import_list()}, {"BBS.CFG", "not an area file"}};
  board.before.merge(disk_files());
}

// Where the n-th trial of the board's current trial folder goes.
Trial trial_at(const Board& board, int n) {
  const std::string name = "T" + four_digits(n);
  Trial trial;
  trial.host_dir = board.drive_c + "/B/" + board.trials + "/" + name;
  trial.dos_dir = "C:\\B\\" + board.trials + "\\" + name;
  trial.scratch = board.root + "/scratch/" + board.trials + "/" + name;
  return trial;
}

}  // namespace

void build_board(Board& board, const std::string& root) {
  lay_out_board(board, root);
  build_folders(board);
}

Trial new_trial(Board& board, const FolderFiles& files) {
  const Trial trial = trial_at(board, board.next_trial++);
  place_folder(trial.host_dir, files);
  fs::create_directories(trial.scratch);
  return trial;
}

std::vector<std::string> job_command(const Board& board) {
  std::vector<std::string> argv = {board.program};
  for (const std::string& a : job_arguments()) argv.push_back(a);
  return argv;
}

std::vector<std::string> traced_command(const Board& board, const SyscallPoint& point,
                                        const std::string& action, int last) {
  return traced_command(job_command(board), point, action, last);
}

std::vector<std::string> traced_command(const std::vector<std::string>& command,
                                        const SyscallPoint& point, const std::string& action,
                                        int last) {
  std::string when = std::to_string(point.rank);
  if (last > point.rank) when += ".." + std::to_string(last);
  // No --seccomp-bpf here: with it, strace 6.1 counts the calls but never tampers with them.
  std::vector<std::string> argv = {strace_path(),
                                   "-f",
                                   "-qq",
                                   "-o",
                                   "/dev/null",
                                   "-e",
                                   "trace=" + point.name,
                                   "-e",
                                   "inject=" + point.name + ":" + action + ":when=" + when,
                                   "--"};
  for (const std::string& a : command) argv.push_back(a);
  return argv;
}

Outcome run_job(const Board& board, const Trial& trial) {
  return run_program(job_command(board), board.drive_c, board.env_for(trial.dos_dir),
                     trial.scratch);
}

namespace {

std::vector<std::string> changed_files() {
  std::vector<std::string> names = board_files;
  names.insert(names.end(), disk_lists.begin(), disk_lists.end());
  return names;
}

}  // namespace

FolderFiles board_part(const FolderFiles& files) {
  FolderFiles part;
  for (const std::string& name : changed_files()) {
    std::string bytes;
    if (find_file(files, name, bytes)) part[name] = bytes;
  }
  return part;
}

// ---- traces -----------------------------------------------------------------------------

namespace {

const char* const traced_calls =
    "write,pwrite64,writev,pwritev,pwritev2,openat,?open,?creat,?rename,renameat,renameat2,"
    "?link,linkat,?unlink,unlinkat,fsync,fdatasync,sync_file_range,syncfs,sync,ftruncate,"
    "?truncate,fallocate,copy_file_range,sendfile,?mkdir,mkdirat,?symlink,symlinkat";

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Past the closing quote of the quoted text whose opening quote is at `at`.
size_t past_quoted(const std::string& text, size_t at) {
  for (size_t k = at + 1; k < text.size(); ++k) {
    if (text[k] == '\\')
      ++k;
    else if (text[k] == '"')
      return k + 1;
  }
  return text.size();
}

// The arguments of a call, split at the commas between them; `text` starts after the opening
// parenthesis and `end` is set to the closing one. A descriptor's "<path>", a structure, an
// array and a quoted text are each kept whole.
std::vector<std::string> split_arguments(const std::string& text, size_t& end) {
  std::vector<std::string> args;
  int depth = 0;
  size_t from = 0;
  for (end = 0; end < text.size(); ++end) {
    const char c = text[end];
    if (c == '"') {
      end = past_quoted(text, end) - 1;
    } else if (c == '<' || c == '{' || c == '[' || c == '(') {
      ++depth;
    } else if (c == '>' || c == '}' || c == ']' || c == ')') {
      if (depth == 0) break;  // only the call's own parenthesis closes at depth 0
      --depth;
    } else if (c == ',' && depth == 0) {
      args.push_back(trimmed(text.substr(from, end - from)));
      from = end + 1;
    }
  }
  const std::string last = trimmed(text.substr(from, end - from));
  if (!last.empty() || !args.empty()) args.push_back(last);
  return args;
}

// The text of a quoted argument as strace escapes it: a backslash before a character, or
// before up to three octal digits for a byte.
std::string unquoted(const std::string& arg) {
  std::string text;
  for (size_t k = 1; k + 1 < arg.size() && arg[k] != '"'; ++k) {
    if (arg[k] != '\\' || k + 2 >= arg.size()) {
      text += arg[k];
      continue;
    }
    ++k;
    if (arg[k] < '0' || arg[k] > '7') {
      text += arg[k] == 'n' ? '\n' : arg[k] == 't' ? '\t' : arg[k];
      continue;
    }
    int byte = 0;
    for (int digits = 0; digits < 3 && arg[k] >= '0' && arg[k] <= '7'; ++digits, ++k)
      byte = byte * 8 + (arg[k] - '0');
    --k;
    text += static_cast<char>(byte);
  }
  return text;
}

std::string normal_path(const std::string& path) {
  std::string normal = fs::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

std::string folder_of(const std::string& path) {
  return fs::path(path).parent_path().string();
}

std::string base_name(const std::string& path) {
  return fs::path(path).filename().string();
}

// One call from its line, once the process number is off: false for what is no call (a
// signal, an exit).
bool parse_call(const std::string& text, TracedCall& call) {
  const size_t paren = text.find('(');
  if (paren == std::string::npos || paren == 0) return false;
  call.name = text.substr(0, paren);
  for (char c : call.name)
    if (!std::islower(static_cast<unsigned char>(c)) &&
        !std::isdigit(static_cast<unsigned char>(c)) && c != '_')
      return false;
  size_t end = 0;
  const std::string rest = text.substr(paren + 1);
  call.args = split_arguments(rest, end);
  const size_t equals = rest.find('=', end);
  const std::string result = equals == std::string::npos ? "?" : trimmed(rest.substr(equals + 1));
  call.failed = result.empty() || result[0] == '-' || result[0] == '?';
  return true;
}

bool opens_for_change(const TracedCall& call) {
  for (const std::string& arg : call.args)
    for (const char* flag : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC"})
      if (arg.find(flag) != std::string::npos) return true;
  return false;
}

bool names_paths(const std::string& call) {
  for (const char* kind : {"open", "creat", "rename", "link", "mkdir", "truncate"})
    if (call.find(kind) != std::string::npos) return call != "ftruncate";
  return false;
}

}  // namespace

std::vector<TracedCall> parse_trace(const std::string& text) {
  std::vector<TracedCall> calls;
  std::map<std::string, int> ranks;
  std::map<std::string, std::string> unfinished;  // by process
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t digits = line.find_first_not_of("0123456789");
    std::string pid = line.substr(0, digits);
    std::string rest = digits == std::string::npos ? "" : line.substr(digits);
    rest = rest.substr(std::min(rest.size(), rest.find_first_not_of(' ')));
    const size_t cut = rest.find(" <unfinished ...>");
    if (cut != std::string::npos) {
      unfinished[pid] = rest.substr(0, cut);
      continue;
    }
    if (starts_with(rest, "<... ")) {
      const size_t resumed = rest.find(" resumed>");
      if (resumed == std::string::npos || !unfinished.count(pid)) continue;
      rest = unfinished[pid] + rest.substr(resumed + 9);
      unfinished.erase(pid);
    }
    TracedCall call;
    if (!parse_call(rest, call)) continue;
    call.rank = ++ranks[call.name];
    calls.push_back(call);
  }
  return calls;
}

std::string descriptor_path(const TracedCall& call, size_t k) {
  if (k >= call.args.size()) return "";
  const std::string& arg = call.args[k];
  const size_t open = arg.find('<');
  const size_t close = arg.rfind('>');
  if (arg.empty() || arg[0] == '"' || open == std::string::npos || close < open) return "";
  return arg.substr(open + 1, close - open - 1);
}

std::vector<std::string> call_paths(const TracedCall& call, const std::string& cwd) {
  std::vector<std::string> paths;
  for (size_t k = 0; k < call.args.size(); ++k) {
    if (call.args[k].empty() || call.args[k][0] != '"') continue;
    std::string path = unquoted(call.args[k]);
    if (path.empty() || path[0] != '/') {
      const std::string base = k > 0 ? descriptor_path(call, k - 1) : "";
      path = (base.empty() ? cwd : base) + "/" + path;
    }
    paths.push_back(normal_path(path));
  }
  return paths;
}

namespace {

// The point of a file-changing call below `drive_c`, which is also the run's working folder;
// false for any other call.
bool change_point(const TracedCall& call, const std::string& drive_c, SyscallPoint& point) {
  point.name = call.name;
  point.rank = call.rank;
  if (names_paths(call.name)) {
    const std::vector<std::string> paths = call_paths(call, drive_c);
    point.target = paths.empty() ? "" : paths[0];
    point.new_name = paths.size() > 1 ? paths[1] : "";
  } else {
    point.target = descriptor_path(call, 0);
  }
  if (call.name.find("open") != std::string::npos && !opens_for_change(call)) return false;
  if (!starts_with(point.target, drive_c + "/")) return false;
  point.on_folder = fs::is_directory(point.target);
  return true;
}

}  // namespace

namespace {

std::string trace_file(const Trial& trial) {
  return trial.scratch + "/job.trace";
}

JobTrace read_trace(const Board& board, const std::string& path) {
  JobTrace job;
  job.calls = parse_trace(read_bytes(path));
  for (const TracedCall& call : job.calls) {
    SyscallPoint point;
    if (change_point(call, board.drive_c, point)) job.points.push_back(point);
  }
  return job;
}

}  // namespace

JobTrace trace_job(Board& board) {
  return trace_run(board, new_trial(board, board.before), job_command(board));
}

JobTrace trace_run(const Board& board, const Trial& trial,
                   const std::vector<std::string>& command) {
  std::vector<std::string> argv = {strace_path(),
                                   "-f",
                                   "--seccomp-bpf",
                                   "-qq",
                                   "-y",
                                   "-o",
                                   trace_file(trial),
                                   "-e",
                                   std::string("trace=") + traced_calls,
                                   "--"};
  for (const std::string& a : command) argv.push_back(a);
  const Outcome outcome =
      run_program(argv, board.drive_c, board.env_for(trial.dos_dir), trial.scratch);
  if (outcome.exit_code != 0) return JobTrace();
  return read_trace(board, trace_file(trial));
}

// ---- the order of the commit --------------------------------------------------------------

namespace {

// The files of a trace followed through their names: which file each host path holds, and
// when (by index into the calls) each file was last changed and last flushed, each folder
// last renamed into and last flushed; -1 for never.
struct FileTracks {
  std::map<std::string, size_t> file_at;
  std::vector<long> changed, flushed;
  std::map<std::string, long> folder_flushed;
  std::map<std::string, long> renamed_into;
  long all_flushed = -1;  // sync or syncfs: the board lies on one file system
};

size_t new_file(FileTracks& tracks, const std::string& path) {
  tracks.changed.push_back(-1);
  tracks.flushed.push_back(-1);
  return tracks.file_at[path] = tracks.changed.size() - 1;
}

// The file at `path`; one first met there was there before the run.
size_t file_of(FileTracks& tracks, const std::string& path) {
  auto found = tracks.file_at.find(path);
  return found != tracks.file_at.end() ? found->second : new_file(tracks, path);
}

bool is_staged(const std::string& path) {
  return starts_with(base_name(path), ".veskado-");
}

bool has_flag(const TracedCall& call, const char* flag) {
  for (const std::string& arg : call.args)
    if (arg.find(flag) != std::string::npos) return true;
  return false;
}

// The descriptor a call writes through, or -1 when it writes through none.
int written_descriptor(const std::string& name) {
  for (const char* writes :
       {"write", "pwrite64", "writev", "pwritev", "pwritev2", "ftruncate", "fallocate", "sendfile"})
    if (name == writes) return 0;
  return name == "copy_file_range" ? 2 : -1;
}

void track_open(FileTracks& tracks, const TracedCall& call, const std::vector<std::string>& paths,
                long at) {
  if (paths.empty()) return;
  const bool creates =
      call.name == "creat" || (has_flag(call, "O_CREAT") && has_flag(call, "O_EXCL"));
  if (creates)
    tracks.changed[new_file(tracks, paths.back())] = at;
  else if (has_flag(call, "O_TRUNC"))
    tracks.changed[file_of(tracks, paths.back())] = at;
}

void track_rename(FileTracks& tracks, const TracedCall& call, const std::vector<std::string>& paths,
                  long at, CommitOrder& order) {
  if (paths.size() < 2) return;
  const std::string& from = paths[0];
  const std::string& to = paths[1];
  const size_t file = file_of(tracks, from);
  if (is_staged(from)) {
    order.staged_renames.push_back(to);
    const long flushed = std::max(tracks.flushed[file], tracks.all_flushed);
    if (tracks.changed[file] > flushed)
      order.faults.push_back(call.name + " #" + std::to_string(call.rank) + " of " +
                             base_name(from) + " over " + base_name(to) +
                             ": not flushed since it was last written, call " +
                             std::to_string(tracks.changed[file]) + " of the trace");
  }
  if (has_flag(call, "RENAME_EXCHANGE")) {
    tracks.file_at[from] = file_of(tracks, to);
  } else {
    tracks.file_at.erase(from);
  }
  tracks.file_at[to] = file;
  tracks.renamed_into[folder_of(to)] = at;
}

long folder_flush_time(const FileTracks& tracks, const std::string& folder) {
  const auto flushed = tracks.folder_flushed.find(folder);
  return std::max(tracks.all_flushed,
                  flushed == tracks.folder_flushed.end() ? -1 : flushed->second);
}

// A file the run wrote and erases once names changed beside it (a record of what the commit
// replaces) must outlast those changes on the disk: were its erase to reach the disk before
// the renames, a power cut between them would leave the renames half made and nothing to
// tell so.
void track_erase(FileTracks& tracks, const TracedCall& call, const std::string& path,
                 CommitOrder& order) {
  const auto file = tracks.file_at.find(path);
  const auto renamed = tracks.renamed_into.find(folder_of(path));
  if (file != tracks.file_at.end() && tracks.changed[file->second] >= 0 &&
      renamed != tracks.renamed_into.end() &&
      folder_flush_time(tracks, renamed->first) < renamed->second)
    order.faults.push_back(call.name + " #" + std::to_string(call.rank) + " of " + base_name(path) +
                           ", which the run wrote: the rename before it, call " +
                           std::to_string(renamed->second) + " of the trace, is not flushed yet");
  if (file != tracks.file_at.end()) tracks.file_at.erase(file);
}

void track_call(FileTracks& tracks, const TracedCall& call, const std::string& cwd, long at,
                CommitOrder& order) {
  const std::vector<std::string> paths = call_paths(call, cwd);
  const std::string& name = call.name;
  const int written = written_descriptor(name);
  if (written >= 0) {
    tracks.changed[file_of(tracks, descriptor_path(call, written))] = at;
  } else if (name == "truncate" && !paths.empty()) {
    tracks.changed[file_of(tracks, paths[0])] = at;
  } else if (name == "open" || name == "openat" || name == "creat") {
    track_open(tracks, call, paths, at);
  } else if (name == "fsync" || name == "fdatasync") {
    const std::string flushed = descriptor_path(call, 0);
    tracks.flushed[file_of(tracks, flushed)] = at;
    tracks.folder_flushed[flushed] = at;
  } else if (name == "sync" || name == "syncfs") {
    tracks.all_flushed = at;
  } else if (name.find("rename") == 0) {
    track_rename(tracks, call, paths, at, order);
  } else if (name.find("link") == 0 && paths.size() >= 2) {
    tracks.file_at[paths[1]] = file_of(tracks, paths[0]);
  } else if (name.find("unlink") == 0 && !paths.empty()) {
    track_erase(tracks, call, paths[0], order);
  }
}

}  // namespace

CommitOrder check_commit_order(const std::vector<TracedCall>& calls, const std::string& cwd) {
  CommitOrder order;
  FileTracks tracks;
  for (size_t k = 0; k < calls.size(); ++k)
    if (!calls[k].failed) track_call(tracks, calls[k], cwd, static_cast<long>(k), order);
  for (const auto& [folder, last_rename] : tracks.renamed_into) {
    if (folder_flush_time(tracks, folder) < last_rename)
      order.faults.push_back("the folder " + folder +
                             " is not flushed after its last rename, call " +
                             std::to_string(last_rename) + " of the trace");
  }
  return order;
}

std::string describe(const SyscallPoint& point) {
  return point.name + " #" + std::to_string(point.rank) + " (" + point.target + ")";
}

std::vector<SyscallPoint> spread(const std::vector<SyscallPoint>& points, size_t count) {
  if (points.size() <= count || count < 2) return points;
  std::vector<SyscallPoint> chosen;
  for (size_t k = 0; k < count; ++k)
    chosen.push_back(points[k * (points.size() - 1) / (count - 1)]);
  return chosen;
}

bool long_sweep() {
  const char* value = std::getenv("VESKADO_LONG_SWEEP");
  return value && std::string(value) == "1";
}

namespace {

bool is_write(const SyscallPoint& point) {
  return point.name.find("write") == 0;
}

}  // namespace

size_t commit_begins(const std::vector<SyscallPoint>& points) {
  for (size_t k = 0; k < points.size(); ++k)
    if (points[k].name.find("rename") == 0 && starts_with(base_name(points[k].target), ".veskado-"))
      return k;
  return points.size();
}

std::vector<SyscallPoint> sweep_points(const std::vector<SyscallPoint>& points) {
  if (long_sweep()) return points;
  const size_t commit = commit_begins(points);
  std::vector<SyscallPoint> chosen, early_writes;
  for (size_t k = 0; k < points.size(); ++k)
    (is_write(points[k]) && k < commit ? early_writes : chosen).push_back(points[k]);
  for (const SyscallPoint& point : spread(early_writes, 10)) chosen.push_back(point);
  return chosen;
}

std::vector<std::string> commit_renames(const std::vector<TracedCall>& calls,
                                        const std::string& cwd) {
  std::vector<std::string> names;
  for (const TracedCall& call : calls) {
    if (call.failed || call.name.find("rename") != 0) continue;
    const std::vector<std::string> paths = call_paths(call, cwd);
    // A staged file stands beside the name it takes.
    if (paths.size() == 2 && starts_with(base_name(paths[0]), ".veskado-") &&
        folder_of(paths[0]) == folder_of(paths[1]))
      names.push_back(upper(base_name(paths[1])));
  }
  return names;
}

void expect_commit_sequence(const std::vector<TracedCall>& calls, const std::string& cwd,
                            const std::string& when) {
  const std::vector<std::string> wanted = {"SYSFILE._ID", "SYSFILE._DA", "VESKADO.IMP",
                                           "SYSFILE.DAT", "SYSFILE.IDX"};
  std::vector<std::string> renamed;
  for (const std::string& name : commit_renames(calls, cwd))
    if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) renamed.push_back(name);
  EXPECT_EQ(renamed, wanted) << when << ": the commit renamed the board files out of order";
  // SysFile.Idx goes in at the call after SysFile.Dat's, with nothing between them.
  for (size_t k = 0; k + 1 < calls.size(); ++k) {
    if (commit_renames({calls[k]}, cwd) != std::vector<std::string>{"SYSFILE.DAT"}) continue;
    EXPECT_EQ(commit_renames({calls[k + 1]}, cwd), std::vector<std::string>{"SYSFILE.IDX"})
        << when << ": the call after the rename of SysFile.Dat is " << calls[k + 1].name
        << ", not the rename of SysFile.Idx";
  }
}

// ---- generations, read back independently --------------------------------------------------

namespace {

std::string generations_of(const std::string& host_dir) {
  return host_dir + "/.veskado.generations";
}

}  // namespace

std::vector<int> generation_numbers(const std::string& host_dir) {
  std::vector<int> numbers;
  std::error_code missing;
  for (const auto& entry : fs::directory_iterator(generations_of(host_dir), missing)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory() && !name.empty() && name[0] != '0' &&
        name.find_first_not_of("0123456789") == std::string::npos)
      numbers.push_back(std::stoi(name));
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

FolderFiles generation_files(const std::string& host_dir, int number) {
  return read_folder(generations_of(host_dir) + "/" + std::to_string(number));
}

bool commit_stood(const FolderFiles& found, const FolderFiles& prior) {
  for (const std::string& name : staged_files(found))
    if (starts_with(name, ".veskado-undo.")) return false;
  std::string now;
  const FolderFiles part = board_part(prior);
  return find_file(found, "SYSFILE.DAT", now) && part.count("SYSFILE.DAT") &&
         now != part.at("SYSFILE.DAT");
}

namespace {

bool holds_pair(const FolderFiles& files, const char* dat_name, const char* idx_name,
                const std::string& dat, const std::string& idx) {
  std::string d, i;
  return find_file(files, dat_name, d) && find_file(files, idx_name, i) && d == dat && i == idx;
}

}  // namespace

void expect_state_kept(const std::string& host_dir, const KilledRun& killed,
                       const std::string& next_command, const std::string& when) {
  const FolderFiles prior = board_part(killed.prior);
  const std::string& dat = prior.at("SYSFILE.DAT");
  const std::string& idx = prior.at("SYSFILE.IDX");
  const FolderFiles now = read_folder(host_dir);
  std::vector<std::string> places;
  if (holds_pair(now, "SYSFILE.DAT", "SYSFILE.IDX", dat, idx)) places.push_back("live");
  if (holds_pair(now, "SYSFILE._DA", "SYSFILE._ID", dat, idx)) places.push_back("back-ups");
  const std::vector<int> numbers = generation_numbers(host_dir);
  for (int number : numbers)
    if (holds_pair(generation_files(host_dir, number), "SYSFILE.DAT", "SYSFILE.IDX", dat, idx))
      places.push_back("generation " + std::to_string(number));
  EXPECT_FALSE(places.empty()) << when << ": the SysFile.Dat and SysFile.Idx of before the "
                               << "killed run are in no file";

  // One generation for the killed run when its commit stood, one for the next run, numbered
  // on from those before; the first of them holds the state before the killed run, and its
  // about file names the run that replaced that state.
  const int first = killed.prior_generations + 1;
  std::vector<int> wanted;
  for (int n = 1; n <= first + (killed.stood ? 1 : 0); ++n) wanted.push_back(n);
  ASSERT_EQ(numbers, wanted) << when << ": the generations after the next run"
                             << (killed.stood ? " (the killed run's commit stood)" : "");
  const FolderFiles kept = generation_files(host_dir, first);
  EXPECT_TRUE(holds_pair(kept, "SYSFILE.DAT", "SYSFILE.IDX", dat, idx))
      << when << ": generation " << first << " does not hold the state before the killed run";
  const std::string command = killed.stood ? killed.command : next_command;
  const std::string about = kept.count("Generation") ? kept.at("Generation") : "";
  EXPECT_NE(about.find("\ncommand " + command + "\n"), std::string::npos)
      << when << ": generation " << first << " is not said to be of \"" << command
      << "\": " << about;
}

std::string command_text(const std::vector<std::string>& arguments) {
  std::string text = "veskado";
  for (const std::string& word : arguments) text += " " + word;
  return text;
}

// ---- the shared board --------------------------------------------------------------------

namespace {

// The board's own runs, in its trial folder "JOBTRACE": the traced one, then the reference run.
constexpr int trace_trial = 0;
constexpr int reference_trial = 1;

// One line for each file a board is made with: the test program, which lays the board out and
// reads the trace, the program it runs, and strace, which writes the trace. A line holds the
// file's size and a hash of its bytes, so that a rebuild of either program, or another strace,
// makes another key, whatever the file times say.
std::string board_key() {
  std::string key;
  for (const std::string& path :
       {std::string("/proc/self/exe"), std::string(VESKADO_BINARY), strace_path()}) {
    const std::string bytes = path.empty() ? "" : read_bytes(path);
    key += path + " " + std::to_string(bytes.size()) + " " +
           std::to_string(std::hash<std::string>{}(bytes)) + "\n";
  }
  return key;
}

std::string status_file(const Trial& trial) {
  return trial.scratch + "/status";
}

// A board's runs worth sharing: the trace and the reference run both succeeded.
bool runs_sound(const PreparedBoard& prepared) {
  return !prepared.job.points.empty() && prepared.reference.exit_code == 0;
}

// The trace and the reference run, made again in the board's own trial folder. They are
// shared, through the reference run's status written last, only when sound: a failure may
// lie with the machine rather than the build, so the next process tries again.
void make_runs(PreparedBoard& prepared) {
  Board& board = prepared.board;
  board.trials = "JOBTRACE";
  board.next_trial = 0;
  fs::remove_all(board.drive_c + "/B/" + board.trials);
  fs::remove_all(board.root + "/scratch/" + board.trials);
  prepared.job = trace_job(board);
  const Trial reference = new_trial(board, board.before);
  prepared.reference = run_job(board, reference);
  prepared.after = board_part(read_folder(reference.host_dir));
  if (runs_sound(prepared))
    write_bytes(status_file(reference), std::to_string(prepared.reference.exit_code) + " " +
                                            std::to_string(prepared.reference.signal));
}

// False when make_runs has left no sound runs to read.
bool read_runs(PreparedBoard& prepared) {
  const Board& board = prepared.board;
  const Trial reference = trial_at(board, reference_trial);
  std::istringstream status(read_bytes(status_file(reference)));
  if (!(status >> prepared.reference.exit_code >> prepared.reference.signal)) return false;
  std::error_code missing;
  if (!fs::is_directory(reference.host_dir, missing)) return false;
  prepared.reference.out = read_bytes(reference.scratch + "/run.out");
  prepared.reference.err = read_bytes(reference.scratch + "/run.err");
  prepared.after = board_part(read_folder(reference.host_dir));
  prepared.job = read_trace(board, trace_file(trial_at(board, trace_trial)));
  return runs_sound(prepared);
}

void lock_file(int fd, int operation) {
  while (flock(fd, operation) != 0 && errno == EINTR) {
  }
}

// Holds a shared lock on the board's "in-use" file for the rest of the process, so that no
// process of another build takes the board away from under it.
void hold_board(const std::string& root) {
  const int fd = open((root + "/in-use").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) lock_file(fd, LOCK_SH);
}

// Removes the boards of `base` other than `root` that no process holds: those of earlier
// builds, and any whose making was cut short.
void remove_unused_boards(const std::string& base, const std::string& root) {
  for (const auto& entry : fs::directory_iterator(base)) {
    const std::string path = entry.path().string();
    if (!entry.is_directory() || !starts_with(base_name(path), "board-") || path == root) continue;
    const int fd = open((path + "/in-use").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
    close(fd);
  }
}

// This process's trial folder, eight letters whatever its number: "P" and seven digits, which
// the largest process number Linux gives still fills.
std::string process_trials() {
  char name[16];
  std::snprintf(name, sizeof name, "P%07ld", static_cast<long>(getpid()));
  return name;
}

}  // namespace

PreparedBoard share_board(const std::string& given_base) {
  fs::create_directories(given_base);
  // strace names paths as the kernel resolves them, and the points are told apart by them.
  const std::string base = fs::canonical(given_base).string();
  const std::string key = board_key();
  char folder[32];
  std::snprintf(folder, sizeof folder, "/board-%016zx", std::hash<std::string>{}(key));
  const std::string root = base + folder;
  PreparedBoard prepared;
  Board& board = prepared.board;
  // Held only while the boards are looked at or made; it goes with its descriptor.
  const int lock = open((base + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock >= 0) lock_file(lock, LOCK_EX);
  if (read_bytes(root + "/key") == key) {
    lay_out_board(board, root);
  } else {
    fs::remove_all(root);
    build_board(board, root);
    write_bytes(root + "/key.new", key);
    fs::rename(root + "/key.new", root + "/key");
  }
  hold_board(root);
  remove_unused_boards(base, root);
  if (!read_runs(prepared)) make_runs(prepared);
  if (lock >= 0) close(lock);
  board.trials = process_trials();
  board.next_trial = 0;
  // A process of the same number may have kept its trials here after a failure.
  fs::remove_all(board.drive_c + "/B/" + board.trials);
  fs::remove_all(board.root + "/scratch/" + board.trials);
  return prepared;
}

// ---- the fixture ------------------------------------------------------------------------

namespace {

// The trials of this process go when it ends, unless a test failed on them.
struct BoardCleanup {
  Board* board = nullptr;
  bool keep = false;
  ~BoardCleanup() {
    if (!board || keep) return;
    std::error_code ignored;
    fs::remove_all(board->drive_c + "/B/" + board->trials, ignored);
    fs::remove_all(board->root + "/scratch/" + board->trials, ignored);
  }
} cleanup;

}  // namespace

Board* BoardTest::board = nullptr;
std::vector<TracedCall> BoardTest::calls;
std::vector<SyscallPoint> BoardTest::points;
Outcome BoardTest::reference_outcome;
FolderFiles BoardTest::after;
std::map<std::string, FolderFiles> BoardTest::results;
bool BoardTest::kept = false;

void BoardTest::SetUpTestSuite() {
  if (board) return;
  PreparedBoard prepared = share_board(VESKADO_CRASH_BOARD_DIR);
  board = new Board(std::move(prepared.board));
  cleanup.board = board;
  calls = std::move(prepared.job.calls);
  points = std::move(prepared.job.points);
  reference_outcome = std::move(prepared.reference);
  after = std::move(prepared.after);
}

void BoardTest::TearDownTestSuite() {}

void BoardTest::TearDown() {
  if (HasFailure() && !kept) {
    kept = cleanup.keep = true;
    std::fprintf(stderr, "board kept: %s, the trials of this test process in %s/B/%s\n",
                 board->root.c_str(), board->drive_c.c_str(), board->trials.c_str());
  }
}

FolderFiles BoardTest::job_result(const FolderFiles& files) {
  const FolderFiles start = board_part(files);
  std::string key;
  for (const auto& [name, bytes] : start) key += name + '\0' + bytes + '\0';
  auto cached = results.find(key);
  if (cached != results.end()) return cached->second;
  // The disk's files beside its lists, which no run changes.
  FolderFiles placed = start;
  for (const auto& [name, bytes] : board->before)
    if (name.rfind(std::string(disk_folder) + "/", 0) == 0) placed.emplace(name, bytes);
  Trial trial = new_trial(*board, placed);
  const Outcome outcome = run_job(*board, trial);
  EXPECT_EQ(outcome.exit_code, 0) << outcome.out << outcome.err;
  return results[key] = board_part(read_folder(trial.host_dir));
}

namespace {

bool same_file(const FolderFiles& a, const FolderFiles& b, const std::string& name) {
  return a.count(name) && b.count(name) && a.at(name) == b.at(name);
}

std::string size_of(const FolderFiles& files, const std::string& name) {
  return files.count(name) ? std::to_string(files.at(name).size()) + " bytes" : "missing";
}

}  // namespace

void expect_previous_kept(const FolderFiles& found, const FolderFiles& before,
                          const std::string& when) {
  const FolderFiles part = board_part(found);
  const FolderFiles prior = board_part(before);
  const std::pair<const char*, const char*> kept_pairs[] = {{"SYSFILE.DAT", "SYSFILE._DA"},
                                                            {"SYSFILE.IDX", "SYSFILE._ID"}};
  for (const auto& [live, backup] : kept_pairs) {
    if (!prior.count(live)) continue;
    const bool as_live = part.count(live) && part.at(live) == prior.at(live);
    const bool as_backup = part.count(backup) && part.at(backup) == prior.at(live);
    EXPECT_TRUE(as_live || as_backup)
        << when << ": the " << live << " of before the run is lost: " << live << " is "
        << size_of(part, live) << ", " << backup << " " << size_of(part, backup) << ", and neither "
        << "holds its " << prior.at(live).size() << " bytes";
  }
}

void BoardTest::expect_whole(const FolderFiles& found, const std::string& when) {
  const FolderFiles before = board_part(board->before);
  const FolderFiles part = board_part(found);
  // The back-ups may already hold what they back up; every other file its new contents.
  FolderFiles next = after;
  next["SYSFILE._DA"] = before.at("SYSFILE.DAT");
  next["SYSFILE._ID"] = before.at("SYSFILE.IDX");
  for (const std::string& name : changed_files()) {
    std::string fault;
    if (name == "SYSFILE.DAT" && part.count(name))
      fault =
          summarize(part.at(name), part.count("SYSFILE.IDX") ? part.at("SYSFILE.IDX") : "").fault;
    EXPECT_TRUE(same_file(part, before, name) || same_file(part, next, name))
        << when << ": " << name << " is neither its previous nor its new contents ("
        << size_of(part, name) << (fault.empty() ? "" : "; " + fault) << ")";
  }
  expect_previous_kept(found, board->before, when);
  EXPECT_EQ(case_twins(found), std::vector<std::string>{}) << when;
}

void BoardTest::expect_files(const FolderFiles& found, const FolderFiles& wanted,
                             const std::string& when) {
  const FolderFiles part = board_part(found);
  const FolderFiles want = board_part(wanted);
  for (const std::string& name : changed_files())
    EXPECT_TRUE(same_file(part, want, name))
        << when << ": " << name << " is not as it should be (" << size_of(want, name) << " wanted, "
        << size_of(part, name) << " found)";
}

void BoardTest::expect_unchanged(const FolderFiles& found, const std::string& when) {
  expect_files(found, board->before, when + ", against the files before the run");
  EXPECT_EQ(staged_files(found), std::vector<std::string>{}) << when;
  EXPECT_EQ(case_twins(found), std::vector<std::string>{}) << when;
}

void BoardTest::expect_committed(const FolderFiles& found, const std::string& when) {
  const FolderFiles before = board_part(board->before);
  FolderFiles next = after;
  next["SYSFILE._DA"] = before.at("SYSFILE.DAT");
  next["SYSFILE._ID"] = before.at("SYSFILE.IDX");
  expect_files(found, next, when + ", against an uninterrupted run");
  EXPECT_EQ(staged_files(found), std::vector<std::string>{}) << when;
  EXPECT_EQ(case_twins(found), std::vector<std::string>{}) << when;
}

void expect_generations_whole(const std::string& host_dir, const std::string& when,
                              bool leftovers_allowed) {
  const fs::path top = fs::path(host_dir) / ".veskado.generations";
  if (!fs::exists(top)) return;
  for (const auto& entry : fs::directory_iterator(top)) {
    const std::string name = entry.path().filename().string();
    if (name[0] == '.') {
      EXPECT_TRUE(leftovers_allowed) << when << ": a half-made generation " << name << " stays";
      continue;
    }
    const std::string dir = entry.path().string() + "/";
    const std::string about = read_bytes(dir + "Generation");
    const std::string dat = read_bytes(dir + "SysFile.Dat"), idx = read_bytes(dir + "SysFile.Idx");
    const AreaSummary summary = summarize(dat, idx);
    EXPECT_EQ(summary.fault, "") << when << ": generation " << name;
    EXPECT_NE(about.find("\nareas " + std::to_string(summary.records) + "\n"), std::string::npos)
        << when << ": generation " << name << " holds " << summary.records
        << " areas, its about file says: " << about;
  }
}

void BoardTest::expect_next_run_whole(const Trial& trial, const FolderFiles& found,
                                      const std::string& when) {
  expect_generations_whole(trial.host_dir, when, true);
  const Outcome outcome = run_job(*board, trial);
  ASSERT_EQ(outcome.exit_code, 0) << when << ": the next run\n" << outcome.out << outcome.err;
  const FolderFiles next = read_folder(trial.host_dir);
  const FolderFiles part = board_part(next);
  // The next run starts from the state found, or, where the interrupted run left the record of
  // a commit it had begun, from the state before that run, which it puts back first.
  bool put_back = false;
  for (const std::string& name : staged_files(found))
    if (name.rfind(".veskado-undo.", 0) == 0) put_back = true;
  const FolderFiles start = board_part(put_back ? board->before : found);
  const FolderFiles wanted = put_back ? after : job_result(found);
  std::vector<std::string> results = {"SYSFILE.DAT", "SYSFILE.IDX", "VESKADO.IMP"};
  results.insert(results.end(), disk_lists.begin(), disk_lists.end());
  for (const std::string& name : results)
    EXPECT_TRUE(same_file(part, wanted, name))
        << when << ": the next run's " << name << " is not what the job gives on the state found"
        << (staged_files(found).empty() ? "" : " nor on the state before the interrupted run");
  EXPECT_TRUE(part.count("SYSFILE._DA") && start.count("SYSFILE.DAT") &&
              part.at("SYSFILE._DA") == start.at("SYSFILE.DAT"))
      << when << ": the next run did not back up the SysFile.Dat it started from";
  EXPECT_TRUE(part.count("SYSFILE._ID") && start.count("SYSFILE.IDX") &&
              part.at("SYSFILE._ID") == start.at("SYSFILE.IDX"))
      << when << ": the next run did not back up the SysFile.Idx it started from";
  EXPECT_EQ(case_twins(next), std::vector<std::string>{}) << when << ", after the next run";
  EXPECT_EQ(staged_files(next), std::vector<std::string>{}) << when << ", after the next run";
  expect_generations_whole(trial.host_dir, when + ", after the next run", false);
  // Each list of the disk held its old bytes before the interrupted run and its new ones now:
  // the old are kept in a generation, that of the interrupted run or of the next.
  size_t old_lists_kept = 0;
  for (int number : generation_numbers(trial.host_dir))
    for (const auto& [name, bytes] : generation_files(trial.host_dir, number))
      for (const std::string& list : disk_lists)
        if (name.rfind("List.", 0) == 0 && bytes == board->before.at(list)) {
          ++old_lists_kept;
          break;
        }
  EXPECT_GE(old_lists_kept, disk_lists.size()) << when << ": the old lists are not all kept";
  const std::string job = command_text(job_arguments());
  expect_state_kept(trial.host_dir,
                    KilledRun{board->before, 0, job, commit_stood(found, board->before)}, job,
                    when + ", after the next run");
}

}  // namespace crash

// ---- the catalogue -----------------------------------------------------------------------

namespace crash {

const std::vector<std::string> catalogue_files = {"ALLFILES.TXT", "ALLFILES.ZIP", "FILES.JSN"};

namespace {

const char* const no_web_folder = "<no web folder>";

std::string web_path(const std::string& name) {
  return std::string(web_folder) + "/" + name;
}

}  // namespace

FolderFiles with_old_catalogue(const FolderFiles& files) {
  FolderFiles with = files;
  for (const std::string& name : catalogue_files) with[name] = "the old " + name + "\r\n";
  with[web_path("INDEX.HTM")] = "the old index\n";
  with[web_path("A00001.HTM")] = "the old page of area 1\n";
  with[web_path("A09999.HTM")] = "the page of an area no longer shown\n";
  with[web_path("ROBOTS.TXT")] = "User-agent: *\n";
  return with;
}

std::vector<std::string> catalogue_command(const Board& board, const Trial& trial) {
  return {board.program,
          "--all-files",
          trial.host_dir + "/ALLFILES.TXT",
          "--catalog-json",
          trial.host_dir + "/FILES.JSN",
          "--catalog",
          trial.host_dir + "/" + web_folder};
}

FolderFiles read_catalogue(const std::string& host_dir) {
  FolderFiles found;
  const FolderFiles top = read_folder(host_dir);
  for (const std::string& name : catalogue_files)
    if (top.count(name)) found[name] = top.at(name);
  const fs::path web = fs::path(host_dir) / web_folder;
  std::error_code none;
  if (!fs::is_directory(fs::symlink_status(web, none))) {
    found[web_path("")] = no_web_folder;
    return found;
  }
  for (const auto& entry : fs::directory_iterator(web)) {
    const std::string name = web_path(entry.path().filename().string());
    found[name] = entry.is_regular_file() && !entry.is_symlink() ? read_bytes(entry.path().string())
                                                                 : "<not a regular file>";
  }
  return found;
}

std::vector<std::string> staged_folders(const std::string& host_dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(host_dir)) {
    const std::string name = entry.path().filename().string();
    const bool spare = name.size() > 6 && name.compare(name.size() - 6, 6, ".spare") == 0;
    if (entry.is_directory() && starts_with(name, ".veskado-") && !spare) names.push_back(name);
  }
  return names;
}

CatalogueTrace trace_catalogue(Board& board) {
  const Trial trial = new_trial(board, with_old_catalogue(board.before));
  const JobTrace trace = trace_run(board, trial, catalogue_command(board, trial));
  CatalogueTrace catalogue;
  for (const SyscallPoint& point : trace.points)
    if (point.target.find(".veskado.lock") == std::string::npos) catalogue.points.push_back(point);
  catalogue.written = read_catalogue(trial.host_dir);
  return catalogue;
}

size_t catalogue_commit_begins(const std::vector<SyscallPoint>& points) {
  for (size_t k = 0; k < points.size(); ++k)
    if (points[k].name == "syncfs") return k;
  return points.size();
}

namespace {

// The part of `files` that is the catalogue: its files and the web folder's entries.
FolderFiles catalogue_part(const FolderFiles& files) {
  FolderFiles part;
  for (const auto& [name, bytes] : files)
    if (std::find(catalogue_files.begin(), catalogue_files.end(), name) != catalogue_files.end() ||
        starts_with(name, web_path("")))
      part[name] = bytes;
  return part;
}

}  // namespace

std::vector<std::string> catalogue_faults(const Board& board, const FolderFiles& found,
                                          const FolderFiles& board_found,
                                          const FolderFiles& written, bool together) {
  std::vector<std::string> faults;
  const FolderFiles old = catalogue_part(with_old_catalogue(board.before));
  const auto web_of = [](const FolderFiles& files) {
    FolderFiles web;
    for (const auto& [name, bytes] : files)
      if (starts_with(name, web_path(""))) web[name] = bytes;
    return web;
  };
  const FolderFiles old_web = web_of(old), new_web = web_of(written), found_web = web_of(found);
  std::vector<std::string> old_ones, new_ones;
  for (const std::string& name : catalogue_files) {
    const auto at = found.find(name);
    if (at == found.end())
      faults.push_back(name + " is gone");
    else if (at->second == old.at(name))
      old_ones.push_back(name);
    else if (at->second == written.at(name))
      new_ones.push_back(name);
    else
      faults.push_back(name + " is torn (" + std::to_string(at->second.size()) + " bytes)");
  }
  if (found_web == old_web)
    old_ones.push_back(web_folder);
  else if (found_web == new_web)
    new_ones.push_back(web_folder);
  else
    faults.push_back(std::string(web_folder) + " is neither the old web folder nor the new one (" +
                     std::to_string(found_web.size()) + " entries)");
  if (together && !old_ones.empty() && !new_ones.empty())
    faults.push_back("the catalogue is half new: " + std::to_string(new_ones.size()) +
                     " new, among them " + new_ones.front() + ", and " +
                     std::to_string(old_ones.size()) + " old, among them " + old_ones.front());
  for (const std::string& name : board_files) {
    const auto was = board.before.find(name);
    const auto now = board_found.find(name);
    if ((was == board.before.end()) != (now == board_found.end()) ||
        (now != board_found.end() && now->second != was->second))
      faults.push_back(name + " changed");
  }
  return faults;
}

}  // namespace crash

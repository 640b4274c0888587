#include "crash/crash_support.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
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
    if (starts_with(entry.first, ".veskado-")) staged.push_back(entry.first);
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
  const std::string disk = board.root + "/disk";
  for (const char* folder : {"GAMES", "GAMES/DOS", "TOOLS", "TOOLS/ARC", "TEXT"}) {
    write_bytes(disk + "/" + folder + "/FILES.BBS", "ONE.ZIP  a file\r\n");
    write_bytes(disk + "/" + folder + "/ONE.ZIP", "zip");
  }
  fs::create_directories(disk + "/EMPTY");
}

}  // namespace

const std::vector<std::string> board_files = {"SYSFILE.DAT", "SYSFILE.IDX", "SYSFILE._DA",
                                              "SYSFILE._ID", "VESKADO.IMP"};

Env Board::env_for(const std::string& system_dos) const {
  // Under strace a sanitizer build cannot look for leaks (the leak checker refuses to run
  // beside ptrace and fails the run), so the traced runs leave that check out.
  return {{"VESKADO_DRIVES", "C=" + drive_c + ";E=" + root + "/disk|CRASHDISK"},
          {"VEMU", system_dos},
          {"ASAN_OPTIONS", "detect_leaks=0"}};
}

std::vector<std::string> job_arguments() {
  return {"E:\\", "PURGE", "DUPES", "IMPORT", "SORT:N", "EXPORT"};
}

void build_board(Board& board) {
  char pattern[] = "/tmp/veskado-crash-XXXXXX";
  if (!mkdtemp(pattern)) return;
  board.root = fs::canonical(pattern).string();
  board.drive_c = board.root + "/c";
  board.program = VESKADO_BINARY;
  build_folders(board);
  std::string dat, idx, old_dat, old_idx;
  area_files(old_area_count, dat, idx);
  area_files(old_area_count / 2, old_dat, old_idx);
  // Host spellings as the board's other programs left them, not the program's own.
  board.before = {{"SysFile.Dat", dat},           {"SysFile.Idx", idx},
                  {"SysFile._Da", old_dat},       {"SysFile._Id", old_idx},
                  {"Veskado.Imp", import_list()}, {"BBS.CFG", "not an area file"}};
}

void remove_board(Board& board) {
  if (board.root.empty()) return;
  std::error_code ignored;
  fs::remove_all(board.root, ignored);
}

Trial new_trial(Board& board, const FolderFiles& files) {
  Trial trial;
  const std::string name = "T" + four_digits(board.next_trial++);
  trial.host_dir = board.drive_c + "/B/" + name;
  trial.dos_dir = "C:\\B\\" + name;
  trial.scratch = board.root + "/scratch/" + name;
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
  for (const std::string& a : job_command(board)) argv.push_back(a);
  return argv;
}

Outcome run_job(const Board& board, const Trial& trial) {
  return run_program(job_command(board), board.drive_c, board.env_for(trial.dos_dir),
                     trial.scratch);
}

FolderFiles board_part(const FolderFiles& files) {
  FolderFiles part;
  for (const std::string& name : board_files) {
    std::string bytes;
    if (find_file(files, name, bytes)) part[name] = bytes;
  }
  return part;
}

// ---- traces -----------------------------------------------------------------------------

namespace {

const char* const traced_calls =
    "write,pwrite64,writev,pwritev,pwritev2,openat,?open,?creat,?rename,renameat,renameat2,"
    "?link,linkat,?unlink,unlinkat,fsync,fdatasync,sync_file_range,ftruncate,?truncate,"
    "fallocate,copy_file_range,sendfile,?mkdir,mkdirat,?symlink,symlinkat";

bool opens_for_change(const std::string& call) {
  for (const char* flag : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC"})
    if (call.find(flag) != std::string::npos) return true;
  return false;
}

bool names_paths(const std::string& call) {
  for (const char* kind : {"open", "creat", "rename", "link", "mkdir", "truncate"})
    if (call.find(kind) != std::string::npos) return call != "ftruncate";
  return false;
}

// The first quoted path of the arguments, or for a call on a descriptor the host path that
// strace -y prints after it as "fd</path>".
std::string first_target(const std::string& call, const std::string& args) {
  if (names_paths(call)) {
    const size_t quote = args.find('"');
    if (quote == std::string::npos) return "";
    return args.substr(quote + 1, args.find('"', quote + 1) - quote - 1);
  }
  const size_t angle = args.find('<');
  if (angle == std::string::npos) return "";
  return args.substr(angle + 1, args.find('>', angle) - angle - 1);
}

}  // namespace

std::vector<SyscallPoint> trace_job(Board& board) {
  Trial trial = new_trial(board, board.before);
  const std::string trace = trial.scratch + "/job.trace";
  std::vector<std::string> argv = {strace_path(), "-f", "--seccomp-bpf",
                                   "-qq",         "-y", "-o",
                                   trace,         "-e", std::string("trace=") + traced_calls,
                                   "--"};
  for (const std::string& a : job_command(board)) argv.push_back(a);
  const Outcome outcome =
      run_program(argv, board.drive_c, board.env_for(trial.dos_dir), trial.scratch);
  std::vector<SyscallPoint> points;
  if (outcome.exit_code != 0) return points;

  std::istringstream lines(read_bytes(trace));
  std::map<std::string, int> ranks;
  std::string line;
  while (std::getline(lines, line)) {
    size_t start = line.find_first_not_of("0123456789 ");
    const size_t paren = line.find('(', start);
    if (start == std::string::npos || paren == std::string::npos) continue;
    SyscallPoint point;
    point.name = line.substr(start, paren - start);
    if (point.name.empty() || !std::islower(static_cast<unsigned char>(point.name[0]))) continue;
    point.rank = ++ranks[point.name];
    const std::string args = line.substr(paren + 1);
    point.target = first_target(point.name, args);
    const bool opens = point.name.find("open") != std::string::npos;
    if (opens && !opens_for_change(args)) continue;
    if (!starts_with(point.target, board.drive_c + "/")) continue;
    point.on_folder = fs::is_directory(point.target);
    points.push_back(point);
  }
  return points;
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

// ---- the fixture ------------------------------------------------------------------------

namespace {

// The board serves every suite of the test program and goes when the program ends, unless a
// test failed on it.
struct BoardCleanup {
  Board* board = nullptr;
  bool keep = false;
  ~BoardCleanup() {
    if (board && !keep) remove_board(*board);
  }
} cleanup;

}  // namespace

Board* BoardTest::board = nullptr;
std::vector<SyscallPoint> BoardTest::points;
Outcome BoardTest::reference_outcome;
FolderFiles BoardTest::after;
std::map<std::string, FolderFiles> BoardTest::results;
bool BoardTest::kept = false;

void BoardTest::SetUpTestSuite() {
  if (board) return;
  board = new Board;
  build_board(*board);
  cleanup.board = board;
  points = trace_job(*board);
  Trial trial = new_trial(*board, board->before);
  reference_outcome = run_job(*board, trial);
  after = board_part(read_folder(trial.host_dir));
}

void BoardTest::TearDownTestSuite() {}

void BoardTest::TearDown() {
  if (HasFailure() && !kept) {
    kept = cleanup.keep = true;
    std::fprintf(stderr, "board kept: %s\n", board->root.c_str());
  }
}

FolderFiles BoardTest::job_result(const FolderFiles& files) {
  const FolderFiles start = board_part(files);
  std::string key;
  for (const auto& [name, bytes] : start) key += name + '\0' + bytes + '\0';
  auto cached = results.find(key);
  if (cached != results.end()) return cached->second;
  Trial trial = new_trial(*board, start);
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

void BoardTest::expect_whole(const FolderFiles& found, const std::string& when) {
  const FolderFiles before = board_part(board->before);
  const FolderFiles part = board_part(found);
  // The back-ups may already hold what they back up; every other file its new contents.
  FolderFiles next = after;
  next["SYSFILE._DA"] = before.at("SYSFILE.DAT");
  next["SYSFILE._ID"] = before.at("SYSFILE.IDX");
  for (const std::string& name : board_files) {
    std::string fault;
    if (name == "SYSFILE.DAT" && part.count(name))
      fault =
          summarize(part.at(name), part.count("SYSFILE.IDX") ? part.at("SYSFILE.IDX") : "").fault;
    EXPECT_TRUE(same_file(part, before, name) || same_file(part, next, name))
        << when << ": " << name << " is neither its previous nor its new contents ("
        << size_of(part, name) << (fault.empty() ? "" : "; " + fault) << ")";
  }
  EXPECT_EQ(case_twins(found), std::vector<std::string>{}) << when;
}

void BoardTest::expect_files(const FolderFiles& found, const FolderFiles& wanted,
                             const std::string& when) {
  const FolderFiles part = board_part(found);
  const FolderFiles want = board_part(wanted);
  for (const std::string& name : board_files)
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

void BoardTest::expect_next_run_whole(const Trial& trial, const FolderFiles& found,
                                      const std::string& when) {
  const FolderFiles wanted = job_result(found);
  const Outcome outcome = run_job(*board, trial);
  ASSERT_EQ(outcome.exit_code, 0) << when << ": the next run\n" << outcome.out << outcome.err;
  const FolderFiles next = read_folder(trial.host_dir);
  const FolderFiles part = board_part(next);
  for (const char* name : {"SYSFILE.DAT", "SYSFILE.IDX", "VESKADO.IMP"})
    EXPECT_TRUE(same_file(part, wanted, name))
        << when << ": the next run's " << name << " is not what the job gives on the state found";
  const FolderFiles left = board_part(found);
  EXPECT_TRUE(part.count("SYSFILE._DA") && left.count("SYSFILE.DAT") &&
              part.at("SYSFILE._DA") == left.at("SYSFILE.DAT"))
      << when << ": the next run did not back up the SysFile.Dat it found";
  EXPECT_TRUE(part.count("SYSFILE._ID") && left.count("SYSFILE.IDX") &&
              part.at("SYSFILE._ID") == left.at("SYSFILE.IDX"))
      << when << ": the next run did not back up the SysFile.Idx it found";
  EXPECT_EQ(case_twins(next), std::vector<std::string>{}) << when << ", after the next run";
  EXPECT_EQ(staged_files(next), std::vector<std::string>{}) << when << ", after the next run";
}

}  // namespace crash

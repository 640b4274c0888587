// The board, the job and the checks shared by the kill, fault, signal and concurrency tests.
//
// These tests run the built program on a board of about two thousand areas and interrupt it
// from outside: strace stops it at its n-th call of one system call and kills it, fails the
// call with an error, or sends it a signal. What the program leaves behind is then read back
// here with a reader of the area files of its own, so a fault in the program's own reader
// cannot hide behind the same fault in the check.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace crash {

// ---- host files -------------------------------------------------------------------------

std::string read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::string& bytes);

// The folder of each trial's system folder that holds the disk E: the job scans, so that the
// lists the job brings up to date there are the trial's own.
constexpr const char* disk_folder = "DISK";

// The regular files of one host folder by their host names, with their bytes, and those below
// its DISK folder by their paths from it ("DISK/GAMES/FILES.BBS").
using FolderFiles = std::map<std::string, std::string>;
FolderFiles read_folder(const std::string& host_dir);
// Empties the folder (creating it when missing) and writes the files into it.
void place_folder(const std::string& host_dir, const FolderFiles& files);

// The bytes of the file whose name matches `dos_name` without regard to letter case, or
// false when the folder holds none.
bool find_file(const FolderFiles& files, const std::string& dos_name, std::string& bytes);
// Host names that another name of the folder repeats in a different letter case.
std::vector<std::string> case_twins(const FolderFiles& files);
// Names of the run's own files in the folder and its disk (".veskado-..."), the lock file aside.
std::vector<std::string> staged_files(const FolderFiles& files);

// ---- area files, read back independently -------------------------------------------------

// What SysFile.Dat and SysFile.Idx hold, for messages and for the sanity checks of the
// reference runs: the number of whole records, and the first fault found in the pair (a
// length that is no multiple of the record size, an index entry that does not repeat its
// record, ...), empty when there is none.
struct AreaSummary {
  size_t records = 0;
  std::string fault;
};
AreaSummary summarize(const std::string& dat, const std::string& idx);

// The texts of record k of a SysFile.Dat.
std::string area_name(const std::string& dat, size_t k);
std::string area_path(const std::string& dat, size_t k);
int area_number(const std::string& dat, size_t k);

// ---- processes --------------------------------------------------------------------------

struct Outcome {
  int exit_code = -1;  // the exit code, or -1 when the process ended by a signal
  int signal = 0;      // the signal that ended it, else 0
  std::string out;
  std::string err;
};

using Env = std::vector<std::pair<std::string, std::string>>;

// Runs argv[0] (a full path) with exactly `env` (and a PATH) in `cwd`, standard input from
// /dev/null, both outputs to files in `scratch`.
Outcome run_program(const std::vector<std::string>& argv, const std::string& cwd, const Env& env,
                    const std::string& scratch);

// A process started in the background, its outputs kept as run_program keeps them; standard
// output goes to `out_fd` instead when one is given.
struct Started {
  int pid = -1;
  std::string out_path;
  std::string err_path;
};
Started start_program(const std::vector<std::string>& argv, const std::string& cwd, const Env& env,
                      const std::string& scratch, const std::string& tag, int out_fd = -1);
Outcome wait_program(const Started& started);

std::string strace_path();  // empty when strace is not installed

// One call of a file-changing system call in a traced run: the call's name, its rank n among
// the calls of that name (1 for the first, what strace's when=n counts), and what it touched.
struct SyscallPoint {
  std::string name;
  int rank = 0;
  std::string target;      // the host path or folder it wrote, created, renamed, linked or flushed
  std::string new_name;    // the second path of a rename or a link; empty for other calls
  bool on_folder = false;  // a flush of a folder rather than of a file
};

// One system call of a trace taken with strace -f -y: its name, its rank among the calls of
// that name in the trace (what strace's when=n counts), its arguments as strace prints them (a
// descriptor as "3</host/path>", a path in quotes) and whether it failed.
struct TracedCall {
  std::string name;
  int rank = 0;
  std::vector<std::string> args;
  bool failed = false;
};

// The calls of a trace in the order made; a call strace shows in two halves comes back whole.
std::vector<TracedCall> parse_trace(const std::string& text);
// The host path strace gives for the descriptor argument `k`, empty when it gives none.
std::string descriptor_path(const TracedCall& call, size_t k);
// The host paths a call names, each whole: a relative one is taken against the descriptor
// argument before it (the *at calls), else against the working folder `cwd`.
std::vector<std::string> call_paths(const TracedCall& call, const std::string& cwd);

// How a run put its staged files (host names beginning ".veskado-") in place. A staged file
// written during the run is flushed after its last write before it is renamed over a name;
// every folder renamed into is flushed after the last rename into it; and a file the run
// wrote (a record of what the commit replaces) is erased after renames into its folder only
// once those are flushed. Each fault found is one message. A staged file that is a second
// link of a file the run did not write (the back-up of a live file) carries what is on the
// disk already and needs no flush of its own.
struct CommitOrder {
  std::vector<std::string> faults;
  std::vector<std::string> staged_renames;  // the host paths staged files were renamed to
};
CommitOrder check_commit_order(const std::vector<TracedCall>& calls, const std::string& cwd);

// ---- the board --------------------------------------------------------------------------

// A board on a drive C with the download folders of its areas, a small disk E to scan, and a
// system folder state to start each trial from. The test processes of one build share the
// board and never change it: each trial gets a system folder of its own, below a folder of
// C:\B that belongs to one test process, so no two trials share a file.
struct Board {
  std::string root;     // host folder holding everything
  std::string drive_c;  // host folder of drive C:
  FolderFiles before;   // the system folder before the job
  std::string program;  // the built program
  // The folder of C:\B holding this process's trials: eight letters in every process, as in
  // the board's own "JOBTRACE", so that each trial's host paths, which the commit record
  // holds, are as long as those of the traced run.
  std::string trials = "JOBTRACE";
  int next_trial = 0;

  Env env_for(const std::string& system_dos) const;
};

// The job every trial runs: rebuild with PURGE DUPES, IMPORT, a scan of E:, SORT:N, EXPORT.
std::vector<std::string> job_arguments();

// Builds the board below `root`, which must not exist yet. The system folder holds 2,000
// areas in SysFile.Dat and SysFile.Idx, an older pair of back-ups and a Veskado.Imp to import.
void build_board(Board& board, const std::string& root);

// A fresh system folder for one trial, filled with `files`: its host path and DOS path.
struct Trial {
  std::string host_dir;
  std::string dos_dir;
  std::string scratch;  // a folder for the trial's outputs and traces
};
Trial new_trial(Board& board, const FolderFiles& files);

// The program's command line for the job, argv[0] included.
std::vector<std::string> job_command(const Board& board);
// The same command run under strace, which meets the program at its n-th call of the point's
// system call with `action`: "signal=SIGKILL", "error=ENOSPC", ... `last` > n stretches that to
// the calls n..last of that name.
std::vector<std::string> traced_command(const Board& board, const SyscallPoint& point,
                                        const std::string& action, int last = 0);

// The same for any command line of the program (argv[0] included).
std::vector<std::string> traced_command(const std::vector<std::string>& command,
                                        const SyscallPoint& point, const std::string& action,
                                        int last = 0);

Outcome run_job(const Board& board, const Trial& trial);

// The four area files and Veskado.Imp, the files a run of the job may change.
extern const std::vector<std::string> board_files;
// The lists of the disk that the job brings up to date (--update-lists, on in every run's
// environment), by their paths below the system folder: a run may change them too.
extern const std::vector<std::string> disk_lists;

// What the job gives: the board files and the disk's lists after an uninterrupted run on a
// clean system folder holding the given files (leftovers and lock files left out).
FolderFiles board_part(const FolderFiles& files);

// An uninterrupted run of the job under strace: every call traced, and of them the
// file-changing ones below the board (writes to files, creating opens, renames, links, erases
// and flushes) as points, in the order made. Both are empty when the run failed.
struct JobTrace {
  std::vector<TracedCall> calls;
  std::vector<SyscallPoint> points;
};
JobTrace trace_job(Board& board);
// The same for `command` (argv[0] included) on the system folder of `trial`.
JobTrace trace_run(const Board& board, const Trial& trial, const std::vector<std::string>& command);

// What is made once for a board and then only read: the trace of the job and the reference
// run, an uninterrupted run of the job on the system folder before it.
struct PreparedBoard {
  Board board;
  JobTrace job;
  Outcome reference;
  FolderFiles after;  // the board files the reference run left
};

// The board below `base` that every test process of this build shares. The first process to
// come builds it, traces the job and makes the reference run, under a lock the others wait
// on; they read all of it back. A board serves only the test program, program and strace it
// was made with, byte for byte: each such key has a folder of its own, and the boards of other
// keys go once no process uses them. `board.trials` is this process's own folder, emptied.
PreparedBoard share_board(const std::string& base);

// ---- the catalogue -----------------------------------------------------------------------

// The files a catalogue run writes into a trial's system folder, the master list with its ZIP
// and the JSON, by their host names; its web pages go to the folder WEB there.
extern const std::vector<std::string> catalogue_files;
constexpr const char* web_folder = "WEB";
// `files` with an old catalogue beside them, whose every file differs from what a run writes:
// the lists, the JSON, and a web folder with the old index, the page of an area no longer
// shown and a file of the sysop's own (ROBOTS.TXT) among its pages.
FolderFiles with_old_catalogue(const FolderFiles& files);
// A run with the catalogue's options alone on the trial's system folder (argv[0] included).
std::vector<std::string> catalogue_command(const Board& board, const Trial& trial);
// The catalogue as a trial's system folder holds it: its files by host name, and every entry of
// the web folder as "WEB/NAME" with its bytes ("<not a regular file>" for another kind);
// "<no web folder>" as the one entry of the folder when there is none.
FolderFiles read_catalogue(const std::string& host_dir);
// The names of the staged folders (".veskado-...") left in the trial's system folder, the old
// web folder kept for the next run (".veskado-WEB.BOARD.spare") aside.
std::vector<std::string> staged_folders(const std::string& host_dir);
// An uninterrupted catalogue run on a trial holding the old catalogue, traced: its
// file-changing points (those of the lock file left out) and the catalogue it wrote. The
// points are empty when the run failed.
struct CatalogueTrace {
  std::vector<SyscallPoint> points;
  FolderFiles written;  // as read_catalogue reads it
};
CatalogueTrace trace_catalogue(Board& board);
// Where the catalogue's commit begins in its points: the flush of the web folder's pages.
size_t catalogue_commit_begins(const std::vector<SyscallPoint>& points);
// One message for each file of the catalogue in `found` (read_catalogue) that holds neither its
// old bytes nor those of `written`, for a web folder that is neither the old one nor the new
// one entry for entry, and for each board file of the trial that is not as before the run.
// With `together`, the catalogue is old or new as a whole, every file and the folder alike.
std::vector<std::string> catalogue_faults(const Board& board, const FolderFiles& found,
                                          const FolderFiles& board_found,
                                          const FolderFiles& written, bool together);

// "write #12 (/tmp/.../SysFile.Dat)" for messages.
std::string describe(const SyscallPoint& point);

// `count` points of `points`, evenly spread over it in the order made, the first and the last
// among them; all of them when there are no more than `count`.
std::vector<SyscallPoint> spread(const std::vector<SyscallPoint>& points, size_t count);

// True when the long sweeps are asked for (VESKADO_LONG_SWEEP=1, make test-long).
bool long_sweep();

// Where a run's commit begins in its points: the first rename of a staged file; the number of
// points when there is none.
size_t commit_begins(const std::vector<SyscallPoint>& points);
// The points a sweep of kills or faults takes: all of them under the long sweep; else every one
// that is no write, and of the writes those from the commit on and ten of the earlier ones,
// evenly spread.
std::vector<SyscallPoint> sweep_points(const std::vector<SyscallPoint>& points);

// The commit's renames of staged files over the names beside them, by the name each went to
// in capitals, in the order made.
std::vector<std::string> commit_renames(const std::vector<TracedCall>& calls,
                                        const std::string& cwd);
// The commit puts the board files in place in the order that keeps a way back and keeps the
// two area files together: the back-ups SysFile._Id and SysFile._Da, Veskado.Imp, SysFile.Dat,
// and SysFile.Idx at the very next call.
void expect_commit_sequence(const std::vector<TracedCall>& calls, const std::string& cwd,
                            const std::string& when);

// "veskado" and the words, as a generation's about file names the run that made it.
std::string command_text(const std::vector<std::string>& arguments);

// ---- generations ------------------------------------------------------------------------

// The numbers of the whole generations of the system folder `host_dir`, in order.
std::vector<int> generation_numbers(const std::string& host_dir);
// The files of generation `number`, its about file "Generation" among them.
FolderFiles generation_files(const std::string& host_dir, int number);

// A run killed on a system folder that held the board files `prior` and `prior_generations`
// numbered generations; `command` names it as an about file would. Its commit stood when the
// kill left no record of a commit to put back and SysFile.Dat holds another file than before.
struct KilledRun {
  FolderFiles prior;
  int prior_generations = 0;
  std::string command;
  bool stood = false;
};
bool commit_stood(const FolderFiles& found, const FolderFiles& prior);

// After the killed run and the next one (`next_command`), which kept a generation of what it
// replaced: the SysFile.Dat and SysFile.Idx of before the killed run are, as a pair, in the live
// files, in the back-ups or in a numbered generation, and the generations are those before, then
// one for the killed run if its commit stood, then one for the next run, numbered on without a
// gap; the first new one holds that pair and its about file names the run that replaced it.
void expect_state_kept(const std::string& host_dir, const KilledRun& killed,
                       const std::string& next_command, const std::string& when);

// What a run must not lose wherever it stops: the bytes SysFile.Dat and SysFile.Idx had in
// `before` are found in `found`, each under its own name or under its back-up's. A run that
// put its new file in place before the back-up held the old one would leave no way back.
void expect_previous_kept(const FolderFiles& found, const FolderFiles& before,
                          const std::string& when);

// Every generation of the area files listed in the system folder `host_dir` is whole: a sound
// SysFile.Dat and SysFile.Idx, as many areas as its about file says. Half-made ones, under a
// name beginning with a dot, may stay only with `leftovers_allowed` (before the next run).
void expect_generations_whole(const std::string& host_dir, const std::string& when,
                              bool leftovers_allowed);

// ---- the fixture ------------------------------------------------------------------------

// One board per test program, shared by its processes (share_board), with the file-changing
// calls of the job and the board files an uninterrupted run leaves. A process's trials go when
// it ends, unless a test failed: then they are kept and their folder named.
class BoardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void TearDown() override;

  // What the job gives on a system folder holding `files`, from a run on a clean copy of the
  // board files alone; the same state always gives the same result.
  FolderFiles job_result(const FolderFiles& files);

  // Each board file a kill left is whole: its contents before the run or after it; a back-up
  // may already hold the file it backs up. No two host names differ only in letter case.
  void expect_whole(const FolderFiles& found, const std::string& when);
  // The board files are exactly as before the run, and no staged file is left.
  void expect_unchanged(const FolderFiles& found, const std::string& when);
  // The board files of `found` are exactly those of `wanted`, one message for each that is not.
  void expect_files(const FolderFiles& found, const FolderFiles& wanted, const std::string& when);
  // The board files are exactly what an uninterrupted run leaves, and no staged file is left.
  void expect_committed(const FolderFiles& found, const std::string& when);
  // The next run of the job on what was left succeeds, backs up the state it starts from and
  // gives what the job gives on that state; no staged file stays behind, and the state before
  // the interrupted run stays (expect_state_kept). It starts from the
  // state found, or from the state before the interrupted run where that run left staged
  // files (a record of what it began among them) by which it may be put back.
  void expect_next_run_whole(const Trial& trial, const FolderFiles& found, const std::string& when);

  static Board* board;
  static std::vector<TracedCall> calls;     // the traced job's calls, in the order made
  static std::vector<SyscallPoint> points;  // the file-changing ones among them
  static Outcome reference_outcome;         // of the uninterrupted run
  static FolderFiles after;                 // the board files it left
  static std::map<std::string, FolderFiles> results;
  static bool kept;
};

}  // namespace crash

// The file lists a run writes over are kept with its generation: named on standard error when
// no area names them, counted by --history, put back by --restore N to the places that are
// still the board's, and whole, old or new, wherever a kill meets the commit.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e/maintenance_fixtures.h"

namespace maintenance {
namespace {

namespace fs = std::filesystem;
using Env = std::vector<std::pair<std::string, std::string>>;

// The board's last area is 110, so the scan of C:\NEW makes areas 111 to 113, whose lists
// CREATEFBBS writes as FILES.111 to FILES.113 in C:\L1K: a sysop's old lists there that no
// area names, beside FILES.110 and FILES.114, which no run touches.
class GenerationLists : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    std::vector<TreeEntry> tree;
    for (int number = 110; number <= 114; ++number)
      tree.push_back({"L1K/FILES." + std::to_string(number), old_list(number)});
    for (const char* folder : {"X", "Y", "Z"})
      tree.push_back({std::string("NEW/") + folder + "/" + folder + ".ZIP", "zip"});
    build_tree(root + "/c", tree);
    // An index that matches its records, as a restore asks of the generation it puts back.
    const std::vector<AreaRecord> records = old_records({{110, "Alpha files", "C:\\FILES\\A\\"}});
    seed(records);
    seeded_idx = idx_bytes(records);
    write_host_file(board + "/SysFile.Idx", seeded_idx);
  }

  static std::string old_list(int number) {
    return "the sysop's list " + std::to_string(number) + "\r\n";
  }
  std::string list(int number) const {
    return read_host_file(root + "/c/L1K/FILES." + std::to_string(number));
  }
  std::string kept(int generation, const std::string& name) const {
    return read_host_file(board + "/.veskado.generations/" + std::to_string(generation) + "/" +
                          name);
  }
  RunResult create_lists(const std::string& keep = "10") {
    Env environment = env();
    environment.emplace_back("VESKADO_KEEP", keep);
    return run_veskado({"C:\\NEW", "CREATEFBBS", "C:\\L1K", "-Q"}, board, environment);
  }
  static std::string replaced_note(int number, const std::string& what) {
    return "veskado: C:\\L1K\\FILES." + std::to_string(number) +
           " held a list no area names; its old bytes " + what + "\n";
  }
};

TEST_F(GenerationLists, ReplacedListsAreNamedCountedAndPutBack) {
  RunResult r = create_lists();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string notes;
  for (int number = 111; number <= 113; ++number)
    notes += replaced_note(number, "are kept in generation 1");
  EXPECT_EQ(r.err, notes);
  EXPECT_EQ(list(111), "X.ZIP\r\n");
  for (int slot = 1; slot <= 3; ++slot)
    EXPECT_EQ(kept(1, "List." + std::to_string(slot)), old_list(110 + slot)) << slot;
  EXPECT_NE(kept(1, "Generation").find("\nlist 1 " + root + "/c/L1K/FILES.111\n"),
            std::string::npos)
      << kept(1, "Generation");

  r = run({"--history"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("  1 area, 3 lists  veskado C:\\NEW CREATEFBBS C:\\L1K -Q\n"),
            std::string::npos)
      << visible(r.out);

  r = run({"--restore", "1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err,
            "veskado: generation 1 puts back 1 area: 3 dropped\n"
            "veskado: generation 1 puts back 3 lists\n");
  for (int number = 110; number <= 114; ++number)
    EXPECT_EQ(list(number), old_list(number)) << number;
  EXPECT_TRUE(board_file("SysFile.Dat") == seeded_dat);
  // The restore kept the lists it replaced in turn, so it can be undone as well.
  EXPECT_EQ(kept(2, "List.1"), "X.ZIP\r\n");
  r = run({"--history"});
  EXPECT_NE(r.out.find("  4 areas, 3 lists  veskado --restore 1\n"), std::string::npos)
      << visible(r.out);
  EXPECT_EQ(
      host_listing(root + "/c/L1K"),
      (std::vector<std::string>{"FILES.110", "FILES.111", "FILES.112", "FILES.113", "FILES.114"}));
}

// The line says where the old bytes go: a dry run, which changes nothing, where they would be
// kept; with keep = 0, that they are lost.
TEST_F(GenerationLists, TheNoteSaysWhatBecomesOfTheOldBytes) {
  const struct {
    const char* keep;
    bool dry_run;
    const char* verb;
    const char* fate;
  } cases[] = {
      {"10", true, " holds", "would be kept in the run's generation"},
      {"0", false, " held", "are not kept (keep is 0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keep);
    Env environment = env();
    environment.emplace_back("VESKADO_KEEP", c.keep);
    std::vector<std::string> args = {"C:\\NEW", "CREATEFBBS", "C:\\L1K", "-Q"};
    if (c.dry_run) args.insert(args.begin(), "--dry-run");
    const RunResult r = run_veskado(args, board, environment);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string notes;
    for (int number = 111; number <= 113; ++number)
      notes += "veskado: C:\\L1K\\FILES." + std::to_string(number) + c.verb +
               " a list no area names; its old bytes " + c.fate + "\n";
    EXPECT_EQ(r.err, notes);
    EXPECT_EQ(list(111), c.dry_run ? old_list(111) : "X.ZIP\r\n");
    EXPECT_FALSE(host_exists(board + "/.veskado.generations"));
  }
}

// A restore writes a kept list back only where the board's lists belong: a list name in a
// folder on a drive of the drive table. Whatever else the about file names is passed over
// with a line, and the rest of the generation is put back.
TEST_F(GenerationLists, ARestorePutsListsBackOnlyWhereTheBoardKeepsLists) {
  ASSERT_EQ(create_lists().exit_code, 0);
  fs::create_directories(root + "/outside");
  const struct {
    std::string place;
    std::string why;
  } cases[] = {
      {root + "/c/GONE/FILES.111", "is in a folder that is gone"},
      {root + "/outside/FILES.112", "is no list in a folder on a drive of the drive table"},
      {root + "/c/FILES/A/A.ZIP", "is no list in a folder on a drive of the drive table"},
      {root + "/c/L1K/FILES.111", ""},
      {root + "/c/L1K/files.111", "an earlier list of it names too"},
  };
  std::string about = kept(1, "Generation");
  about = about.substr(0, about.find("list 1 "));
  std::string notes = "veskado: generation 1 puts back 1 area: 3 dropped\n";
  for (size_t k = 0; k < std::size(cases); ++k) {
    about += "list " + std::to_string(k + 1) + " " + cases[k].place + "\n";
    if (!cases[k].why.empty())
      notes += "veskado: generation 1 kept the list " + cases[k].place + ", which " + cases[k].why +
               "; it is not put back\n";
  }
  notes += "veskado: generation 1 puts back 1 list\n";
  write_host_file(board + "/.veskado.generations/1/Generation", about);
  write_host_file(board + "/.veskado.generations/1/List.4", old_list(114));
  write_host_file(board + "/.veskado.generations/1/List.5", "the second FILES.111");

  const RunResult r = run({"--restore", "1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, notes);
  EXPECT_TRUE(board_file("SysFile.Dat") == seeded_dat);
  EXPECT_FALSE(host_exists(root + "/c/GONE"));
  EXPECT_FALSE(host_exists(root + "/outside/FILES.112"));
  EXPECT_EQ(read_host_file(root + "/c/FILES/A/A.ZIP"), "zip");
  // List.4, the first that names FILES.111, went back there.
  EXPECT_EQ(list(111), old_list(114));
}

TEST_F(GenerationLists, AListTheGenerationLacksMakesItDamaged) {
  ASSERT_EQ(create_lists().exit_code, 0);
  fs::remove(board + "/.veskado.generations/1/List.2");
  const std::string fault = "its List.2 is missing";
  RunResult r = run({"--restore", "1"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "veskado: generation 1 is damaged and is not put back: " + fault + "\n");
  EXPECT_EQ(list(111), "X.ZIP\r\n");
  r = run({"--history"});
  EXPECT_NE(r.out.find("    then: damaged: " + fault + "\n"), std::string::npos) << visible(r.out);
}

std::string strace_path() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"})
    if (access(path, X_OK) == 0) return path;
  return "";
}

// The run under strace, killed at its `when`-th call of the calls `calls`; true when the kill
// came, false when the run ended first.
bool killed_at(const std::string& calls, int when, const std::vector<std::string>& args,
               const std::string& cwd, const Env& env) {
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string null = "/dev/null";
    if (!freopen(null.c_str(), "w", stdout) || !freopen(null.c_str(), "w", stderr) ||
        chdir(cwd.c_str()) != 0)
      _exit(126);
    std::vector<std::string> argv = {
        strace_path(),
        "-f",
        "-qq",
        "-o",
        null,
        "-e",
        "trace=" + calls,
        "-e",
        "inject=" + calls + ":signal=SIGKILL:when=" + std::to_string(when),
        "--",
        VESKADO_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    exec_with_env(argv, env);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Killed at each rename, link, erase and flush of a run that replaces lists, the run leaves
// each list old or new and whole; the next run finishes what the kill left, and the old bytes
// are then in the list or in a generation.
TEST_F(GenerationLists, AKillDuringTheCommitLeavesEachListWhole) {
  if (strace_path().empty()) GTEST_SKIP() << "strace is not installed";
  const std::string pristine = root + "/pristine";
  fs::copy(root + "/c", pristine, fs::copy_options::recursive);
  const std::vector<std::string> kinds = {"rename,renameat,renameat2", "link,linkat",
                                          "unlink,unlinkat", "fsync,fdatasync"};
  int kills = 0;
  for (const std::string& calls : kinds) {
    for (int when = 1;; ++when) {
      SCOPED_TRACE(calls + " #" + std::to_string(when));
      const std::string trial = root + "/trial";
      fs::remove_all(trial);
      fs::create_directories(trial);
      fs::copy(pristine, trial + "/c", fs::copy_options::recursive);
      Env environment = {{"VESKADO_DRIVES", "C=" + trial + "/c"},
                         {"VEMU", "C:\\BBS"},
                         {"ASAN_OPTIONS", "detect_leaks=0"}};
      const std::string system = trial + "/c/BBS";
      const bool killed =
          killed_at(calls, when, {"C:\\NEW", "CREATEFBBS", "C:\\L1K", "-Q"}, system, environment);
      const std::string lists = trial + "/c/L1K/";
      const std::string fresh[] = {"X.ZIP\r\n", "Y.ZIP\r\n", "Z.ZIP\r\n"};
      for (int k = 0; k < 3; ++k) {
        const std::string now = read_host_file(lists + "FILES." + std::to_string(111 + k));
        EXPECT_TRUE(now == old_list(111 + k) || now == fresh[k]) << k << ": " << visible(now);
      }
      const RunResult next = run_veskado({"-Q"}, system, environment);
      ASSERT_EQ(next.exit_code, 0) << next.err;
      for (int k = 0; k < 3; ++k) {
        const std::string name = "FILES." + std::to_string(111 + k);
        const std::string now = read_host_file(lists + name);
        EXPECT_TRUE(now == old_list(111 + k) || now == fresh[k]) << name << ": " << visible(now);
        bool old_kept = now == old_list(111 + k);
        const std::string generations = system + "/.veskado.generations";
        if (host_exists(generations))
          for (const auto& entry : fs::recursive_directory_iterator(generations))
            if (entry.is_regular_file() && read_host_file(entry.path()) == old_list(111 + k))
              old_kept = true;
        EXPECT_TRUE(old_kept) << "the old bytes of " << name << " are lost";
      }
      if (HasFailure() || !killed) break;
      ++kills;
    }
    if (HasFailure()) break;
  }
  EXPECT_GT(kills, 20) << "the kills missed the commit";
}

// Killed once its lists are in place, before its commit stands, a run leaves the old lists under
// hidden names for the next run to put back; the board then writes a list of its own over one.
// The old bytes of that one, whose only copy the hidden name is, become a generation rather
// than a leftover.
TEST_F(GenerationLists, AnOldListWhoseNameTheBoardReplacedSinceIsKeptAsAGeneration) {
  if (strace_path().empty()) GTEST_SKIP() << "strace is not installed";
  const Env environment = {{"VESKADO_DRIVES", "C=" + root + "/c"},
                           {"VEMU", "C:\\BBS"},
                           {"ASAN_OPTIONS", "detect_leaks=0"}};
  const std::string pristine = root + "/pristine";
  fs::copy(root + "/c", pristine, fs::copy_options::recursive);
  auto record_stands = [&] {
    for (const std::string& name : host_listing(board))
      if (name.rfind(".veskado-undo", 0) == 0) return true;
    return false;
  };
  bool found = false;
  for (int when = 1; !found; ++when) {
    fs::remove_all(root + "/c");
    fs::copy(pristine, root + "/c", fs::copy_options::recursive);
    const bool killed = killed_at("rename,renameat,renameat2", when,
                                  {"C:\\NEW", "CREATEFBBS", "C:\\L1K", "-Q"}, board, environment);
    ASSERT_TRUE(killed) << "no kill left the new lists in place with the record of the commit";
    found = list(111) == "X.ZIP\r\n" && record_stands();
  }
  const std::string lists = root + "/c/L1K/";
  write_host_file(lists + "board.tmp", "the board's own list\r\n");
  fs::rename(lists + "board.tmp", lists + "FILES.111");

  const RunResult r = run_veskado({"-Q"}, board, environment);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find(lists + "FILES.111 holds another file than either run left there, so the "
                               "file it held before the earlier run is kept as generation 1\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(kept(1, "List.1"), old_list(111));
  EXPECT_NE(kept(1, "Generation").find("\nlist 1 " + lists + "FILES.111\n"), std::string::npos);
  EXPECT_EQ(list(111), "the board's own list\r\n");
  EXPECT_EQ(list(112), old_list(112));
}

}  // namespace
}  // namespace maintenance

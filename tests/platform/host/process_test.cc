// Command words, the errno table, the console's code page and the runtime report.
#include "platform/host/process.h"

#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/console.h"
#include "platform/drive/file_system.h"
#include "platform/drive/host_paths.h"
#include "test_support.h"

namespace {

std::vector<std::string> arguments(std::vector<std::string> words) {
  std::vector<char*> argv{const_cast<char*>("veskado")};
  for (std::string& word : words) argv.push_back(word.data());
  return command_arguments(static_cast<int>(argv.size()), argv.data());
}

class ArgumentsTest : public TempDirTest {};

TEST_F(ArgumentsTest, WordsAreSplitAtControlBytesAndSpaces) {
  mount_drives("C=" + root, root);
  using Words = std::vector<std::string>;
  EXPECT_EQ(arguments({"E:\\ LABEL", "\t-Q\x01", "", "  ", "SORT:N"}),
            (Words{"E:\\", "LABEL", "-Q", "SORT:N"}));
  EXPECT_EQ(arguments({"e:/games/doom", "a/b"}), (Words{"e:\\games\\doom", "a\\b"}));
  EXPECT_EQ(arguments({"caf\xc3\xa9"}), Words{"caf\xc3\xa9"});  // bytes above 32 stay
  EXPECT_TRUE(arguments({}).empty());
}

TEST_F(ArgumentsTest, HostPathsOnADriveBecomeDosPaths) {
  build_tree(
      root, {{"cd/Games/doom/", ""}, {"cd/Bad Name/", ""}, {"cd/not_dos_name/", ""}, {"bbs/", ""}});
  ASSERT_EQ(symlink((root + "/cd/Games").c_str(), (root + "/bbs/link").c_str()), 0);
  mount_drives("C=" + root + "/bbs;E=" + root + "/cd", root + "/bbs");
  const std::string cases[][2] = {
      {root + "/cd/Games/doom/", "E:\\GAMES\\DOOM"},
      {root + "/cd", "E:\\"},
      {root + "/bbs/link/./doom", "E:\\GAMES\\DOOM"},  // the real path decides the drive
      // What does not exist yet follows the DOS form of the nearest folder that does.
      {root + "/cd/missing", "E:\\missing"},
      {root + "/cd/Games/New/sub", "E:\\GAMES\\New\\sub"},
      {root + "/cd/Bad Name", ""},        // one host path, which has no DOS form
      {root + "/cd/not_dos_name/x", ""},  // the folder that exists has no DOS form
      {root + "/elsewhere", ""},
      {"/", ""},
  };
  for (const auto& [word, dos] : cases) {
    std::string expected = dos;
    if (expected.empty()) {
      expected = word;
      for (char& c : expected) c = c == '/' ? '\\' : c;
    }
    EXPECT_EQ(arguments({word}).front(), expected) << word;
  }
}

// Argument 1 that is a host path is the one word the shell passed, blanks and all; every word
// after it, and one that is no path that exists, is split at blanks as DOS splits its tail.
TEST_F(ArgumentsTest, HostPathAsArgumentOneKeepsItsBlanks) {
  build_tree(root, {{"my cds/GAMES/", ""}, {"cd/", ""}, {"bbs/", ""}});
  mount_drives("C=" + root + "/bbs;E=" + root + "/my cds;F=" + root + "/cd", root + "/bbs");
  const std::string games = root + "/my cds/GAMES";
  std::string dos_root = root;  // on no drive
  for (char& c : dos_root) c = c == '/' ? '\\' : c;
  using Words = std::vector<std::string>;
  const struct {
    Words args;
    Words words;
  } cases[] = {
      {{games, "LABEL -Q"}, {"E:\\GAMES", "LABEL", "-Q"}},
      {{games + "/"}, {"E:\\GAMES"}},
      // Missing whole: its first part exists, so the word is split as before.
      {{root + "/cd LABEL"}, {"F:\\", "LABEL"}},
      {{root + "/cd  "}, {"F:\\"}},
      // Missing whole and in part: one word still, on the drive that holds what exists of it.
      {{root + "/my cds/NEW ONE", "-Q"}, {"E:\\NEW ONE", "-Q"}},
      // Only argument 1 is a host path taken whole.
      // Only argument 1 is taken whole; a later host path is cut at its blank.
      {{"-Q", games}, {"-Q", dos_root + "\\my", "cds\\GAMES"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(arguments(c.args), c.words) << c.args.front();
    std::vector<char*> argv{const_cast<char*>("veskado")};
    Words args = c.args;
    for (std::string& word : args) argv.push_back(word.data());
    EXPECT_EQ(typed_arguments(static_cast<int>(argv.size()), argv.data()).size(), c.words.size())
        << c.args.front();
  }
}

TEST(StatusTest, HostErrorsMapOntoDosNumbers) {
  struct Case {
    int err;
    int reading;
    int writing;
  };
  const Case cases[] = {
      {ENOENT, 2, 2},     {ENOTDIR, 3, 3},    {ENAMETOOLONG, 3, 3},  {ELOOP, 3, 3},
      {EMFILE, 4, 4},     {ENFILE, 4, 4},     {EACCES, 5, 5},        {EPERM, 5, 5},
      {EEXIST, 5, 5},     {EIO, 100, 101},    {ENOSPC, 101, 101},    {EFBIG, 101, 101},
      {EDQUOT, 101, 101}, {EROFS, 150, 150},  {ENOMEDIUM, 152, 152}, {ENXIO, 152, 152},
      {ENODEV, 152, 152}, {EBUSY, 162, 162},  {EAGAIN, 162, 162},    {ETXTBSY, 162, 162},
      {ENOMEM, 203, 203}, {EPROTO, 100, 101},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(status_from_errno(c.err, IoDirection::reading), c.reading) << c.err;
    EXPECT_EQ(status_from_errno(c.err, IoDirection::writing), c.writing) << c.err;
  }
}

TEST(ConsoleTest, CodePageBytesBecomeTheirUnicodeCharacters) {
  EXPECT_EQ(cp437_to_utf8("\xc3\xc4\xc4 A\r\n\xc0\xc4"), "├── A\r\n└─");
  EXPECT_EQ(cp437_to_utf8("\x80\x9e\xe1\xfe\xff"), "Ç₧ß■\xc2\xa0");
  EXPECT_EQ(cp437_to_utf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(ConsoleTest, LocaleIsReadFromTheFirstSetVariable) {
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  };
  const Case cases[] = {
      {nullptr, nullptr, "en_US.UTF-8", true}, {nullptr, nullptr, "de_DE.utf8", true},
      {"C", nullptr, "en_US.UTF-8", false},    {"", "C.UTF-8", "C", true},
      {nullptr, nullptr, "C", false},          {nullptr, nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    for (auto [name, value] : {std::pair{"LC_ALL", c.lc_all}, std::pair{"LC_CTYPE", c.lc_ctype},
                               std::pair{"LANG", c.lang}}) {
      if (value)
        setenv(name, value, 1);
      else
        unsetenv(name);
    }
    EXPECT_EQ(locale_is_utf8(), c.utf8) << (c.lang ? c.lang : "-");
  }
}

// Runs `body` in a child with standard output going to a pipe; its exit code and output bytes.
template <typename Body>
std::pair<int, std::string> run_child(Body body) {
  int pipe_ends[2];
  EXPECT_EQ(pipe(pipe_ends), 0);
  fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_ends[1], STDOUT_FILENO);
    close(pipe_ends[0]);
    body();
    _exit(99);
  }
  close(pipe_ends[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  close(pipe_ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// A report that interrupts an open tree line starts a line of its own.
TEST(ProcessTest, RuntimeReportFollowsWhatWasPrintedAndSetsTheExitCode) {
  const auto [code, out] = run_child([] {
    console_write("partial tree line ");
    report_runtime_error(at(101, "write C:\\BBS\\SysFile.Idx"));
  });
  EXPECT_EQ(code, 101);
  EXPECT_EQ(visible(out),
            visible("partial tree line \r\nRuntime error 101 at write C:\\BBS\\SysFile.Idx.\r\n"));
  EXPECT_EQ(run_child([] { report_runtime_error(at(2, "open C:\\X")); }).second,
            "Runtime error 002 at open C:\\X.\r\n");
  EXPECT_EQ(run_child([] {
              console_write("\xc4");
              end_process(1);
            }),
            (std::pair<int, std::string>{1, "\xc4"}));  // a pipe gets the bytes unchanged
}

// A failed host call's Status carries its host side to the report, wherever `at` places it, and
// its note leaves out what the drive view named on standard error itself.
TEST(ProcessTest, FileStatusTakesTheHostSideOfTheFailureItReports) {
  EXPECT_FALSE(at(status_ok, "open C:\\X"));
  const Status denied = at(host_failure("/srv/bbs/SYSFILE.IDX", EACCES, status_access_denied),
                           "open C:\\BBS\\SysFile.Idx");
  EXPECT_TRUE(denied);
  EXPECT_TRUE(denied == status_access_denied);
  EXPECT_EQ(denied.location, "open C:\\BBS\\SysFile.Idx");
  EXPECT_EQ(host_note(denied), "/srv/bbs/SYSFILE.IDX: Permission denied");
  EXPECT_EQ(host_note(at(denied, "close C:\\BBS\\SysFile.Idx")), host_note(denied));
  // A number the host gave no failure for: the host has nothing to say of it.
  EXPECT_EQ(host_note(at(status_read_fault, "read C:\\X")), "");
  EXPECT_EQ(host_note(at(host_reason_failure("/srv/bbs/L", "a symbolic link, not a regular file",
                                             status_access_denied),
                         "open C:\\L")),
            "/srv/bbs/L: a symbolic link, not a regular file");
  EXPECT_EQ(host_note(at(host_named_failure("/srv/cd.iso", "no ISO 9660 volume", status_not_ready),
                         "open E:\\")),
            "");
}

// The one loop that repeats on 162 answers the status that ended it.
TEST(ProcessTest, RepeatWhileBusyEndsAtTheFirstOtherStatus) {
  int calls = 0;
  const Status status = repeat_while_busy(
      "C:\\X", [&] { return ++calls < 3 ? status_critical : status_file_not_found; });
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(status == status_file_not_found);
  EXPECT_EQ(status.location, "");
}

// What a terminal receives from console_write, under the locale `lang`.
std::string written_to_terminal(const char* lang, const std::string& bytes) {
  int master, slave;
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("LANG", lang, 1);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    dup2(slave, STDOUT_FILENO);
    console_write(bytes);
    end_process(0);
  }
  close(slave);
  int status = 0;
  waitpid(pid, &status, 0);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  close(master);
  return out;
}

// What standard error receives from a child that draws a progress line: a terminal, or a pipe.
std::string progress_written(bool terminal) {
  int read_end, write_end;
  if (terminal) {
    EXPECT_EQ(openpty(&read_end, &write_end, nullptr, nullptr, nullptr), 0);
  } else {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    read_end = ends[0];
    write_end = ends[1];
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(write_end, STDERR_FILENO);
    progress_show("1 folders, 0 areas");
    progress_show("2 folders, 1 areas");  // too soon to be drawn again
    console_note("a note");
    progress_show("3 folders, 1 areas");
    end_process(0);
  }
  close(write_end);
  int status = 0;
  waitpid(pid, &status, 0);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = read(read_end, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  close(read_end);
  return out;
}

// Drawn in place and erased, at most a few times a second, and never into a pipe or a file.
TEST(ConsoleTest, ProgressLineOnlyOnATerminal) {
  std::string shown = progress_written(true);
  std::string expected =
      "\r1 folders, 0 areas\x1b[K\r\x1b[Kveskado: a note\n\r3 folders, 1 areas\x1b[K\r\x1b[K";
  // A terminal turns each line feed into CR LF.
  EXPECT_EQ(visible(shown), visible(std::string(expected).replace(expected.find('\n'), 1, "\r\n")));
  EXPECT_EQ(progress_written(false), "veskado: a note\n");
}

TEST(ConsoleTest, OnlyAUtf8TerminalShowsTheTreeAsUnicode) {
  EXPECT_EQ(written_to_terminal("C.UTF-8", "\xc3\xc4 A"), "├─ A");
  EXPECT_EQ(written_to_terminal("C", "\xc3\xc4 A"), "\xc3\xc4 A");
}

// A log holds each line once, as a terminal finally shows it: the rewrite of an open tree
// line's corner lands in that line, a status word stays on its line, and a runtime report
// that interrupts an open line still leaves that line whole.
TEST(ConsoleTest, PlainLinesAreWhatATerminalShows) {
  const std::string rewrite = "\r   \xC3\r\n";
  struct Case {
    std::string bytes, lines;
  } cases[] = {
      {"   \xC0\xC4   1 - A Ok" + rewrite + "   \xC0\xC4   2 - B Purge\r\n",
       "   ├─   1 - A Ok\n   └─   2 - B Purge\n"},
      {"\r\n * Total of 0 Areas.\r\n", "\n * Total of 0 Areas.\n"},
      {"   \xC0\xC4   1 - A\r\nRuntime error 101 at x.\r\n",
       "   └─   1 - A\nRuntime error 101 at x.\n"},
      {"open line", ""},
      {"abcdef\rXY\n", "XYcdef\n"},
  };
  for (const Case& c : cases) {
    PlainConsole console;
    EXPECT_EQ(plain_lines(console, c.bytes), c.lines) << visible(c.bytes);
  }
  // The bytes may come in any pieces.
  PlainConsole console;
  std::string out = plain_lines(console, "   \xC0\xC4   1 - A");
  out += plain_lines(console, "Ok\r   ");
  out += plain_lines(console, "\xC3\r\n");
  EXPECT_EQ(out, "   ├─   1 - AOk\n");
  EXPECT_EQ(console.line, "");
}

TEST(ConsoleTest, PlainConsoleEndsAnOpenLineAtTheEnd) {
  EXPECT_EQ(run_child([] {
              console_set_plain();
              console_write("   \xC0\xC4   1 - A");
              end_process(0);
            }).second,
            "   └─   1 - A\n");
}

}  // namespace

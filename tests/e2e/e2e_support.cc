/*
 * Starts a program in a child process, collects its output and the way it ended, and builds the
 * texts and folder maps that tests compare. In both kinds of run the child sets up its streams and
 * folder, then ends in exec_with_env, while the parent reads until the output ends and only then
 * waits. That order matters: a child blocked on a full pipe or terminal would never exit. A run
 * whose pipes or terminal cannot be made returns the untouched result, with exit code -1.
 */
#include "e2e/e2e_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace {

// Reads both pipes as data comes; emptying one first could leave the child stuck writing to the
// other, with neither side moving on.
void drain(int out_fd, int err_fd, RunResult& result) {
  struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A closed pipe may report POLLHUP without POLLIN, and the read must still happen to see the
      // end of the stream.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        // poll passes over negative descriptors, so the other stream can go on alone.
        fds[i].fd = -1;
        --open_count;
        continue;
      }
      (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
    }
  }
}

// In the child: the working folder, the environment and the program.
[[noreturn]] void exec_veskado(const std::vector<std::string>& args, const std::string& host_cwd,
                               const std::vector<std::pair<std::string, std::string>>& env) {
  if (chdir(host_cwd.c_str()) != 0) _exit(126);
  std::vector<std::string> argv = {VESKADO_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  exec_with_env(argv, env);
}

int exit_code_of(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // As shells do, a death by signal becomes 128 plus its number: SIGINT, 2, gives 130.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

void exec_with_env(const std::vector<std::string>& argv,
                   const std::vector<std::pair<std::string, std::string>>& env) {
  std::vector<std::string> env_text = {"PATH=/usr/bin:/bin"};
  for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
  std::vector<std::string> argv_text = argv;
  std::vector<char*> envp, args;
  // Pointers are taken only once both vectors are full, since growth could move the strings they
  // point into.
  for (auto& e : env_text) envp.push_back(e.data());
  for (auto& a : argv_text) args.push_back(a.data());
  envp.push_back(nullptr);
  args.push_back(nullptr);
  execve(args[0], args.data(), envp.data());
  // Reached only if execve fails; _exit skips the exit handlers and buffered output copied from
  // the test process.
  _exit(127);
}

RunResult run_veskado_on_terminal(const std::vector<std::string>& args, const std::string& host_cwd,
                                  const std::vector<std::pair<std::string, std::string>>& env) {
  std::vector<std::string> argv = {VESKADO_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_on_terminal(argv, host_cwd, env);
}

RunResult run_on_terminal(const std::vector<std::string>& argv, const std::string& host_cwd,
                          const std::vector<std::pair<std::string, std::string>>& env) {
  RunResult result;
  int master, slave;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return result;
  // Raw, so that the bytes read are the bytes both streams wrote, with no LF made CR LF.
  struct termios raw;
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  pid_t pid = fork();
  if (pid == 0) {
    close(master);
    dup2(slave, 1);
    dup2(slave, 2);
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    if (chdir(host_cwd.c_str()) != 0) _exit(126);
    exec_with_env(argv, env);
  }
  // With the parent's copy open, the read below would not end when the child exits.
  close(slave);
  char buffer[65536];
  // On Linux the master's read fails with EIO once the last slave descriptor closes, so an error
  // here is the normal end.
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
    result.out.append(buffer, static_cast<size_t>(n));
  close(master);
  result.exit_code = exit_code_of(pid);
  return result;
}

RunResult run_veskado(const std::vector<std::string>& args, const std::string& host_cwd,
                      const std::vector<std::pair<std::string, std::string>>& env) {
  RunResult result;
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    // Reads of standard input meet end of file at once instead of waiting for a tester's keys.
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    exec_veskado(args, host_cwd, env);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  drain(out_pipe[0], err_pipe[0], result);
  int status = 0;
  struct rusage usage {};
  // wait4 gives the usage of this child alone, where getrusage would mix in children waited for
  // earlier.
  wait4(pid, &status, 0, &usage);
  result.peak_kib = usage.ru_maxrss;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string lines(const std::vector<std::string>& text) {
  std::string out;
  for (const std::string& line : text) out += line + "\r\n";
  return out;
}

std::string lf_lines(const std::vector<std::string>& text) {
  std::string joined;
  for (const std::string& line : text) joined += line + "\n";
  return joined;
}

std::string start_lines() {
  return lines({"", "VESKADO; VemuBBS-DOS Scan-Disk utility, Version 1.00",
                "Copyright (C) 2026 The Veskado developers", ""});
}

std::map<std::string, std::string> snapshot(const std::string& top) {
  namespace fs = std::filesystem;
  auto changed = [](const fs::path& p) {
    return " @" + std::to_string(fs::last_write_time(p).time_since_epoch().count());
  };
  std::map<std::string, std::string> entries;
  // The iterator does not yield the top folder itself, so it gets its own entry.
  entries["."] = "<folder>" + changed(top);
  for (const auto& e : fs::recursive_directory_iterator(top)) {
    std::string relative = fs::relative(e.path(), top).string();
    entries[relative] =
        (e.is_directory() ? std::string("<folder>") : read_host_file(e.path())) + changed(e.path());
  }
  return entries;
}

// Before {a: 1, b: 2} and after {b: 3, c: 4} give "a is gone", "b changed", "c is new": new keys
// come last, each part in key order.
std::vector<std::string> changed_entries(const std::map<std::string, std::string>& before,
                                         const std::map<std::string, std::string>& after) {
  std::vector<std::string> changed;
  for (const auto& [key, entry] : before) {
    const auto now = after.find(key);
    if (now == after.end())
      changed.push_back(key + " is gone");
    else if (now->second != entry)
      changed.push_back(key + " changed");
  }
  for (const auto& [key, entry] : after)
    if (!before.contains(key)) changed.push_back(key + " is new");
  return changed;
}

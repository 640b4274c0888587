/*
 * Installs one handler for the ending signals, which erases the staged files and exits at once or,
 * between hold_signals and release_signals, only records the number.
 */
#include "platform/host/signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/host/staged_files.h"

namespace {

volatile sig_atomic_t holding = 0;
volatile sig_atomic_t held = 0;

extern "C" void on_ending_signal(int signal_number) {
  if (holding) {
    held = signal_number;
    return;
  }
  end_staged_files();
  _exit(128 + signal_number);
}

}  // namespace

void guard_signals() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = on_ending_signal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, s);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

void hold_signals() {
  // Cleared before `holding` is set, since the other order could wipe out a signal just noted.
  held = 0;
  holding = 1;
}

int held_signal() {
  return held;
}

void release_signals() {
  holding = 0;
}

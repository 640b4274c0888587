#include "platform/host/signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/base/console.h"
#include "platform/host/staged_files.h"

namespace {

volatile sig_atomic_t holding = 0;
volatile sig_atomic_t held = 0;
volatile sig_atomic_t deferring = 0;  // depth of the console's sections
volatile sig_atomic_t deferred = 0;
volatile sig_atomic_t ending = 0;  // the signal the run is ending on
volatile sig_atomic_t in_place = 0;

// A second signal while the run ends, or while a section waits with one, ends the process at
// once: nothing more is written, since what a section was changing may be half made.
[[noreturn]] void end_at_once(int signal_number) {
  end_staged_files();
  _exit(128 + signal_number);
}

extern "C" void on_ending_signal(int signal_number) {
  if (holding) {
    held = signal_number;
    return;
  }
  if (ending) end_at_once(ending);
  if (deferring) {
    if (deferred) end_at_once(deferred);
    deferred = signal_number;
    return;
  }
  end_by_signal(signal_number);
}

// `text` appended to the note in `note` of `size` bytes, cut when it is full.
void append(char* note, size_t size, const char* text) {
  const size_t used = std::strlen(note);
  const size_t room = size - 1 - used;
  const size_t length = std::min(std::strlen(text), room);
  std::memcpy(note + used, text, length);
  note[used + length] = '\0';
}

}  // namespace

const char* signal_name(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
  }
  return "a signal";
}

void end_by_signal(int signal_number) {
  ending = signal_number;
  // The staged files go first, so that a standard output that blocks leaves none behind.
  end_staged_files();
  static char note[128];
  note[0] = '\0';
  append(note, sizeof note, "interrupted by ");
  append(note, sizeof note, signal_name(signal_number));
  append(note, sizeof note,
         in_place ? "; the run's changes are in place" : "; nothing was changed");
  console_end_interrupted(note);
  _exit(128 + signal_number);
}

void guard_signals() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = on_ending_signal;
  // Not blocked in the handler, so that a second signal can cut a blocked ending short.
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_NODEFER;
  // The console's sections hold a signal off before the first one can come.
  console_set_sections(
      ConsoleSections{defer_ending_signals, resume_ending_signals, ending_signal_deferred});
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

void note_changes_in_place() {
  in_place = 1;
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

void defer_ending_signals() {
  deferring = deferring + 1;
}

void resume_ending_signals() {
  deferring = deferring - 1;
  if (deferring == 0 && deferred) end_by_signal(deferred);
}

bool ending_signal_deferred() {
  return deferred != 0;
}

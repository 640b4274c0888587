// The signals that end a run, and those that must not.
#pragma once

// Ignores SIGPIPE (a closed standard output ends the printing, not the job) and SIGXFSZ (a file
// size limit is a failed write, reported as one), and makes SIGINT, SIGTERM and SIGHUP end the
// run as end_by_signal does. A second such signal while the run ends cuts the ending short, so
// that a standard output nobody reads cannot keep the process alive.
// REQUIRES: called once, at start.
void guard_signals();

// Ends the run on `signal_number` with 128 plus it: erases the staged files, clears the progress
// line, writes what the console holds for standard output, and says on standard error that the
// run was interrupted and whether its changes are in place. Only async-signal-safe calls, so
// the handler makes it too.
[[noreturn]] void end_by_signal(int signal_number);
// "SIGINT", "SIGTERM", "SIGHUP", or "a signal".
const char* signal_name(int signal_number);

// From here on an interruption says that the run's changes are in place: the commit stands.
void note_changes_in_place();

// While files are put in place a signal that would end the run is held instead: the handler
// only notes it, so that the run can finish the commit, or undo it, and then tell the truth in
// its exit code. The pauses of retry_when_busy end at such a signal.
void hold_signals();
// The signal held since hold_signals, or 0.
int held_signal();
// Signals end the run at once again. A signal held meanwhile is the caller's to act on.
void release_signals();

// Between defer_ending_signals and resume_ending_signals a signal that would end the run waits
// for the resume, which then ends it: the console changes what end_by_signal writes out only
// there, so the handler never meets it half changed. Sections nest.
void defer_ending_signals();
void resume_ending_signals();
// True when a signal waits for resume_ending_signals: a write it broke off is not tried again.
bool ending_signal_deferred();

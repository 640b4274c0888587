// The signals that end a run, and those that must not.
#pragma once

// Ignores SIGPIPE (a closed standard output ends the printing, not the job) and SIGXFSZ (a file
// size limit is a failed write, reported as one), and makes SIGINT, SIGTERM and SIGHUP erase the
// staged files and end the process with 128 plus the signal's number.
// REQUIRES: called once, at start.
void guard_signals();

// While files are put in place a signal that would end the run is held instead: the handler
// only notes it, so that the run can finish the commit, or undo it, and then tell the truth in
// its exit code. The pauses of retry_when_busy end at such a signal.
void hold_signals();
// The signal held since hold_signals, or 0.
int held_signal();
// Signals end the run at once again. A signal held meanwhile is the caller's to act on.
void release_signals();

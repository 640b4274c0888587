// One run at a time on a system directory.
#pragma once

#include <string>

// Takes the exclusive lock of the directory `dir`, held until the process ends, so that two
// runs never work on one system directory at once. A run that finds the lock taken says so once
// on standard error and waits. The lock is a lock on the folder itself: there is no lock file
// that a link could stand in for, that one user's umask could close to another, or that an
// erase could open to a second run. Once the lock is held, what an earlier run's unfinished
// commit changed is put back (settle_unfinished_commit) and the staged files that ended runs
// left in `dir` are erased. A dry run takes the same lock, so it previews the board as the run
// before it leaves it.
int lock_directory(const std::string& dir);

// Whether another run holds the lock of `dir` now: a lock taken without waiting and let go at
// once, with nothing settled or swept. 0 when free, 1 when held, -1 with `why` when the folder
// cannot be locked at all.
int probe_directory_lock(const std::string& dir, std::string& why);

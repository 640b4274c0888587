// One run at a time on a system directory.
//
// The lock is an flock on the lock file ".veskado.lock" in the system folder, a name the DOS
// view never shows and the sweep of leftovers never erases. The lock file holds one line of
// text, "BOARD INODE\n": the board's id (16 lower-case hex digits, random, made by the first run
// that takes the lock) and, in decimal, the inode number of the lock file the id was made in.
// The id names the board in the host names of its staged files (host_changes.h); a lock file
// whose inode is not the one it names is a copy of another board's (a system folder copied
// whole), and gives its board an id of its own, so that two boards never share one.
//
// The lock file is made with the owner and group of the system folder and mode 0600, so that
// only those who may write the board can open it and so make a run wait: a user who may only
// read the folder cannot hold the lock. It is opened without following a link and without
// blocking, and must be a regular file of one name, owned by the folder's owner or by the
// run's user, open to no one else; a run by root, or by its owner, mends its mode (and root its
// owner) where they are not so. Anything else under the name is refused, never followed.
#pragma once

#include <string>

#include "platform/drive/dos_status.h"

// Takes the exclusive lock of the directory `dir`, held until the process ends, so that two
// runs never work on one system directory at once. A run that finds the lock taken says so once
// on standard error and waits. Once the lock is held the drive view forgets what it read before
// (what another run changed meanwhile is read afresh), what an earlier run's unfinished commit
// changed is put back (settle_unfinished_commit), and the staged files that ended runs of the
// board left in `dir` are erased. 0, or the status that ends the run: "lock DIR" with 5 for a
// lock file that is refused and the reason beside it, or the put-back's own ("put back DIR"). A dry
// run takes the same lock, so it previews the board as the run before it leaves it, but makes,
// mends and writes nothing: where there is no lock file yet it meets what making one would meet,
// and goes on without one.
Status lock_directory(const std::string& dir);

// Whether another run holds the lock of `dir` now: a lock taken without waiting and let go at
// once, with nothing made, settled or swept: free (or no lock file yet), held, with `about`
// naming the process that holds it where the system tells ("process 4242 (veskado)"), or
// refused, with `about` saying why a run could not take it.
enum class LockProbe { free, held, refused };
LockProbe probe_directory_lock(const std::string& dir, std::string& about);

// What a run makes of the file it finds under the lock file's name, decided on plain facts: the
// lock may be taken on it as it is, once it is mended (its mode set to 0600 and, by root, its
// owner to the folder's), or not at all, with `why`.
enum class LockFileVerdict { take, mend, refuse };
struct LockFileFacts {
  bool regular = true;
  unsigned long links = 1;
  unsigned owner = 0;
  unsigned mode = 0600;  // the permission bits, 07777
  unsigned folder_owner = 0;
  unsigned run_user = 0;  // the effective user of the run
};
LockFileVerdict judge_lock_file(const LockFileFacts& facts, std::string& why);

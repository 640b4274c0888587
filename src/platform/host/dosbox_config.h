// The drive table of a DOS emulator's configuration file: the MOUNT and IMGMOUNT lines of its
// [autoexec] section, so that the board's drive view is the emulator's by construction.
//
// The forms read (those of the emulator's 0.74 documentation):
//   MOUNT X PATH [-t dir|cdrom|floppy] [-label NAME] [-ioctl|-noioctl|-aspi] [-usecd N]
//                [-size ...] [-freesize N]        a host folder as drive X
//   MOUNT -u X                                    drops the drive X mounted before
//   IMGMOUNT X IMAGE [IMAGE2 ...] -t iso|cdrom [-fs iso] [-size ...]
//                                                 an ISO 9660 image as drive X (of a swap
//                                                 list, the first image)
// Words are separated by blanks; "..." quotes a word with blanks in it. A path that begins with
// "~" takes HOME in its place. Command names and letters are read in either case, and a batch
// "@" before the command is allowed. Any other autoexec line is no mount line and is passed over.
#pragma once

#include <string>
#include <vector>

#include "platform/drive/file_system.h"

struct DosboxDrives {
  std::vector<DriveEntry> entries;  // in the order of the mount lines
  // One line for each mount line left out or read in part, "line 12: imgmount a floppy.img
  // -t floppy: only a CD image (-t iso or -t cdrom) is a drive here; it is left out", for
  // standard error and --check, which counts each as a warning.
  std::vector<std::string> notes;
};

// Reads the mount lines of the [autoexec] section of `text` (the whole configuration file).
// `home` is what "~" stands for. Pure: no file is looked at.
DosboxDrives read_dosbox_mounts(const std::string& text, const std::string& home);

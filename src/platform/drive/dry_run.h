// The dry run inside src/platform: the memory files that stand in for the files it does not
// create. Only the files of src/platform include this; the layers above ask whether the run is a
// dry run through file_system.h, which declares the same dry_run().
#pragma once

#include "platform/drive/dos_status.h"
#include "platform/drive/drive_types.h"

// An empty anonymous file in memory, open for reading and writing as the descriptor `fd`, in
// place of a new file on a folder drive: the run reads back what it wrote, and nothing reaches
// a disk.
int open_memory_file(int& fd);

// Whether start_dry_run (file_system.h) was called, for the drive view's own files, which do not
// include the services they stand under.
bool dry_run();

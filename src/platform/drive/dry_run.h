// The dry run inside src/platform: whether it is on, and the memory files that stand in for
// the files it does not create. Only the files of src/platform include this.
#pragma once

#include "platform/drive/file_system.h"

bool dry_run();

// An empty anonymous file in memory, open for reading and writing, in place of a new file on a
// folder drive: the run reads back what it wrote, and nothing reaches a disk.
int open_memory_file(DosFile& file);

// The dry run inside src/platform: the memory files that stand in for the files it does not
// create. Only the files of src/platform include this; whether the run is a dry run is asked
// through file_system.h.
#pragma once

#include "platform/drive/file_system.h"

// An empty anonymous file in memory, open for reading and writing as the descriptor `fd`, in
// place of a new file on a folder drive: the run reads back what it wrote, and nothing reaches
// a disk.
int open_memory_file(int& fd);

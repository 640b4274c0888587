// SORT:N and SORT:D: both area files are written anew in order of name or download path and
// numbered from 1. Equal keys keep their file order.
#pragma once

#include <string>

#include "areas/area_record.h"
#include "platform/drive/dos_status.h"

struct RunState;

// The key of a record: its name (sort_mode 1) or download path (2), a..z upper-cased.
std::string sort_key(const AreaRecord& record, int sort_mode);

// REQUIRES: the index was closed; SysFile.Dat is still open from the start of the run.
Status sort_areas(RunState& state);

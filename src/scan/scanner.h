// The scan: a depth-first, pre-order walk of the tree under the scan path, subdirectories in
// ascending byte order of their names, appending an area for every directory that carries a
// file list.
#pragma once

#include <string>

#include "platform/drive/dos_status.h"

struct RunState;

// Whether a visited directory becomes an area, from the lengths of its path and list name, and
// if not, why. Keeps the download path and a file list formed from it inside their record fields.
enum class AreaFit { fits, no_list, path_too_long, list_path_too_long };
AreaFit area_fit(size_t path_length, const std::string& list_name, bool generated,
                 bool copy_dir_set);

// REQUIRES: state.scan_path is not empty; the area files are open for appending.
Status scan_disk(RunState& state);

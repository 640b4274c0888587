// The back-up and rebuild pass: every area of SysFile._Da is read in file order and written
// again, renumbered, hidden or dropped as the options say.
#pragma once

struct RunState;

// REQUIRES: recreate_area_files answered true (the back-up reader is open).
void copy_forward(RunState& state);

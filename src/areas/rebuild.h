// The back-up and rebuild pass: every area of SysFile._Da is read in file order and written
// again, renumbered, hidden or dropped as the options say.
#pragma once

#include <cstdint>

#include "platform/drive/file_system.h"

struct RunState;
struct RunOptions;

// REQUIRES: recreate_area_files answered true (the back-up reader is open).
Status copy_forward(RunState& state);

// What the pass does with one area: carry it as it stands, show a hidden area again with the
// LEV value, hide it, or leave it out.
enum class AreaVerdict : uint8_t { keep, show, hide, drop };

// What decided the verdict. drive_undefined keeps the area: a drive the table leaves out says
// nothing about the folder, so the area is carried as it stands (hidden ones stay hidden).
// drive_not_ready drops or hides it, as a CD drive without its disk has always done.
enum class AreaCause : uint8_t { none, duplicate, no_files, drive_not_ready, drive_undefined };

struct AreaJudgement {
  AreaVerdict verdict = AreaVerdict::keep;
  AreaCause cause = AreaCause::none;
};

// What the pass knows of an area when PURGE or HIDE judge it.
struct AreaFacts {
  bool hidden = false;                   // its level is HIDDEN
  bool repeated = false;                 // an earlier area of the pass has its download path
  DriveState drive = DriveState::ready;  // the drive its download path names
  bool has_files = false;                // its download folder holds a file (ready drive only)
};

// The rule of PURGE, HIDE and DUPES for one area. Without PURGE and HIDE every area is kept;
// a repeat counts only with DUPES, whatever its drive.
AreaJudgement judge_area(const RunOptions& options, const AreaFacts& facts);

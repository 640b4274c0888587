// The picker: which backend serves a drive entry. It is the one place that knows the kinds of
// drive; the drive table calls the rows of whichever backend it picked. Only the files of the
// drive view include this.
#pragma once

#include <span>
#include <string>

#include "platform/drive/drive_backend.h"

// The backend of the drive entry whose host path is `host_path`: a file that is a CD image by
// its content (whatever its name) is a CD of that kind; any other file is a drive that is not
// ready (152) as a CD drive with a disc it cannot read; anything else is a folder, one that is
// missing included, which is then a drive that is not ready until it is there.
const DriveBackend* backend_for_entry(const std::string& host_path);
// The CD backend of an image file, for a host path the command line names; null when the file
// is no CD image of any kind.
const DriveBackend* disc_backend_of(const std::string& host_path);
// Every backend, for what the drive view does to all of them at once (start, forget).
std::span<const DriveBackend* const> every_backend();

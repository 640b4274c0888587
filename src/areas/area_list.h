// The area list text file Veskado.Imp: EXPORT writes it from SysFile.Dat, IMPORT creates new
// areas from its lines. One line per area: download path, ",", name (commas written as "*"),
// and "," and the file list when there is one. The export ends lines with CR LF; the import
// also takes lines ended by CR or LF alone.
#pragma once

#include <string>

#include "areas/area_record.h"
#include "platform/drive/dos_status.h"

struct KnownPaths;
struct RunState;

inline const char* const area_list_name = "Veskado.Imp";

// One import line split into its three texts. The path has its closing backslash appended.
struct ImportLine {
  std::string path;
  std::string name;
  std::string file_list;
  bool no_comma = false;  // the line holds no comma at all: a stray word or an empty line
};
ImportLine split_import_line(const std::string& line);

// Why an import line cannot become an area without pointing the board at the wrong place,
// or empty when it can: a line without a comma (it would name the root of the current drive),
// a path (with its backslash) over 39 characters or a file list over 49, or a zero byte in
// the path or the file list, where the record's text would end.
std::string import_line_problem(const ImportLine& line);

// Why an import line's path (with its backslash) gets no area, or empty when it can have one:
// an area of the run has it already, in any letter case, as DOS reads them all as one folder.
// The area is named when the register knows its number.
std::string known_path_problem(const KnownPaths& known, const std::string& path);

// The export line of a record, without its line end.
std::string export_line(const AreaRecord& record);

Status import_areas(RunState& state);
Status export_areas(RunState& state);

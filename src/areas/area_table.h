// The areas of SysFile.Dat as a table for the sysop: --list prints it aligned, --list --csv as
// CSV with a header row. Reading only; no file is changed.
#pragma once

#include <string>
#include <vector>

#include "areas/area_record.h"
#include "platform/drive/dos_status.h"

// One line per area after a header (number, level, group, name, download path, file list):
// columns left-aligned and two spaces apart, numbers right-aligned, no trailing spaces.
// Lines end with LF, for the tools of a Linux shell. The text is code page 437,
// whose every byte is one column on screen, so it stays aligned when shown in UTF-8.
// `for_terminal`: every cell with its control characters escaped (control_escaped), the
// columns as wide as the escaped text; otherwise the bytes of the records as they are.
std::string area_table_text(const std::vector<AreaRecord>& records, bool for_terminal = false);

// The same columns as CSV: a field that holds a comma, a quote or a line end is quoted, its
// quotes doubled. `for_terminal` as above; an escaped line end needs no quotes.
std::string area_csv_text(const std::vector<AreaRecord>& records, bool for_terminal = false);

// --list on standard output: the table in UTF-8 when the locale is UTF-8 and in the code page
// otherwise, the CSV (`csv`) in UTF-8 always, since it is read by programs of the Linux side.
// Control characters are escaped when standard output is a terminal.
void print_area_table(const std::vector<AreaRecord>& records, bool csv);

// Every record of SysFile.Dat in `system_dir`, appended to `records` (none when the file is
// missing); a failed or short read fails.
Status read_area_file(const std::string& system_dir, std::vector<AreaRecord>& records);

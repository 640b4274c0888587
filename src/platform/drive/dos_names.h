// The DOS rules for names, apart from any drive: letter case, the 8.3 form, wildcards and how
// a host name folds onto a DOS name. Pure functions over text, used by the drive table, by
// every backend and by the phases above that compare names the way DOS does.
#pragma once

#include <string>

// a..z become A..Z; every other byte stays.
std::string dos_upper(std::string text);

// True for a DOS 8.3 name in capitals: 1-8 characters, optionally "." and 1-3 more, all from
// A-Z, 0-9 and ! # $ % & ' ( ) - @ ^ _ ` { } ~.
bool is_dos_name(const std::string& name);

// Whether `name` (any case) is a name the file lists a sysop keeps by hand have, which
// --update-lists may write: an 8.3 name of FILES with any extension, or one with the
// extension BBS, LST, DIR or TXT ("FILES.BBS", "GAMES.LST", "ALLFILES.TXT").
bool is_kept_list_name(const std::string& name);

// A "/" in a DOS path counts as "\": the text with every "/" made a "\".
std::string with_backslashes(std::string text);

// DOS reads "FILES." as "FILES": a closing dot only says that the name has no extension.
std::string without_closing_dot(std::string name);

// True when a host name shows as `dos_name` (in capitals) in the DOS view: equal once a..z are
// put in capitals.
bool folds_to(const std::string& host_name, const std::string& dos_name);

// A search pattern ("*.*", "FILE?.BBS") as its 11-character form: name and extension padded
// with spaces, a "*" filling the rest of its part with "?".
std::string wildcard_form(const std::string& pattern);
// True when the DOS name `name` matches the pattern whose form wildcard_form gave.
bool wildcard_matches(const std::string& pattern_form, const std::string& name);

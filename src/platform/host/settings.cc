/*
 * Gathers the raw text of the keys in one map, where a later source overwrites an earlier one: the
 * configuration file, then the environment, then the command line. Parsing starts only when the
 * map is complete, so a value that was overridden is checked for the form of its line and no
 * further. Each value carries a description of where it came from, which the fault texts quote.
 * The DOSBox file is read last, because its mounts are merged with a drive table that is already
 * parsed. The first fault stops the reading and comes back as text.
 */
#include "platform/host/settings.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "platform/base/console.h"
#include "platform/drive/text_fields.h"
#include "platform/host/config_file.h"
#include "platform/host/dosbox_config.h"

namespace {

// A value and where it came from, for the text of a fault: "VESKADO_KEEP", or
// "/etc/veskado.conf line 4: keep"; `line` is the file and line alone ("/etc/veskado.conf
// line 4"), empty for a value from the environment or the command line.
struct Source {
  // Blanks are trimmed from a file's value only; one from the environment keeps them, so
  // VESKADO_KEEP=" 5" is refused.
  std::string value;
  std::string where;
  std::string line;
};

struct Key {
  const char* name;
  const char* variable;  // the environment variable that wins over it
};
// A name listed here is accepted in the file and its variable is read from the environment. It
// also needs a branch in apply or apply_catalogue, since apply takes whatever is left over for the
// dosbox path.
const Key keys[] = {
    {"drives", "VESKADO_DRIVES"},
    {"system", "VEMU"},
    {"dosbox", "VESKADO_DOSBOX"},
    {"keep", "VESKADO_KEEP"},
    {"describe", "VESKADO_DESCRIBE"},
    {"update-lists", "VESKADO_UPDATE_LISTS"},
    {"allfiles", "VESKADO_ALLFILES"},
    {"newfiles", "VESKADO_NEWFILES"},
    {"since", "VESKADO_SINCE"},
    {"catalog", "VESKADO_CATALOG"},
    {"catalogjson", "VESKADO_CATALOGJSON"},
    {"cataloglevel", "VESKADO_CATALOGLEVEL"},
    {"board", "VESKADO_BOARD"},
};

// More generations than this would be a typing slip rather than a wish.
constexpr int keep_most = 999;

// Holds the defaults of Settings until set_run_settings replaces them.
Settings current;

bool known_key(const std::string& name) {
  for (const Key& key : keys)
    if (name == key.name) return true;
  return false;
}

// Adds one trimmed line to `values`. `at` opens the fault texts and must end in ": ", because the
// file and line are cut out of it below.
bool read_key_line(const std::string& line, const std::string& at,
                   std::map<std::string, Source>& values, std::string& fault) {
  // The first "=" divides the line, so a value may hold more of them. Without one, `name` becomes
  // the whole line and the next test refuses it.
  const size_t equals = line.find('=');
  const std::string name = trimmed_text(line.substr(0, equals));
  if (equals == std::string::npos || name.empty()) {
    fault = at + "\"" + line + "\" is not key = value";
    return false;
  }
  if (!known_key(name)) {
    fault = at + "unknown key \"" + name + "\"";
    return false;
  }
  const std::string value = trimmed_text(line.substr(equals + 1));
  if (value.empty()) {
    fault = at + name + " has no value";
    return false;
  }
  const std::string line_of_file = at.substr(0, at.size() - 2);
  // emplace leaves an existing entry alone and reports it, which is how a repeated key is found.
  // An assignment would let the second line win silently.
  const bool added = values.emplace(name, Source{value, at + name, line_of_file}).second;
  if (!added) {
    fault = at + name + " is set twice";
    return false;
  }
  return true;
}

// The key = value lines of a configuration file, by key.
bool read_key_lines(const std::string& text, const std::string& file,
                    std::map<std::string, Source>& values, std::string& fault) {
  std::istringstream lines(text);
  std::string line;
  // The count rises for blank and comment lines too, so a fault names the line number an editor
  // shows.
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::string content = trimmed_text(line);
    if (content.empty() || content[0] == '#') continue;
    const std::string at = file + " line " + std::to_string(number) + ": ";
    if (!read_key_line(content, at, values, fault)) return false;
  }
  return true;
}

// Accepts one to three digits and nothing else: "0" and "007" pass, while "-1", "+5" and "1000"
// are refused.
bool read_keep(const Source& source, int& keep, std::string& fault) {
  const std::string& text = source.value;
  // The length limit is what enforces 999; keep_most only supplies the number in the message, so
  // the two must change together. It also keeps atoi far from overflow.
  bool digits = !text.empty() && text.size() <= 3;
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  if (!digits) {
    fault = source.where + " \"" + text + "\" is not a number of 0 to " + std::to_string(keep_most);
    return false;
  }
  keep = std::atoi(text.c_str());
  return true;
}

// The comparison is exact, so "Yes" or "1" is a fault rather than a guess.
bool read_yes_no(const Source& source, bool& value, std::string& fault) {
  if (source.value != "yes" && source.value != "no") {
    fault = source.where + " \"" + source.value + "\" is neither yes nor no";
    return false;
  }
  value = source.value == "yes";
  return true;
}

// A host path a key gives: a relative one would mean another file from every working folder.
bool read_host_path(const Source& source, std::string& path, std::string& fault) {
  if (source.value[0] != '/') {
    fault = source.where + " " + source.value + ": the host path must begin with /";
    return false;
  }
  path = source.value;
  return true;
}

// The catalogue's keys; false for a key that is none of them.
bool apply_catalogue(const std::string& key, const Source& source, Settings& settings,
                     std::string& fault, bool& done) {
  // `done` tells whether the key belongs here, and the return value whether its text was accepted.
  // For a foreign key the result is true with `done` false, so the caller must look at `done`
  // first.
  done = true;
  if (key == "allfiles") return read_host_path(source, settings.all_files, fault);
  if (key == "newfiles") return read_host_path(source, settings.new_files, fault);
  if (key == "catalog") return read_host_path(source, settings.catalog_dir, fault);
  if (key == "catalogjson") return read_host_path(source, settings.catalog_json, fault);
  if (key == "since")
    settings.since = source.value;
  else if (key == "cataloglevel")
    settings.catalog_level = source.value;
  else if (key == "board")
    settings.board = source.value;
  else
    done = false;
  return true;
}

// Parses one value into its field of `settings`; on a fault, fields set by earlier calls stay set.
bool apply(const std::string& key, const Source& source, Settings& settings, std::string& fault) {
  bool done = false;
  const bool read = apply_catalogue(key, source, settings, fault, done);
  if (done) return read;
  if (key == "drives") {
    settings.drives.given = true;
    return parse_drive_list(source.value, source.where, settings.drives, fault);
  }
  if (key == "system") {
    settings.system = source.value;
    settings.system_given = true;
    settings.system_origin =
        source.line.empty() ? source.where : "the system key of " + source.line;
    return true;
  }
  if (key == "keep") return read_keep(source, settings.keep, fault);
  if (key == "describe") return read_yes_no(source, settings.describe, fault);
  if (key == "update-lists") return read_yes_no(source, settings.update_lists, fault);
  // Only "dosbox" is left at this point, since the map holds no key outside the table above.
  return read_host_path(source, settings.dosbox, fault);
}

bool apply_all(const std::map<std::string, Source>& values, Settings& settings,
               std::string& fault) {
  // The map runs in alphabetical order of the keys, so with two bad values the fault names the
  // first by key, not by line.
  for (const auto& [key, source] : values)
    if (!apply(key, source, settings, fault)) return false;
  return true;
}

// `set` separates a variable that is absent from one that is empty, which both return "". The
// callers treat the two differently for VESKADO_CONFIG, VESKADO_DRIVES and VEMU.
std::string environment(const char* name, bool& set) {
  const char* value = std::getenv(name);
  set = value != nullptr;
  return value ? value : "";
}

// The configuration file to read: "" when none of the default places holds one.
bool find_config_file(const SettingsOptions& options, std::string& file, std::string& fault) {
  bool set = false;
  file = options.config_file.empty() ? environment("VESKADO_CONFIG", set) : options.config_file;
  // A file named outright must exist, and the default places are not tried in its stead.
  // VESKADO_CONFIG set to nothing counts as named, so it ends in the fault below.
  if (!options.config_file.empty() || set) {
    if (access(file.c_str(), F_OK) == 0) return true;
    fault = "the configuration file " + file + ": " + std::strerror(errno);
    return false;
  }
  bool xdg_set = false, home_set = false;
  const std::string xdg = environment("XDG_CONFIG_HOME", xdg_set);
  const std::string home = environment("HOME", home_set);
  // As the XDG rules have it, a relative XDG_CONFIG_HOME is passed over.
  const std::string config_home = !xdg.empty() && xdg[0] == '/' ? xdg
                                  : home_set && !home.empty()   ? home + "/.config"
                                                                : "";
  for (const std::string& place : {config_home.empty() ? "" : config_home + "/veskado/veskado.conf",
                                   std::string("/etc/veskado.conf")}) {
    // Without a usable XDG_CONFIG_HOME or HOME the first place is empty, which leaves only the one
    // in /etc.
    if (place.empty()) continue;
    if (access(place.c_str(), F_OK) == 0) {
      file = place;
      return true;
    }
  }
  file.clear();
  return true;
}

// A path typed on the command line is taken from the working folder, as the shell user means it.
std::string from_working_folder(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  // getcwd allocates the buffer itself here, so it has to be freed; free accepts the null of a
  // failure. The path then stays relative, and read_host_path refuses it later.
  char* here = getcwd(nullptr, 0);
  const std::string full = here ? std::string(here) + "/" + path : path;
  std::free(here);
  return full;
}

// A value of the command line over a key, and whether it is a host path.
struct CommandLineValue {
  const char* key;
  const char* option;
  // A reference into the SettingsOptions, so the entry must not outlive them.
  const std::string& text;
  bool path;
};

// The emulator's mount lines make the table; the entries of `drives` fill the letters they leave.
bool read_dosbox_drives(Settings& settings, std::string& fault) {
  std::string text;
  if (!read_config_file(settings.dosbox, "the DOSBox file", text, fault)) return false;
  bool home_set = false;
  const DosboxDrives mounts = read_dosbox_mounts(text, environment("HOME", home_set));
  for (const std::string& note : mounts.notes) {
    settings.mount_notes.push_back(settings.dosbox + " " + note);
    console_note(settings.mount_notes.back());
  }
  std::string added;
  DriveTableSetting table{true, mounts.entries, ""};
  // An entry whose letter is mounted is dropped. With C mounted and C and D in `drives`, only D is
  // added and `added` becomes " D:".
  for (const DriveEntry& entry : settings.drives.entries) {
    bool mounted = false;
    for (const DriveEntry& mount : mounts.entries)
      mounted = mounted || mount.letter == entry.letter;
    if (mounted) continue;
    table.entries.push_back(entry);
    added += std::string(" ") + entry.letter + ":";
  }
  settings.drives_origin =
      "the DOSBox file " + settings.dosbox +
      (added.empty() ? "" : ", with" + added + " from " + settings.drives_origin);
  // "... and /etc/veskado.conf line 2", or "... and VESKADO_DRIVES", for the letters it added.
  const std::string prefix = "the drive table of ";
  // The source may already begin with the prefix, when `drives` came from the configuration file.
  // It is cut off so that the joined text says it once.
  std::string rest = settings.drives.source;
  if (rest.rfind(prefix, 0) == 0) rest.erase(0, prefix.size());
  table.source =
      prefix + "the DOSBox file " + settings.dosbox + (added.empty() ? "" : " and " + rest);
  settings.drives = table;
  return true;
}

}  // namespace

// Works over whatever `settings` already holds, without resetting it. It does not open the file
// that a dosbox key names, nor fill drives_origin.
bool read_settings_text(const std::string& text, const std::string& file, Settings& settings,
                        std::string& fault) {
  std::map<std::string, Source> values;
  return read_key_lines(text, file, values, fault) && apply_all(values, settings, fault);
}

bool read_settings(const SettingsOptions& options, Settings& settings, std::string& fault) {
  // Starts from the defaults, so nothing of an earlier reading survives. After a fault `settings`
  // may be partly filled.
  settings = Settings{};
  std::map<std::string, Source> values;
  std::string text;
  if (!find_config_file(options, settings.config_file, fault)) return false;
  if (!settings.config_file.empty() &&
      (!read_config_file(settings.config_file, "the configuration file", text, fault) ||
       !read_key_lines(text, settings.config_file, values, fault)))
    return false;
  // Both facts are taken now because the environment loop below may overwrite the entry and with
  // it the line. The test before values["drives"] matters too, as indexing a map creates a missing
  // entry.
  const bool drives_in_file = values.count("drives") != 0;
  const std::string drives_line = drives_in_file ? values["drives"].line : "";
  for (const Key& key : keys) {
    bool set = false;
    const std::string value = environment(key.variable, set);
    if (set) values[key.name] = Source{value, key.variable, ""};
  }
  bool drives_set = false;
  environment("VESKADO_DRIVES", drives_set);
  if (drives_set) {
    // An empty VESKADO_DRIVES still names a table, one without entries, as it always did.
    settings.drives.given = true;
    // The entry surely exists, as the loop above stored it. Erasing it keeps the empty text from
    // the parser while `given` stays true.
    if (values["drives"].value.empty()) values.erase("drives");
  }
  if (!options.dosbox_file.empty())
    values["dosbox"] = Source{from_working_folder(options.dosbox_file), "--dosbox", ""};
  // Stored after the environment so that an option wins over its variable; an option not given has
  // empty text and changes nothing.
  const CommandLineValue given[] = {
      {"allfiles", "--all-files", options.all_files, true},
      {"newfiles", "--new-files", options.new_files, true},
      {"catalog", "--catalog", options.catalog_dir, true},
      {"catalogjson", "--catalog-json", options.catalog_json, true},
      {"since", "--since", options.since, false},
      {"cataloglevel", "--catalog-level", options.catalog_level, false},
  };
  for (const CommandLineValue& value : given)
    if (!value.text.empty())
      values[value.key] =
          Source{value.path ? from_working_folder(value.text) : value.text, value.option, ""};
  // An empty VESKADO_DOSBOX or VESKADO_KEEP is taken as unset, and so is any other variable of
  // a key but VEMU.
  for (const char* key : {"dosbox", "keep", "describe", "update-lists", "allfiles", "newfiles",
                          "since", "catalog", "catalogjson", "cataloglevel", "board"})
    if (values.count(key) && values[key].value.empty()) values.erase(key);
  // Only VEMU can be empty here, since the file refuses a key without a value. It still counts as
  // given and overrides the file's system key, leaving `system` empty for the start directory.
  if (values.count("system") && values["system"].value.empty()) {
    values.erase("system");
    settings.system_given = true;
  }
  if (!apply_all(values, settings, fault)) return false;
  // Has to come before the DOSBox file is read, because the merge builds its own texts from these
  // two.
  if (settings.drives.given) {
    settings.drives_origin = drives_set       ? "VESKADO_DRIVES"
                             : drives_in_file ? "the configuration file " + settings.config_file
                                              : "";
    settings.drives.source = drives_set       ? "VESKADO_DRIVES"
                             : drives_in_file ? "the drive table of " + drives_line
                                              : "";
  }
  return settings.dosbox.empty() || read_dosbox_drives(settings, fault);
}

// The reference is to the one shared object, so a later set_run_settings shows through it.
const Settings& run_settings() {
  return current;
}

void set_run_settings(const Settings& settings) {
  current = settings;
}

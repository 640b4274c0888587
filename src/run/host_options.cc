/*
 * Splits the program's arguments into host options, the words that begin with "--", and the words
 * left for the DOS command tail. Each host word is looked up in one table, which says whether it
 * takes a value, and is then stored in HostOptions. Rules that join two options, and the range of
 * the generation number, are checked once the whole line is read, so the order of the options does
 * not matter. A separate step copies the options that carry settings into the form the settings
 * reader takes.
 */
#include "run/host_options.h"

#include <cstring>
#include <string>

#include "platform/drive/text_fields.h"

namespace {

// A new option needs a name here, a row in host_words and a case in set; without the case its word
// is accepted and changes nothing.
enum class HostOption {
  dry_run,
  verbose,
  describe,
  update_lists,
  drop_gone,
  plain,
  list,
  csv,
  help,
  version,
  check,
  config,
  dosbox,
  history,
  restore,
  all_files,
  new_files,
  since,
  catalog,
  catalog_json,
  catalog_level
};

struct HostWord {
  const char* word;
  HostOption option;
  bool takes_value = false;            // "--word VALUE" or "--word=VALUE"
  const char* wanted = "a file name";  // what the value is, for a message when it is missing
};

const HostWord host_words[] = {
    {"--dry-run", HostOption::dry_run},
    {"--verbose", HostOption::verbose},
    {"--describe", HostOption::describe},
    {"--update-lists", HostOption::update_lists},
    {"--drop-gone", HostOption::drop_gone},
    {"--plain", HostOption::plain},
    {"--list", HostOption::list},
    {"--csv", HostOption::csv},
    {"--help", HostOption::help},
    {"--version", HostOption::version},
    {"--check", HostOption::check},
    {"--config", HostOption::config, true},
    {"--dosbox", HostOption::dosbox, true},
    {"--history", HostOption::history},
    {"--restore", HostOption::restore, true, "a generation number"},
    {"--all-files", HostOption::all_files, true},
    {"--new-files", HostOption::new_files, true},
    {"--since", HostOption::since, true, "a number of days or a date YYYY-MM-DD"},
    {"--catalog", HostOption::catalog, true, "a folder"},
    {"--catalog-json", HostOption::catalog_json, true},
    {"--catalog-level", HostOption::catalog_level, true, "a level"},
};

// Only the first two characters count: "-x" stays a DOS word, while a bare "--" is a host word
// and, having no row in the table, stops as an unknown option.
bool is_host_word(const char* argument) {
  return std::strncmp(argument, "--", 2) == 0;
}

// A generation number as --restore takes it: 1 to 999999999, or -1 for anything else.
int generation_number(const std::string& value) {
  // Nine digits at most keep std::stoi within a 32-bit int, so it cannot throw here.
  if (!all_digits(value, 9)) return -1;
  const int number = std::stoi(value);
  // Zero becomes -1 as well, because run_kind takes only a number above 0 as a restore; "--restore
  // 0" thus stops with a message.
  return number > 0 ? number : -1;
}

// `value` is empty for the plain switches. An option given twice keeps its last value.
void set(HostOption option, const std::string& value, HostOptions& host) {
  switch (option) {
    case HostOption::dry_run:
      host.dry_run = true;
      break;
    case HostOption::verbose:
      host.verbose = true;
      break;
    case HostOption::describe:
      host.describe = true;
      break;
    case HostOption::update_lists:
      host.update_lists = true;
      break;
    case HostOption::drop_gone:
      host.drop_gone = true;
      break;
    case HostOption::plain:
      host.plain = true;
      break;
    case HostOption::list:
      host.list = true;
      break;
    case HostOption::csv:
      host.csv = true;
      break;
    case HostOption::help:
      host.help = true;
      break;
    case HostOption::version:
      host.version = true;
      break;
    case HostOption::check:
      host.check = true;
      break;
    case HostOption::config:
      host.config_file = value;
      break;
    case HostOption::dosbox:
      host.dosbox_file = value;
      break;
    case HostOption::history:
      host.history = true;
      break;
    case HostOption::restore:
      host.restore = generation_number(value);
      break;
    case HostOption::all_files:
      host.all_files = value;
      break;
    case HostOption::new_files:
      host.new_files = value;
      break;
    case HostOption::since:
      host.since = value;
      break;
    case HostOption::catalog:
      host.catalog_dir = value;
      break;
    case HostOption::catalog_json:
      host.catalog_json = value;
      break;
    case HostOption::catalog_level:
      host.catalog_level = value;
      break;
  }
}

// The result points into the static table, so it stays valid; nullptr means no exact match, case
// included.
const HostWord* find_host_word(const std::string& word) {
  for (const HostWord& known : host_words)
    if (word == known.word) return &known;
  return nullptr;
}

// Reads argv[i], and its value from argv[i + 1] when the option takes one there. False, with
// `message`, for an unknown option or a value missing.
bool read_host_word(int argc, char** argv, int& i, HostOptions& host, std::string& message) {
  const std::string argument = argv[i];
  const size_t equals = argument.find('=');
  // Without "=", find gives npos and substr takes the whole word. Only the first "=" splits:
  // "--config=a=b" gives the word "--config" and the value "a=b".
  const HostWord* known = find_host_word(argument.substr(0, equals));
  // A switch with a value attached, such as "--list=x", is refused as unknown too.
  if (known == nullptr || (equals != std::string::npos && !known->takes_value)) {
    message = "unknown option " + argument + " (veskado --help lists the options)";
    return false;
  }
  std::string value;
  if (known->takes_value && equals != std::string::npos) {
    value = argument.substr(equals + 1);
  } else if (known->takes_value) {
    if (i + 1 >= argc) {
      message = argument + " needs " + known->wanted;
      return false;
    }
    // Moves the caller's index as well, so the loop does not read the value again as a word of its
    // own.
    value = argv[++i];
  }
  // Catches both "--config=" and an empty next argument.
  if (known->takes_value && value.empty()) {
    message = std::string(known->word) + " needs " + known->wanted;
    return false;
  }
  set(known->option, value, host);
  return true;
}

}  // namespace

bool read_host_options(int argc, char** argv, HostOptions& host, std::vector<char*>& dos_args,
                       std::string& message) {
  // Holds argv's own pointers, not copies; with argc 0 there is no argv[0] to keep.
  dos_args.assign(argv, argv + (argc > 0 ? 1 : 0));
  for (int i = 1; i < argc; ++i) {
    if (!is_host_word(argv[i])) {
      dos_args.push_back(argv[i]);
    } else if (!read_host_word(argc, argv, i, host, message)) {
      return false;
    }
  }
  if (host.csv && !host.list) {
    message = "--csv goes with --list";
    return false;
  }
  // Negative only when generation_number refused the value.
  if (host.restore < 0) {
    message = "--restore takes a generation number (veskado --history lists them)";
    return false;
  }
  return true;
}

// Switches such as --describe are not passed on; main joins those with the settings after reading
// them.
SettingsOptions settings_options(const HostOptions& host) {
  SettingsOptions options;
  options.config_file = host.config_file;
  options.dosbox_file = host.dosbox_file;
  options.all_files = host.all_files;
  options.new_files = host.new_files;
  options.catalog_dir = host.catalog_dir;
  options.catalog_json = host.catalog_json;
  options.since = host.since;
  options.catalog_level = host.catalog_level;
  return options;
}

#include "run/host_options.h"

#include <cstring>

namespace {

enum class HostOption { dry_run, verbose, plain, list, csv, help, version };

struct HostWord {
  const char* word;
  HostOption option;
};

const HostWord host_words[] = {
    {"--dry-run", HostOption::dry_run}, {"--verbose", HostOption::verbose},
    {"--plain", HostOption::plain},     {"--list", HostOption::list},
    {"--csv", HostOption::csv},         {"--help", HostOption::help},
    {"--version", HostOption::version},
};

bool is_host_word(const char* argument) {
  return std::strncmp(argument, "--", 2) == 0;
}

void set(HostOption option, HostOptions& host) {
  switch (option) {
    case HostOption::dry_run:
      host.dry_run = true;
      break;
    case HostOption::verbose:
      host.verbose = true;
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
  }
}

bool read_host_word(const char* argument, HostOptions& host) {
  for (const HostWord& known : host_words) {
    if (std::strcmp(argument, known.word) == 0) {
      set(known.option, host);
      return true;
    }
  }
  return false;
}

}  // namespace

bool read_host_options(int argc, char** argv, HostOptions& host, std::vector<char*>& dos_args,
                       std::string& message) {
  dos_args.assign(argv, argv + (argc > 0 ? 1 : 0));
  for (int i = 1; i < argc; ++i) {
    if (!is_host_word(argv[i])) {
      dos_args.push_back(argv[i]);
    } else if (!read_host_word(argv[i], host)) {
      message = std::string("unknown option ") + argv[i] + " (veskado --help lists the options)";
      return false;
    }
  }
  if (host.csv && !host.list) {
    message = "--csv goes with --list";
    return false;
  }
  return true;
}

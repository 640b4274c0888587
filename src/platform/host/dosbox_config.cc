#include "platform/host/dosbox_config.h"

#include <algorithm>
#include <cctype>

#include "platform/drive/text_fields.h"

namespace {

std::string lower(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for a negative char, which a
  // byte above 127 can be.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A drive letter as a mount line gives it: "c", "C" or "c:"; 0 for anything else.
char letter_word(const std::string& word) {
  // A longer word is refused unless it is a letter and a colon, so "c:" gives 'C' while "cd" gives
  // 0. Table entries hold the upper case letter, which lets them be compared directly.
  if (word.empty() || word.size() > 2 || !std::isalpha(static_cast<unsigned char>(word[0])) ||
      (word.size() == 2 && word[1] != ':'))
    return 0;
  return static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
}

// What one mount line says, before it is judged.
struct MountLine {
  std::vector<std::string> operands;  // letter and paths, in order
  std::string type;                   // -t, lower case; "" when not given
  std::string label;
  bool label_given = false;
  bool unmount = false;
  std::string fault;  // an option this reading does not know, or one without its value
};

// Options that change nothing in the drive view; true for those that take a value.
struct IgnoredOption {
  const char* name;
  bool takes_value;
};
const IgnoredOption ignored_options[] = {
    {"-size", true},      {"-freesize", true},   {"-usecd", true},      {"-fs", true},
    {"-ide", true},       {"-ioctl", false},     {"-noioctl", false},   {"-aspi", false},
    {"-ioctl_dx", false}, {"-ioctl_dio", false}, {"-ioctl_mci", false}, {"-nocachedir", false},
};

// Expects the name in lower case, as the table has it. The pointer is into the static table and
// stays valid.
const IgnoredOption* ignored_option(const std::string& name) {
  for (const IgnoredOption& option : ignored_options)
    if (name == option.name) return &option;
  return nullptr;
}

// Sorts the words after the command name, which is words[0]. The first option at fault ends the
// reading, so a caller must look at `fault` before it uses the other fields.
MountLine read_mount_words(const std::vector<std::string>& words) {
  MountLine line;
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string option = lower(words[i]);
    if (option.empty() || option[0] != '-') {
      // Operands keep the case they were typed in, since host paths can differ by case; only the
      // option name is compared in lower case.
      line.operands.push_back(words[i]);
      continue;
    }
    const IgnoredOption* ignored = ignored_option(option);
    const bool takes_value =
        option == "-t" || option == "-label" || (ignored && ignored->takes_value);
    if (!ignored && !takes_value && option != "-u") {
      line.fault = "the option " + words[i] + " is not known here";
      return line;
    }
    if (takes_value && i + 1 >= words.size()) {
      line.fault = "the option " + words[i] + " has no value";
      return line;
    }
    if (option == "-u") line.unmount = true;
    if (option == "-t") line.type = lower(words[i + 1]);
    if (option == "-label") {
      line.label = words[i + 1];
      line.label_given = true;
    }
    // Steps over the value so that it is not taken for an operand: "mount c /srv/bbs -freesize
    // 100" leaves the two operands c and /srv/bbs.
    if (takes_value) ++i;
  }
  return line;
}

// "~" and "~/..." stand for HOME, as the emulator reads them.
std::string expanded(const std::string& path, const std::string& home) {
  if (path == "~") return home;
  // Cutting only the "~" keeps the slash, so "~/dos" with HOME /home/u becomes /home/u/dos. A form
  // such as "~other/dos" comes back unchanged, and add_entry then refuses it.
  if (path.rfind("~/", 0) == 0) return home + path.substr(1);
  return path;
}

// A DOS path on a drive mounted before ("c:\cd\disk1.iso") as the host path it stands for.
std::string host_path_of(const std::string& path, const std::vector<DriveEntry>& entries,
                         const std::string& home) {
  const char letter = path.size() >= 2 && path[1] == ':' ? letter_word(path.substr(0, 2)) : 0;
  if (letter == 0) return expanded(path, home);
  for (const DriveEntry& entry : entries)
    if (entry.letter == letter) {
      // With C on /srv, "c:\cd\disk1.iso" goes from "\cd\disk1.iso" to "/cd/disk1.iso" to
      // "cd/disk1.iso", and the result is /srv/cd/disk1.iso.
      std::string rest = path.substr(2);
      std::replace(rest.begin(), rest.end(), '\\', '/');
      if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
      // back() needs a host path that is not empty, which add_entry ensures for its entries.
      return entry.host_path + (entry.host_path.back() == '/' ? "" : "/") + rest;
    }
  // Empty means that the path names a drive letter not in the table; read_imgmount turns this into
  // a note.
  return "";
}

struct Reading {
  DosboxDrives drives;
  std::string home;
  int line_number = 0;
  std::string line;
};

// The text of `why` sits between the line and the closing words, so it is a clause without a full
// stop. It returns void, which lets callers write "return left_out(...)".
void left_out(Reading& reading, const std::string& why) {
  reading.drives.notes.push_back("line " + std::to_string(reading.line_number) + ": " +
                                 reading.line + ": " + why + "; it is left out");
}

// Adds the drive unless a drive of that letter is there already, as the emulator refuses a
// second mount of a letter.
void add_entry(Reading& reading, const DriveEntry& entry) {
  std::vector<DriveEntry>& entries = reading.drives.entries;
  for (const DriveEntry& known : entries)
    if (known.letter == entry.letter)
      return left_out(reading, "drive " + std::string(1, entry.letter) + ": is mounted already");
  if (entry.host_path.empty() || entry.host_path[0] != '/')
    return left_out(reading, "the host path " + entry.host_path + " does not begin with /");
  entries.push_back(entry);
}

void read_mount(Reading& reading, const MountLine& line) {
  const char letter = line.operands.empty() ? 0 : letter_word(line.operands[0]);
  if (line.unmount) {
    if (letter == 0 || line.operands.size() != 1)
      return left_out(reading, "no drive letter to unmount");
    // add_entry keeps letters unique, so at most one entry goes. The letter is then free for a
    // later mount line.
    std::erase_if(reading.drives.entries,
                  [letter](const DriveEntry& e) { return e.letter == letter; });
    return;
  }
  if (letter == 0 || line.operands.size() != 2) return left_out(reading, "not MOUNT X PATH");
  if (!line.type.empty() && line.type != "dir" && line.type != "cdrom" && line.type != "floppy")
    return left_out(reading, "the type " + line.type + " is not known here");
  add_entry(reading, DriveEntry{letter, expanded(line.operands[1], reading.home), line.label,
                                line.label_given});
}

// The emulator takes a cue sheet where it takes an ISO image, with either type; the entry names
// the sheet, which the drive view reads with the BIN files it names.
void read_imgmount(Reading& reading, const MountLine& line) {
  const char letter = line.operands.empty() ? 0 : letter_word(line.operands[0]);
  if (line.type != "iso" && line.type != "cdrom")
    return left_out(reading, "only a CD image (-t iso or -t cdrom) is a drive here");
  if (letter == 0 || line.operands.size() < 2) return left_out(reading, "not IMGMOUNT X IMAGE");
  const std::string image = host_path_of(line.operands[1], reading.drives.entries, reading.home);
  if (image.empty())
    return left_out(reading, line.operands[1] + " lies on no drive mounted before");
  if (line.operands.size() > 2)
    reading.drives.notes.push_back("line " + std::to_string(reading.line_number) + ": drive " +
                                   std::string(1, letter) + ": is the first of " +
                                   std::to_string(line.operands.size() - 1) + " images, " + image);
  add_entry(reading, DriveEntry{letter, image, line.label, line.label_given});
}

void read_autoexec_line(Reading& reading) {
  std::string command = reading.line;
  if (!command.empty() && command[0] == '@') command.erase(0, 1);
  const std::vector<std::string> words = quoted_words(command);
  if (words.empty()) return;
  const std::string name = lower(words[0]);
  if (name != "mount" && name != "imgmount") return;
  const MountLine line = read_mount_words(words);
  if (!line.fault.empty()) return left_out(reading, line.fault);
  if (name == "mount")
    read_mount(reading, line);
  else
    read_imgmount(reading, line);
}

}  // namespace

DosboxDrives read_dosbox_mounts(const std::string& text, const std::string& home) {
  Reading reading;
  reading.home = home;
  bool in_autoexec = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Blank lines and lines of other sections count too, so the number in a note is the line's
    // place in the whole text, from 1.
    ++reading.line_number;
    reading.line = trimmed_text(text.substr(start, end - start));
    start = end + 1;
    if (!reading.line.empty() && reading.line[0] == '[') {
      // Any section header ends the autoexec section unless it is that header again. Only the
      // beginning is compared, so text after the closing bracket does no harm.
      in_autoexec = lower(reading.line).rfind("[autoexec]", 0) == 0;
      continue;
    }
    if (in_autoexec && !reading.line.empty() && reading.line[0] != '#') read_autoexec_line(reading);
  }
  return reading.drives;
}

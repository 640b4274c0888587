/*
 * Turns the steps of a commit into record text and back. Paths are escaped before they are joined
 * with tabs and line feeds, so decoding can split the text first and unescape each path
 * afterwards. Decoding is strict: one malformed line refuses the whole record. Nothing here
 * touches a file or keeps state between calls.
 */
#include "platform/host/commit_record.h"

#include <cstdlib>

#include "platform/drive/text_fields.h"

namespace {

const char* const first_line = "veskado commit 1";
const char* const last_line = "end";

std::string escaped(const std::string& path) {
  std::string out;
  for (char c : path) {
    // The percent sign is escaped too, so a path that really holds "%09" is written "%2509" and
    // reads back as itself, not as a tab.
    if (c == '%')
      out += "%25";
    else if (c == '\t')
      out += "%09";
    else if (c == '\n')
      out += "%0A";
    else
      out += c;
  }
  return out;
}

bool unescaped(const std::string& text, std::string& path) {
  path.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      path += text[i];
      continue;
    }
    // A "%" at or next to the end yields fewer than two characters, which match none of the codes
    // and fail.
    const std::string code = text.substr(i + 1, 2);
    if (code == "25")
      path += '%';
    else if (code == "09")
      path += '\t';
    else if (code == "0A")
      path += '\n';
    else
      return false;
    i += 2;
  }
  return true;
}

std::string id_text(const FileId& id) {
  return std::to_string(id.device) + ":" + std::to_string(id.inode);
}

bool parse_number(const std::string& text, uint64_t& value) {
  // strtoull alone would accept leading blanks and a sign, so anything but digits is turned away
  // first.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  char* end = nullptr;
  value = std::strtoull(text.c_str(), &end, 10);
  return *end == '\0';
}

bool parse_id(const std::string& text, FileId& id) {
  const size_t colon = text.find(':');
  return colon != std::string::npos && parse_number(text.substr(0, colon), id.device) &&
         parse_number(text.substr(colon + 1), id.inode);
}

bool parse_step(const std::string& line, CommitStep& step) {
  const std::vector<std::string> fields = split_text(line, '\t');
  return fields.size() == 4 && unescaped(fields[0], step.target) && !step.target.empty() &&
         unescaped(fields[1], step.kept) && parse_id(fields[2], step.old_file) &&
         parse_id(fields[3], step.new_file);
}

}  // namespace

std::string encode_commit_record(const std::vector<CommitStep>& steps) {
  std::string text = std::string(first_line) + "\n";
  for (const CommitStep& step : steps)
    text += escaped(step.target) + "\t" + escaped(step.kept) + "\t" + id_text(step.old_file) +
            "\t" + id_text(step.new_file) + "\n";
  return text + last_line + "\n";
}

bool decode_commit_record(const std::string& bytes, std::vector<CommitStep>& steps) {
  steps.clear();
  if (bytes.empty() || bytes.back() != '\n') return false;
  std::vector<std::string> lines = split_text(bytes.substr(0, bytes.size() - 1), '\n');
  if (lines.size() < 2 || lines.front() != first_line || lines.back() != last_line) return false;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    CommitStep step;
    // On failure `steps` still holds the lines read before the bad one, so its content counts only
    // when the answer is true.
    if (!parse_step(lines[i], step)) return false;
    steps.push_back(step);
  }
  return true;
}

/*
 * Checks, folds and matches DOS names as plain text, keeping no state between calls. Wildcard
 * matching turns both the pattern and the name into the same 11-character form and compares them
 * column by column. Capitals are the caller's job there and in the 8.3 check; the kept-list test
 * folds case itself.
 */
#include "platform/drive/dos_names.h"

#include <algorithm>
#include <cstring>

namespace {

char upper_char(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// `form` must already reach `at + width`, since nothing here grows it. Characters past `width` are
// dropped, as is whatever follows a "*".
void fill_part(std::string& form, size_t at, size_t width, const std::string& part) {
  for (size_t i = 0; i < part.size() && i < width; ++i) {
    if (part[i] == '*') {
      std::fill(form.begin() + at + i, form.begin() + at + width, '?');
      return;
    }
    form[at + i] = part[i];
  }
}

}  // namespace

std::string dos_upper(std::string text) {
  for (char& c : text) c = upper_char(c);
  return text;
}

bool is_dos_name(const std::string& name) {
  static const char extra[] = "!#$%&'()-@^_`{}~";
  const size_t dot = name.find('.');
  const size_t base = dot == std::string::npos ? name.size() : dot;
  const size_t extension = dot == std::string::npos ? 0 : name.size() - dot - 1;
  if (base < 1 || base > 8 || extension > 3 || (dot != std::string::npos && extension < 1))
    return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    // Only the first dot is skipped, so a second one, as in "A.B.C", fails the test below.
    if (i == dot) continue;
    // strchr also finds the terminating zero, so a NUL byte in the name would pass without its own
    // test.
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    (c != '\0' && std::strchr(extra, c) != nullptr);
    if (!ok) return false;
  }
  return true;
}

std::string without_closing_dot(std::string name) {
  // "A.B." keeps its closing dot, because an earlier dot already begins the extension.
  if (!name.empty() && name.back() == '.' && name.find('.') == name.size() - 1) name.pop_back();
  return name;
}

bool folds_to(const std::string& host_name, const std::string& dos_name) {
  if (host_name.size() != dos_name.size()) return false;
  for (size_t i = 0; i < host_name.size(); ++i)
    if (upper_char(host_name[i]) != dos_name[i]) return false;
  return true;
}

std::string wildcard_form(const std::string& pattern) {
  std::string form(11, ' ');
  // Split at its first dot, ".." would get a blank name and "." as extension.
  if (pattern == "." || pattern == "..") return form.replace(0, pattern.size(), pattern);
  const size_t dot = pattern.find('.');
  fill_part(form, 0, 8, pattern.substr(0, dot));
  if (dot != std::string::npos) fill_part(form, 8, 3, pattern.substr(dot + 1));
  return form;
}

bool wildcard_matches(const std::string& pattern_form, const std::string& name) {
  // "*.*" becomes eleven "?" and so matches "FILES" too; "*" leaves the extension blank and
  // matches only names without one.
  const std::string form = wildcard_form(name);
  for (size_t i = 0; i < form.size(); ++i)
    if (pattern_form[i] != '?' && pattern_form[i] != form[i]) return false;
  return true;
}

std::string with_backslashes(std::string text) {
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

bool is_kept_list_name(const std::string& name) {
  const std::string upper = dos_upper(name);
  if (!is_dos_name(upper)) return false;
  const size_t dot = upper.find('.');
  // Plain "FILES" is refused: an extension is required.
  if (dot == std::string::npos) return false;
  const std::string base = upper.substr(0, dot), extension = upper.substr(dot + 1);
  return base == "FILES" || extension == "BBS" || extension == "LST" || extension == "DIR" ||
         extension == "TXT";
}

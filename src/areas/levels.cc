#include "areas/levels.h"

#include <limits>

#include "platform/drive/dos_names.h"

namespace {

// The board's named levels; entry k - 1 is level k * 16.
const char* const level_names[] = {
    "TWIT",     "DISGRACE", "LIMITED", "NORMAL",    "WORTHY", "PRIVEL",
    "FLAVORED", "EXTRA",    "CLERK",   "ASSTSYSOP", "SYSOP",  "HIDDEN",
};
constexpr int level_count = 12;
constexpr int level_step = 16;

int digit_value(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  return value < base ? value : -1;
}

bool begins_with(const std::string& name, const std::string& start) {
  return start.size() <= name.size() && name.compare(0, start.size(), start) == 0;
}

}  // namespace

bool parse_whole_number(const std::string& text, long long& value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return false;  // no digits at all
  // Gathered as a negative number, which reaches one further than a positive one.
  constexpr long long lowest = std::numeric_limits<long long>::min();
  long long result = 0;
  for (; i < text.size(); ++i) {
    int digit = digit_value(text[i], base);
    if (digit < 0) return false;
    if (result < (lowest + digit) / base) return false;
    result = result * base - digit;
  }
  if (!negative) {
    if (result == lowest) return false;
    result = -result;
  }
  value = result;
  return true;
}

SecurityLevel parse_level(const std::string& text) {
  // An empty text would begin every name; the command line never delivers one, and a level
  // nobody asked for is refused rather than guessed.
  if (text.empty()) return 0;
  long long number = 0;
  if (parse_whole_number(text, number)) {
    bool named =
        number >= level_step && number <= level_count * level_step && number % level_step == 0;
    return named ? static_cast<SecurityLevel>(number) : 0;
  }
  std::string wanted = dos_upper(text);
  for (int k = level_count; k >= 1; --k) {
    if (begins_with(level_names[k - 1], wanted)) return static_cast<SecurityLevel>(k * level_step);
  }
  return 0;
}

std::string level_name(SecurityLevel level) {
  if (level % level_step == 0 && level >= level_step && level <= level_count * level_step)
    return level_names[level / level_step - 1];
  return std::to_string(level);
}

/*
 * Cuts lines into copied fields, leaving the input as it was; only `quoted_words` can report
 * malformed text, through `closed`.
 */
#include "platform/drive/text_fields.h"

std::vector<std::string> split_text(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    // For the last part `end` is npos, so the length passes the text's end and substr stops there.
    // An empty text gives one empty part.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

std::string trimmed_text(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool all_digits(const std::string& text, size_t most) {
  return !text.empty() && text.size() <= most &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

std::vector<std::string> quoted_words(const std::string& text, bool* closed) {
  std::vector<std::string> words;
  std::string word;
  // `in_word` is kept apart from `word` so that "" counts as an empty word.
  bool quoted = false, in_word = false;
  for (char c : text) {
    if (c == '"') {
      // Quotes are dropped without ending the word: a"b c"d gives ab cd.
      quoted = !quoted;
      in_word = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  if (closed) *closed = !quoted;
  return words;
}

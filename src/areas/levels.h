// Security levels: one byte; the twelve named levels are 16 to 192 in steps of 16.
#pragma once

#include <string>

#include "areas/area_record.h"

constexpr SecurityLevel level_sysop = 176;
constexpr SecurityLevel level_hidden = 192;  // marks a hidden area

// A LEV, LEVDOWN or LEVUP value, given as a number (decimal, or "$" and hex digits, optional
// blanks and sign) or as the beginning of a level name in any case. 0 when not accepted.
SecurityLevel parse_level(const std::string& text);

// Reads a whole number as the command line writes one: optional blanks, an optional "+" or
// "-", then decimal digits or "$" and hexadecimal digits, and nothing after them. False when
// the text is no such number or its value does not fit in `value`.
bool parse_whole_number(const std::string& text, long long& value);

// The level's name when it is one of the twelve named levels, else its number in decimal.
std::string level_name(SecurityLevel level);

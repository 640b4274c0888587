// The catalogue as JSON, for scripts and web front ends; docs/catalogue.schema.json is its
// schema. UTF-8 (the code page 437 texts converted), LF line ends, one area and one file to a
// line so that two catalogues compare with diff:
//
//   {"format":"veskado-catalogue","version":1,"board":"NAME","date":"2027-01-02","areas":[
//   {"number":1,"name":"Games","label":"","file_count":2,"offline":1,"bytes":2394113,"files":[
//   {"name":"DOOM.ZIP","size":2394113,"date":"1993-12-10","offline":false,"duplicate":false,
//    "description":["Doom shareware episode"]},   (one line in the output)
//   {"name":"WOLF3D.ZIP","size":null,"date":null,"offline":true,"duplicate":false,
//    "description":["Wolfenstein 3-D"]}]}
//   ],"totals":{"areas":1,"files":2,"offline":1,"bytes":2394113}}
//
// An area's label is "" when its title holds none; file_count, offline and bytes count its
// files as totals counts the board's. A file's description is the text of its own line in the
// list followed by its continuation lines, uncut. An offline file has no size and no date.
#pragma once

#include <string>
#include <vector>

#include "report/catalogue.h"

struct JsonWriter {
  ByteSink out;
  CatalogueBoard board;
  bool first_area = true;
  std::string text;  // the bytes of the area being written, its room kept for the next
};

JsonWriter begin_json(const ByteSink& out, const CatalogueBoard& board);
void json_area(JsonWriter& writer, const CatalogueArea& area);
void end_json(JsonWriter& writer);

// A UTF-8 text as a JSON string, quotes included. Besides what JSON requires, "<", ">" and "&"
// and the line separators U+2028 and U+2029 are escaped, so that the same string is safe inside
// a script of a web page ("</script>" cannot end it) and in older JavaScript parsers.
std::string json_string(const std::string& utf8);

// A code page 437 text of the model as a JSON string: shown_text, then UTF-8.
std::string json_text(const std::string& cp437);
// json_text of `cp437` put after `out`.
void append_json_text(std::string& out, const std::string& cp437);
// The JSON string of the lines `first` and `more` joined by line ends, each as json_text takes
// it, put after `out`.
void append_json_lines(std::string& out, const std::string& first,
                       const std::vector<std::string>& more);

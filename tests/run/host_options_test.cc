/*
 * Checks how read_host_options splits a command line into options that begin with "--", which fill
 * a HostOptions, and the remaining words, which stay in order behind the program name. The tests
 * pass their words through one helper that builds an argument vector and gathers the result, the
 * options, the remaining words and the message into a single value. Accepted lines are judged by
 * the options and the remaining words, refused ones by the message.
 */
#include "run/host_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Read {
  bool ok;
  HostOptions host;
  std::vector<std::string> dos_words;
  std::string message;
};

// The program name goes in first and the pointers are taken only after that, because inserting
// into the vector moves its strings.
Read read(std::vector<std::string> words) {
  words.insert(words.begin(), "veskado");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  Read result;
  std::vector<char*> dos_args;
  result.ok = read_host_options(static_cast<int>(argv.size()), argv.data(), result.host, dos_args,
                                result.message);
  // Copied into strings before returning, since the pointers may lead into `words`, which ends
  // with this call.
  for (char* a : dos_args) result.dos_words.push_back(a);
  return result;
}

TEST(HostOptions, AreTakenOutWhereverTheyStandAndTheCommandWordsKeepTheirOrder) {
  Read r = read({"--plain", "E:\\", "LABEL", "--verbose", "-Q", "--dry-run"});
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_TRUE(r.host.plain && r.host.verbose && r.host.dry_run);
  EXPECT_FALSE(r.host.list || r.host.csv || r.host.help || r.host.version);
  EXPECT_EQ(r.dos_words, (std::vector<std::string>{"veskado", "E:\\", "LABEL", "-Q"}));

  r = read({"--list", "--csv"});
  EXPECT_TRUE(r.ok && r.host.list && r.host.csv);
  EXPECT_TRUE(read({"--help"}).host.help);
  EXPECT_TRUE(read({"--version"}).host.version);
}

// The message has to hold the refused word as typed, so --Plain shows that letter case counts.
// --csv alone is refused with a message naming --list, although the two together pass above.
TEST(HostOptions, UnknownOrIncompleteOnesAreRefusedWithOneLine) {
  const struct {
    std::vector<std::string> words;
    std::string message_part;
  } cases[] = {
      {{"PURGE", "--purge"}, "--purge"},
      {{"--", "PURGE"}, "--"},
      {{"--Plain"}, "--Plain"},
      {{"--dry-run", "--verbose=1"}, "--verbose=1"},
      {{"--csv"}, "--list"},
  };
  for (const auto& c : cases) {
    Read r = read(c.words);
    EXPECT_FALSE(r.ok) << c.message_part;
    EXPECT_NE(r.message.find(c.message_part), std::string::npos) << r.message;
    EXPECT_EQ(r.message.find('\n'), std::string::npos);
  }
}

TEST(HostOptions, RestoreTakesAGenerationNumberInEitherSpelling) {
  const struct {
    std::vector<std::string> words;
    int restore;
  } cases[] = {
      {{}, 0},
      {{"--restore", "3"}, 3},
      {{"--restore=3"}, 3},
      {{"--restore", "999999999"}, 999999999},
      {{"--restore=007"}, 7},
  };
  for (const auto& c : cases) {
    // The closing -Q shows whether the option took exactly its own words: one too many would
    // swallow -Q, one too few would leave the number in dos_words.
    std::vector<std::string> words = c.words;
    words.push_back("-Q");
    const Read r = read(words);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.host.restore, c.restore) << c.restore;
    // The number goes with the option and never reaches the command tail.
    EXPECT_EQ(r.dos_words, (std::vector<std::string>{"veskado", "-Q"})) << c.restore;
  }
}

// A missing value and a bad one give different messages. Nine digits are the limit: 999999999
// passes above, 1000000000 is refused here.
TEST(HostOptions, RestoreWithoutAGenerationNumberIsRefused) {
  const std::string not_a_number =
      "--restore takes a generation number (veskado --history lists them)";
  const struct {
    std::vector<std::string> words;
    std::string message;
  } cases[] = {
      {{"--restore"}, "--restore needs a generation number"},
      {{"--restore="}, "--restore needs a generation number"},
      {{"--restore", "three"}, not_a_number},
      {{"--restore=3x"}, not_a_number},
      {{"--restore", "-3"}, not_a_number},
      {{"--restore", "0"}, not_a_number},
      {{"--restore", "1000000000"}, not_a_number},
      // The word after --restore is its value even when it looks like an option.
      {{"--restore", "--plain"}, not_a_number},
  };
  for (const auto& c : cases) {
    const Read r = read(c.words);
    EXPECT_FALSE(r.ok) << c.words.back();
    EXPECT_EQ(r.message, c.message) << c.words.back();
  }
}

}  // namespace

// The command line: every option, and the mistakes that stop the program.
#include "app/options.h"

#include <gtest/gtest.h>

// Parse_Options is called directly with a list of arguments that leaves out the program's name, so
// no process is started. It returns an error text and the options together, and an empty error
// means that the list was accepted. The tests of good input therefore check the error first and
// the fields after it, while the test of mistakes asks only that some error is given.
TEST(Options, ParsesEveryOption) {
  Options_Result r = Parse_Options({"--headless", "--map",     "3",
                                    "--seed",     "42",        "--steps",
                                    "900",        "--script",  "s.txt",
                                    "--dump",     "d.json",    "--save",
                                    "out.save",   "--load",    "in.save",
                                    "--save-dir", "saves",     "--size",
                                    "2340x1080",  "--setting", "news_url=http://127.0.0.1:1/x=y",
                                    "--setting",  "volume=30"});
  ASSERT_EQ(r.error, "");
  const Program_Options& o = r.options;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.map, 3);
  EXPECT_EQ(o.seed, 42u);
  EXPECT_EQ(o.steps, 900);
  EXPECT_EQ(o.script, "s.txt");
  EXPECT_EQ(o.dump, "d.json");
  EXPECT_EQ(o.save, "out.save");
  EXPECT_EQ(o.load, "in.save");
  EXPECT_EQ(o.save_dir, "saves");
  EXPECT_EQ(o.width, 2340);
  EXPECT_EQ(o.height, 1080);
  ASSERT_EQ(o.settings.size(), 2u);
  EXPECT_EQ(o.settings[0],
            (std::pair<std::string, std::string>{"news_url", "http://127.0.0.1:1/x=y"}));
  EXPECT_EQ(o.settings[1].second, "30");
  EXPECT_FALSE(o.stats);
  EXPECT_EQ(o.crowd, Program_Options::Crowd::none);
}

// The word before the colon picks the shape and the number after it the count. One alien is the
// smallest crowd, as "pile:0" is among the mistakes below.
TEST(Options, DeveloperLoadAndReadout) {
  struct Case {
    const char* crowd;
    Program_Options::Crowd shape;
    int count;
  };
  for (const Case& c : {Case{"spread:5000", Program_Options::Crowd::spread, 5000},
                        Case{"pile:1", Program_Options::Crowd::pile, 1}}) {
    Options_Result r = Parse_Options({"--stats", "--crowd", c.crowd});
    // ASSERT ends the test at the first refused list, so the fields below are read only from an
    // accepted one.
    ASSERT_EQ(r.error, "") << c.crowd;
    EXPECT_TRUE(r.options.stats);
    EXPECT_EQ(r.options.crowd, c.shape) << c.crowd;
    EXPECT_EQ(r.options.crowd_count, c.count) << c.crowd;
  }
}

TEST(Options, AnOnlineRunNamesTheServerAndTheNickname) {
  // The nickname is not ASCII and must come through byte for byte. The server address has colons
  // inside its brackets, and only the last one stands before the port.
  Options_Result r = Parse_Options({"--headless", "--connect", "127.0.0.1:27520", "--nick", "Бот",
                                    "--steps", "50", "--setting", "server=[::1]:9"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.connect, "127.0.0.1:27520");
  EXPECT_EQ(r.options.nick, "Бот");
  EXPECT_EQ(r.options.settings[0].second, "[::1]:9");
}

TEST(Options, MistakesAreReported) {
  // Some rows are wrong only as a combination: --connect and --nick need each other, and --map
  // cannot join them. Others are well formed but out of range, such as map 6, a size of 10x10 or
  // 8192x8192, and a fullscreen value too large for a 32-bit int.
  const std::vector<std::vector<std::string>> bad = {
      {"--map"},
      {"--map", "x"},
      {"--seed", "-1"},
      {"--steps", "-5"},
      {"--size", "10x10"},
      {"--size", "wide"},
      {"--setting", "x"},
      {"--setting", "lang=FRA"},
      {"--map", "6"},
      {"--map", "9"},
      {"--map", "-1"},
      {"--size", "8192x8192"},
      {"--setting", "volume=loud"},
      {"--setting", "fullscreen=99999999999"},
      {"--nonsense"},
      {"--crowd"},
      {"--crowd", "pile"},
      {"--crowd", "pile:"},
      {"--crowd", "pile:0"},
      {"--crowd", "spread:-3"},
      {"--crowd", "heap:50"},
      {"--crowd", "spread:1000000"},
      {"--connect", "localhost"},
      {"--connect", "localhost:0", "--nick", "a"},
      {"--connect", ":80", "--nick", "a"},
      {"--connect", "h:80"},
      {"--nick", "a"},
      {"--connect", "h:80", "--nick", ""},
      {"--connect", "h:80", "--nick", "a", "--map", "2"},
      {"--setting", "server=nowhere"},
  };
  // Only the option's name is printed on a failure, so rows that start with the same option look
  // alike in the output.
  for (const auto& args : bad) EXPECT_NE(Parse_Options(args).error, "") << args[0];
  // A refused map names the codes there are.
  EXPECT_NE(Parse_Options({"--map", "6"}).error.find("2, 3, 4"), std::string::npos);
}

TEST(Options, EveryMapCodeAndBothLanguagesAreAccepted) {
  // Codes 0 to 5 are the full range: the mistakes above include -1 on one side and 6 on the other.
  for (int map = 0; map <= 5; ++map) {
    Options_Result r = Parse_Options({"--map", std::to_string(map)});
    EXPECT_EQ(r.error, "") << map;
    EXPECT_EQ(r.options.map, map);
  }
  for (const char* lang : {"lang=ENG", "lang=RUS"}) {
    Options_Result r = Parse_Options({"--setting", lang});
    EXPECT_EQ(r.error, "") << lang;
    // Must be an ASSERT, because settings[0] on an empty list would be undefined behaviour.
    ASSERT_EQ(r.options.settings.size(), 1u);
    EXPECT_EQ(r.options.settings[0].first, "lang");
  }
}

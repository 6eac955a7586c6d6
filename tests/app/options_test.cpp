// The command line: every option, and the mistakes that stop the program.
#include "app/options.h"

#include <gtest/gtest.h>

TEST(Options, ParsesEveryOption) {
  Options_Result r =
      Parse_Options({"--headless", "--map", "3", "--seed", "42", "--steps", "900", "--script",
                     "s.txt", "--dump", "d.json", "--size", "2340x1080", "--setting",
                     "news_url=http://127.0.0.1:1/x=y", "--setting", "volume=30"});
  ASSERT_EQ(r.error, "");
  const Program_Options& o = r.options;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.map, 3);
  EXPECT_EQ(o.seed, 42u);
  EXPECT_EQ(o.steps, 900);
  EXPECT_EQ(o.script, "s.txt");
  EXPECT_EQ(o.dump, "d.json");
  EXPECT_EQ(o.width, 2340);
  EXPECT_EQ(o.height, 1080);
  ASSERT_EQ(o.settings.size(), 2u);
  EXPECT_EQ(o.settings[0],
            (std::pair<std::string, std::string>{"news_url", "http://127.0.0.1:1/x=y"}));
  EXPECT_EQ(o.settings[1].second, "30");
}

TEST(Options, MistakesAreReported) {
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
  };
  for (const auto& args : bad) EXPECT_NE(Parse_Options(args).error, "") << args[0];
  // A refused map names the codes there are.
  EXPECT_NE(Parse_Options({"--map", "6"}).error.find("2, 3, 4"), std::string::npos);
}

TEST(Options, EveryMapCodeAndBothLanguagesAreAccepted) {
  for (int map = 0; map <= 5; ++map) {
    Options_Result r = Parse_Options({"--map", std::to_string(map)});
    EXPECT_EQ(r.error, "") << map;
    EXPECT_EQ(r.options.map, map);
  }
  for (const char* lang : {"lang=ENG", "lang=RUS"}) {
    Options_Result r = Parse_Options({"--setting", lang});
    EXPECT_EQ(r.error, "") << lang;
    ASSERT_EQ(r.options.settings.size(), 1u);
    EXPECT_EQ(r.options.settings[0].first, "lang");
  }
}

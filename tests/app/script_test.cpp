// Input scripts: every verb, ordering by step, and the errors that stop a
// run before it starts.
#include "app/script.h"

#include <gtest/gtest.h>

#include <filesystem>

using Verb = Script_Command::Verb;

// Steps are given out of order on purpose: the step 20 line comes first in the text but third in
// the result. Lines that share a step, such as pad and stick at 10 or touch and button at 30, must
// keep their order in the file.
TEST(Script, ParsesEveryVerbAndSortsByStepKeepingFileOrder) {
  const std::string text =
      "# a comment line\n"
      "20 key W down   # trailing comment\n"
      "10 pad 3A up\n"
      "10 stick left -1 0.5\n"
      "\n"
      "30 touch 1 640 360 move\n"
      "30 button Build 240\n"
      "40 action\n"
      "50 dump out.json\n"
      "60 screenshot shot.png\n"
      "70 text Привет,   all  of you # not typed\n"
      "80 save cut.save\n";
  Script_Parse_Result r = Parse_Script(text, "s.txt");
  ASSERT_EQ(r.error, "");
  // Twelve lines go in, but the comment line and the blank one yield no command. The assert also
  // stops the test before the indexing below could run past the end.
  ASSERT_EQ(r.commands.size(), 10u);
  EXPECT_EQ(r.commands[0].verb, Verb::pad);
  EXPECT_FALSE(r.commands[0].down);
  EXPECT_EQ(r.commands[1].verb, Verb::stick);
  EXPECT_EQ(r.commands[1].name, "left");
  EXPECT_FLOAT_EQ(r.commands[1].x, -1);
  EXPECT_FLOAT_EQ(r.commands[1].y, 0.5f);
  EXPECT_EQ(r.commands[2].verb, Verb::key);
  EXPECT_EQ(r.commands[2].step, 20);
  EXPECT_TRUE(r.commands[2].down);
  EXPECT_EQ(r.commands[3].verb, Verb::touch);
  EXPECT_EQ(r.commands[3].finger, 1);
  // The word "move" is stored as the number 1.
  EXPECT_EQ(r.commands[3].phase, 1);
  EXPECT_EQ(r.commands[4].code, 240);
  EXPECT_EQ(r.commands[5].verb, Verb::action);
  EXPECT_EQ(r.commands[6].name, "out.json");
  EXPECT_EQ(r.commands[7].verb, Verb::screenshot);
  EXPECT_EQ(r.commands[8].verb, Verb::text);
  // The words to type are the rest of the line: runs of spaces shrink to one, and the trailing
  // comment goes together with the space before it.
  EXPECT_EQ(r.commands[8].name, "Привет, all of you");
  EXPECT_EQ(r.commands[9].verb, Verb::save);
  EXPECT_EQ(r.commands[9].name, "cut.save");
}

TEST(Script, BadLinesStopWithFileAndLine) {
  struct Case {
    const char* line;
    const char* error;
  };
  // The largest signed 64-bit step is a readable number, so only the upper limit can reject it. In
  // the same way "nan" reads as a float yet fails every comparison, so the axis check has to
  // refuse it as well.
  const Case cases[] = {
      {"x key W down", "f:2: bad step 'x' (a whole number from 0 to 1000000000)"},
      {"-5 key W down", "f:2: bad step '-5' (a whole number from 0 to 1000000000)"},
      {"9223372036854775807 action",
       "f:2: bad step '9223372036854775807' (a whole number from 0 to 1000000000)"},
      {"5 jump", "f:2: unknown verb 'jump'"},
      {"5 key K down", "f:2: unknown key 'K'"},
      {"5 key W sideways", "f:2: expected down or up, got 'sideways'"},
      {"5 pad 9Z down", "f:2: unknown gamepad button '9Z'"},
      {"5 stick middle 0 0", "f:2: unknown stick 'middle'"},
      {"5 stick left 2 0", "f:2: stick axes must be numbers in [-1, 1]"},
      {"5 stick left nan 0", "f:2: stick axes must be numbers in [-1, 1]"},
      {"5 touch 0 1 2 hover", "f:2: expected down, move or up, got 'hover'"},
      {"5 button Build", "f:2: button needs NAME CODE"},
      {"5 button Build x", "f:2: bad button code 'x'"},
      {"5 action now", "f:2: action takes no arguments"},
      {"5 dump", "f:2: dump needs FILE"},
      {"5 text", "f:2: text needs the words to type"},
      {"5 save", "f:2: save needs FILE"},
      {"5 save a b", "f:2: save needs FILE"},
      {"5", "f:2: expected STEP and a verb"},
  };
  for (const Case& c : cases) {
    Script_Parse_Result r = Parse_Script(std::string("1 action\n") + c.line + "\n", "f");
    EXPECT_EQ(r.error, c.error) << c.line;
    EXPECT_TRUE(r.commands.empty()) << c.line;
  }
}

TEST(Script, MissingFileOrADirectoryIsAnError) {
  Script_Parse_Result r = Load_Script("/nonexistent/dir/script.txt");
  EXPECT_NE(r.error.find("cannot read"), std::string::npos);
  // The temporary directory stands for a path that exists but is no script, so it has to give a
  // different error from the missing file above.
  const std::string dir = std::filesystem::temp_directory_path().string();
  r = Load_Script(dir);
  EXPECT_EQ(r.error, dir + ": is a directory, not a script");
}

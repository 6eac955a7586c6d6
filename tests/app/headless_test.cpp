// The real program in its headless mode: a run on each map, scripts that
// drive it, and the errors that stop a run before it starts.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "run_headless.h"

namespace fs = std::filesystem;

namespace {

// Each test builds an argument string, lets Run_Headless run the program with it, and then judges
// the run by its exit code, its captured output and the JSON dump it leaves on disk. The dump is
// not parsed: First_Number and Count_In_List search its text, so they depend on keys, colons and
// brackets standing without spaces between them. The fixture gives each test a directory of its
// own for scripts and dumps and removes it afterwards.
std::string Read(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The number after "key": in the first object of `list` (enough for the
// flat objects of the dump).
double First_Number(const std::string& json, const std::string& list, const std::string& key) {
  size_t at = json.find("\"" + list + "\":[");
  // NAN fails EXPECT_DOUBLE_EQ, EXPECT_GT and EXPECT_LT alike, so a missing list or key shows up
  // as a failed check and not as a plausible number.
  if (at == std::string::npos) return NAN;
  size_t k = json.find("\"" + key + "\":", at);
  if (k == std::string::npos) return NAN;
  // The 3 covers the two quotes and the colon: for "x" the number starts 4 characters after k.
  // stod stops at the first character that cannot belong to a number, such as the comma after it.
  return std::stod(json.substr(k + key.size() + 3));
}

size_t Count_In_List(const std::string& json, const std::string& list, const std::string& key) {
  size_t at = json.find("\"" + list + "\":[");
  if (at == std::string::npos) return 0;
  size_t end = json.find("]", at);
  // Lists of objects end at the first "}]".
  end = json.find("}]", at);
  if (json.compare(at + list.size() + 3, 1, "]") == 0) return 0;
  std::string part = json.substr(at, end - at);
  size_t n = 0;
  // The quotes and the colon are part of the pattern, so only whole key names match. The count
  // equals the number of objects as long as each object holds the key once.
  for (size_t p = part.find("\"" + key + "\":"); p != std::string::npos;
       p = part.find("\"" + key + "\":", p + 1))
    ++n;
  return n;
}

class Headless : public ::testing::Test {
 protected:
  // The process id and the test name keep tests that run at the same time out of each other's
  // files.
  fs::path dir =
      fs::temp_directory_path() / ("brumvale-headless-" + std::to_string(::getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  // The file name is fixed, so a second call in one test replaces the first script. The temporary
  // stream closes at the end of its statement, so the text is on disk before the program is
  // started.
  fs::path Write_Script(const std::string& text) {
    fs::path p = dir / "script.txt";
    std::ofstream(p) << text;
    return p;
  }
};

}  // namespace

TEST_F(Headless, EachMapStartsWithTheHeroAtItsCentreAndItsDeposits) {
  struct Case {
    int map;
    double centre;
    size_t deposits;
  };
  // Map code, the coordinate expected on both axes, and the number of deposits. On map 2 the hero
  // must stand at (17.5, 17.5) among 147 deposits.
  const Case cases[] = {{0, 142, 1613}, {2, 17.5, 147}, {3, 25, 100}, {4, 35, 59}, {5, 17.5, 0}};
  for (const Case& c : cases) {
    fs::path dump = dir / ("map" + std::to_string(c.map) + ".json");
    Run_Result r = Run_Headless("--map " + std::to_string(c.map) + " --seed 7 --steps 1 --dump " +
                                dump.string());
    // Stops the test here, since a failed run may leave no dump to read.
    ASSERT_EQ(r.exit_code, 0) << r.output;
    std::string json = Read(dump);
    EXPECT_DOUBLE_EQ(First_Number(json, "players", "x"), c.centre) << c.map;
    EXPECT_DOUBLE_EQ(First_Number(json, "players", "y"), c.centre) << c.map;
    EXPECT_EQ(Count_In_List(json, "sources", "capacity"), c.deposits) << c.map;
  }
}

TEST_F(Headless, TheSameSeedGivesTheSameWorld) {
  fs::path a = dir / "a.json", b = dir / "b.json";
  ASSERT_EQ(Run_Headless("--map 2 --seed 99 --steps 200 --dump " + a.string()).exit_code, 0);
  ASSERT_EQ(Run_Headless("--map 2 --seed 99 --steps 200 --dump " + b.string()).exit_code, 0);
  // The whole text is compared, so a difference in any dumped value fails the test.
  EXPECT_EQ(Read(a), Read(b));
}

TEST_F(Headless, ScriptedKeysWalkTheHeroAndDumpMidRun) {
  fs::path mid = dir / "mid.json", end = dir / "end.json";
  // Each command starts with the step it runs at. D is held from step 0 to step 100, and the dump
  // at 150 comes 50 steps after the release.
  fs::path script = Write_Script(
      "# walk right for two seconds\n"
      "0 key D down\n"
      "100 key D up\n"
      "150 dump " +
      mid.string() + "\n");
  Run_Result r = Run_Headless("--map 2 --seed 1 --steps 200 --script " + script.string() +
                              " --dump " + end.string());
  ASSERT_EQ(r.exit_code, 0) << r.output;
  double x_mid = First_Number(Read(mid), "players", "x");
  double x_end = First_Number(Read(end), "players", "x");
  // The full walk is 20 * 0.1 = 2 units; asking for more than 1 leaves room for a tick more or
  // less.
  EXPECT_GT(x_mid, 17.5 + 1.0);    // 20 ticks of 0.1 units
  EXPECT_DOUBLE_EQ(x_mid, x_end);  // stopped when D came up
}

TEST_F(Headless, BadScriptsAndOptionsStopBeforeTheRun) {
  // The bad line belongs to step 12 while the run has only 10 steps, so the error can only come
  // from checking the whole script beforehand.
  fs::path script = Write_Script("0 key W down\n12 key NOPE down\n");
  fs::path dump = dir / "never.json";
  Run_Result r =
      Run_Headless("--map 2 --steps 10 --script " + script.string() + " --dump " + dump.string());
  EXPECT_NE(r.exit_code, 0);
  // The message gives the script's path and a line number counted from 1.
  EXPECT_NE(r.output.find(script.string() + ":2: unknown key 'NOPE'"), std::string::npos)
      << r.output;
  EXPECT_FALSE(fs::exists(dump));

  // In turn: a value left out, a value that is no number, a negative count and an unknown option.
  for (const char* args : {"--map", "--map two", "--steps -3", "--frobnicate"}) {
    Run_Result bad = Run_Headless(args);
    EXPECT_EQ(bad.exit_code, 2) << args << ": " << bad.output;
  }
}

TEST_F(Headless, WithoutAMapTheProgramStaysAtTheMenu) {
  fs::path dump = dir / "menu.json";
  Run_Result r = Run_Headless("--steps 10 --dump " + dump.string());
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(Count_In_List(Read(dump), "players", "index"), 0u);
}

TEST_F(Headless, ADeveloperCrowdIsTheSameInEveryRun) {
  // A pile of aliens about the hero on mission 2, and the readout asked
  // for: the run goes on as usual and two runs dump the same world.
  fs::path a = dir / "a.json", b = dir / "b.json";
  for (const fs::path& dump : {a, b}) {
    // Both runs get the same arguments apart from the dump path, so that path is the only thing
    // that may differ between them.
    Run_Result r =
        Run_Headless("--map 2 --seed 3 --steps 60 --stats --crowd pile:40 --dump " + dump.string());
    ASSERT_EQ(r.exit_code, 0) << r.output;
  }
  std::string json = Read(a);
  EXPECT_EQ(Count_In_List(json, "mobs", "index"), 40u);
  double x = First_Number(json, "mobs", "x"), y = First_Number(json, "mobs", "y");
  // Only the first alien is measured, from the map's centre at (17.5, 17.5). One at (20.5, 21.5)
  // is hypot(3, 4) = 5 away and passes; one 6 away fails.
  EXPECT_LT(std::hypot(x - 17.5, y - 17.5), 6.0);
  EXPECT_EQ(json, Read(b));
}

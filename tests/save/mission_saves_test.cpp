// Offline save games through the missions window: a saved mission shows its
// day and time and continues where it stood; a file that cannot be read is
// reported once, kept aside and the mission starts anew; a won or lost
// mission loses its save; a failed write never costs the save there was.
#include "save/mission_saves.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixture.h"
#include "menus/menus.h"
#include "save/save_files.h"
#include "save/snapshot.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A world with the program's wiring of the saves into its own directory.
struct Saving_World : Test_World {
  fs::path dir;
  save::Mission_Saves saves;
  explicit Saving_World(const fs::path& d)
      : dir(d),
        saves(
            d.string(), [this] { return random.State(); },
            [this](const std::string& s) { return random.Set_State(s); }) {
    saves.Attach(*game);
    game->On_Scene_Entered("Game");
    game->Missions_Button_Pressed();
  }
  Missions_Window& Window() { return Menu_State(*game).main_menu.missions_Window; }
  std::string Label(View v) { return v ? view.Text(v) : std::string(); }
  bool Shown(View v) { return v && view.Active(v); }
  void Choose(int code) { game->Menu_Button_Pressed("Mission", code); }
  void Press(const char* destination) {
    game->Menu_Button_Pressed(destination, 0);
    Apply_Scene_Requests();
  }
  size_t Console_Lines_With(const std::string& part) const {
    return std::count_if(console.lines.begin(), console.lines.end(),
                         [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
};

class Mission_Saves_Test : public ::testing::Test {
 protected:
  fs::path dir =
      fs::temp_directory_path() / ("brumvale-saves-" + std::to_string(::getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }

  // Plays mission 2 for a while and leaves it saved; returns the save.
  std::string Saved_Mission(int steps = 1500) {
    Saving_World w(dir);
    w.Choose(2);
    w.Press("Start_Game");
    w.Run_Steps(steps);
    EXPECT_TRUE(w.saves.Save(*w.game));
    return Read(w.saves.Path(2));
  }
};

TEST_F(Mission_Saves_Test, ASavedMissionShowsItsDayAndTimeAndContinuesWhereItStood) {
  const std::string saved = Saved_Mission();
  ASSERT_FALSE(saved.empty());
  save::Snapshot_Summary summary;
  ASSERT_EQ(save::Read_Summary(saved, summary), "");

  Saving_World w(dir);
  w.Choose(2);
  Missions_Window& win = w.Window();
  ASSERT_TRUE(win.save.has_value());
  EXPECT_TRUE(w.Shown(win.continue_Button));
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d:%02d", summary.hours, static_cast<int>(summary.minutes));
  EXPECT_EQ(w.Label(win.save_info),
            w.game->Translate("saved_game") + " " + std::to_string(summary.days) + ", " + clock);
  EXPECT_EQ(w.Label(win.start), w.game->Translate("new_game"));
  EXPECT_EQ(w.Label(win.continue_label), w.game->Translate("continue"));

  w.Press("Continue_Game");
  ASSERT_NE(w.game->my_VARS, nullptr);
  // The world is the saved one, field for field.
  EXPECT_TRUE(save::Write_Snapshot(*w.game, {w.random.State(), w.saves.fixed_steps}) == saved);

  // Another mission has no save: no line, no continue.
  Saving_World other(dir);
  other.Choose(3);
  EXPECT_FALSE(other.Window().save.has_value());
  EXPECT_FALSE(other.Shown(other.Window().continue_Button));
  EXPECT_FALSE(other.Shown(other.Window().save_info));
}

TEST_F(Mission_Saves_Test, AFileThatCannotBeReadIsReportedOnceKeptAsideAndTheMissionStartsAnew) {
  const std::string good = Saved_Mission();
  std::string flipped = good, version = good;
  flipped[good.size() / 3] = static_cast<char>(flipped[good.size() / 3] ^ 0x40);
  version[8] = static_cast<char>(version[8] + 1);
  // A save of mission 3 under mission 2's name.
  std::string other_map;
  {
    Saving_World w(dir);
    w.Choose(3);
    w.Press("Start_Game");
    w.Run_Steps(50);
    w.saves.Save(*w.game);
    other_map = Read(w.saves.Path(3));
    fs::remove(w.saves.Path(3));
  }
  struct Case {
    std::string name, bytes;
    bool directory = false;
  };
  std::vector<Case> cases = {{"empty", ""},
                             {"a flipped byte", flipped},
                             {"another version", version},
                             {"another map", other_map},
                             {"a directory", "", true}};
  for (size_t cut : {size_t{10}, size_t{60}, good.size() / 2, good.size() - 1})
    cases.push_back({"cut at " + std::to_string(cut), good.substr(0, cut)});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Saving_World w(dir);
    const fs::path path = w.saves.Path(2);
    fs::remove_all(path);
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    if (c.directory) {
      fs::create_directories(path / "inside");
    } else {
      std::ofstream(path, std::ios::binary) << c.bytes;
    }
    w.Choose(2);
    // One clear line in the console and on screen; nothing to continue.
    EXPECT_EQ(w.Console_Lines_With("cannot be read"), 1u);
    EXPECT_FALSE(w.Window().save.has_value());
    EXPECT_FALSE(w.Shown(w.Window().continue_Button));
    EXPECT_TRUE(w.Shown(w.Window().save_info));
    EXPECT_EQ(w.Label(w.Window().save_info), w.game->Translate("save_unreadable"));
    // The bad file is kept beside, as it was.
    EXPECT_FALSE(fs::exists(path));
    ASSERT_TRUE(fs::exists(path.string() + ".bad"));
    if (c.directory)
      EXPECT_TRUE(fs::is_directory(path.string() + ".bad/inside"));
    else
      EXPECT_EQ(Read(path.string() + ".bad"), c.bytes);
    // The mission starts anew: the hero at the centre on the first morning.
    w.Press("Start_Game");
    ASSERT_NE(w.game->my_VARS, nullptr);
    EXPECT_EQ(w.game->days, 0u);
    EXPECT_EQ(w.game->my_VARS->physics_Object->x, w.game->map_center_X);
    // Its next save is a good one and the kept file stays.
    EXPECT_TRUE(w.saves.Save(*w.game));
    EXPECT_EQ(save::Check_Snapshot(Read(path)), "");
    EXPECT_TRUE(fs::exists(path.string() + ".bad"));
  }
}

TEST_F(Mission_Saves_Test, AWonOrLostMissionLosesItsSaveUntilTheHeroIsBack) {
  for (bool won : {true, false}) {
    SCOPED_TRACE(won ? "won" : "lost");
    Saving_World w(dir);
    w.Choose(2);
    w.Press("Start_Game");
    w.Run_Steps(100);
    ASSERT_TRUE(w.saves.Save(*w.game));
    const fs::path path = w.saves.Path(2);
    ASSERT_TRUE(fs::exists(path));
    if (won) {
      w.game->Victory();
    } else {
      w.game->Cause_Damage_to_Unit(nullptr, w.game->my_VARS, 1e6f);
      w.Run_Steps(5);
      ASSERT_TRUE(w.game->my_VARS->dead);
    }
    EXPECT_FALSE(fs::exists(path));
    // Saving on the way out writes nothing back.
    EXPECT_TRUE(w.saves.Save(*w.game));
    w.game->On_Scene_Entered("Game");
    EXPECT_FALSE(fs::exists(path));
    if (!won) {
      // A restart after defeat takes the mission up again.
      w.game->Try_Again();
      EXPECT_TRUE(w.saves.Save(*w.game));
      EXPECT_TRUE(fs::exists(path));
    }
  }
}

TEST_F(Mission_Saves_Test, EveryMinuteOfPlayAsksForASaveBetweenSteps) {
  Saving_World w(dir);
  w.Choose(2);
  w.Press("Start_Game");
  int asked = 0;
  for (int step = 0; step < 3 * 3000 + 10; ++step) {
    w.Run_Steps(1);
    if (w.game->mission_save_due) {
      ++asked;
      w.game->mission_save_due = false;
    }
  }
  // At the first step, then once a minute (3,000 steps of 0.02 s).
  EXPECT_EQ(asked, 4);
}

TEST_F(Mission_Saves_Test, AWriteThatFailsLeavesTheSaveThereWas) {
  const fs::path path = dir / "mission_2.save";
  std::string why;
  ASSERT_TRUE(save::Write_File_Atomic(path.string(), "the old copy", why)) << why;
  // The temporary file cannot be made: a directory stands in its place.
  fs::create_directories(path.string() + ".tmp");
  EXPECT_FALSE(save::Write_File_Atomic(path.string(), "the new copy", why));
  EXPECT_NE(why, "");
  EXPECT_EQ(Read(path), "the old copy");
  fs::remove_all(path.string() + ".tmp");
  ASSERT_TRUE(save::Write_File_Atomic(path.string(), "the new copy", why)) << why;
  EXPECT_EQ(Read(path), "the new copy");
  EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
}

}  // namespace

// A first base on mission 2, played the way a new player would: walk with
// the stick, mine by hand, lay floors, wall the hero in with a turret, put a
// shaft on a deposit, sit out the first night while the turret shoots the
// aliens, then craft a weapon at a constructor and cook the meat they left.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

class First_Base : public Game_Fixture {
 protected:
  VARS* hero = nullptr;
  int base_x = 0, base_y = 0;
  // Every input, as a line of the headless program's script at the fixed
  // step it was given, so the same game can be replayed there.
  long steps = 0;
  std::vector<std::string> script;

  void Record(const char* format, double a = 0, double b = 0) {
    char line[128];
    int n = std::snprintf(line, sizeof line, "%ld ", steps);
    std::snprintf(line + n, sizeof line - n, format, a, b);
    script.push_back(line);
  }
  void Stick(float x, float y) {
    game->On_Stick(true, x, y);
    Record("stick left %.9g %.9g", x, y);
  }
  void Button(const char* name, int code) {
    game->BUTTON_PRESSED(name, code);
    script.push_back(std::to_string(steps) + " button " + name + " " + std::to_string(code));
  }
  void Action() {
    game->Action_Button_Press();
    Record("action");
  }
  void Ticks(int n) {
    Run_Ticks(n);
    steps += 5L * n;
  }

  void SetUp() override {
    Enter_Offline_Game(2);
    hero = game->my_VARS;
    ASSERT_NE(hero, nullptr);
    base_x = Cell(hero->physics_Object->x);
    base_y = Cell(hero->physics_Object->y);
  }

  int Cell(float world) const { return static_cast<int>(world / game->map_cell_size); }
  float Centre(int cell) const { return (cell + 0.5f) * game->map_cell_size; }
  float Metal() { return game->Get_Inventory_Value(hero, iron_R); }

  // Steers with the left stick toward the middle of a cell, one tick at a
  // time, and lets go once there.
  bool Walk_To_Cell(int x, int y) {
    for (int tick = 0; tick < 2000; ++tick) {
      float dx = Centre(x) - hero->physics_Object->x, dy = Centre(y) - hero->physics_Object->y;
      float d = std::sqrt(dx * dx + dy * dy);
      if (d < 0.12f) {
        Stick(0, 0);
        Ticks(1);
        return Cell(hero->physics_Object->x) == x && Cell(hero->physics_Object->y) == y;
      }
      Stick(dx / d, dy / d);
      Ticks(1);
    }
    Stick(0, 0);
    return false;
  }

  // Chooses a type twice on the build button, then waits by it until it is
  // finished.
  VARS* Build_Here(int type, int max_ticks) {
    int x = Cell(hero->physics_Object->x), y = Cell(hero->physics_Object->y);
    Button("Build", type);
    Button("Build", type);
    MapCell& cell = game->map(x, y);
    VARS* placed = game->object_type[type] == building_OT ? cell.building : cell.floor;
    if (!placed || placed->unit_Type != type) return nullptr;
    for (int t = 0; t < max_ticks && !placed->finished; ++t) Ticks(1);
    return placed->finished ? placed : nullptr;
  }

  // The nearest deposit at least `min_cells` away from the base's middle.
  Source* Nearest_Deposit(int min_cells) {
    Source* best = nullptr;
    int best_d = 1 << 30;
    for (Source* s : game->sources_DATA) {
      int dx = s->mapX - base_x, dy = s->mapY - base_y;
      if (std::max(std::abs(dx), std::abs(dy)) < min_cells) continue;
      int d = dx * dx + dy * dy;
      if (d < best_d && !game->map(s->mapX, s->mapY).building &&
          !game->map(s->mapX, s->mapY).floor) {
        best_d = d;
        best = s;
      }
    }
    return best;
  }

  // Writes this game's inputs as a script for the headless program to the
  // file named by the environment variable `variable`, if it is set.
  void Record_Script_If_Asked(const char* variable, const std::string& header) {
    const char* out = std::getenv(variable);
    if (!out) return;
    std::ofstream f(out);
    f << header;
    for (const std::string& line : script) f << line << "\n";
  }

  std::vector<VARS*> turrets;
  VARS* tower = nullptr;

  // The first day and night: mine by hand, a shaft, floors, walls, two
  // turrets and a repair tower, and the night behind them.
  void Play_First_Night() {
    // Mine by hand at the nearest deposit.
    Source* deposit = Nearest_Deposit(3);
    ASSERT_NE(deposit, nullptr);
    ASSERT_TRUE(Walk_To_Cell(deposit->mapX, deposit->mapY));
    float before_mining = Metal();
    Action();
    EXPECT_TRUE(hero->gathering);
    Ticks(100);
    EXPECT_GE(Metal() - before_mining, 27) << "three metal a second by hand";

    // A shaft on that deposit, so that it pays for the rest of the day.
    VARS* shaft_1 = Build_Here(shaft, 400);
    ASSERT_NE(shaft_1, nullptr);
    EXPECT_NE(std::find(game->shafts_DATA.begin(), game->shafts_DATA.end(), shaft_1),
              game->shafts_DATA.end());

    // Floors on the 3 x 3 block around the start, then walls and two turrets
    // on the ring and a repair tower in the middle, where the hero stays.
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        ASSERT_TRUE(Walk_To_Cell(base_x + dx, base_y + dy));
        ASSERT_NE(Build_Here(floor_1, 120), nullptr) << dx << "," << dy;
      }
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        if (dx == 0 && dy == 0) continue;
        ASSERT_TRUE(Walk_To_Cell(base_x + dx, base_y + dy));
        bool turret_here = dx == 0 && dy != 0;
        VARS* b = Build_Here(turret_here ? turret_1 : wall_1, 200);
        ASSERT_NE(b, nullptr) << dx << "," << dy;
        if (turret_here) turrets.push_back(b);
      }
    ASSERT_EQ(turrets.size(), 2u);
    for (VARS* t : turrets)
      EXPECT_NE(std::find(game->attack_able_objects.begin(), game->attack_able_objects.end(),
                          t->physics_Object),
                game->attack_able_objects.end());
    ASSERT_TRUE(Walk_To_Cell(base_x, base_y));
    while (Metal() < 160) Ticks(10);  // the shaft pays the tower
    tower = Build_Here(repair_Tower, 300);
    ASSERT_NE(tower, nullptr);
    EXPECT_NE(
        std::find(game->repair_towers.begin(), game->repair_towers.end(), tower->physics_Object),
        game->repair_towers.end());
    EXPECT_FLOAT_EQ(hero->takes_up_Limit, 9 * 0.05f + 6 * 0.2f + 2 * 1.5f + 5 + 1);

    // The night, from the hero's place in the middle of the walls.
    ASSERT_LT(game->hours, 23) << "the base stands before the night";
    float metal_at_dusk = Metal();
    uint32_t first_alien_id = game->unit_Index_Global;
    bool turret_aimed = false, tower_worked = false;
    for (int t = 0; t < 40000 && !(game->days == 1 && game->hours >= 6); ++t) {
      Ticks(1);
      for (VARS* turret : turrets)
        turret_aimed =
            turret_aimed || (turret->attack_target && turret->attack_target->team == aliens_Team);
      tower_worked = tower_worked || (tower->build_repair && tower->building_repairing_object);
      if (hero->dead) break;
    }
    ASSERT_EQ(game->days, 1u);
    EXPECT_FALSE(hero->dead) << "the walls and the turret held";
    EXPECT_GT(game->unit_Index_Global, first_alien_id) << "aliens came";
    EXPECT_TRUE(turret_aimed) << "the turrets took aim at aliens";
    EXPECT_TRUE(tower_worked) << "the repair tower mended the base";
    EXPECT_GT(hero->experience, 0) << "kills by the hero or his turret pay him";
    EXPECT_GT(Metal(), metal_at_dusk) << "the shaft paid in the night";
  }

  // The first base: its first night, then a constructor (a pistol crafted)
  // and a food synthesizer (meat cooked).
  void Play_First_Base() {
    ASSERT_NO_FATAL_FAILURE(Play_First_Night());
    // After the night: a constructor and a food synthesizer on new floors
    // just below the walls.
    int work_y = base_y - 2;
    ASSERT_TRUE(Walk_To_Cell(base_x, work_y));
    ASSERT_NE(Build_Here(floor_1, 120), nullptr);
    ASSERT_NE(Build_Here(constructor_1, 300), nullptr);
    Ticks(2);
    EXPECT_TRUE(hero->near_constructor_1);
    float metal_before_craft = Metal();
    size_t items_before = hero->inventory.size();
    Button("Craft", pistol_I);
    EXPECT_FLOAT_EQ(metal_before_craft - Metal(), game->cost_iron_default[pistol_I]);
    EXPECT_EQ(hero->inventory.size(), items_before + 1) << "the new pistol is in the bag";

    ASSERT_TRUE(Walk_To_Cell(base_x + 1, work_y));
    ASSERT_NE(Build_Here(floor_1, 120), nullptr);
    // The hero and the repair tower both work on it, and both are paid from
    // the hero's metal.
    while (Metal() < 400) Ticks(10);
    ASSERT_NE(Build_Here(food_Synthesizer, 300), nullptr);
    // Pick up the meat the aliens dropped.
    for (Item* it : std::vector<Item*>(game->items_DATA))
      if (it->type == meat_R && game->Get_Inventory_Value(hero, meat_R) < 10)
        Walk_To_Cell(it->map_X, it->map_Y);
    ASSERT_TRUE(Walk_To_Cell(base_x + 1, work_y));
    Ticks(2);
    EXPECT_TRUE(hero->near_food_synthesizer);
    float meat = game->Get_Inventory_Value(hero, meat_R);
    ASSERT_GT(meat, 0) << "the dead aliens left meat";
    float food = hero->food;
    Button("Cook", 0);
    EXPECT_FLOAT_EQ(hero->food, std::min(hero->food_MAX, food + std::min(meat, 10.0f)));
  }
};

TEST_F(First_Base, AFirstBaseSurvivesTheFirstNightAndThenCraftsAndCooks) {
  ASSERT_NO_FATAL_FAILURE(Play_First_Base());
  // BRUMVALE_RECORD_SCRIPT=FILE writes the script (how
  // examples/first_base.script was made).
  Record_Script_If_Asked(
      "BRUMVALE_RECORD_SCRIPT",
      "# A first base on mission 2, seed 12345: mine by hand, a shaft, floors,\n"
      "# walls, two turrets and a repair tower, the first night, then a\n"
      "# constructor (a pistol crafted) and a food synthesizer (meat cooked).\n"
      "# brumvale --headless --map 2 --seed 12345 --script examples/first_base.script --dump "
      "out.json\n");
}

// After the first night the metal goes to a flame turret on the floor below
// the walls instead, and in the next night it sets the aliens that reach the
// base afire.
TEST_F(First_Base, AFlameTurretSetsTheSecondNightsAliensAfire) {
  ASSERT_NO_FATAL_FAILURE(Play_First_Night());
  // The shaft pays for it by day.
  const float price = game->cost_iron_default[floor_1] + game->cost_iron_default[turret_3];
  while (Metal() < price && game->hours < 20) Ticks(10);
  ASSERT_GE(Metal(), price) << "the shaft pays for a flame turret before dusk";
  ASSERT_TRUE(Walk_To_Cell(base_x, base_y - 2));
  ASSERT_NE(Build_Here(floor_1, 120), nullptr);
  VARS* flamer = Build_Here(turret_3, 3000);
  ASSERT_NE(flamer, nullptr);
  ASSERT_TRUE(Walk_To_Cell(base_x, base_y));
  ASSERT_LT(game->hours, 23) << "the flame turret stands before the night";
  const uint32_t morning = game->days + 1;

  // The night, watched for aliens on fire near the hero: the step with the
  // most of them is where a screenshot shows them best.
  auto near_hero = [&](const VARS* v) {
    const Physics_Object* b = v->physics_Object;
    return b && std::abs(b->x - hero->physics_Object->x) < 6 &&
           std::abs(b->y - hero->physics_Object->y) < 3.5f;
  };
  size_t most_burning = 0;
  long most_burning_step = -1;
  for (int t = 0; t < 40000 && !(game->days == morning && game->hours >= 6); ++t) {
    Ticks(1);
    if (hero->dead) break;
    size_t burning = 0;
    for (const VARS* v : game->burning_Units) {
      if (!v || v->team != aliens_Team) continue;
      if (near_hero(v)) ++burning;
    }
    if (burning > most_burning) {
      most_burning = burning;
      most_burning_step = steps;
    }
  }
  ASSERT_EQ(game->days, morning);
  EXPECT_FALSE(hero->dead) << "the base held";
  EXPECT_TRUE(flamer->finished && !flamer->dead) << "the flame turret held";
  EXPECT_GT(most_burning, 0u) << "the flame turret set aliens afire";

  // BRUMVALE_RECORD_FLAME_NIGHT=FILE writes the script (how
  // examples/flame_night.script was made); its last input comes before the
  // night, so the command line runs it on to the morning.
  Record_Script_If_Asked(
      "BRUMVALE_RECORD_FLAME_NIGHT",
      "# The first base on mission 2, seed 12345, through its first night; then a\n"
      "# flame turret on a floor below the walls, which sets the second night's\n"
      "# aliens afire. The most burning aliens near the hero are at step " +
          std::to_string(most_burning_step) +
          ".\n"
          "# brumvale --headless --map 2 --seed 12345 --steps " +
          std::to_string(steps) + " --script examples/flame_night.script --dump out.json\n");
}

// Runs an example script in the real program's headless mode and gives its
// dump; `more` adds to the command line.
std::string Replay(const std::string& script, const std::string& more = "") {
  std::string dump = ::testing::TempDir() + script + "_dump.json";
  std::string command = std::string(BRUMVALE_BINARY) + " --headless --map 2 --seed 12345 " + more +
                        " --script " + BRUMVALE_SOURCE_DIR + "/examples/" + script + " --dump " +
                        dump + " > /dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return "";
  std::ifstream in(dump);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// How many finished buildings of each type a dump holds.
std::map<int, int> Finished_Buildings(const std::string& json) {
  std::map<int, int> finished;
  std::regex building(R"re(\{"index":\d+,"unit_Type":(\d+),[^}]*"finished":true)re");
  std::string buildings = json.substr(json.find("\"buildings\":["));
  buildings = buildings.substr(0, buildings.find("]"));
  for (auto it = std::sregex_iterator(buildings.begin(), buildings.end(), building);
       it != std::sregex_iterator(); ++it)
    ++finished[std::stoi((*it)[1])];
  return finished;
}

// The example scripts replay the same games in the real program's headless
// mode, which must end with the same bases standing.
TEST(Example_Scripts, TheFirstBaseScriptBuildsTheSameBaseInTheHeadlessProgram) {
  std::string json = Replay("first_base.script");
  ASSERT_FALSE(json.empty());
  std::map<int, int> finished = Finished_Buildings(json);
  EXPECT_EQ(finished[floor_1], 11);
  EXPECT_EQ(finished[wall_1], 6);
  EXPECT_EQ(finished[turret_1], 2);
  EXPECT_EQ(finished[shaft], 1);
  EXPECT_EQ(finished[repair_Tower], 1);
  EXPECT_EQ(finished[constructor_1], 1);
  EXPECT_EQ(finished[food_Synthesizer], 1);
  EXPECT_NE(json.find("\"days\":1,"), std::string::npos) << "the first night is over";
  std::string hero = json.substr(json.find("\"players\":["));
  EXPECT_NE(hero.find("\"dead\":false"), std::string::npos);
  EXPECT_NE(hero.find("{\"type\":401"), std::string::npos) << "the crafted pistol";
}

TEST(Example_Scripts, TheFlameNightScriptKeepsItsFlameTurretThroughTheNight) {
  // The script's own header says how far to run it.
  std::ifstream in(std::string(BRUMVALE_SOURCE_DIR) + "/examples/flame_night.script");
  std::stringstream text;
  text << in.rdbuf();
  std::smatch steps;
  std::string header = text.str();
  ASSERT_TRUE(std::regex_search(header, steps, std::regex("--steps (\\d+)")));
  std::string json = Replay("flame_night.script", "--steps " + steps[1].str());
  ASSERT_FALSE(json.empty());
  EXPECT_EQ(Finished_Buildings(json)[turret_3], 1) << "the flame turret held";
  EXPECT_NE(json.find("\"days\":2,\"hours\":6,"), std::string::npos) << "the second night is over";
  std::string hero = json.substr(json.find("\"players\":["));
  EXPECT_NE(hero.find("\"dead\":false"), std::string::npos);
}

}  // namespace

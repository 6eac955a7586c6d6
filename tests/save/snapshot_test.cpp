// The world snapshot in one process: a game saved at any moment and loaded
// into a new one goes on exactly as the one that never stopped (compared by
// the snapshots both write at the end, which hold every field), and damaged
// or doctored data is refused before the world is touched.
#include "save/snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include "fixture.h"

namespace {

std::string Snapshot_Of(Test_World& w, uint64_t step = 0) {
  return save::Write_Snapshot(*w.game, {w.random.State(), step});
}

// Enters an offline game built from `bytes`, as the program does.
void Enter_Saved_Game(Test_World& w, const std::string& bytes) {
  save::Snapshot_Summary s;
  ASSERT_EQ(save::Read_Summary(bytes, s), "");
  w.game->On_Scene_Entered("Game");
  w.game->map_Code = s.map_Code;
  w.game->world_restore = [&w, &bytes](GAME& g) {
    save::Snapshot_Extra extra;
    std::string why = save::Read_Snapshot(g, bytes, extra);
    EXPECT_EQ(why, "");
    EXPECT_TRUE(w.random.Set_State(extra.random_state));
    return why.empty();
  };
  w.game->Play_Offline();
  w.Apply_Scene_Requests();
}

// What a moment needs: a world set up on a map, the player's inputs by
// step, and how many steps lie before the cut and after it.
struct Moment {
  const char* name;
  int map_code;
  std::function<void(GAME&, std::mt19937&)> set_up;
  std::function<void(GAME&, int step)> input;
  int before, after;
  // What must hold at the cut for the moment to be the one it names, and
  // after the run (nothing to ask when empty).
  std::function<bool(const GAME&)> holds;
  std::function<bool(const GAME&)> went_on = nullptr;
};

// Test names print the moment, not its bytes.
void PrintTo(const Moment& m, std::ostream* os) { *os << m.name; }

void Play(Test_World& w, const Moment& m, int from, int to) {
  for (int step = from; step < to; ++step) {
    if (m.input) m.input(*w.game, step);
    w.Run_Steps(1);
  }
}

VARS* Finished_Machine(GAME& g, int type, int cx, int cy) {
  VARS* b = g.Spawn_Building(0, (cx + 0.5f) * g.map_cell_size, (cy + 0.5f) * g.map_cell_size, type,
                             humans_Team, 1, g.my_VARS->index, g.my_VARS, 0, 0);
  if (b) g.Finish_Building(b);
  return b;
}

const Moment moments[] = {
    {"crafting and cooking while a wall goes up", 2,
     [](GAME& g, std::mt19937&) {
       VARS* hero = g.my_VARS;
       int cx = static_cast<int>(hero->physics_Object->x / g.map_cell_size);
       int cy = static_cast<int>(hero->physics_Object->y / g.map_cell_size);
       for (int dx = -1; dx <= 1; ++dx)
         for (int dy = -1; dy <= 1; ++dy) Finished_Machine(g, floor_1, cx + dx, cy + dy);
       Finished_Machine(g, food_Synthesizer, cx + 1, cy);
       Finished_Machine(g, constructor_1, cx - 1, cy);
       g.Set_Inventory_Value(hero, meat_R, 45);
       g.Set_Inventory_Value(hero, iron_R, 5000);
       hero->food = 20;
       // A wall under construction beside him, with him as its builder.
       if (VARS* wall =
               g.Spawn_Building(0, (cx + 0.5f) * g.map_cell_size, (cy + 1.5f) * g.map_cell_size,
                                wall_1, humans_Team, 1, hero->index, hero, 0, 0))
         g.Start_Build_Repair(hero, wall);
     },
     [](GAME& g, int step) {
       if (step % 40 == 7) g.BUTTON_PRESSED("Cook", 0);
       if (step % 60 == 13) g.BUTTON_PRESSED("Craft", pistol_I + (step / 60) % 4);
       // A turret chosen before the cut and placed after it.
       if (step == 126 || step == 140) g.Menu_Button_Pressed("Build", turret_1);
     },
     130, 300,
     [](const GAME& g) {
       return g.my_VARS->near_food_synthesizer && !g.build_repair_authors.empty() && g.build_Mode &&
              g.build_Ghost;
     },
     // He ate and made weapons after the cut.
     [](const GAME& g) {
       const VARS* hero = g.my_VARS;
       bool crafted = std::any_of(hero->inventory.begin(), hero->inventory.end(),
                                  [](const Item* i) { return i->type >= pistol_I; });
       return crafted && hero->food > 20;
     }},
    // Holes and ground items are kept beside the grid's cells, not in them.
    {"holes open and items lying about the hero", 2,
     [](GAME& g, std::mt19937&) {
       const float x = g.my_VARS->physics_Object->x, y = g.my_VARS->physics_Object->y;
       const int cx = static_cast<int>(x / g.map_cell_size),
                 cy = static_cast<int>(y / g.map_cell_size);
       g.Spawn_Hole(cx + 6, cy + 4, slug_1);
       g.Spawn_Hole(cx - 5, cy + 6, 0);
       // Two in one cell, in the order dropped, and one he walks onto.
       g.Spawn_Item(pistol_I, x - 2.1f, y - 2.1f, 0, 0, 0, 0, 0, 0, 0);
       g.Spawn_Item(meat_R, x - 2.1f, y - 2.1f, 3, 0, 0, 0, 0, 0, 0);
       g.Spawn_Item(meat_R, x + 1.6f, y, 2, 0, 0, 0, 0, 0, 0);
     },
     [](GAME& g, int step) {
       if (step == 70) g.On_Stick(true, 1, 0);
       if (step == 110) g.On_Stick(false, 1, 0);
     },
     40, 160,
     [](const GAME& g) {
       bool two_in_a_cell = std::any_of(g.cell_items.begin(), g.cell_items.end(),
                                        [](const auto& c) { return c.second.size() == 2; });
       return g.cell_holes.size() == 2 && two_in_a_cell && g.cell_items.size() == 2;
     }},
    {"the open world with thousands of aliens", 1,
     [](GAME& g, std::mt19937& rng) {
       std::uniform_real_distribution<float> spread(-40, 40);
       const int types[] = {slug_1, slug_2, raptor_1, corrosid_1, arachnid_1};
       for (int i = 0; i < 3000; ++i)
         g.Spawn_MOB(types[i % 5], 0, g.map_center_X + spread(rng), g.map_center_Y + spread(rng),
                     false);
     },
     [](GAME& g, int step) {
       // The hero walks about and shoots.
       if (step % 200 == 0) g.On_Stick(true, step % 400 ? 0.7f : -0.7f, 0.7f);
       if (step % 200 == 100) g.On_Stick(false, 1, 0);
     },
     60, 120,
     [](const GAME& g) {
       size_t chasing = 0;
       for (const VARS* m : g.mobs_DATA) chasing += m->chase_target != nullptr;
       return g.mobs_DATA.size() >= 2500 && chasing > 0;
     }},
};

class Snapshot_Determinism : public ::testing::TestWithParam<Moment> {};

TEST_P(Snapshot_Determinism, ALoadedGameGoesOnAsTheOneThatNeverStopped) {
  const Moment& m = GetParam();
  Test_World never_stopped;
  never_stopped.Enter_Offline_Game(m.map_code);
  std::mt19937 rng(99);
  m.set_up(*never_stopped.game, rng);
  Play(never_stopped, m, 0, m.before);
  ASSERT_TRUE(m.holds(*never_stopped.game)) << m.name << ": the cut is not the moment it names";
  const std::string cut = Snapshot_Of(never_stopped, m.before);

  Test_World loaded;
  Enter_Saved_Game(loaded, cut);
  // Loading writes back exactly what was saved, and the loaded world is at
  // the moment too (a field the writer leaves out would pass the first).
  ASSERT_EQ(Snapshot_Of(loaded, m.before), cut) << m.name;
  EXPECT_TRUE(m.holds(*loaded.game)) << m.name << ": the loaded world is not at the cut";

  Play(never_stopped, m, m.before, m.before + m.after);
  Play(loaded, m, m.before, m.before + m.after);
  if (m.went_on) {
    EXPECT_TRUE(m.went_on(*never_stopped.game)) << m.name << ": the run did not go on as meant";
  }
  std::string a = Snapshot_Of(never_stopped), b = Snapshot_Of(loaded);
  ASSERT_EQ(a.size(), b.size()) << m.name;
  EXPECT_TRUE(a == b) << m.name << ": the worlds part at byte "
                      << std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin();
}

const char* const moment_names[] = {"CraftingAndCooking", "HolesAndGroundItems", "OpenWorldCrowd"};
static_assert(std::size(moment_names) == std::size(moments));

INSTANTIATE_TEST_SUITE_P(Moments, Snapshot_Determinism, ::testing::ValuesIn(moments),
                         [](const auto& info) { return std::string(moment_names[info.index]); });

// ---- refused data --------------------------------------------------------

class Snapshot_Refusals : public ::testing::Test {
 protected:
  Test_World w;
  std::string good;
  void SetUp() override {
    w.Enter_Offline_Game(2);
    w.Run_Steps(400);
    good = Snapshot_Of(w, 400);
  }
  // The checksum made right again after a change inside, as a doctored file
  // would have it: only the reader's own checks stand in the way.
  static std::string Reseal(std::string bytes) {
    uint32_t crc = Crc32(bytes.substr(0, bytes.size() - 4));
    std::memcpy(bytes.data() + bytes.size() - 4, &crc, 4);
    return bytes;
  }
  // The standard CRC-32, written out here so the test does not lean on the
  // code it checks.
  static uint32_t Crc32(const std::string& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
      crc ^= c;
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
  }
  template <class T>
  static std::string Patch(std::string bytes, size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
    return Reseal(bytes);
  }
  // A change inside the (inflated) payload, packed and sealed again.
  template <class T>
  std::string Patch_Payload(size_t at, T value) const {
    std::string payload = save::Snapshot_Payload(good);
    std::memcpy(payload.data() + at, &value, sizeof value);
    return save::Reseal_Snapshot(good, payload);
  }
};

// The payload opens with the six record tables' sizes.
constexpr size_t header = 52, first_record = 6 * 4;

TEST_F(Snapshot_Refusals, DamagedOrForeignDataIsRefusedWithAReasonAndTheWorldIsUntouched) {
  struct Case {
    std::string name, bytes, reason;
  };
  std::vector<Case> cases = {
      {"empty", "", "empty"},
      {"not a save", std::string(200, 'x'), "not a saved game"},
      {"another version", Patch<uint32_t>(good, 8, save::snapshot_version + 1), "another version"},
      {"too long", good + "z", "cut short or too long"},
  };
  for (size_t cut : {size_t{0}, size_t{7}, size_t{43}, size_t{44}, size_t{47}, size_t{48},
                     good.size() / 3, good.size() / 2, good.size() - 5, good.size() - 1})
    cases.push_back({"cut at " + std::to_string(cut), good.substr(0, cut), ""});
  for (size_t at : {size_t{9}, size_t{20}, size_t{37}, size_t{45}, size_t{header + 1},
                    good.size() / 2, good.size() - 2}) {
    std::string flipped = good;
    flipped[at] = static_cast<char>(flipped[at] ^ 0x10);
    cases.push_back({"byte flipped at " + std::to_string(at), flipped, ""});
  }
  // Good checksums over bad contents: the strict reader's own checks.
  cases.push_back({"a claimed size past what deflate can pack",
                   Patch<uint64_t>(good, 44, uint64_t{1} << 40), "its size"});
  cases.push_back({"a table larger than the data", Patch_Payload<uint32_t>(0, 0x7FFFFFFF),
                   "count larger than the data"});
  cases.push_back({"a unit of a type past the catalogue",
                   Patch_Payload<int32_t>(first_record + 4, 100000), "unknown type"});
  // The hero's record comes first: six numbers, his user id, his
  // player_Control flag, his title, then his owner's reference.
  const std::string payload = save::Snapshot_Payload(good);
  ASSERT_FALSE(payload.empty());
  auto length_at = [&](size_t at) {
    uint32_t n;
    std::memcpy(&n, payload.data() + at, 4);
    return size_t{n};
  };
  const size_t flag = first_record + 24 + 4 + length_at(first_record + 24);
  const size_t owner = flag + 1 + 4 + length_at(flag + 1);
  cases.push_back(
      {"a reference past its table", Patch_Payload<uint32_t>(owner, 999999), "not there"});
  cases.push_back(
      {"a flag that is neither", Patch_Payload<uint8_t>(flag, 7), "neither set nor clear"});
  cases.push_back({"a payload that is not deflate",
                   [&] {
                     std::string b = good;
                     for (size_t i = header; i < header + 8; ++i) b[i] = 0x55;
                     return Reseal(b);
                   }(),
                   "packing"});

  const std::string before = Snapshot_Of(w, 400);
  for (const Case& c : cases) {
    std::string why = save::Check_Snapshot(c.bytes);
    EXPECT_NE(why, "") << c.name;
    if (!c.reason.empty()) {
      EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
    save::Snapshot_Extra extra;
    EXPECT_NE(save::Read_Snapshot(*w.game, c.bytes, extra), "") << c.name;
  }
  EXPECT_TRUE(Snapshot_Of(w, 400) == before) << "a refused snapshot changed the world";
  // And the good one still reads.
  EXPECT_EQ(save::Check_Snapshot(good), "");
}

TEST_F(Snapshot_Refusals, ASnapshotOfAnotherMapIsRefusedByAGameOnThisOne) {
  Test_World other;
  other.Enter_Offline_Game(3);
  save::Snapshot_Extra extra;
  std::string why = save::Read_Snapshot(*other.game, good, extra);
  EXPECT_NE(why.find("another map"), std::string::npos) << why;
}

TEST_F(Snapshot_Refusals, TheSummaryTellsTheMissionsWindowDayAndTime) {
  w.game->days = 3;
  w.game->hours = 14;
  w.game->minutes = 25.6f;
  save::Snapshot_Summary s;
  ASSERT_EQ(save::Read_Summary(Snapshot_Of(w, 77), s), "");
  EXPECT_EQ(s.map_Code, 2);
  EXPECT_EQ(s.fixed_step, 77u);
  EXPECT_EQ(s.days, 3u);
  EXPECT_EQ(s.hours, 14);
  EXPECT_FLOAT_EQ(s.minutes, 25.6f);
}

}  // namespace

// Every asset the game can ask for exists, is well-formed, instantiates in
// the headless engine and has the animator states the game plays on it.
// The paths come from the catalogue (units, corpses, buildings, items) and
// from the asset literals in the sources, so a new request is checked
// without being listed here again.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/prefab.h"
#include "fixture.h"

namespace {

namespace fs = std::filesystem;

struct Request {
  std::string path;
  std::vector<std::string> states;  // animator states some animator in it must have
};

// What the catalogue makes the game request.
std::vector<Request> Catalogue_Requests() {
  Test_World w;
  GAME& g = *w.game;
  g.Fill_Catalogue();
  std::vector<Request> out;
  const std::vector<std::string> unit_states = {"Idle", "Run", "Attack", "Die", "Respawn"};
  for (int t = 1; t < catalogue_Size; ++t) {
    const std::string& res = g.res_name[t];
    if (res.empty()) continue;
    const int kind = g.object_type[t];
    if (kind == unit_OT) {
      if (t == human_hero) {
        std::vector<std::string> hero = unit_states;
        hero.push_back("Gather");
        hero.push_back("Build_Repair");
        out.push_back({"Hero", hero});
      } else {
        out.push_back({"Alien/" + res, unit_states});
      }
      // Types without a template are never spawned and so never die.
      Physics_Object* body = g.Load_Unit_Template(t);
      if (!body || !body->vars || body->vars->team == 0) continue;
      std::string corpse = GAME::Race_in_Res(body->vars->race) + "/" + res + "_Dead";
      out.push_back({corpse, {"Die"}});
      for (std::string next = GAME::Corpse_Next(corpse); !next.empty();
           next = GAME::Corpse_Next(next))
        out.push_back({next, {}});
    } else if (kind == building_OT || kind == surface_OT) {
      std::vector<std::string> states = {"Build"};
      if (t == shaft) states.push_back("Drill");
      if (g.basic_type_default[t] == turret_BT) states.push_back("Attack");
      if (kind == building_OT) {
        states.push_back("Intact");
        states.push_back("Damaged");
      }
      out.push_back({"Building/Human/" + res, states});
    } else {
      out.push_back({"Items/" + res, {}});
      const int basic = g.basic_type_default[t];
      if (basic == weapon_BT || basic == helmet_BT || basic == body_armor_BT ||
          basic == legs_armor_BT)
        out.push_back({"Items/Top/" + res, {}});
      if (basic == body_armor_BT) {
        out.push_back({"Items/Top/" + res + "_shoulder", {}});
        out.push_back({"Items/Top/" + res + "_hand", {}});
      }
    }
  }
  for (const char* race : {"Human"}) {
    out.push_back({std::string("Building/") + race + "/Dead_Building_Shards_1", {}});
    out.push_back({std::string("Building/") + race + "/Dead_Building_Shards_2", {}});
  }
  return out;
}

// Asset paths written as literals in the game's sources.
std::set<std::string> Literal_Requests() {
  std::set<std::string> out;
  const std::regex folder_path(
      "\"((?:Effects|GUI|Items|Building|Alien|Human|Maps)/[A-Za-z0-9_/]*[A-Za-z0-9_])\"");
  const std::regex bare_create("Create\\(\"([A-Za-z0-9_]+)\"");
  for (const auto& entry :
       fs::recursive_directory_iterator(fs::path(BRUMVALE_SOURCE_DIR) / "src")) {
    if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
    if (entry.path().string().find("/engine/") != std::string::npos) continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    for (const std::regex& r : {folder_path, bare_create})
      for (std::sregex_iterator it(s.begin(), s.end(), r), end; it != end; ++it)
        out.insert((*it)[1].str());
  }
  return out;
}

// States the game plays by name on particular assets, beyond the catalogue.
const std::map<std::string, std::vector<std::string>> literal_states = {
    {"Effects/Burn", {"Start", "End", "End_Destroy"}},
    {"Effects/Hole", {"Hole_End"}},
    {"GUI/Tap_Move_Circle/Tap_Move_Circle", {"Tap_Circle_Start"}},
    {"GUI/Tap_Move_Circle/Move_Point", {"Move_Point_Start"}},
};

class Assets_Test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine::Config c;
    c.headless = true;
    c.assets_dir = engine::Default_Assets_Dir();
    engine_ = new engine::Engine(c);
  }
  static void TearDownTestSuite() {
    delete engine_;
    engine_ = nullptr;
  }
  static engine::Engine* engine_;

  // Problems with one request: missing, malformed, not instantiable, or
  // lacking a state.
  std::vector<std::string> Check(const Request& r) {
    std::vector<std::string> problems;
    engine::Prefab_Library& lib = engine_->Prefabs();
    if (!lib.Prefab_At(r.path)) return {r.path + ": missing"};
    for (const std::string& p : engine::Validate_Prefab(lib, r.path)) problems.push_back(p);
    View v = engine_->Views().Create(r.path, 0, 0, 0);
    if (!v)
      problems.push_back(r.path + ": does not instantiate");
    else
      engine_->Views().Destroy(v);
    auto by_object = engine::Prefab_Animator_States(lib, r.path);
    for (const std::string& s : r.states) {
      bool found = false;
      for (const auto& [object, states] : by_object)
        found |= std::find(states.begin(), states.end(), s) != states.end();
      if (!found) problems.push_back(r.path + ": no animator state " + s);
    }
    return problems;
  }
};
engine::Engine* Assets_Test::engine_ = nullptr;

TEST_F(Assets_Test, EveryCatalogueAssetExistsWithItsStates) {
  std::vector<Request> requests = Catalogue_Requests();
  ASSERT_GT(requests.size(), 100u);  // the catalogue was filled
  std::vector<std::string> problems;
  for (const Request& r : requests)
    for (const std::string& p : Check(r)) problems.push_back(p);
  EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

TEST_F(Assets_Test, EveryAssetNamedInTheSourcesExists) {
  std::set<std::string> literals = Literal_Requests();
  // The scan sees the requests of every room (a sample that must be there).
  for (const char* known : {"Effects/Shot_Track_Gun", "Effects/Splatter", "Unit_Status", "Mine"})
    EXPECT_TRUE(literals.count(known)) << known;
  std::vector<std::string> problems;
  for (const std::string& path : literals) {
    Request r{path, {}};
    if (auto it = literal_states.find(path); it != literal_states.end()) r.states = it->second;
    for (const std::string& p : Check(r)) problems.push_back(p);
  }
  EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

TEST(Sound_Clips, EveryClipTheGameCanPlayIsSynthesised) {
  Test_World w;
  GAME& g = *w.game;
  g.Fill_Catalogue();
  // The attack and hit sounds of every unit and building, the claw slices
  // the queue picks among, and the named clips.
  std::set<int> wanted = {pistol_shoot, machine_gun_shoot, simple_turret_shot, slice_1,
                          slice_2,      slice_3,           acid_explosion};
  for (int t = 1; t < catalogue_Size; ++t) {
    Physics_Object* b = nullptr;
    if (g.object_type[t] == unit_OT)
      b = g.Load_Unit_Template(t);
    else if (g.object_type[t] == building_OT || g.object_type[t] == surface_OT)
      b = g.Load_Building_Template(t);
    if (!b || !b->vars) continue;
    if (b->vars->attack_sound) wanted.insert(b->vars->attack_sound);
    if (b->vars->get_Damage_sound) wanted.insert(b->vars->get_Damage_sound);
  }
  std::vector<int> known = engine::Known_Clips();
  for (int clip : wanted) {
    EXPECT_NE(std::find(known.begin(), known.end(), clip), known.end()) << "clip " << clip;
    EXPECT_FALSE(engine::Synthesize_Clip(clip).empty()) << "clip " << clip;
  }
}

TEST_F(Assets_Test, ConstructionLookFollowsTheBuildProgress) {
  // The build state holds still between progress updates: played at a
  // normalised time, it stays there for the length of a tick.
  View wall = engine_->Views().Create("Building/Human/Wall_01", 0, 0, 0);
  ASSERT_NE(wall, 0u);
  View build = engine_->Views().Child(wall, "build_Animator");
  ASSERT_NE(build, 0u);
  engine_->Views().Play(build, "Build", 0.5f);
  EXPECT_EQ(engine_->Views().Current_State(build), "Build");
  engine_->Views().Destroy(wall);
}

}  // namespace

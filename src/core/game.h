// GAME: the one game controller. It owns every record, registry, the grid,
// the catalogue, the clock and the timers. Its methods are defined in the
// file of the subsystem they belong to (GAME::PHYSICS in
// simulation/physics.cpp, GAME::Try_to_place_Building in
// economy/placement.cpp), so each section below lists one room's steps and
// the fields that room owns.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/client_hooks.h"
#include "core/constants.h"
#include "core/game_events.h"
#include "core/grid_allocator.h"
#include "core/platform.h"
#include "core/record_pool.h"
#include "core/records.h"
#include "net/message.h"
#include "net/multiplayer_service.h"
#include "presentation/input/bindings.h"
#include "presentation/view.h"

// The speed-up state of the grid rebuild, physics and vision, each in its
// own header: only the rooms that use one include it.
struct Grid_Cache;
struct Physics_Cache;
struct Vision_Cache;

// The platform services GAME talks to. Any may be null; the operation that
// needs a missing one skips its step.
//
// Two random streams: `random` is the rules' (deposits, holes, anything the
// world's state depends on) and draws the same numbers whether or not there
// is a view, so a game without a screen (a server, a headless check) makes
// the same decisions as one with it. `view_random` serves what only this side
// shows or sends for itself (effect turns, a splatter's size, which claw
// sound, the ping's number); drawing from it never changes the world.
struct Game_Services {
  View_Service* view = nullptr;
  Engine_Control* engine = nullptr;
  Key_Value_Store* prefs = nullptr;
  Random_Source* random = nullptr;
  Random_Source* view_random = nullptr;
  // Where the rules report what others must see; null: nobody is told.
  Game_Event_Sink* events = nullptr;
  Wall_Clock* clock = nullptr;
  Console* console = nullptr;
  Web_Client* web = nullptr;
  Xml_Reader* xml = nullptr;
  Advert_Provider* adverts = nullptr;
  Multiplayer_Service* multiplayer = nullptr;
  // The language the system prefers first, as an ISO 639 code ("ru", "en",
  // ...); empty when not known, and then a first start is Russian.
  std::string system_language;
};

// A picked-up item's view flying to whoever collected it.
struct Item_View_Flight {
  View transf = 0;
  View who_collected = 0;
  int32_t timer = 10;
};

class GAME {
 public:
  explicit GAME(Game_Services services);
  ~GAME();
  GAME(const GAME&) = delete;
  GAME& operator=(const GAME&) = delete;

  Game_Services services;
  // Where the rules hand over to the screen; does nothing until a client
  // attaches its own (presentation/screen_hooks.h). The methods in the
  // sections marked "client library" below are defined there, not in the
  // rules, and the rules reach them only through these hooks.
  std::unique_ptr<Client_Hooks> hooks = std::make_unique<Client_Hooks>();

  // ===== core/records: pools, ids, registries (core/game.cpp) =====
  Record_Pool<VARS> vars_pool;
  Record_Pool<Physics_Object> body_pool;
  Record_Pool<Item> item_pool;
  Record_Pool<Attack_Item> attack_item_pool;
  Record_Pool<Source> source_pool;
  Record_Pool<Hole> hole_pool;

  // A new body with its own new record, linked both ways.
  Physics_Object* New_Physics_Object();
  VARS* New_VARS();
  Item* New_Item();
  Attack_Item* New_Attack_Item();
  Source* New_Source();
  Hole* New_Hole();

  uint32_t unit_Index_Global = 1;
  uint32_t item_Index_Global = 1;
  uint32_t source_Index_Global = 1;
  uint32_t Give_Index();
  uint32_t Give_item_Index();
  uint32_t Give_Source_Index();

  VARS_List players_DATA;
  Id_List players_id_DATA;
  std::vector<std::string> players_userid_DATA;
  VARS_List deactivated_Players_DATA;
  std::vector<std::string> deactivated_Players_userid_DATA;
  VARS_List mobs_DATA;
  Id_List mobs_id_DATA;
  VARS_List all_Units_DATA;
  Id_List all_Units_id_DATA;
  VARS_List buildings_DATA;
  Id_List buildings_id_DATA;
  Body_List all_ground_Units_DATA;
  Body_List ground_Units_DATA_1;
  Body_List ground_Units_DATA_2;
  Body_List solids_DATA_1;
  Body_List solids_DATA_2;
  Body_List vision_able_objects;
  Id_List vision_able_objects_id;
  Body_List attack_able_objects;
  Id_List attack_able_objects_id;
  Body_List melee_AI;
  Id_List melee_AI_id;
  Body_List range_AI;
  Id_List range_AI_id;
  VARS_List turret_Towers_DATA;
  VARS_List shafts_DATA;
  Body_List repair_towers;
  Id_List repair_towers_id;
  VARS_List buildings_for_repair;
  VARS_List build_repair_authors;
  VARS_List repair_Towers_in_Process;
  VARS_List repair_towers_visual_activity;
  VARS_List repair_towers_retracting_cords;
  std::vector<int> delete_repair_towers_from_retracting;
  VARS_List gathering_units;
  Id_List gathering_units_id;
  std::vector<Source*> sources_DATA;
  std::vector<Hole*> holes_DATA;
  Item_List items_DATA;
  std::vector<int> items_Type_DATA;
  Id_List items_id_DATA;
  Body_List attacking_Units;
  Body_List attacked_Units;
  Body_List reloading_Units;
  VARS_List burning_Units;
  VARS_List hp_changed_objects;
  VARS_List build_Progress_Changed_Units;
  std::vector<Source*> sources_with_Changed_Capacity;
  std::vector<int> changed_units_cells_x;
  std::vector<int> changed_units_cells_y;
  std::vector<int> analyze_free_cells_x, analyze_free_cells_y;
  std::vector<int> analyze_busy_cells_x, analyze_busy_cells_y;
  std::vector<int> analyze_holes_cells_x, analyze_holes_cells_y;
  std::vector<Item_View_Flight> destroying_items_visual;
  std::vector<Message> msgList;
  std::vector<Sound_for_Preparation> sounds_for_Preparation;
  std::vector<Sound_to_Play> sounds_to_Play;
  Id_List units_to_Clarif;

  // Position of `id` in a paired id list, or -1.
  static int Find_Id(const Id_List& ids, uint32_t id);
  // Record of a paired registry by id, or null.
  static VARS* Find_By_Id(const VARS_List& list, const Id_List& ids, uint32_t id);

  // The hand-over of the last unit, building or floor creation.
  Physics_Object* created_object = nullptr;

  void Clear_GAME_DATA();

  // ===== saved games (save/) =====
  // Set by the program for one offline start: GameStarted calls it in place
  // of laying out deposits and spawning the hero; it builds the world from a
  // saved game and returns true, or returns false and the mission starts anew.
  std::function<bool(GAME&)> world_restore;
  // Offline saves, wired by the program: write the running mission now, and
  // forget the running mission's save (it was won or lost).
  std::function<void()> save_mission;
  std::function<void()> remove_mission_save;
  // The saved game of a mission, for the missions window: its day and time,
  // or nothing when the mission has no save.
  struct Mission_Save_Info {
    uint32_t days = 0;
    int32_t hours = 0;
    float minutes = 0;
  };
  std::function<std::optional<Mission_Save_Info>(int map_code)> mission_save_info;
  // Arms world_restore with the mission's save; false when it has none.
  std::function<bool(int map_code)> continue_mission;
  // The darkness overlay's opacity as a loaded game found it, for its new
  // overlay (DayLight reads the opacity back; -1 when the save had none).
  float loaded_darkness_opacity = -1;
  // The last unreadable save's report (set by whoever read it).
  std::string mission_save_problem;
  // Won or lost: its save is gone and no later save writes it again (a
  // respawn of the hero takes the mission up again).
  bool mission_over = false;
  // Set by the one-minute timer of an offline game: the program saves once
  // the fixed step is over, so a save never cuts a step in two.
  bool mission_save_due = false;
  // The missions window's continue button: the chosen mission from its save.
  void Continue_Game();
  // Marks the running offline mission won or lost and drops its save.
  void Mission_Over();

  // ===== mode and the local player =====
  bool i_am_BRUMSERVER = true;
  bool play_offline = false;
  bool game_is_Started = false;
  bool game_is_loading = false;
  bool reconnect_mode = false;
  int32_t map_Code = 0;

  std::string my_userid;
  uint32_t my_unit_Index = 0;
  VARS* my_VARS = nullptr;
  Physics_Object* offline_player_Physics_Object = nullptr;
  View my_Player_go = 0;
  View my_Player_transf = 0;
  View cam_target = 0;
  VARS* cam_target_vars = nullptr;

  // ===== map grid (core/map.cpp) =====
  std::vector<MapCell, Grid_Allocator<MapCell>> map_cells;  // column-major: [x * map_Height + y]
  int32_t map_Width = 0;
  int32_t map_Height = 0;
  float map_cell_size = 0.5f;
  float map_center_X = 0, map_center_Y = 0;
  float map_Width_world = 0, map_Height_world = 0;
  float metal_mine_map_fill_percentage = 0.5f;
  int32_t goal_amount = 0;
  float ring0 = 12, ring1 = 400, ring2 = 1650, ring3 = 3500, ring4 = 7300, ring5 = 12000;
  View map_view = 0;

  bool In_Map(int x, int y) const { return x >= 0 && y >= 0 && x < map_Width && y < map_Height; }
  MapCell& map(int x, int y) { return map_cells[static_cast<size_t>(x) * map_Height + y]; }
  const MapCell& map(int x, int y) const {
    return map_cells[static_cast<size_t>(x) * map_Height + y];
  }
  // What lies on few cells, by the cell's place in map_cells: holes, and the
  // items on the ground in the order they were dropped. A cell with none has
  // no entry. (x, y) must be on the map.
  std::unordered_map<uint32_t, Hole*> cell_holes;
  std::unordered_map<uint32_t, Item_List> cell_items;
  uint32_t Cell_Index(int x, int y) const {
    return static_cast<uint32_t>(static_cast<size_t>(x) * map_Height + y);
  }
  Hole* Hole_At(int x, int y) const;
  void Set_Hole_At(int x, int y, Hole* hole);  // null: none
  const Item_List& Items_At(int x, int y) const;
  void Add_Item_At(int x, int y, Item* item);
  void Remove_Item_At(int x, int y, Item* item);
  // Builds the empty grid of the current map_Code with its geometry.
  void Build_Map_Grid();
  // Squared distance of a unit's body from the map centre.
  float Dist_From_Map_Center(VARS* unit);

  // ===== clock (core/time.cpp) =====
  int32_t hours = 6;
  float minutes = 0;
  uint32_t days = 0;
  float time_Flow = 0.4f;
  bool night_Attack = false;

  // ===== timers and the fixed step (core/main_loop.cpp) =====
  // A countdown kept in whole microseconds: a float counted down by 0.02 s
  // lands a hair above zero after a period and fires a step late, so a 1 s
  // timer ran every 1.02 s. Read and set as seconds.
  struct Step_Timer {
    int64_t us = 0;
    Step_Timer() = default;
    Step_Timer(float seconds) : us(To_Us(seconds)) {}  // NOLINT: set as seconds
    Step_Timer& operator=(float seconds) {
      us = To_Us(seconds);
      return *this;
    }
    operator float() const { return static_cast<float>(us) / 1e6f; }  // NOLINT
    static int64_t To_Us(float seconds) {
      // Rounded to the microsecond; bounded so a wild step cannot overflow.
      double v = static_cast<double>(seconds) * 1e6;
      if (!(v > -1e15)) v = -1e15;
      if (v > 1e15) v = 1e15;
      return std::llround(v);
    }
  };
  Step_Timer timer_100ms, timer_200ms, timer_500ms, timer_1s, timer_2s, timer_3s, timer_5s,
      timer_10s, timer_1m;
  float build_ghost_timer = 0;
  int32_t build_ghost_timer_default = 20;

  void Fixed_Step(float dt);  // the engine's fixed-step callback
  void GAME_100ms();
  // Empties the per-tick hand-over lists after the death step.
  void Clear_Combat_Lists();
  // When set, the 100 ms pipeline appends the name of every step it runs.
  std::vector<const char*>* step_trace = nullptr;
  void Timer_1s();
  void Temps();
  void Items_Views_Flight(float dt);
  void Connection_Watch(float dt);
  void Drain_Messages();
  void Check_Victory_by_Days();

  // ===== tuning =====
  int32_t physics_iterations = 8;
  float sqrt2 = 1.4142135f;
  float sqrt2_h = 0.70710677f;
  float push_out_tolerance = 0.2f;
  float iron_gathering_default = 3;
  float building_recycling_refundable_percentage = 0.25f;
  int32_t option_Control = 0;
  std::array<int, 45> baked_3half_x{}, baked_3half_y{};
  std::array<int, 25> baked_2half_x{}, baked_2half_y{};
  std::array<int, 9> baked_1half_x{}, baked_1half_y{};

  // ===== start-up (core/startup.cpp) =====
  void Start();  // the menu start
  void Play_Offline();
  void Connected_to_Brumserv();
  void On_Scene_Entered(const std::string& scene);  // the engine's scene hook
  void Game_Awaked();
  void Game_Scene_Loaded();
  void GameStarted();
  void Spawn_Player(const std::string& userid, int type, uint32_t id, float x, float y,
                    bool force_use_index);
  void Set_Offline_Player();
  void My_Hero_GO_Set_Up(View hero_view);

  std::string client_server_Version = "0.0.2.2";
  View loading_Sign = 0;
  View darkness = 0;
  View darkness_transf = 0;
  View cam = 0;
  View mainCanvas = 0;
  View units_group = 0, buildings_group = 0, items_group = 0, corpses_group = 0, sources_group = 0;
  View time_GUI = 0, day_GUI = 0, metal_amount_GUI = 0, meat_amount_GUI = 0, level_amount_GUI = 0,
       next_level_exp_GUI = 0, limit_GUI = 0, exp_txt_GUI = 0;
  View healthbar_GUI = 0, health_amount_GUI = 0, food_bar_GUI = 0, food_amount_GUI = 0,
       exp_bar_GUI = 0;
  View cook_button = 0, craft_button = 0, build_Repair_Button = 0;
  View build_Window = 0, craft_Window = 0, inventory_Window = 0;
  View top_Right_Block_GUI = 0;
  View world_Canvas_Static = 0, world_Canvas_Dynamic = 0;
  float screen_Width = 1920, screen_Height = 1080;
  float chat_vertical_interval = 30, left_offset = 5, bottom_offset = -350;
  bool allow_to_send_Ad_Complete = false;
  bool need_to_send_Ad_Complete = false;
  bool build_Mode = false;
  std::array<int, 200> audio_clips{};

  // ===== catalogue (core/catalogue.cpp) =====
  // -- catalogue: tables and templates --
  void Fill_Catalogue();
  // Indexed by type id; all zero, false or empty for an id without an entry.
  template <class T>
  using Catalogue_Table = std::array<T, catalogue_Size>;
  Catalogue_Table<std::string> res_name;
  Catalogue_Table<int32_t> object_type{};
  Catalogue_Table<int32_t> basic_type_default{};
  Catalogue_Table<float> radius_default{};
  Catalogue_Table<float> hole_radius_default{};
  Catalogue_Table<float> damage_default{};
  Catalogue_Table<int32_t> rate_of_fire_default{};
  Catalogue_Table<float> attack_range_default{};
  Catalogue_Table<int32_t> bullet_type_default{};
  Catalogue_Table<float> cost_iron_default{};
  Catalogue_Table<float> takes_Up_Limit_default{};
  Catalogue_Table<float> limit_default{};
  Catalogue_Table<float> armor_default{};
  Catalogue_Table<float> durablity_default{};
  Catalogue_Table<bool> stackable{};
  Catalogue_Table<int32_t> recyclable{};
  Catalogue_Table<float> item_description_scale_corrector{};
  // A new body with its own new record, shaped by the type's template; also
  // left in created_object. No id, no registry, no view.
  Physics_Object* Load_Unit_Template(int type);
  Physics_Object* Load_Building_Template(int type);
  Item* Load_Item_Template(int item_type);
  // A weapon slot holding a newly created item of this type (new id).
  Attack_Item* Load_Attack_Item_Template(int item_type);
  // Asset folder of a race: "Human", "Alien", else "Gray".
  static std::string Race_in_Res(int race);

  // ===== creation of units and buildings (core/creation.cpp) =====
  // -- creation --
  void Create_Unit(int type, uint32_t id, bool force_use_index);
  void Create_Unit_View(Physics_Object* unit);
  void Create_Building(int type, uint32_t id, bool force_use_index);
  void Create_Floor(int type, uint32_t id, bool force_use_index);
  void Create_Building_View(Physics_Object* building);
  void Status_Align_Pos_to_Unit(VARS* unit);
  // The widget's parts placed about (x, y), the body's place.
  void Status_Layout(VARS* unit, float x, float y);
  void Make_Unit_Status(VARS* unit, float x, float y);
  // Makes the widget of a unit shown for the first time (see status_put_off).
  void Make_Put_Off_Status(VARS* unit);
  void Make_Put_Off_Status(Source* source);
  // Tints the player's own buildings on a client.
  void Color_My_Animation(VARS* unit);

  // ===== clock steps (core/time.cpp) =====
  void TIME();
  void DayLight();
  // -- time --
  void Set_Time(int32_t h, float m);
  float darkness_full_alpha = 0.5f;
  float darkness_step = 0.001f;
  float darkness_alpha = 0;

  // ===== deposits (core/map.cpp) =====
  void Timer_10s();
  // -- map --
  void Create_Map_Sources();
  // Puts a deposit on the cell (the resource argument is ignored: deposits
  // are iron). Capacity 0 or below means the default; id 0 draws a new id.
  Source* Create_Source(int mapX, int mapY, int resource, float capacity, uint32_t id);
  // The mine and its label on the deposit's cell, hidden until seen.
  void Create_Source_View(Source* source);
  float iron_source_capacity_default = 2000;
  int32_t mapX = 0, mapY = 0;  // the last cell drawn for a deposit
  // The night-attack part of the 10 s step; the holes room defines it.
  void Night_Attack_10s();

  // ===== simulation: spatial index (simulation/spatial_index.cpp) =====
  // The tick's rebuild of the cells' unit lists: the clear and the write as
  // one step, so that the write can keep the lists that come out the same.
  void Rebuild_Unit_Grid();
  // The two halves on their own: the clear empties the listed cells at once,
  // the write enters every ground unit in the cells as they are.
  void Clear_Units_in_Map_cells();
  void WRITE_UNIT_POS_to_MAP_CELLS();
  // -- spatial index --
  void Central_Cell_Define(Physics_Object* unit);
  void Write_Units_pos_to_Map_cells(Physics_Object* unit);
  // Bodies whose shape the circle reaches, in sweep order (columns left to
  // right, cells bottom to top; a cell's units from its last to its first).
  std::vector<Physics_Object*> Get_Objects_in_Radius(float x, float y, float radius, bool buildings,
                                                     bool units);
  bool Radius_Reach_Object(float x, float y, float radius, Physics_Object* object);
  // Buildings and floors around a cell; `units` is accepted and ignored.
  VARS_List Get_Objects_in_Fixed_Radius_3half(int x, int y, bool buildings, bool units,
                                              bool compare_team, int team);
  VARS_List Get_Objects_in_Fixed_Radius_1half(int x, int y, bool buildings, bool units,
                                              bool compare_team, int team);
  void Check_Map_Cell(int analyze_cell_X, int analyze_cell_Y);
  // Stamp that makes each query's "already in the result" test O(1).
  uint64_t query_Stamp = 0;
  uint64_t Next_Query_Stamp() { return ++query_Stamp; }
  // The rebuild's record of its last write, its scratch and the cells with
  // deposits (simulation/grid_cache.h).
  std::unique_ptr<Grid_Cache> grid_cache;
  // True when grid_cache->writes still describes the cells' unit lists.
  bool Grid_Writes_Current() const;
  // One unit with its vars into the cells of r; returns the cells it entered.
  int Enter_Unit_in_Cells(VARS* v, const struct Cell_Rect& r);
  // After a unit's sweep: a gatherer with no gatherable cell under it stops.
  void Stop_Gathering_Off_Deposit(VARS* v);
  // The write of a crowd spread over many columns, cell by cell in memory
  // order; clears `exact` where a unit was listed in a cell already.
  void Write_Scattered_Units(bool& exact);
  // The same write over the cells as the last one left them (the clear put
  // off): only the lists that change are emptied and written. False, with
  // no cell touched, when the last write cannot serve.
  bool Write_Over_Last_Units();
  // The rebuild's clear in two parts: what it has to empty is noted (no
  // cell touched), then either emptied or taken over by the write, which
  // mostly finds the lists it would write in place.
  void Put_Off_Grid_Clear();
  void Settle_Grid_Clear();
  void Write_Unit_Grid(bool clear_put_off);
  // Empties the lists of the cells named, as the clear has always done.
  void Clear_Listed_Cells(MapCell* cells, size_t count, int width, int height,
                          const std::vector<int>& xs, const std::vector<int>& ys);
  // Brings the cells with deposits up to date with the stores since.
  void Keep_Deposit_Cells();
  // Which of them hold iron with no building over it, as bits per cell.
  void Mark_Minable_Cells();

  // ===== simulation: physics (simulation/physics.cpp) =====
  void PHYSICS();
  // -- physics --
  // The five stages of one pass; PHYSICS runs them physics_iterations + 1
  // times.
  void PHYS_Move();
  void PHYS_Edges_Push_Out();
  void PHYS_Solids_Collisions();
  void PHYS_Dynamic_Collisions();
  void PHYS_Set_New_Pos();
  bool PHYS_Packed_Step();
  // The packed columns, the pair lists and the buildings near each cell
  // (simulation/physics_cache.h).
  std::unique_ptr<Physics_Cache> physics_cache;

  // ===== simulation: vision (simulation/vision.cpp) =====
  void VISION();
  // -- vision --
  // Rebuilds one observer's sight lists; for the local hero, also shows what
  // came into view since last tick.
  void Write_Objects_in_Vision(Physics_Object* unit);
  // Looks at m observers against the picture taken last.
  void Vision_Look_at(Physics_Object* const* list, size_t m);
  // The grid's picture shared by every observer of a pass, and the
  // observers' scratch (simulation/vision_cache.h).
  std::unique_ptr<Vision_Cache> vision_cache;
  // Whether an observer is an exploding alien, worked out only once a wall
  // or floor is in its sight rectangle: its weapon lies three records away.
  struct Vision_Exploding {
    const VARS* o;
    int known = -1;
    bool operator()();
  };
  bool Vision_Look_Few(Physics_Object* unit, VARS& o, Vision_Exploding& exploding);
  void Vision_Picture_from_Cells();
  void Vision_Index_Statics();
  bool Vision_Picture_from_Writes();
  void Vision_Picture_Cell_Lists();
  void Vision_Look_Packed(Physics_Object* unit, VARS& o, Vision_Exploding& exploding);
  void Vision_Look_Marked(Physics_Object* unit, VARS& o, Vision_Exploding& exploding);
  void Vision_Take_Grid_Picture();

  // ===== simulation: targeting and melee AI (simulation/targeting.cpp) =====
  void Melee_AI_Chasing_Target();
  void SEARCH_Attack_Target();
  void Melee_AI_Search_Chasing_Target(Physics_Object* unit);
  // -- targeting --

  // ===== simulation: combat (simulation/combat.cpp) =====
  void ATTACK();
  void BURN();
  void RELOAD();
  // -- combat --
  // The only way health is lowered. A null attacker (burning, hunger, the
  // floor under a destroyed building) ignores armour and credits nobody.
  void Cause_Damage_to_Unit(VARS* attacker, VARS* victim, float damage);
  // Hitscan along the line from the attacker to the aim point; dx, dy of 0
  // mean "from the attacker to the aim point".
  void Bullet_Shot(VARS* attacker, VARS* target, float aim_x, float aim_y, Item* item, int slot,
                   float dx, float dy);
  void Shotgun_Shot(VARS* attacker, float aim_x, float aim_y, Item* item, int slot);
  // The launchers: the shot bursts where the line first meets an enemy, or at
  // the aim point, and hurts every other team within `radius`.
  void Launcher_Shot(VARS* attacker, float aim_x, float aim_y, Item* item, int slot, float radius);
  // A blast: every object of another team than `team` within `radius` takes
  // `damage`, a floor only where no building covers it. A shooter, when
  // given, is credited like any other hit (its damage multiplier, the
  // victims' armour and the experience of kills).
  void Area_Damage(float x, float y, VARS* attacker, int team, float radius, float damage);
  void Fire_Damage(VARS* attacker, float aim_x, float aim_y);
  void Set_Afire(VARS* attacker, VARS* victim);
  void Burn_End(VARS* victim);
  void Splash_Damage(VARS* exploding);
  bool Check_Collision_in_Unit(float x, float y, Physics_Object* object);
  // A line of fire, and a sound at a unit, told to the event sink.
  void Report_Shot(VARS* shooter, float x, float y, float to_x, float to_y, float angle);
  void Report_Sound(VARS* from, int clip);
  float tan4_sqr = 0.004889759f;
  float fire_range_1 = 0.5625f, fire_radius_1 = 0.28125f;
  float fire_range_2 = 0.92475f, fire_radius_2 = 0.4588875f;
  float fire_range_3 = 1.387125f, fire_radius_3 = 0.68833125f;
  float grenade_blast_Radius = 1.0f, rocket_blast_Radius = 1.5f;

  // ===== simulation: death (simulation/death.cpp) =====
  void DEATH();
  // -- death --
  void Death(Physics_Object* body);
  void Death_by_id(uint32_t id);
  void exp_Distribution(VARS* dead);
  void Level_Up(VARS* unit);
  // The server's level-up of a player (the rate of fire is not applied).
  void Set_Level_Up(const std::string& userid, float health_max, int level, float speed,
                    int rate_of_fire, float next_level_exp);
  void Player_Respawn(uint32_t id, bool save_stats);
  // Counts down the respawned heroes' protection (from the death step).
  void Respawn_Protection_Countdown();
  // The glow on a protected hero's view (menus/pause_menu.cpp).
  void Show_Respawn_Protection(VARS* player, bool on);
  void Defeat();
  // Drops the empty entries, walking from the last to the first.
  static void Clean_Up_List_VARS(VARS_List& list);

  // ===== simulation: holes and night attacks (simulation/holes.cpp) =====
  void Timer_2s();
  void Timer_3s();
  void Timer_5s();
  // -- holes --
  void Spawn_MOB(int type, uint32_t id, float x, float y, bool force_use_index);
  void Remove_Hole(int index);
  // Tells the event sink that `hole` closes (by age, or under a building).
  void Report_Hole_Close(Hole* hole);
  void Choose_Target_to_Spawn_Hole(float x, float y, int type);
  // The most aliens a map holds (living and queued in holes), and how many
  // it holds now.
  size_t Alien_Cap() const;
  size_t Aliens_Alive_And_Coming() const;
  void Locate_Spawn_Holes(float x, float y, int type);
  void Spawn_Hole(int x, int y, int type);
  Hole* hole = nullptr;  // the hole being handled
  float dist_from_map_center_sqr = 0;

  // ===== simulation: hunger (simulation/hunger.cpp) =====
  void Timer_500ms();
  // -- hunger --
  // The first part of the 5 s timer: hurt living heroes heal.
  void Health_Regeneration_5s();

  // ===== economy: build and repair (economy/build_repair.cpp) =====
  void BUILD_REPAIR();
  void REPAIR_TOWERS();
  // -- build repair --
  void pre_Try_to_Build_Repair(const std::string& userid, float x, float y);
  void Try_to_Build_Repair(const std::string& userid, float x, float y);
  void Send_Try_to_Build_Repair(float x, float y);
  void Build_Repair_Button_Press();
  // Where the local hero stands on screen (his drawn place, else his body).
  View_Position My_Hero_Shown_Position();
  void Start_Build_Repair(VARS* author, VARS* build_rep_target);
  void Stop_Build_repair(VARS* unit);
  void Finish_Building(VARS* building);
  // Queue a bar redraw for this tick (each record at most once).
  void Write_Build_Progress_Changed_Unit(VARS* unit);
  void Write_HP_Changed_Object(VARS* unit);
  void Call_Repair_Towers(VARS* building, int force_analyze);
  void Call_Repair_Towers_in_Area(int x, int y, int force_analyze);
  void Activate_Repair_Tower(VARS* tower, int force_analyze);
  void Repair_Targets_Analyze(VARS* tower);
  void Repair_Tower_Start_Build_Repair(VARS* tower);
  void Repair_Tower_Turn_OFF(VARS* tower);
  void Repair_Tower_Activation_Visual(VARS* tower);

  // ===== economy: items (economy/items.cpp) =====
  void ITEMS_COLLECTING_AND_INTERACTION();
  // -- items --
  Item* Create_Item(int type, uint32_t id);
  int Take_Item(Item* new_item, VARS* unit, int send, int ignore_dead);
  int Get_Item_Cell_index(VARS* unit, int item_type, uint32_t item_id);
  float Get_Inventory_Value(VARS* unit, int res);
  void Add_Inventory_Value(VARS* unit, int res, float amount);
  void Set_Inventory_Value(VARS* unit, int res, float amount);
  void Set_Inventory_Value_by_id(uint32_t id, int res, float amount);
  // The server's "New_Iventory_Value_to_C" for the local hero.
  void New_Iventory_Value(int item_type, float new_amount);
  // The metal and meat counters of the HUD.
  void Update_Iventory_Value_GUI(VARS* unit, int item_type);
  void Update_Meat_Amount_GUI();
  // Ground items. damage, armor, rate_of_Fire and weight are carried by the
  // protocol but the catalogue's values stand.
  void Spawn_Item(int type, float x, float y, float amount, uint32_t id, float damage, float armor,
                  int rate_of_Fire, float weight, float durability);
  Item_List Get_Items_in_Fixed_Radius_2half(int x, int y);
  void Take_Item_from_Ground(Item* item, VARS* unit);
  void Destroy_Item(uint32_t id);
  // Equipment. The first form is the server's "p" for the local hero; the
  // second is the move itself (slot numbers as in core/constants.h, 0 = the
  // inventory).
  void Put_Item_in_Slot(int target_slot, int chosen_slot, uint32_t item_id);
  void Put_Item_in_Slot(Item* new_item, int chosen_slot, VARS* unit, int target_slot, int send,
                        int ignore_dead, int client_execute);
  void Send_Put_Item_in_Slot_to_SS(int item_type, int target_slot, int chosen_slot,
                                   uint32_t item_id);
  void Take_off_Item(VARS* unit, int slot);
  void Try_to_Recycle_Item(VARS* unit, Item* item, int destination_slot, const std::string& userid);
  // The inventory window's two buttons, on the item chosen there.
  void Take_off_Item_Button_Press();
  void Recycle_Item_Button_Press();
  void Update_Items_on_Unit_Visual(VARS* unit);
  // The server's item messages ("k", "p" with three values, "v",
  // "New_Iventory_Value_to_C"); false for any other message.
  bool Items_Message(const Message& m);
  // Views of worn equipment, loaded once per type and kept (slot order:
  // left weapon, right weapon, helmet, body armour, two shoulders).
  struct Worn_Views {
    std::array<View, 6> views{};
  };
  std::map<VARS*, Worn_Views> worn_views;
  View pickup_collector = 0;       // the collector of the item being picked up
  uint32_t taken_off_item_id = 0;  // the item the last take-off returned

  // ===== economy: placement (economy/placement.cpp) =====
  void Build_Mode_Off();
  // -- placement --
  // The ghost: a bare record of the chosen type (or of a tool), in no world list.
  Physics_Object* build_Ghost = nullptr;
  View build_Ghost_transf = 0;
  void pre_Try_to_Place_Building(int building);
  void Load_Build_Ghost(int building);
  void Set_Build_Ghost_Color(VARS* build_ghost);
  // The bare ghost of the build-repair or recycle tool.
  void Load_Tool_Ghost(int tool_type, std::string_view asset);
  void Try_to_place_Building(const std::string& userid, float x, float y, int unit_type, int team);
  void Send_Try_to_place_Building(const std::string& userid, float x, float y, int race, int type,
                                  int team);
  // Both return the new record (also left in created_object), or null.
  VARS* Spawn_Building(uint32_t id, float x, float y, int unit_type, int team, float health,
                       uint32_t owner_id, VARS* owner_vars, int send, int force_use_index);
  VARS* Spawn_Floor(uint32_t id, float x, float y, int unit_type, int team, float health,
                    uint32_t owner_id, VARS* owner_vars, int send, int force_use_index);
  float Calculate_Takes_Up_Building_Limit(VARS* unit);
  void Update_Limit_Values_GUI();
  void Set_New_Limit_Values(float new_limit_taking_up_value, float new_limit_value);
  void Limit_Exceeded();
  void Repeat_Building_press();
  // The player whose user id this is, or null.
  VARS* Find_Player_by_Userid(const std::string& userid);

  // ===== economy: gathering, recycling, crafting =====
  // -- gathering --
  void Substract_Recource_from_Source(VARS* gatherer, VARS* building, Source* source, float amount);
  void pre_Gather();
  void Send_Gather();
  void Set_Player_Gather(const std::string& userid);
  void Start_Gather(VARS* unit);
  void Gather_Visual(VARS* unit, float x, float y);
  // Clears the flag, shows the idle look and takes the unit off the gathering
  // lists, so a unit stopped for any reason earns nothing more.
  void Stop_Gather(VARS* unit);
  void Leave_Gathering_Lists(VARS* unit);
  void Set_Player_Gather_client(uint32_t index, float x, float y);
  void Set_Player_Stop_Gather(uint32_t index);
  void Destroy_Source(int mapX, int mapY);
  void Write_Capacity_Changed_Source(Source* source);
  void Set_Sources_Capacity_Data(const Message& m);
  void Depleted_Animation(VARS* unit);
  void Drill_Animation(VARS* unit);
  // A finished shaft joins the income if it stands on a live metal deposit.
  void Shaft_Finished(VARS* shaft);
  // The server's gathering messages ("G", "g", "cd", "ds"); false for any
  // other message.
  bool Gathering_Message(const Message& m);
  // -- recycling --
  void pre_Try_to_Recycle_Building(const std::string& userid, float x, float y);
  void Try_to_Recycle_Building(const std::string& userid, float x, float y);
  void Send_Try_to_Recycle_Building(const std::string& userid, float x, float y);
  void Recycle_Button_Press();
  void Recycle_Building_Button_Press();
  // -- crafting --
  bool cook_Button_shows = false, craft_Button_shows = false;
  void Show_Cook_Button();
  void Hide_Cook_Button();
  void Show_Craft_Button();
  void Hide_Craft_Button();
  void Cook_Button_Press();
  void Craft_Item(int item, VARS* unit);
  // The on-screen "Craft" command: offline crafts for the hero, online asks
  // the server with "f".
  void Craft_Request(int item_type);
  // Shows or hides the cook and craft buttons by the player's machines.
  void Machines_Proximity(VARS* player);

  // ===== economy/windows (client library) =====
  // -- windows --
  // Creates the build, craft and inventory windows under the HUD block.
  void Create_Game_Windows();
  // The list of windows (economy/windows/windows.h): it opens one at a time
  // and hands the open ones keys, moves and taps.
  struct Game_Windows;
  std::shared_ptr<Game_Windows> game_windows;
  // Each window's open flag, read by the input and the economy rooms.
  bool build_Window_opened = false, craft_Window_opened = false, inventory_Window_opened = false;
  // The instance id of a view's collider (0 if none); the engine wiring may
  // set it, else the view service answers (core/game.cpp).
  std::function<int(View)> collider_id_of;
  int Collider_IID(View v);
  // Each window's open-or-close, open and close, through the list.
  void Build_Window_press();
  void Build_Window_Open();
  void Build_Window_Close();
  void Craft_Window_press();
  void Craft_Window_Open();
  void Craft_Window_Close();
  void Inventory_Window_press();
  void Inventory_Window_Open();
  void Inventory_Window_Close();
  // The right stick and the arrow keys: each moves that window's selection
  // by one cell (x right, y down), only while it is open.
  void Build_Window_Move_Selection(int x, int y);
  void Craft_Window_Move_Selection(int x, int y);
  void Inventory_Window_Move_Selection(int x, int y);
  // What the action button confirms: the build window's building, the craft
  // window's item (0 before the first choice).
  int Build_Window_Selected_Building() const;
  int Craft_Window_Selected_Item() const;
  // The windows' on-screen commands: "Build_Window", "Craft_Window",
  // "Inventory_Window", the class tabs ("Wall_Class", ..., "Weapon_Class",
  // ...), "Choose_Building" and "Choose_Item_to_Craft" with a type as code.
  // False for any other name.
  bool Window_Button_Pressed(const std::string& destination, int code);
  // A tap: the colliders under the finger (instance ids, top-most first).
  // Presses the window cell, tab, item, indicator or button hit; true when
  // a window part took the tap.
  bool Windows_Touch(const std::vector<int>& hits);
  // What the equipment rules ask of the inventory window (and proximity of
  // the craft window); each does nothing while its window is closed.
  void Inventory_Window_Rebuild(bool with_buttons);
  void Inventory_Window_Select_Item(uint32_t item_id);  // rebuild, then choose it
  void Inventory_Window_Recycled();
  bool Inventory_Window_Chosen_Item(Item*& item, int& slot);
  void Inventory_Window_Recycle_Button_Refresh();
  void Craft_Window_Close_When_Open();

  // ===== presentation: unit visuals (presentation/visuals.cpp; client library) =====
  void ANIMATORS_CONTROL();
  void VISUAL_TEMPS();
  void Dead_Units_Visual();
  void Corpses_Visual();
  // -- visuals --
  // Sight: show or hide a unit's view with its status widget, or a deposit's view.
  void Enable_Animator_n_Sprite(VARS* unit);
  void Enable_Animator_n_Sprite(Source* source);
  void Disable_Animator_n_Sprite(VARS* unit);
  void Disable_Animator_n_Sprite_for_source(Source* source);
  // The dead view of a unit (turns into fading corpse stages) or the shards
  // of a building.
  void Death_Animation(VARS* unit);
  // Shot effects: a fading tracer from begin to target, a splatter at a hit.
  void Bullet_Track_Visual(float begin_x, float begin_y, float target_x, float target_y,
                           float angle);
  void Bullet_Hit_Visual(float x, float y, float angle, int splatter);
  // Operations of a view's animation controller (VARS::sprite_Control).
  void Sprite_Control_Attack(View sprite_control);
  void Sprite_Control_Idle(View sprite_control);
  void Sprite_Control_Run(View sprite_control);
  void Sprite_Control_Gather(View sprite_control);
  void Sprite_Control_Respawn(View sprite_control);
  void Sprite_Control_Color_My(View sprite_control);
  void Sprite_Control_Color_My_DBG(View sprite_control);
  // The asset a dead view or corpse stage hands over to when it is done
  // ("" ends the chain): dead view, then up to three fading stages.
  static std::string Corpse_Next(std::string_view asset);
  struct Dead_Unit {
    View view = 0;
    std::string asset;
    float death_timer = 1;
    bool burned = false;
  };
  // A corpse stage; the tint's alpha is what fades. The following stage is
  // made (and drawn) at once but starts fading only when this one is gone.
  struct Corpse_Stage {
    View view = 0;
    Color tint;
    int sorting_order = 0;
    std::shared_ptr<Corpse_Stage> next_to_activate;
  };
  std::vector<Dead_Unit> dead_units;
  std::vector<std::shared_ptr<Corpse_Stage>> corpses;
  std::vector<std::shared_ptr<Corpse_Stage>> corpses_to_Add;

  // ===== presentation: frame update (presentation/frame.cpp; client library) =====
  void Frame_Update(float frame_dt);  // the engine's per-frame callback
  // -- frame --
  float minutes_old = -1;  // -1: the clock text is written on the first frame
  struct Shot_Track {
    View view = 0;
    float alpha = 1;
  };
  std::vector<Shot_Track> shot_tracks;
  // The fixed step length, from the engine when there is one.
  float Fixed_Step_Length() const;
  // The engine's rotation Lerp about z (shorter way, t clamped) and the
  // position Slerp (direction turns, length goes linearly, t clamped).
  static float Lerp_Rotation_Z(float from_degrees, float to_degrees, float t);
  static View_Position Slerp_Position(View_Position a, View_Position b, float t);
  // A heading as the Lerp turns toward it: the angle, and the cosine and
  // sine of its half. The frame keeps one per place in all_Units_DATA, good
  // for whatever unit stands there with the very same angle (a heading
  // changes once a tick; the views turn toward it every frame).
  struct Turn_Toward {
    float degrees = 0, w = 1, z = 0;
  };
  static Turn_Toward Turn_Toward_of(float to_degrees);
  static float Lerp_Rotation_Z(float from_degrees, const Turn_Toward& to, float t);
  std::vector<Turn_Toward> unit_turns;

  // ===== presentation: bars, hero display, sound (bars.cpp, sound.cpp; client library) =====
  void UPDATE_BUILDBARS_GUI();
  void UPDATE_HEALTHBARS_GUI();
  void UPDATE_CAPACITYBARS_GUI();
  void SOUND();
  // -- bars --
  void Buildbar_Update(VARS* unit);
  void Healthbar_Update(VARS* unit);
  void Capacitybar_Update(Source* source);
  void Draw_Capacity_Bar(Source* source, float capacity);
  // The hero display: health, food and experience bars and texts.
  void Set_Health_GUI(VARS* unit);
  // A status widget's bars and health text.
  void Draw_Build_Bar(VARS* unit);
  void Draw_Health_Bar(VARS* unit, float health, float health_MAX);
  void Draw_Health_Text(VARS* unit, float health);
  void Set_Food_GUI(VARS* unit);
  void Update_Experience_GUI();
  void Status_Nick_Update(VARS* unit);
  void Status_Align_Pos_to_Source(Source* source);
  void Source_Status_Layout(Source* source, float w, float h);
  // -- sound --
  // Requests a sound at a world point; SOUND plays at most four per step.
  void Add_Sound(int clip, float x, float y);

  // ===== presentation/input (presentation/input/; client library) =====
  // Movement input of the fixed step: steers the local hero.
  void Movement_Input();
  // The named controls (presentation/input/bindings.h) as the platform or a
  // script reports them.
  void On_Key(std::string_view binding, bool down);
  void On_Pad_Button(std::string_view binding, bool down);
  void On_Stick(bool left_stick, float x, float y);
  void On_Touch(int finger, float screen_x, float screen_y, Touch_Phase phase);
  // An interface button with its name and code.
  void BUTTON_PRESSED(const std::string& destination, int code);
  void Action_Button_Press();
  bool keyboard_Move_W_activated = false, keyboard_Move_A_activated = false,
       keyboard_Move_S_activated = false, keyboard_Move_D_activated = false;
  bool left_Stick_X_activated = false, left_Stick_Y_activated = false;
  float left_Stick_X_value = 0, left_Stick_Y_value = 0;
  bool right_Stick_X_activated = false, right_Stick_Y_activated = false;
  float right_Stick_X_value = 0, right_Stick_Y_value = 0;
  float right_stick_freq_timer = 0;
  bool move_button_press = false;
  bool move_stick_touch = false;
  int move_stick_fingerID = -1;
  View move_Stick = 0, move_Stick_Base = 0;
  int move_stick_IID = 0;
  // Online movement reports: "m" when the direction changed or a move began,
  // "s" once when it stopped.
  void Report_Move(bool was_moving);
  void Report_Stop();
  void Right_Stick_Window_Navigation();
  bool my_Moving_temp = false;
  float my_Moving_Angle_temp = 0;
  // -- input --
  // Last touch position in the world (z 0).
  Vector3 touch_pos;
  Vector3 stick_touch_pos;  // the same touch in screen-canvas units
  static constexpr float move_stick_knob_reach = 150;
  // Instance ids of the colliders under a screen point, top-most first; the
  // engine wiring sets it (empty answer when unset).
  std::function<std::vector<int>(float screen_x, float screen_y)> colliders_at_point;
  void Close_Windows_Touched_Outside(const std::vector<int>& hits);
  // Tap-to-move: marks the tapped point and walks the hero there (an entry
  // point for the platform; nothing in the game calls it).
  void Tap_Pos_in_World_Define(float screen_x, float screen_y);
  // The named player, if alive, walks to (x, y).
  void Set_Tap_Move(const std::string& userid, float x, float y);
  View tap_move_circle = 0, tap_move_point = 0;

  // ===== net (net/) =====
  Multiplayer_Connection* room_connection = nullptr;
  bool connecting = false;
  bool joinedroom = false;
  // The service's game identifiers are deployment settings (see app/settings).
  std::string service_Game_ID, service_Game_ID_RELEASE, service_Game_ID_TEST;
  bool release_Mode_GLOBAL = false;
  bool connect_timeout = false;
  float connect_timeout_Timer = 0;
  View connection_Lost_Sign = 0;
  std::unique_ptr<Message> start_data_1, start_data_2, start_data_3;
  void Connect_To_Server();
  void Reconnect();
  void handlemessage(const Message& m);
  void Nickname_is_busy();
  // Sends a message on the room connection if there is one; a send that the
  // protocol counts as traffic resets the hero's idle counter.
  bool Send_to_Server(const Message& m, bool resets_idle = true);
  void Dispatch(const Message& m);
  void Send_Signal();
  void Send_I_am_Loaded();
  void Send_I_Finished_Watching_the_Ad();
  // -- net --
  // The service's game identifiers and the server address come from the
  // settings at the menu start (net/service_settings.h).
  void Load_Service_Settings();
  std::string server_address;
  // The two failure paths of a connect; the texts differ on purpose.
  void Authentication_Failed(const Service_Error& e);
  void Join_Failed(const Service_Error& e);
  void Joined_Room(Multiplayer_Connection* c);
  // Senders of the client's messages (net/senders.cpp).
  void Send_I_am_Connected();
  void Send_Move();
  void Send_Stop_Moving();
  void Send_Move_by_Stick();
  void Send_Tap_Move(float x, float y);
  void Send_Shoot();
  void Send_I_Want_to_Clarif_Units(const Id_List& units);
  void Send_Unit_Data_Clarification(uint32_t index);
  void Send_Message_to_All(const std::string& text);
  void Send_Ping();
  void Send_Craft(int item_type);
  void Send_Close();
  void Send_Try_Again();
  // The ping meter: "p" with a random number; the server echoes it.
  int32_t ping_number = -1;      // the number waiting for its echo, -1 none
  float ping_meter = -1;         // the last round trip in ms, -1 while measuring
  int64_t ping_meter_start = 0;  // steady clock, microseconds
  void Ping_Echo(int32_t number);
  // The drain's checks and the handlers of the server's messages
  // (net/dispatch.cpp, net/start_data.cpp).
  bool Server_Message_Fits(const Message& m, std::string* why) const;
  void Unit_Positions(const Message& m);
  // "P" (packed, on the move, unreliable) and "R" (exact, at rest).
  void Sequenced_Positions(const Message& m, bool exact);
  void Set_HP_DATA(const Message& m);
  void Set_Build_Progress_DATA(const Message& m);
  void Move_Sets(const std::string& userid, float angle);
  void Shoot_Sets(const std::string& userid, float angle);
  void Set_Units_Detailed_Data(const Message& m);
  void Mines_Data_Set(const Message& m);
  void Items_Data_Set(const Message& m);
  void Start_Units_Data(const Message& m);
  void Start_Buildings_Data(const Message& m);
  void Start_Loading_Check();
  bool start_Units_n_Buildings_data_Loaded = false, start_Sources_data_Loaded = false,
       start_Items_data_Loaded = false;
  // Makes the record the own hero (my_VARS and the rest) after the server
  // named it.
  void Take_Own_Hero(VARS* hero);

  // ===== presentation: chat (presentation/chat.cpp) =====
  // -- chat --
  bool chat_is_Active = false;
  std::vector<View> chat_messages;  // the lines on screen, oldest first
  std::string chat_message_template = "GUI/Global_Chat_message";
  std::string chat_input_text;  // what is typed into the chat field
  void Chat_Button_Press();
  void Send_Message_Button_Press();
  void Chat_Text_Input(std::string_view utf8);
  void Chat_Backspace();
  void Got_a_Message(const std::string& userid, const std::string& text, bool from_server);
  void Show_Message_via_Chat(const std::string& nickname, const std::string& message,
                             bool from_server);
  // The markup of one line, as Got_a_Message composes it.
  std::string Chat_Line_Text(const std::string& userid, const std::string& text,
                             bool from_server) const;
  // Asks the platform for text input (and a phone's on-screen keyboard)
  // while the chat field is open; the program wires it.
  std::function<void(bool)> text_input_focus;

  // ===== ads (ads/; client library but for ads/rewards.cpp) =====
  // -- ads --
  struct Booster_Screens;  // ads/boosters.h
  std::shared_ptr<Booster_Screens> booster_screens;
  int32_t ad_destination = 0;  // 1 damage booster, 2 metal, 3 life
  bool ad_is_ready_to_Show = false;
  View booster_Window = 0;
  View get_booster_button = 0;
  View loading_anim = 0;
  void Booster_Window_Button_Press();
  // The provider's word that the player closed an advert before its end.
  void Ad_Skipped();
  void Booster_Window_Create();
  void Booster_Window_Close();
  void Get_Booster_for_Watching_Ad_Button_Press(int ad);
  void Metal_Booster_Button_Press();
  void Rate_of_fire_Booster_Button_Press();
  void Get_Life_Booster_Button_Press();
  void Send_I_Want_to_Watch_the_Ad();
  // Entry points of the rewarded-advert provider (no caller inside the game).
  void Ads_Initialized();
  void Ads_Loading();
  void Ads_Loaded();
  void Ads_NOT_Avaliable();
  void Send_Ad_Show_Start();
  void Send_I_Started_Watching_the_Ad();
  void Send_I_got_a_Reward_from_the_Service(int reward_name);
  void Got_Reward_Offline();
  // The provider's calls by name; false for a name that is not an entry point.
  bool Advert_Entry_Point(std::string_view name, int argument = 0);

  // ===== menus (menus/; client library) =====
  std::map<std::string, std::string> dictionary;
  int32_t option_Language = RUS;
  std::string level_txt, exp_txt, day_txt, damage_txt;
  void Load_XML_Translation();
  void Set_Up_GUI();
  void Visctory_Screen_Create();
  void Defeat_Window_Close();
  // Reads the last seen news key and shows the news star when it changed.
  void News_Marker_Check();
  // -- menus --
  struct Menu_Screens;  // menus/menus.h
  std::shared_ptr<Menu_Screens> menu_screens;
  std::vector<Xml_Entry> translation_entries;  // the loaded file's elements, in file order
  std::string translations_dir = BRUMVALE_ASSETS_DIR "/Translations";
  View victory_Screen = 0, defeat_Window = 0, life_Booster_Button = 0, restart_Button = 0;
  // The way out of a game (menus/pause_menu.cpp): the pause menu, the
  // on-screen pause button, and the to-the-menu buttons of the end screens.
  View pause_Menu = 0, pause_Button = 0, victory_Menu_Button = 0, defeat_Menu_Button = 0;
  std::vector<View> pause_Menu_Buttons;
  bool game_paused = false;
  float time_scale_before_pause = 1;
  void Pause_Button_Create();
  void Pause_Menu_Open();
  void Pause_Menu_Close();
  void Pause_Menu_Toggle();
  // Ends the game (offline) or leaves the world (online) and loads the menu.
  void Leave_to_Menu();
  // The input in use: the first-start card shows its controls, and the touch
  // stick shows only while touch is in use.
  enum Input_Device { keys_Device, pad_Device, touch_Device };
  Input_Device input_device = keys_Device;
  void Note_Input_Device(Input_Device device);
  // The first-start card: shown once, on the first game, until any input.
  View intro_Card = 0;
  float time_scale_before_intro = 1;
  void Intro_Card_Show();
  // True when the input went to dismissing the card.
  bool Intro_Card_Dismiss();
  // A short translated notice in the chat's lines at the lower left.
  void Show_Notice(const std::string& translation_key);
  void Set_Language(int lang_num);
  // The text of a translation key: the dictionary, else the key itself.
  std::string Translate(const std::string& key) const;
  void Defeat_Window_Create();
  void Victory();
  void Visctory_Screen_Close();
  void Try_Again();
  // Menu-scene buttons and the screen buttons of the game scene, by name.
  void Menu_Button_Pressed(const std::string& destination, int code);
  void News_Button_Pressed();
  void Missions_Button_Pressed();
  void Choose_Mission(int code);
  void Start_Game();
  // Typing into the nickname field.
  void Nickname_Text_Input(std::string_view utf8);
  // A nickname from outside (the stored one) cut to what typing allows.
  std::string Clean_Nickname(std::string_view stored) const;
  void Nickname_Backspace();
  // Once per frame on the main thread: hands finished downloads to the menu
  // and runs the local advert's countdown.
  void Menu_Frame(float frame_dt);

  // ===== helpers shared by every room =====
  void Log(std::string_view line) const;
  View_Service* view() const { return services.view; }
  void Report(const Game_Event& event) {
    if (services.events) services.events->On_Event(event);
  }
  // An event about `unit`: its index, unit type, where its body stands and
  // the record; the caller sets what else the kind carries.
  static Game_Event Event_About(Game_Event_Kind kind, VARS* unit);
};

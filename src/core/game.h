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
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/grid_allocator.h"
#include "core/platform.h"
#include "core/record_pool.h"
#include "core/records.h"
#include "net/message.h"
#include "net/multiplayer_service.h"
#include "presentation/input/bindings.h"
#include "presentation/view.h"

// The platform services GAME talks to. Any may be null; the operation that
// needs a missing one skips its step.
struct Game_Services {
  View_Service* view = nullptr;
  Engine_Control* engine = nullptr;
  Key_Value_Store* prefs = nullptr;
  Random_Source* random = nullptr;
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
  GAME(const GAME&) = delete;
  GAME& operator=(const GAME&) = delete;

  Game_Services services;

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
  float iron_source_capacity_default = 2000;
  int32_t mapX = 0, mapY = 0;  // the last cell drawn for a deposit
  // The night-attack part of the 10 s step; the holes room defines it.
  void Night_Attack_10s();

  // ===== simulation: spatial index (simulation/spatial_index.cpp) =====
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
  // What the last rebuild wrote, unit by unit in the order it wrote them:
  // the record entered and the clamped rectangle of cells it was entered in
  // (right < left when none). Exact when the rebuild started on a cleared
  // grid and entered every unit in every cell of its rectangle; vision then
  // reads this instead of walking the grid, as long as no other write came
  // after.
  struct Grid_Write {
    VARS* vars;
    int32_t left, right, bottom, top;
  };
  std::vector<Grid_Write> grid_writes;
  size_t grid_writes_cells = 0;  // the changed-cells lists' length after it
  int32_t grid_writes_width = 0, grid_writes_height = 0;
  bool grid_writes_exact = false;
  bool grid_units_cleared = false;  // no unit listed since the last clear
  uint64_t grid_other_writes = 0;   // clears and single writes, counted
  // True when grid_writes still describes the cells' unit lists.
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
  // The clear puts its work off until the write, which mostly finds the
  // lists it would write in place; anything else touching a cell first has
  // the clear done for real (see Deferred_Clear).
  void Settle_Grid_Clear();
  // Empties the lists of the cells named, as the clear has always done.
  void Clear_Listed_Cells(MapCell* cells, size_t count, int width, int height,
                          const std::vector<int>& xs, const std::vector<int>& ys);
  // Scratch of the rebuild, kept between ticks so that a rebuild allocates
  // nothing once grown: the (cell, unit) pairs of one write in write order,
  // the units, and the pairs ordered by where their cells lie in memory.
  struct Grid_Rebuild_Scratch {
    std::vector<uint32_t> cell;   // cell index (x * map_Height + y) per pair
    std::vector<uint32_t> unit;   // the pair's unit, by write position
    std::vector<uint32_t> first;  // each unit's first pair, and the end
    std::vector<VARS*> vars;      // the units' records, in write order
    std::vector<uint8_t> entered, gatherable;
    std::vector<uint32_t> order, run_start;
    // The changed-cells lists are `cell` as `order` sorts it: the clear may
    // take that order once it has checked the lists still say the same.
    bool lists_ordered = false;
    // The put-off clear: the cells it has still to empty and where the grid
    // lay when it was put off.
    std::vector<int> cleared_x, cleared_y;
    MapCell* cleared_cells = nullptr;
    size_t cleared_count = 0;
    int cleared_width = 0, cleared_height = 0;
    // The last write's record, whether it wrote every unit into every cell
    // of its rectangle on an emptied grid, and the count of list changes
    // after it (any change since rules it out as a start).
    std::vector<Grid_Write> last_writes;
    std::vector<int> basis_x, basis_y;  // the changed-cells lists it left
    // Whether every unit in the cells is one of its entries, shown when it
    // began on an empty grid (and then the grid it wrote).
    bool listed_exactly = false;
    const MapCell* basis_cells = nullptr;
    size_t basis_count = 0;
    // Whether the last clear empties every cell that holds a unit, and the
    // count of list changes when it was made.
    bool clear_complete = false;
    uint64_t clear_changes = 0;
    bool basis_exact = false;
    uint64_t basis_changes = 0;
    // The cells whose lists change, listed and as one bit per cell.
    std::vector<uint32_t> dirty;
    std::vector<uint64_t> dirty_bits;
    // The entries the write makes into those cells, in write order.
    std::vector<uint32_t> push_cell, push_unit;
  };
  Grid_Rebuild_Scratch grid_scratch;
  Deferred_Clear grid_clear_pending;  // armed between a clear and the write
  // The last write took over the put-off clear and left alone every list
  // that came out the same.
  bool grid_write_kept_lists = false;
  // Changed cells beyond what stays in cache between emptying a cell and
  // writing it: from so many on, that write fetches each changed cell once.
  size_t grid_fetch_once_cells = (size_t{256} << 10) / sizeof(MapCell);
  // The cells that may hold a deposit: every cell a deposit was stored in
  // (cell stores are noted, see Noted_Pointer) since the grid was last
  // looked over whole. From them the write knows which cells can be mined
  // without reading the cells under every unit.
  struct Deposit_Cells {
    const MapCell* cells = nullptr;  // the grid they were kept for
    size_t count = 0;
    int width = 0, height = 0;
    bool known = false;
    uint64_t noted = 0;            // the cell stores read up to
    const void* ring = nullptr;    // in the ring of this thread
    std::vector<uint32_t> listed;  // cell indices (x * map_Height + y)
    std::vector<uint64_t> listed_bits;
    std::vector<uint32_t> minable;  // of those, the ones a unit can mine now
    std::vector<uint64_t> minable_bits;
  };
  Deposit_Cells grid_deposits;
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
  // Broad-phase scratch, kept between ticks so that a step allocates nothing
  // once the lists have grown: the buildings near each cell, by position in
  // solids_DATA_1, each with a copy of its square so the push-out reads
  // the cell's entries alone.
  struct Phys_Solid_Entry {
    float x, y, radius;
    int position;
  };
  std::vector<int> solid_cell_start;
  std::vector<Phys_Solid_Entry> solid_cell_items;
  // The whole step can run on packed copies of the bodies, one column per
  // field so that the walking runs four rows at a time, written back at the
  // end; it does whenever every body is listed once and no building is also
  // a ground unit. Rows at rest pad the columns to a multiple of four.
  struct Phys_Columns {
    int n = 0, padded = 0;
    std::vector<float> x, y, x_velocity, y_velocity, radius, mass, move_Point_x, move_Point_y,
        speed, x_after_col, y_after_col;
    std::vector<uint32_t> index;
    // Flags as lane masks (all bits set or clear).
    std::vector<int32_t> dynamic_body, moving, moving_to_Point;
    std::vector<int32_t> flags_in;  // the unit's walking flags as loaded (bit 0 moving, 1 to point)
    std::vector<int32_t> alien_count;  // how often each row is listed as an alien
    std::vector<float> xyr;            // x, y, radius, 0 of each row, for the pair tests
    // A pass's touching pairs, in the order their pushes add up: the row
    // pushed, its neighbour, and whether the row is the pair's first body.
    std::vector<int32_t> push_row, push_other, push_row_first;
    // The lists (and units) the last step found regular; while they stay
    // the same, so do the rows of the aliens.
    bool checked = false;
    std::vector<Physics_Object*> ground, aliens, solids;
    std::vector<VARS*> units;
  };
  Phys_Columns phys_cols;
  bool PHYS_Packed_Step();
  // Walk the rows with the plain four-float lanes even where SSE2 is there
  // (the same bits either way; tests run both).
  bool phys_plain_lanes = false;
  // The unit pairs worth testing: for every row, the rows whose places
  // (ref_x, ref_y: where each row was last placed) lie within touch distance
  // plus both half skins on both axes, lowest position first, bodies sharing
  // an id left out. A row that strays half its skin from its place is placed
  // again and gathers its own pairs; the lists are kept from step to step
  // while the rows hold the same bodies.
  struct Phys_Place {
    float x, y, radius, half_skin;
    uint32_t index;
    int row;
  };
  struct Phys_Pair_Lists {
    std::vector<const Physics_Object*> body;
    std::vector<uint32_t> index;
    std::vector<float> radius, ref_x, ref_y, half_skin;
    // Where each row stood when last placed, and how far it had gone since
    // the place before (its place may lie ahead of where it stood).
    std::vector<float> stood_x, stood_y, went_x, went_y;
    std::vector<int> cand, count;  // row k's candidates: cand[k * cap ..][0 .. count[k])
    int cap = 0;
    float skin = 0, max_r = 0, max_h = 0, max_abs = 0;
    bool valid = false;
    bool loose = false;      // a skin twice as wide, for a thin crowd
    uint64_t builds = 0;     // how often every list was gathered (for tests)
    uint64_t refreshes = 0;  // rows placed again on their own
    uint64_t leads = 0;      // of them, placed ahead of where they stood
    // The places on a grid (cells column by column), sorted by cell.
    float grid_x = 0, grid_y = 0, grid_size = 1;
    int grid_w = 1, grid_h = 1;
    std::vector<int> cell_of, cell_start, cell_items;
    std::vector<Phys_Place> places;
    std::vector<int> escaped, mark, fresh, old, build_start, build_items;
    std::vector<uint64_t> gather_bits;  // one bit per row, to sort what a query finds
    // Rows placed again since the places were sorted: their old entries are
    // blanked and queries test them one by one, until there are enough of
    // them to be worth sorting again.
    std::vector<Phys_Place> stale;
    std::vector<int> stale_slot;  // row's entry in stale, plus one (0: none)
    // While the lists are loose (a thin crowd): every candidate pair once,
    // lower row first, ordered by the lower row then the higher, kept with
    // the lists so that a pass tests each pair once in one flat sweep.
    // `touching` holds those found touching in the pass.
    struct Row_Pair {
      int low, high;
      bool operator<(const Row_Pair& o) const { return low != o.low ? low < o.low : high < o.high; }
    };
    std::vector<Row_Pair> pairs, pairs_new, pairs_merged, touching;
    bool pairs_valid = false;
    std::vector<int> lowest_below;  // per row: its lowest touching row below it, or -1
  };
  Phys_Pair_Lists phys_pairs;
  // Twice how far a body may stray before it gathers its pairs again: wider
  // means longer lists, narrower more gathering (0.8 suits a dense pile,
  // whose bodies are pushed about every pass).
  float phys_pair_skin = 0.8f;

  // ===== simulation: vision (simulation/vision.cpp) =====
  void VISION();
  // -- vision --
  // Rebuilds one observer's sight lists; for the local hero, also shows what
  // came into view since last tick.
  void Write_Objects_in_Vision(Physics_Object* unit);
  // A compact picture of the grid, taken once per VISION pass and shared by
  // all observers (the cells do not change while vision runs): one bit per
  // cell that holds anything (column-major, 64 cells a word), for those
  // cells their units (and, in vision_statics, their buildings, floors and
  // deposits), and every object met packed into a slot with what the range
  // test reads.
  std::vector<uint64_t> vision_bits;
  std::vector<uint32_t> vision_word_base;  // cells with a bit in the words before
  std::vector<size_t> vision_cell_index;   // each marked cell's place in map_cells
  // Marked cell k's units (slots, in the cell's list from last to first) are
  // vision_cell_units[start[k] .. start[k + 1]); the own lists hold only the
  // units whose lowest-left cell it is.
  std::vector<uint32_t> vision_cell_start, vision_cell_units;
  std::vector<uint32_t> vision_cell_own_start, vision_cell_own;
  struct Vision_Box {
    int32_t left, bottom, right, top, cells, last_rank;
  };
  std::vector<Vision_Box> vision_boxes;  // per slot: the cells listing it
  bool vision_own_lists = false;         // every unit is listed on a full rectangle
  bool vision_cell_own_built = false;    // vision_cell_own and its starts are filled
  // The slots, one array per field: the range test walks them in runs.
  std::vector<VARS*> vision_slot_vars;
  std::vector<float> vision_slot_x, vision_slot_y, vision_slot_r;
  std::vector<int32_t> vision_slot_form, vision_slot_team, vision_slot_basic;
  std::vector<uint8_t> vision_slot_body;
  // When the picture is taken from the rebuild's record, the units come
  // first among the slots, ordered by their lowest-left cell (columns, then
  // rows) and within it as that cell lists them; so the units first met in
  // any run of cells of one column are one run of slots.
  bool vision_from_writes = false;         // slots laid out as above, no object twice
  std::vector<uint64_t> vision_own_bits;   // the lowest-left cells, as vision_bits
  std::vector<uint32_t> vision_own_base;   // own cells in the words before
  std::vector<uint32_t> vision_own_start;  // first unit slot of each own cell
  // Per marked cell, the units whose own row (or own column) it is.
  std::vector<uint32_t> vision_row_first_start, vision_row_first, vision_row_cursor;
  std::vector<uint32_t> vision_col_first_start, vision_col_first, vision_col_cursor;
  // The own-row lists again with what the range test reads of each entry,
  // side by side and padded by four: a column's cells follow one another
  // there, so a sight rectangle's left column above its corner is one run,
  // tested four at a time as the slots' runs are.
  struct Vision_Run_Copy {
    std::vector<float> x, y, r;
    std::vector<int32_t> team;
    std::vector<VARS*> vars;
  };
  Vision_Run_Copy vision_row_copy;
  // The own-column lists once more, row by row (a row's cells left to
  // right, each entry with its column): a sight rectangle's bottom row right
  // of its corner is one run of them, tested before the columns are walked;
  // what it keeps waits there, with its flags, for its column.
  Vision_Run_Copy vision_bottom_copy;
  std::vector<int32_t> vision_bottom_col;
  std::vector<uint32_t> vision_bottom_start;  // row y's run: [start[y], start[y + 1])
  std::vector<VARS*> vision_bottom_kept;
  std::vector<int32_t> vision_bottom_kept_col;
  std::vector<uint8_t> vision_bottom_kept_flag;
  struct Vision_Static {
    int32_t cx, cy, building, floor;  // slots, -1 = none
    Source* source;
  };
  // The marked cells with a building, floor or deposit, column by column.
  std::vector<Vision_Static> vision_statics;
  std::vector<uint32_t> vision_static_col;  // column x's run: [col[x], col[x + 1])
  std::vector<uint32_t> vision_write_rank, vision_write_slot, vision_cursor;
  std::vector<uint8_t> vision_out_flag;
  std::vector<uint32_t> vision_enemy_at, vision_reach_at;  // places among the kept slots
  std::vector<VARS*> vision_seen;                          // the kept records
  // For observers with few units around: the units by blocks of 8 x 8
  // cells (blocks column by column), each with what the look reads, field
  // by field with four entries of padding, so that any run of them is read
  // four at a time; and the statics by the same blocks. Such an observer
  // gathers what it sees from a few runs and puts it in sweep order by
  // where each is met.
  struct Vision_Near {
    std::vector<float> x, y, radius;
    std::vector<int32_t> team, left, bottom, right, top;
    std::vector<uint32_t> slot;
    std::vector<int32_t> order;  // within a cell: the later written lower
  };
  Vision_Near vision_near;
  std::vector<uint32_t> vision_near_start, vision_block_static_start, vision_block_statics;
  int32_t vision_blocks_high = 0, vision_unit_extent = 0;
  std::vector<uint8_t> vision_static_near;  // per block: a static within two blocks
  bool vision_near_ok = false;
  // What one such look met, in the order met, with four entries of padding:
  // where (the column and row within the sight rectangle, 15 bits each, in
  // `cell`; the order within the cell in `order`), the slot (while the runs
  // are read, the unit's entry in them, flags and all), and the flags.
  struct Vision_Met {
    std::vector<int32_t> cell, order;
    std::vector<uint32_t> slot;
    std::vector<uint8_t> flag;
    std::vector<uint32_t> place;                         // in sweep order
    std::vector<std::pair<uint64_t, uint32_t>> sorting;  // (where, entry), for many
  };
  Vision_Met vision_met;
  // What the crowd observers gathered from blocks in this pass, before the
  // cells' unit lists were made, may add up to: a share of the picture's
  // slots, in percent (0: every crowd walks cells). Making the lists costs
  // about what gathering twice the map's units does.
  size_t vision_few_crowd = 0, vision_few_crowd_budget = 0, vision_few_crowd_percent = 200;
  std::vector<std::pair<uint64_t, Source*>> vision_met_sources;  // a hero's, by where met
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
  // The cells and their unit lists, made from the record only once a look
  // walks cells (most observers in a thin crowd never do).
  bool vision_cell_lists_due = false;
  std::vector<uint64_t> vision_static_read;  // cells read for statics, as vision_bits
  void Vision_Picture_Cell_Lists();
  void Vision_Look_Packed(Physics_Object* unit, VARS& o, Vision_Exploding& exploding);
  void Vision_Look_Marked(Physics_Object* unit, VARS& o, Vision_Exploding& exploding);
  std::vector<uint32_t> vision_slot_mark;  // "already listed" per observer
  uint32_t vision_observer_stamp = 0;
  std::vector<uint32_t> vision_listed, vision_gone;  // one observer's scratch
  // The observers in the order they are looked at: by strips of columns and
  // up each strip, so neighbours in the order read the same cells.
  std::vector<uint32_t> vision_order, vision_order_tmp, vision_order_row, vision_order_strip;
  std::vector<uint8_t> vision_order_near;  // per observer: a static within two blocks
  uint64_t vision_pass_stamp = 0;
  bool vision_pass_open = false;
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

  // ===== economy/windows =====
  // -- windows --
  // Creates the build, craft and inventory windows under the HUD block.
  void Create_Game_Windows();
  struct Game_Windows;  // economy/windows/windows.h
  std::shared_ptr<Game_Windows> game_windows;
  bool build_Window_opened = false, craft_Window_opened = false, inventory_Window_opened = false;
  // Instance ids of the windows' panel colliders, for the touch hit tests.
  int build_Window_IID = 0, craft_Window_IID = 0, inventory_Window_IID = 0,
      item_description_IID = 0;
  // The instance id of a view's collider (0 if none); the engine wiring may
  // set it, else the engine's own view answers.
  std::function<int(View)> collider_id_of;
  int Collider_IID(View v);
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

  // ===== presentation: unit visuals (presentation/visuals.cpp) =====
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

  // ===== presentation: frame update (presentation/frame.cpp) =====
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

  // ===== presentation: bars, hero display, sound (presentation/bars.cpp, sound.cpp) =====
  void UPDATE_BUILDBARS_GUI();
  void UPDATE_HEALTHBARS_GUI();
  void UPDATE_CAPACITYBARS_GUI();
  void SOUND();
  // -- bars --
  void Buildbar_Update(VARS* unit);
  void Healthbar_Update(VARS* unit);
  void Capacitybar_Update(Source* source);
  // The hero display: health, food and experience bars and texts.
  void Set_Health_GUI(VARS* unit);
  void Set_Food_GUI(VARS* unit);
  void Update_Experience_GUI();
  void Status_Nick_Update(VARS* unit);
  void Status_Align_Pos_to_Source(Source* source);
  // -- sound --
  // Requests a sound at a world point; SOUND plays at most four per step.
  void Add_Sound(int clip, float x, float y);

  // ===== presentation/input (presentation/input/) =====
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

  // ===== ads (ads/) =====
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

  // ===== menus (menus/) =====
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
  // The notice lines at the lower left: short translated texts that fade
  // after a few seconds, newest at the bottom.
  struct Notice_Line {
    View text = 0;
    float seconds_left = 0;
  };
  std::vector<Notice_Line> notice_lines;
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
  void Show_Notice(const std::string& translation_key);
  void Notices_Frame(float frame_dt);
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
};

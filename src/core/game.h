// GAME: the one game controller. It owns every record, registry, the grid,
// the catalogue, the clock and the timers. Its methods are defined in the
// file of the subsystem they belong to (GAME::PHYSICS in
// simulation/physics.cpp, GAME::Try_to_place_Building in
// economy/placement.cpp), so each section below lists one room's steps and
// the fields that room owns.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/constants.h"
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
  std::vector<MapCell> map_cells;  // column-major: [x * map_Height + y]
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
  const MapCell& map(int x, int y) const { return map_cells[static_cast<size_t>(x) * map_Height + y]; }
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
  float timer_100ms = 0, timer_200ms = 0, timer_500ms = 0, timer_1s = 0, timer_2s = 0,
        timer_3s = 0, timer_5s = 0, timer_10s = 0, timer_1m = 0;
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
  View units_group = 0, buildings_group = 0, items_group = 0, corpses_group = 0,
       sources_group = 0;
  View time_GUI = 0, day_GUI = 0, metal_amount_GUI = 0, meat_amount_GUI = 0,
       level_amount_GUI = 0, next_level_exp_GUI = 0, limit_GUI = 0, exp_txt_GUI = 0;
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

  // ===== creation of units and buildings (core/creation.cpp) =====
  // -- creation --
  void Create_Unit(int type, uint32_t id, bool force_use_index);
  void Create_Unit_View(Physics_Object* unit);
  void Create_Building(int type, uint32_t id, bool force_use_index);
  void Create_Floor(int type, uint32_t id, bool force_use_index);
  void Create_Building_View(Physics_Object* building);

  // ===== clock steps (core/time.cpp) =====
  void TIME();
  void DayLight();
  // -- time --
  float darkness_full_alpha = 0.5f;
  float darkness_step = 0.001f;
  float darkness_alpha = 0;

  // ===== deposits (core/map.cpp) =====
  void Timer_10s();
  // -- map --
  void Create_Map_Sources();

  // ===== simulation: spatial index (simulation/spatial_index.cpp) =====
  void Clear_Units_in_Map_cells();
  void WRITE_UNIT_POS_to_MAP_CELLS();
  // -- spatial index --

  // ===== simulation: physics (simulation/physics.cpp) =====
  void PHYSICS();
  // -- physics --

  // ===== simulation: vision (simulation/vision.cpp) =====
  void VISION();
  // -- vision --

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

  // ===== simulation: death (simulation/death.cpp) =====
  void DEATH();
  // -- death --

  // ===== simulation: holes and night attacks (simulation/holes.cpp) =====
  void Timer_2s();
  void Timer_3s();
  void Timer_5s();
  // -- holes --
  void Spawn_MOB(int type, uint32_t id, float x, float y, bool force_use_index);
  void Remove_Hole(int index);

  // ===== simulation: hunger (simulation/hunger.cpp) =====
  void Timer_500ms();
  // -- hunger --

  // ===== economy: build and repair (economy/build_repair.cpp) =====
  void BUILD_REPAIR();
  void REPAIR_TOWERS();
  // -- build repair --

  // ===== economy: items (economy/items.cpp) =====
  void ITEMS_COLLECTING_AND_INTERACTION();
  // -- items --
  Item* Create_Item(int type, uint32_t id);
  int Take_Item(Item* new_item, VARS* unit, int send, int ignore_dead);
  int Get_Item_Cell_index(VARS* unit, int item_type, uint32_t item_id);
  float Get_Inventory_Value(VARS* unit, int res);
  void Add_Inventory_Value(VARS* unit, int res, float amount);
  void Update_Items_on_Unit_Visual(VARS* unit);

  // ===== economy: placement (economy/placement.cpp) =====
  void Build_Mode_Off();
  // -- placement --

  // ===== economy: gathering, recycling, crafting =====
  // -- gathering --
  void Substract_Recource_from_Source(VARS* gatherer, VARS* building, Source* source, float amount);
  // -- recycling --
  // -- crafting --

  // ===== economy/windows =====
  // -- windows --
  // Creates the build, craft and inventory windows under the HUD block.
  void Create_Game_Windows();

  // ===== presentation: unit visuals (presentation/visuals.cpp) =====
  void ANIMATORS_CONTROL();
  void VISUAL_TEMPS();
  void Dead_Units_Visual();
  void Corpses_Visual();
  // -- visuals --

  // ===== presentation: frame update (presentation/frame.cpp) =====
  void Frame_Update(float frame_dt);  // the engine's per-frame callback
  // -- frame --

  // ===== presentation: bars, hero display, sound (presentation/bars.cpp, sound.cpp) =====
  void UPDATE_BUILDBARS_GUI();
  void UPDATE_HEALTHBARS_GUI();
  void UPDATE_CAPACITYBARS_GUI();
  void SOUND();
  // -- bars --
  // -- sound --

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

  // ===== helpers shared by every room =====
  void Log(std::string_view line) const;
  View_Service* view() const { return services.view; }
};

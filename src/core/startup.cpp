// From launch to a running game: the menu start, offline and online entry,
// the game scene's set-up and the spawning of the player's hero.
#include "core/game.h"
#include "save/snapshot.h"

namespace {

// Without a view service the handle is 0, which Set_Label and the other users below take as
// nothing there, so each lookup can be written without its own null check.
View Find(View_Service* v, const char* name) { return v ? v->Find(name) : 0; }

void Set_Label(View_Service* v, View label, const std::string& text) {
  if (v && label) v->Set_Text(label, text);
}

}  // namespace

// Runs on every entry to the "Game" scene, so a return from a mission sets these values and looks
// up the menu's views again.
void GAME::Start() {
  View_Service* v = view();
  client_server_Version = "0.0.2.2";
  cam = Find(v, "Main Camera");
  push_out_tolerance = 0.2f;
  physics_iterations = 8;
  sqrt2 = 1.4142135f;
  sqrt2_h = 0.70710677f;

  mainCanvas = Find(v, "Canvas");
  hooks->Load_XML_Translation();
  Load_Service_Settings();

  if (services.engine) {
    // The screen size is kept in canvas units: 1920 pixels at a scale of 1.5 become 1280. A scale
    // of zero or less counts as 1, which keeps the division valid.
    float s = services.engine->Canvas_Scale();
    if (s <= 0) s = 1;
    screen_Width = static_cast<float>(services.engine->Screen_Width()) / s;
    screen_Height = static_cast<float>(services.engine->Screen_Height()) / s;
  }

  darkness_step = 0.001f;
  chat_vertical_interval = 30;
  left_offset = 5;
  bottom_offset = -350;
  build_ghost_timer_default = 20;
  allow_to_send_Ad_Complete = false;
  build_Mode = false;

  hooks->Set_Up_GUI();
  hooks->News_Marker_Check();

  if (services.prefs && services.prefs->Has_Key("nick")) {
    View input = Find(v, "InputField");
    if (input) {
      // The stored nick passes the same filter and cap as a typed one: the
      // file is outside input.
      my_userid = Clean_Nickname(services.prefs->Get_String("nick"));
      v->Set_Text(input, my_userid);
    }
  }

  // If the menu has no such view, the earlier handle stays. Game_Scene_Loaded replaces it without
  // that condition.
  if (View items = Find(v, "ITEMS")) items_group = items;
  Set_Label(v, Find(v, "client_version"), "Client Version: " + client_server_Version);
  if (services.engine)
    Set_Label(v, Find(v, "build_version"),
              "Build Version: " + services.engine->Application_Version());

  if (services.engine) services.engine->Set_Target_Frame_Rate(60);
}

// The player's own process takes the server's part, so requests such as pre_Gather are carried out
// directly instead of being sent. The nick is read before the scene changes; Spawn_Player gives it
// to the hero, and later lookups by userid find him under it.
void GAME::Play_Offline() {
  play_offline = true;
  i_am_BRUMSERVER = true;
  View_Service* v = view();
  if (View input = Find(v, "InputField")) my_userid = v->Text(input);
  Set_Label(v, Find(v, "Info_from_Server"), Translate("loading"));
  if (services.engine) services.engine->Load_Scene("Game1");
}

// With both flags cleared, GameStarted spawns no hero and creates no deposits, and the player's
// requests go out as messages.
void GAME::Connected_to_Brumserv() {
  play_offline = false;
  i_am_BRUMSERVER = false;
  // Online play is always the open world, whatever mission was picked before.
  map_Code = 0;
  hooks->Defeat_Window_Close();
  Set_Label(view(), Find(view(), "Info_from_Server"), Translate("connected_loading"));
  if (services.engine) services.engine->Load_Scene("Game1");
}

void GAME::On_Scene_Entered(const std::string& scene) {
  if (scene == "Game") {
    // Back to the menu from a running mission: it is saved as it stood.
    if (play_offline && game_is_Started && save_mission) save_mission();
    Start();
  } else if (scene == "Game1") {
    // This order matters: Game_Awaked sets a placeholder camera target, while Game_Scene_Loaded
    // may reach My_Hero_GO_Set_Up, which puts the hero in its place. Swapped, the placeholder
    // would overwrite the hero.
    Game_Awaked();
    Game_Scene_Loaded();
  }
}

void GAME::Game_Awaked() {
  View_Service* v = view();
  metal_amount_GUI = Find(v, "metal_amount");
  cam = Find(v, "Main Camera");
  cam_target = v ? v->Create_Empty("Cam_Target_Placeholder", 0) : 0;
  cam_target_vars = New_VARS();
}

void GAME::Game_Scene_Loaded() {
  View_Service* v = view();
  if (play_offline && v) {
    for (const char* name : {"InputField", "Chat_button", "Send_button"})
      if (View o = v->Find(name)) v->Destroy(o);
  }

  // Start found the camera and canvas in the menu scene; from here on the handles must be those of
  // the game scene.
  cam = Find(v, "Main Camera");
  mainCanvas = Find(v, "Canvas");
  buildings_group = Find(v, "BUILDINGS");
  units_group = Find(v, "UNITS");
  items_group = Find(v, "ITEMS");
  corpses_group = Find(v, "CORPSES");
  sources_group = Find(v, "SOURCES");
  world_Canvas_Static = Find(v, "World_Canvas_Static");
  world_Canvas_Dynamic = Find(v, "World_Canvas_Dynamic");
  move_stick_IID = Collider_IID(Find(v, "Mobile_Controller_Handle_Move"));
  move_Stick = Find(v, "Move_Stick");
  move_Stick_Base = Find(v, "Move_Stick_Base");

  time_GUI = Find(v, "Time");
  day_GUI = Find(v, "Day");
  metal_amount_GUI = Find(v, "metal_amount");
  meat_amount_GUI = Find(v, "meat_amount");
  level_amount_GUI = Find(v, "Level");
  next_level_exp_GUI = Find(v, "Exp_amount");
  limit_GUI = Find(v, "Limit_amount");
  exp_txt_GUI = Find(v, "Exp_txt");
  healthbar_GUI = Find(v, "Healthbar");
  health_amount_GUI = Find(v, "health_amount");
  food_bar_GUI = Find(v, "Food_bar");
  food_amount_GUI = Find(v, "food_amount");
  exp_bar_GUI = Find(v, "Exp_bar");
  cook_button = Find(v, "Cook_button");
  craft_button = Find(v, "Craft_button");
  build_Repair_Button = Find(v, "build_Repair_Button");
  top_Right_Block_GUI = Find(v, "Top_Right_Block_GUI");
  // DayLight aims at most one darkness_step above the overlay's present opacity, so with a step of
  // 0.001 going from clear to 0.5 takes about 500 steps.
  darkness_full_alpha = 0.5f;

  // A missing key is shown as its own text, and find() keeps the lookup from adding an empty entry
  // to the dictionary.
  auto entry = [this](const char* key) {
    auto it = dictionary.find(key);
    return it == dictionary.end() ? std::string(key) : it->second;
  };
  level_txt = entry("level");
  exp_txt = entry("exp");
  day_txt = entry("day");
  damage_txt = entry("damage");

  Set_Label(v, exp_txt_GUI, exp_txt);
  Set_Label(v, day_GUI, day_txt + " " + std::to_string(days));
  Set_Label(v, level_amount_GUI,
            level_txt + " " + (my_VARS ? std::to_string(my_VARS->level) : std::string("0")));

  // The HUD handles must be found by now, because an offline start spawns the hero in here and
  // My_Hero_GO_Set_Up fills the HUD at once.
  GameStarted();
  hooks->Pause_Button_Create();
  hooks->Intro_Card_Show();

  if (!play_offline) {
    // Sent only after GameStarted has emptied the lists and built the grid; units arriving before
    // that would be wiped from the lists.
    Send_I_am_Loaded();
    game_is_loading = true;
  }
}

void GAME::GameStarted() {
  View_Service* v = view();
  loading_Sign = v ? v->Create("GUI/Loading_Sign", 0, 0, 0) : 0;

  unit_Index_Global = 1;
  item_Index_Global = 1;
  // BUILD_REPAIR uses the same share for work on a finished building: a tick that would cost 0.4
  // metal costs 0.1.
  building_recycling_refundable_percentage = 0.25f;
  // Half a world unit to a cell: a coordinate of 3.7 gives 7.4 and, truncated, cell 7.
  map_cell_size = 0.5f;
  option_Control = 0;

  // The record lists and their id or userid lists are matched by position, so they have to be
  // emptied together.
  players_DATA = {};
  players_userid_DATA = {};
  players_id_DATA = {};
  mobs_DATA = {};
  mobs_id_DATA = {};
  all_Units_DATA = {};
  all_Units_id_DATA = {};
  deactivated_Players_DATA = {};
  deactivated_Players_userid_DATA = {};
  items_DATA = {};
  items_Type_DATA = {};
  items_id_DATA = {};

  Fill_Catalogue();

  audio_clips = {};
  for (int clip : {pistol_shoot, machine_gun_shoot, simple_turret_shot, slice_1, slice_2, slice_3,
                   acid_explosion})
    audio_clips[clip] = clip;

  if (reconnect_mode) Clear_GAME_DATA();

  game_is_Started = true;

  Build_Map_Grid();

  // A saved game replaces the deposits and the hero; the hook is used once.
  bool restored = false;
  if (play_offline && world_restore) {
    // The hook is cleared before it is called, so a new one set during the restore would survive.
    // If it returns false, the game goes on as without a save, with new deposits and a new hero.
    auto restore = std::move(world_restore);
    world_restore = nullptr;
    restored = restore(*this);
  }

  if (play_offline && !restored) Create_Map_Sources();

  hooks->Create_Game_Windows();

  if (play_offline) {
    if (restored) {
      save::Restore_Views(*this);
    } else {
      // These three calls hand the hero on through created_object: Spawn_Player leaves his body
      // there, Set_Offline_Player takes my_Player_go from it, and My_Hero_GO_Set_Up needs both.
      Spawn_Player(my_userid, human_hero, 0, map_center_X, map_center_Y, false);
      Set_Offline_Player();
      My_Hero_GO_Set_Up(my_Player_go);
    }
    if (v && loading_Sign) v->Destroy(loading_Sign);
    loading_Sign = 0;
  }
}

void GAME::Spawn_Player(const std::string& userid, int type, uint32_t id, float x, float y,
                        bool force_use_index) {
  Create_Unit(type, id, force_use_index);
  Physics_Object* body = created_object;
  if (!body) return;
  VARS* hero = body->vars;
  hero->userid = userid;
  hero->player_Control = true;
  // Pushed together so that one position means the same player in all three lists;
  // Set_Player_Gather finds the userid in one and reads the record from another.
  players_DATA.push_back(hero);
  players_id_DATA.push_back(hero->index);
  players_userid_DATA.push_back(hero->userid);

  // The body is placed before Create_Unit_View receives it, so it already stands at the spawn
  // point by then.
  body->x = x;
  body->y = y;
  if (hero->team == humans_Team) ground_Units_DATA_1.push_back(body);
  if (hero->team == aliens_Team) ground_Units_DATA_2.push_back(body);

  Item* iron = Create_Item(iron_R, 0);
  iron->amount = 600;
  Take_Item(iron, hero, 0, 1);

  Create_Unit_View(body);
  Update_Items_on_Unit_Visual(hero);
  // Set again at the end, so the callers find the hero here whatever the item and view calls have
  // left in it.
  created_object = body;
}

void GAME::Set_Offline_Player() {
  if (!created_object) return;
  VARS* hero = created_object->vars;
  my_VARS = hero;
  my_Player_go = hero->view_Object;
  my_unit_Index = hero->index;
  my_userid = hero->userid;
  offline_player_Physics_Object = created_object;
}

// Ties the camera, the darkness overlay and the HUD to the body in created_object, replacing the
// placeholder target from Game_Awaked. Without a body nothing changes.
void GAME::My_Hero_GO_Set_Up(View hero_view) {
  if (!created_object) return;
  View_Service* v = view();
  my_Player_go = hero_view;
  my_Player_transf = hero_view;
  my_VARS = created_object->vars;
  cam_target = v && hero_view ? v->Child(hero_view, "Cam_Target") : 0;
  cam_target_vars = my_VARS;
  if (v) {
    darkness = v->Create("Effects/Darkness", 0, 0, 0);
    darkness_transf = darkness;
    if (cam) v->Set_Position(cam, created_object->x, created_object->y, 0);
  }
  // The HUD shows the new hero at once, not at his first change.
  hooks->Set_Health_GUI(my_VARS);
  hooks->Set_Food_GUI(my_VARS);
  hooks->Update_Experience_GUI();
  Update_Limit_Values_GUI();
  Update_Iventory_Value_GUI(my_VARS, iron_R);
  Update_Meat_Amount_GUI();
}

// The plain records of the world: everything that acts or stands on the map
// (VARS), its body (Physics_Object), the grid cell, deposits, holes, items,
// weapon slots and the sound requests. Records are owned by GAME's pools and
// referenced from the registries by pointer; see core/record_pool.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/cell_units.h"
#include "presentation/view.h"

struct VARS;
struct Physics_Object;
struct Source;
struct Hole;
struct Item;
struct Attack_Item;

using VARS_List = std::vector<VARS*>;
using Body_List = std::vector<Physics_Object*>;
using Id_List = std::vector<uint32_t>;
using Item_List = std::vector<Item*>;

struct Vector3 {
  float x = 0, y = 0, z = 0;
};

struct Item {
  uint32_t id = 0;
  int32_t type = 0;
  float damage = 0;
  float armor = 0;
  float attack_Range = 0;
  int32_t rate_of_Fire = 0;
  int32_t bullet_Type = 0;
  float amount = 0;
  float durability = 0;
  float durability_MAX = 0;
  float weight = 0;
  float x = 0, y = 0;
  int32_t map_X = 0, map_Y = 0;
  View view_Object = 0;
};

struct Attack_Item {
  Item* item = nullptr;
  int32_t reload_Timer = 0;
};

struct Source {
  uint32_t id = 0;
  int32_t resource = 301;
  float capacity = 0;
  int32_t mapX = 0, mapY = 0;
  View status = 0;
  View view_Object = 0;
  // The capacity widget is made when the deposit is first shown (most of the
  // open world's never are); until then (status_put_off) the bar updates
  // note what they would have drawn, and the layout keeps the screen size
  // of the deposit's creation.
  bool status_put_off = false;
  bool status_bar_drawn = false;
  float status_bar_capacity = 0;
  float status_screen_w = 0, status_screen_h = 0;
};

struct Hole {
  int32_t timer = 0;
  float x = 0, y = 0;
  std::vector<int> map_X;
  std::vector<int> map_Y;
  std::vector<int> units_to_Spawn;
  View view_Object = 0;
  View animator = 0;
};

// One cell of the map grid. The open world has a third of a million of them,
// so a cell holds only what the per-tick steps read from many cells: what
// stands on it, its units and its deposit, 32 bytes. The holes and the items
// lying on the ground, on a few cells each, are kept beside the grid (see
// GAME::Hole_At and GAME::Items_At).
struct MapCell {
  VARS* building = nullptr;
  VARS* floor = nullptr;
  Small_Pointer_List<VARS> units;  // a lone unit inside the cell
  Noted_Pointer<Source> source;    // stores noted: the rebuild keeps the cells with deposits
};
static_assert(sizeof(MapCell) == 4 * sizeof(void*), "a grid cell stays four words");

struct Time_Stamp {
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct Sound_to_Play {
  int32_t clip = 0;
  float timestamp = 0;
  float x = 0, y = 0;
};

struct Sound_for_Preparation {
  Sound_to_Play sound;
  int32_t count = 1;
};

struct VARS {
  // Identity and links
  uint32_t index = 0;
  int32_t unit_Type = 0;
  int32_t basic_Type = 0;
  int32_t object_Type = 0;
  int32_t team = 0;
  int32_t race = 0;
  std::string userid;
  bool player_Control = false;
  std::string unit_story_Title;
  VARS* owner = nullptr;
  uint32_t owner_id = 0;
  Physics_Object* physics_Object = nullptr;
  VARS_List my_buildings;
  std::vector<int> object_on_Map_X;
  std::vector<int> object_on_Map_Y;
  bool dead = false;

  // Health, experience and level
  float health = 0;
  float health_MAX = 100;
  float health_Regeneration = 0;
  float experience = 0;
  int32_t level = 0;
  float this_Level_Exp = 0;
  float next_Level_Exp = 50;
  float next_Level_Exp_Addition = 50;
  float next_Level_Exp_Addition_Base = 30;
  float lower_exp_limit = 0;
  float exp_Cost = 0;
  // "None until creation sets them" is modelled by the *_set flags of the
  // lists that the catalogue fills; an empty list reads the same to callers.
  VARS_List exp_VARS_script;
  std::vector<float> exp_damage;
  float building_Limit = 0;
  float takes_up_Limit = 0;

  // Movement and vision
  float speed = 0.1f;
  bool moving = false;
  float moving_Angle = 0;
  float rotating_Angle = 0;
  bool moving_to_Point = false;
  Vector3 move_Point;
  float move_Point_x = 0, move_Point_y = 0;
  bool shooting = false;
  float shooting_Angle = 0;
  bool shooting_multiplayer = false;
  bool moving_multiplayer = false;
  bool sleeping = false;
  float idle_time = 0;
  float vision = 5;
  VARS_List objects_in_Vision;
  VARS_List objects_in_Vision_temp;
  VARS_List enemies_in_Vision;
  std::vector<Source*> sources_in_Vision;
  std::vector<Source*> sources_in_Vision_temp;

  // Combat
  std::vector<Attack_Item*> attack_items;
  std::vector<Item*> clothes;
  float armor = 0;
  int32_t attack_Type = 0;
  float attack_Duration = 1;
  int32_t attack_Priority = 0;
  VARS* attack_target = nullptr;
  uint32_t attack_target_id = 0;
  VARS* chase_target = nullptr;
  std::string chase_target_userid;
  std::string attack_target_userid;
  float explosion_Radius = 1;
  int32_t bullet_LifeTime = 0;
  float fire_Damage = 0;
  int32_t fire_Damage_Time = 0;
  float fire_On_Me_Damage = 0;
  int32_t fire_On_Me_Time = 0;
  float damage_Buff = 1;
  int32_t damage_Buff_Timer = 0;
  // Ticks left of a respawned hero's protection: no harm comes to him.
  int32_t protection_Ticks = 0;
  float rate_of_fire_Buff = 1;
  int32_t rate_of_fire_Buff_Timer = 0;
  // Effects the server keeps and sends in its unit snapshots.
  float shield_Buff = 1;
  int32_t acid_On_Me_Time = 0;
  int32_t stun_On_Me_Time = 0;
  int32_t attack_sound = 0;

  // Building, repairing, gathering, needs
  bool finished = false;
  float build_Progress = 0;
  int32_t build_Time = 100;
  float iron_Cost = 0;
  int32_t build_Priority = 0;
  int32_t repair_Priority = 0;
  bool build_repair = false;
  float build_repair_Speed = 1;
  float build_repair_Radius = 1;
  VARS* building_repairing_object = nullptr;
  VARS_List objects_in_Build_Repair_Range;
  VARS_List buildings_in_Build_Repair_Range;
  VARS_List repair_towers_can_reach_me;
  bool gathering = false;
  bool gathering_is_avaliable = false;
  float gather_target_x = 0;
  float food = 100, food_MAX = 100;
  float energy = 100, energy_MAX = 100;
  bool near_food_synthesizer = false;
  bool near_constructor_1 = false;
  Item_List inventory;

  // Presentation links: handles into the view layer (0 = none).
  View sprite_Control = 0;
  View status = 0;
  View view_Object = 0;
  View turret_tower = 0;
  float visual_radius = 0;
  float visual_bar_width = 0;
  float hole_radius = 0;
  Vector3 hand_pos;
  float hand_angle = 0;
  float x_from_server = 0, y_from_server = 0;
  float x_OLD = 0, y_OLD = 0;

  // Fields added by the subsystems that own them.
  // -- simulation --
  int32_t get_Damage_sound = 0;
  View burn = 0;  // the burning effect on the view (Effects/Burn), 0 = none
  // Stamps that turn "already listed?" into one compare; each equals the
  // stamp of the query or pass that last listed the record.
  uint64_t query_mark = 0, vision_seen_mark = 0;
  uint64_t attacking_mark = 0;
  uint64_t vision_slot_pass = 0;  // vision_slot is valid in that VISION pass
  int32_t vision_slot = 0;
  int32_t phys_slot = 0;  // the body's row in the packed physics step
  // -- economy --
  // -- presentation --
  // The status widget's name label; creation stores it here before moving it
  // under the world canvas (it is no longer found below `status` after that).
  View status_nick_obj = 0;
  // Where the frame step would have put a hidden status widget and its
  // label: it leaves them where they are while nobody can see them, and
  // showing them puts them here (status_behind: not yet done).
  bool status_behind = false;
  // Set by Disable_Animator_n_Sprite, cleared by Enable_Animator_n_Sprite
  // (the only switches of the widget and its label), so the frame step need
  // not look into the view to know.
  bool status_hidden = false;
  float status_frame_x = 0, status_frame_y = 0, status_frame_nick_y = 0;
  // An alien's widget is made when he is first shown (most of a crowd never
  // is). Until then (status_put_off) the bar updates note what they would
  // have drawn, and the widget is made as they left it.
  bool status_put_off = false;
  bool status_enemy_fill = false;  // settled at creation, by the hero then
  bool status_bar_drawn = false, status_text_set = false;
  float status_bar_health = 0, status_bar_health_MAX = 0;  // the health bar's last drawing
  float status_text_health = 0;                            // the health text's last value
  // Repair-tower parts found once in the view, and where the hand was drawn
  // last frame.
  View repair_hand = 0, repair_cord = 0;
  Vector3 hand_temp_pos;
  // -- net --
  // The server's tick number of the last position applied from "P" or "R"
  // (0: none yet): a position sent before it is stale.
  uint32_t position_sequence = 0;
};

struct Physics_Object {
  VARS* vars = nullptr;
  float x = 0, y = 0;
  float x_temp = 0, y_temp = 0;
  int32_t central_cell_X = 0, central_cell_Y = 0;
  int32_t central_cell_X_temp = 0, central_cell_Y_temp = 0;
  float x_after_col = 0, y_after_col = 0;
  float x_velocity = 0, y_velocity = 0;
  float radius = 1;
  float mass = 1;
  int32_t rigid_body_type = 0;
  int32_t rigid_body_form = 0;
};

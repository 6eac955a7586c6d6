// The object catalogue: every type's asset name, kind and stats in the
// 600-entry tables, and the templates that shape a new unit, building, floor,
// item or weapon slot from them.
#include <initializer_list>

#include "core/game.h"

namespace {

// Hero and aliens: kind 1, basic type 25.
struct Live_Form_Row {
  // The index of this type in every catalogue table, used unchecked by Fill_Catalogue, so it must
  // lie inside them.
  int id;
  const char* name;
  // The two radii go to the body and to its hole_radius; damage and the three fields after it arm
  // the alien's claws.
  float radius, hole_radius, damage;
  int rate_of_fire;
  float range;
  int bullet_type;
  // Becomes the hero's building_Limit; it is 0 in every other row.
  float limit;
};

// The hero's attack numbers are 0 because his damage comes from the item in his slot. corrosid_2
// and the two nychterids have a row here but none in unit_template_rows, so Load_Unit_Template
// gives them a body and stops there.
constexpr Live_Form_Row live_form_rows[] = {
    {slug_1, "Alien_01_1", 0.2f, 0.25f, 3, 9, 1, 1, 0},
    {slug_2, "Alien_01_2", 0.2f, 0.32f, 3.5f, 10, 1, 1, 0},
    {slug_3, "Alien_01_3", 0.24f, 0.36f, 4.5f, 10, 1.04f, 1, 0},
    {slug_4, "Alien_01_4", 0.25f, 0.44f, 5.5f, 10, 1.15f, 1, 0},
    {slug_5, "Alien_01_5", 0.34f, 0.6f, 7, 10, 1.14f, 1, 0},
    {human_hero, "Hero", 0.25f, 0, 0, 0, 0, 0, 28},
    {raptor_1, "Alien_02_1", 0.25f, 0.28f, 4, 10, 1.05f, 1, 0},
    {raptor_2, "Alien_02_2", 0.25f, 0.35f, 6, 10, 1.05f, 1, 0},
    {raptor_3, "Alien_02_3", 0.27f, 0.45f, 9, 10, 1.07f, 1, 0},
    {raptor_4, "Alien_02_4", 0.27f, 0.55f, 12, 10, 1.07f, 1, 0},
    {corrosid_1, "Alien_03_1", 0.2f, 0, 50, 10, 0.8f, 7, 0},
    {corrosid_2, "Alien_03_2", 0.25f, 0, 100, 0, 0.8f, 7, 0},
    {arachnid_1, "Alien_05_1", 0.32f, 0.5f, 5, 10, 1.2f, 1, 0},
    {arachnid_2, "Alien_05_2", 0.4f, 0.7f, 7, 10, 1.2f, 1, 0},
    {arachnid_3, "Alien_05_3", 0.7f, 1, 20, 10, 1.5f, 1, 0},
    {nychterid_1, "Alien_08_1", 0, 0, 0, 0, 0, 0, 0},
    {nychterid_2, "Alien_08_2", 0, 0, 0, 0, 0, 0, 0},
};

// Buildings and floors, all of the human race.
struct Building_Row {
  int id;
  const char* name;
  // kind ends up in object_type: building_OT for all rows but the floor, which is surface_OT.
  int kind, basic_type;
  float cost_iron, takes_up_limit, damage;
  int rate_of_fire;
  // Serves twice: as the weapon's range and as the building's vision.
  float range;
  int bullet_type;
};

// Each id here also has a row in building_template_rows; a new building needs both, or it is made
// without radius, health and build time from the tables. The repair tower's range is 0, as its
// reach is set in Load_Building_Template.
constexpr Building_Row building_rows[] = {
    {wall_1, "Wall_01", building_OT, wall_BT, 12, 0.2f, 0, 0, 0, 0},
    {wall_2, "Wall_02", building_OT, wall_BT, 24, 0.2f, 0, 0, 0, 0},
    {wall_3, "Wall_03", building_OT, wall_BT, 50, 0.2f, 0, 0, 0, 0},
    {turret_1, "Turret_01", building_OT, turret_BT, 100, 1.5f, 1, 3, 3, bullet_BuT},
    {turret_2, "Turret_02", building_OT, turret_BT, 500, 3, 3, 1, 6, bullet_BuT},
    {turret_3, "Turret_03", building_OT, turret_BT, 700, 3, 6, 1, 2.5f, fire_BuT},
    {shaft, "Shaft", building_OT, gathering_BT, 250, 5, 0, 0, 0, 0},
    {floor_1, "Floor_01", surface_OT, floor_BT, 5, 0.05f, 0, 0, 0, 0},
    {repair_Tower, "Repair_Tower", building_OT, repairing_BT, 150, 1, 0, 10, 0, repair_BuT},
    {food_Synthesizer, "Food_Synthesizer", building_OT, cook_option_BT, 250, 1, 0, 0, 0, 0},
    {constructor_1, "Constructor_1", building_OT, craft_option_BT, 350, 1, 0, 0, 0, 0},
};

// Items: kind 0.
struct Item_Row {
  int id;
  const char* name;
  int basic_type;
  // The cost stays in the catalogue; damage, rate, range, bullet type, armor and durability are
  // copied into each item made by Load_Item_Template.
  float cost_iron, damage;
  int rate_of_fire;
  float range;
  int bullet_type;
  float armor, durability;
  bool stackable;
  int recyclable;
  float description_scale;
};

// Each armor family takes five ids in a row counted from its first, helmet_1 to helmet_1 + 4 for
// one, so no other type may be given an id inside these runs.
constexpr Item_Row item_rows[] = {
    {meat_R, "meat", resource_BT, 0, 0, 0, 0, 0, 0, 0, true, 0, 9},
    {iron_R, "iron", resource_BT, 0, 0, 0, 0, 0, 0, 0, true, 0, 9},
    {pistol_I, "pistol", weapon_BT, 300, 5, 10, 5, 2, 0, 0, false, 252, 11.1f},
    {automatic_pistol_I, "automatic_pistol", weapon_BT, 500, 6, 5, 5, 2, 0, 0, false, 252, 9.04f},
    // The short shotgun and the grenade launcher are marked 1: no building
    // takes them back.
    {short_shotgun_I, "short_shotgun", weapon_BT, 1000, 6, 5, 3, 3, 0, 0, false, 1, 10},
    {shotgun_I, "shotgun", weapon_BT, 1000, 6, 10, 5, 3, 0, 0, false, 252, 7.25f},
    {submachine_gun_I, "submachine_gun", weapon_BT, 1300, 5, 1, 5, 2, 0, 0, false, 252, 10},
    {automatic_shotgun_I, "automatic_shotgun", weapon_BT, 2500, 6, 3, 3, 3, 0, 0, false, 252, 10},
    {assault_rifle_I, "assault_rifle", weapon_BT, 3000, 6, 1, 6, 2, 0, 0, false, 252, 7.43f},
    {grenade_launcher_I, "grenade_launcher", weapon_BT, 3000, 50, 15, 5, 5, 0, 0, false, 1, 10},
    {flamethrower_I, "flamethrower", weapon_BT, 1500, 6, 1, 3, 4, 0, 0, false, 252, 10},
    {rocket_launcher_I, "rocket_launcher", weapon_BT, 5000, 60, 10, 5, 6, 0, 0, false, 252, 10},
    {helmet_1, "helmet_1", helmet_BT, 500, 0, 0, 0, 0, 0.5f, 100, false, 252, 8.5f},
    {helmet_1 + 1, "helmet_2", helmet_BT, 1000, 0, 0, 0, 0, 1.25f, 200, false, 252, 8.5f},
    {helmet_1 + 2, "helmet_3", helmet_BT, 2000, 0, 0, 0, 0, 1.75f, 450, false, 252, 8.5f},
    {helmet_1 + 3, "helmet_4", helmet_BT, 4500, 0, 0, 0, 0, 2.5f, 1000, false, 252, 8.5f},
    {helmet_1 + 4, "helmet_5", helmet_BT, 10000, 0, 0, 0, 0, 4, 2000, false, 252, 8},
    {body_armor_1, "body_armor_1", body_armor_BT, 1500, 0, 0, 0, 0, 1.25f, 300, false, 252, 5.84f},
    {body_armor_1 + 1, "body_armor_2", body_armor_BT, 3000, 0, 0, 0, 0, 2.5f, 600, false, 252, 0},
    {body_armor_1 + 2, "body_armor_3", body_armor_BT, 6000, 0, 0, 0, 0, 3.75f, 1500, false, 252, 0},
    {body_armor_1 + 3, "body_armor_4", body_armor_BT, 13500, 0, 0, 0, 0, 5, 3000, false, 252, 0},
    {body_armor_1 + 4, "body_armor_5", body_armor_BT, 26000, 0, 0, 0, 0, 8.5f, 6000, false, 252,
     3.07f},
    {legs_armor_1, "legs_armor_1", legs_armor_BT, 375, 0, 0, 0, 0, 0.75f, 75, false, 252, 6.7f},
    {legs_armor_1 + 1, "legs_armor_2", legs_armor_BT, 750, 0, 0, 0, 0, 1.5f, 150, false, 252,
     5.63f},
    {legs_armor_1 + 2, "legs_armor_3", legs_armor_BT, 1500, 0, 0, 0, 0, 2.25f, 375, false, 252, 0},
    {legs_armor_1 + 3, "legs_armor_4", legs_armor_BT, 3300, 0, 0, 0, 0, 3.25f, 750, false, 252,
     3.54f},
    {legs_armor_1 + 4, "legs_armor_5", legs_armor_BT, 6500, 0, 0, 0, 0, 5.5f, 1500, false, 252,
     2.69f},
};

// What a unit type adds on top of the common unit template.
struct Unit_Template_Row {
  // Looked up by Find_Row, not used as an index, so the order of the rows is free.
  int id;
  float visual_radius, visual_bar_width, mass, health, exp_cost, vision, speed;
  int attack_priority, attack_sound;
  const char* story_title;
};

// Holds the hero and the thirteen types of Is_Alien_Template. A new alien needs a row here, one in
// live_form_rows and a place in that list; without the last it would have health and speed but no
// team, race or claws.
constexpr Unit_Template_Row unit_template_rows[] = {
    {slug_1, 0.1f, 0.23f, 10, 50, 1.6f, 3, 0.08f, 10, slice_1, ""},
    {slug_2, 0.11f, 0.24f, 20, 100, 2, 3, 0.09f, 10, slice_1, ""},
    {slug_3, 0.13f, 0.25f, 30, 200, 3, 4, 0.1f, 10, slice_1, ""},
    {slug_4, 0.14f, 0.29f, 35, 400, 7, 4, 0.11f, 10, slice_1, "Alien"},
    {slug_5, 0.18f, 0.3f, 45, 800, 12, 4, 0.12f, 10, slice_1, "Alien"},
    {human_hero, 0.2f, 0.3f, 100, 200, 10, 10, 0.1f, 100, pistol_shoot, "Hero"},
    {raptor_1, 0.15f, 0.3f, 20, 50, 2, 3, 0.16f, 11, slice_1, "Alien"},
    {raptor_2, 0.16f, 0.31f, 25, 100, 8, 3, 0.16f, 11, slice_1, "Alien"},
    {raptor_3, 0.17f, 0.32f, 30, 200, 16, 5, 0.17f, 11, slice_1, "Alien"},
    {raptor_4, 0.18f, 0.33f, 90, 400, 16, 5, 0.18f, 11, slice_1, "Alien"},
    {corrosid_1, 0.2f, 0.33f, 5, 50, 4, 5, 0.3f, 90, acid_explosion, ""},
    {arachnid_1, 0.23f, 0.37f, 20, 200, 8, 5, 0.16f, 11, slice_1, "Alien"},
    {arachnid_2, 0.3f, 0.4f, 25, 450, 16, 5, 0.16f, 11, slice_1, "Alien"},
    {arachnid_3, 0.35f, 0.52f, 120, 1000, 50, 10, 0.16f, 11, slice_1, "Alien"},
};

// What a building or floor type adds on top of the common building template.
struct Building_Template_Row {
  int id;
  // body_radius is the physical size, kept here because building_rows has none; units take theirs
  // from radius_default instead.
  float body_radius, visual_radius, visual_bar_width, health, exp_cost;
  int build_time, attack_priority, build_priority, repair_priority;
};

// What differs in kind between buildings, such as attack type, sound or a round body, is not in
// these rows but in the switch of Load_Building_Template.
constexpr Building_Template_Row building_template_rows[] = {
    {wall_1, 0.25f, 0.15f, 0.5f, 100, 0, 80, 2, 20, 50},
    {wall_2, 0.25f, 0.15f, 0.5f, 250, 0, 150, 2, 20, 50},
    {wall_3, 0.25f, 0.15f, 0.5f, 500, 0, 250, 2, 20, 50},
    {turret_1, 0.15f, 0.15f, 0.3f, 50, 2.5f, 150, 100, 10, 50},
    {turret_2, 0.25f, 0.15f, 0.5f, 250, 5, 350, 100, 10, 50},
    {turret_3, 0.25f, 0.15f, 0.5f, 300, 7, 350, 100, 10, 50},
    {shaft, 0.25f, 0.15f, 0.5f, 250, 0, 300, 95, 90, 10},
    {floor_1, 0.25f, 0, 0.3f, 35, 0, 80, 1, 1, 0},
    {repair_Tower, 0.25f, 0.15f, 0.5f, 250, 5, 200, 3, 100, 5},
    {food_Synthesizer, 0.25f, 0.15f, 0.5f, 100, 0, 200, 1, 1, 1},
    {constructor_1, 0.25f, 0.15f, 0.5f, 100, 0, 200, 1, 1, 1},
};

// Takes the array by reference so that its length N is deduced and a loop over it needs no count.
// The result points into the constant table itself, so it stays valid and must not be freed; null
// means the id has no row.
template <class Row, size_t N>
const Row* Find_Row(const Row (&rows)[N], int id) {
  for (const Row& r : rows)
    if (r.id == id) return &r;
  return nullptr;
}

// Decides who gets the alien team, race and claws in Load_Unit_Template. The hero is left out, and
// so are the aliens that have no unit template row.
bool Is_Alien_Template(int type) {
  for (int t : {slug_1, slug_2, slug_3, slug_4, slug_5, raptor_1, raptor_2, raptor_3, raptor_4,
                corrosid_1, arachnid_1, arachnid_2, arachnid_3})
    if (t == type) return true;
  return false;
}

}  // namespace

// Must run before any template is loaded, since the Load_ methods read these tables. It clears all
// of them first and then writes row by row, so an id without a row, or a field its row type lacks,
// keeps the cleared value: a wall has no armor, an item no radius.
void GAME::Fill_Catalogue() {
  // Refilled, not merged: a new game scene starts from a clean catalogue.
  res_name = {};
  object_type = {};
  basic_type_default = {};
  radius_default = {};
  hole_radius_default = {};
  damage_default = {};
  rate_of_fire_default = {};
  attack_range_default = {};
  bullet_type_default = {};
  cost_iron_default = {};
  takes_Up_Limit_default = {};
  limit_default = {};
  armor_default = {};
  durablity_default = {};
  stackable = {};
  recyclable = {};
  item_description_scale_corrector = {};

  // Only live forms have radii and a limit in the tables; their cost stays cleared.
  for (const Live_Form_Row& r : live_form_rows) {
    res_name[r.id] = r.name;
    object_type[r.id] = unit_OT;
    basic_type_default[r.id] = live_form_BT;
    radius_default[r.id] = r.radius;
    hole_radius_default[r.id] = r.hole_radius;
    damage_default[r.id] = r.damage;
    rate_of_fire_default[r.id] = r.rate_of_fire;
    attack_range_default[r.id] = r.range;
    bullet_type_default[r.id] = r.bullet_type;
    limit_default[r.id] = r.limit;
  }
  for (const Building_Row& r : building_rows) {
    res_name[r.id] = r.name;
    // Taken from the row rather than fixed as for units, because the floor is a surface and not a
    // building.
    object_type[r.id] = r.kind;
    basic_type_default[r.id] = r.basic_type;
    cost_iron_default[r.id] = r.cost_iron;
    takes_Up_Limit_default[r.id] = r.takes_up_limit;
    damage_default[r.id] = r.damage;
    rate_of_fire_default[r.id] = r.rate_of_fire;
    attack_range_default[r.id] = r.range;
    bullet_type_default[r.id] = r.bullet_type;
  }
  for (const Item_Row& r : item_rows) {
    res_name[r.id] = r.name;
    // An id without any row also reads 0 here after the clearing, so object_type alone cannot tell
    // an item from an unused id.
    object_type[r.id] = 0;
    basic_type_default[r.id] = r.basic_type;
    cost_iron_default[r.id] = r.cost_iron;
    damage_default[r.id] = r.damage;
    rate_of_fire_default[r.id] = r.rate_of_fire;
    attack_range_default[r.id] = r.range;
    bullet_type_default[r.id] = r.bullet_type;
    armor_default[r.id] = r.armor;
    durablity_default[r.id] = r.durability;
    stackable[r.id] = r.stackable;
    recyclable[r.id] = r.recyclable;
    item_description_scale_corrector[r.id] = r.description_scale;
  }
}

// Builds a unit in stages: a bare body, then shape and radii from the catalogue, then the numbers
// of its template row, then what the hero or the aliens have in common. Each stage can be the
// last, so a caller passing an id without a template row gets a body with no unit_Type set here.
// The body is handed over both as the result and in created_object.
Physics_Object* GAME::Load_Unit_Template(int type) {
  Physics_Object* body = New_Physics_Object();
  VARS* v = body->vars;
  created_object = body;
  // Set before the first return, so that even a bare body is known as a unit.
  v->object_Type = unit_OT;
  // Type 0 (and any id the tables cannot hold) is a bare unit body.
  if (type == 0 || !In_Catalogue(type)) return body;

  body->rigid_body_type = dynamic;
  body->rigid_body_form = circle;
  body->radius = radius_default[type];
  v->hole_radius = hole_radius_default[type];
  v->objects_in_Vision = {};
  v->enemies_in_Vision = {};
  v->exp_VARS_script = {};
  v->exp_damage = {};
  // A unit made here is its own owner.
  v->owner = v;
  v->attack_items = {};

  const Unit_Template_Row* row = Find_Row(unit_template_rows, type);
  if (!row) return body;  // 22, 81, 82: catalogued, but nothing spawns them

  v->visual_radius = row->visual_radius;
  v->visual_bar_width = row->visual_bar_width;
  body->mass = row->mass;
  // Units start at full health: a slug_1 has 50 of 50.
  v->health = v->health_MAX = row->health;
  v->exp_Cost = row->exp_cost;
  v->vision = row->vision;
  v->speed = row->speed;
  v->attack_Priority = row->attack_priority;
  v->attack_sound = row->attack_sound;
  v->unit_story_Title = row->story_title;
  v->unit_Type = type;
  v->basic_Type = live_form_BT;
  v->bullet_LifeTime = 1;

  // The hero's branch returns by itself, so the alien set-up below does not touch him.
  if (type == human_hero) {
    v->team = humans_Team;
    v->race = human_Race;
    v->attack_Type = range_AT;
    v->attack_Duration = 0;
    v->health_Regeneration = 1;
    v->build_repair_Radius = 0.5f;
    // 28, from the limit column of live_form_rows.
    v->building_Limit = limit_default[human_hero];
    v->next_Level_Exp = 50;
    v->next_Level_Exp_Addition = 30;
    v->next_Level_Exp_Addition_Base = 30;
    // Both slots exist from the start, on a client too; only the first is replaced by an armed
    // one, and only on the server side.
    v->attack_items = {New_Attack_Item(), New_Attack_Item()};
    // Only the authoritative side arms the hero; a client hears of the
    // pistol from the server.
    if (i_am_BRUMSERVER) v->attack_items[0] = Load_Attack_Item_Template(pistol_I);
    // Five places that start out null, so whoever reads one must test it first.
    v->clothes = std::vector<Item*>(5, nullptr);
    created_object = body;  // the pistol's creation must not hand over anything else
    return body;
  }

  if (Is_Alien_Template(type)) {
    v->team = aliens_Team;
    v->race = alien_Race;
    v->attack_Type = melee_AT;
    v->attack_Duration = 0.4f;
    v->health_Regeneration = 0;
    v->next_Level_Exp = 25;
    v->next_Level_Exp_Addition = 15;
    v->next_Level_Exp_Addition_Base = 30;
    // Half a unit of blast, given to the one alien whose claws are marked kamikaze_I below.
    if (type == corrosid_1) v->explosion_Radius = 0.5f;

    // Aliens attack through an item like everyone else, so their catalogue numbers are copied into
    // one: a slug_1 gets damage 3, rate 9, range 1 and bullet type 1. Apart from corrosid_1, the
    // claws keep the type New_Item gave them.
    Item* claws = New_Item();
    claws->damage = damage_default[type];
    claws->rate_of_Fire = rate_of_fire_default[type];
    claws->attack_Range = attack_range_default[type];
    claws->bullet_Type = bullet_type_default[type];
    // The mark of the alien that blows itself up when it attacks.
    if (type == corrosid_1) claws->type = kamikaze_I;
    Attack_Item* slot = New_Attack_Item();
    slot->item = claws;
    // One slot, where the hero has two.
    v->attack_items = {slot};
  }
  return body;
}

// Builds a building or floor: the common shape, the numbers of its template row, the special
// traits of its type, and last the team, cost, vision and weapon. Later steps overwrite earlier
// ones, so the order matters. As with units, created_object and the result are the same body.
Physics_Object* GAME::Load_Building_Template(int type) {
  Physics_Object* body = New_Physics_Object();
  VARS* v = body->vars;
  created_object = body;
  // Set ahead of the early return, so a bare building body is already a solid square, whereas a
  // bare unit body gets no shape from its template.
  body->rigid_body_type = solid;
  body->rigid_body_form = square;
  v->object_Type = building_OT;
  if (type == 0 || !In_Catalogue(type)) return body;

  v->objects_in_Vision = {};
  v->enemies_in_Vision = {};
  v->exp_VARS_script = {};
  v->exp_damage = {};

  // A missing row does not end the set-up as it does for units: the body then lacks these numbers
  // but still gets its type, team, cost and weapon.
  if (const Building_Template_Row* row = Find_Row(building_template_rows, type)) {
    body->radius = row->body_radius;
    v->visual_radius = row->visual_radius;
    v->visual_bar_width = row->visual_bar_width;
    // A finished building's full health; wall_1 gets 100 of 100.
    v->health = v->health_MAX = row->health;
    v->exp_Cost = row->exp_cost;
    v->build_Time = row->build_time;
    v->attack_Priority = row->attack_priority;
    v->build_Priority = row->build_priority;
    v->repair_Priority = row->repair_priority;
  }
  // Runs after the common values are in place, because some cases replace them.
  switch (type) {
    case turret_1:
      // The only round building; its body radius of 0.15 is also smaller than the 0.25 of the
      // others.
      body->rigid_body_form = circle;
      v->attack_Type = range_AT;
      v->attack_Duration = 0.4f;
      v->bullet_LifeTime = 1;
      v->attack_sound = simple_turret_shot;
      break;
    case turret_2:
      v->attack_Type = range_AT;
      v->attack_Duration = 0.4f;
      v->bullet_LifeTime = 1;
      v->attack_sound = machine_gun_shoot;
      break;
    case turret_3:
      v->attack_Type = range_AT;
      v->attack_Duration = 1;
      v->bullet_LifeTime = 1;
      v->attack_sound = machine_gun_shoot;
      // Fire damage and its time come from shared constants, on top of the damage of 6 that the
      // weapon below takes from the catalogue.
      v->fire_Damage = Turret_Flame_Damage;
      v->fire_Damage_Time = Turret_Flame_Time;
      break;
    case floor_1:
      // Replaces the building_OT set at the top, which makes the kind agree with the floor's
      // catalogue row.
      v->object_Type = surface_OT;
      break;
    case repair_Tower:
      v->build_repair_Speed = 0.5f;
      // The tower's reach. Its catalogue range is 0, so both its vision and its weapon's range
      // come out as 0 below.
      v->build_repair_Radius = 2.5f;
      break;
    // Walls, the shaft, the synthesizer and the constructor need nothing beyond their rows.
    default:
      break;
  }

  v->unit_Type = type;
  v->team = humans_Team;
  v->race = human_Race;
  v->basic_Type = basic_type_default[type];
  v->iron_Cost = cost_iron_default[type];
  // Turrets see exactly as far as they shoot; other buildings see nothing.
  v->vision = attack_range_default[type];

  // Every catalogued building gets a weapon, even a wall, whose damage and range are 0; code may
  // therefore count on a first attack slot with an item in it. For turret_2 the item has damage 3,
  // rate 1 and range 6, the last equal to its vision.
  Item* weapon = New_Item();
  weapon->damage = damage_default[type];
  weapon->rate_of_Fire = rate_of_fire_default[type];
  weapon->attack_Range = attack_range_default[type];
  weapon->bullet_Type = bullet_type_default[type];
  Attack_Item* slot = New_Attack_Item();
  slot->item = weapon;
  v->attack_items = {slot};
  return body;
}

// Makes an item with the catalogue's numbers copied in, so that wear on one piece leaves the table
// and other pieces alone: each helmet_1 starts with durability 100. Cost, stackable and recyclable
// are not copied.
Item* GAME::Load_Item_Template(int item_type) {
  Item* item = New_Item();
  item->type = item_type;
  // The type is already set here, so an id outside the catalogue gives an item that keeps that id
  // but gets no numbers from the tables.
  if (!In_Catalogue(item_type)) return item;
  item->damage = damage_default[item_type];
  item->rate_of_Fire = rate_of_fire_default[item_type];
  item->attack_Range = attack_range_default[item_type];
  item->bullet_Type = bullet_type_default[item_type];
  item->armor = armor_default[item_type];
  item->durability = durablity_default[item_type];
  return item;
}

// Returns a new slot holding a newly created item. The item comes from Create_Item rather than
// New_Item, which is why the hero's set-up puts created_object back to the hero's body afterwards.
Attack_Item* GAME::Load_Attack_Item_Template(int item_type) {
  Attack_Item* slot = New_Attack_Item();
  slot->item = Create_Item(item_type, 0);
  slot->reload_Timer = 0;
  return slot;
}

// Any race other than human or alien, including an unset or unknown value, gives "Gray", so the
// caller gets a usable word in every case.
std::string GAME::Race_in_Res(int race) {
  if (race == human_Race) return "Human";
  if (race == alien_Race) return "Alien";
  return "Gray";
}

// Death, experience and respawn: the death step, taking the dead out of the
// world, sharing out experience, levels, the hero's respawn and the defeat.
#include <algorithm>
#include <string>

#include "core/game.h"
#include "core/paired_lists.h"

namespace {

// A respawned hero's second chance: five seconds in which nothing harms him,
// to walk away from the aliens that killed him. His glow shows it (a hook).
constexpr int32_t respawn_protection_ticks = 50;

}  // namespace

// Runs the step that turns lost health into death. It first counts down the heroes' protection,
// then passes each attacked body with no health left to Death, which pays out experience, sets the
// flags, strips the record from the simulation's lists and map cell, reports the event and, for
// the local hero, declares defeat. Experience flows from the dead record's list of damagers
// through exp_Distribution into Level_Up. A dead hero stays in the players' list, and
// Player_Respawn finds him there and puts him back into the lists a hero needs.
void GAME::Respawn_Protection_Countdown() {
  for (VARS* p : players_DATA) {
    if (!p || p->protection_Ticks <= 0) continue;
    // The skip above leaves out counters already at zero, so the hook is called once, on the step
    // from 1 to 0.
    if (--p->protection_Ticks == 0) hooks->Show_Respawn_Protection(p, false);
  }
}

void GAME::DEATH() {
  Respawn_Protection_Countdown();
  // Death erases the body from this very list, so the walk goes from the end. It may take out more
  // than one entry: with A, B, A, killing A at index 2 leaves only B, index 1 is then past the end
  // and skipped, and B is met at index 0.
  for (int i = static_cast<int>(attacked_Units.size()) - 1; i >= 0; --i) {
    if (i >= static_cast<int>(attacked_Units.size())) continue;
    Physics_Object* body = attacked_Units[i];
    if (body && body->vars && body->vars->health <= 0) Death(body);
  }
}

// Death itself doesn't ask whether its record is already dead, so the check is made here. It
// matters for heroes, who stay in the units' list after dying and would otherwise be found and
// killed again.
void GAME::Death_by_id(uint32_t id) {
  if (VARS* u = Find_By_Id(all_Units_DATA, all_Units_id_DATA, id);
      u && !u->dead && u->physics_Object)
    Death(u->physics_Object);
  if (VARS* b = Find_By_Id(buildings_DATA, buildings_id_DATA, id);
      b && !b->dead && b->physics_Object)
    Death(b->physics_Object);
}

void GAME::Death(Physics_Object* body) {
  if (!body || !body->vars) return;
  VARS* o = body->vars;
  bool is_unit = o->object_Type == unit_OT;
  bool is_building = o->object_Type == building_OT || o->object_Type == surface_OT;
  bool is_hero = o->player_Control;

  // Comes before any list is touched, and only where the game is hosted. A record that isn't
  // finished pays nothing.
  if (i_am_BRUMSERVER && o->finished) exp_Distribution(o);

  o->shooting = false;
  o->moving = false;
  o->moving_to_Point = false;
  o->dead = true;

  if (o->race == alien_Race) Spawn_Item(meat_R, body->x, body->y, o->exp_Cost, 0, 0, 0, 0, 0, 0);

  if (is_unit) {
    // A hero keeps his place among all units because he can come back; the other lists below let
    // go of him too.
    if (!is_hero) Remove_Paired(all_Units_DATA, all_Units_id_DATA, o);
    Remove_Paired(mobs_DATA, mobs_id_DATA, o);
    Remove_Paired(melee_AI, melee_AI_id, body);
    Remove_Paired(range_AI, range_AI_id, body);
    std::erase(all_ground_Units_DATA, body);
  }

  if (is_building) {
    if (o->basic_Type == repairing_BT) std::erase(repair_towers_retracting_cords, o);
    if (o->basic_Type == gathering_BT) std::erase(shafts_DATA, o);
    // The building must leave its owner's list before the limit is worked out anew, and the
    // display follows the new figure.
    if (VARS* owner = o->owner) {
      auto it = std::find(owner->my_buildings.begin(), owner->my_buildings.end(), o);
      if (it != owner->my_buildings.end())
        owner->my_buildings.erase(it);
      else
        Log("Death: building " + std::to_string(o->index) + " is missing from its owner's list");
      Calculate_Takes_Up_Building_Limit(owner);
      if (my_VARS && owner->index == my_VARS->index) Update_Limit_Values_GUI();
    }
    if (o->basic_Type == repairing_BT) Repair_Tower_Turn_OFF(o);
    if (!o->object_on_Map_X.empty() && !o->object_on_Map_Y.empty()) {
      int cx = o->object_on_Map_X[0], cy = o->object_on_Map_Y[0];
      if (In_Map(cx, cy)) {
        MapCell& cell = map(cx, cy);
        // Cleared only while the cell still points at this record, so whatever else has taken the
        // place is kept. Building and floor are separate slots of one cell.
        if (o->object_Type == building_OT && cell.building == o) cell.building = nullptr;
        if (o->object_Type == surface_OT && cell.floor == o) cell.floor = nullptr;
      }
    }
    Remove_Paired(buildings_DATA, buildings_id_DATA, o);
  }

  // Timers are zeroed as the body leaves the reloading list, so a hero who returns doesn't bring a
  // half-run reload with him.
  if (std::find(reloading_Units.begin(), reloading_Units.end(), body) != reloading_Units.end()) {
    for (Attack_Item* w : o->attack_items)
      if (w) w->reload_Timer = 0;
    std::erase(reloading_Units, body);
  }
  std::erase(attacking_Units, body);
  std::erase(attacked_Units, body);
  Remove_Paired(attack_able_objects, attack_able_objects_id, body);
  Remove_Paired(vision_able_objects, vision_able_objects_id, body);
  std::erase(ground_Units_DATA_1, body);
  std::erase(ground_Units_DATA_2, body);
  std::erase(solids_DATA_1, body);
  std::erase(solids_DATA_2, body);
  std::erase(burning_Units, o);
  std::erase(turret_Towers_DATA, o);

  // Out of every list now, the record is told of whole: the sink leaves its
  // wreck, dead body or shards behind.
  Report(Event_About(Game_Event_Kind::Death, o));

  if (my_VARS && o->index == my_VARS->index && is_unit) Defeat();

  if (is_building && !o->object_on_Map_X.empty() && !o->object_on_Map_Y.empty())
    Call_Repair_Towers_in_Area(o->object_on_Map_X[0], o->object_on_Map_Y[0], true);
}

// Shares exp_Cost in proportion to damage dealt. With a cost of 60 and damages of 10 and 20, the
// total is 30 and the shares are 20 and 40. The total counts dead damagers too, so their part is
// lost and not spread among the living.
void GAME::exp_Distribution(VARS* d) {
  if (!d) return;
  size_t n = std::min(d->exp_VARS_script.size(), d->exp_damage.size());
  float total = 0;
  for (size_t i = 0; i < d->exp_damage.size(); ++i) total += d->exp_damage[i];
  // With nothing credited there is nothing to share (and nothing to divide by).
  if (total > 0) {
    for (size_t i = 0; i < n; ++i) {
      VARS* r = d->exp_VARS_script[i];
      if (!r || r->dead) continue;
      r->experience += d->exp_Cost * d->exp_damage[i] / total;
      if (r->next_Level_Exp <= r->experience) Level_Up(r);
    }
  }
  // Null and dead damagers are dropped only after the sharing. Record and damage go at the same
  // index, which keeps the two lists in step, and going from the end leaves the indices still to
  // visit unchanged.
  for (int i = static_cast<int>(d->exp_VARS_script.size()) - 1; i >= 0; --i) {
    VARS* r = d->exp_VARS_script[i];
    if (r && !r->dead) continue;
    d->exp_VARS_script.erase(d->exp_VARS_script.begin() + i);
    if (i < static_cast<int>(d->exp_damage.size())) d->exp_damage.erase(d->exp_damage.begin() + i);
  }
  if (i_am_BRUMSERVER && my_VARS) {
    for (VARS* r : d->exp_VARS_script)
      if (r->userid == my_VARS->userid && r->player_Control) {
        hooks->Update_Experience_GUI();
        break;
      }
  }
}

// Experience is a running total that isn't reduced here; only the thresholds move. From a
// threshold and step of 50, the first level sets this_Level_Exp to 50 and the next threshold to
// 100. The step grows only afterwards, so the larger gap counts from the following level.
void GAME::Level_Up(VARS* u) {
  if (!i_am_BRUMSERVER || !u) return;
  u->this_Level_Exp = u->next_Level_Exp;
  u->next_Level_Exp += u->next_Level_Exp_Addition_Base;
  u->next_Level_Exp_Addition_Base += u->next_Level_Exp_Addition;
  u->level += 1;
  u->health += 25;
  u->health_MAX += 25;
  u->health_Regeneration += 0.5f;
  u->building_Limit += 15;
  u->speed += 0.01f;
  if (my_VARS && u->index == my_VARS->index) {
    hooks->Update_Experience_GUI();
    Update_Limit_Values_GUI();
  }
}

// Takes finished values, not increments, so applying the same call twice changes nothing more. The
// position found among the user ids is used for the players' records, so both lists must keep the
// same order.
void GAME::Set_Level_Up(const std::string& userid, float health_max, int level, float speed, int,
                        float next_level_exp) {
  if (!room_connection) return;
  auto it = std::find(players_userid_DATA.begin(), players_userid_DATA.end(), userid);
  if (it == players_userid_DATA.end()) return;
  size_t at = static_cast<size_t>(it - players_userid_DATA.begin());
  if (at >= players_DATA.size() || !players_DATA[at]) return;
  VARS* p = players_DATA[at];
  p->health_MAX = health_max;
  p->level = level;
  p->speed = speed;
  p->next_Level_Exp = next_level_exp;
  if (userid == my_userid && view() && level_amount_GUI)
    view()->Set_Text(level_amount_GUI, level_txt + " " + std::to_string(level));
}

void GAME::Player_Respawn(uint32_t id, bool save_stats) {
  VARS* p = Find_By_Id(players_DATA, players_id_DATA, id);
  if (!p || !p->dead) return;
  Physics_Object* body = p->physics_Object;
  // The hero is back: the mission goes on and is saved again.
  if (p == my_VARS) mission_over = false;

  // Either the hero keeps his progress and is refilled to his own maxima, or he starts over with
  // beginner's values.
  if (save_stats) {
    p->health = p->health_MAX;
    p->food = p->food_MAX;
    p->energy = p->energy_MAX;
  } else {
    p->experience = 0;
    p->health_MAX = p->health = 200;
    p->food = 100;
    p->energy = 100;
    p->speed = 0.1f;
    p->next_Level_Exp = 50;
    p->next_Level_Exp_Addition_Base = 50;
    // The level last reached is level 0 again, so the experience bar starts
    // from empty rather than from the old threshold.
    p->this_Level_Exp = 0;
    p->level = 0;
    p->building_Limit = limit_default[human_hero];
    Set_Inventory_Value(p, iron_R, 600);
  }

  p->dead = false;
  // The unique add is needed because Death left him in this list; a plain one would enter him
  // twice.
  Add_Unique_Paired(all_Units_DATA, all_Units_id_DATA, p, p->index);
  if (body) {
    Add_Unique(all_ground_Units_DATA, body);
    Add_Unique_Paired(attack_able_objects, attack_able_objects_id, body, p->index);
    Add_Unique_Paired(vision_able_objects, vision_able_objects_id, body, p->index);
    if (p->team == humans_Team) Add_Unique(ground_Units_DATA_1, body);
    if (p->team == aliens_Team) Add_Unique(ground_Units_DATA_2, body);
  }

  bool local = my_VARS && p->index == my_VARS->index;
  if (i_am_BRUMSERVER) {
    Calculate_Takes_Up_Building_Limit(p);
    if (local) {
      hooks->Set_Health_GUI(p);
      hooks->Update_Experience_GUI();
      hooks->Defeat_Window_Close();
    }
  }

  if (body) {
    // The earlier position is set along with the new one, so he isn't drawn gliding from where he
    // fell.
    body->x = body->x_temp = map_center_X;
    body->y = body->y_temp = map_center_Y;
    body->x_velocity = body->y_velocity = 0;
  }
  if (p->sprite_Control) hooks->Sprite_Control_Respawn(p->sprite_Control);
  if (i_am_BRUMSERVER) {
    p->protection_Ticks = respawn_protection_ticks;
    hooks->Show_Respawn_Protection(p, true);
    if (local) hooks->Show_Notice("protected");
  }

  if (my_VARS && p->userid == my_VARS->userid) {
    Update_Iventory_Value_GUI(p, iron_R);
    Update_Limit_Values_GUI();
    hooks->Update_Experience_GUI();
  }
  Add_Unique(hp_changed_objects, p);
}

// Closes the other windows before opening the defeat window, so none is left in front of it.
void GAME::Defeat() {
  Mission_Over();
  hooks->Inventory_Window_Close();
  hooks->Build_Window_Close();
  hooks->Craft_Window_Close();
  // The booster window would stand in front of the defeat window's own
  // life booster; a dead hero has no use for it.
  hooks->Booster_Window_Close();
  hooks->Defeat_Window_Create();
}

// Walking from the end means an erase shifts only entries already checked. Only this list shrinks,
// so an id list kept beside it would fall out of step.
void GAME::Clean_Up_List_VARS(VARS_List& list) {
  for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i)
    if (!list[i]) list.erase(list.begin() + i);
}

// Attacks, bullets, flames and damage: the attack step, hitscan bullets and
// shotgun fans, the launchers' blast, flames and burning, the exploding
// alien, reloading, and the one operation that lowers health.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/game.h"

namespace {

constexpr float rad_to_deg = 57.29578f;
constexpr float bullet_step = 0.1f;
// tan 4 degrees: the spacing of the shotgun's pellets.
constexpr float tan4 = 0.06992681f;

template <class T>
bool Contains(const std::vector<T*>& list, const T* x) {
  return std::find(list.begin(), list.end(), x) != list.end();
}

// Keeps the work lists free of duplicates. A unit listed twice in burning_Units, for example,
// would burn twice per tick.
template <class T>
void Add_Unique(std::vector<T*>& list, T* x) {
  if (!Contains(list, x)) list.push_back(x);
}

// What a traced line of fire met first.
struct Trace_Hit {
  VARS* victim = nullptr;
  bool is_unit = false;
  int step = 0;                  // the step at which it was met
  float x = 0, y = 0;            // that step's point
  float step_x = 0, step_y = 0;  // one step along the line
  // Stays false when the walk looked at no point at all; Bullet_Shot then draws no tracer.
  bool examined_any = false;
  float last_x = 0, last_y = 0;  // the last point examined
};

}  // namespace

void GAME::ATTACK() {
  for (int i = static_cast<int>(attacking_Units.size()) - 1; i >= 0; --i) {
    if (i >= static_cast<int>(attacking_Units.size())) continue;
    Physics_Object* body = attacking_Units[i];
    VARS* a = body ? body->vars : nullptr;
    if (!a) continue;
    if (a->attack_target && a->attack_target->dead) a->attack_target = nullptr;
    if (!a->attack_target || a->dead || !i_am_BRUMSERVER) continue;
    VARS* t = a->attack_target;
    Physics_Object* tb = t->physics_Object;

    for (size_t slot = 0; slot < a->attack_items.size(); ++slot) {
      Attack_Item* w = a->attack_items[slot];
      if (!w || !w->item || w->reload_Timer >= 1) continue;
      Item* item = w->item;
      if (item->type == kamikaze_I) {
        // Self-destruct: no range test, no reload, no animation.
        Cause_Damage_to_Unit(a, a, a->health);
        continue;
      }
      if (!tb) continue;
      float dx = body->x - tb->x, dy = body->y - tb->y;
      float reach = item->attack_Range - tb->radius;
      if (dx * dx + dy * dy > reach * reach) continue;

      switch (item->bullet_Type) {
        case claws_BuT:
          Cause_Damage_to_Unit(a, t, item->damage);
          break;
        case bullet_BuT:
          Bullet_Shot(a, t, tb->x, tb->y, item, static_cast<int>(slot), 0, 0);
          break;
        case shotgun_grapeshot_BuT:
          Shotgun_Shot(a, tb->x, tb->y, item, static_cast<int>(slot));
          break;
        case fire_BuT:
          Fire_Damage(a, tb->x, tb->y);
          break;
        case grenade_BuT:
          Launcher_Shot(a, tb->x, tb->y, item, static_cast<int>(slot), grenade_blast_Radius);
          break;
        case rocket_BuT:
          Launcher_Shot(a, tb->x, tb->y, item, static_cast<int>(slot), rocket_blast_Radius);
          break;
        default:
          break;
      }
      w->reload_Timer = item->rate_of_Fire;
      Add_Unique(reloading_Units, body);
      Game_Event e = Event_About(Game_Event_Kind::Attack, a);
      e.type = item->type;
      Report(e);
    }
  }
}

void GAME::RELOAD() {
  for (int i = static_cast<int>(reloading_Units.size()) - 1; i >= 0; --i) {
    Physics_Object* body = reloading_Units[i];
    bool counted = false;
    if (body && body->vars) {
      for (Attack_Item* w : body->vars->attack_items) {
        if (w && w->reload_Timer >= 1) {
          w->reload_Timer -= 1;
          counted = true;
        }
      }
    }
    // A body leaves the list on the first call that finds none of its timers at 1 or more. The
    // backward walk makes erasing the current entry harmless to the rest.
    if (!counted) reloading_Units.erase(reloading_Units.begin() + i);
  }
}

namespace {

// Walks the line of fire from the shooter toward the aim point in 0.1 steps
// along the major axis and reports the first enemy met. A step that leaves
// the grid, or a line from a non-finite point, ends the walk.
Trace_Hit Trace_Line_of_Fire(GAME& g, VARS* shooter, float ax, float ay, float dx, float dy) {
  Trace_Hit r;
  Physics_Object* s = shooter->physics_Object;
  if (!s) return r;
  float sx = s->x, sy = s->y;
  r.last_x = sx;
  r.last_y = sy;
  // A zero component means "not given" and is filled in from shooter minus aim point, each axis on
  // its own.
  if (dx == 0) dx = sx - ax;
  if (dy == 0) dy = sy - ay;
  if (!std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(dx) || !std::isfinite(dy))
    return r;

  // The longer axis advances by exactly 0.1 and the other in proportion, so no step exceeds 0.1 on
  // either axis. Shooter (0, 0) and aim (3, 1) give dx = -3, dy = -1 and n = -30: 30 steps of 0.1
  // in x and about 0.033 in y.
  bool major_x = std::fabs(dx) > std::fabs(dy);
  float major = major_x ? dx : dy, minor = major_x ? dy : dx;
  // Long enough to cross any map; a longer line leaves the grid anyway.
  float steps_f = std::trunc(major / bullet_step);
  // Capped while still a float, because converting a value outside the range of int is undefined.
  if (std::fabs(steps_f) > 1e6f) steps_f = std::copysign(1e6f, steps_f);
  int n = static_cast<int>(steps_f);
  // An aim point less than one step away on both axes yields no walk, hence no victim and no
  // tracer.
  if (n == 0) return r;
  int count = n < 0 ? -n : n;
  // dx, dy point from the aim point back to the shooter, so each step goes
  // against them.
  float major_step = n > 0 ? -bullet_step : bullet_step;
  float minor_step = -minor / static_cast<float>(count);
  r.step_x = major_x ? major_step : minor_step;
  r.step_y = major_x ? minor_step : major_step;

  // Starts at the shooter's own centre, and the last point lies one step short of the aim point.
  for (int k = 0; k < count; ++k) {
    float px = sx + r.step_x * static_cast<float>(k);
    float py = sy + r.step_y * static_cast<float>(k);
    float fx = px / g.map_cell_size, fy = py / g.map_cell_size;
    // Leaving the grid ends the line (and keeps the cell conversion defined).
    if (!(fx > -1 && fy > -1 && fx < static_cast<float>(g.map_Width) &&
          fy < static_cast<float>(g.map_Height)))
      break;
    // The cast rounds toward zero, so a point up to one cell below zero still counts as cell 0;
    // the test above admits values greater than -1 for this reason.
    int cx = static_cast<int>(fx), cy = static_cast<int>(fy);
    if (!g.In_Map(cx, cy)) break;
    r.examined_any = true;
    r.last_x = px;
    r.last_y = py;
    MapCell& cell = g.map(cx, cy);
    // Units are tested before the building of the same cell, so a unit standing there takes the
    // bullet. Members of the shooter's team never stop it. Only objects registered in this cell
    // are considered.
    for (VARS* u : cell.units) {
      if (u && u->team != shooter->team && g.Check_Collision_in_Unit(px, py, u->physics_Object)) {
        r.victim = u;
        r.is_unit = true;
        break;
      }
    }
    if (!r.victim && cell.building && cell.building->team != shooter->team &&
        g.Check_Collision_in_Unit(px, py, cell.building->physics_Object))
      r.victim = cell.building;
    if (r.victim) {
      r.step = k;
      r.x = px;
      r.y = py;
      return r;
    }
  }
  // No enemy was met: victim stays null, and last_x and last_y hold the furthest point examined.
  return r;
}

}  // namespace

void GAME::Bullet_Shot(VARS* attacker, VARS*, float aim_x, float aim_y, Item* item, int, float dx,
                       float dy) {
  if (!attacker || !attacker->physics_Object || !item) return;
  Physics_Object* s = attacker->physics_Object;
  // The tracer starts at the shooter's centre: the weapon's mount point is
  // a matter of the view alone.
  float muzzle_x = s->x, muzzle_y = s->y;
  Trace_Hit hit = Trace_Line_of_Fire(*this, attacker, aim_x, aim_y, dx, dy);
  if (hit.victim) {
    float extra = hit.is_unit ? 5.0f : 2.0f;
    float end_x = hit.x + hit.step_x * extra, end_y = hit.y + hit.step_y * extra;
    float angle = std::atan2(muzzle_y - end_y, muzzle_x - end_x) * rad_to_deg;
    Report_Shot(attacker, muzzle_x, muzzle_y, end_x, end_y, angle);
    // Living things splatter; buildings name no hit effect.
    if (hit.is_unit) {
      Game_Event e = Event_About(Game_Event_Kind::Hit, hit.victim);
      e.other_id = attacker->index;
      e.x = end_x;
      e.y = end_y;
      e.angle = angle;
      Report(e);
    }
    Cause_Damage_to_Unit(attacker, hit.victim, item->damage);
    return;
  }
  if (hit.examined_any) Report_Shot(attacker, muzzle_x, muzzle_y, hit.last_x, hit.last_y, 0);
}

void GAME::Report_Shot(VARS* shooter, float x, float y, float to_x, float to_y, float angle) {
  Game_Event e = Event_About(Game_Event_Kind::Shot, shooter);
  e.x = x;
  e.y = y;
  e.to_x = to_x;
  e.to_y = to_y;
  e.angle = angle;
  Report(e);
}

void GAME::Shotgun_Shot(VARS* attacker, float aim_x, float aim_y, Item* item, int slot) {
  if (!attacker || !attacker->physics_Object || !item) return;
  float a = attacker->physics_Object->x - aim_x, b = attacker->physics_Object->y - aim_y;
  float k = a / b;
  // With k = a / b the quotient (a * a + b * b) / (k * k + 1) reduces to b * b, so w is |b| times
  // the root of tan4_sqr. The step (-w, k * w) is therefore perpendicular to the line of fire and
  // grows with distance.
  float w = std::sqrt((a * a + b * b) * tan4_sqr / (k * k + 1));
  float step_x = -w, step_y = k * w;
  if (!std::isfinite(step_x) || !std::isfinite(step_y)) {
    // A line of fire along x (b = 0) has no finite slope: the same fan,
    // perpendicular to the line, written without dividing by b.
    float side = b < 0 ? -1.0f : 1.0f;
    // For a = 10 and b = 0 this gives a step of 0 in x and about 0.70 in y.
    step_x = -side * b * tan4;
    step_y = side * a * tan4;
    if (!std::isfinite(step_x) || !std::isfinite(step_y)) return;
  }
  // Six pellets: three on one side, one through the aim point, two on the other. Each is traced
  // separately and carries the item's full damage, so a close target can be hit by several.
  for (int i = -3; i <= 2; ++i)
    Bullet_Shot(attacker, nullptr, aim_x + step_x * static_cast<float>(i),
                aim_y + step_y * static_cast<float>(i), item, slot, 0, 0);
}

void GAME::Launcher_Shot(VARS* attacker, float aim_x, float aim_y, Item* item, int, float radius) {
  if (!attacker || !attacker->physics_Object || !item) return;
  Physics_Object* s = attacker->physics_Object;
  Trace_Hit hit = Trace_Line_of_Fire(*this, attacker, aim_x, aim_y, 0, 0);
  float bx = hit.victim ? hit.x : aim_x, by = hit.victim ? hit.y : aim_y;
  Report_Shot(attacker, s->x, s->y, bx, by, 0);
  Area_Damage(bx, by, attacker, attacker->team, radius, item->damage);
}

void GAME::Area_Damage(float x, float y, VARS* attacker, int team, float radius, float damage) {
  {
    Game_Event e{Game_Event_Kind::Explosion};
    e.other_id = attacker ? attacker->index : 0;
    e.type = blast_Explosion;
    e.x = x;
    e.y = y;
    e.size = radius;
    Report(e);
  }
  Body_List reached = Get_Objects_in_Radius(x, y, radius, true, true);
  for (Physics_Object* b : reached) {
    VARS* victim = b ? b->vars : nullptr;
    if (!victim || victim->team == team) continue;
    if (victim->basic_Type == floor_BT && !victim->object_on_Map_X.empty()) {
      int cx = victim->object_on_Map_X[0], cy = victim->object_on_Map_Y[0];
      if (In_Map(cx, cy) && map(cx, cy).building) continue;
    }
    Cause_Damage_to_Unit(attacker, victim, damage);
  }
}

void GAME::Fire_Damage(VARS* attacker, float aim_x, float aim_y) {
  if (!attacker || !attacker->physics_Object) return;
  Physics_Object* s = attacker->physics_Object;
  float ux = aim_x - s->x, uy = aim_y - s->y;
  float len = std::sqrt(ux * ux + uy * uy);
  // Normalises the direction, so the three circles lie at fixed distances however far away the aim
  // point is.
  if (len > 0 && std::isfinite(len)) {
    ux /= len;
    uy /= len;
  } else {
    // Aiming at its own centre: the flame goes where the attacker faces.
    ux = std::cos(attacker->rotating_Angle * 0.017453292f);
    uy = std::sin(attacker->rotating_Angle * 0.017453292f);
  }
  const float ranges[3] = {fire_range_1, fire_range_2, fire_range_3};
  const float radii[3] = {fire_radius_1, fire_radius_2, fire_radius_3};
  // The circles may overlap. Collecting the victims first means each is set afire once per shot;
  // otherwise the second circle would already count as renewed fire and add to the burn.
  VARS_List reached;
  for (int c = 0; c < 3; ++c) {
    Body_List found =
        Get_Objects_in_Radius(s->x + ranges[c] * ux, s->y + ranges[c] * uy, radii[c], true, true);
    for (Physics_Object* b : found)
      if (b && b->vars) Add_Unique(reached, b->vars);
  }
  // No health is lost here: Set_Afire only records the burn, and BURN deals the damage over the
  // following calls.
  for (VARS* v : reached)
    if (v->team != attacker->team) Set_Afire(attacker, v);
}

namespace {

// The burn an attacker's flame sets. The flame turret carries its own; a
// hero's flamethrower burns as the turret's flame does, or the weapon would
// do no harm at all.
void Burn_Of(const VARS* attacker, float& damage, int32_t& time) {
  damage = attacker->fire_Damage;
  time = attacker->fire_Damage_Time;
  if (damage > 0 || time > 0) return;
  for (const Attack_Item* a : attacker->attack_items)
    if (a && a->item && a->item->bullet_Type == fire_BuT) {
      damage = Turret_Flame_Damage;
      time = Turret_Flame_Time;
      return;
    }
}

}  // namespace

void GAME::Set_Afire(VARS* attacker, VARS* victim) {
  if (!attacker || !victim) return;
  float fire_damage;
  int32_t fire_time;
  Burn_Of(attacker, fire_damage, fire_time);
  Add_Unique(burning_Units, victim);
  if (victim->fire_On_Me_Time < 1) {
    victim->fire_On_Me_Damage = fire_damage;
    victim->fire_On_Me_Time = fire_time;
    Game_Event e = Event_About(Game_Event_Kind::Burn_Start, victim);
    e.other_id = attacker->index;
    Report(e);
  } else {
    victim->fire_On_Me_Damage += fire_damage * 0.25f;
    victim->fire_On_Me_Time += fire_time;
  }
}

void GAME::BURN() {
  // Runs backward because Burn_End removes the current victim from this very list.
  for (int i = static_cast<int>(burning_Units.size()) - 1; i >= 0; --i) {
    if (i >= static_cast<int>(burning_Units.size())) continue;
    VARS* v = burning_Units[i];
    if (!v) continue;
    if (v->fire_On_Me_Time <= 0) {
      if (i_am_BRUMSERVER)
        Cause_Damage_to_Unit(nullptr, v,
                             v->fire_On_Me_Damage * static_cast<float>(v->fire_On_Me_Time));
      Burn_End(v);
    } else {
      // The null attacker means that neither armour nor damage_Buff applies and no experience is
      // credited. With 3 ticks left, three calls burn and the fourth ends the fire.
      if (i_am_BRUMSERVER) Cause_Damage_to_Unit(nullptr, v, v->fire_On_Me_Damage);
      // The time runs down regardless of i_am_BRUMSERVER; only the damage depends on it.
      v->fire_On_Me_Time -= 1;
    }
  }
}

void GAME::Burn_End(VARS* victim) {
  if (!victim) return;
  victim->fire_On_Me_Time = 0;
  victim->fire_On_Me_Damage = 0;
  std::erase(burning_Units, victim);
  Report(Event_About(Game_Event_Kind::Burn_End, victim));
}

void GAME::Cause_Damage_to_Unit(VARS* attacker, VARS* victim, float damage) {
  if (!victim || victim->protection_Ticks > 0) return;
  if (attacker) {
    float armour = 0;
    for (Item* c : victim->clothes)
      if (c) armour += c->armor;
    damage = attacker->damage_Buff * damage - armour;
    if (damage <= 0) damage = 0.1f;
    if (victim->exp_Cost > 0 && attacker->owner) {
      VARS* o = attacker->owner;
      auto it = std::find(victim->exp_VARS_script.begin(), victim->exp_VARS_script.end(), o);
      size_t at = static_cast<size_t>(it - victim->exp_VARS_script.begin());
      if (it != victim->exp_VARS_script.end() && at < victim->exp_damage.size()) {
        victim->exp_damage[at] += damage;
      } else {
        victim->exp_VARS_script.push_back(o);
        // A first hit earns at most what was left to take; nothing once the
        // victim is already at or below zero.
        victim->exp_damage.push_back(std::max(0.0f, std::min(damage, victim->health)));
      }
    }
  }

  bool was_dead = victim->dead;
  float old_health = victim->health;
  victim->health -= damage;

  if (victim->health <= 0) {
    // The killing blow alone sets off the explosion and passes damage to the
    // floor; hitting a wreck again in the same tick does neither twice.
    if (!was_dead && !victim->attack_items.empty() && victim->attack_items[0] &&
        victim->attack_items[0]->item && victim->attack_items[0]->item->type == kamikaze_I)
      Splash_Damage(victim);
    victim->dead = true;
    if (!was_dead && victim->object_Type == building_OT && !victim->object_on_Map_X.empty() &&
        !victim->object_on_Map_Y.empty()) {
      int cx = victim->object_on_Map_X[0], cy = victim->object_on_Map_Y[0];
      if (In_Map(cx, cy) && map(cx, cy).floor)
        Cause_Damage_to_Unit(nullptr, map(cx, cy).floor, damage - old_health);
    }
  }

  if (victim->physics_Object) Add_Unique(attacked_Units, victim->physics_Object);
  Add_Unique(hp_changed_objects, victim);
  if (victim->object_Type == building_OT) Add_Unique(buildings_for_repair, victim);
  if (victim->object_Type == building_OT || victim->object_Type == surface_OT)
    Call_Repair_Towers(victim, false);

  if (attacker && attacker->attack_sound != 0 && attacker->physics_Object)
    Report_Sound(attacker, attacker->attack_sound);
  if (victim->get_Damage_sound != 0 && victim->physics_Object)
    Report_Sound(victim, victim->get_Damage_sound);
}

void GAME::Report_Sound(VARS* from, int clip) {
  Game_Event e = Event_About(Game_Event_Kind::Sound, from);
  e.type = clip;
  Report(e);
}

void GAME::Splash_Damage(VARS* x) {
  if (!x || !x->physics_Object) return;
  Physics_Object* b = x->physics_Object;
  {
    Game_Event e = Event_About(Game_Event_Kind::Explosion, x);
    e.type = acid_Explosion;
    e.size = x->explosion_Radius;
    Report(e);
  }
  float damage = 0;
  if (!x->attack_items.empty() && x->attack_items[0] && x->attack_items[0]->item)
    damage = x->attack_items[0]->item->damage;
  Body_List reached = Get_Objects_in_Radius(b->x, b->y, x->explosion_Radius, true, true);
  for (Physics_Object* rb : reached) {
    VARS* v = rb ? rb->vars : nullptr;
    if (!v || v->team == x->team) continue;
    if (v->basic_Type == floor_BT && !v->object_on_Map_X.empty()) {
      int cx = v->object_on_Map_X[0], cy = v->object_on_Map_Y[0];
      if (In_Map(cx, cy) && map(cx, cy).building) continue;
    }
    Cause_Damage_to_Unit(x, v, damage);
  }
}

bool GAME::Check_Collision_in_Unit(float x, float y, Physics_Object* object) {
  if (!object) return false;
  float r = object->radius;
  // The square is aligned with the axes whatever the object's rotation, with radius as half its
  // side; points on the edge count as hits.
  if (object->rigid_body_form == square)
    return std::fabs(x - object->x) <= r && std::fabs(y - object->y) <= r;
  if (object->rigid_body_form == circle) {
    float dx = x - object->x, dy = y - object->y;
    float d2 = dx * dx + dy * dy;
    if (r >= 1) return d2 <= r * r;
    // Small circles are hit in the ring between their edge and 1 unit out.
    return r * r <= d2 && d2 <= 1;
  }
  // Any other body form cannot be hit by a traced shot.
  return false;
}

// Targeting: the melee aliens' chase target (nearest living enemy hero or
// shaft, re-chosen each second), the walk toward it, and every armed
// object's attack target (nearest reachable enemy in sight, each tick).
#include <cmath>

#include "core/game.h"

namespace {
float Dist_Sqr(const Physics_Object* a, const Physics_Object* b) {
  const float dx = a->x - b->x, dy = a->y - b->y;
  return dx * dx + dy * dy;
}
}  // namespace

void GAME::Melee_AI_Search_Chasing_Target(Physics_Object* unit) {
  if (!unit || !unit->vars) return;
  VARS& u = *unit->vars;
  // Strictly nearer replaces, so on equal distances the held target, or
  // else the first one met, stays.
  auto consider = [&](VARS* candidate) {
    if (!candidate || candidate->team == u.team || candidate->dead || !candidate->physics_Object)
      return;
    VARS* held = u.chase_target;
    if (held && !held->dead && held->physics_Object) {
      if (Dist_Sqr(unit, candidate->physics_Object) < Dist_Sqr(unit, held->physics_Object))
        u.chase_target = candidate;
    } else {
      u.chase_target = candidate;
    }
  };
  for (VARS* p : players_DATA) consider(p);
  for (VARS* s : shafts_DATA) consider(s);
}

void GAME::Melee_AI_Chasing_Target() {
  for (Physics_Object* body : melee_AI) {
    if (!body || !body->vars) continue;
    VARS& u = *body->vars;
    if (!u.chase_target || !u.chase_target->physics_Object) continue;
    u.move_Point_x = u.chase_target->physics_Object->x;
    u.move_Point_y = u.chase_target->physics_Object->y;
    u.moving_to_Point = true;
    u.moving = true;
  }
}

void GAME::SEARCH_Attack_Target() {
  // attacking_Units may already hold bodies from earlier in the tick; marks
  // make "unless already there" one compare.
  const uint64_t stamp = Next_Query_Stamp();
  for (Physics_Object* b : attacking_Units)
    if (b && b->vars) b->vars->attacking_mark = stamp;

  Physics_Object* const* list = attack_able_objects.data();
  for (int i = static_cast<int>(attack_able_objects.size()) - 1; i >= 0; --i) {
    // Bodies, records and their lists lie apart in memory: ask for each
    // link a few objects ahead, once the one before it has arrived.
    if (i >= 8) __builtin_prefetch(list[i - 8]);
    if (i >= 5 && list[i - 5] && list[i - 5]->vars) {
      const VARS* v = list[i - 5]->vars;
      __builtin_prefetch(&v->attack_items);
      __builtin_prefetch(&v->attack_target);
      __builtin_prefetch(&v->enemies_in_Vision);
      __builtin_prefetch(&v->gathering);
      __builtin_prefetch(&v->rotating_Angle, 1);
    }
    if (i >= 2 && list[i - 2] && list[i - 2]->vars) {
      const VARS* v = list[i - 2]->vars;
      const bool weapons_read = v->attack_target || !v->enemies_in_Vision.empty();
      if (weapons_read && !v->attack_items.empty()) __builtin_prefetch(v->attack_items.data());
      if (!v->enemies_in_Vision.empty()) __builtin_prefetch(v->enemies_in_Vision.data());
      if (v->attack_target) __builtin_prefetch(&v->attack_target->health);
    }
    Physics_Object* body = list[i];
    if (!body || !body->vars) continue;
    VARS& u = *body->vars;

    // Most of a crowd has no target and no enemy in sight: its weapons are
    // not read at all.
    const bool searching =
        !(u.gathering || u.build_repair || u.enemies_in_Vision.empty() || u.dead);
    if (!u.attack_target && !searching) continue;

    float reach = 0;
    bool armed = false;
    for (Attack_Item* slot : u.attack_items) {
      if (!slot || !slot->item) continue;
      if (!armed || slot->item->attack_Range > reach) reach = slot->item->attack_Range;
      armed = true;
    }

    if (u.attack_target) {
      VARS* t = u.attack_target;
      if (t->health <= 0 || !t->physics_Object) {
        u.attack_target = nullptr;
      } else {
        const float limit = reach - t->physics_Object->radius;
        if (Dist_Sqr(body, t->physics_Object) > limit * limit) u.attack_target = nullptr;
      }
    }

    if (!searching) continue;

    if (!u.attack_items.empty()) {
      VARS_List& enemies = u.enemies_in_Vision;
      // Walked from the last entry to the first (that order breaks ties);
      // the entries that go are dropped in one compaction afterwards.
      size_t removed = 0;
      for (int k = static_cast<int>(enemies.size()) - 1; k >= 0; --k) {
        VARS* e = enemies[k];
        bool drop = !e || e->dead || !e->physics_Object;
        float d = 0;
        if (!drop) {
          const float limit = reach - e->physics_Object->radius;
          d = Dist_Sqr(body, e->physics_Object);
          drop = d > limit * limit;
        }
        if (drop) {
          enemies[k] = nullptr;
          ++removed;
          continue;
        }
        if (!u.attack_target || !u.attack_target->physics_Object ||
            d < Dist_Sqr(body, u.attack_target->physics_Object))
          u.attack_target = e;
        if (u.attacking_mark != stamp) {
          u.attacking_mark = stamp;
          attacking_Units.push_back(body);
        }
      }
      if (removed) std::erase(enemies, nullptr);
    }

    VARS* t = u.attack_target;
    if (t && t->health > 0 && t->physics_Object &&
        (u.attack_Type == range_AT || !u.enemies_in_Vision.empty()))
      u.rotating_Angle =
          std::atan2(t->physics_Object->y - body->y, t->physics_Object->x - body->x) * 57.29578f;
  }
}

// Hunger and regeneration: every half second a living hero's food drops
// (faster while walking or building) and, with no food left, he starves;
// every five seconds a hurt hero heals by his regeneration rate.
#include <algorithm>

#include "core/game.h"

void GAME::Timer_500ms() {
  for (size_t i = 0; i < players_DATA.size(); ++i) {
    VARS* p = players_DATA[i];
    if (!p || p->dead) continue;
    bool busy = p->moving || p->build_repair;
    if (p->food > 0) {
      // Food may dip just below zero; it is not clamped.
      p->food -= 0.05f;
      if (busy) p->food -= 0.05f;
    } else {
      Cause_Damage_to_Unit(nullptr, p, p->health_MAX / 1000);
      p->energy -= p->energy_MAX / 1000;
      if (busy) {
        Cause_Damage_to_Unit(nullptr, p, p->health_MAX / 1000);
        p->energy -= p->energy_MAX / 1000;
      }
    }
    hooks->Set_Food_GUI(p);
  }
}

void GAME::Health_Regeneration_5s() {
  if (!i_am_BRUMSERVER) return;
  for (VARS* p : players_DATA) {
    if (!p || p->dead || p->health >= p->health_MAX) continue;
    p->health = std::min(p->health_MAX, p->health + p->health_Regeneration);
    if (std::find(hp_changed_objects.begin(), hp_changed_objects.end(), p) ==
        hp_changed_objects.end())
      hp_changed_objects.push_back(p);
  }
}

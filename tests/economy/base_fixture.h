// The small world of the base-building tests: an offline game on the
// deposit-free map, the hero and the cell he stands in.
#pragma once

#include "fixture.h"

// Sets a unit's metal exactly (adding the difference to 600 would round).
inline void Set_Metal(GAME& g, VARS* v, float amount) {
  int i = g.Get_Item_Cell_index(v, iron_R, 0);
  ASSERT_GE(i, 0);
  v->inventory[i]->amount = amount;
}

class Base_Fixture : public Game_Fixture {
 protected:
  VARS* hero = nullptr;
  int cx = 0, cy = 0;

  void Enter_Base_Game() {
    Enter_Offline_Game(5);
    hero = game->my_VARS;
    ASSERT_NE(hero, nullptr);
    cx = static_cast<int>(hero->physics_Object->x / game->map_cell_size);
    cy = static_cast<int>(hero->physics_Object->y / game->map_cell_size);
  }
};

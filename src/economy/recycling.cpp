// Recycling buildings: the recycle tool, and tearing down what stands on a
// cell for part of its metal back, including buildings whose owner has left.
#include <string>

#include "core/game.h"
#include "economy/base_building.h"

using namespace base_building;

void GAME::pre_Try_to_Recycle_Building(const std::string& userid, float x, float y) {
  if (!build_Mode) {
    Load_Tool_Ghost(recycle, "GUI/Recycle_Ghost");
    build_Mode = true;
  } else if (!build_Ghost || build_Ghost->vars->unit_Type != recycle) {
    Load_Tool_Ghost(recycle, "GUI/Recycle_Ghost");
  } else if (i_am_BRUMSERVER) {
    // The ghost stays up, so every further press tears down the next thing.
    if (my_VARS && my_VARS->physics_Object)
      Try_to_Recycle_Building(my_userid, my_VARS->physics_Object->x, my_VARS->physics_Object->y);
  } else {
    Send_Try_to_Recycle_Building(userid, x, y);
  }
  build_ghost_timer = static_cast<float>(build_ghost_timer_default);
}

void GAME::Send_Try_to_Recycle_Building(const std::string& userid, float x, float y) {
  Send_to_Server(Message("r", userid, x, y));
}

void GAME::Try_to_Recycle_Building(const std::string& userid, float x, float y) {
  Log("Try_to_Recycle_Building " + userid + " " + std::to_string(x) + " " + std::to_string(y));
  int cx = Cell_of(x, map_cell_size), cy = Cell_of(y, map_cell_size);
  if (!In_Map(cx, cy)) return;
  MapCell& cell = map(cx, cy);
  // What stands on a floor goes before the floor.
  VARS* target = cell.building ? cell.building : cell.floor;
  if (!target) return;
  VARS* player = Find_Player_by_Userid(userid);
  if (!player) return;

  float refund;
  if (target->owner_id == player->index) {
    Calculate_Takes_Up_Building_Limit(player);
    refund = target->health_MAX > 0 ? target->health * target->iron_Cost / target->health_MAX *
                                          building_recycling_refundable_percentage
                                    : 0;
  } else if (Find_Id(players_id_DATA, target->owner_id) < 0) {
    // Left behind by a player who is gone: anybody may clear it, for little.
    // An empty frame (health 0) is worth nothing rather than a division by zero.
    refund = target->health > 0
                 ? building_recycling_refundable_percentage *
                       (target->health_MAX * target->iron_Cost / target->health / 100)
                 : 0;
  } else {
    return;
  }

  Item* metal = New_Item();
  metal->id = 0;
  metal->type = iron_R;
  metal->amount = refund;
  Take_Item(metal, player, 0, 1);
  Death(target->physics_Object);
}

void GAME::Recycle_Button_Press() {
  if (build_Window_opened || !my_VARS) return;
  const View_Position p = My_Hero_Shown_Position();
  pre_Try_to_Recycle_Building(my_userid, p.x, p.y);
}

void GAME::Recycle_Building_Button_Press() {
  if (!my_VARS) return;
  hooks->Build_Window_Close();
  hooks->Craft_Window_Close();
  Recycle_Button_Press();
}

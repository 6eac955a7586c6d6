// Gathering from deposits: the hand-gathering request and state, the shafts'
// drill and depleted looks, deposits running dry, and the server's
// gathering and capacity messages.
#include <algorithm>

#include "core/game.h"

// ------------------------------------------------------------ the request

void GAME::pre_Gather() {
  // The server's side acts at once on the hero found by userid. A client only sends the request,
  // and its units take on the gathering look when a "G" message arrives in Gathering_Message.
  if (i_am_BRUMSERVER)
    Set_Player_Gather(my_userid);
  else
    Send_Gather();
}

void GAME::Send_Gather() {
  if (!room_connection || !my_VARS || my_VARS->dead) return;
  Send_to_Server(Message("G"));
}

void GAME::Set_Player_Gather(const std::string& userid) {
  auto it = std::find(players_userid_DATA.begin(), players_userid_DATA.end(), userid);
  if (it == players_userid_DATA.end()) return;
  size_t i = static_cast<size_t>(it - players_userid_DATA.begin());
  // The position comes from the userid list but is used in the record list, so it is checked
  // against the latter's size too.
  if (i >= players_DATA.size()) return;
  VARS* unit = players_DATA[i];
  if (!unit || unit->dead || !unit->gathering_is_avaliable) return;
  Start_Gather(unit);
  // Gathering is done standing: both the velocity and the movement flags are cleared, so no
  // earlier move order carries the unit on.
  if (Physics_Object* body = unit->physics_Object) {
    body->x_velocity = 0;
    body->y_velocity = 0;
  }
  unit->moving_to_Point = false;
  unit->moving = false;
}

// ---------------------------------------------------------- gather state

void GAME::Start_Gather(VARS* unit) {
  if (!unit) return;
  // Must come before Gather_Visual, because Stop_Build_repair plays "Idle" and would otherwise end
  // the gathering animation.
  Stop_Build_repair(unit);
  unit->gathering = true;
  // A repeated request finds the index already listed and adds nothing, so the unit is in the
  // lists once.
  if (Find_Id(gathering_units_id, unit->index) < 0) {
    gathering_units.push_back(unit);
    gathering_units_id.push_back(unit->index);
  }
  float x = unit->physics_Object ? unit->physics_Object->x : 0;
  float y = unit->physics_Object ? unit->physics_Object->y : 0;
  Gather_Visual(unit, x, y);
}

// Sets the flag and the look without touching gathering_units. A client uses it alone through
// Set_Player_Gather_client, while Start_Gather enters the unit in the lists first.
void GAME::Gather_Visual(VARS* unit, float /*x*/, float /*y*/) {
  if (!unit) return;
  unit->gathering = true;
  if (view() && unit->view_Object) view()->Play_All(unit->view_Object, "Gather");
}

void GAME::Leave_Gathering_Lists(VARS* unit) {
  if (!unit) return;
  // Going backwards keeps the remaining positions valid after an erase. The unit and its id are
  // removed at the same position so that the two lists stay matched.
  for (int i = static_cast<int>(gathering_units.size()) - 1; i >= 0; --i) {
    if (gathering_units[i] != unit) continue;
    gathering_units.erase(gathering_units.begin() + i);
    if (static_cast<size_t>(i) < gathering_units_id.size())
      gathering_units_id.erase(gathering_units_id.begin() + i);
  }
}

void GAME::Stop_Gather(VARS* unit) {
  if (!unit) return;
  unit->gathering = false;
  Leave_Gathering_Lists(unit);
  if (view() && unit->view_Object) view()->Play_All(unit->view_Object, "Idle");
}

void GAME::Set_Player_Gather_client(uint32_t index, float x, float y) {
  if (!room_connection) return;
  VARS* unit = Find_By_Id(all_Units_DATA, all_Units_id_DATA, index);
  if (unit && !unit->dead) Gather_Visual(unit, x, y);
}

void GAME::Set_Player_Stop_Gather(uint32_t index) {
  // Only a client without a room connection is turned away; offline play and the server need no
  // room.
  if (!play_offline && !i_am_BRUMSERVER && !room_connection) return;
  VARS* unit = Find_By_Id(all_Units_DATA, all_Units_id_DATA, index);
  if (unit && !unit->dead) Stop_Gather(unit);
}

// ------------------------------------------------------------- deposits

void GAME::Write_Capacity_Changed_Source(Source* source) {
  if (!source) return;
  if (std::find(sources_with_Changed_Capacity.begin(), sources_with_Changed_Capacity.end(),
                source) == sources_with_Changed_Capacity.end())
    sources_with_Changed_Capacity.push_back(source);
}

void GAME::Substract_Recource_from_Source(VARS* gatherer, VARS* building, Source* source,
                                          float amount) {
  if (!source) return;
  // Taking 8 from a deposit of 5 leaves -3, which counts as dry just as 0 does.
  source->capacity -= amount;
  Write_Capacity_Changed_Source(source);
  if (source->capacity > 0) return;
  // Only a gatherer that is a unit stops gathering here; a shaft, passed as the building, gets the
  // depleted look instead.
  if (gatherer && gatherer->object_Type == unit_OT) Stop_Gather(gatherer);
  if (building) Depleted_Animation(building);
  Destroy_Source(source->mapX, source->mapY);
}

void GAME::Destroy_Source(int mapX, int mapY) {
  if (!In_Map(mapX, mapY)) return;
  Source* source = map(mapX, mapY).source;
  if (!source) return;
  if (View_Service* v = view()) {
    if (source->view_Object) v->Destroy(source->view_Object);
    // The capacity bar lives outside the deposit's view.
    if (source->status) v->Destroy(source->status);
  }
  // The record is unlinked from the list and the cell but not freed here. Its handles are zeroed
  // so that a pointer still held elsewhere does not lead to destroyed views.
  source->view_Object = 0;
  source->status = 0;
  source->status_put_off = false;
  std::erase(sources_DATA, source);
  map(mapX, mapY).source = nullptr;
}

void GAME::Set_Sources_Capacity_Data(const Message& m) {
  // The message is a row of x, y, capacity. Leftover values are ignored, so seven values give two
  // triples, and a bad triple is skipped without losing those after it.
  size_t triples = m.Count() / 3;
  for (size_t t = 0; t < triples; ++t) {
    auto x = m.Get_Int(3 * t), y = m.Get_Int(3 * t + 1);
    auto capacity = m.Get_Float(3 * t + 2);
    if (!x || !y || !capacity || !In_Map(*x, *y)) continue;
    Source* source = map(*x, *y).source;
    if (!source) continue;
    // A capacity of zero or less removes the deposit, so a client needs no separate message for
    // one that has run dry.
    if (*capacity > 0) {
      source->capacity = *capacity;
      Write_Capacity_Changed_Source(source);
    } else {
      Destroy_Source(*x, *y);
    }
  }
}

// --------------------------------------------------------------- shafts

void GAME::Depleted_Animation(VARS* unit) {
  View_Service* v = view();
  if (!v || !unit || !unit->view_Object) return;
  v->Set_Animator_Speed(unit->view_Object, 0);
  // Everything but the part named "1" turns rusty.
  View keep = v->Child(unit->view_Object, "1");
  // The colour is read before Set_Color_All paints the whole view, as it could not be recovered
  // afterwards.
  Color kept = keep ? v->Get_Color(keep) : Color{};
  v->Set_Color_All(unit->view_Object, Color{1, 0.7f, 0.5f, 1});
  if (keep) v->Set_Color(keep, kept);
}

void GAME::Drill_Animation(VARS* unit) {
  if (view() && unit && unit->view_Object) view()->Play_All(unit->view_Object, "Drill");
}

// The deposit is looked up under the shaft's first cell. Only iron with capacity left puts the
// shaft in shafts_DATA and starts the drill; any other case, including no deposit, gives the
// depleted look.
void GAME::Shaft_Finished(VARS* shaft) {
  if (!shaft) return;
  Source* source = nullptr;
  if (!shaft->object_on_Map_X.empty() && !shaft->object_on_Map_Y.empty() &&
      In_Map(shaft->object_on_Map_X[0], shaft->object_on_Map_Y[0]))
    source = map(shaft->object_on_Map_X[0], shaft->object_on_Map_Y[0]).source;
  if (source && source->resource == iron_R && source->capacity > 0) {
    if (std::find(shafts_DATA.begin(), shafts_DATA.end(), shaft) == shafts_DATA.end())
      shafts_DATA.push_back(shaft);
    Drill_Animation(shaft);
  } else {
    Depleted_Animation(shaft);
  }
}

// ------------------------------------------------------------- messages

bool GAME::Gathering_Message(const Message& m) {
  // True means that the message type belongs here, even if its values were missing and nothing was
  // done; false leaves the message to the caller.
  if (m.type == "G") {
    auto id = m.Get_UInt(0);
    auto x = m.Get_Float(1), y = m.Get_Float(2);
    if (id && x && y) Set_Player_Gather_client(*id, *x, *y);
    return true;
  }
  if (m.type == "g") {
    if (auto id = m.Get_UInt(0)) Set_Player_Stop_Gather(*id);
    return true;
  }
  if (m.type == "cd") {
    Set_Sources_Capacity_Data(m);
    return true;
  }
  if (m.type == "ds") {
    auto x = m.Get_Int(0), y = m.Get_Int(1);
    if (!x || !y || !In_Map(*x, *y)) return true;
    VARS* building = map(*x, *y).building;
    if (building && building->basic_Type == gathering_BT) Depleted_Animation(building);
    // The deposit may already be gone, for instance through a "cd" message with zero capacity; the
    // shaft's look is still changed.
    if (map(*x, *y).source) Destroy_Source(*x, *y);
    return true;
  }
  return false;
}
